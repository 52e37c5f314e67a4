/*
 * Wraps a tab control by turning calls into TCM_ messages, after Create has registered the window
 * classes.
 */
#include <controls/CTabCtrl.h>

#include "ControlWindow.h"

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_TABCONTROL, nullptr, style, rect, parent, id);
}

LONG CTabCtrl::InsertItem(int item, LPCTSTR text) {
  TCITEM info{};
  // The mask names the fields that count, so only the text is passed on; image and data are left
  // out.
  info.mask = TCIF_TEXT;
  info.pszText = const_cast<LPSTR>(text);
  return (LONG)SendMessage(TCM_INSERTITEM, (WPARAM)item, (LPARAM)&info);
}

BOOL CTabCtrl::DeleteItem(int item) { return (BOOL)SendMessage(TCM_DELETEITEM, (WPARAM)item); }
BOOL CTabCtrl::DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
int CTabCtrl::GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
// The caller fills in info->mask first, and for text also supplies a buffer and its size, because
// the structure goes to the control as it is.
BOOL CTabCtrl::GetItem(int item, TCITEM* info) const {
  return (BOOL)SendMessage(TCM_GETITEM, (WPARAM)item, (LPARAM)info);
}
BOOL CTabCtrl::SetItem(int item, TCITEM* info) {
  return (BOOL)SendMessage(TCM_SETITEM, (WPARAM)item, (LPARAM)info);
}
BOOL CTabCtrl::GetItemRect(int item, LPRECT rect) const {
  return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)item, (LPARAM)rect);
}
int CTabCtrl::GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
int CTabCtrl::SetCurSel(int item) { return (int)SendMessage(TCM_SETCURSEL, (WPARAM)item); }
