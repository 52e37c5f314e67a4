// CScrollBar: the scroll bar control (class "SCROLLBAR", SBS_VERT or SBS_HORZ). A press on an
// arrow or a page area sends WM_VSCROLL/WM_HSCROLL (code, 0, the bar) to the parent, or the owner
// when there is no parent, and SB_ENDSCROLL on release; dragging the thumb sends SB_THUMBTRACK
// and, on release, SB_THUMBPOSITION. The bar does not move itself: its owner sets the position.
#pragma once

#include <ui/CWnd.h>

class CScrollBar : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL);
  int SetScrollPos(int pos, BOOL redraw = TRUE);  // the old position
  int GetScrollPos() const;
  void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(LPINT minPos, LPINT maxPos) const;
  int GetScrollLimit();
  void ShowScrollBar(BOOL show = TRUE);
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
};
