// CMainFrame: creation, window commands, the incoming host codes and the senders.
#include "MainFrame.h"

#include "ScrivoApp.h"
#include "ScrivoView.h"

#include <editor/ReportProgram.h>

#include <stratum/CDicomWnd.h>

#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <base/Process.h>
#include <editor/ExamDocument.h>
#include <report/ReportCtrl.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <vector>

namespace {
const UINT_PTR kOpenTimer = 99, kLockTimer = 33, kUnlockTimer = 34;

void ForwardHostCommand(int nCommand, CPatientInfo* pInfo, CWnd* pFrame) {
  if (CMainFrame* frame = dynamic_cast<CMainFrame*>(pFrame)) frame->OnHostCommand(nCommand, pInfo);
}

CScrivoApp* App() { return GetScrivoApp(); }

void Log(const char* format, const CString& a = CString(), int n = 0) {
  if (CScrivoApp* app = App()) app->WriteLogF(format, (LPCTSTR)a, n);
}

// "a,b" at the first comma; a comma at index 0 does not split.
bool SplitAtComma(const CString& text, CString& a, CString& b) {
  int i = text.Find(',');
  if (i <= 0) {
    a = text;
    b.Empty();
    return false;
  }
  a = text.Left(i);
  b = text.Mid(i + 1);
  return true;
}
}  // namespace

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() { DestroyHtmlTemplateWindow(); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) { return CFrameWnd::PreCreateWindow(cs); }

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  CScrivoApp* app = App();
  CDicomWnd::SetNeedUnloadPixel(0);
  CMenu* menu = GetSystemMenu(FALSE);
  menu->AppendMenu(MF_STRING, IDM_CENTER, "居中显示");
  menu->AppendMenu(MF_STRING, IDM_TOPMOST, "设置置顶");
  menu->AppendMenu(MF_STRING, IDM_NOTOPMOST, "取消置顶");
  menu->AppendMenu(MF_STRING, IDM_SETTINGS, "参数配置");
  if (!app || !app->m_cmdInfo.bExamNo) PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  if (app && app->m_nSetTopmost) SetTopmostState(TRUE);
  if (m_dbWnd.Create(this)) m_dbWnd.SetCallback(ForwardHostCommand, this);
  CreateHtmlTemplateWindow();
  SetTimer(kOpenTimer, 1000, nullptr);
  return 0;
}

void CMainFrame::SetTopmostState(BOOL bTopmost) {
  SetWindowPos(bTopmost ? &wndTopMost : &wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainFrame::OnSysCommand(UINT id, LPARAM lParam) {
  CScrivoApp* app = App();
  switch (id) {
    case IDM_CENTER:
      CenterWindow();
      return;
    case IDM_TOPMOST:
    case IDM_NOTOPMOST:
      if (app) app->m_nSetTopmost = id == IDM_TOPMOST ? 1 : 0;
      SendTopmost();
      SetTopmostState(id == IDM_TOPMOST);
      return;
    case IDM_SETTINGS:
      ShowSettingsDialog();
      return;
  }
  CFrameWnd::OnSysCommand(id, lParam);
}

void CMainFrame::OnTimer(UINT_PTR id) {
  switch (id) {
    case kOpenTimer:
      KillTimer(kOpenTimer);
      if (CScrivoApp* app = App()) OpenCommandLine(app->m_cmdInfo.strXml);
      return;
    case kLockTimer:
      KillTimer(kLockTimer);
      ShowUserLock();
      return;
    case kUnlockTimer:
      KillTimer(kUnlockTimer);
      CloseUserLock();
      return;
  }
  CFrameWnd::OnTimer(id);
}

void CMainFrame::ShowUserLock() {
  if (m_bUserLockShown) return;
  CScrivoApp* app = App();
  if (app && app->m_nSetTopmost) SendMessage(WM_SYSCOMMAND, IDM_NOTOPMOST, 0);
  m_bUserLockShown = TRUE;
  Log("CMainFrame::ShowUserLock%s");
  m_dlgUserLock.DoModal();
  m_bUserLockShown = FALSE;
  SendMessage(WM_SYSCOMMAND, IDM_TOPMOST, 0);
}

void CMainFrame::CloseUserLock() {
  if (m_bUserLockShown && m_dlgUserLock.m_hWnd) m_dlgUserLock.EndDialog(IDOK);
}

void CMainFrame::OnClose() {
  if (m_hHostWnd && IsWindowVisible()) {
    if (!QueryCloseReport()) return;
    if (ReturnToHost()) return;
  }
  CFrameWnd::OnClose();
}

void CMainFrame::ShowSettingsDialog() {
  m_bSettingsOpen = TRUE;
  CDlgSettings dlg(this);
  const INT_PTR result = dlg.DoModal();
  m_bSettingsOpen = FALSE;
  CScrivoApp* app = GetScrivoApp();
  if (result != IDOK || !app) return;
  // The template panel's font and colours may have changed.
  CReportProgram& program = GetReportProgram();
  program.strTemplateFontName = app->m_strTemplateFontName;
  program.nTemplateFontSize = app->m_nTemplateFontSize;
  for (int i = 0; i < 3; i++) program.crTemplateColor[i] = app->m_crTemplateColor[i];
  if (m_templateHolder.GetSafeHwnd()) m_templateHolder.Get().UpdateTreeStyle();
}

CScrivoView* CMainFrame::GetReportView() const {
  if (m_pActiveView) return m_pActiveView;
  return dynamic_cast<CScrivoView*>(GetActiveView());
}

int CMainFrame::ShowTemplatePane(BOOL bShow) {
  CScrivoView* view = GetReportView();
  if (!view) return 0;
  view->ShowTemplate(bShow);
  return 1;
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

void CMainFrame::OnHostCommand(int, CPatientInfo*) {}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  CScrivoApp* app = App();
  switch (LOWORD(wParam)) {
    case ID_APP_ABOUT:
      if (app) app->OnAppAbout();
      return TRUE;
    case ID_HELP:
      if (app) app->OnHelpKey();
      return TRUE;
  }
  return CFrameWnd::OnCommand(wParam, lParam);
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return OnCopyData(CWnd::FromHandle((HWND)wParam), (const COPYDATASTRUCT*)lParam);
  if (msg == WM_JSFUN) return OnJSFun(wParam, lParam);
  // The "HtmlTemplate.htm" page's commands ("identity,word") reach the main report the same way.
  if (msg == WM_HTMLVIEW_DOFUN) return OnJSFun(wParam, lParam);
  if (msg == WM_DESTROY) DestroyHtmlTemplateWindow();
  return CFrameWnd::WindowProc(msg, wParam, lParam);
}

LRESULT CMainFrame::OnJSFun(WPARAM wParam, LPARAM lParam) {
  CString word;
  int number = 0;
  SplitJsCommandText(wParam ? (LPCTSTR)wParam : "", word, number);
  const CString param = lParam ? (LPCTSTR)lParam : "";
  CString answer;
  if (CScrivoView* view = GetReportView()) answer = view->m_dlgReport.DoJsCmd(word, param, number);
  if (CScrivoApp* app = App())
    app->WriteLogF("CMainFrame::OnJSFun(szCmd=%s,szParam=%s) Ret=%s", (LPCTSTR)word, (LPCTSTR)param,
                   (LPCTSTR)answer);
  return answer.IsEmpty() ? 0 : (LRESULT) new CString(answer);
}

// ---- incoming ----

LRESULT CMainFrame::OnCopyData(CWnd* pFrom, const COPYDATASTRUCT* pcds) {
  if (!pcds) return CFrameWnd::WindowProc(WM_COPYDATA, (WPARAM)(pFrom ? pFrom->m_hWnd : nullptr), 0);
  CString text = CopyDataText(pcds);
  bool none = text.IsEmpty();
  CScrivoApp* app = App();
  CScrivoView* view = GetReportView();
  // Codes 7, 12 and 19 act on the report last announced to the host (code 23), whichever tab
  // is shown.
  CDlgReport* active = GetActiveReport();
  if (app) app->WriteLogF("CMainFrame::OnCopyData code=%d length=%d", (int)pcds->dwData, (int)pcds->cbData);
  switch (pcds->dwData) {
    case CDS_TOPMOST:
      ShowWindow(SW_RESTORE);
      SetTopmostState(TRUE);
      SetTopmostState(FALSE);
      return 1;
    case CDS_HOSTWND:
      m_hHostWnd = (HWND)(uintptr_t)pcds->cbData;
      SendTopmost();
      return 1;
    case CDS_HOSTWND_TEXT:
      if (!none) m_hHostWnd = (HWND)(intptr_t)atoi(text);
      return 1;
    case CDS_OPEN_EXAM_FILE:
      return none ? 0 : OpenExam(text, 0);
    case CDS_OPEN_EXAM_XML:
      return none ? 0 : OpenExam(text, 1);
    case CDS_ADD_IMAGES:
      return none ? 0 : AddReportImages(text);
    case CDS_IS_MODIFIED:
      return active ? active->IsModify(TRUE) : 0;
    case CDS_RPTMODEDIR:
      if (none || !app) return 0;
      app->m_cmdInfo.bRPTModeDir = TRUE;
      app->m_cmdInfo.strRPTModeDir = text;
      return 1;
    case CDS_PRINT: {
      if (none) return PrintExam((int)pcds->cbData, nullptr);
      CString a, b;
      bool key = SplitAtComma(text, a, b);
      return PrintExam(atoi(a), key ? &b : nullptr);
    }
    case CDS_CLEAR:
      if (!active) return 0;
      active->ClearReport();
      active->m_bReadOnly = TRUE;
      active->SetBTNStatus(FALSE, TRUE, nullptr);
      return 1;
    case CDS_OPEN_REF_FILE:
      return none ? 0 : OpenReferenceExam(text, 0);
    case CDS_OPEN_REF_XML:
      return none ? 0 : OpenReferenceExam(text, 1);
    case CDS_CLOSE_TAB: {
      if (none) return 0;
      CString a, b;
      SplitAtComma(text, a, b);
      return CloseExamTab(a, atoi(b));
    }
    case CDS_EXAM_CLASSES:
      return none || !app ? 0 : app->SetExamClassArray(text);
    case CDS_USER: {
      if (none || !app) return 0;
      CString upper = text;
      upper.MakeUpper();
      int i = upper.Find(';');
      if (i >= 1) {
        app->SetUserPassword(upper.Mid(i + 1));
        app->SetUserID(upper.Left(i));
      } else {
        app->SetUserID(upper);
      }
      GetReportProgram().strUserID = app->GetUserID();  // the template panel's owner conditions
      return 1;
    }
    case CDS_SAVEAS:
      if (!active) return 0;
      return none ? 1 : active->Saveas(text);
    case CDS_RELOAD:
      return none ? 0 : ReloadReportXml(text);
    case CDS_DEPT: {
      if (none || !app) return 0;
      CString upper = text;
      upper.MakeUpper();
      app->SetDeptCode(upper);
      return 1;
    }
    case CDS_FIND_TAB: {
      if (none) return 0;
      CString a, b;
      SplitAtComma(text, a, b);
      return FindExamTab(a, atoi(b));
    }
    case CDS_TAB_STATE:
      return none ? 0 : ExamTabState(text);
    case CDS_SAVEAS_TAB: {
      if (none) return 0;
      CString a, b;
      SplitAtComma(text, a, b);
      return SaveasExamTab(a, b);
    }
    case CDS_TIP:
      if (none) return 0;
      if (view) view->SetTip(text);
      return 1;
    case CDS_LOCK:
      SetTimer(kLockTimer, 10, nullptr);
      return 1;
    case CDS_UNLOCK:
      SetTimer(kUnlockTimer, 10, nullptr);
      return 1;
    case CDS_IDLE:
      return app ? app->GetIdleSeconds() : 0;
    case CDS_PARAMETERS:
      return none ? 0 : OpenCommandLine(text);
    case CDS_HOST_RESULT:
      OnHostResult(text);
      return 1;
  }
  return CFrameWnd::WindowProc(WM_COPYDATA, (WPARAM)(pFrom ? pFrom->m_hWnd : nullptr), (LPARAM)pcds);
}

void CMainFrame::OnHostResult(const CString& strText) {
  CString a, b;
  if (SplitAtComma(strText, a, b) && atoi(a) < 0) m_strLastError = b;
  // The text is the host's error; it may name the user but holds no secret of ours.
  Log("CMainFrame::OnHostResult %s", strText);
}

// ---- the narrow forms of what the codes start (opening and saving: MainFrameExam.cpp) ----

int CMainFrame::AddReportImages(const CString& strXml) {
  CScrivoView* view = GetReportView();
  CDlgReport* page = view ? &view->m_dlgReport : nullptr;
  folio::XML_PARSER xml;
  if (!page || page->m_bReadOnly || !xml.Load_XML(strXml)) return 0;
  xml.Go_to_Root();
  int removeAll = 0;
  if (xml.Go_to_Child("info", 1)) removeAll = xml.GetAttributeValue("RemoveAllimage", 0, 1);
  // What was typed goes into the document first, so that placing the images loses none of it.
  if (removeAll == 0) page->SaveReportToXml(nullptr);
  page->ShowReportImage(&xml, removeAll, TRUE);
  return 1;
}

int CMainFrame::PrintExam(int n, const CString* pKey) {
  CScrivoView* view = GetReportView();
  Log("CMainFrame::PrintExam key=%s n=%d", pKey ? *pKey : CString("(active)"), n);
  if (!view) return 0;
  if (!pKey) return view->m_dlgReport.PrintReport(n);
  TabPage tab;
  if (view->FindExamTabByKey(*pKey, &tab, 0) < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->PrintReport(n) ? 1 : 0;
}

int CMainFrame::PrintPreview(CDlgReport* pReport, int nType, int nNumber, const CString& strText1,
                             const CString& strText2) {
  CScrivoView* view = GetReportView();
  if (!view || !pReport) return 0;
  CDlgReport* hidden = view->GetAuxReport();
  if (!hidden || hidden == pReport) return 0;
  hidden->ShowWindow(SW_HIDE);
  // The hidden copy shows the report as it is now, in the mode's own report style.
  folio::XML_PARSER doc;
  if (!doc.Load_XML(pReport->m_xmlExam.Get_XML())) return 0;
  pReport->SaveReportToXml(&doc, TRUE, FALSE);
  // The hidden copy shares the visible page's examination: the window-parameter file and the
  // image files stay the visible page's.
  struct HiddenCopy {
    CDlgReport* hidden;
    CDlgReport* page;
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
      if (!docTrue.IsEmpty()) truePdf = atoi(docTrue);
      const CString name = "preview_" + hidden->GetExamNo();
      CString path = GetCacheFilePath(nullptr, name);
      if (path.IsEmpty()) return 0;
      path = path.Left(path.GetLength() - 4) + (truePdf ? ".pdf" : ".jpg");
      if (!hidden->Saveas(path)) return 0;
      if (truePdf) return (INT_PTR)::ShellExecute(m_hWnd, "open", path, nullptr, nullptr, SW_SHOWNORMAL) > 32;
      const CString folder = path.Left(path.ReverseFind('\\'));
      CDlgImageBrowse browse(this);
      browse.m_nMode = 0;
      browse.m_strTitle = "打印预览";
      browse.m_strViewerParam = program.strAppPath + "\\VqTB_PrintPreview.xml";
      browse.m_strLocalDir = folder;
      const INT_PTR answer = browse.DoModal();
      // The preview's pages go; the report cache beside them stays.
      std::vector<CString> pages;
      CFileFind find;
      for (BOOL more = find.FindFile(folder + "\\" + name + "*"); more;) {
        more = find.FindNextFile();
        if (!find.IsDirectory() && find.GetFileName().Right(4).CompareNoCase(".dat") != 0)
          pages.push_back(find.GetFilePath());
      }
      find.Close();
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

int CMainFrame::FindExamTab(const CString& strKey, int n) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty()) return 0;
  int i = view->FindExamTabByKey(strKey, nullptr, 0);
  if (i < 0) return 0;
  if (n > 0) view->m_tabView.SetActiveTab(i);
  return -1;
}

int CMainFrame::ExamTabState(const CString& strKey) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty()) return 0;
  TabPage tab;
  if (view->FindExamTabByKey(strKey, &tab, 0) < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->m_bReadOnly ? -1 : 1;
}

int CMainFrame::SaveasExamTab(const CString& strKey, const CString& strFileName) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty() || strFileName.IsEmpty()) return 0;
  TabPage tab;
  if (view->FindExamTabByKey(strKey, &tab, 0) < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->Saveas(strFileName) ? 1 : 0;
}

// ---- outgoing ----

LRESULT CMainFrame::SendToHost(UINT nCode, const CString* pText) {
  if (!m_hHostWnd) return 0;
  COPYDATASTRUCT cds{nCode, 0, nullptr};
  if (pText) cds.cbData = (DWORD)pText->GetLength(), cds.lpData = (PVOID)(LPCTSTR)*pText;
  return ::SendMessage(m_hHostWnd, WM_COPYDATA, 0, (LPARAM)&cds);
}

LRESULT CMainFrame::SendTopmost() {
  CString text;
  text.Format("%d", App() ? App()->m_nSetTopmost : 0);
  return SendToHost(CDS_TOPMOST, &text);
}

LRESULT CMainFrame::SendPatientInfo(const CString& s) {
  return s.IsEmpty() ? 0 : SendToHost(CDS_PATIENT_INFO, &s);
}

LRESULT CMainFrame::ReturnToHost(LPCTSTR pszText) {
  if (!m_hHostWnd) return 0;
  CString text = pszText ? pszText : "";
  LRESULT r = SendToHost(CDS_RETURN, pszText ? &text : nullptr);
  // Raising the host's window needs no privilege of this process here.
  if (HWND parent = ::GetParent(m_hHostWnd)) ::SetForegroundWindow(parent);
  return r;
}

LRESULT CMainFrame::ReturnToHostIfShown(LPCTSTR pszText) {
  return m_hHostWnd && IsWindowVisible() ? ReturnToHost(pszText) : 0;
}

LRESULT CMainFrame::NotifyPrinted(const CString& s, int n) {
  if (!m_hHostWnd || !GetReportView()) return 0;
  CString text;
  text.Format("%s,%d", (LPCTSTR)s, n);
  return SendToHost(CDS_PRINTED, &text);
}

LRESULT CMainFrame::ShowFavoriteTemplate() { return SendToHost(CDS_FAVORITE, nullptr); }

LRESULT CMainFrame::ShowReportTrace(const CString& s) {
  return s.IsEmpty() ? 0 : SendToHost(CDS_REPORT_TRACE, &s);
}

LRESULT CMainFrame::SendActiveReport(CDlgReport* pReport) {
  m_pActiveReport = pReport;
  if (!pReport) return 0;
  CString key = pReport->GetExamNo();
  return key.IsEmpty() ? 0 : SendToHost(CDS_FIND_TAB, &key);
}

LRESULT CMainFrame::DoSaveSign(const CString& strXml, BOOL bForce) {
  if (!m_hHostWnd || (!bForce && !GetReportView())) return 0;
  m_strLastError.Empty();
  return SendToHost(CDS_SAVE_SIGN, &strXml);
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
  text.Format("%s,%d,%s", (LPCTSTR)a, n, (LPCTSTR)b);
  return SendToHost(CDS_SAVE_VIEW_STATUS, &text);
}

LRESULT CMainFrame::ShowImageViewStatus(int n, const CString& s) {
  if (s.IsEmpty()) return 0;
  CString text;
  text.Format("%d,%s", n, (LPCTSTR)s);
  return SendToHost(CDS_SHOW_VIEW_STATUS, &text);
}

LRESULT CMainFrame::SendTempSave(const CString& s) { return s.IsEmpty() ? 0 : SendToHost(CDS_TEMP_SAVE, &s); }
