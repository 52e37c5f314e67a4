// CExtraFrameWnd: a screen of the multi-screen mode.
#include "ExtraFrameWnd.h"

#include "OpticDlg.h"
#include "OpticShell.h"

#include <ui/WindowApi.h>

CExtraFrameWnd::CExtraFrameWnd() : CDialog(IDD_OPTIC_DIALOG, nullptr) {}

CExtraFrameWnd::~CExtraFrameWnd() {
  if (m_frame.GetSafeHwnd()) {
    m_frame.SetStoreManager(nullptr);
    m_frame.DestroyWindow();
  }
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CExtraFrameWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hIcon = OpticIcon();
  // Each screen is a window of its own on the desktop, so it carries the program's icon too.
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  RECT client;
  GetClientRect(&client);
  return m_frame.Create(nullptr, "VqMainFrmExtra", WS_CHILD | WS_VISIBLE, client, this, IDC_EXTRA_FRAME);
}

void CExtraFrameWnd::ShowScreen(int show) {
  if (show > 0 || (show < 0 && !m_bShown)) {
    ShowWindow(SW_SHOW);
    if (m_frame.GetSafeHwnd()) m_frame.SetStoreManager(m_pStoreManager);
    m_bShown = TRUE;
  } else {
    ShowWindow(SW_HIDE);
    // A hidden screen holds no study, so it costs no image memory.
    if (m_frame.GetSafeHwnd()) m_frame.SetStoreManager(nullptr);
    m_bShown = FALSE;
  }
}

void CExtraFrameWnd::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_frame.GetSafeHwnd()) m_frame.MoveWindow(0, 0, cx, cy);
}

void CExtraFrameWnd::OnClose() {
  if (m_bMainScreen && m_hCloseWnd) {
    ::SendMessage(m_hCloseWnd, WM_CLOSE, 0, 0);
    return;
  }
  ShowScreen(0);
}

BOOL CExtraFrameWnd::PreTranslateMessage(MSG* msg) {
  // Escape or Enter would end the dialog and lose the screen.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}
