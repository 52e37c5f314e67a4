/*
 * Wraps a tooltip window whose tools are named by a window and an id. Info builds that key for
 * adding, deleting, updating and reading, so these calls must agree on the id.
 */
#include <controls/CToolTipCtrl.h>

#include "ControlWindow.h"

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  ui::controls::detail::RegisterAllClasses();
  // The top-level ancestor owns the popup, even when parent is a nested child.
  HWND owner = parent ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                  owner, nullptr);
}

TOOLINFO CToolTipCtrl::Info(CWnd* wnd, UINT_PTR id) const {
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
  // With id 0 the window's own handle is the id, and TTF_IDISHWND says so.
  ti.uId = id ? id : (UINT_PTR)ti.hwnd;
  ti.uFlags = id ? 0 : TTF_IDISHWND;
  return ti;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  if (!wnd) return FALSE;
  // Without a rectangle the whole window is the tool and the id is dropped, so later calls for it
  // must pass id 0.
  TOOLINFO ti = Info(wnd, rect ? id : 0);
  if (rect) ti.rect = *rect;
  ti.lpszText = const_cast<LPSTR>(text);
  return (BOOL)SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = Info(wnd, id);
  SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti = Info(wnd, id);
  ti.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  // Starts empty, so text becomes empty when the control writes nothing.
  char buffer[8192] = "";
  TOOLINFO ti = Info(wnd, id);
  ti.lpszText = buffer;
  SendMessage(TTM_GETTEXT, sizeof buffer, (LPARAM)&ti);
  text = buffer;
}

int CToolTipCtrl::GetToolCount() const { return (int)SendMessage(TTM_GETTOOLCOUNT); }
void CToolTipCtrl::Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, (WPARAM)activate); }
int CToolTipCtrl::SetMaxTipWidth(int width) { return (int)SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
void CToolTipCtrl::SetDelayTime(DWORD kind, int ms) {
  SendMessage(TTM_SETDELAYTIME, kind, MAKELPARAM(ms, 0));
}
int CToolTipCtrl::GetDelayTime(DWORD kind) const { return (int)SendMessage(TTM_GETDELAYTIME, kind); }
void CToolTipCtrl::RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, (LPARAM)msg); }
void CToolTipCtrl::Pop() { SendMessage(TTM_POP); }
