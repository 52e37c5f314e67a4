/*
 * Wraps a trackbar window by turning calls into TBM_ messages; Create registers the window classes
 * first, since the window is made from one of them.
 */
#include <controls/CSliderCtrl.h>

#include "ControlWindow.h"

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(TRACKBAR_CLASS, nullptr, style, rect, parent, id);
}

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL redraw) {
  // The minimum is set without a repaint, so the control redraws at most once, after the maximum
  // is in place.
  SendMessage(TBM_SETRANGEMIN, FALSE, minPos);
  SendMessage(TBM_SETRANGEMAX, (WPARAM)redraw, maxPos);
}

void CSliderCtrl::GetRange(int& minPos, int& maxPos) const {
  minPos = (int)SendMessage(TBM_GETRANGEMIN);
  maxPos = (int)SendMessage(TBM_GETRANGEMAX);
}

void CSliderCtrl::SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
int CSliderCtrl::GetPos() const { return (int)SendMessage(TBM_GETPOS); }
int CSliderCtrl::SetPageSize(int size) { return (int)SendMessage(TBM_SETPAGESIZE, 0, size); }
int CSliderCtrl::SetLineSize(int size) { return (int)SendMessage(TBM_SETLINESIZE, 0, size); }
