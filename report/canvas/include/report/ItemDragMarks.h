// The design-mode drag shared by the canvas's check box, combo box, picture and shape windows,
// and the notifications every item window sends its owner.
//
// A left press in design mode on a window without a sizing frame remembers the window's screen
// position and lets the system move the window while the button is held (WM_NCLBUTTONDOWN on the
// caption). WM_MOVING marks the move as the user's; the WM_MOVE after it reports the offset from
// where the drag began to the owner as a record 9000 carrying 9020. Moves made by program have no
// WM_MOVING and are not reported.
#pragma once

#include <base/Geometry.h>
#include <ui/CWnd.h>

class CItemDragMarks {
 public:
  virtual ~CItemDragMarks() = default;
  int m_nMoveState[2] = {-1, -1};  // both 1 while a user move is under way, -1 when idle
  POINT m_ptDragOrg{0, 0};         // the window's screen left and top when the drag began

  // Clears both marks (a drag that was not finished is forgotten).
  void ResetDrag() { m_nMoveState[0] = m_nMoveState[1] = -1; }

 protected:
  // A design-mode left press at pt (client coordinates of pWnd). Returns when the move ends.
  void DragPress(CWnd* pWnd, CPoint pt);
  // WM_MOVING: the move is the user's.
  void DragMoving() { m_nMoveState[0] = m_nMoveState[1] = 1; }
  // WM_MOVE, after the default handling: reports a user move in design mode, then clears the marks.
  void DragMoved(CWnd* pWnd, BOOL bDesign);
};

// A plain child window of an item that follows the shared rules: it takes the focus on a press,
// reports focus (9001, 9002), design-mode releases (9001 with the key flags) and size changes
// (9004), is dragged in design mode, and deletes itself when its window is destroyed.
class CDesignItemWnd : public CWnd, public CItemDragMarks {
 public:
  // Deleted directly, the window goes now and the object is not deleted a second time.
  ~CDesignItemWnd() override;
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bDesign = FALSE;

 protected:
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnLButtonUp(UINT nFlags, CPoint pt) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMoving(UINT nSide, LPRECT lpRect) override;
  void OnMove(int x, int y) override;
  void PostNcDestroy() override;
};

// Sends msg to the owner of pWnd (its parent when it has none); 0 without one.
LRESULT NotifyItemOwner(CWnd* pWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends msg with the control id of pWnd as wParam.
LRESULT NotifyItemOwnerId(CWnd* pWnd, UINT msg, LPARAM lParam = 0);
