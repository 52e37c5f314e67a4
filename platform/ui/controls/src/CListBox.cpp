/*
 * Wraps a list box window as typed calls, turning arguments into LB_ messages and casting the
 * replies back. Items, selection and scroll position live in the window, so indexes refer to its
 * current order and shift when items are inserted or deleted. Messages also come the other way:
 * OnChildNotify takes the measure and draw requests of an owner-drawn list and hands them to
 * MeasureItem and DrawItem.
 */
#include <controls/CListBox.h>

#include "ControlWindow.h"

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_LISTBOX, nullptr, style, rect, parent, id);
}

int CListBox::AddString(LPCTSTR text) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)text); }
int CListBox::InsertString(int index, LPCTSTR text) {
  return (int)SendMessage(LB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
}
int CListBox::DeleteString(UINT index) { return (int)SendMessage(LB_DELETESTRING, index); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
// No size is passed along, so the buffer must already hold GetTextLen(index) + 1 characters.
int CListBox::GetText(int index, LPTSTR buffer) const {
  return (int)SendMessage(LB_GETTEXT, (WPARAM)index, (LPARAM)buffer);
}

void CListBox::GetText(int index, CString& text) const {
  int len = GetTextLen(index);
  // A negative length is the control's error reply, for instance for a bad index; the caller then
  // gets an empty string instead of its old text.
  if (len < 0) {
    text.Empty();
    return;
  }
  // The extra character is for the terminator: "abc" has length 3 and needs 4. ReleaseBuffer then
  // sets the known length without scanning for the end.
  GetText(index, text.GetBuffer(len + 1));
  text.ReleaseBuffer(len);
}

int CListBox::GetTextLen(int index) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)index); }
int CListBox::GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
int CListBox::SetCurSel(int index) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)index); }
int CListBox::GetSel(int index) const { return (int)SendMessage(LB_GETSEL, (WPARAM)index); }
int CListBox::SetSel(int index, BOOL select) {
  // LB_SETSEL takes the flag in wParam and the index in lParam, the reverse of most index messages
  // here.
  return (int)SendMessage(LB_SETSEL, (WPARAM)select, (LPARAM)index);
}
int CListBox::GetSelCount() const { return (int)SendMessage(LB_GETSELCOUNT); }
int CListBox::GetSelItems(int max, LPINT items) const {
  return (int)SendMessage(LB_GETSELITEMS, (WPARAM)max, (LPARAM)items);
}
DWORD_PTR CListBox::GetItemData(int index) const {
  return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)index);
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
  return (int)SendMessage(LB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
}
int CListBox::GetItemRect(int index, LPRECT rect) const {
  return (int)SendMessage(LB_GETITEMRECT, (WPARAM)index, (LPARAM)rect);
}
int CListBox::GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
int CListBox::SetTopIndex(int index) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)index); }
int CListBox::GetCaretIndex() const { return (int)SendMessage(LB_GETCARETINDEX); }
int CListBox::SetCaretIndex(int index, BOOL scroll) {
  return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)index, scroll);
}
int CListBox::SetItemHeight(int index, UINT height) {
  return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)index, MAKELPARAM(height, 0));
}
int CListBox::GetItemHeight(int index) const { return (int)SendMessage(LB_GETITEMHEIGHT, (WPARAM)index); }
int CListBox::FindString(int startAfter, LPCTSTR text) const {
  return (int)SendMessage(LB_FINDSTRING, (WPARAM)startAfter, (LPARAM)text);
}
int CListBox::FindStringExact(int startAfter, LPCTSTR text) const {
  return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)startAfter, (LPARAM)text);
}
// Unlike FindString, this also selects the match it finds.
int CListBox::SelectString(int startAfter, LPCTSTR text) {
  return (int)SendMessage(LB_SELECTSTRING, (WPARAM)startAfter, (LPARAM)text);
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& outside) const {
  LRESULT r = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
  // The low word is the nearest item and the high word tells whether the point missed the client
  // area: 0x00010004 means item 4, outside. Check outside before treating the index as a hit.
  outside = HIWORD(r) != 0;
  return LOWORD(r);
}

// Empty, yet OnChildNotify still reports the message as handled, so this body leaves an
// owner-drawn item unpainted.
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MEASUREITEM)
    MeasureItem((LPMEASUREITEMSTRUCT)lParam);
  else if (msg == WM_DRAWITEM)
    DrawItem((LPDRAWITEMSTRUCT)lParam);
  else
    return CWnd::OnChildNotify(msg, wParam, lParam, result);
  // Both owner-draw messages end here as handled, with TRUE as the reply when the caller wants
  // one. Other messages have already gone to CWnd.
  if (result) *result = TRUE;
  return TRUE;
}
