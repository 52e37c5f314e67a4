// CScrivoApp: command line, start sequence, single instance and idle time.
#include "ScrivoApp.h"
#include "ReportServices.h"

#include "MainFrame.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/DlgMsgBox.h>
#include <editor/ReportProgram.h>
#ifdef SCRIVO_HTML_PAGES
#include <editor/html/MyHtmlView.h>
#endif
#include <report/ReportItemKinds.h>

#include <base/Error.h>
#include <base/Sync.h>
#include <ui/MessageLoop.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>
#include <xml/XML_PARSER.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

CScrivoApp* g_scrivoApp = nullptr;

}  // namespace

CScrivoApp* GetScrivoApp() { return g_scrivoApp; }

CScrivoApp::CScrivoApp() : CWinApp("Scrivo") {
  g_scrivoApp = this;
  m_strTemplateFontName = "宋体";
  m_crTemplateColor[0] = RGB(0, 200, 0);
  m_crTemplateColor[1] = RGB(0, 0, 0);
  m_crTemplateColor[2] = RGB(0, 0, 200);
}

CScrivoApp::~CScrivoApp() {
  if (g_scrivoApp == this) g_scrivoApp = nullptr;
}

void CScrivoApp::ApplyUrlForms(CString strRaw, CReportCommandLineInfo& info) {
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
BOOL CALLBACK FindByProperty(HWND hwnd, LPARAM lParam) {
  PropertySearch* s = (PropertySearch*)lParam;
  if (GetProp(hwnd, s->name)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

BOOL CScrivoApp::CheckSingleInstance() {
  CString name = "Quire" + m_pszExeName;
  HANDLE h = CreateSemaphore(nullptr, 1, 1, name);
  if (h && GetLastError() != ERROR_ALREADY_EXISTS) {
    m_hInstanceSemaphore = h;  // kept open for the life of the process: it marks the instance
    return TRUE;
  }
  if (h) CloseHandle(h);
  if (m_cmdInfo.strXml.IsEmpty()) return TRUE;
  PropertySearch search{(LPCTSTR)m_pszExeName, nullptr};
  EnumWindows(FindByProperty, (LPARAM)&search);
  if (search.found) {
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
  if (!CheckSingleInstance()) return FALSE;

  LoadPaths();
#ifdef SCRIVO_HTML_PAGES
  // A new user's first run: the pages' script bridge needs the value the set-up writes.
  InstallBrowserEmulationValue();
#endif
  // Questions nobody could see (no display) go to the program's log when it keeps one.
  if (!m_strLogPath.IsEmpty()) ui::SetModalLog([this](const CString& line) { WriteLog(line); });
  if (m_cmdInfo.nGrantMode >= 0) m_nGrantMode = m_cmdInfo.nGrantMode;
  FillReportProgram();
  InstallReportItemKinds();
  SetMsgBoxPresenter([](const MsgBoxSetup& s) {
    CDlgMsgBox box(AfxGetMainWnd());
    box.m_strTitle = s.strTitle;
    box.m_strText = s.strText;
    box.m_nButtons = s.nButtons;
    if (!s.strButton[0].IsEmpty()) box.m_strButton1 = s.strButton[0];
    if (!s.strButton[1].IsEmpty()) box.m_strButton2 = s.strButton[1];
    box.m_strButton3 = s.strButton[2];
    box.m_nCountdown = s.nCountdown;
    box.m_nDefault = s.nDefault;
    box.DoModal();
    return box.m_nResult;
  });

  AddDocTemplate(new CSingleDocTemplate(
      128, [] { return (CDocument*)new CScrivoDoc; }, [] { return (CFrameWnd*)new CMainFrame; },
      [] { return (CView*)new CScrivoView; }));
  SetDialogBkColor(RGB(207, 223, 229), RGB(0, 0, 255));
  m_strExamClass = m_cmdInfo.strExamClass;
  m_strExamSubClass = m_cmdInfo.strExamSubClass;

  OnFileNew();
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
  long long seconds =
      (long long)span.GetDays() * 86400 + span.GetHours() * 3600 + span.GetMinutes() * 60 + span.GetSeconds();
  // Counted from the zero date (no activity yet) the seconds pass what an int holds.
  if (seconds > INT_MAX) return INT_MAX;
  return seconds < 0 ? 0 : (int)seconds;
}

CMainFrame* CScrivoApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

void CScrivoApp::FillReportProgram() {
  CReportProgram& p = GetReportProgram();
  const CReportCommandLineInfo& c = m_cmdInfo;
  p.cmdInfo = c;
  p.strAppPath = m_strAppPath;
  p.strSysPath = m_strSysPath;
  p.arrReportModes = m_arrReportModes;
  p.nAbnormalPosition = m_nAbnormalPosition;
  p.nAbnormalWidth = m_nAbnormalWidth;
  p.nGrantMode = m_nGrantMode;
  p.nSignAndAffirm = m_nSignAndAffirm;
  p.nShowResetReport = m_nShowResetReport;
  p.nUseEnglishStyle = m_nUseEnglishStyle;
  p.nBirthAsAge = m_nBirthAsAge;
  p.nReportUseExamItemShort = m_nReportUseExamItemShort;
  p.strReportExamItemShortDict = m_strReportExamItemShortDict;
  p.nLimitPrint = m_nLimitPrint;
  p.strHisInfoDLL = m_strHisInfoDLL;
  p.strHistoryCaption = m_strHistoryCaption;
  p.strHistoryURL = m_strHistoryURL;
  p.strPatInfoCaption = m_strPatInfoCaption;
  p.strPatInfoURL = m_strPatInfoURL;
  p.strSpecialChars = m_strSpecialChars;
  p.nSpecialCharWidth = m_nSpecialCharWidth;
  p.nSpecialCharHeight = m_nSpecialCharHeight;
  p.nSpecialCharMaxCols = m_nSpecialCharMaxCols;
  p.nSpecialCharRelativeTop = m_nSpecialCharRelativeTop;
  p.saveSpecialChars = [this] {
    const CReportProgram& q = GetReportProgram();
    m_strSpecialChars = q.strSpecialChars;
    m_nSpecialCharWidth = q.nSpecialCharWidth;
    m_nSpecialCharHeight = q.nSpecialCharHeight;
    m_nSpecialCharMaxCols = q.nSpecialCharMaxCols;
    m_nSpecialCharRelativeTop = q.nSpecialCharRelativeTop;
    SaveSettings();
  };
  p.addReportImages = [this](const CString& xml, CDlgReport*) {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->AddReportImages(xml) : 0;
  };
  p.nSaveExamXml = m_nSaveExamXml;
  p.saveExam = [this](CDlgReport* page) {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->SaveExam(page) : 0;
  };
  p.writeLog = [this](LPCTSTR text) { WriteLog(text); };
  FillReportServices(*this, p);
  p.strTemplateDB = m_strTemplateDB;
  p.strTemplateDBPassword = m_strTemplateDBPassword;
  p.strWebDB = m_strWebDB;
  p.strWebDBKey = m_strWebDBKey;
  p.nInsertMode = m_nInsertMode;
  p.strTemplateFontName = m_strTemplateFontName;
  p.nTemplateFontSize = m_nTemplateFontSize;
  for (int i = 0; i < 3; i++) p.crTemplateColor[i] = m_crTemplateColor[i];
  p.nEventAddtoReport = m_nEventAddtoReport;
  p.nSimilarExamSubClass = m_nSimilarExamSubClass;
  p.nAddNewExamSubClass = m_nAddNewExamSubClass;
  p.strUserID = m_strUserID;
  p.arrExamClass.clear();
  for (INT_PTR i = 0; i < m_arrExamClass.GetSize(); i++) p.arrExamClass.push_back(m_arrExamClass[i]);
  // Templates go to the report page of the frame's current view.
  p.currentReportPage = [this]() -> CWnd* {
    CMainFrame* frame = GetMainFrame();
    CScrivoView* view = frame ? frame->GetReportView() : nullptr;
    return view ? view->GetActiveReport() : nullptr;
  };
}

void CScrivoApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}
