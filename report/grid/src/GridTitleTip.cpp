// CGridTitleTip: the pop-up showing a cut-off cell text in full.
#include <grid/GridTitleTip.h>

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <ui/CClientDC.h>

// Draws a cell's whole text in a pop-up over the cell when the text does not fit there. The
// constructor registers the window class, Create makes the hidden window, and Show measures,
// places and paints it and takes the mouse capture. Leaving the hover rectangle, a button press or
// a key press hides the tip again, and the message is posted on to the window underneath or to the
// parent, so the tip does not swallow input.
#define TITLETIP_CLASSNAME "ZTitleTip"

CGridTitleTip::CGridTitleTip()
    : m_pParentWnd(nullptr),
      m_bHaveLastLButtonDown(FALSE),
      m_dwLastLButtonDown(0),
      m_dwDblClickMsecs(::GetDoubleClickTime()) {
  WNDCLASS wc{};
  if (::GetClassInfo(nullptr, TITLETIP_CLASSNAME, &wc)) return;
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  // A class background given as a system colour has to be the colour index plus one.
  wc.hbrBackground = (HBRUSH)(UINT_PTR)(COLOR_INFOBK + 1);
  wc.lpszClassName = TITLETIP_CLASSNAME;
  ::RegisterClass(&wc);
}

CGridTitleTip::~CGridTitleTip() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CGridTitleTip::Create(CWnd* pParentWnd) {
  WNDCLASS wc{};
  if (!pParentWnd || !::GetClassInfo(nullptr, TITLETIP_CLASSNAME, &wc)) return FALSE;
  m_pParentWnd = pParentWnd;
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TITLETIP_CLASSNAME, nullptr, WS_BORDER | WS_POPUP,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr);
}

void CGridTitleTip::Show(CRect rectTitle, LPCTSTR lpszTitleText, int xoffset, LPRECT lpHoverRect,
                         const LOGFONT* lpLogFont, COLORREF crTextClr, COLORREF crBackClr) {
  // A tip already on screen is left alone, so repeated calls neither move nor repaint it.
  if (!::IsWindow(GetSafeHwnd()) || !m_pParentWnd || rectTitle.IsRectEmpty() || IsWindowVisible()) return;

  m_rectHover = lpHoverRect ? CRect(*lpHoverRect) : rectTitle;
  // PtInRect leaves out the right and bottom edges, so both grow by one to count as inside.
  m_rectHover.right++;
  m_rectHover.bottom++;
  m_pParentWnd->ClientToScreen(&m_rectHover);
  ScreenToClient(&m_rectHover);
  if (!CWnd::GetFocus()) return;

  m_pParentWnd->ClientToScreen(&rectTitle);
  CClientDC dc(this);
  const CString strTitle = CString(" ") + (lpszTitleText ? lpszTitleText : "") + " ";
  CFont font;
  CFont* pOldFont;
  if (lpLogFont && font.CreateFontIndirect(lpLogFont))
    pOldFont = dc.SelectObject(&font);
  else
    pOldFont = dc.SelectObject(m_pParentWnd->GetFont());
  CSize size = dc.GetTextExtent(strTitle);
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  // The overhang is the extra width of synthesised bold or italic fonts, which the text extent
  // does not contain.
  size.cx += tm.tmOverhang;

  // Shown only when the text does not fit where it stands.
  if (rectTitle.right - xoffset < rectTitle.left + 2 * xoffset + size.cx) {
    // With left 10, right 100, offset 4 and a text width of 85, the test reads 96 < 103, so the
    // tip is shown from 14 to 103.
    CRect rectDisplay(rectTitle.left + xoffset, rectTitle.top, rectTitle.left + xoffset + size.cx + xoffset,
                      rectTitle.bottom);
    SetWindowPos(&wndTop, rectDisplay.left, rectDisplay.top, rectDisplay.Width(), rectDisplay.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (crBackClr != CLR_DEFAULT) {
      CBrush backBrush(crBackClr);
      CRect clip;
      dc.GetClipBox(&clip);
      dc.FillRect(&clip, &backBrush);
    }
    if (crTextClr != CLR_DEFAULT) dc.SetTextColor(crTextClr);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(0, 0, strTitle);
    // With the capture, moves outside the tip still reach OnMouseMove, which can then hide it.
    SetCapture();
  }
  // The font is destroyed before the device context, so it must be deselected first.
  if (pOldFont) dc.SelectObject(pOldFont);
}

void CGridTitleTip::Hide() {
  if (!::IsWindow(GetSafeHwnd())) return;
  if (::GetCapture() == GetSafeHwnd()) ::ReleaseCapture();
  ShowWindow(SW_HIDE);
}

CWnd* CGridTitleTip::TargetAt(POINT screenPt, int* pHitTest) {
  CWnd* pWnd = CWnd::WindowFromPoint(screenPt);
  // On a button press the tip is still visible and would find itself, so the parent stands in for
  // it.
  if (!pWnd || pWnd == this) pWnd = m_pParentWnd;
  *pHitTest = pWnd ? (int)pWnd->SendMessage(WM_NCHITTEST, 0, MAKELONG(screenPt.x, screenPt.y)) : HTNOWHERE;
  return pWnd;
}

void CGridTitleTip::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_rectHover.PtInRect(point)) return;
  Hide();
  ClientToScreen(&point);
  int hittest = 0;
  CWnd* pWnd = TargetAt(point, &hittest);
  if (!pWnd) return;
  if (hittest == HTCLIENT) {
    // Client mouse messages carry client coordinates and non-client ones screen coordinates, so
    // only this branch converts the point.
    pWnd->ScreenToClient(&point);
    pWnd->PostMessage(WM_MOUSEMOVE, nFlags, MAKELONG(point.x, point.y));
  } else {
    pWnd->PostMessage(WM_NCMOUSEMOVE, (WPARAM)hittest, MAKELONG(point.x, point.y));
  }
}

BOOL CGridTitleTip::PreTranslateMessage(MSG* pMsg) {
  BOOL bDoubleClick = FALSE;
  switch (pMsg->message) {
    case WM_LBUTTONDOWN: {
      const DWORD dwTick = ::GetTickCount();
      // The window class has no CS_DBLCLKS style, so two plain presses arrive and the time between
      // them decides. The unsigned difference stays right when the tick count wraps round to zero.
      bDoubleClick = m_bHaveLastLButtonDown && dwTick - m_dwLastLButtonDown <= m_dwDblClickMsecs;
      m_bHaveLastLButtonDown = TRUE;
      m_dwLastLButtonDown = dwTick;
    }
      // fall through
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      CPoint point(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
      ClientToScreen(&point);
      int hittest = 0;
      CWnd* pWnd = TargetAt(point, &hittest);
      if (!pWnd) return TRUE;
      UINT message = pMsg->message;
      WPARAM wParam = pMsg->wParam;
      if (hittest == HTCLIENT) {
        pWnd->ScreenToClient(&point);
      } else {
        message = message == WM_LBUTTONDOWN   ? WM_NCLBUTTONDOWN
                  : message == WM_RBUTTONDOWN ? WM_NCRBUTTONDOWN
                                              : WM_NCMBUTTONDOWN;
        wParam = (WPARAM)hittest;
      }
      Hide();
      pWnd->PostMessage(bDoubleClick ? WM_LBUTTONDBLCLK : message, wParam, MAKELONG(point.x, point.y));
      return TRUE;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Hide();
      if (m_pParentWnd) m_pParentWnd->PostMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
      // TRUE stops the key from also being dispatched to the tip.
      return TRUE;
  }
  if (!CWnd::GetFocus()) {
    Hide();
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}
