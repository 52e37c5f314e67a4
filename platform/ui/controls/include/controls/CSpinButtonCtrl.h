// CSpinButtonCtrl: the spin button (class "msctls_updown32"). A press on its upper half moves
// towards the upper bound: UDN_DELTAPOS first (a non-zero answer refuses), then the position
// changes, the buddy shows it (UDS_SETBUDDYINT) and the parent gets WM_VSCROLL SB_THUMBPOSITION.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CSpinButtonCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange32(int lower, int upper);
  void GetRange32(int& lower, int& upper) const;
  int SetPos(int pos);
  int GetPos() const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
};
