/*
 * Draws a push button in six owner-drawn styles and keeps the mouse, selection and check state
 * that the drawing depends on. WindowProc turns mouse messages into flags, invalidates the window
 * and reports mouse activity to the parent as WM_TABBUTTON_MOUSE. The repaint arrives in DrawItem,
 * which picks font weight and text colour and hands over to PaintTab, PaintShape or PaintCheck by
 * style. PaintTab also stores the arrow's rectangle, against which WindowProc tests later clicks.
 */
#include <widgets/SkinButton.h>

#include <gdi/CBitmap.h>
#include <gdi/CBrush.h>
#include <gdi/CPen.h>

#include <algorithm>

namespace {

// One row per style; the painters give the columns their meaning. Styles 0 and 1 use column 0 for
// a selected tab, 1 for an unselected one and 3 for border lines. Style 4 uses 0, 1 and 2 for
// normal, disabled and hover, 3 and 4 for borders. Styles 2, 3 and 5 read just 0 and 2.
const COLORREF kFaceColours[6][5] = {
    {RGB(102, 153, 204), RGB(0, 51, 102), RGB(153, 204, 255), RGB(153, 204, 255), RGB(153, 204, 255)},
    {RGB(102, 153, 204), RGB(0, 51, 102), RGB(153, 204, 255), RGB(0, 102, 150), RGB(0, 102, 150)},
    {RGB(153, 204, 255), RGB(153, 204, 255), RGB(102, 153, 204), RGB(153, 204, 255), RGB(153, 204, 255)},
    {RGB(153, 204, 255), RGB(153, 204, 255), RGB(102, 153, 204), RGB(153, 204, 255), RGB(153, 204, 255)},
    {RGB(153, 204, 255), RGB(181, 181, 232), RGB(139, 227, 243), RGB(179, 217, 255), RGB(120, 147, 224)},
    {RGB(207, 223, 229), RGB(0, 51, 102), RGB(153, 204, 255), RGB(0, 102, 150), RGB(0, 102, 150)},
};
const COLORREF kTextColours[6][2] = {
    {RGB(204, 255, 204), RGB(255, 255, 255)}, {RGB(204, 255, 204), RGB(255, 255, 255)},
    {RGB(204, 255, 204), RGB(255, 255, 255)}, {RGB(204, 255, 204), RGB(255, 255, 255)},
    {RGB(204, 255, 204), RGB(255, 255, 255)}, {RGB(255, 255, 255), RGB(0, 0, 255)},
};
const COLORREF kShadow = RGB(64, 64, 64);
const COLORREF kDisabledFace = RGB(192, 192, 192);
const char kArrow[] = "▽";
const UINT kTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

void Fill(CDC& dc, const RECT& r, COLORREF c) { dc.FillSolidRect(&r, c); }

// Ellipses and rectangles of one colour, pen and brush alike.
class Solid {
 public:
  Solid(CDC& dc, COLORREF c) : dc_(dc), pen_(PS_SOLID, 1, c), brush_(c) {
    oldPen_ = dc.SelectObject(&pen_);
    oldBrush_ = dc.SelectObject(&brush_);
  }
  // The old pen and brush go back before pen_ and brush_ are destroyed, since GDI objects must not
  // be deleted while selected.
  ~Solid() {
    dc_.SelectObject(oldPen_);
    dc_.SelectObject(oldBrush_);
  }

 private:
  CDC& dc_;
  CPen pen_;
  CBrush brush_;
  CPen* oldPen_;
  CBrush* oldBrush_;
};

// A circle as wide as the height sits at each end, and a rectangle joins their centres: 100 by 30
// gives circles at 0-30 and 70-100 and a rectangle from 15 to 85. The clamp to 0 covers a shape
// narrower than it is high.
void Pill(CDC& dc, RECT r, COLORREF c) {
  Solid s(dc, c);
  int h = r.bottom - r.top;
  dc.Ellipse(r.left, r.top, r.left + h, r.bottom);
  dc.Ellipse(r.right - h, r.top, r.right, r.bottom);
  dc.FillSolidRect(r.left + h / 2, r.top, std::max(0, (int)(r.right - r.left) - h), h, c);
}

void RoundedRect(CDC& dc, RECT r, COLORREF c) {
  Solid s(dc, c);
  const int d = 20, k = 10;
  dc.Ellipse(r.left, r.top, r.left + d, r.top + d);
  dc.Ellipse(r.right - d, r.top, r.right, r.top + d);
  dc.Ellipse(r.left, r.bottom - d, r.left + d, r.bottom);
  dc.Ellipse(r.right - d, r.bottom - d, r.right, r.bottom);
  RECT a{r.left + k, r.top, r.right - k, r.bottom}, b{r.left, r.top + k, r.right, r.bottom - k};
  if (a.right > a.left) dc.FillSolidRect(&a, c);
  if (b.bottom > b.top) dc.FillSolidRect(&b, c);
}

}  // namespace

CSkinButton::CSkinButton() {
  m_font.strFaceName = "宋体";
  SetStyle(2);
}

CSkinButton::~CSkinButton() {
  if (m_hWnd) DestroyWindow();
}

// Loads both palettes of the style, so colours given to SetColors earlier are lost; call that
// afterwards. A style outside 0 to 5 changes nothing.
void CSkinButton::SetStyle(int style) {
  if (style < 0 || style > 5) return;
  m_nStyle = style;
  std::copy(kFaceColours[style], kFaceColours[style] + 5, m_crFace);
  std::copy(kTextColours[style], kTextColours[style] + 2, m_crText);
  if (m_hWnd) {
    ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
    Invalidate();
  }
}

void CSkinButton::SetColors(const COLORREF colors[5]) {
  std::copy(colors, colors + 5, m_crFace);
  if (m_hWnd) ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

void CSkinButton::GetColors(COLORREF colors[5]) const { std::copy(m_crFace, m_crFace + 5, colors); }

// Weight is a parameter so that DrawItem can use bold without touching m_font. The caller owns the
// font and must delete it.
HFONT CSkinButton::MakeFont(int weight) const {
  return ::CreateFont(m_font.nHeight, 0, 0, m_font.nOrientation, weight, (BYTE)m_font.bItalic,
                      (BYTE)m_font.bUnderline, (BYTE)m_font.bStrikeOut, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, m_font.strFaceName);
}

// Text extent plus 30 and 8 pixels, so a 40 by 16 text gives 70 by 24; {-1, -1} without a window.
// The weight of m_font is used, so the result does not change when the painted text turns bold.
SIZE CSkinButton::GetSize() {
  HDC hdc = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
  if (!hdc) return SIZE{-1, -1};
  HFONT font = MakeFont(m_font.nWeight);
  HGDIOBJ old = ::SelectObject(hdc, font);
  CString text;
  GetWindowText(text);
  SIZE sz{0, 0};
  ::GetTextExtentPoint32(hdc, text, text.GetLength(), &sz);
  ::SelectObject(hdc, old);
  ::DeleteObject(font);
  ::ReleaseDC(m_hWnd, hdc);
  m_sizeText = SIZE{sz.cx + 30, sz.cy + 8};
  return m_sizeText;
}

void CSkinButton::SetSelected(int selected) {
  m_bSelected = selected;
  if (m_hWnd) ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

void CSkinButton::ShowArrow(int show) {
  m_bShowArrow = show;
  if (m_hWnd) Invalidate();
}

// Wraps n into the states of the mode: three for mode 1, two for modes 0 and 2, and 0 for any
// other mode. The second modulo handles negatives: n = -1 with m = 3 gives -1, then 2.
int CSkinButton::CheckStateFor(int mode, int n) {
  int m = mode == 1 ? 3 : (mode == 0 || mode == 2) ? 2 : 0;
  if (!m) return 0;
  return ((n % m) + m) % m;
}

void CSkinButton::SetCheck(int n) {
  m_nCheck = CheckStateFor(m_nCheckMode, n);
  if (!m_hWnd) return;
  SendMessage(BM_SETCHECK, (WPARAM)m_nCheck);
  SendMessage(BM_SETSTATE, m_nCheck != 0);
  Invalidate();
}

BOOL CSkinButton::DrawBitmap(CDC* dc, int id, RECT box, COLORREF transparent) {
  if (id == 0 || !dc) return FALSE;
  HBITMAP bmp = (HBITMAP)::LoadImage(nullptr, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
  if (!bmp) return FALSE;
  BOOL ok = DrawBitmap(dc, bmp, box, transparent);
  ::DeleteObject(bmp);
  return ok;
}

// Scales the picture to the box with its proportions kept and centres it. A 20 by 10 picture in a
// 40 by 40 box compares 800 with 400, so the width decides: the height becomes 20 and the top
// moves down 10. The products are 64-bit to keep them from overflowing.
BOOL CSkinButton::DrawBitmap(CDC* dc, HBITMAP bitmap, RECT box, COLORREF transparent) {
  if (!dc || !bitmap) return FALSE;
  BITMAP info{};
  if (!::GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return FALSE;
  const int bw = info.bmWidth, bh = info.bmHeight;
  int boxW = box.right - box.left, boxH = box.bottom - box.top;
  RECT to;
  // An empty box means natural size, placed at its top left corner.
  if (boxW <= 0 || boxH <= 0) {
    to = RECT{box.left, box.top, box.left + bw, box.top + bh};
  } else if ((long long)bw * boxH > (long long)bh * boxW) {
    int h = (int)((long long)bh * boxW / bw);
    to = RECT{box.left, box.top + (boxH - h) / 2, box.right, box.top + (boxH - h) / 2 + h};
  } else {
    int w = (int)((long long)bw * boxH / bh);
    to = RECT{box.left + (boxW - w) / 2, box.top, box.left + (boxW - w) / 2 + w, box.bottom};
  }
  // Leaving out the transparent colour while stretching gives what the mask-AND, bitmap-OR pair
  // gives, without changing the caller's bitmap.
  HDC src = ::CreateCompatibleDC(dc->GetSafeHdc());
  HGDIOBJ old = ::SelectObject(src, bitmap);
  ::TransparentBlt(dc->GetSafeHdc(), to.left, to.top, to.right - to.left, to.bottom - to.top, src, 0, 0, bw,
                   bh, transparent);
  ::SelectObject(src, old);
  ::DeleteDC(src);
  return TRUE;
}

BOOL CSkinButton::PreTranslateMessage(MSG* msg) { return CButton::PreTranslateMessage(msg); }

void CSkinButton::Report(UINT mouseMsg) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_TABBUTTON_MOUSE, mouseMsg, m_nTabIndex);
}

LRESULT CSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      Report(msg);
      // One request serves until the mouse leaves; a failed one leaves the flag FALSE and is
      // retried on the next move. The hover time is 1 ms, so hover sets in almost at once.
      if (!m_bTracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&tme);
      }
      break;
    }
    case WM_MOUSEHOVER:
      if (!m_bHover) {
        m_bHover = TRUE;
        Invalidate();
      }
      return 0;
    case WM_MOUSELEAVE:
      m_bTracking = FALSE;
      m_bPressed = FALSE;
      if (m_bHover) {
        m_bHover = FALSE;
        Invalidate();
      }
      return 0;
    case WM_LBUTTONDOWN:
      // The parent hears of the press first, so it can switch tabs before the arrow's menu request
      // arrives.
      Report(WM_LBUTTONDOWN);
      if (m_bShowArrow && ::PtInRect(&m_rcArrow, pt)) {
        // A menu request: no press, no click.
        Report(WM_RBUTTONDOWN);
        return 0;
      }
      if (!m_bPressed) {
        m_bPressed = TRUE;
        Invalidate();
      }
      if (m_nStyle == 5) SetCheck(GetCheck() + 1);
      break;
    case WM_LBUTTONDBLCLK:
      // Reported only: a double-click is one click and cycles a check once.
      Report(msg);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      Report(msg);
      break;
    // Focus gained is reported as a button release, after CButton has handled it, so that a parent
    // acting on releases also reacts to the keyboard.
    case WM_SETFOCUS: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      Report(WM_LBUTTONUP);
      return r;
    }
    default:
      break;
  }
  return CButton::WindowProc(msg, wParam, lParam);
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (client.Width() <= 0 || client.Height() <= 0) return;
  CDC target;
  // The DC is borrowed from the draw request, so Detach at the end keeps target from deleting it.
  target.Attach(dis->hDC);
  CDC mem;
  mem.CreateCompatibleDC(&target);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&target, client.Width(), client.Height());
  CBitmap* oldBmp = mem.SelectObject(&bmp);

  CString text;
  GetWindowText(text);
  int weight = m_font.nWeight;
  bool highlighted;
  // Tab styles 0 and 1 follow the selection; the others are highlighted by hover or focus, and
  // style 5 keeps its font weight.
  if (m_nStyle == 0 || m_nStyle == 1) {
    if (m_bSelected) weight = 700;
    highlighted = m_bSelected != 0;
  } else {
    if (m_bHover && m_nStyle <= 4) weight = 700;
    highlighted = m_bHover || (SendMessage(BM_GETSTATE) & BST_FOCUS);
  }
  HFONT font = MakeFont(weight);
  HGDIOBJ oldFont = ::SelectObject(mem.GetSafeHdc(), font);
  mem.SetBkMode(TRANSPARENT);
  COLORREF textColour = m_crText[highlighted ? 0 : 1];
  mem.SetTextColor(textColour);

  if (m_nStyle == 2 || m_nStyle == 3)
    PaintShape(mem, client, text, textColour);
  else if (m_nStyle == 5)
    PaintCheck(mem, client, text, textColour);
  else
    PaintTab(mem, client, text, textColour);

  target.BitBlt(dis->rcItem.left, dis->rcItem.top, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  ::SelectObject(mem.GetSafeHdc(), oldFont);
  ::DeleteObject(font);
  mem.SelectObject(oldBmp);
  target.Detach();
}

// Borders come from filling ever smaller rectangles over each other. In styles 0 and 1 the
// selected and unselected branches shrink rc by the same total, so the text does not move on
// selection; an unselected tab gains a line in F[3] next to its border.
void CSkinButton::PaintTab(CDC& dc, RECT rc, const CString& text, COLORREF) {
  const COLORREF* F = m_crFace;
  Fill(dc, rc, m_crBack);
  if (m_nStyle == 0) {
    Fill(dc, rc, F[3]);
    rc.top += 1;
    Fill(dc, rc, F[0]);
    if (m_bSelected) {
      rc.right -= 2;
      rc.bottom -= 2;
      Fill(dc, rc, F[0]);
    } else {
      rc.right -= 2;
      rc.bottom -= 1;
      Fill(dc, rc, F[3]);
      rc.bottom -= 1;
      Fill(dc, rc, F[1]);
    }
  } else if (m_nStyle == 1) {
    Fill(dc, rc, F[3]);
    rc.bottom -= 1;
    Fill(dc, rc, F[0]);
    if (m_bSelected) {
      rc.left += 2;
      rc.top += 2;
      Fill(dc, rc, F[0]);
    } else {
      rc.left += 2;
      rc.top += 1;
      Fill(dc, rc, F[3]);
      rc.top += 1;
      Fill(dc, rc, F[1]);
    }
  } else {
    Fill(dc, rc, F[4]);
    rc.right -= 2;
    rc.bottom -= 2;
    Fill(dc, rc, F[3]);
    rc.left += 2;
    rc.top += 2;
    Fill(dc, rc, !IsWindowEnabled() ? F[1] : m_bHover ? F[2] : F[0]);
  }
  RECT textRc = rc;
  // The picture gets the width the text leaves: with 100 inside and a 40 wide text, 100 - 48 = 52.
  // White counts as transparent, and the text starts at the picture's right edge.
  if (m_nBitmapID) {
    int textW = text.IsEmpty() ? 0 : dc.GetTextExtent(text).cx + 8;
    RECT box = rc;
    box.right = std::max(box.left, (int)rc.right - textW);
    if (DrawBitmap(&dc, m_nBitmapID, box, RGB(255, 255, 255))) textRc.left = box.right;
  }
  dc.DrawText(text, &textRc, kTextFormat);
  if (m_bShowArrow) {
    CString arrow(kArrow);
    int aw = dc.GetTextExtent(arrow).cx;
    RECT box{textRc.right - aw, textRc.top, textRc.right, textRc.bottom};
    dc.DrawText(arrow, &box, kTextFormat);
    m_rcArrow = box;
  }
}

void CSkinButton::PaintShape(CDC& dc, RECT rc, const CString& text, COLORREF) {
  Fill(dc, rc, m_crBack);
  // The face gives up 3 pixels at the right and bottom, where the shadow shows: 80 by 30 gives a
  // 77 by 27 face and a shadow from (3, 3) to (80, 30).
  RECT r{rc.left, rc.top, rc.right - 3, rc.bottom - 3};
  // Pressed wins over disabled, disabled over hover.
  COLORREF face = m_bPressed           ? m_crFace[2]
                  : !IsWindowEnabled() ? kDisabledFace
                  : m_bHover           ? m_crFace[2]
                                       : m_crFace[0];
  RECT shadow{r.left + 3, r.top + 3, r.right + 3, r.bottom + 3};
  if (m_nStyle == 2) {
    Pill(dc, shadow, kShadow);
    Pill(dc, r, face);
  } else {
    RoundedRect(dc, shadow, kShadow);
    RoundedRect(dc, r, face);
  }
  RECT textRc = r;
  if (m_nBitmapID) {
    const int h = r.bottom - r.top, p = text.IsEmpty() ? 0 : 8;
    CSize ts = dc.GetTextExtent(text);
    RECT box;
    // Style 2 puts the picture at the left, after half an end circle and h + p wide, or at natural
    // size in the corner when the text fills the width; style 3 puts it above the text.
    if (m_nStyle == 2)
      box = (ts.cx + p < r.right - r.left)
                ? RECT{r.left + h / 2, r.top + 2, r.left + h / 2 + h + p, r.bottom - 2}
                : RECT{r.left, r.top, r.left, r.top};
    else
      box = RECT{r.left, r.top, r.right, r.bottom - (ts.cy + p)};
    if (DrawBitmap(&dc, m_nBitmapID, box, RGB(255, 255, 255))) {
      if (m_nStyle == 2)
        textRc.left = box.right;
      else
        textRc.top = box.bottom;
    }
  }
  dc.DrawText(text, &textRc, kTextFormat);
}

void CSkinButton::PaintCheck(CDC& dc, RECT rc, const CString& text, COLORREF) {
  Fill(dc, rc, !IsWindowEnabled() ? kDisabledFace : m_bHover ? m_crFace[2] : m_crFace[0]);
  RECT textRc = rc;
  if (m_nCheckMode >= 0 && m_nCheckMode <= 2) {
    int h = rc.bottom - rc.top;
    RECT box{rc.left + 1, rc.top + 1, rc.left + h - 1, rc.bottom - 1};
    UINT state;
    // State 2 of the three-state mode shows as checked but greyed.
    if (m_nCheckMode == 2)
      state = DFCS_BUTTONRADIO | (m_nCheck ? DFCS_CHECKED : 0);
    else
      state = DFCS_BUTTONCHECK | (m_nCheck > 0 ? DFCS_CHECKED : 0) |
              (m_nCheckMode == 1 && m_nCheck > 1 ? DFCS_INACTIVE : 0);
    dc.DrawFrameControl(&box, DFC_BUTTON, state);
    textRc.left = rc.left + h;
  }
  dc.DrawText(text, &textRc, kTextFormat);
}
