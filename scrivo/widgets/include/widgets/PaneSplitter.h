// CPaneSplitter: divides the client area of an existing window into 1 to 19 panes separated by
// bars the user drags. It is not a window: it replaces the window procedure of the window it is
// attached to (shared by all splitters of that window), paints the bars and hands out pane
// rectangles; the window's owner places its children there. Shares are in units of 1/32768.
#pragma once

#include <ui/CWnd.h>

#include <vector>

class CPaneSplitter {
 public:
  static const int kMaxPanes = 19;
  static const int kRatioTotal = 32768;

  CPaneSplitter();
  // Detaches.
  virtual ~CPaneSplitter();
  CPaneSplitter(const CPaneSplitter&) = delete;
  CPaneSplitter& operator=(const CPaneSplitter&) = delete;

  // Called after the bar between pane a and pane b = a + 1 was dragged or double-clicked. The
  // default sends m_nNotifyMsg to the window (wParam this splitter, lParam MAKELONG(a, b)).
  virtual void OnBarMoved(CPaneSplitter* splitter, int a, int b);

  // Detaches, then attaches to wnd with `orientation` (1: side by side, else stacked) and n
  // equal panes. A null window (or one without a handle) or n outside 1-19 leaves it detached.
  void Attach(CWnd* wnd, int orientation, int n);
  // Shares from weights (one per pane); a zero or negative weight sum gives equal shares.
  void SetPaneRatios(const int* weights);
  // Fixed pixel sizes (one per pane); 0 makes a pane proportional.
  void SetFixedSizes(const int* sizes);
  // Lays the panes out in the rectangle and invalidates the window; nothing while detached.
  void RecalcLayout(int left, int top, int right, int bottom);
  // Pane i's rectangle; empty when detached or i is out of range.
  RECT GetPaneRect(int i) const;
  // Leaves the window (the last splitter restores its procedure). Returns the entries removed.
  int Detach();

  // Bar index i (1 to n-1) under position p along the split direction, 0 when p is on no bar.
  int HitTest(int p) const;
  void DrawBars(CDC* dc) const;

  // Mouse handlers, positions in the window's client coordinates.
  void OnLButtonDown(POINT pt);
  void OnMouseMove(POINT pt);
  void OnLButtonUp(POINT pt);
  void OnLButtonDblClk(POINT pt);

  int m_bDragging = FALSE;
  int m_nPanes = 0;
  int m_nOrientation = 1;
  int m_nMinSize = 5;
  int m_nBarWidth = 3;
  int m_nDragBar = 0;
  int m_nDragPos = 0;
  int m_nDragExtent = 0;
  int m_nGrabOffset = 0;
  int m_nRatio[20] = {};
  int m_nFixed[20] = {};
  int m_nPos[22] = {};
  int m_nSaved[22] = {};
  CWnd* m_pView = nullptr;
  int m_nRatioTotal = kRatioTotal;
  COLORREF m_crBar;
  HCURSOR m_hOldCursor = nullptr;
  UINT m_nNotifyMsg = 0;
  RECT m_rcLayout{0, 0, 0, 0};

 private:
  bool SideBySide() const { return m_nOrientation == 1; }
  int Along(POINT pt) const { return SideBySide() ? pt.x : pt.y; }
  int Extent() const;
  void DrawTracker();
  void UpdateNeighbours(int i);
  HWND Window() const;
};

// One hooked window: its previous procedure and its splitters in attach order.
struct SplitterHook {
  HWND hWnd = nullptr;
  WNDPROC pfnOldProc = nullptr;
  std::vector<CPaneSplitter*> arrSplitters;
};

// The procedure every hooked window runs.
LRESULT CALLBACK SplitterWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
