/*
 * One class plays three parts: the main window with its tab strip, the system pages that are its
 * children, and the pop-up pages, which are separate windows. OnInitDialog picks the part from
 * m_nPageMode, so that must be set before the window is created. A page gets its address from a
 * timer or from its opener, and NavigateTo hands it to the web view. Views ask for new windows by
 * message, while VqOpen passes image and report requests to the main window. Each object owns the
 * pop-up, image and report windows it made and deletes them in ReleaseWindows.
 */
#include "HarborDlg.h"

#include "DlgConfig.h"

#include <base/AppProfile.h>
#include <base/Library.h>
#include <base/Resources.h>
#include <controls/DialogTemplate.h>
#include <gdi/Icons.h>
#include <shell/ShellUtil.h>
#include <ui/CPaintDC.h>
#include <ui/MessageLoop.h>

#include <algorithm>
#include <chrono>

namespace {

const UINT kIconId = 128;
const UINT kAboutId = 100;
const UINT_PTR kMaximiseTimer = 2;
const UINT_PTR kNavigateTimer = 3;
// Where the web client's addresses and switches live in the profile.
const char kConfig[] = "Config";
// The constructor starts m_strURL with this, so a new pop-up's address is not empty and
// LoadStartUrl does not read the profile for it.
const char kPlaceholderUrl[] = "http://127.0.0.1";
// Template gives a window these styles, and MakeSystemPage takes the same set off when the page
// becomes a child.
const DWORD kPopupStyles =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Carries its template on the object through SetTemplate, so none is registered under its ID.
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent) : CDialog(kAboutId, parent) {
    DialogTemplate t;
    t.cx = 220;
    t.cy = 62;
    t.caption = "关于 Harbor";
    t.Add("Static", "Harbor 1.0 版", 0xFFFF, 40, 12, 170, 10);
    t.Add("Static", "影像科的网页客户端", 0xFFFF, 40, 26, 170, 10);
    t.Add("Button", "确定", IDOK, 160, 42, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    SetTemplate(t);
  }
};

// The address without its trailing "/" and with "/LoginOut.aspx".
CString LogoutUrl(CString url) {
  url.TrimRight('/');
  return url + "/LoginOut.aspx";
}

}  // namespace

// The template has no controls: the strip and the web view are created in code when the window
// starts.
const DialogTemplate& CHarborDlg::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = kPopupStyles;
    t.cx = 602;
    t.cy = 407;
    t.caption = "Harbor";
    return t;
  }();
  return dlg;
}

// Main window, system pages and pop-ups share one ID, so the template is registered only if it is
// not there yet.
CHarborDlg::CHarborDlg(CWnd* parent) : CDialog(IDD, parent), m_strURL(kPlaceholderUrl) {
  if (!ui::FindDialogTemplate(IDD)) ui::RegisterDialogTemplate(IDD, Template());
  m_strURLFolder = m_strURL;
}

// DestroyWindow has to be called here, while OnDestroy of this class can still run. OnDestroy sets
// both page pointers to null, so the deletes below matter only if it has not run.
CHarborDlg::~CHarborDlg() {
  ReleaseWindows();
  if (m_hWnd) DestroyWindow();
  delete m_pLocalPage;
  delete m_pRemotePage;
}

// ---- start ----

void CHarborDlg::InitShell() {
  // FALSE asks for this window's own copy of the system menu, which can be extended.
  if (CMenu* sys = GetSystemMenu(FALSE)) {
    const CString about = "关于 Harbor(&A)...";
    if (!about.IsEmpty()) {
      sys->AppendMenu(MF_SEPARATOR);
      sys->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
    sys->AppendMenu(MF_STRING, IDM_CONFIG, "参数配置");
  }
  m_hIcon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconId));
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  char path[4096] = "";
  ::GetModuleFileName(nullptr, path, sizeof path);
  m_strAppFolder = path;
  // Either kind of separator may come last: "/opt/harbor/app" gives "/opt/harbor". Without a
  // separator the path stays whole.
  const int cut = std::max(m_strAppFolder.ReverseFind('\\'), m_strAppFolder.ReverseFind('/'));
  if (cut > 0) m_strAppFolder = m_strAppFolder.Left(cut);
}

BOOL CHarborDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitShell();
  return m_nPageMode == 0 ? InitMainWindow() : InitPage();
}

BOOL CHarborDlg::InitMainWindow() {
  // Maximising waits for the timer, so the strip and pages already exist when the new size is laid
  // out.
  SetTimer(kMaximiseTimer, 10, nullptr);
  CString url = base::GetProfileString(kConfig, "URL", "");
  const CString url2 = base::GetProfileString(kConfig, "URL2", "");
  if (url.IsEmpty()) url = url2;
  // This window places the pages itself: they are its children, beside the strip.
  m_wndTab.m_bPageLayout = FALSE;
  m_wndTab.m_bOverlay = TRUE;
  CRect client;
  GetClientRect(&client);
  if (m_wndTab.Create(nullptr, "LemTab", WS_CHILD | WS_VISIBLE, client, this, kTabId)) {
    // If only URL2 is set, url takes its value, the two are equal and a single page titled as the
    // remote system results. If only URL is set, they differ and the second page stays blank.
    m_pLocalPage = MakeSystemPage(1, url, url == url2 ? "远程系统" : "本地系统");
    if (url != url2) m_pRemotePage = MakeSystemPage(2, url2, "远程系统");
  }
  return TRUE;
}

// Mode and address are set before Create, because Create runs OnInitDialog, which reads both.
// Returns null, with the object deleted, if the window cannot be created.
CHarborDlg* CHarborDlg::MakeSystemPage(int mode, const CString& url, LPCTSTR title) {
  auto* page = new CHarborDlg;
  page->m_nPageMode = mode;
  page->m_strURL = url;
  if (!page->Create(IDD, this)) {
    delete page;
    return nullptr;
  }
  // The page is created as a pop-up window, so its style must change to WS_CHILD before SetParent
  // puts it inside this one.
  page->ModifyStyle(kPopupStyles, WS_CHILD);
  page->SetParent(this);
  page->ShowWindow(SW_SHOW);
  TabItem item;
  item.pWnd = page;
  item.strCaption = title;
  m_wndTab.AddTab(item);
  return page;
}

BOOL CHarborDlg::InitPage() {
  // The view's links to this page are set before its window is created, so they hold from its
  // first message.
  m_wndView.m_nNotifyMsg = WM_WEB_NEWWINDOW;
  m_wndView.m_hNotifyWnd = m_hWnd;
  m_wndView.m_pSink = this;
  CRect client;
  GetClientRect(&client);
  // The next layout gives the view the whole client area.
  client.bottom = std::max(client.top, client.bottom - 40);
  if (!m_wndView.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, kViewId)) return FALSE;
  m_wndView.m_bFrameMode = FALSE;
  ModifyStyle(0, WS_OVERLAPPEDWINDOW);
  LoadStartUrl();
  return TRUE;
}

// Starts a page's first navigation. An empty address is read from the profile, under URL2 for mode
// 2 and URL otherwise, and written back so that the key exists.
void CHarborDlg::LoadStartUrl() {
  if (m_strURL.IsEmpty()) {
    const char* key = m_nPageMode == 2 ? "URL2" : "URL";
    m_strURL = base::GetProfileString(kConfig, key, "");
    base::WriteProfileString(kConfig, key, m_strURL);
  }
  // The timer lets window creation finish first. A pop-up gets no timer, as it would load the
  // placeholder over the address its opener asks for.
  if (!m_strURL.IsEmpty() && !m_bPopup) SetTimer(kNavigateTimer, 100, nullptr);
}

void CHarborDlg::NavigateTo(LPCTSTR url) {
  m_strURL = url ? url : "";
  const int cut = m_strURL.ReverseFind('/');
  m_strURLFolder = cut > 0 ? m_strURL.Left(cut) : m_strURL;
  if (m_wndView.GetSafeHwnd()) m_wndView.Navigate2(m_strURL.IsEmpty() ? CString("about:blank") : m_strURL);
}

// ---- window handling ----

void CHarborDlg::OnTimer(UINT_PTR id) {
  // Both timers are killed at their first tick, so each acts once.
  if (id == kMaximiseTimer) {
    KillTimer(id);
    ShowWindow(SW_SHOWMAXIMIZED);
  } else if (id == kNavigateTimer) {
    KillTimer(id);
    NavigateTo(m_strURL);
  }
  CDialog::OnTimer(id);
}

void CHarborDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  RecalcLayout();
  if (type == SIZE_MAXIMIZED && m_nPageMode == 0 && m_wndTab.m_nActive >= 0 &&
      m_wndTab.m_nActive < (int)m_wndTab.m_arrTabs.size())
    m_wndTab.m_arrTabs[m_wndTab.m_nActive].pWnd->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0,
                                                              SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Sizes can arrive before the strip or the view exists, hence the handle checks. A page gives its
// view the whole client area; the main window puts the strip on top and the pages below it.
void CHarborDlg::RecalcLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (m_nPageMode != 0) {
    if (m_wndView.GetSafeHwnd())
      m_wndView.SetWindowPos(&CWnd::wndTop, client.left, client.top, client.Width(), client.Height(),
                             SWP_NOACTIVATE);
    return;
  }
  if (!m_wndTab.GetSafeHwnd()) return;
  m_wndTab.MoveWindow(client.left, client.top, client.Width(), kTabHeight);
  const int active = m_wndTab.m_nActive;
  // The pages share one rectangle, so the active one must be on top to be seen; this call changes
  // only the stacking order.
  if (active >= 0 && active < (int)m_wndTab.m_arrTabs.size())
    m_wndTab.m_arrTabs[active].pWnd->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0,
                                                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!m_wndTab.m_bPageLayout)
    for (const TabItem& tab : m_wndTab.m_arrTabs)
      if (tab.pWnd && tab.pWnd->GetSafeHwnd())
        tab.pWnd->MoveWindow(client.left, client.top + kTabHeight, client.Width(),
                             std::max(0, client.Height() - kTabHeight));
}

void CHarborDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // The system uses the low four bits of a system command, so they are masked off before the
  // comparison.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
  } else if (id == IDM_CONFIG) {
    ShowConfigDialog();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CHarborDlg::OnPaint() { PaintWithIconWhenMinimized(m_hIcon); }

BOOL CHarborDlg::PreTranslateMessage(MSG* msg) {
  // Neither key ends the window.
  if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CHarborDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled here because the message carries pointers to the address and the cancel flag.
  if (msg == WM_WEB_NEWWINDOW) return OnNewWindowRequest(wParam, lParam);
  if (msg == WM_QUERYDRAGICON) return (LRESULT)OnQueryDragIcon();
  return CDialog::WindowProc(msg, wParam, lParam);
}

// ---- the parameter dialog ----

void CHarborDlg::ShowConfigDialog() {
  CDlgConfig dlg(this);
  m_strURL = base::GetProfileString(kConfig, "URL", "");
  const CString url2 = base::GetProfileString(kConfig, "URL2", "");
  dlg.m_strURL = m_strURL;
  dlg.m_strURL2 = url2;
  m_bImageOpenReport = (BOOL)base::GetProfileInt(kConfig, "ImageOpenReport", m_bImageOpenReport);
  m_bShowImageAndReport = (BOOL)base::GetProfileInt(kConfig, "ShowImageAndReport", m_bShowImageAndReport);
  dlg.m_bImageOpenReport = m_bImageOpenReport;
  dlg.m_bShowImageAndReport = m_bShowImageAndReport;
  // Cancel leaves the stored addresses and switches as they were.
  if (dlg.DoModal() != IDOK) return;
  m_bImageOpenReport = dlg.m_bImageOpenReport;
  m_bShowImageAndReport = dlg.m_bShowImageAndReport;
  base::WriteProfileInt(kConfig, "ImageOpenReport", m_bImageOpenReport);
  base::WriteProfileInt(kConfig, "ShowImageAndReport", m_bShowImageAndReport);
  // The switches are already saved at this point; only a changed address makes pages navigate.
  if (dlg.m_strURL == m_strURL && dlg.m_strURL2 == url2) return;
  base::WriteProfileString(kConfig, "URL", dlg.m_strURL);
  base::WriteProfileString(kConfig, "URL2", dlg.m_strURL2);
  // The bridge follows the new addresses from the next navigation on.
  auto navigate = [](CHarborDlg* page, const CString& url) {
    if (!page || !page->m_wndView.GetSafeHwnd()) return;
    page->m_wndView.SetBridgeOrigins(CTarnHtmlView::ProfileBridgeOrigins());
    page->NavigateTo(url);
  };
  if (m_nPageMode != 0) {
    navigate(this, dlg.m_strURL);
  } else {
    // A change to either address reloads both pages. The remote page is null when both systems
    // share one, and navigate skips it.
    navigate(m_pLocalPage, dlg.m_strURL);
    navigate(m_pRemotePage, dlg.m_strURL2);
  }
}

// ---- pop-up pages ----

CHarborDlg* CHarborDlg::GetPopupPage() {
  // A closed pop-up is only hidden, so it is shown again before another is made. The caller then
  // navigates it.
  for (CHarborDlg* page : m_arrPopupPages) {
    if (!page->m_bClosed) continue;
    page->m_bPopup = TRUE;
    page->m_bClosed = FALSE;
    page->m_wndView.m_hNotifyWnd = m_hWnd;
    page->ShowWindow(SW_SHOW);
    page->LoadStartUrl();
    return page;
  }
  auto* page = new CHarborDlg;
  // Must precede Create, whose LoadStartUrl checks it to decide on the timer.
  page->m_bPopup = TRUE;
  if (!page->Create(IDD, nullptr)) {
    delete page;
    return nullptr;
  }
  page->m_pOpener = this;
  // New-window requests from the pop-up go to its opener, so further pop-ups join the same list
  // and can be reused from it.
  page->m_wndView.m_hNotifyWnd = m_hWnd;
  page->ShowWindow(SW_SHOW);
  page->ModifyStyle(0, WS_OVERLAPPEDWINDOW);
  // Nothing resizes a new pop-up: its view would keep the band left free at its start.
  page->RecalcLayout();
  m_arrPopupPages.push_back(page);
  return page;
}

// wParam points to the address and lParam to the cancel flag, which is written before returning,
// so the message must be sent, not posted.
LRESULT CHarborDlg::OnNewWindowRequest(WPARAM wParam, LPARAM lParam) {
  const CString url = wParam ? (LPCTSTR)wParam : "";
  BOOL* cancel = (BOOL*)lParam;
  // The asking view stays where it is, whether or not a window could be had.
  if (cancel) *cancel = TRUE;
  if (CHarborDlg* page = GetPopupPage()) page->NavigateTo(url);
  return 0;
}

BOOL CHarborDlg::VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR) {
  // Pages and pop-ups hold no image or report windows for this; the main window keeps them. The
  // cast gives null, and the call FALSE, if the main window is of another type or absent.
  auto* main = dynamic_cast<CWebMainWindow*>(AfxGetMainWnd());
  return main ? main->OpenWindow(kind, url) : FALSE;
}

// ---- the image and report windows ----

void CHarborDlg::RestorePlacement(CWnd* wnd, LPCTSTR section, BOOL onlyNormal) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(wnd->m_hWnd, &placement);
  // With onlyNormal, a minimised window is just restored and a maximised one left alone, so
  // reopening does not undo the user's choice.
  if (onlyNormal && placement.showCmd == SW_SHOWMINIMIZED) {
    wnd->ShowWindow(SW_RESTORE);
    return;
  }
  if (onlyNormal && placement.showCmd == SW_SHOWMAXIMIZED) return;
  const CRect rc = StringToRect(base::GetProfileString(section, "WindowPos", ""));
  // An emptied or missing position gives an empty rectangle and a maximised window. Otherwise
  // corners become a size: 100, 80 to 900, 680 is 800 by 600.
  if (rc.IsRectEmpty())
    wnd->ShowWindow(SW_SHOWMAXIMIZED);
  else
    wnd->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_FRAMECHANGED);
}

// There is at most one image window; a second request navigates it instead of opening another.
CDlgWeb* CHarborDlg::OpenImageWindow(LPCTSTR url) {
  if (m_pImageWnd) {
    m_pImageWnd->Navigate(url);
    return m_pImageWnd;
  }
  auto* wnd = new CDlgWeb;
  wnd->m_strSystemFolder = m_strURLFolder;
  wnd->m_strAppFolder = m_strAppFolder;
  wnd->m_strURL = url ? url : "";
  if (!wnd->Create(CDlgWeb::IDD, nullptr)) {
    delete wnd;
    return nullptr;
  }
  wnd->m_wndView.m_hNotifyWnd = m_hWnd;
  m_pImageWnd = wnd;
  return wnd;
}

// Looks first for a visible window with the same address and returns it without reloading, then
// reuses any hidden one, and only then creates a new one. With report A visible and a second
// window hidden, A returns the first and B loads in the second.
CDlgWeb* CHarborDlg::OpenReportWindow(LPCTSTR url) {
  const CString address = url ? url : "";
  for (CDlgWeb* wnd : m_arrReportWnds)
    if (wnd->m_strURL == address && wnd->IsWindowVisible()) return wnd;
  for (CDlgWeb* wnd : m_arrReportWnds) {
    if (wnd->IsWindowVisible()) continue;
    wnd->Navigate(address);
    wnd->m_wndView.m_hNotifyWnd = m_hWnd;
    return wnd;
  }
  auto* wnd = new CDlgWeb;
  wnd->m_strSystemFolder = m_strURLFolder;
  wnd->m_strAppFolder = m_strAppFolder;
  wnd->m_strURL = address;
  if (!wnd->Create(CDlgWeb::IDD, nullptr)) {
    delete wnd;
    return nullptr;
  }
  wnd->m_wndView.m_hNotifyWnd = m_hWnd;
  m_arrReportWnds.push_back(wnd);
  return wnd;
}

// Kinds match without case; an unknown or null kind opens nothing and gives FALSE.
BOOL CHarborDlg::OpenWindow(LPCTSTR kind, LPCTSTR url) {
  const CString what = kind ? kind : "";
  CDlgWeb* wnd = nullptr;
  if (what.CompareNoCase("View") == 0) {
    wnd = OpenImageWindow(url);
    if (!wnd) return FALSE;
    RestorePlacement(wnd, "Optic", TRUE);
  } else if (what.CompareNoCase("Report") == 0) {
    wnd = OpenReportWindow(url);
    if (!wnd) return FALSE;
    // FALSE applies the saved position each time, even to a report window that is already
    // maximised.
    if (!wnd->m_bEmbedded) RestorePlacement(wnd, "Quire", FALSE);
  } else {
    return FALSE;
  }
  if (!wnd->m_bEmbedded) {
    wnd->ModifyStyle(0, WS_OVERLAPPEDWINDOW);
    wnd->BringWindowToTop();
  }
  wnd->ShowWindow(SW_SHOW);
  return TRUE;
}

// ---- closing ----

BOOL CHarborDlg::LogOut() {
  // Only pages whose body contains the expected text are sent to the logout address. Both requests
  // start before any waiting, so they load side by side.
  std::vector<CHarborDlg*> sent;
  if (m_pRemotePage && m_pRemotePage->m_wndView.GetSafeHwnd() &&
      m_pRemotePage->m_wndView.FindInBodyHtml("LoginOut.aspx") >= 1) {
    m_pRemotePage->m_wndView.Navigate2(LogoutUrl(m_pRemotePage->m_strURL));
    sent.push_back(m_pRemotePage);
  }
  if (m_pLocalPage && m_pLocalPage->m_wndView.GetSafeHwnd() &&
      m_pLocalPage->m_wndView.FindInBodyHtml("OurTop.aspx") >= 1) {
    m_pLocalPage->m_wndView.Navigate2(LogoutUrl(m_pLocalPage->m_strURL));
    sent.push_back(m_pLocalPage);
  }
  // The engine ends with the window: the logout pages must have been fetched before.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nLogoutWaitMs);
  // The pages share one deadline: with 3000 ms in all, if the first takes 2000, the second has
  // 1000 left.
  for (CHarborDlg* page : sent) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    page->m_wndView.WaitForDocumentComplete((DWORD)left.count());
  }
  // TRUE means that a logout was requested, not that it completed in time.
  return !sent.empty();
}

void CHarborDlg::OnClose() {
  m_bClosed = TRUE;
  // A pop-up is kept for reuse, so it returns to its normal size before it is hidden.
  if (m_pOpener) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  // Comes before EndDialog, while the views can still load the logout pages.
  if (m_nPageMode == 0) LogOut();
  if (IsModal())
    EndDialog(IDCANCEL);
  else
    ShowWindow(SW_HIDE);
}

// Emptying the lists and the pointer lets both OnDestroy and the destructor call this without
// deleting anything twice.
void CHarborDlg::ReleaseWindows() {
  for (CHarborDlg* page : m_arrPopupPages) delete page;
  m_arrPopupPages.clear();
  for (CDlgWeb* wnd : m_arrReportWnds) delete wnd;
  m_arrReportWnds.clear();
  delete m_pImageWnd;
  m_pImageWnd = nullptr;
}

void CHarborDlg::OnDestroy() {
  ReleaseWindows();
  CDialog::OnDestroy();
  // The pointers are set to null because the destructor deletes them too.
  delete m_pLocalPage;
  m_pLocalPage = nullptr;
  delete m_pRemotePage;
  m_pRemotePage = nullptr;
}
