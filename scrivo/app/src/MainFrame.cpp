// CMainFrame: the report frame logic's templates, printing, the script bridge and the senders
// (opening and saving: MainFrameExam.cpp; the structured switch and the page window:
// MainFrameHtml.cpp).
#include "MainFrame.h"

#include "ReportSettings.h"
#include "ScrivoView.h"

#include <editor/ReportProgram.h>

#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <base/Process.h>
#include <editor/ExamDocument.h>
#include <report/ReportCtrl.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <vector>

namespace {

// The text always goes before the number in the argument list, so a format that uses both must
// name %s first and %d second. Without settings nothing is logged.
void Log(const char* format, const CString& a = CString(), int n = 0) {
  if (CReportSettings* settings = GetReportSettings()) settings->WriteLogF(format, (LPCTSTR)a, n);
}

}  // namespace

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() { DestroyHtmlTemplateWindow(); }

CMainFrame* CMainFrame::Of(CWnd* pWnd) {
  // Only windows with a permanent C++ object can match. The cast goes sideways from CWnd to
  // CMainFrame, which works because a holder is both a window and this class.
  for (HWND h = pWnd ? pWnd->GetSafeHwnd() : nullptr; h; h = ::GetParent(h))
    if (CMainFrame* frame = dynamic_cast<CMainFrame*>(CWnd::FromHandlePermanent(h))) return frame;
  return nullptr;
}

CMainFrame* CMainFrame::OfReport(CDlgReport* pReport) {
  if (!pReport) return nullptr;
  // Each page is told its view; a hidden page is no child of the tab container.
  return Of(pReport->GetView() ? pReport->GetView() : pReport);
}

CWnd* CMainFrame::FrameWnd() const {
  // A stored handle whose window has since been destroyed counts as none, so callers only have to
  // test for null.
  return m_hFrameWnd && ::IsWindow(m_hFrameWnd) ? CWnd::FromHandle(m_hFrameWnd) : nullptr;
}

LRESULT CMainFrame::OnSaveExamToHost(const CString&, int) { return 0; }
LRESULT CMainFrame::OnSaveSignToHost(const CString&, int) { return 0; }
LRESULT CMainFrame::OnPrintedToHost(const CString&, int, const CString&) { return 0; }

int CMainFrame::ShowTemplatePane(BOOL bShow) {
  CScrivoView* view = GetReportView();
  if (!view) return 0;
  // Where the view places the pane, the view does all the work and the code below, which makes the
  // pane a child of the frame's window, is not reached.
  if (view->m_bPlacesTemplatePane) {
    view->ShowTemplate(bShow);
    return 1;
  }
  CWnd* frame = FrameWnd();
  if (!frame) return 0;
  CDlgTemplate& pane = m_templateHolder.Get();
  if (!pane.GetSafeHwnd()) {
    // Hiding a pane that was never made already has the wanted result, so it answers 1 without
    // creating a window.
    if (!bShow) return 1;
    if (!pane.Create(frame)) return 0;
    pane.SetDlgCtrlID(IDD_TEMPLATE);
  }
  pane.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  // The layout runs after the visibility has changed, because IsTemplatePaneShown reads the
  // window's current state.
  RecalcLayout();
  return 1;
}

BOOL CMainFrame::IsTemplatePaneShown() const {
  const HWND pane = m_templateHolder.GetSafeHwnd();
  // A pane with another parent than the frame's window answers FALSE here, even when it is on
  // screen. IsWindowVisible also needs the parent windows to be visible, so a hidden frame gives
  // FALSE too.
  return pane && m_hFrameWnd && ::GetParent(pane) == m_hFrameWnd && ::IsWindowVisible(pane);
}

void CMainFrame::ReloadTemplateDatabase() {
  if (!m_templateHolder.GetSafeHwnd()) return;
  m_templateHolder.Get().CloseDatabase();
  // This calls the pane directly with an empty key, since the frame's own InitTemplate refuses
  // one. The old connection is closed first.
  m_templateHolder.Get().InitTemplate(-1, CString(), 0);
}

int CMainFrame::InitTemplate(const CString& strKey, int nSearchType) {
  if (strKey.IsEmpty() || !m_templateHolder.GetSafeHwnd()) return 0;
  return m_templateHolder.Get().InitTemplate(-1, strKey, nSearchType);
}

void CMainFrame::SetTemplateExamClass(const CString& strClass) {
  if (m_templateHolder.GetSafeHwnd()) m_templateHolder.Get().SetExamClass(strClass, TRUE);
}

void CMainFrame::SetTemplateExamSubClass(const CString& strSubClass, int bReload) {
  if (m_templateHolder.GetSafeHwnd()) m_templateHolder.Get().SetExamSubClass(strSubClass, bReload);
}

void CMainFrame::GetActiveExamClass(CString& strClass, CString& strSubClass) const {
  // Both results are emptied first, so a caller without a report gets empty texts and not whatever
  // the strings held before.
  strClass.Empty();
  strSubClass.Empty();
  if (CDlgReport* report = GetActiveReport()) report->GetExamClass(strClass, strSubClass);
}

CDlgReport* CMainFrame::GetActiveReport() const {
  CScrivoView* view = GetReportView();
  if (!view) return nullptr;
  // A tab closed since it was announced no longer counts; the main report always exists.
  if (m_pActiveReport && (m_pActiveReport == &view->m_dlgReport || view->FindReportTab(m_pActiveReport) >= 0))
    return m_pActiveReport;
  return &view->m_dlgReport;
}

LRESULT CMainFrame::OnJSFun(WPARAM wParam, LPARAM lParam) {
  CString word;
  int number = 0;
  SplitJsCommandText(wParam ? (LPCTSTR)wParam : "", word, number);
  const CString param = lParam ? (LPCTSTR)lParam : "";
  CString answer;
  // Without a view the answer stays empty; the call is still logged and the sender gets 0.
  if (CScrivoView* view = GetReportView()) answer = view->m_dlgReport.DoJsCmd(word, param, number);
  if (CReportSettings* settings = GetReportSettings())
    settings->WriteLogF("CMainFrame::OnJSFun(szCmd=%s,szParam=%s) Ret=%s", (LPCTSTR)word, (LPCTSTR)param,
                        (LPCTSTR)answer);
  return answer.IsEmpty() ? 0 : (LRESULT) new CString(answer);
}

// ---- the narrow forms of what the codes start (opening and saving: MainFrameExam.cpp) ----

int CMainFrame::AddReportImages(const CString& strXml, CDlgReport* pReport) {
  CScrivoView* view = GetReportView();
  CDlgReport* page = pReport ? pReport : view ? &view->m_dlgReport : nullptr;
  folio::XML_PARSER xml;
  // All refusals come before the page is touched: no page, a read-only page, or a text that does
  // not parse leaves everything as it was.
  if (!page || page->m_bReadOnly || !xml.Load_XML(strXml)) return 0;
  xml.Go_to_Root();
  int removeAll = 0;
  // A text without an info element keeps removeAll at 0, so it takes the path that saves the typed
  // text first.
  if (xml.Go_to_Child("info", 1)) removeAll = xml.GetAttributeValue("RemoveAllimage", 0, 1);
  // What was typed goes into the document first, so that placing the images loses none of it.
  if (removeAll == 0) page->SaveReportToXml(nullptr);
  page->ShowReportImage(&xml, removeAll, TRUE);
  return 1;
}

BOOL CMainFrame::SetButtonStatus(const CString& strXml) {
  CScrivoView* view = GetReportView();
  folio::XML_PARSER doc;
  // The text is parsed before any setting is applied, so a bad text leaves the rights and buttons
  // unchanged.
  if (!view || !doc.Load_XML(strXml)) return FALSE;
  CDlgReport* page = &view->m_dlgReport;
  page->LoadRights(doc);
  page->SetBTNStatus(TRUE, TRUE, &doc);
  page->ApplyOnSave(&doc);
  return TRUE;
}

BOOL CMainFrame::CloseReport() {
  CScrivoView* view = GetReportView();
  if (!view) return FALSE;
  CDlgReport* page = &view->m_dlgReport;
  page->ClearReport();
  // While this flag is set, AddReportImages refuses the main page as well.
  page->m_bReadOnly = TRUE;
  page->SetBTNStatus(FALSE, TRUE, nullptr);
  return TRUE;
}

BOOL CMainFrame::IsModify() {
  CScrivoView* view = GetReportView();
  return view ? view->m_dlgReport.IsModify(TRUE) : FALSE;
}

void CMainFrame::SetModify(BOOL bModified) {
  if (CScrivoView* view = GetReportView()) view->m_dlgReport.SetModified(bModified);
}

int CMainFrame::PrintExam(int n, const CString* pKey) {
  CScrivoView* view = GetReportView();
  Log("CMainFrame::PrintExam key=%s n=%d", pKey ? *pKey : CString("(active)"), n);
  if (!view) return 0;
  // Without a key the main report is printed, whichever tab is active, and PrintReport's own
  // answer is passed on. With a key the answer is reduced to 1 or 0.
  if (!pKey) return view->m_dlgReport.PrintReport(n);
  TabPage tab;
  if (view->FindExamTabByKey(*pKey, &tab, 0) < 0) return 0;
  // A tab whose window is not a report page gives null here, and the call answers 0.
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->PrintReport(n) ? 1 : 0;
}

int CMainFrame::PrintPreview(CDlgReport* pReport, int nType, int nNumber, const CString& strText1,
                             const CString& strText2) {
  CScrivoView* view = GetReportView();
  if (!view || !pReport) return 0;
  CDlgReport* hidden = view->GetAuxReport();
  // The hidden page cannot preview itself, since it would be both the source and the target of the
  // loading below.
  if (!hidden || hidden == pReport) return 0;
  hidden->ShowWindow(SW_HIDE);
  // The hidden copy shows the report as it is now, in the mode's own report style.
  folio::XML_PARSER doc;
  // The copy starts from the page's stored XML, and the page then writes its current contents into
  // this copy.
  if (!doc.Load_XML(pReport->m_xmlExam.Get_XML())) return 0;
  pReport->SaveReportToXml(&doc, TRUE, FALSE);
  // The hidden copy shares the visible page's examination: the window-parameter file and the
  // image files stay the visible page's.
  struct HiddenCopy {
    CDlgReport* hidden;
    CDlgReport* page;
    // This runs on every return after the guard is made, including a failed OpenExam and the end
    // of the modal preview. The hidden page gives up the parameter file's name before the visible
    // page writes its window parameters again.
    ~HiddenCopy() {
      hidden->RemoveAllImages(FALSE);
      hidden->m_strWndParamFile.Empty();
      page->WriteReportImageWndParam();
    }
  } restore{hidden, pReport};
  if (!hidden->OpenExam(doc)) return 0;
  CReportCtrl* canvas = hidden->GetReportCtrl();
  const CReportProgram& program = GetReportProgram();
  switch (nType) {
    case 0:
      return canvas ? canvas->PrintDoc(nNumber, strText1.IsEmpty() ? nullptr : (LPCTSTR)strText1,
                                       strText2.IsEmpty() ? nullptr : (LPCTSTR)strText2)
                    : 0;
    case 1: {
      int truePdf = program.nSaveTruePDF;
      const CString docTrue = GetExamValue(hidden->m_xmlExam, "info", "TruePDF");
      // The examination's own value overrides the program setting when it is present: "0" forces a
      // JPG even if the setting asks for PDF. An empty value leaves the setting in force.
      if (!docTrue.IsEmpty()) truePdf = atoi(docTrue);
      const CString name = "preview_" + hidden->GetExamNo();
      CString path = GetCacheFilePath(nullptr, name);
      if (path.IsEmpty()) return 0;
      // The cache path ends in ".dat", so dropping four characters removes the extension:
      // "preview_12.dat" becomes "preview_12.pdf" or "preview_12.jpg".
      path = path.Left(path.GetLength() - 4) + (truePdf ? ".pdf" : ".jpg");
      if (!hidden->Saveas(path)) return 0;
      // The PDF opens in an outside program that may still be reading it after this returns, so it
      // is not deleted here. ShellExecute reports success with a value above 32.
      if (truePdf)
        return (INT_PTR)::ShellExecute(m_hFrameWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL) > 32;
      const CString folder = path.Left(path.ReverseFind('\\'));
      CDlgImageBrowse browse(FrameWnd());
      browse.m_nMode = 0;
      browse.m_strTitle = "打印预览";
      browse.m_strViewerParam = program.strAppPath + "\\VqTB_PrintPreview.xml";
      browse.m_strLocalDir = folder;
      // DoModal returns only when the preview is closed, so the image files exist for as long as
      // it is shown.
      const INT_PTR answer = browse.DoModal();
      // The preview's pages go; the report cache beside them stays.
      std::vector<CString> pages;
      CFileFind find;
      for (BOOL more = find.FindFile(folder + "\\" + name + "*"); more;) {
        // CFileFind makes a file's data available only after this call, and its result says
        // whether another file follows. The last file is therefore still handled in the pass where
        // more becomes FALSE.
        more = find.FindNextFile();
        if (!find.IsDirectory() && find.GetFileName().Right(4).CompareNoCase(".dat") != 0)
          pages.push_back(find.GetFilePath());
      }
      find.Close();
      // The paths were collected first and are deleted after the search is closed, so the folder
      // does not change while it is being listed.
      for (const CString& page : pages) ::DeleteFile(page);
      return answer == IDOK ? 1 : 0;
    }
    case 2: {
      if (strText2.IsEmpty() || !canvas) return 0;
      // An empty or zero ratio is the report's own size, as in the page's save as.
      const float ratio = atof(program.strSaveasRatio) != 0 ? (float)atof(program.strSaveasRatio) : 1.0f;
      return canvas->SaveToFile(strText2, ratio, program.nSaveTruePDF);
    }
  }
  return 1;
}

// ---- outgoing ----

LRESULT CMainFrame::SendToHost(UINT nCode, const CString* pText) {
  if (!m_hHostWnd) return 0;
  COPYDATASTRUCT cds{nCode, 0, nullptr};
  // The size leaves out the terminating null: "ab" is sent with cbData 2. The data points into the
  // caller's string, which is enough because SendMessage returns only after the host has handled
  // the message.
  if (pText) cds.cbData = (DWORD)pText->GetLength(), cds.lpData = (PVOID)(LPCTSTR)*pText;
  return ::SendMessage(m_hHostWnd, WM_COPYDATA, 0, (LPARAM)&cds);
}

LRESULT CMainFrame::SendPatientInfo(const CString& s) {
  return s.IsEmpty() ? 0 : SendToHost(CDS_PATIENT_INFO, &s);
}

LRESULT CMainFrame::ReturnToHost(LPCTSTR pszText) {
  if (!m_hHostWnd) return 0;
  CString text = pszText ? pszText : "";
  // A null text sends no data pointer at all, while an empty text sends a pointer with size 0, so
  // the host can tell them apart.
  LRESULT r = SendToHost(CDS_RETURN, pszText ? &text : nullptr);
  // Raising the host's window needs no privilege of this process here.
  if (HWND parent = ::GetParent(m_hHostWnd)) ::SetForegroundWindow(parent);
  return r;
}

LRESULT CMainFrame::ReturnToHostIfShown(LPCTSTR pszText) {
  // With the frame hidden nothing is sent, and the host's parent window is not brought to the
  // front either.
  return m_hHostWnd && m_hFrameWnd && ::IsWindowVisible(m_hFrameWnd) ? ReturnToHost(pszText) : 0;
}

LRESULT CMainFrame::NotifyPrinted(const CString& strExamNo, int n, const CString& strExamXml) {
  // IsHosted is virtual, so a holder that has no host window can still take print notices through
  // its hook.
  if (!IsHosted() || !GetReportView()) return 0;
  return OnPrintedToHost(strExamNo, n, strExamXml);
}

LRESULT CMainFrame::ShowFavoriteTemplate() { return SendToHost(CDS_FAVORITE, nullptr); }

LRESULT CMainFrame::ShowReportTrace(const CString& s) {
  return s.IsEmpty() ? 0 : SendToHost(CDS_REPORT_TRACE, &s);
}

LRESULT CMainFrame::SendActiveReport(CDlgReport* pReport) {
  // The page is remembered before any check, so GetActiveReport follows it even when it has no
  // examination number and the host is told nothing. Null makes the main report the active one
  // again.
  m_pActiveReport = pReport;
  if (!pReport) return 0;
  CString key = pReport->GetExamNo();
  return key.IsEmpty() ? 0 : SendToHost(CDS_FIND_TAB, &key);
}

LRESULT CMainFrame::DoSaveSign(const CString& strXml, BOOL bForce) {
  // bForce waives only the need for a view; without a host nothing is signed in either case.
  if (!IsHosted() || (!bForce && !GetReportView())) return 0;
  // An error text left from an earlier call must not be taken for the result of this one.
  m_strLastError.Empty();
  return OnSaveSignToHost(strXml, 0);
}

LRESULT CMainFrame::SendHostText28(const CString& s) {
  return s.IsEmpty() ? 0 : SendToHost(CDS_HOST_TEXT28, &s);
}

LRESULT CMainFrame::SendApplyCommand(const CString& s, int n) {
  if (s.IsEmpty()) return 0;
  CString text;
  text.Format("%s,%d", (LPCTSTR)s, n);
  return SendToHost(CDS_APPLY, &text);
}

LRESULT CMainFrame::SaveImageViewStatus(const CString& a, int n, const CString& b) {
  if (a.IsEmpty()) return 0;
  CString text;
  // Only the first text is required. With an empty last text the message keeps its trailing comma,
  // as in "a,2,".
  text.Format("%s,%d,%s", (LPCTSTR)a, n, (LPCTSTR)b);
  return SendToHost(CDS_SAVE_VIEW_STATUS, &text);
}

LRESULT CMainFrame::ShowImageViewStatus(int n, const CString& s) {
  if (s.IsEmpty()) return 0;
  CString text;
  // Here the number comes first, as in "2,text", the reverse of SendApplyCommand's "text,2".
  text.Format("%d,%s", n, (LPCTSTR)s);
  return SendToHost(CDS_SHOW_VIEW_STATUS, &text);
}

LRESULT CMainFrame::SendTempSave(const CString& s) { return s.IsEmpty() ? 0 : SendToHost(CDS_TEMP_SAVE, &s); }
