/*
 * Runs an application with one main window: command line, settings profile, message loop, and the
 * creation of document, frame and view. RunApplication drives the order, from SetCommandLine
 * through InitInstance, Run and ExitInstance. OnFileNew asks the first template for a frame and
 * records it both in m_pMainWnd and with ui::SetMainWnd. Destroying that frame posts the quit
 * message that ends the loop, and its PostNcDestroy clears both records before the object deletes
 * itself.
 */
#include <ui/CWinApp.h>

#include <ui/CPaintDC.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <base/Library.h>

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

void CCommandLineInfo::ParseParam(const char*, BOOL, BOOL) {}

// ---- view ----

void CView::OnDraw(CDC*) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

// Views delete themselves once their window is gone, so they must be allocated with new.
void CView::PostNcDestroy() { delete this; }

// ---- frame ----

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(LPCTSTR title, DWORD style) {
  if (!style) style = WS_OVERLAPPEDWINDOW;
  return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), title, style, 0, 0, 1024, 768, nullptr, nullptr);
}

void CFrameWnd::RecalcLayout() {
  CWnd* view = GetDlgItem(AFX_IDW_PANE_FIRST);
  if (!view) return;
  CRect rc;
  GetClientRect(&rc);
  view->MoveWindow(&rc);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CFrameWnd::OnDestroy() {
  CWnd::OnDestroy();
  // Runs while the main window is still recorded; PostNcDestroy, which clears the record, comes
  // later in the destruction.
  if (ui::GetMainWnd() == this) PostQuitMessage(0);
}

void CFrameWnd::PostNcDestroy() {
  if (g_app && g_app->m_pMainWnd == this) g_app->m_pMainWnd = nullptr;
  if (ui::GetMainWnd() == this) ui::SetMainWnd(nullptr);
  delete this;
}

// ---- template ----

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view)
    : m_nIDResource(resourceId), m_doc(doc), m_frame(frame), m_view(view) {}

CSingleDocTemplate::~CSingleDocTemplate() { delete m_pDocument; }

CFrameWnd* CSingleDocTemplate::OpenNewDocument(LPCTSTR title) {
  // The document is made once, reused by later calls and deleted with the template.
  if (!m_pDocument) m_pDocument = m_doc ? m_doc() : new CDocument;
  if (!m_pDocument || !m_pDocument->OnNewDocument()) return nullptr;
  CFrameWnd* frame = m_frame ? m_frame() : new CFrameWnd;
  if (!frame->LoadFrame(title)) {
    delete frame;
    return nullptr;
  }
  CView* view = m_view ? m_view() : nullptr;
  if (view) {
    view->m_pDocument = m_pDocument;
    CRect rc;
    frame->GetClientRect(&rc);
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, frame, AFX_IDW_PANE_FIRST)) {
      delete view;
      frame->DestroyWindow();
      return nullptr;
    }
    // The document pointer and the active view are both set before OnInitialUpdate, so an override
    // can rely on them.
    frame->SetActiveView(view);
    view->OnInitialUpdate();
  }
  frame->RecalcLayout();
  return frame;
}

// ---- application ----

CWinApp::CWinApp(LPCTSTR appName) {
  g_app = this;
  if (appName) m_pszAppName = appName;
}

CWinApp::~CWinApp() {
  if (base::CurrentAppProfile() == m_profile.get()) base::SetCurrentAppProfile(nullptr);
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetCommandLine(int argc, char** argv) {
  m_args.clear();
  for (int i = 0; i < argc; ++i) m_args.push_back(argv[i] ? argv[i] : "");
  std::string exe = m_args.empty() ? std::string() : m_args[0];
  char path[4096];
  // The module's path replaces argv[0], which remains the fallback when the query returns 0.
  if (GetModuleFileName(nullptr, path, sizeof path)) exe = path;
  size_t slash = exe.find_last_of("/\\");
  std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  size_t dot = name.rfind('.');
  // "/opt/tool.bin" gives "tool". A leading dot is not taken for an extension, so ".tool" stays
  // whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  m_pszExeName = name.c_str();
  if (m_pszAppName.IsEmpty()) m_pszAppName = m_pszExeName;
  std::string raw;
  for (size_t i = 1; i < m_args.size(); ++i) {
    if (i > 1) raw += ' ';
    // Arguments with a space are quoted when joined: open and my file become open "my file".
    bool quote = m_args[i].find(' ') != std::string::npos;
    raw += quote ? "\"" + m_args[i] + "\"" : m_args[i];
  }
  m_lpCmdLine = raw.c_str();
  // Needs m_pszExeName from above. A profile already made by SetRegistryKey is kept.
  if (!m_profile) m_profile.reset(new base::AppProfile(CString(), m_pszExeName));
  base::SetCurrentAppProfile(m_profile.get());
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  for (size_t i = 1; i < m_args.size(); ++i) {
    const std::string& a = m_args[i];
    bool flag = !a.empty() && (a[0] == '/' || a[0] == '-');
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag ? TRUE : FALSE,
                    i + 1 == m_args.size() ? TRUE : FALSE);
  }
}

int CWinApp::Run() {
  return ui::RunMessageLoop([this](MSG* msg) { return PreTranslateMessage(msg); });
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return ui::PreTranslateMessage(msg); }

void CWinApp::SetRegistryKey(LPCTSTR company) {
  if (!m_profile) m_profile.reset(new base::AppProfile(CString(), m_pszExeName));
  m_profile->SetRegistryKey(company);
  base::SetCurrentAppProfile(m_profile.get());
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  return base::GetProfileInt(section, entry, defaultValue);
}
CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  return base::GetProfileString(section, entry, defaultValue);
}
BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  return base::WriteProfileInt(section, entry, value);
}
BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  return base::WriteProfileString(section, entry, value);
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* tmpl) { m_templates.emplace_back(tmpl); }

void CWinApp::OnFileNew() {
  // Does nothing while a main window exists, so a second call opens no second frame.
  if (m_templates.empty() || m_pMainWnd) return;
  CFrameWnd* frame = m_templates.front()->OpenNewDocument(m_pszAppName);
  if (!frame) return;
  m_pMainWnd = frame;
  ui::SetMainWnd(frame);
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  app.SetCommandLine(argc, argv);
  int code = 0;
  if (app.InitInstance()) code = app.Run();
  int exitCode = app.ExitInstance();
  // A main frame that was already closed has cleared m_pMainWnd, so this catches one still open,
  // for example after InitInstance returned FALSE.
  if (CWnd* main = app.m_pMainWnd) main->DestroyWindow();
  // A nonzero loop result wins: 2 from Run gives 2, while 0 from Run and 3 from ExitInstance give
  // 3.
  return code ? code : exitCode;
}
