// CPropInPlaceEdit: the editor a property list opens over the value of its selected row. It hands
// the keys that end or steer editing (Enter, Escape, Up, Down, F4, Alt+Down), its double clicks
// and the loss of the focus to the list; everything else is the edit control's.
#pragma once

#include <controls/CEdit.h>

class CBCGPPropList;

class CPropInPlaceEdit : public CEdit {
 public:
  explicit CPropInPlaceEdit(CBCGPPropList& list) : m_list(list) {}

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  UINT OnGetDlgCode() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKillFocus(CWnd* newWnd) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;

 private:
  CBCGPPropList& m_list;
};
