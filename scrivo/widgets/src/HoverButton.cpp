/*
 * Paints a push button or check box itself and adds a hover state, two images, a tooltip and an
 * optional see-through background. PreSubclassWindow makes the control owner-drawn and notes what
 * kind it was; from then on WindowProc answers the style and check messages out of the button's
 * own fields. Hover changes set a flag and invalidate, and DrawItem does the painting: it first
 * stores the pressed, focused and disabled state, which the background and border helpers then
 * read.
 */
#include <widgets/HoverButton.h>

#include <algorithm>

namespace {
const DWORD kTypeBits = 0x1F;
}

CHoverButton::CHoverButton() { SetDefaultColors(FALSE); }

CHoverButton::~CHoverButton() {
  DropBackgroundCache();
  FreeImages();
  m_tooltip.reset();
}

// Even entries get the button face colour and odd ones the button text colour, so the slots form
// background and text pairs.
void CHoverButton::SetDefaultColors(BOOL repaint) {
  for (int i = 0; i < 6; i++) m_crColors[i] = ::GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
  if (repaint && m_hWnd) Invalidate();
}

// Slots 0 and 1 are background and text while hovered or pressed, 2 and 3 the same at rest, and 4
// is the background with focus. An index outside 0 to 5 changes nothing and returns 3.
int CHoverButton::SetColor(int index, COLORREF colour, BOOL repaint) {
  if (index < 0 || index > 5) return 3;
  m_crColors[index] = colour;
  if (repaint && m_hWnd) Invalidate();
  return 0;
}

void CHoverButton::FreeImages() {
  // Resetting each entry keeps a second call from deleting the same handle again, and a null
  // handle tells DrawItem to draw no image.
  for (Image* img : {&m_bmpIn, &m_bmpOut}) {
    if (img->hBitmap) ::DeleteObject(img->hBitmap);
    *img = Image{};
  }
}

int CHoverButton::SetBitmaps(int hotId, COLORREF hotTransparent, int normalId, COLORREF normalTransparent) {
  HBITMAP hot = (HBITMAP)::LoadImage(nullptr, MAKEINTRESOURCE(hotId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
  HBITMAP normal =
      normalId ? (HBITMAP)::LoadImage(nullptr, MAKEINTRESOURCE(normalId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)
               : nullptr;
  return SetBitmapHandles(hot, hotTransparent, normal, normalTransparent);
}

// Stored handles belong to the button from here on, and FreeImages deletes them. The old images go
// first, so a handle the button already holds must not be passed in again. A bitmap whose size
// cannot be read gives 1 and leaves the button without images.
int CHoverButton::SetBitmapHandles(HBITMAP hot, COLORREF hotTransparent, HBITMAP normal,
                                   COLORREF normalTransparent) {
  FreeImages();
  if (hot) {
    struct {
      HBITMAP h;
      COLORREF c;
      Image* img;
    } items[] = {{hot, hotTransparent, &m_bmpIn}, {normal, normalTransparent, &m_bmpOut}};
    for (auto& it : items) {
      if (!it.h) continue;
      BITMAP info{};
      if (!::GetObject(it.h, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
        FreeImages();
        return 1;
      }
      *it.img = Image{it.h, info.bmWidth, info.bmHeight, it.c};
    }
  }
  if (m_hWnd) Invalidate();
  return 0;
}

void CHoverButton::SetCheck(int check, BOOL repaint) {
  if (!m_bCheckBox) return;
  m_nCheck = check ? 1 : 0;
  if (repaint && m_hWnd) Invalidate();
}

void CHoverButton::EnsureTooltip() {
  if (m_tooltip || !m_hWnd) return;
  m_tooltip.reset(new CToolTipCtrl);
  if (!m_tooltip->Create(this)) {
    m_tooltip.reset();
    return;
  }
  // The tip starts inactive, so relayed mouse messages show nothing until SetTooltip activates it.
  m_tooltip->Activate(FALSE);
  m_tooltip->SetMaxTipWidth(400);
}

// Needs the button's window: if called earlier, the text is dropped and not kept for later.
void CHoverButton::SetTooltip(LPCTSTR text, BOOL activate) {
  if (!text) return;
  EnsureTooltip();
  if (!m_tooltip) return;
  if (m_tooltip->GetToolCount() == 0) {
    CRect rc;
    GetClientRect(&rc);
    m_tooltip->AddTool(this, text, &rc, 1);
  }
  m_tooltip->UpdateTipText(text, this, 1);
  m_tooltip->Activate(activate);
}

void CHoverButton::DropBackgroundCache() {
  if (!m_bBackCached) return;
  // The old bitmap goes back in first, because GDI does not delete a bitmap that is still selected
  // into a device context.
  m_dcBack.SelectObject(m_pOldBack);
  m_bmpBack.DeleteObject();
  m_dcBack.DeleteDC();
  m_pOldBack = nullptr;
  m_bBackCached = false;
}

// Calling this again also refreshes the background after the parent's look has changed, as the
// next paint copies it anew.
void CHoverButton::SetTransparent(BOOL repaint) {
  m_bTransparent = TRUE;
  DropBackgroundCache();
  if (repaint && m_hWnd) Invalidate();
}

BOOL CHoverButton::PreTranslateMessage(MSG* msg) {
  EnsureTooltip();
  if (m_tooltip && msg) m_tooltip->RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

void CHoverButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  // Read before ModifyStyle overwrites the type; afterwards only the two flags tell what the
  // button was.
  DWORD type = GetStyle() & kTypeBits;
  if (type & BS_CHECKBOX) m_bCheckBox = TRUE;
  if (type == BS_DEFPUSHBUTTON) m_bDefault = TRUE;
  ModifyStyle(kTypeBits, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

void CHoverButton::CancelHover() {
  if (!m_bHover) return;
  m_bHover = FALSE;
  if (m_hWnd) Invalidate();
}

LRESULT CHoverButton::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A fast second click is a click like the first.
  if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
  return CButton::DefWindowProc(msg, wParam, lParam);
}

LRESULT CHoverButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      return CButton::WindowProc(msg, wParam, lParam) |
             (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    // The dialog manager sends this to move the default-button look. The wish is kept in
    // m_bDefault, while the base class gets BS_OWNERDRAW, or DrawItem would no longer be called.
    case BM_SETSTYLE: {
      DWORD type = (DWORD)wParam & kTypeBits;
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) m_bDefault = type == BS_DEFPUSHBUTTON;
      return CButton::WindowProc(msg, (wParam & ~(WPARAM)kTypeBits) | BS_OWNERDRAW, lParam);
    }
    case BM_SETCHECK:
      SetCheck(wParam == 1 || wParam == 2 ? 1 : 0, TRUE);
      return 0;
    case BM_GETCHECK:
      return GetCheck();
    case WM_SYSCOLORCHANGE:
      DropBackgroundCache();
      break;
    case WM_ENABLE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      if (!wParam) {
        // Disabling drops the focus of the button that had it; the focus moves on only then,
        // so that disabling some other button never takes the focus from where the user is.
        HWND focus = ::GetFocus();
        if (!focus || focus == m_hWnd) {
          CWnd* parent = GetParent();
          // With no other tab stop the search can come back to this button, hence the comparison
          // below; the parent takes the focus then.
          CWnd* next = parent ? parent->GetNextDlgTabItem(this, FALSE) : nullptr;
          if (next && next != this)
            next->SetFocus();
          else if (parent)
            parent->SetFocus();
        }
        CancelHover();
      }
      return r;
    }
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_MOUSELEAVE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      CancelHover();
      return r;
    }
    case WM_MOUSEMOVE: {
      LRESULT r = CButton::WindowProc(msg, wParam, lParam);
      POINT pt;
      ::GetCursorPos(&pt);
      HWND under = ::WindowFromPoint(pt);
      // A press that began elsewhere and is dragged across starts no hover. If hover is already
      // on, the code goes on, so that dragging off the button ends it.
      if ((::GetKeyState(VK_LBUTTON) & 0x8000) && !m_bHover) return r;
      if (under == m_hWnd) {
        if (!m_bHover) {
          m_bHover = TRUE;
          Invalidate();
          // Leave tracking works once per request, so it is asked for at each start of hover;
          // without it the hover look would stay when the pointer jumps to another window.
          TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
          ::TrackMouseEvent(&tme);
        }
      } else {
        CancelHover();
      }
      return r;
    }
    default:
      break;
  }
  return CButton::WindowProc(msg, wParam, lParam);
}

// Notifications the parent reflects arrive here first. A check box is flipped before the parent
// handles the click, so GetCheck gives the parent the new state.
BOOL CHoverButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    SetFocus();
    if (m_bCheckBox) {
      m_nCheck = m_nCheck ? 0 : 1;
      Invalidate();
    }
    return FALSE;  // the parent handles the click as usual
  }
  if (msg == WM_CTLCOLORBTN) {
    if (result) *result = (LRESULT)::GetStockObject(HOLLOW_BRUSH);
    return TRUE;
  }
  return CButton::OnChildNotify(msg, wParam, lParam, result);
}

void CHoverButton::DrawBackground(CDC* dc, LPCRECT rc) {
  COLORREF c = (m_bHover || m_bPressed) ? m_crColors[0] : m_bFocused ? m_crColors[4] : m_crColors[2];
  dc->FillSolidRect(rc, c);
}

void CHoverButton::DrawBorder(CDC* dc, LPCRECT rc) {
  COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  if (m_bPressed)
    dc->Draw3dRect(rc, shadow, light);
  else
    dc->Draw3dRect(rc, light, shadow);
}

void CHoverButton::PaintParentBackground(CDC* dc, const RECT& rc) {
  CWnd* parent = GetParent();
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The parent's pixels are copied once and reused; copying at each paint could pick up the
  // button's own last drawing.
  if (!m_bBackCached && parent) {
    CRect inParent;
    GetWindowRect(&inParent);
    parent->ScreenToClient(&inParent);
    CDC* pdc = parent->GetDC();
    if (pdc) {
      m_dcBack.CreateCompatibleDC(pdc);
      m_bmpBack.CreateCompatibleBitmap(pdc, w, h);
      m_pOldBack = m_dcBack.SelectObject(&m_bmpBack);
      m_dcBack.BitBlt(0, 0, w, h, pdc, inParent.left, inParent.top, SRCCOPY);
      parent->ReleaseDC(pdc);
      m_bBackCached = true;
    }
  }
  if (m_bBackCached) dc->BitBlt(rc.left, rc.top, w, h, &m_dcBack, 0, 0, SRCCOPY);
}

void CHoverButton::DrawImage(CDC* dc, const Image& img, int x, int y, bool greyed) {
  CDC src;
  src.CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(src.GetSafeHdc(), img.hBitmap);
  if (!greyed) {
    // Leaving out the transparent colour gives what a mask-AND, bitmap-OR pair gives.
    ::TransparentBlt(dc->GetSafeHdc(), x, y, img.nWidth, img.nHeight, src.GetSafeHdc(), 0, 0, img.nWidth,
                     img.nHeight, img.crTransparent);
  } else {
    // Composed on white, then every non-white pixel in the shadow colour: the greyed look.
    CDC tmp;
    tmp.CreateCompatibleDC(dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(dc, img.nWidth, img.nHeight);
    CBitmap* oldTmp = tmp.SelectObject(&bmp);
    tmp.FillSolidRect(0, 0, img.nWidth, img.nHeight, RGB(255, 255, 255));
    ::TransparentBlt(tmp.GetSafeHdc(), 0, 0, img.nWidth, img.nHeight, src.GetSafeHdc(), 0, 0, img.nWidth,
                     img.nHeight, img.crTransparent);
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // Pixels that are white in the image itself are skipped like the transparent ones, so the
    // background shows through both.
    for (int yy = 0; yy < img.nHeight; yy++)
      for (int xx = 0; xx < img.nWidth; xx++)
        if (tmp.GetPixel(xx, yy) != RGB(255, 255, 255)) dc->SetPixel(x + xx, y + yy, shadow);
    tmp.SelectObject(oldTmp);
  }
  ::SelectObject(src.GetSafeHdc(), old);
}

void CHoverButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis) return;
  CDC dc;
  dc.Attach(dis->hDC);
  RECT rc = dis->rcItem;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  // A check box looks pressed for as long as it is checked, a push button only while it is held
  // down.
  m_bPressed = m_bCheckBox ? (selected || m_nCheck) : selected;
  m_bFocused = (dis->itemState & ODS_FOCUS) != 0;
  m_bDisabled = (dis->itemState & ODS_DISABLED) != 0;
  dc.SetBkMode(TRANSPARENT);

  if (m_bTransparent)
    PaintParentBackground(&dc, rc);
  else
    DrawBackground(&dc, &rc);
  if (m_bPressed || m_bHover) DrawBorder(&dc, &rc);

  CString text;
  GetWindowText(text);
  const bool shift = m_bPressed && !m_bCheckBox;
  RECT textArea = rc;
  if (m_bmpIn.hBitmap) {
    bool hot = m_bCheckBox ? m_bPressed != 0 : (m_bHover || m_bPressed);
    const Image& img = (hot || !m_bmpOut.hBitmap) ? m_bmpIn : m_bmpOut;
    int x, y = rc.top + (rc.bottom - rc.top - img.nHeight) / 2;
    if (!text.IsEmpty()) {
      // The image sits 3 pixels from the left and the text area starts where it ends: with rc.left
      // 0 and an image 16 wide, x is 3 and the text begins at 19.
      x = rc.left + 3;
      textArea.left = x + img.nWidth;
    } else {
      x = rc.left + (rc.right - rc.left - img.nWidth) / 2;
    }
    if (shift) {
      x++;
      y++;
    }
    DrawImage(&dc, img, x, y, m_bDisabled != 0);
  }
  if (!text.IsEmpty()) {
    if (shift) ::OffsetRect(&textArea, 1, 1);
    RECT calc = textArea;
    // DT_CALCRECT only measures the wrapped text. The block is then centred: 40 pixels of text in
    // an area 100 wide start 30 from its left.
    dc.DrawText(text, &calc, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    int w = calc.right - calc.left, h = calc.bottom - calc.top;
    RECT centred{textArea.left + (textArea.right - textArea.left - w) / 2,
                 textArea.top + (textArea.bottom - textArea.top - h) / 2, 0, 0};
    centred.right = centred.left + w;
    centred.bottom = centred.top + h;
    if (m_bDisabled) {
      RECT off = centred;
      ::OffsetRect(&off, 1, 1);
      // The light copy, one pixel down and right, must come first so that the dark text lies on
      // top and looks engraved.
      dc.SetTextColor(::GetSysColor(COLOR_3DHILIGHT));
      dc.DrawText(text, &off, DT_WORDBREAK | DT_CENTER);
      dc.SetTextColor(::GetSysColor(COLOR_3DSHADOW));
    } else {
      dc.SetTextColor(m_crColors[(m_bHover || m_bPressed) ? 1 : 3]);
    }
    dc.DrawText(text, &centred, DT_WORDBREAK | DT_CENTER);
  }
  // The device context belongs to the sender of the message, so the wrapper lets go of it before
  // it is destroyed.
  dc.Detach();
}
