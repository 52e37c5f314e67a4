/*
 * Drives a button window by messages, so check and pushed state live in the control and not in
 * this object. Create registers the control classes before it makes the window. Drawing requests
 * come back through OnChildNotify, which passes them to DrawItem.
 */
#include <controls/CButton.h>

#include "ControlWindow.h"

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_BUTTON, caption, style, rect, parent, id);
}

int CButton::GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, (WPARAM)check); }
UINT CButton::GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
void CButton::SetState(BOOL highlight) { SendMessage(BM_SETSTATE, (WPARAM)highlight); }
UINT CButton::GetButtonStyle() const { return (UINT)(GetStyle() & 0xFFFF); }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { SendMessage(BM_SETSTYLE, style, (LPARAM)redraw); }
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// WM_DRAWITEM counts as handled even when DrawItem is not overridden and draws nothing.
BOOL CButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg != WM_DRAWITEM) return CWnd::OnChildNotify(msg, wParam, lParam, result);
  DrawItem((LPDRAWITEMSTRUCT)lParam);
  if (result) *result = TRUE;
  return TRUE;
}
