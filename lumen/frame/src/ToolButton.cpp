// The owner-drawn tool button: drawing from its button info, tooltip, menu zone, mouse flags.
#include <frame/ToolButton.h>

#include <gdi/Gdi.h>
#include <store/TextHelpers.h>
#include <ui/Ui.h>

// Draws an owner-drawn button and tracks the mouse over it; the look and the mouse state live in a
// CVqButtonInfo that SetInfo attaches and the button does not delete. Mouse and focus handlers
// write flags into that info and invalidate the window; DrawItem then takes one state from it and
// paints colour, image, icon and text into an off-screen bitmap. The slices computed here keep the
// end caps of a background image in proportion while its middle is tiled. The menu strip depends
// on the client size, so it is set again on a resize and with each tooltip text.
std::vector<VqSliceBlit> VqButtonBackgroundSlices(int W, int H, int bgw, int bgh, int dw, int dh) {
  std::vector<VqSliceBlit> out;
  if (W <= 0 || H <= 0) return out;
  auto add = [&out](int sx, int sy, int sw, int sh, int dx, int dy, int dwid, int dhei) {
    // Both rectangles hold x, y, width and height, so right and bottom are sizes here, as
    // StretchBlt wants them.
    out.push_back(VqSliceBlit{CRect(sx, sy, sw, sh), CRect(dx, dy, dwid, dhei)});
  };
  // Side caps win over top and bottom caps when both are given, and need at least one column left
  // between them.
  if (bgw >= 1 && W - 2 * bgw >= 1) {
    int e = dh * bgw / H;
    int t = dh * (W - 2 * bgw) / H;
    add(0, 0, bgw, H, 0, 0, e, dh);
    // Image 30 by 20 with caps of 10 on a button 100 by 40: e = 20, t = 20, q = 3, so tiles start
    // at 20, 40, 60 and 80. The loop includes q to cover a remainder; the right cap, added last,
    // paints over the surplus. A tile width rounded down to 0 gives -1 and no tiles.
    int q = t != 0 ? (dw - 2 * e) / t : -1;
    if (q >= 0)
      for (int i = 0; i <= q; ++i) add(bgw, 0, W - 2 * bgw, H, e + i * t, 0, t, dh);
    add(W - bgw, 0, bgw, H, dw - e, 0, e, dh);
  } else if (bgh >= 1 && H - 2 * bgh >= 1) {
    int e = dw * bgh / W;
    int t = dw * (H - 2 * bgh) / W;
    add(0, 0, W, bgh, 0, 0, dw, e);
    int q = t != 0 ? (dh - 2 * e) / t : -1;
    if (q >= 0)
      for (int i = 0; i <= q; ++i) add(0, bgh, W, H - 2 * bgh, 0, e + i * t, dw, t);
    add(0, H - bgh, W, bgh, 0, dh - e, dw, e);
  } else {
    add(0, 0, W, H, 0, 0, dw, dh);
  }
  return out;
}

namespace {

// Returns true only for sizes above zero, which the slice computation later divides by.
bool BitmapSize(HBITMAP bmp, int& w, int& h) {
  BITMAP info{};
  if (!bmp || !::GetObject(bmp, sizeof info, &info)) return false;
  w = info.bmWidth;
  h = info.bmHeight;
  return w > 0 && h > 0;
}

}  // namespace

CVqButton::CVqButton() {}

CVqButton::~CVqButton() {
  // The tooltip goes first, while the button window it is attached to still exists.
  if (m_bToolTip && m_toolTip.m_hWnd) m_toolTip.DestroyWindow();
  if (m_hWnd) DestroyWindow();
}

void CVqButton::Changed() {
  // No background erase is needed: DrawItem copies a full client-sized bitmap over the window.
  if (m_hWnd) Invalidate(FALSE);
}

void CVqButton::SetInfo(CVqButtonInfo* info) {
  m_pInfo = info;
  // Without a window just the pointer is kept; the tip and the menu strip need a call made after
  // creation.
  if (m_hWnd && info) SetToolTipText(info->ToolTip);
  Changed();
}

void CVqButton::SetToolTipText(CString text) {
  SetMenuRect();
  if (text.IsEmpty() || !m_hWnd) return;
  // Button texts carry a line break as the two characters backslash and n.
  text.Replace("\\n", "\n");
  if (!m_bToolTip) {
    if (!m_toolTip.Create(this)) return;
    m_bToolTip = TRUE;
    // A tooltip control breaks lines only once a maximum width is set.
    m_toolTip.SetMaxTipWidth(2000);
    if (m_pInfo && m_pInfo->Down.m_font.m_pSharedFont) m_toolTip.SetFont(m_pInfo->Down.m_font.m_pSharedFont);
    m_toolTip.SetDelayTime(TTDT_INITIAL, 10);
  }
  // One tool for the whole button, its text replaced each time.
  m_toolTip.DelTool(this);
  m_toolTip.AddTool(this, text);
  m_toolTip.Activate(TRUE);
}

void CVqButton::SetMenuRect() {
  // The strip is kept in client coordinates at the right edge: a client width of 100 and BGW 12
  // give 88 to 100. OnLButtonDown tests the click against it.
  if (!m_pInfo || !m_hWnd || m_pInfo->Menu.IsEmpty()) return;
  int width = 0;
  if (m_pInfo->BGW > 0)
    width = m_pInfo->BGW;
  else if (m_pInfo->BGH > 0)
    width = m_pInfo->BGH;
  else
    return;
  CRect rc;
  GetClientRect(&rc);
  rc.left = rc.right - width;
  m_pInfo->m_rcMenu = rc;
}

void CVqButton::DrawBGColor(CDC* dc, const CRect& rc, CVqButtonInfo*, CVqButtonInfoStatus* state) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, state->BGColor);
  HBRUSH brush = ::CreateSolidBrush(state->BGColor);
  // The old pen and brush are selected back before deletion, because GDI objects should not be
  // deleted while a DC still holds them.
  HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, brush);
  ::Rectangle(dc->m_hDC, rc.left, rc.top, rc.right, rc.bottom);
  ::SelectObject(dc->m_hDC, oldPen);
  ::SelectObject(dc->m_hDC, oldBrush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
}

void CVqButton::DrawBGImage(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state) {
  HBITMAP bmp = state->GetBGImage();
  int W = 0, H = 0;
  if (BitmapSize(bmp, W, H)) {
    HDC src = ::CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = ::SelectObject(src, bmp);
    for (const VqSliceBlit& b :
         VqButtonBackgroundSlices(W, H, info->BGW, info->BGH, rc.Width(), rc.Height()))
      ::StretchBlt(dc->m_hDC, rc.left + b.dest.left, rc.top + b.dest.top, b.dest.right, b.dest.bottom, src,
                   b.source.left, b.source.top, b.source.right, b.source.bottom, SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
  }
  // The bitmap belongs to the caller of GetBGImage, so it is deleted here even when its size could
  // not be read.
  if (bmp) ::DeleteObject(bmp);
}

void CVqButton::DrawIcon(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state) {
  CRect icon = info->GetIconRect(rc);
  if (icon.IsRectEmpty() || icon.IsRectNull()) return;
  // Icon files (.ico) have no loader on this platform (GetIcon gives NULL): bitmaps are drawn.
  HBITMAP bmp = state->GetIconBmp();
  int W = 0, H = 0;
  if (BitmapSize(bmp, W, H)) {
    HDC src = ::CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = ::SelectObject(src, bmp);
    // With a background colour given, icon pixels of that colour are left out and the button shows
    // through.
    if (!info->IconBGColor.IsEmpty())
      ::TransparentBlt(dc->m_hDC, icon.left, icon.top, icon.Width(), icon.Height(), src, 0, 0, W, H,
                       ParseColor(info->IconBGColor));
    else
      ::StretchBlt(dc->m_hDC, icon.left, icon.top, icon.Width(), icon.Height(), src, 0, 0, W, H, SRCCOPY);
    ::SelectObject(src, old);
    ::DeleteDC(src);
  }
  if (bmp) ::DeleteObject(bmp);
}

void CVqButton::DrawTextA(CDC* dc, const CRect& rc, CVqButtonInfo* info, CVqButtonInfoStatus* state) {
  if (info->Title.IsEmpty()) return;
  HDC hdc = dc->m_hDC;
  HGDIOBJ oldFont = nullptr;
  if (state->m_font.m_pSharedFont) oldFont = ::SelectObject(hdc, state->m_font.m_pSharedFont->m_hObject);
  COLORREF oldColor = ::SetTextColor(hdc, state->TextColor);
  int oldMode = ::SetBkMode(hdc, TRANSPARENT);
  // Measured after the font is selected, since the extent depends on it; GetTextRect places the
  // text from this size.
  SIZE size{0, 0};
  ::GetTextExtentPoint32(hdc, info->Title, info->Title.GetLength(), &size);
  CRect at = info->GetTextRect(rc, CSize(size.cx, size.cy));
  ::TextOut(hdc, at.left, at.top, info->Title, info->Title.GetLength());
  ::SetBkMode(hdc, oldMode);
  ::SetTextColor(hdc, oldColor);
  if (oldFont) ::SelectObject(hdc, oldFont);
}

void CVqButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  HDC mem = ::CreateCompatibleDC(dis->hDC);
  HBITMAP bmp = ::CreateCompatibleBitmap(dis->hDC, rc.Width(), rc.Height());
  HGDIOBJ old = ::SelectObject(mem, bmp);
  CDC dc;
  dc.Attach(mem);
  if (m_pInfo) {
    CVqButtonInfoStatus* state = m_pInfo->GetButtonInfoStatus();
    // Order matters: each layer is painted over the one before, and the focus frame comes last.
    DrawBGColor(&dc, rc, m_pInfo, state);
    DrawBGImage(&dc, rc, m_pInfo, state);
    DrawIcon(&dc, rc, m_pInfo, state);
    DrawTextA(&dc, rc, m_pInfo, state);
    if (m_pInfo->Selected) {
      CRect focus = rc;
      focus.DeflateRect(2, 2);
      ::DrawFocusRect(mem, &focus);
    }
  }
  ::BitBlt(dis->hDC, 0, 0, rc.Width(), rc.Height(), mem, 0, 0, SRCCOPY);
  // Detached so that the CDC wrapper does not delete the memory DC, which is deleted by hand
  // below.
  dc.Detach();
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
}

LRESULT CVqButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEHOVER) {
    OnMouseHover();
    return 0;
  }
  if (msg == WM_MOUSELEAVE) {
    OnMouseLeave();
    return 0;
  }
  return CButton::WindowProc(msg, wParam, lParam);
}

void CVqButton::OnMouseMove(UINT flags, CPoint pt) {
  if (!m_bTracking) {
    // Tracking is one-shot, so it is requested once per entry and again after OnMouseLeave clears
    // the flag. The hover time of 1 ms makes the hover come almost at once.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  if (m_bToolTip) {
    if (const MSG* cur = GetCurrentMessage()) {
      MSG copy = *cur;
      m_toolTip.RelayEvent(&copy);
    }
  }
  CButton::OnMouseMove(flags, pt);
}

void CVqButton::OnMouseHover() {
  if (!m_pInfo) return;
  m_pInfo->m_bHover = 1;
  CWnd* parent = GetParent();
  // A tool window parent shows the tip text as its caption while the mouse is over the button.
  if (parent && (parent->GetExStyle() & WS_EX_TOOLWINDOW)) parent->SetWindowText(m_pInfo->ToolTip);
  Changed();
}

void CVqButton::OnMouseLeave() {
  m_bTracking = FALSE;
  if (!m_pInfo) return;
  m_pInfo->m_bHover = 0;
  CWnd* parent = GetParent();
  if (parent && (parent->GetExStyle() & WS_EX_TOOLWINDOW)) parent->SetWindowText("");
  Changed();
}

void CVqButton::OnLButtonDown(UINT flags, CPoint pt) {
  if (m_pInfo) {
    // Set before the base call, because the click is reported to the parent from the button's own
    // processing on release and the handler may read these flags.
    m_pInfo->m_nClickKind = 0;
    m_pInfo->m_bPressed = 1;
    m_pInfo->m_bMenuHit = m_pInfo->m_rcMenu.PtInRect(pt) ? 1 : 0;
    Changed();
  }
  CButton::OnLButtonDown(flags, pt);
}

void CVqButton::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_pInfo) {
    m_pInfo->m_nClickKind = 0;
    m_pInfo->m_bPressed = 0;
    Changed();
  }
  CButton::OnLButtonUp(flags, pt);
}

void CVqButton::OnLButtonDblClk(UINT flags, CPoint pt) {
  if (m_pInfo) m_pInfo->m_nClickKind = 0;
  CButton::OnLButtonDblClk(flags, pt);
}

void CVqButton::OnRButtonDown(UINT flags, CPoint pt) {
  if (m_pInfo) m_pInfo->m_nClickKind = 1;
  // A standard button reports no right click, so the command is posted here. Notification code 0
  // equals BN_CLICKED; m_nClickKind tells the receiver it was the right button (1) or its double
  // click (2).
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
  CButton::OnRButtonDown(flags, pt);
}

void CVqButton::OnRButtonDblClk(UINT flags, CPoint pt) {
  if (m_pInfo) m_pInfo->m_nClickKind = 2;
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), 0);
  CButton::OnRButtonDblClk(flags, pt);
}

void CVqButton::OnSetFocus(CWnd* oldWnd) {
  CButton::OnSetFocus(oldWnd);
  if (m_pInfo) m_pInfo->m_bFocus = 1;
  Changed();
}

void CVqButton::OnKillFocus(CWnd* newWnd) {
  CButton::OnKillFocus(newWnd);
  if (m_pInfo) m_pInfo->m_bFocus = 0;
  Changed();
}

void CVqButton::OnSize(UINT type, int cx, int cy) {
  CButton::OnSize(type, cx, cy);
  SetMenuRect();
}
