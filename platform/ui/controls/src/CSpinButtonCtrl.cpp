/*
 * Wraps an up-down control by turning calls into UDM_ messages, with window classes registered
 * before the window is created.
 */
#include <controls/CSpinButtonCtrl.h>

#include "ControlWindow.h"

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(UPDOWN_CLASS, nullptr, style, rect, parent, id);
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, (WPARAM)lower, upper); }
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper);
}
int CSpinButtonCtrl::SetPos(int pos) { return (int)SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0)); }
// The position is the low word read as a signed 16-bit number, so 0xFFFF comes back as -1, not
// 65535.
int CSpinButtonCtrl::GetPos() const { return (int)(short)LOWORD(SendMessage(UDM_GETPOS)); }
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  return CWnd::FromHandle((HWND)SendMessage(UDM_SETBUDDY, (WPARAM)(buddy ? buddy->m_hWnd : nullptr)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle((HWND)SendMessage(UDM_GETBUDDY)); }
