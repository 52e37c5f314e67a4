// CPropInPlaceEdit: the editor a property list opens over the value of its selected row. It hands
// the keys that end or steer editing (Enter, Escape, Up, Down, F4, Alt+Down), its double clicks
// and the loss of the focus to the list; everything else is the edit control's.
#pragma once

#include <controls/CEdit.h>

class CBCGPPropList;

class CPropInPlaceEdit : public CEdit {
 public:
  explicit CPropInPlaceEdit(CBCGPPropList& list) : m_list(list) {}
  // The press on the list that opened this editor: a second press close to it in time and place
  // lands on the editor, and the pair is still a double click.
  void SetOpeningPress(LONG time, POINT screen) {
    m_pressTime = time;
    m_pressAt = screen;
    m_opened = true;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  UINT OnGetDlgCode() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKillFocus(CWnd* newWnd) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;

 private:
  CBCGPPropList& m_list;
  LONG m_pressTime = 0;
  POINT m_pressAt{0, 0};
  bool m_opened = false;
};
