// The program's icon, its About box, the notification icon and the system-menu commands of the
// main dialog.
#include "OpticShell.h"

#include "OpticApp.h"
#include "OpticDlg.h"

#include <base/AppProfile.h>
#include <gdi/Gdi.h>
#include <ui/CPaintDC.h>
#include <gdi/Icons.h>
#include <shell/ShellUtil.h>
#include <ui/ShellNotify.h>
#include <ui/WindowApi.h>

#include <mutex>

namespace {
const char kProfileSection[] = "Panorama";
const int kIconResource = 128;
}  // namespace

HICON OpticIcon() {
  static std::once_flag once;
  static HICON icon = nullptr;
  // The load runs a single time even if several threads ask at once; the others wait for it. A
  // null result is kept too and not tried again.
  std::call_once(once, [] { icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconResource)); });
  return icon;
}

CString OpticAboutItemText() { return "关于 Panorama(&A)..."; }

COpticAboutDlg::COpticAboutDlg(CWnd* parent) : CDialog(IDD_OPTIC_ABOUTBOX, parent) {
  DialogTemplate t;
  // Sizes and positions are dialog units. The texts start at x 40, which leaves the left side to
  // the icon that OnPaint draws.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 220;
  t.cy = 62;
  t.caption = "关于 Panorama";
  t.fontFace = "宋体";
  t.Add("Static", "Panorama DICOM影像浏览器 1.0 版", 0xFFFF, 40, 12, 170, 10);
  t.Add("Static", "影像科的独立影像浏览程序", 0xFFFF, 40, 26, 170, 10);
  t.Add("Button", "确定", IDOK, 160, 42, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
  SetTemplate(t);
}

void COpticAboutDlg::OnPaint() {
  CPaintDC dc(this);
  RECT where{0, 0, 10, 10};
  // Turns (10, 10) from dialog units into pixels, so the icon keeps its place whatever the dialog
  // font's size.
  MapDialogRect(&where);
  DrawIcon(dc.GetSafeHdc(), where.right, where.bottom, OpticIcon());
}

void COpticDlg::InitShell() {
  m_hIcon = OpticIcon();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  CString item = OpticAboutItemText();
  CMenu* sys = GetSystemMenu(FALSE);
  // Both are checked before the separator is added, so it never ends the menu without an item
  // below it.
  if (!item.IsEmpty() && sys) {
    sys->AppendMenu(MF_SEPARATOR);
    sys->AppendMenu(MF_STRING, IDM_ABOUTBOX, item);
  }
}

void COpticDlg::AddTrayIcon() {
  CString tip = Title();
  // The window and m_nTrayId together name the icon, so RemoveTrayIcon has to pass the same pair.
  SetTrayIcon(m_hWnd, UINT(m_nTrayId), m_hIcon, tip.Left(63), NIM_ADD);
  m_bTrayIcon = TRUE;
}

void COpticDlg::RemoveTrayIcon() {
  // The :: picks the global function; without it the name would find this method. The flag makes a
  // second call do nothing.
  if (m_bTrayIcon) ::RemoveTrayIcon(m_hWnd, UINT(m_nTrayId));
  m_bTrayIcon = FALSE;
}

void COpticDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, hence the mask; 16 is 0x10 and
  // survives it. The OPTIC_SC ids are compared whole, because 105 to 107 (0x69 to 0x6B) would all
  // become 0x60.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    COpticAboutDlg about(this);
    about.DoModal();
  } else if (id == SC_MINIMIZE) {
    // The notification icon brings it back.
    ShowWindow(SW_HIDE);
  } else if (id == OPTIC_SC_CENTER) {
    CenterWindow();
  } else if (id == OPTIC_SC_TOPMOST) {
    base::WriteProfileInt(kProfileSection, "Topmost", 1);
    // SWP_NOMOVE and SWP_NOSIZE make the four zeros count for nothing, so only the stacking order
    // changes.
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else if (id == OPTIC_SC_NOTOPMOST) {
    base::WriteProfileInt(kProfileSection, "Topmost", 0);
    SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void COpticDlg::OnPaint() { PaintWithIconWhenMinimized(m_hIcon); }
