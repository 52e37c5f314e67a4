// CListBox: the list box (class "ListBox"). Indexes are 0-based; LB_ERR (-1) for failures.
// With LBS_NOTIFY, user actions send LBN_SELCHANGE, LBN_DBLCLK, LBN_SETFOCUS, LBN_KILLFOCUS;
// changes made by these members send nothing. LBS_SORT keeps the strings in case-insensitive order.
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CListBox : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCTSTR text);                // the index it went to
  int InsertString(int index, LPCTSTR text);  // -1 appends
  int DeleteString(UINT index);               // the count left, or LB_ERR
  void ResetContent();
  int GetCount() const;
  int GetText(int index, LPTSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  int GetCurSel() const;
  int SetCurSel(int index);  // -1 clears
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);  // multiple selection; index -1: all
  int GetSelCount() const;
  int GetSelItems(int max, LPINT items) const;
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  int GetItemRect(int index, LPRECT rect) const;
  int GetTopIndex() const;
  int SetTopIndex(int index);
  int GetCaretIndex() const;
  int SetCaretIndex(int index, BOOL scroll = TRUE);
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  // Searches after `startAfter` (-1: from the top), wrapping round, ignoring case.
  int FindString(int startAfter, LPCTSTR text) const;
  int FindStringExact(int startAfter, LPCTSTR text) const;
  int SelectString(int startAfter, LPCTSTR text);
  // The nearest item; outside is set when the point is not on an item.
  UINT ItemFromPoint(CPoint pt, BOOL& outside) const;
  // Owner-drawn lists: the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  // Variable or fixed owner-drawn heights: set mis->itemHeight; the base keeps the default.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

 protected:
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
