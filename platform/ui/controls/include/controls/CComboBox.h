// CComboBox: the combo box (class "ComboBox"): CBS_DROPDOWNLIST (a list only), CBS_DROPDOWN (an
// edit field and a list) and CBS_SIMPLE. The height given to Create is the height of the dropped
// list; the window itself is as high as the selection field. Notifications: see ComboBoxControl.
#pragma once

#include <base/CString.h>
#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CComboBox : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetLBText(int index, LPTSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int GetCurSel() const;
  int SetCurSel(int index);  // no notification; -1 clears the field
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  int FindString(int startAfter, LPCTSTR text) const;       // prefix, ignoring case
  int FindStringExact(int startAfter, LPCTSTR text) const;  // whole text, ignoring case
  int SelectString(int startAfter, LPCTSTR text);
  void ShowDropDown(BOOL show = TRUE);
  BOOL GetDroppedState() const;
  void GetDroppedControlRect(LPRECT rect) const;
  int SetDroppedWidth(UINT width);
  int GetDroppedWidth() const;
  int SetItemHeight(int index, UINT height);  // index -1: the selection field
  int GetItemHeight(int index) const;
  DWORD GetEditSel() const;  // MAKELONG(start, end) of the edit field; CB_ERR without one
  BOOL SetEditSel(int start, int end);
  BOOL LimitText(int max);
  // Owner-drawn combo boxes: the base draws and measures nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  // Set mis->itemHeight (itemID -1: the edit field); the base keeps the default.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

 protected:
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
