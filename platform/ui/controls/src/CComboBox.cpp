/*
 * Turns calls on a combo box object into CB_ messages, and their results back into the caller's
 * types. The items, the selection and the drop-down state stay in the window, so the object holds
 * no copy that could go stale. Create registers the control classes before it makes the window. In
 * the other direction, OnChildNotify takes measure and draw requests to the virtual methods.
 */
#include <controls/CComboBox.h>

#include "ControlWindow.h"

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_COMBOBOX, nullptr, style, rect, parent, id);
}

int CComboBox::AddString(LPCTSTR text) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)text); }
int CComboBox::InsertString(int index, LPCTSTR text) {
  return (int)SendMessage(CB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
}
int CComboBox::DeleteString(UINT index) { return (int)SendMessage(CB_DELETESTRING, index); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
// The message carries no buffer size, so the caller's buffer must have room for
// GetLBTextLen(index) + 1 bytes.
int CComboBox::GetLBText(int index, LPTSTR buffer) const {
  return (int)SendMessage(CB_GETLBTEXT, (WPARAM)index, (LPARAM)buffer);
}

// Asks for the length first; a negative answer, as for a bad index, leaves the text empty.
void CComboBox::GetLBText(int index, CString& text) const {
  int len = GetLBTextLen(index);
  if (len < 0) {
    text.Empty();
    return;
  }
  // One byte more than the length, for the terminator: an item "abc" needs 4. ReleaseBuffer then
  // sets the length to 3.
  GetLBText(index, text.GetBuffer(len + 1));
  text.ReleaseBuffer(len);
}

int CComboBox::GetLBTextLen(int index) const { return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)index); }
int CComboBox::GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
int CComboBox::SetCurSel(int index) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)index); }
DWORD_PTR CComboBox::GetItemData(int index) const {
  return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)index);
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return (int)SendMessage(CB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
}
int CComboBox::FindString(int startAfter, LPCTSTR text) const {
  return (int)SendMessage(CB_FINDSTRING, (WPARAM)startAfter, (LPARAM)text);
}
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
  return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)startAfter, (LPARAM)text);
}
int CComboBox::SelectString(int startAfter, LPCTSTR text) {
  return (int)SendMessage(CB_SELECTSTRING, (WPARAM)startAfter, (LPARAM)text);
}

// Owner-drawn combo boxes override these two; the defaults leave the drawing and the proposed
// sizes alone.
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Both owner-draw messages count as handled with result TRUE, even when the defaults did nothing.
// Other messages go to CWnd.
BOOL CComboBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MEASUREITEM)
    MeasureItem((LPMEASUREITEMSTRUCT)lParam);
  else if (msg == WM_DRAWITEM)
    DrawItem((LPDRAWITEMSTRUCT)lParam);
  else
    return CWnd::OnChildNotify(msg, wParam, lParam, result);
  if (result) *result = TRUE;
  return TRUE;
}

void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, (WPARAM)show); }
BOOL CComboBox::GetDroppedState() const { return (BOOL)SendMessage(CB_GETDROPPEDSTATE); }
void CComboBox::GetDroppedControlRect(LPRECT rect) const {
  SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)rect);
}
int CComboBox::SetDroppedWidth(UINT width) { return (int)SendMessage(CB_SETDROPPEDWIDTH, width); }
int CComboBox::GetDroppedWidth() const { return (int)SendMessage(CB_GETDROPPEDWIDTH); }
int CComboBox::SetItemHeight(int index, UINT height) {
  return (int)SendMessage(CB_SETITEMHEIGHT, (WPARAM)index, (LPARAM)height);
}
int CComboBox::GetItemHeight(int index) const { return (int)SendMessage(CB_GETITEMHEIGHT, (WPARAM)index); }
DWORD CComboBox::GetEditSel() const { return (DWORD)SendMessage(CB_GETEDITSEL); }
BOOL CComboBox::SetEditSel(int start, int end) {
  // Both positions travel in one LPARAM of 16 bits each: 2 and 5 become 0x00050002, and an end of
  // -1 becomes 0xFFFF.
  return (BOOL)SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}
BOOL CComboBox::LimitText(int max) { return (BOOL)SendMessage(CB_LIMITTEXT, (WPARAM)max); }
