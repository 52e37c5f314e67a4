/*
 * Combo box item of a report canvas, which paints itself for printing and reports focus and size
 * changes to its owner through NotifyItemOwnerId. Button, move and focus handlers feed the shared
 * drag helpers (DragPress, DragMoving, DragMoved, ResetDrag), and a press starts a drag only in
 * design mode. With m_bForLink set, mouse and size messages are dropped before the base class sees
 * them and no focus change is reported.
 */
#include <report/MyComboBox.h>

#include <report/ReportCtrl.h>

#include <gdi/CDC.h>
#include <gdi/CPen.h>

CMyComboBox::~CMyComboBox() {
  // DestroyWindow leads to PostNcDestroy, which would delete this object again while it is being
  // destroyed if the flag stayed set.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
}

void CMyComboBox::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

void CMyComboBox::PrintDoc(CDC* pDC, CRect rc, float, float) {
  if (!pDC) return;
  pDC->SetBkMode(TRANSPARENT);
  if (m_hWnd && (GetStyle() & WS_BORDER)) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = pDC->SelectObject(&pen);
    pDC->Rectangle(&rc);
    pDC->SelectObject(old);
  }
  CString text;
  // Without a window the text stays empty, so nothing visible is written.
  if (m_hWnd) GetWindowText(text);
  pDC->SetTextColor(RGB(0, 0, 0));
  pDC->TextOut(rc.left, rc.top, text);
}

void CMyComboBox::PrintReport(CDC* pDC, CPrintInfo*, CRect) {
  // The client and frame flags too: with the visibility check alone the control paints nothing.
  if (m_hWnd)
    SendMessage(WM_PRINT, (WPARAM)(pDC ? pDC->GetSafeHdc() : nullptr),
                PRF_CHECKVISIBLE | PRF_CLIENT | PRF_NONCLIENT);
}

void CMyComboBox::OnSetFocus(CWnd*) {
  // The focus report only: the control's own focus handling is left out on purpose.
  if (!m_bForLink) NotifyItemOwnerId(this, RM_ITEMFOCUS);
}

void CMyComboBox::OnKillFocus(CWnd* pNewWnd) {
  CComboBox::OnKillFocus(pNewWnd);
  if (m_bForLink) return;
  ResetDrag();
  NotifyItemOwnerId(this, RM_ITEMKILLFOCUS);
}

void CMyComboBox::OnLButtonDown(UINT nFlags, CPoint pt) {
  if (m_bForLink) return;
  if (m_bDesign)
    DragPress(this, pt);
  else
    ResetDrag();
  CComboBox::OnLButtonDown(nFlags, pt);
}

void CMyComboBox::OnLButtonUp(UINT nFlags, CPoint pt) {
  if (m_bForLink) return;
  // In design mode the release reports the focus once more, this time with the key flags of the
  // click.
  if (m_bDesign) NotifyItemOwnerId(this, RM_ITEMFOCUS, nFlags);
  CComboBox::OnLButtonUp(nFlags, pt);
}

void CMyComboBox::OnMouseMove(UINT nFlags, CPoint pt) {
  if (!m_bForLink) CComboBox::OnMouseMove(nFlags, pt);
}

void CMyComboBox::OnSize(UINT nType, int cx, int cy) {
  if (m_bForLink) return;
  CComboBox::OnSize(nType, cx, cy);
  NotifyItemOwnerId(this, RM_ITEMSIZE);
}

void CMyComboBox::OnMoving(UINT nSide, LPRECT lpRect) {
  CComboBox::OnMoving(nSide, lpRect);
  DragMoving();
}

void CMyComboBox::OnMove(int x, int y) {
  CComboBox::OnMove(x, y);
  DragMoved(this, m_bDesign);
}
