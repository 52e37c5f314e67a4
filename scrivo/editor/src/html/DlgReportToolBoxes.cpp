// The report dialog's plug-in panels: the one-time set-up from the plug-in timer, the events,
// the layout, the panel commands and the page commands that address the panels.
#include <editor/DlgReport.h>

#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <editor/html/ToolBoxManager.h>

#include <shell/DBWnd.h>

#include <cstdlib>

namespace {

// A value inside the panels' single-quoted event text.
CString Quoted(CString s) {
  // Backslashes go first, or those added for quotes and line breaks would be doubled as well. The
  // text it's comes out as it\'s.
  s.Replace("\\", "\\\\");
  s.Replace("'", "\\'");
  s.Replace("\r", "\\r");
  s.Replace("\n", "\\n");
  return s;
}

CDBWnd* HostDBWnd() {
  const CReportProgram& program = GetReportProgram();
  return program.getDBWnd ? program.getDBWnd() : nullptr;
}

}  // namespace

CString CDlgReport::GetPluginEventData() {
  // The password the host sent stays out: every panel page (and its server) would read it.
  CString s;
  // state is -1 for a read-only report and 0 otherwise. The quoted temporaries live until Format
  // returns, so passing their pointers is valid.
  s.Format("{'examNo':'%s','state':'%d','userName':'%s','pwd':'','patName':'%s','deptcode':'%s'}",
           (LPCTSTR)Quoted(GetExamValue(m_xmlExam, "exam_master", "exam_no")), m_bReadOnly ? -1 : 0,
           (LPCTSTR)Quoted(GetUserID()), (LPCTSTR)Quoted(GetExamValue(m_xmlExam, "exam_master", "name")),
           (LPCTSTR)Quoted(GetDeptCode()));
  return s;
}

// The first tick that passes the checks builds the manager, and each later one only refreshes the
// flags and sends the event data again. The manager gets its folders, grants and configuration
// name before LoadHtmPlugin, and the panels are created after that.
void CDlgReport::OnPluginReportTimer() {
  const CReportProgram& program = GetReportProgram();
  // atoi turns an empty WorkMode into 0, so a report without one passes this test.
  if (!program.cmdInfo.bExamNo || atoi(GetExamValue(m_xmlExam, "info", "WorkMode")) != 0) return;
  CDBWnd* pDBWnd = HostDBWnd();
  if (!m_pToolBoxes) {
    auto* manager = new CToolBoxManager;
    manager->m_nHideButtonBase = kToolBoxHideButtonBase;
    manager->m_bLoaded = 1;
    manager->m_pParent = this;
    manager->m_pScriptTarget = this;
    const CString strDept = GetDeptCode();
    // The department is both a directory here and the suffix of the name set below. That is the
    // case in which ToolBoxConfigPath leaves the suffix out.
    manager->m_strConfigDir.Format("%s\\HTML\\%s\\Report", (LPCTSTR)program.strAppPath, (LPCTSTR)strDept);
    manager->m_strPluginRoot.Format("%s\\HTML", (LPCTSTR)program.strAppPath);
    if (pDBWnd) manager->m_arrGrants.Copy(pDBWnd->GetGrantList());
    CString strName;
    strName.Format("HtmPluginReport_%s", (LPCTSTR)strDept);
    manager->SetConfigName(strName);
    manager->LoadHtmPlugin(pDBWnd);
    // Stored before LoadToolBoxes, because the methods below test this pointer: a panel calling
    // back while it loads would otherwise be told that there are no panels.
    m_pToolBoxes = manager;
    manager->LoadToolBoxes();
    RecalcLayout();
  }
  m_pToolBoxes->SetToolBoxesFlag(pDBWnd);
  m_pToolBoxes->SendEvent(GetPluginEventData(), -1);
}

// Returns what the panels leave of rc, or rc unchanged as long as there is no manager.
CRect CDlgReport::LayoutToolBoxes(const CRect& rc) {
  if (!m_pToolBoxes) return rc;
  m_pToolBoxes->SetClientArea(rc);
  return m_pToolBoxes->LayoutToolBoxes();
}

void CDlgReport::DestroyToolBoxes() {
  delete m_pToolBoxes;
  // Must become null, since the other methods take a non-null pointer for a live manager.
  m_pToolBoxes = nullptr;
}

int CDlgReport::ShowPluginDialog() {
  if (!m_pToolBoxes) return 0;
  const int result = m_pToolBoxes->ShowPluginDialog();
  // Only a result of 1 lays the dialog out again; other results leave it as it is.
  if (result == 1) RecalcLayout();
  return result;
}

int CDlgReport::ToggleToolBox(UINT nId) {
  if (!m_pToolBoxes) return 0;
  const int result = m_pToolBoxes->ToggleToolBox(nId);
  if (result != 0) RecalcLayout();
  return result;
}

CString CDlgReport::GetToolBoxSaveTips() { return m_pToolBoxes ? m_pToolBoxes->GetSaveTips() : CString(); }

void CDlgReport::SetToolBoxText(int nPanel, const CString& strText) {
  // Pages name their panel by number, not by pointer. FromIdentity looks the number up among the
  // living views, so one whose view is gone yields null.
  if (m_pToolBoxes) m_pToolBoxes->SetToolBoxText(CMyHtmlView::FromIdentity(nPanel), strText);
}

int CDlgReport::ShowToolBox(const CString& strName, int nCallerView, int nMode) {
  return m_pToolBoxes && m_pToolBoxes->ShowToolBox(strName, CMyHtmlView::FromIdentity(nCallerView), nMode) ? 1 : 0;
}

int CDlgReport::HasGrant(const CString& strName) { return m_pToolBoxes && m_pToolBoxes->HasGrant(strName) ? 1 : 0; }

CString CDlgReport::CallToolBoxFunction(const CString& strEvent, const CString& strParam) {
  CString strAnswers;
  if (m_pToolBoxes) m_pToolBoxes->CallToolBoxFunction(strAnswers, strEvent, strParam);
  return strAnswers;
}
