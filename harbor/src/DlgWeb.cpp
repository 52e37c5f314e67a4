/*
 * Runs a modeless dialog around one page view. OnInitDialog wires the view to this object as its
 * sink and to the parent for new-window requests, then loads the address already in m_strURL.
 * Navigate resolves relative addresses against m_strPageFolder, which OnNavigateComplete2
 * refreshes after a navigation, so the page just reached is the base for the next address. The
 * message handlers forward to the Web virtuals, before or after the CDialog handling depending on
 * the message.
 */
#include <harbor/DlgWeb.h>

#include <controls/DialogTemplate.h>
#include <ui/CPaintDC.h>
#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>

const DialogTemplate& CDlgWeb::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    t.cx = 679;
    t.cy = 356;
    t.caption = "Dialog";
    return t;
  }();
  return dlg;
}

CDlgWeb::CDlgWeb(CWnd* parent) : CDialog(IDD, parent) {
  // A template already registered under this id is kept, so constructing further windows does not
  // register it again.
  if (!ui::FindDialogTemplate(IDD)) ui::RegisterDialogTemplate(IDD, Template());
}

// The window goes before its members: the view's window, with this object still whole.
CDlgWeb::~CDlgWeb() {
  // The derived part is already destroyed here, so the OnDestroyWeb reached from this call is the
  // base default and not an override.
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgWeb::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* parent = GetParent();
  // Set before Create, so that nothing the view reports while it is being made is lost. Without a
  // parent the handle stays null and new-window requests go nowhere.
  m_wndView.m_nNotifyMsg = WM_WEB_NEWWINDOW;
  m_wndView.m_hNotifyWnd = parent ? parent->m_hWnd : nullptr;
  m_wndView.m_pSink = this;
  if (!m_wndView.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kViewId))
    return FALSE;
  // The view is a member of this object; in frame mode it would delete itself along with its
  // window.
  m_wndView.m_bFrameMode = FALSE;
  // Size messages that came before the view existed were skipped in OnSizeWeb, so the first fit is
  // done here.
  CRect client;
  GetClientRect(&client);
  m_wndView.MoveWindow(&client);
  if (!m_strURL.IsEmpty()) Navigate(m_strURL);
  return OnInitWeb();
}

void CDlgWeb::Navigate(LPCTSTR url) {
  // Copied first because url may point into m_strURL itself, as in the call from OnInitDialog, and
  // the next line assigns to that member.
  const CString address = url ? url : "";
  m_strURL = address;
  if (address.IsEmpty()) {
    m_strURL = "about:blank";
  } else {
    CString base = m_strPageFolder;
    base.TrimRight('/');
    if (base.IsEmpty()) {
      base = m_strSystemFolder;
      base.TrimRight('/');
    }
    CString test = address;
    test.Replace('\\', '/');
    test.MakeLower();
    if (test.Left(7) != "http://" && test.Left(8) != "https://")
      m_strURL.Format("%s/%s", (LPCTSTR)base, (LPCTSTR)address);
  }
  m_wndView.Navigate2(m_strURL, navNoHistory | navNoReadFromCache | navNoWriteToCache);
}

void CDlgWeb::OnNavigateComplete2(LPCTSTR url) {
  CString folder = url ? url : "";
  folder.Replace('\\', '/');
  const int cut = folder.ReverseFind('/');
  m_strPageFolder = cut > 0 ? folder.Left(cut) : CString();
}

BOOL CDlgWeb::VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR) {
  auto* main = dynamic_cast<CWebMainWindow*>(AfxGetMainWnd());
  return main ? main->OpenWindow(kind, url) : FALSE;
}

CString CDlgWeb::VqRun(LPCTSTR command, LPCTSTR argument) {
  const CString name = command ? command : "";
  CWnd* main = AfxGetMainWnd();
  CString result;
  if (name.CompareNoCase("alert") == 0) {
    // GetWindowPlacement needs the length filled in before the call.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (main && main->GetSafeHwnd() && ::GetWindowPlacement(main->m_hWnd, &placement)) {
      // Only a minimised main window comes back; a maximised one stays as large as it is.
      if (placement.showCmd == SW_SHOWMINIMIZED) main->ShowWindow(SW_RESTORE);
      // Going topmost and straight back raises the main window without leaving it above all
      // others. It may then cover this window, which is why BringWindowToTop follows.
      main->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      main->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      BringWindowToTop();
    }
    const int answer = AfxMessageBox(argument ? argument : "", MB_OK);
    result.Format("%d", answer);
    // The message box runs its own message loop, in which this window may have been destroyed.
    if (m_hWnd) SetFocus();
  } else if (name.CompareNoCase("beep") == 0) {
    ::Beep(3000, 200);
    if (main && main->GetSafeHwnd()) ::FlashWindow(main->m_hWnd, TRUE);
  }
  return result;
}

// ---- the window's messages ----

void CDlgWeb::OnSizeWeb(UINT, int cx, int cy) {
  if (m_wndView.GetSafeHwnd()) m_wndView.MoveWindow(0, 0, cx, cy);
}

void CDlgWeb::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  OnSizeWeb(type, cx, cy);
}

void CDlgWeb::OnSysCommand(UINT id, LPARAM lParam) {
  if (!OnSysCommandWeb(id, lParam)) CDialog::OnSysCommand(id, lParam);
}

BOOL CDlgWeb::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (OnCommandWeb(wParam, lParam)) return TRUE;
  // The command's routing: the derived window first, then the dialog's own handling.
  if (OnCmdMsgWeb(LOWORD(wParam), CN_COMMAND, nullptr, nullptr)) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}

void CDlgWeb::OnDestroy() {
  CDialog::OnDestroy();
  OnDestroyWeb();
}

void CDlgWeb::OnClose() {
  if (CanClose()) CDialog::OnClose();
}

void CDlgWeb::OnLButtonDown(UINT flags, CPoint pt) {
  OnLButtonDownWeb(flags, pt.x, pt.y);
  CDialog::OnLButtonDown(flags, pt);
}

void CDlgWeb::OnLButtonDblClk(UINT flags, CPoint pt) {
  OnLButtonDblClkWeb(flags, pt.x, pt.y);
  CDialog::OnLButtonDblClk(flags, pt);
}

void CDlgWeb::OnTimer(UINT_PTR id) {
  OnTimerWeb(id);
  CDialog::OnTimer(id);
}

void CDlgWeb::OnPaint() {
  // Constructed even when OnPaintWeb draws nothing: it validates the update region, without which
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  OnPaintWeb(&dc);
}
