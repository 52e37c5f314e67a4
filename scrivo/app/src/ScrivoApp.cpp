// CScrivoApp: command line, start sequence, single instance, idle time and the help key.
#include "ScrivoApp.h"
#include "ReportServices.h"

#include "MainFrameWnd.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/ReportProgram.h>
#ifdef SCRIVO_HTML_PAGES
#include <editor/html/MyHtmlView.h>
#endif
#include <report/ReportItemKinds.h>

#include <base/CodePage.h>
#include <base/Error.h>
#include <base/Process.h>
#include <base/Sync.h>
#include <ui/MessageLoop.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>
#include <shell/ShellUtil.h>
#include <xml/XML_PARSER.h>

#ifndef EM_GETSELTEXT
// Rich edit message that copies the selected text into the caller's buffer, defined here only when
// the headers have not done so.
#define EM_GETSELTEXT (WM_USER + 62)
#endif

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

CScrivoApp* g_scrivoApp = nullptr;

}  // namespace

CScrivoApp* GetScrivoApp() { return g_scrivoApp; }

CScrivoApp::CScrivoApp() : CWinApp("Scrivo") { g_scrivoApp = this; }

CScrivoApp::~CScrivoApp() {
  // Cleared only while it still names this object, so the end of an older object leaves a newer
  // one's registration alone.
  if (g_scrivoApp == this) g_scrivoApp = nullptr;
}

void CScrivoApp::ApplyUrlForms(CString strRaw, CReportCommandLineInfo& info) {
  // Quotes go first, because a leading quote would defeat both prefix tests below.
  strRaw.Trim('"');
  CString xml;
  bool found = false;
  if (strRaw.GetLength() >= 8 && strRaw.Left(8).CompareNoCase("quire://") == 0) {
    xml = strRaw.Mid(8);
    found = true;
  } else if (strRaw.GetLength() >= 9 && strRaw.Left(9).CompareNoCase("vqfile://") == 0) {
    folio::XML_PARSER doc;
    if (doc.Load_XML_Document(strRaw.Mid(9))) {
      xml = doc.Get_XML();
      found = !xml.IsEmpty();
    }
  }
  // A file that fails to load, or an ordinary command line, leaves info untouched, so InitInstance
  // can call this after ParseCommandLine without losing parsed values.
  if (!found) return;
  info.strXml = xml;
  info.bShowTemplate = FALSE;
  info.bXml = TRUE;
  info.bExamNo = TRUE;
}

namespace {
struct PropertySearch {
  const char* name;
  HWND found;
};
// EnumWindows callback over the top-level windows. FALSE ends the search at the first window
// carrying the property; without a match, found stays null.
BOOL CALLBACK FindByProperty(HWND hwnd, LPARAM lParam) {
  PropertySearch* s = (PropertySearch*)lParam;
  if (GetProp(hwnd, s->name)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

// The semaphore's name is what counts, not its count: nothing here waits on it. m_cmdInfo must be
// filled first, because its parameter string decides what a second start does.
BOOL CScrivoApp::CheckSingleInstance() {
  CString name = "Quire" + m_pszExeName;
  HANDLE h = CreateSemaphore(nullptr, 1, 1, name);
  // Creating an existing name still yields a valid handle; only the last error tells the two cases
  // apart, so it is read before any other call can change it.
  if (h && GetLastError() != ERROR_ALREADY_EXISTS) {
    m_hInstanceSemaphore = h;  // kept open for the life of the process: it marks the instance
    return TRUE;
  }
  if (h) CloseHandle(h);
  if (m_cmdInfo.strXml.IsEmpty()) return TRUE;
  PropertySearch search{(LPCTSTR)m_pszExeName, nullptr};
  EnumWindows(FindByProperty, (LPARAM)&search);
  if (search.found) {
    // SendMessage returns only after the other window has handled the message, so the pointer into
    // m_cmdInfo stays valid throughout.
    COPYDATASTRUCT cds{40, (DWORD)m_cmdInfo.strXml.GetLength(), (PVOID)(LPCTSTR)m_cmdInfo.strXml};
    SendMessage(search.found, WM_COPYDATA, 0, (LPARAM)&cds);
  }
  return FALSE;
}

BOOL CScrivoApp::InitInstance() {
  EnableControlContainer();
  Enable3dControls();
  SetRegistryKey("LemSoft");
  LoadStdProfileSettings(4);
  ParseCommandLine(m_cmdInfo);
  ApplyUrlForms(m_lpCmdLine, m_cmdInfo);
  // Comes before the paths, the report program and the frame are set up, so a start that hands its
  // string over ends without making a window.
  if (!CheckSingleInstance()) return FALSE;

  LoadPaths();
#ifdef SCRIVO_HTML_PAGES
  // A new user's first run: the pages' script bridge needs the value the set-up writes.
  InstallBrowserEmulationValue();
#endif
  // Questions nobody could see (no display) go to the program's log when it keeps one.
  if (!m_strLogPath.IsEmpty()) ui::SetModalLog([this](const CString& line) { WriteLog(line); });
  // A negative mode on the command line means no override; 0 is a real value and does replace
  // m_nGrantMode.
  if (m_cmdInfo.nGrantMode >= 0) m_nGrantMode = m_cmdInfo.nGrantMode;
  FillReportProgram();
  InstallReportItemKinds();
  // The main window is looked up when a dialog needs it, since none exists yet at this point.
  UseReportMessageDialog([] { return AfxGetMainWnd(); });

  AddDocTemplate(new CSingleDocTemplate(
      128, [] { return (CDocument*)new CScrivoDoc; }, [] { return (CFrameWnd*)new CMainFrameWnd; },
      [] { return (CView*)new CScrivoView; }));
  SetDialogBkColor(RGB(207, 223, 229), RGB(0, 0, 255));
  m_strExamClass = m_cmdInfo.strExamClass;
  m_strExamSubClass = m_cmdInfo.strExamSubClass;

  OnFileNew();
  // OnFileNew gives no result to test; a missing main window is how its failure shows.
  if (!m_pMainWnd) return FALSE;
  // Hosts (and a second start) find the frame by this property, so it is set once the view
  // exists, before the frame is shown: set when the frame was made, a host's examination could
  // arrive before the view and came back 0.
  ::SetProp(m_pMainWnd->GetSafeHwnd(), m_pszExeName, (HANDLE)1);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  CString title;
  if (m_cmdInfo.bExamNo)
    title.Format(m_cmdInfo.strAppName == "MG" ? "乳腺申请:%s" : "检查报告:%s", (LPCTSTR)m_cmdInfo.strExamNo);
  else
    title = "Scrivo 报告编辑";
  m_pMainWnd->SetWindowText(title);
  WriteLog("CScrivoApp::InitInstance End");
  return TRUE;
}

int CScrivoApp::ExitInstance() {
  SaveSettings();
  // FillReportServices was given this object, so the record is replaced by an empty one before the
  // application goes away.
  GetReportProgram() = CReportProgram();
  return CWinApp::ExitInstance();
}

BOOL CScrivoApp::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_KEYDOWN)) NoteActivity();
  return CWinApp::PreTranslateMessage(pMsg);
}

void CScrivoApp::NoteActivity() { m_timeLastInput = COleDateTime::GetCurrentTime(); }

int CScrivoApp::GetIdleSeconds() {
  COleDateTimeSpan span = COleDateTime::GetCurrentTime() - m_timeLastInput;
  // The parts are remainders, so they add up: 1 day, 1 hour, 1 minute and 1 second give 86400 +
  // 3600 + 60 + 1 = 90061.
  long long seconds =
      (long long)span.GetDays() * 86400 + span.GetHours() * 3600 + span.GetMinutes() * 60 + span.GetSeconds();
  // Counted from the zero date (no activity yet) the seconds pass what an int holds.
  if (seconds > INT_MAX) return INT_MAX;
  // A clock set back since the last input gives a negative span, reported as 0.
  return seconds < 0 ? 0 : (int)seconds;
}

CMainFrameWnd* CScrivoApp::GetMainFrame() const { return dynamic_cast<CMainFrameWnd*>(m_pMainWnd); }

void CScrivoApp::FillReportProgram() {
  CReportSettings::FillReportProgram();
  FillReportServices(*this, GetReportProgram());
}

void CScrivoApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

void CScrivoApp::OnHelpKey() {
  CWnd* focus = CWnd::GetFocus();
  if (!focus) return;
  char cls[256] = {0};
  GetClassName(focus->m_hWnd, cls, sizeof cls);
  CString name = cls;
  name.MakeLower();
  CString text;
  // Matches any class name containing "edit", such as RichEdit20A once lowered. With another kind
  // of window in focus, text stays empty and the lookup ends below.
  if (name.Find("edit") >= 0) {
    char buf[4096] = {0};
    focus->SendMessage(EM_GETSELTEXT, 0, (LPARAM)buf);
    text = buf;
    // The template pane gets the selection even when it is empty or no search address is set; only
    // the browser lookup depends on those.
    if (CMainFrameWnd* frame = GetMainFrame()) frame->InitTemplate(text, 0);
  }
  if (text.IsEmpty() || m_strLibSearchURL.IsEmpty()) return;
  CString url = m_strLibSearchURL;
  url.Replace("[UID]", m_strUserID);
  url.Replace("[Key]", text);
  CString examClass, examSubClass;
  if (CMainFrameWnd* frame = GetMainFrame()) frame->GetActiveExamClass(examClass, examSubClass);
  url.Replace("[ExamClass]", examClass);
  url.Replace("[ExamSubClass]", examSubClass);
  // Converted to UTF-8 before encoding, so that the escapes stand for UTF-8 bytes.
  url = UrlEncode(UrlEncode(CString(base::AnsiToUtf8(url).c_str())));
  ShellExecute(nullptr, "Open", url, nullptr, nullptr, SW_SHOWNORMAL);
}
