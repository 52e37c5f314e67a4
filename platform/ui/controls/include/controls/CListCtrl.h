// CListCtrl: the list view (class "SysListView32"), report view. Rows are 0-based; sub-item 0 is
// the row's label in column 0. Notifications: see ListViewControl.
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CListCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnWidth(int col) const;
  BOOL SetColumnWidth(int col, int width);
  int InsertItem(int item, LPCTSTR text);
  int InsertItem(const LVITEM* item);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  CString GetItemText(int item, int subItem) const;
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  UINT GetItemState(int item, UINT mask) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  BOOL GetCheck(int item) const;
  BOOL SetCheck(int item, BOOL check = TRUE);
  // The next row after `start` (-1: from the top) with the LVNI_ flags; -1 when none.
  int GetNextItem(int start, int flags) const;
  UINT GetSelectedCount() const;
  int GetSelectionMark() const;
  int SetSelectionMark(int item);
  DWORD SetExtendedStyle(DWORD exStyle);  // the old extended style
  DWORD GetExtendedStyle() const;
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  int HitTest(CPoint pt, UINT* flags = nullptr) const;
  BOOL EnsureVisible(int item, BOOL partialOK);
};
