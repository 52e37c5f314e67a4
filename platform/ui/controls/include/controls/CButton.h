// CButton: push buttons, check boxes, radio buttons, group boxes (class "Button"). BN_CLICKED
// goes to the parent after a click; an owner-drawn button (BS_OWNERDRAW) is painted by DrawItem,
// which the parent's WM_DRAWITEM reaches through reflection.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CButton : public CWnd {
 public:
  virtual BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const;  // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
  void SetCheck(int check);
  UINT GetState() const;  // the check state | BST_PUSHED | BST_FOCUS
  void SetState(BOOL highlight);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  // Paints an owner-drawn button; the base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

 protected:
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
