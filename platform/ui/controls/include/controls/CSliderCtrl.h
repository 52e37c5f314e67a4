// CSliderCtrl: the slider (class "msctls_trackbar32"). User moves send WM_HSCROLL (WM_VSCROLL
// with TBS_VERT) with a TB_ code and the new position to the parent; members send nothing.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CSliderCtrl : public CWnd {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
  void GetRange(int& minPos, int& maxPos) const;
  void SetPos(int pos);
  int GetPos() const;
  int SetPageSize(int size);
  int SetLineSize(int size);
};
