/*
 * Paints a dialog's background off screen and shows an arrow button on one edge while the mouse is
 * over the dialog. OnSize works out the button's rectangle, so a changed position or size member
 * counts only from the next WM_SIZE. OnMouseMove asks Windows for hover and leave messages;
 * WindowProc turns them into m_bHover and invalidates the button, and OnPaint then draws or omits
 * the arrow. A click in the rectangle flips m_nEdgeState and calls the virtual OnEdgeButton.
 */
#include <widgets/GradientDialog.h>

#include <base/Library.h>
#include <gdi/CBitmap.h>
#include <ui/CPaintDC.h>

CGradientDialog::CGradientDialog() { LoadGradientFill(); }

CGradientDialog::CGradientDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  LoadGradientFill();
}

CGradientDialog::~CGradientDialog() {
  // m_pfnGradientFill points into this library, so it must stay loaded as long as the dialog can
  // paint.
  if (m_hMsimg32) ::FreeLibrary(m_hMsimg32);
}

// If the library or the function is not found, the pointer stays null and FillGradient paints only
// the solid middle band.
void CGradientDialog::LoadGradientFill() {
  m_hMsimg32 = ::LoadLibrary("msimg32.dll");
  if (m_hMsimg32)
    m_pfnGradientFill = reinterpret_cast<GradientFillFn>(::GetProcAddress(m_hMsimg32, "GradientFill"));
}

void CGradientDialog::OnEdgeButton(int, int) {}

void CGradientDialog::FillGradient(CDC* dc, LPCRECT rc, COLORREF edge, COLORREF centre, int type) {
  if (!dc || !rc) return;
  if (type <= 0 || edge == centre) {
    dc->FillSolidRect(rc, centre);
    return;
  }
  if (type != 1 && type != 2) return;
  const bool down = type == 1;
  const int end = down ? rc->bottom : rc->right;
  // Thirds are measured from 0, which fits the client rectangle OnPaint passes. For a height of
  // 100 the gradients cover 0 to 33 and 66 to 100; the solid band, 33 to 67, is laid last and
  // covers row 66.
  const int third = end / 3, twoThirds = 2 * end / 3;
  auto vertex = [](LONG x, LONG y, COLORREF c) {
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    // TRIVERTEX takes 16-bit channels, so the 8-bit value goes into the high byte: 90 becomes
    // 23040.
    v.Red = (COLOR16)(GetRValue(c) << 8);
    v.Green = (COLOR16)(GetGValue(c) << 8);
    v.Blue = (COLOR16)(GetBValue(c) << 8);
    v.Alpha = 0;
    return v;
  };
  auto gradient = [&](int from, int to, COLORREF a, COLORREF b) {
    if (!m_pfnGradientFill) return;
    TRIVERTEX v[2];
    if (down) {
      v[0] = vertex(rc->left, from, a);
      v[1] = vertex(rc->right, to, b);
    } else {
      v[0] = vertex(from, rc->top, a);
      v[1] = vertex(to, rc->bottom, b);
    }
    // Names vertices 0 and 1 as the upper left and lower right corners.
    GRADIENT_RECT r{0, 1};
    m_pfnGradientFill(dc->GetSafeHdc(), v, 2, &r, 1, down ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  };
  const int start = down ? rc->top : rc->left;
  gradient(start, third, edge, centre);
  gradient(twoThirds, end, centre, edge);
  RECT band = *rc;
  if (down) {
    band.top = third;
    band.bottom = end - third;
  } else {
    band.left = third;
    band.right = end - third;
  }
  dc->FillSolidRect(&band, centre);
}

RECT CGradientDialog::EdgeButtonRect(int position, int size, int cx, int cy) {
  // With size 39 the depth is 13; on the right edge of a 300 by 200 client that gives (287, 80,
  // 300, 119).
  const int L = size, D = L / 3;
  const int y = (cy - L) / 2, x = (cx - L) / 2;
  switch (position) {
    case 0:
      return RECT{0, y, D, y + L};
    case 1:
      return RECT{x, 0, x + L, D};
    case 2:
      return RECT{cx - D, y, cx, y + L};
    case 3:
      return RECT{x, cy - D, x + L, cy};
    default:
      return RECT{0, 0, 0, 0};
  }
}

UINT CGradientDialog::EdgeArrowDirection(int position, int state) {
  // In state 0 the arrow points into the dialog, in state 1 towards its edge.
  static const UINT kWay[4][2] = {{DFCS_SCROLLRIGHT, DFCS_SCROLLLEFT},
                                  {DFCS_SCROLLDOWN, DFCS_SCROLLUP},
                                  {DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT},
                                  {DFCS_SCROLLUP, DFCS_SCROLLDOWN}};
  if (position < 0 || position > 3) return DFCS_SCROLLUP;
  return kWay[position][state ? 1 : 0];
}

BOOL CGradientDialog::PreTranslateMessage(MSG* msg) {
  // Escape reaches the dialog as key code 0, so the dialog manager never cancels on it.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) msg->wParam = 0;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CGradientDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEHOVER) {
    if (!m_bHover) {
      m_bHover = TRUE;
      InvalidateRect(&m_rcEdgeButton, FALSE);
    }
    return 0;
  }
  if (msg == WM_MOUSELEAVE) {
    // Windows ends the tracking with this message, so the flag is cleared to let the next mouse
    // move ask for it again.
    m_bTracking = FALSE;
    if (m_bHover) {
      m_bHover = FALSE;
      InvalidateRect(&m_rcEdgeButton, FALSE);
    }
    return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CGradientDialog::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bmp);
  if (m_nGradient <= 0)
    mem.FillSolidRect(&client, m_crCentre);
  else
    FillGradient(&mem, &client, m_crEdge, m_crCentre, m_nGradient);
  if (m_bHover && !::IsRectEmpty(&m_rcEdgeButton)) {
    RECT r = m_rcEdgeButton;
    mem.DrawFrameControl(&r, DFC_SCROLL, EdgeArrowDirection(m_nEdgeButtonPos, m_nEdgeState) | DFCS_FLAT);
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected into a device context, and bmp is destroyed before
  // mem, so the old one goes back first.
  mem.SelectObject(old);
}

void CGradientDialog::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  m_rcEdgeButton = EdgeButtonRect(m_nEdgeButtonPos, m_nEdgeButtonSize, cx, cy);
  InvalidateRect(&m_rcEdgeButton, FALSE);
}

void CGradientDialog::OnMouseMove(UINT flags, CPoint pt) {
  if (!m_bTracking) {
    // The hover time of 1 millisecond brings the arrow up almost at once. A failed call leaves the
    // flag at 0, and the next move tries again.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  CDialog::OnMouseMove(flags, pt);
}

void CGradientDialog::OnLButtonDown(UINT flags, CPoint pt) {
  if (::PtInRect(&m_rcEdgeButton, pt)) {
    m_nEdgeState = m_nEdgeState ? 0 : 1;
    // The state is already flipped when the hook runs. An override must not delete the dialog,
    // because the base handler is still called on it afterwards.
    OnEdgeButton(m_nEdgeButtonPos, m_nEdgeState);
  }
  CDialog::OnLButtonDown(flags, pt);
}
