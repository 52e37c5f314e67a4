// CGridDropTarget: forwards drag-and-drop events over the grid's window to the grid.
#include <grid/GridDropTarget.h>

#include <grid/GridCtrl.h>

#include <controls/ControlDefs.h>

// Ties one OLE drop target to a grid window and passes drag events on to the grid's own handlers.
// Register stores the grid and fails on a second call while still registered, or when the grid has
// no window yet. The event handlers first ask IsGridWindow and answer no effect or FALSE for
// another window. Only the scroll effect is decided here, from the Ctrl key.
BOOL CGridDropTarget::Register(CGridCtrl* pGridCtrl) {
  if (m_bRegistered || !pGridCtrl || !pGridCtrl->GetSafeHwnd()) return FALSE;
  m_pGridCtrl = pGridCtrl;
  m_bRegistered = COleDropTarget::Register(pGridCtrl);
  return m_bRegistered;
}

void CGridDropTarget::Revoke() {
  m_bRegistered = FALSE;
  COleDropTarget::Revoke();
}

BOOL CGridDropTarget::IsGridWindow(const CWnd* pWnd) const {
  // Window handles are compared rather than CWnd pointers, because MFC can wrap the same window in
  // a temporary CWnd. A null handle on the event's side is refused first.
  return m_pGridCtrl && pWnd && pWnd->GetSafeHwnd() && pWnd->GetSafeHwnd() == m_pGridCtrl->GetSafeHwnd();
}

DROPEFFECT CGridDropTarget::OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                        CPoint point) {
  return IsGridWindow(pWnd) ? m_pGridCtrl->OnDragEnter(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CGridDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                       CPoint point) {
  return IsGridWindow(pWnd) ? m_pGridCtrl->OnDragOver(pDataObject, dwKeyState, point) : DROPEFFECT_NONE;
}

void CGridDropTarget::OnDragLeave(CWnd* pWnd) {
  if (IsGridWindow(pWnd)) m_pGridCtrl->OnDragLeave();
}

BOOL CGridDropTarget::OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
  return IsGridWindow(pWnd) ? m_pGridCtrl->OnDrop(pDataObject, dropEffect, point) : FALSE;
}

DROPEFFECT CGridDropTarget::OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint /*point*/) {
  if (!IsGridWindow(pWnd)) return DROPEFFECT_NONE;
  return (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}
