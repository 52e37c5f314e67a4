#include "PlainItemWnd.h"

#include <report/ReportCtrl.h>
#include <richedit/RichEditMessages.h>
#include <ui/CPaintDC.h>
#include <ui/CScrollBar.h>

CPlainItemWnd::~CPlainItemWnd() {
  // Deleted directly: the window goes now and must not delete this object a second time.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
}

LRESULT CPlainItemWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == EM_SETBKGNDCOLOR) {
    COLORREF old = m_crBack;
    // As with a rich edit control, a nonzero wParam asks for the system colour, here white, and
    // the old colour is the result.
    m_crBack = wParam ? RGB(255, 255, 255) : (COLORREF)lParam;
    Invalidate();
    return old;
  }
  // Only the one-pixel border is taken off. The default handling would also reserve room for the
  // WS_VSCROLL bar, which belongs to the list.
  if (msg == WM_NCCALCSIZE && wParam && m_bListScroll) {
    RECT& rc = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    if (GetStyle() & WS_BORDER) {
      rc.left += 1;
      rc.top += 1;
      rc.right -= 1;
      rc.bottom -= 1;
    }
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

void CPlainItemWnd::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, m_crBack);
  CString text;
  GetWindowText(text);
  if (!text.IsEmpty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &rc, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  }
}

void CPlainItemWnd::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  if (CWnd* owner = GetOwner()) owner->SendMessage(RM_ITEMFOCUS, GetDlgCtrlID(), 0);
}

void CPlainItemWnd::OnKillFocus(CWnd* pNewWnd) {
  CWnd::OnKillFocus(pNewWnd);
  if (CWnd* owner = GetOwner()) owner->SendMessage(RM_ITEMKILLFOCUS, GetDlgCtrlID(), 0);
}

void CPlainItemWnd::OnLButtonDown(UINT nFlags, CPoint pt) {
  // A plain window does not get the focus from a click by itself; this call leads to OnSetFocus
  // and so to the owner's notice.
  SetFocus();
  CWnd::OnLButtonDown(nFlags, pt);
}

void CPlainItemWnd::OnDestroy() {
  // The companion scroll bar is a child of the canvas, so it would outlive the edit box.
  if (m_pScrollBar) {
    m_pScrollBar->DestroyWindow();
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
  }
  CWnd::OnDestroy();
}

void CPlainItemWnd::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}
