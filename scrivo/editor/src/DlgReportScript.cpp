// The report dialog as the receiver of its pages' commands (message 2114) and the sender of the
// page events: what each command word does to this report, and what it hands on to the frame.
#include <editor/DlgReport.h>

#include <editor/DlgButtonBar.h>
#include <editor/ReportFill.h>
#include <editor/ReportProgram.h>

namespace {

// Looked up again on every call and may be null, so each caller below tests it and supplies its
// own fallback.
CJsCommandHost* FrameCommands() { return GetReportProgram().pFrameCommands; }

}  // namespace

// Inside the class the bare name would find this member first. The :: picks the free function,
// which receives the dialog itself as its first argument.
CString CDlgReport::DoJsCmd(const CString& strCmd, const CString& strParam, int nCallerView) {
  return ::DoJsCmd(*this, strCmd, strParam, nCallerView);
}

LRESULT CDlgReport::OnDoFun(WPARAM wParam, LPARAM lParam) { return AnswerJsCommandMessage(*this, wParam, lParam); }

BOOL CDlgReport::FireEvent(const CString& strEvent, const CString& strParam) {
  return FireJsEvent(*this, strEvent, strParam);
}

void CDlgReport::WriteLog(const CString& strLine) {
  const CReportProgram& program = GetReportProgram();
  if (program.writeLog) program.writeLog(strLine);
}

// A missing canvas or an empty name gives an empty text. Only mode 1 passes true to the free
// function; every other number counts as false.
CString CDlgReport::GetReportItemText(const CString& strName, int nMode) {
  if (!m_pReportCtrl || strName.IsEmpty()) return "";
  return ::GetReportItemText(*m_pReportCtrl, strName, nMode == 1);
}

// Returns the count from the free function, 0 without a canvas. The modified flag is only raised
// here: a call that changes nothing leaves an earlier modification standing.
int CDlgReport::SetReportItemText(const CString& strName, int nMode, const CString& strText) {
  if (!m_pReportCtrl) return 0;
  const int changed = ::SetReportItemText(*m_pReportCtrl, strName, strText, nMode);
  if (changed > 0) m_bModified = TRUE;
  return changed;
}

int CDlgReport::SetReportItemSel(const CString& strName, const CString& strText) {
  return m_pReportCtrl ? ::SetReportItemSel(*m_pReportCtrl, strName, strText) : 0;
}

CString CDlgReport::GetReport() { return m_xmlExam.Get_XML(); }

// The tick on the button bar counts, not m_bAffirmed, so the report is treated as signed off as
// soon as the box is ticked, before any save. Without a bar window m_bReadOnly alone decides.
BOOL CDlgReport::IsReadOnlyOrSignedOff() {
  if (m_bReadOnly) return TRUE;
  return m_dlgButtonBar.m_hWnd && m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
}

// Runs every entry whose text matches exactly and returns the id of the last one, or 0 if none
// matched. With two entries of the same text and the ids 101 and 102, both commands run and the
// result is 102.
int CDlgReport::DoMenu(const CString& strText) {
  if (!m_menuReport.GetSafeHmenu()) return 0;
  int nLast = 0;
  const int count = (int)m_menuReport.GetMenuItemCount();
  for (int i = 0; i < count; ++i) {
    CString text;
    m_menuReport.GetMenuString((UINT)i, text, MF_BYPOSITION);
    const UINT id = m_menuReport.GetMenuItemID(i);
    // A separator has the id 0 and an entry that opens a submenu has the id -1; neither has a
    // command to send.
    if (text != strText || id == 0 || id == (UINT)-1) continue;
    // SendMessage returns only after the command has been handled, so matching entries run one
    // after the other in menu order.
    SendMessage(WM_COMMAND, id, 0);
    nLast = (int)id;
  }
  return nLast;
}

void CDlgReport::HideHtmlTemplate() {
  if (m_pHtmlTemplate && m_pHtmlTemplate->m_hWnd) m_pHtmlTemplate->ShowWindow(SW_HIDE);
}

void CDlgReport::SaveReport() {
  const CReportProgram& program = GetReportProgram();
  if (program.saveExam) program.saveExam(this);
}

void CDlgReport::OpenExam(const CString& strText) {
  if (CJsCommandHost* frame = FrameCommands()) frame->OpenExam(strText);
}

void CDlgReport::OpenReport(const CString& strText) {
  if (CJsCommandHost* frame = FrameCommands()) frame->OpenReport(strText);
}

// Without a frame the caller gets its own default back, just as if the entry did not exist.
CString CDlgReport::GetIniValue(const CString& strSection, const CString& strKey, const CString& strDefault) {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->GetIniValue(strSection, strKey, strDefault) : strDefault;
}

BOOL CDlgReport::SetIniValue(const CString& strSection, const CString& strKey, const CString& strValue) {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->SetIniValue(strSection, strKey, strValue) : FALSE;
}

CString CDlgReport::GetDeptCode() {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->GetDeptCode() : CString();
}

CString CDlgReport::GetDeptName() {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->GetDeptName() : CString();
}

// Unlike the other identity queries, this one has a second source: without a frame the program's
// own user id is used.
CString CDlgReport::GetUserID() {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->GetUserID() : GetReportProgram().strUserID;
}

CString CDlgReport::GetUserName() {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->GetUserName() : CString();
}

void CDlgReport::SendPatientInfo() {
  const CReportProgram& program = GetReportProgram();
  if (program.sendPatientInfo) program.sendPatientInfo(m_strPatId);
}

// An apply command refers to an examination number, so nothing is sent while the number is empty.
void CDlgReport::SendApplyCommand(int nKind) {
  const CReportProgram& program = GetReportProgram();
  if (!m_strExamNo.IsEmpty() && program.sendApplyCommand) program.sendApplyCommand(m_strExamNo, nKind);
}

int CDlgReport::SaveImageViewStatus(const CString& strFirst, int nNumber, const CString& strSecond) {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->SaveImageViewStatus(strFirst, nNumber, strSecond) : 0;
}

int CDlgReport::ShowImageViewStatus(int nNumber, const CString& strText) {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->ShowImageViewStatus(nNumber, strText) : 0;
}

int CDlgReport::SendTempSave(const CString& strText) {
  CJsCommandHost* frame = FrameCommands();
  return frame ? frame->SendTempSave(strText) : 0;
}

// Without a message box callback no box appears and the answer is -1.
int CDlgReport::ShowMsgBox(const CString& strText, const CString& strCaption, int nFlags, int nCountdown,
                           int nDefault) {
  const CReportProgram& program = GetReportProgram();
  return program.showMsgBox ? program.showMsgBox(strText, strCaption, nFlags, nCountdown, nDefault) : -1;
}

// Window timers repeat until they are killed, so each case stops its timer first and thereby runs
// once per SetTimer. Killing it after the work instead would also cancel a timer that the work had
// just set again under the same id. FALSE tells the caller that the id is not one of these.
BOOL CDlgReport::OnPageTimer(UINT_PTR id) {
  switch (id) {
    case kShowHtmlPageTimer:
      KillTimer(id);
      // The page window can be gone by the time the timer message arrives, hence the test of both
      // pointer and handle.
      if (m_pHtmlView && m_pHtmlView->m_hWnd) {
        RecalcLayout();
        m_pHtmlView->ShowWindow(SW_SHOW);
        m_pHtmlView->BringWindowToTop();
        m_pHtmlView->Invalidate();
      }
      return TRUE;
    case kPluginReportTimer:
      KillTimer(id);
      OnPluginReportTimer();
      return TRUE;
    case kSelectLimitTimer:
      KillTimer(id);
      CheckSelectLimits();
      return TRUE;
    case kSaveEnableTimer:
      KillTimer(id);
      if (m_dlgButtonBar.m_hWnd) {
        // The save button follows the signing stage through CanSave, while the temporary save
        // depends on the read-only state alone.
        if (CWnd* save = m_dlgButtonBar.GetDlgItem(IDC_BTN_SAVE)) save->EnableWindow(CanSave());
        if (CWnd* temp = m_dlgButtonBar.GetDlgItem(IDC_BTN_TEMPSAVE)) temp->EnableWindow(!m_bReadOnly);
      }
      return TRUE;
    case kPageDataTimer:
      KillTimer(id);
      // The current XML takes precedence; the opened examination stands in when none is set.
      SetJsonData(m_pCurXml ? m_pCurXml : &m_xmlExam);
      return TRUE;
  }
  return FALSE;
}

#ifndef SCRIVO_HTML_PAGES
// Without the browser there is no report page and no template window.
int CDlgReport::SetJsonData(folio::XML_PARSER*) { return 0; }
int CDlgReport::GetJsonData(folio::XML_PARSER*) { return 0; }
void CDlgReport::OnTemplate(const CString&, int) {}
void CDlgReport::LoadTemplateUrl(folio::XML_PARSER*) {}
BOOL CDlgReport::ShowHtmlTemplate(const CString&) { return FALSE; }
CDialog* CDlgReport::MakeHtmlPage() { return nullptr; }
// Nor plug-in panels.
void CDlgReport::OnPluginReportTimer() {}
CString CDlgReport::GetPluginEventData() { return CString(); }
// Hands the rectangle back unchanged, so no space is taken from the rest of the dialog.
CRect CDlgReport::LayoutToolBoxes(const CRect& rc) { return rc; }
void CDlgReport::DestroyToolBoxes() {}
int CDlgReport::ShowPluginDialog() { return 0; }
int CDlgReport::ToggleToolBox(UINT) { return 0; }
CString CDlgReport::GetToolBoxSaveTips() { return CString(); }
void CDlgReport::SetToolBoxText(int, const CString&) {}
int CDlgReport::ShowToolBox(const CString&, int, int) { return 0; }
int CDlgReport::HasGrant(const CString&) { return 0; }
CString CDlgReport::CallToolBoxFunction(const CString&, const CString&) { return CString(); }
BOOL CDlgReport::NavigateHtmlPage(const CString&) { return FALSE; }
#endif
