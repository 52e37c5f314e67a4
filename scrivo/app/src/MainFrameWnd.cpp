// CMainFrameWnd: creation, window commands, the incoming host codes, the tab queries and the
// closing of reports through the host.
#include "MainFrameWnd.h"

#include "ScrivoApp.h"
#include "ScrivoView.h"

#include <editor/ReportProgram.h>

#include <stratum/CDicomWnd.h>

#include <shell/VqNetServer.h>

#include <ui/WindowApi.h>

#include <cstdlib>
#include <memory>

namespace {
// Each timer works as a one-shot, because OnTimer kills it on its first tick before doing the
// work.
const UINT_PTR kOpenTimer = 99, kLockTimer = 33, kUnlockTimer = 34;
// The most the parameter string's address may return.
const int kMaxParameterTextBytes = 6553600;

// A plain function, as m_dbWnd takes a callback with the frame passed along. A window of another
// class is ignored.
void ForwardHostCommand(int nCommand, CPatientInfo* pInfo, CWnd* pFrame) {
  if (CMainFrameWnd* frame = dynamic_cast<CMainFrameWnd*>(pFrame)) frame->OnHostCommand(nCommand, pInfo);
}

CScrivoApp* App() { return GetScrivoApp(); }

// The format is always given a string and then a number, in that order. A message with only a
// number therefore uses "%s%d" with an empty string, as OpenCommandLine does for its length.
void Log(const char* format, const CString& a = CString(), int n = 0) {
  if (CScrivoApp* app = App()) app->WriteLogF(format, (LPCTSTR)a, n);
}

// Without the application object nothing is shown and the answer is 0.
int MsgBox(LPCTSTR text, LPCTSTR caption, int flags, int countdown, int def) {
  CScrivoApp* app = App();
  return app ? app->ShowMsgBox(text, caption, flags, countdown, def) : 0;
}

// Yes/No with the question icon; TRUE for Yes.
BOOL AskYesNo(CWnd* owner, LPCTSTR text, LPCTSTR caption = nullptr) {
  // The owner is used unchecked, so it must not be null.
  return owner->MessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// "a,b" at the first comma; a comma at index 0 does not split.
bool SplitAtComma(const CString& text, CString& a, CString& b) {
  // "E12,1" gives a="E12", b="1" and true. "E12" and ",1" both go whole into a, with b emptied and
  // false returned.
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

// The text up to and including its last ">"; empty when there is none.
CString CutAfterLastTag(const CString& text) {
  // For example "<a/>xyz" becomes "<a/>", which drops stray characters after the XML.
  const int i = text.ReverseFind('>');
  return i < 0 ? CString() : text.Left(i + 1);
}
}  // namespace

CMainFrameWnd::CMainFrameWnd() = default;
// Covers a frame that goes away without WM_DESTROY. After that message the pointer is already
// null.
CMainFrameWnd::~CMainFrameWnd() { DestroyHtmlTemplateWindow(); }

BOOL CMainFrameWnd::PreCreateWindow(CREATESTRUCT& cs) { return CFrameWnd::PreCreateWindow(cs); }

int CMainFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  // Set before the base class runs, so code that uses m_hFrameWnd as an owner window has it from
  // the start.
  m_hFrameWnd = m_hWnd;
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  CScrivoApp* app = App();
  CDicomWnd::SetNeedUnloadPixel(0);
  CMenu* menu = GetSystemMenu(FALSE);
  menu->AppendMenu(MF_STRING, IDM_CENTER, "居中显示");
  menu->AppendMenu(MF_STRING, IDM_TOPMOST, "设置置顶");
  menu->AppendMenu(MF_STRING, IDM_NOTOPMOST, "取消置顶");
  menu->AppendMenu(MF_STRING, IDM_SETTINGS, "参数配置");
  // Posted rather than sent, so the frame is maximized only after its creation has finished.
  if (!app || !app->m_cmdInfo.bExamNo) PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  if (app && app->m_nSetTopmost) SetTopmostState(TRUE);
  if (m_dbWnd.Create(this)) m_dbWnd.SetCallback(ForwardHostCommand, this);
  CreateHtmlTemplateWindow();
  // The command line is opened one second later from OnTimer, when creation is over and messages
  // are being handled.
  SetTimer(kOpenTimer, 1000, nullptr);
  return 0;
}

void CMainFrameWnd::SetTopmostState(BOOL bTopmost) {
  SetWindowPos(bTopmost ? &wndTopMost : &wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainFrameWnd::OnSysCommand(UINT id, LPARAM lParam) {
  CScrivoApp* app = App();
  switch (id) {
    case IDM_CENTER:
      CenterWindow();
      return;
    case IDM_TOPMOST:
    case IDM_NOTOPMOST:
      // The setting must be stored first, because SendTopmost reads it to tell the host the new
      // state.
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

void CMainFrameWnd::OnTimer(UINT_PTR id) {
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

void CMainFrameWnd::ShowUserLock() {
  // The modal loop below still handles timers and host messages, so another lock request can
  // arrive while the dialog is up. The flag keeps it from being opened twice.
  if (m_bUserLockShown) return;
  CScrivoApp* app = App();
  // Going through the command also clears the stored setting and tells the host, where
  // SetTopmostState would change only the window.
  if (app && app->m_nSetTopmost) SendMessage(WM_SYSCOMMAND, IDM_NOTOPMOST, 0);
  m_bUserLockShown = TRUE;
  Log("CMainFrame::ShowUserLock%s");
  m_dlgUserLock.DoModal();
  m_bUserLockShown = FALSE;
  SendMessage(WM_SYSCOMMAND, IDM_TOPMOST, 0);
}

void CMainFrameWnd::CloseUserLock() {
  // Runs from a timer inside the dialog's own modal loop. Ending the dialog lets DoModal in
  // ShowUserLock return, and that method then clears the flag.
  if (m_bUserLockShown && m_dlgUserLock.m_hWnd) m_dlgUserLock.EndDialog(IDOK);
}

void CMainFrameWnd::OnClose() {
  // Under a host, closing a visible frame means handing control back: a refused question keeps
  // everything open, and a successful ReturnToHost leaves the window alive. Only a failed return,
  // a hidden frame or a missing host leads to the real close.
  if (m_hHostWnd && IsWindowVisible()) {
    if (!QueryCloseReport()) return;
    if (ReturnToHost()) return;
  }
  CFrameWnd::OnClose();
}

void CMainFrameWnd::ShowSettingsDialog() {
  // While this dialog is open host messages still arrive. The flag makes FindExamTab,
  // ExamTabState, SaveasExamTab and CloseExamTab answer 0 in that time.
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
  // The panel's window may not exist yet, and then only the program settings are updated.
  if (m_templateHolder.GetSafeHwnd()) m_templateHolder.Get().UpdateTreeStyle();
}

void CMainFrameWnd::OnHostCommand(int, CPatientInfo*) {}

BOOL CMainFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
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

LRESULT CMainFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // What OnCopyData returns is the host's answer to its SendMessage, so the numbers returned there
  // are part of the protocol with the host.
  if (msg == WM_COPYDATA) return OnCopyData(CWnd::FromHandle((HWND)wParam), (const COPYDATASTRUCT*)lParam);
  if (msg == WM_JSFUN) return OnJSFun(wParam, lParam);
  // The "HtmlTemplate.htm" page's commands ("identity,word") reach the main report the same way.
  if (msg == WM_HTMLVIEW_DOFUN) return OnJSFun(wParam, lParam);
  // The page window goes before the base class handles the frame's own destruction.
  if (msg == WM_DESTROY) DestroyHtmlTemplateWindow();
  return CFrameWnd::WindowProc(msg, wParam, lParam);
}

// ---- incoming ----

LRESULT CMainFrameWnd::OnCopyData(CWnd* pFrom, const COPYDATASTRUCT* pcds) {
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
      // Topmost on and then off lifts the restored window above the others without leaving it
      // there. The stored topmost setting is not touched.
      ShowWindow(SW_RESTORE);
      SetTopmostState(TRUE);
      SetTopmostState(FALSE);
      return 1;
    case CDS_HOSTWND:
      // The window handle itself travels in the cbData field. The next code carries it as decimal
      // text instead.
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
      // Without text the number for PrintExam is in cbData. With text, "2,E12" prints with 2 and
      // key "E12", while "2" passes no key.
      if (none) return PrintExam((int)pcds->cbData, nullptr);
      CString a, b;
      bool key = SplitAtComma(text, a, b);
      return PrintExam(atoi(a), key ? &b : nullptr);
    }
    case CDS_CLEAR:
      if (!active) return 0;
      active->ClearReport();
      // The emptied page is locked, so nobody types into a report that no longer belongs to an
      // examination.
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
      // The whole text is uppercased, password included. "doc;pw" gives user "DOC" and password
      // "PW". Without a ";" at index 1 or later the whole text is the user and SetUserPassword is
      // not called.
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
      // With an empty text the answer is 1 as long as there is an active report, and nothing is
      // saved.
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
      // Without a second part b is empty and counts as 0, so the tab is looked up but not brought
      // forward.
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
      // The host waits in SendMessage until this returns. Opening the modal lock dialog here would
      // hold it until the unlock, so a 10 ms timer does it afterwards.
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

void CMainFrameWnd::OnHostResult(const CString& strText) {
  CString a, b;
  // "-1,text" stores "text" as the last error. A number of 0 or more, or a text without a comma,
  // leaves the earlier error in place.
  if (SplitAtComma(strText, a, b) && atoi(a) < 0) m_strLastError = b;
  // The text is the host's error; it may name the user but holds no secret of ours.
  Log("CMainFrame::OnHostResult %s", strText);
}

// Answers -1 when a tab with this key exists and 0 otherwise, including when there is no host or
// the settings are open. Any n above 0 also activates the tab.
int CMainFrameWnd::FindExamTab(const CString& strKey, int n) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty()) return 0;
  int i = view->FindExamTabByKey(strKey, nullptr, 0);
  if (i < 0) return 0;
  if (n > 0) view->m_tabView.SetActiveTab(i);
  return -1;
}

// Answers 0 for no such tab, -1 for a read-only report and 1 otherwise.
int CMainFrameWnd::ExamTabState(const CString& strKey) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty()) return 0;
  TabPage tab;
  if (view->FindExamTabByKey(strKey, &tab, 0) < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->m_bReadOnly ? -1 : 1;
}

int CMainFrameWnd::SaveasExamTab(const CString& strKey, const CString& strFileName) {
  CScrivoView* view = GetReportView();
  if (!m_hHostWnd || m_bSettingsOpen || !view || strKey.IsEmpty() || strFileName.IsEmpty()) return 0;
  TabPage tab;
  if (view->FindExamTabByKey(strKey, &tab, 0) < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  return page && page->Saveas(strFileName) ? 1 : 0;
}

LRESULT CMainFrameWnd::SendTopmost() {
  CString text;
  text.Format("%d", App() ? App()->m_nSetTopmost : 0);
  return SendToHost(CDS_TOPMOST, &text);
}

// Takes the parameter text in three forms, tried in order: XML itself, an address to fetch, or
// Base64. The last two end as bytes that are read as UTF-8, converted to GBK and opened as XML.
// Used for the command line and for the host's CDS_PARAMETERS.
int CMainFrameWnd::OpenCommandLine(const CString& strText) {
  Log("CMainFrame::OpenCommandLine length=%s%d", CString(), strText.GetLength());
  if (strText.IsEmpty()) return FALSE;
  if (strText[0] == '<') {
    folio::XML_PARSER probe;
    // Parsed on a separate document first, because OpenExam resets the open report's document
    // before loading. Text that starts with "<" but does not parse goes on to the other forms.
    if (probe.Load_XML(strText)) return OpenExam(strText, 1);
  }
  std::string bytes;
  // At least one character must stand before "://", so a text that begins with it is treated as
  // Base64.
  if (strText.Find("://") >= 1) {
    CString fetched;
    if (m_codex.GetHttpText(strText, fetched, kMaxParameterTextBytes) <= 0) return FALSE;
    // The fetched text is first tried as it came. Only if that does not open are its bytes taken
    // as UTF-8 below.
    if (OpenExam(CutAfterLastTag(fetched), 1)) return TRUE;
    bytes.assign((LPCTSTR)fetched, (size_t)fetched.GetLength());
  } else {
    char* buffer = nullptr;
    int length = 0;
    const int n = m_codex.DecodeBase64Buf(strText, buffer, length);
    // The decoder hands over an array that must be freed here. Taking it before the check frees it
    // on the failure path too.
    std::unique_ptr<char[]> owned(buffer);
    if (n <= 0 || !buffer) return FALSE;
    bytes.assign(buffer, (size_t)n);
  }
  // The bytes as UTF-8 text: up to their first zero byte.
  const std::string utf8(bytes.c_str());
  // GBK text is no longer than its UTF-8 form: two Chinese characters take 6 bytes in UTF-8 and 4
  // in GBK. The extra byte leaves room for the final zero.
  std::string gbk(utf8.size() + 1, '\0');
  const int written = CVqNetServer::UTF82GBK(utf8.c_str(), &gbk[0], (int)gbk.size());
  if (written <= 0) return FALSE;
  return OpenExam(CutAfterLastTag(CString(gbk.c_str())), 1);
}

// ---- closing ----

BOOL CMainFrameWnd::QueryCloseReport() {
  CScrivoView* view = GetReportView();
  if (!view) return TRUE;
  CScrivoApp* app = App();
  CDlgReport* page = &view->m_dlgReport;
  if (app && app->m_nShowTipForSaveReport && page->IsModify(TRUE)) {
    if (!AskYesNo(this,
                  "报告还没保存，是否退出报告编辑?\n按[是]将退出报告编辑而不保存！\n按[否]保持编辑状态！")) {
      SetFocus();
      return FALSE;
    }
  }
  // The frame can live on after returning to the host, so the report is locked until another one
  // is opened.
  page->m_bReadOnly = TRUE;
  page->SetBTNStatus(FALSE, TRUE, nullptr);
  view->CloseExtraTabs();
  return TRUE;
}

// Closes the report with this key. Answers -1 when closed, 1 when the user or a stopped save keeps
// it open, 2 when it could be neither saved nor cached, and 0 when there was nothing to close or
// the closing failed. Only n of 0 asks about changes; other values close without saving.
int CMainFrameWnd::CloseExamTab(const CString& strKey, int n) {
  if (!m_hHostWnd || m_bSettingsOpen || strKey.IsEmpty()) return 0;
  CScrivoView* view = GetReportView();
  if (!view) return 0;
  TabPage tab;
  const int index = view->FindExamTabByKey(strKey, &tab, 0);
  if (index < 0) return 0;
  CDlgReport* page = dynamic_cast<CDlgReport*>(tab.pWnd);
  if (!page) return 0;
  CScrivoApp* app = App();
  if (n == 0 && app && app->m_nShowTipForSaveReport && page->IsModify(TRUE)) {
    ShowWindow(SW_RESTORE);
    // Lifts the frame over the host's window, so that the question is not hidden behind it.
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    CString question;
    question.Format(
        "[%s(%s)]的检查报告已被修改，是否保存？\n按[是]将保存报告，然后关闭报告。\n按[否]"
        "不保存，直接关闭报告。\n按[取消]:不关闭报告。",
        (LPCTSTR)page->m_strPatName, (LPCTSTR)page->m_strPatLocalId);
    const int answer = MessageBox(question, "询问", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return 1;
    if (answer == IDYES) {
      const int saved = SaveExam(page);
      // The user (or a page) stopped the save: the report stays open, as after Cancel.
      if (saved == 1) return 1;
      // SaveExam gives 2 when done and 0 when it failed, for example when the host refused the
      // report. The text must then reach the local cache before the tab may close, and
      // CheckExamTempFile offers it at the next opening.
      if (saved != 2) {
        CString text;
        text.Format("保存失败，代码:%d.", saved);
        if (!SaveCacheFile(page)) {
          // Neither saved nor kept: the report stays open with its text.
          MsgBox(text + "\r\n本地缓存也未能写入，报告未关闭!", "", 0, 10, 0);
          return 2;
        }
        MsgBox(text + "\r\n已转到本地缓存!", "", 0, 10, 0);
      }
    }
  }
  // Index 0 is the main report, which is never removed as a tab. It is locked further down and the
  // frame goes back to the host.
  if (index != 0) {
    // Cleared before the tab goes, or later host codes would act on a closed page.
    if (m_pActiveReport == page) m_pActiveReport = nullptr;
    if (!view->CloseReportTab(page)) return 0;
    // The main tab may show the same examination as the closed one, and then the frame returns to
    // the host as well.
    if (!view->m_dlgReport.GetExamNo().IsEmpty() && view->m_dlgReport.GetExamNo() == strKey) ReturnToHost();
    return -1;
  }
  page->m_bReadOnly = TRUE;
  page->SetBTNStatus(FALSE, TRUE, nullptr);
  view->CloseExtraTabs();
  return ReturnToHost() ? -1 : 0;
}

// ---- the frame's layout and host hooks ----

void CMainFrameWnd::RecalcLayout() { CFrameWnd::RecalcLayout(); }

// In mode 1 the host receives the XML text. Otherwise it receives the path of the examination
// file, which SaveExam has already written, and strXml is not used. SaveExam takes an answer of 0
// as a failed save.
LRESULT CMainFrameWnd::OnSaveExamToHost(const CString& strXml, int nOpenMode) {
  if (nOpenMode == 1) return SendToHost(CDS_OPEN_EXAM_XML, &strXml);
  return SendToHost(CDS_OPEN_EXAM_FILE, &m_strExamFile);
}

LRESULT CMainFrameWnd::OnSaveSignToHost(const CString& strXml, int) {
  return SendToHost(CDS_SAVE_SIGN, &strXml);
}

LRESULT CMainFrameWnd::OnPrintedToHost(const CString& strExamNo, int nCount, const CString&) {
  CString text;
  // Examination "E12" printed twice is reported as "E12,2".
  text.Format("%s,%d", (LPCTSTR)strExamNo, nCount);
  return SendToHost(CDS_PRINTED, &text);
}
