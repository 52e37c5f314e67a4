/*
 * Wraps a list view window as typed calls, either packing arguments straight into a message or
 * filling an LVITEM or LVCOLUMN on the stack for it. Rows, columns and per-row data live in the
 * window. In those structures the mask names the fields that count, so a field set without its bit
 * is ignored by the insert and set-item messages. Check boxes are not separate data: they are read
 * and written as part of the item state.
 */
#include <controls/CListCtrl.h>

#include "ControlWindow.h"

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_TEXT | LVCF_FMT;
  c.pszText = const_cast<LPSTR>(heading);
  c.fmt = format;
  // -1 means not given: the bit stays clear and the control picks its own value. A width of 0 is a
  // real value and is sent.
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return (int)SendMessage(LVM_INSERTCOLUMN, (WPARAM)col, (LPARAM)&c);
}

BOOL CListCtrl::DeleteColumn(int col) { return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)col); }
int CListCtrl::GetColumnWidth(int col) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)col); }
BOOL CListCtrl::SetColumnWidth(int col, int width) {
  return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, (WPARAM)col, MAKELPARAM(width, 0));
}

int CListCtrl::InsertItem(int item, LPCTSTR text) {
  LVITEM it{};
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.pszText = const_cast<LPSTR>(text);
  return InsertItem(&it);
}

int CListCtrl::InsertItem(const LVITEM* item) { return (int)SendMessage(LVM_INSERTITEM, 0, (LPARAM)item); }
BOOL CListCtrl::DeleteItem(int item) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)item); }
BOOL CListCtrl::DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
int CListCtrl::GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  LVITEM it{};
  it.iSubItem = subItem;
  it.pszText = const_cast<LPSTR>(text);
  // The row travels in wParam, so iItem stays unset, and this message needs no mask. Column 0 is
  // the item's own label.
  return (BOOL)SendMessage(LVM_SETITEMTEXT, (WPARAM)item, (LPARAM)&it);
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  char buffer[4096];
  LVITEM it{};
  it.iSubItem = subItem;
  it.pszText = buffer;
  // sizeof equals the character count only because the buffer is char. It leaves room for 4095
  // characters and the terminator.
  it.cchTextMax = sizeof buffer;
  SendMessage(LVM_GETITEMTEXT, (WPARAM)item, (LPARAM)&it);
  return CString(buffer);
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  // A failed lookup gives 0, which callers cannot tell from a stored 0.
  return SendMessage(LVM_GETITEM, 0, (LPARAM)&it) ? (DWORD_PTR)it.lParam : 0;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEM it{};
  // With only this bit set, the item's text and state are left alone.
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = (LPARAM)data;
  return (BOOL)SendMessage(LVM_SETITEM, 0, (LPARAM)&it);
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)item, mask);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM it{};
  it.state = state;
  // Only bits in the mask change; a bit in state but not in mask has no effect.
  it.stateMask = mask;
  return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)item, (LPARAM)&it);
}

// The state image index sits in bits 12 to 15: 0x2000 gives 2, checked, and 0x1000 gives 1,
// unchecked. An item with no state image gives 0 and so FALSE.
BOOL CListCtrl::GetCheck(int item) const { return (GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) == 2; }
BOOL CListCtrl::SetCheck(int item, BOOL check) {
  // Limiting the mask to the state image bits keeps selection and focus as they were.
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
int CListCtrl::GetNextItem(int start, int flags) const {
  // The search begins after start, so -1 includes the first item, and passing the last result back
  // in walks the matches until -1.
  return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)start, flags);
}
UINT CListCtrl::GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT); }
int CListCtrl::GetSelectionMark() const { return (int)SendMessage(LVM_GETSELECTIONMARK); }
int CListCtrl::SetSelectionMark(int item) { return (int)SendMessage(LVM_SETSELECTIONMARK, 0, item); }
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) {
  // A zero wParam replaces the whole set of extended styles. To add one, combine it with
  // GetExtendedStyle() first.
  return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, (LPARAM)exStyle);
}
DWORD CListCtrl::GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE); }

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The rectangle is both input and output: the control reads the wanted part from left before
  // overwriting it, so this must come before the send.
  rect->left = (LONG)code;
  return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)item, (LPARAM)rect);
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  int item = (int)SendMessage(LVM_HITTEST, 0, (LPARAM)&info);
  // The control fills info.flags during the send, so it is read only afterwards.
  if (flags) *flags = info.flags;
  return item;
}

// The second argument is ignored.
BOOL CListCtrl::EnsureVisible(int item, BOOL) { return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)item); }
