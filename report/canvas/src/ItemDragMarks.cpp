/*
 * Lets a window be dragged by its client area and tells its owner what happened. A press stores
 * the window's screen position and starts a system caption drag; when the move arrives, DragMoved
 * compares positions and sends the owner a move record. CDesignItemWnd feeds its mouse, move, size
 * and focus messages into these steps.
 */
#include <report/ItemDragMarks.h>

#include <report/ReportCtrl.h>

void CItemDragMarks::DragPress(CWnd* pWnd, CPoint pt) {
  if (pWnd->GetStyle() & WS_THICKFRAME) {
    ResetDrag();
    return;
  }
  CRect rc;
  // Stored before the send below, because the system's move loop runs inside that call and
  // DragMoved compares with this origin.
  pWnd->GetWindowRect(&rc);
  m_ptDragOrg.x = rc.left;
  m_ptDragOrg.y = rc.top;
  CPoint screen = pt;
  pWnd->ClientToScreen(&screen);
  pWnd->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

void CItemDragMarks::DragMoved(CWnd* pWnd, BOOL bDesign) {
  if (bDesign && m_nMoveState[0] >= 0 && m_nMoveState[1] >= 0) {
    CRect rc;
    pWnd->GetWindowRect(&rc);
    if (rc.left != m_ptDragOrg.x || rc.top != m_ptDragOrg.y) {
      // From origin (100, 50) to (130, 45) this is {30, -5}. The array lives on the stack, so the
      // record's pointer is valid only during the send.
      int offset[2] = {rc.left - m_ptDragOrg.x, rc.top - m_ptDragOrg.y};
      MSG record{pWnd->m_hWnd, RM_ITEMMOVED, 0, (LPARAM)offset, 0, {0, 0}};
      NotifyItemOwner(pWnd, RM_ITEMRECORD, 0, (LPARAM)&record);
    }
  }
  ResetDrag();
}

LRESULT NotifyItemOwner(CWnd* pWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* owner = pWnd ? pWnd->GetOwner() : nullptr;
  if (!owner || !owner->m_hWnd) return 0;
  return ::SendMessage(owner->m_hWnd, msg, wParam, lParam);
}

LRESULT NotifyItemOwnerId(CWnd* pWnd, UINT msg, LPARAM lParam) {
  return NotifyItemOwner(pWnd, msg, (WPARAM)pWnd->GetDlgCtrlID(), lParam);
}

CDesignItemWnd::~CDesignItemWnd() {
  // Cleared first, or PostNcDestroy would delete the object a second time.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
}

void CDesignItemWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

void CDesignItemWnd::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  NotifyItemOwnerId(this, RM_ITEMFOCUS);
}

void CDesignItemWnd::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  ResetDrag();
  NotifyItemOwnerId(this, RM_ITEMKILLFOCUS);
}

void CDesignItemWnd::OnLButtonDown(UINT nFlags, CPoint pt) {
  SetFocus();
  if (m_bDesign)
    DragPress(this, pt);
  else
    ResetDrag();
  CWnd::OnLButtonDown(nFlags, pt);
}

void CDesignItemWnd::OnLButtonUp(UINT nFlags, CPoint pt) {
  if (m_bDesign) NotifyItemOwnerId(this, RM_ITEMFOCUS, nFlags);
  CWnd::OnLButtonUp(nFlags, pt);
}

void CDesignItemWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  NotifyItemOwnerId(this, RM_ITEMSIZE);
}

void CDesignItemWnd::OnMoving(UINT nSide, LPRECT lpRect) {
  CWnd::OnMoving(nSide, lpRect);
  DragMoving();
}

void CDesignItemWnd::OnMove(int x, int y) {
  CWnd::OnMove(x, y);
  DragMoved(this, m_bDesign);
}
