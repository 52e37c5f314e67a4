// CTabCtrl: the tab control (class "SysTabControl32"). A click on a tab sends TCN_SELCHANGING
// (a non-zero answer refuses) and then TCN_SELCHANGE; SetCurSel sends nothing.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CTabCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  LONG InsertItem(int item, LPCTSTR text);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL GetItem(int item, TCITEM* info) const;
  BOOL SetItem(int item, TCITEM* info);
  BOOL GetItemRect(int item, LPRECT rect) const;
  int GetCurSel() const;
  int SetCurSel(int item);  // the old selection, -1 for a bad index
};
