// Default processing of messages, and the non-client area: frame, edges, caption, menu bar,
// scroll bars.
#include "MenuModel.h"
#include "ScrollGeometry.h"

#include <gdi/Gdi.h>
#include <gdi/Icons.h>
#include <ui/CMenu.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace ui::detail;

namespace {

// Holds no reader until SetCompositionResultReader installs one. The pointer is atomic because it
// is shared by every thread that owns windows and is read without the window table's lock.
std::atomic<std::string (*)(HWND)> g_compositionReader{nullptr};

// Each character of the finished composition goes to the window as WM_IME_CHAR.
void SendCompositionResult(HWND hWnd) {
  // Loaded once into a local, so a change of reader between the test and the call cannot turn it
  // into a null call.
  std::string (*read)(HWND) = g_compositionReader;
  if (!read) return;
  const std::string text = read(hWnd);
  // The window is checked before each character because handling the previous WM_IME_CHAR may have
  // destroyed it.
  for (size_t i = 0; i < text.size() && IsWindow(hWnd); ++i) {
    unsigned char c = (unsigned char)text[i];
    WPARAM ch = c;
    // A lead byte takes the next byte with it: D6 D0 becomes the single value 0xD6D0, and ++i
    // steps over the trail byte. A lead byte at the very end of the text goes out alone.
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ch = (WPARAM)((c << 8) | (unsigned char)text[++i]);
    SendMessage(hWnd, WM_IME_CHAR, ch, 1);
  }
}

// A copy of what painting, hit testing and cursor choice need from a window, taken in one go. Its
// users can then draw and send messages without holding the window table's lock.
struct FrameInfo {
  DWORD style = 0, exStyle = 0;
  CRect window;  // (0, 0, width, height)
  CRect client;  // relative to the window
  std::string text;
  bool active = false;
  HCURSOR classCursor = nullptr;
  HBRUSH background = nullptr;
  HWND parent = nullptr;
  HICON captionIcon = nullptr;  // the small icon, else the big one
  ScrollState scroll[2];
};

// Fills the copy under the window table's lock, which is not recursive, so callers must not
// already hold it. Returns false and leaves `fi` as it was when the window is gone.
bool Info(HWND hwnd, FrameInfo& fi) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hwnd);
  if (!w) return false;
  fi.style = w->style;
  fi.exStyle = w->exStyle;
  fi.window = CRect(0, 0, w->rect.Width(), w->rect.Height());
  fi.client = w->clientInWindow;
  fi.text = w->text;
  // A child counts as active when its top-level window is the active one of its queue.
  fi.active = w->queue->active == TopLevelOf(w)->hwnd;
  fi.classCursor = w->cls->wc.hCursor;
  fi.background = w->cls->wc.hbrBackground;
  fi.parent = w->parent;
  fi.captionIcon = w->smallIcon ? w->smallIcon : w->bigIcon;
  fi.scroll[0] = w->scroll[0];
  fi.scroll[1] = w->scroll[1];
  return true;
}

// Draws `width` nested one-pixel outlines and shrinks `r` past them, so the next call continues
// inside: width 3 on (0, 0, 100, 50) leaves (3, 3, 97, 47). The bottom and right lines are drawn
// last and own the corners they share with the other two.
void Ring(HDC hdc, CRect& r, int width, int topLeftColor, int bottomRightColor) {
  for (int i = 0; i < width; ++i) {
    FillSys(hdc, CRect(r.left, r.top, r.right, r.top + 1), topLeftColor);
    FillSys(hdc, CRect(r.left, r.top, r.left + 1, r.bottom), topLeftColor);
    FillSys(hdc, CRect(r.left, r.bottom - 1, r.right, r.bottom), bottomRightColor);
    FillSys(hdc, CRect(r.right - 1, r.top, r.right, r.bottom), bottomRightColor);
    r.DeflateRect(1, 1);
  }
}

// Must agree with the rings PaintNonClient draws, since the caption and menu bar are placed from
// it. The sizing frame wins over the others, and with WS_BORDER it is 3 + 1 = 4 wide.
int FrameWidth(DWORD style) {
  if (style & WS_THICKFRAME) return 3 + ((style & WS_BORDER) ? 1 : 0);
  if (style & WS_DLGFRAME) return GetSystemMetrics(SM_CXDLGFRAME);
  return (style & WS_BORDER) ? 1 : 0;
}

CRect CaptionRect(const FrameInfo& fi) {
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be compared; a plain
  // test would find a caption on a window that only has a border.
  if ((fi.style & WS_CAPTION) != WS_CAPTION) return CRect();
  int f = FrameWidth(fi.style);
  return CRect(f, f, fi.window.right - f, f + GetSystemMetrics(SM_CYCAPTION));
}

// The icon at the caption's left, at the small size whatever its own; a click on it opens the
// system menu. Empty when the caption shows no icon.
CRect CaptionIconRect(const FrameInfo& fi) {
  if (!fi.captionIcon || !(fi.style & WS_SYSMENU) || (fi.exStyle & WS_EX_TOOLWINDOW)) return CRect();
  CRect cap = CaptionRect(fi);
  if (cap.IsRectEmpty()) return CRect();
  int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  // Centres the icon vertically: in a caption 18 high, an icon 16 high starts one pixel below the
  // top.
  int top = cap.top + (cap.Height() - cy) / 2;
  return CRect(cap.left + 2, top, cap.left + 2 + cx, top + cy);
}

// The menu bar, under the caption (window coordinates); empty without one.
CRect BarRect(HWND hwnd, const FrameInfo& fi) {
  // Child windows get no menu bar. The empty rectangle returned for height 0 contains no point and
  // is skipped by the painter, so callers need no separate test.
  int height = (fi.style & WS_CHILD) ? 0 : MenuBarHeight(hwnd, fi.window.Width());
  if (!height) return CRect();
  int f = FrameWidth(fi.style);
  int top = (fi.style & WS_CAPTION) == WS_CAPTION ? CaptionRect(fi).bottom : f;
  return CRect(f, top, fi.window.right - f, top + height);
}

// Alt pressed and let go with no key between opens the menu bar.
thread_local bool t_altAlone = false;

// Opposite edges and opposite corners share a cursor. Any other hit code, such as the caption or
// the menu bar, gets the arrow.
HCURSOR SizeCursor(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
      return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      return LoadCursor(nullptr, IDC_SIZENESW);
  }
  return LoadCursor(nullptr, IDC_ARROW);
}

// The window's system menu under the caption's left end; the choice comes back as WM_SYSCOMMAND.
void ShowSystemMenu(HWND hwnd) {
  // Only the handle is fetched under the lock. Info takes the same lock again, and tracking the
  // menu runs a message loop, so it must be released first.
  HMENU menu = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hwnd)) menu = w->systemMenu;
  }
  FrameInfo fi;
  if (!menu || GetMenuItemCount(menu) <= 0 || !Info(hwnd, fi)) return;
  CRect screen;
  GetWindowRect(hwnd, &screen);
  CRect cap = CaptionRect(fi);
  UINT id = (UINT)TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                 screen.left + cap.left, screen.top + cap.bottom, 0, hwnd, nullptr);
  // With TPM_RETURNCMD the chosen id is the return value, and 0 means nothing was chosen. The
  // window may have been destroyed while the menu was open.
  if (id && IsWindow(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, id, 0);
}

// A scripted user drag of the window (SC_MOVE): WM_MOVING with the proposed rectangle, then the move.
void ScriptedMove(HWND hwnd) {
  POINT offset;
  // Without a scripted drag the window stays put and no message is sent, not even
  // WM_ENTERSIZEMOVE.
  if (!TakeScriptedDrag(offset)) return;
  CallProc(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  CRect r;
  GetWindowRect(hwnd, &r);
  r.OffsetRect(offset.x, offset.y);
  // The handler may change the rectangle through the pointer, and the move below uses the left and
  // top it leaves behind. A changed size has no effect because of SWP_NOSIZE.
  CallProc(hwnd, WM_MOVING, 9 /* WMSZ_TOP + WMSZ_LEFT... the whole window */, (LPARAM)&r);
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  // The rectangle is in screen coordinates, while a child window is positioned in its parent's
  // client coordinates. Only the top-left corner is converted, as the other one is not used again.
  if (parent && parent != GetDesktopWindow()) ScreenToClient(parent, &r.TopLeft());
  SetWindowPos(hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  CallProc(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace

namespace ui {
namespace detail {

// Paints from the outside in, with `r` as the area still free after the frame, caption and menu
// bar; the edges then go around what is left. The scroll bars are placed from the client rectangle
// instead. The DC's origin must be the window's top-left corner.
void PaintNonClient(HWND hwnd, HDC hdc) {
  FrameInfo fi;
  if (!hdc || !Info(hwnd, fi)) return;
  CRect r = fi.window;
  if (fi.style & WS_THICKFRAME) {
    if (fi.style & WS_BORDER) Ring(hdc, r, 1, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    Ring(hdc, r, 3, COLOR_ACTIVEBORDER, COLOR_ACTIVEBORDER);
  } else if (fi.style & WS_DLGFRAME) {
    Ring(hdc, r, GetSystemMetrics(SM_CXDLGFRAME), COLOR_3DFACE, COLOR_3DFACE);
  } else if (fi.style & WS_BORDER) {
    Ring(hdc, r, 1, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
  }
  if ((fi.style & WS_CAPTION) == WS_CAPTION) {
    CRect cap(r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYCAPTION));
    FillSys(hdc, cap, fi.active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // The text mode and colour are saved and put back below, because the DC may belong to the
    // sender of WM_PRINT, who goes on drawing with it.
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF oldColor =
        SetTextColor(hdc, GetSysColor(fi.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    CRect textRect(cap.left + 4, cap.top, cap.right - 4, cap.bottom);
    CRect icon = CaptionIconRect(fi);
    // The title moves right only if the icon was really drawn. With an icon 16 wide it starts at 2
    // + 16 + 3 = 21 pixels from the caption's left, otherwise at 4.
    if (!icon.IsRectEmpty() &&
        DrawIconEx(hdc, icon.left, icon.top, fi.captionIcon, icon.Width(), icon.Height(), 0, nullptr, DI_NORMAL))
      textRect.left = icon.right + 3;
    DrawText(hdc, fi.text.c_str(), (int)fi.text.size(), &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
    r.top = cap.bottom;
  }
  CRect bar = BarRect(hwnd, fi);
  if (!bar.IsRectEmpty()) {
    PaintMenuBar(hwnd, hdc, bar);
    r.top = bar.bottom;
  }
  // Two rings, dark at the top left and light at the bottom right, give a sunken edge two pixels
  // wide.
  if (fi.exStyle & WS_EX_CLIENTEDGE) {
    Ring(hdc, r, 1, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    Ring(hdc, r, 1, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  if (fi.exStyle & WS_EX_STATICEDGE) Ring(hdc, r, 1, COLOR_3DSHADOW, COLOR_3DHILIGHT);
  const CRect& c = fi.client;
  if (fi.style & WS_VSCROLL) {
    // The bar lies just outside the client area, which was already made smaller for it.
    // NonClientHitTest works out the same strip again, so the two must change together.
    CRect bar(c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom);
    // One disabled arrow leaves the bar enabled; it takes both, or a disabled window, to grey the
    // whole bar.
    bool enabled = fi.scroll[SB_VERT].disabledArrows != ESB_DISABLE_BOTH && !(fi.style & WS_DISABLED);
    DrawScrollBar(hdc, LayoutScrollBar(bar, true, fi.scroll[SB_VERT], enabled), enabled);
  }
  if (fi.style & WS_HSCROLL) {
    CRect bar(c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL));
    bool enabled = fi.scroll[SB_HORZ].disabledArrows != ESB_DISABLE_BOTH && !(fi.style & WS_DISABLED);
    DrawScrollBar(hdc, LayoutScrollBar(bar, false, fi.scroll[SB_HORZ], enabled), enabled);
  }
  // The square where the two bars meet belongs to neither, so it has to be filled here.
  if ((fi.style & WS_VSCROLL) && (fi.style & WS_HSCROLL))
    FillSys(hdc,
            CRect(c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL),
                  c.bottom + GetSystemMetrics(SM_CYHSCROLL)),
            COLOR_3DFACE);
}

CRect MenuBarRect(HWND hwnd) {
  FrameInfo fi;
  return Info(hwnd, fi) ? BarRect(hwnd, fi) : CRect();
}

// The first area that contains the point wins, so the order matters: the icon lies inside the
// caption and must be tried before it. Points outside the window, or a window that is gone, give
// HTNOWHERE.
LRESULT NonClientHitTest(HWND hwnd, POINT screenPt) {
  FrameInfo fi;
  if (!Info(hwnd, fi)) return HTNOWHERE;
  CRect screen;
  GetWindowRect(hwnd, &screen);
  CPoint pt(screenPt.x - screen.left, screenPt.y - screen.top);
  if (!fi.window.PtInRect(pt)) return HTNOWHERE;
  if (fi.client.PtInRect(pt)) return HTCLIENT;
  const CRect& c = fi.client;
  if ((fi.style & WS_VSCROLL) &&
      CRect(c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom).PtInRect(pt))
    return HTVSCROLL;
  if ((fi.style & WS_HSCROLL) &&
      CRect(c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)).PtInRect(pt))
    return HTHSCROLL;
  if (CaptionIconRect(fi).PtInRect(pt)) return HTSYSMENU;
  if (CaptionRect(fi).PtInRect(pt)) return HTCAPTION;
  if (BarRect(hwnd, fi).PtInRect(pt)) return HTMENU;
  if (fi.style & WS_THICKFRAME) {
    int frame = 3 + ((fi.style & WS_BORDER) ? 1 : 0);
    bool left = pt.x < frame, right = pt.x >= fi.window.right - frame;
    bool top = pt.y < frame, bottom = pt.y >= fi.window.bottom - frame;
    // A corner is where two edge strips overlap. With a frame of 4 on a 200 by 100 window, (2, 50)
    // is HTLEFT, (2, 2) is HTTOPLEFT and (198, 98) is HTBOTTOMRIGHT.
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // What remains is a frame that does not size, the sunken edges, or the square between the scroll
  // bars.
  return HTBORDER;
}

}  // namespace detail
}  // namespace ui

// The window table's lock is taken only around direct access to a Window and is released before
// any message is sent, since handlers come back into functions that take it. Messages without a
// case return 0.
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (LPCREATESTRUCT)lParam;
      std::lock_guard<std::mutex> lock(Lock());
      // A resource ordinal can stand in the name's place as a small number, and reading it as a
      // string would crash. TRUE is returned with or without a name, as FALSE would make the
      // creation fail.
      if (Window* w = Find(hWnd); w && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
        w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = (RECT*)lParam;  // the first rectangle of NCCALCSIZE_PARAMS when wParam is TRUE
      if (!r) return 0;
      DWORD style = (DWORD)GetWindowLong(hWnd, GWL_STYLE), ex = (DWORD)GetWindowLong(hWnd, GWL_EXSTYLE);
      CRect window(*r);
      // ClientFromWindow answers relative to the window, so its corner is added to return to the
      // coordinates the rectangle came in.
      CRect client = ClientFromWindow(window, style, ex) + window.TopLeft();
      // The menu bar takes its height from the top of the client area. The limit keeps the height
      // from going negative: a client area from 30 to 40 with a bar of 20 ends up empty at 40.
      if (!(style & WS_CHILD))
        client.top = std::min(client.bottom, client.top + MenuBarHeight(hWnd, window.Width()));
      *r = client;
      return 0;
    }
    case WM_NCHITTEST:
      return NonClientHitTest(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: {
      HDC hdc = GetWindowDC(hWnd);
      PaintNonClient(hWnd, hdc);
      ReleaseDC(hWnd, hdc);
      return 0;
    }
    case WM_NCACTIVATE: {
      std::lock_guard<std::mutex> lock(Lock());
      // Only the caption looks different when active, so other windows need no repaint. The flag
      // merely requests it; nothing is drawn under the lock.
      if (Window* w = Find(hWnd); w && (w->style & WS_CAPTION) == WS_CAPTION) w->ncPaint = true;
      return TRUE;
    }
    case WM_ERASEBKGND: {
      FrameInfo fi;
      if (!Info(hWnd, fi) || !fi.background || !wParam) return 0;
      HBRUSH brush = fi.background;
      // Class brushes may be a system colour index plus one.
      if ((uintptr_t)brush <= (uintptr_t)COLOR_MENUBAR + 1)
        brush = GetSysColorBrush((int)(uintptr_t)brush - 1);
      CRect rc(0, 0, fi.client.Width(), fi.client.Height());
      FillRect((HDC)wParam, &rc, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region; without it WM_PAINT would keep coming back.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_PRINT: {
      if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hWnd)) return 0;
      HDC hdc = (HDC)wParam;
      FrameInfo fi;
      if (!hdc || !Info(hWnd, fi)) return 0;
      // The frame is drawn before the origin moves, as it uses window coordinates. Everything
      // after the shift uses client coordinates.
      if (lParam & PRF_NONCLIENT) PaintNonClient(hWnd, hdc);
      POINT old;
      OffsetViewportOrgEx(hdc, fi.client.left, fi.client.top, &old);
      if (lParam & PRF_ERASEBKGND) SendMessage(hWnd, WM_ERASEBKGND, wParam, 0);
      if (lParam & PRF_CLIENT) SendMessage(hWnd, WM_PRINTCLIENT, wParam, lParam);
      if (lParam & PRF_CHILDREN) {
        // Children are printed from the bottom of the z-order upwards, so that overlapping ones
        // cover each other as on the screen.
        for (HWND c = GetWindow(hWnd, GW_CHILD) ? GetWindow(GetWindow(hWnd, GW_CHILD), GW_HWNDLAST) : nullptr;
             c; c = GetWindow(c, GW_HWNDPREV)) {
          // Looks at the child's own visible bit rather than IsWindowVisible, so children still
          // print when the parent itself is hidden.
          if (!(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE)) continue;
          CRect r;
          GetWindowRect(c, &r);
          ScreenToClient(hWnd, &r.TopLeft());
          POINT inner;
          // The offset adds to the parent's: a child at (10, 20) in a client area whose origin is
          // (4, 23) prints at (14, 43). The saved origin is restored before the next sibling, or
          // the offsets would pile up.
          OffsetViewportOrgEx(hdc, r.left, r.top, &inner);
          SendMessage(c, WM_PRINT, wParam, lParam | PRF_NONCLIENT);
          SetViewportOrgEx(hdc, inner.x, inner.y, nullptr);
        }
      }
      SetViewportOrgEx(hdc, old.x, old.y, nullptr);
      return 0;
    }
    case WM_SETTEXT: {
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return FALSE;
      w->text = lParam ? (const char*)lParam : "";
      if ((w->style & WS_CAPTION) == WS_CAPTION) w->ncPaint = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = (char*)lParam;
      int max = (int)wParam;
      if (!buf || max <= 0) return 0;
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      // The buffer size includes the terminating null: 10 bytes of text into a buffer of 8 copies
      // 7 and returns 7.
      int n = std::min<int>((int)w->text.size(), max - 1);
      memcpy(buf, w->text.data(), (size_t)n);
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      return w ? (LRESULT)w->text.size() : 0;
    }
    case WM_SETICON: {
      // The old icon of that kind comes back; the window does not own either.
      if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
      HICON old = slot;
      slot = (HICON)lParam;
      // Setting the same icon again changes neither the serial number nor the caption.
      if (old != slot) {
        ++w->iconSerial;
        if ((w->style & WS_CAPTION) == WS_CAPTION) w->ncPaint = true;
      }
      return (LRESULT)old;
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      if (wParam == ICON_BIG) return (LRESULT)w->bigIcon;
      if (wParam == ICON_SMALL) return (LRESULT)w->smallIcon;
      // Falls back to the big icon just as the caption does.
      if (wParam == ICON_SMALL2) return (LRESULT)(w->smallIcon ? w->smallIcon : w->bigIcon);
      return 0;
    }
    case WM_QUERYDRAGICON: {
      // What a minimized window shows while dragged: its big icon, else its class's.
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      return (LRESULT)(w->bigIcon ? w->bigIcon : w->cls ? w->cls->wc.hIcon : nullptr);
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = (WINDOWPOS*)lParam;
      if (!wp) return 0;
      // WM_MOVE and WM_SIZE are sent from here, so a window procedure that keeps this message to
      // itself does not get them from this default. The lock is released before each call.
      if (!(wp->flags & kNoClientMove)) {
        CPoint p;
        {
          std::lock_guard<std::mutex> lock(Lock());
          Window* w = Find(hWnd);
          if (!w) return 0;
          p = CPoint(w->rect.left + w->clientInWindow.left, w->rect.top + w->clientInWindow.top);
        }
        CallProc(hWnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
      }
      if (!(wp->flags & kNoClientSize)) {
        CRect c;
        GetClientRect(hWnd, &c);
        DWORD style = (DWORD)GetWindowLong(hWnd, GWL_STYLE);
        WPARAM type = (style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                      : (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        CallProc(hWnd, WM_SIZE, type, MAKELPARAM(c.Width(), c.Height()));
      }
      return 0;
    }
    case WM_SETCURSOR: {
      FrameInfo fi;
      if (!Info(hWnd, fi)) return FALSE;
      // The parent is asked first and can settle the cursor by returning TRUE. A parent that ends
      // up here may set its own cursor but returns FALSE, so the child's choice comes later and
      // wins.
      if (fi.parent && SendMessage(fi.parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The cast restores the sign: HTERROR is -2 but arrives as 65534 in the low word.
      int hit = (SHORT)LOWORD(lParam);
      if (hit == HTCLIENT) {
        if (fi.classCursor) SetCursor(fi.classCursor);
      } else if (hit != HTERROR && hit != HTNOWHERE) {
        SetCursor(SizeCursor(hit));
      }
      return FALSE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent = (GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD) ? GetParent(hWnd) : nullptr;
      if (parent) {
        // The parent's nonzero answer stands, so a container can decide whether a click on its
        // child activates.
        LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
        HWND focus = GetFocus();
        // Focus already inside the window is left alone, so a control that got it earlier keeps
        // it. A window activated while minimized does not take the focus.
        if (!focus || (focus != hWnd && !IsChild(hWnd, focus))) SetFocus(hWnd);
      }
      return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
      if (GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD) return SendMessage(GetParent(hWnd), msg, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) {
        // The low four bits of the command carry the hit code, which is why WM_SYSCOMMAND masks
        // with 0xFFF0 before comparing.
        SendMessage(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      } else if (wParam == HTSYSMENU) {
        SendMessage(hWnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lParam);
      } else if (wParam == HTMENU) {
        TrackMenuBarByMouse(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      } else if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
        ClickWindowScrollBar(hWnd, (int)wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MOVE:
          ScriptedMove(hWnd);
          break;
        case SC_CLOSE:
          SendMessage(hWnd, WM_CLOSE, 0, 0);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hWnd, SW_MAXIMIZE);
          break;
        case SC_MINIMIZE:
          ShowWindow(hWnd, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hWnd, SW_RESTORE);
          break;
        case SC_MOUSEMENU:
          if ((wParam & 0xF) == HTSYSMENU) ShowSystemMenu(hWnd);
          break;
        case SC_KEYMENU:
          // The character comes from WM_SYSCHAR. A lone Alt or F10 sends 0 and so goes to the menu
          // bar.
          if (lParam == ' ')
            ShowSystemMenu(hWnd);
          else
            TrackMenuBarByKey(hWnd, (UINT)lParam);
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 30 is set when the key was already down, so only the first press of Alt sets the flag.
      // Any other system key, or a repeat, clears it.
      t_altAlone = wParam == VK_MENU && !(lParam & (1L << 30));
      return 0;
    case WM_SYSKEYUP: {
      // Alt alone or F10 goes to the menu bar of the top-level window, when it has one.
      bool key = (wParam == VK_MENU && t_altAlone) || wParam == VK_F10;
      t_altAlone = false;
      HWND root = GetAncestor(hWnd, GA_ROOT);
      // The key reaches the focused window, often a child, but the menu belongs to its root.
      if (key && GetMenu(root)) SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    }
    case WM_SYSCHAR: {
      t_altAlone = false;
      HWND root = GetAncestor(hWnd, GA_ROOT);
      // Alt+Space opens the system menu; Alt with a letter a popup of the menu bar.
      if (wParam == ' ' || GetMenu(root)) SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
      return 0;
    }
    case WM_SETREDRAW: {
      // Windows keeps a window from painting by clearing its visible bit; nothing is sent.
      std::lock_guard<std::mutex> lock(Lock());
      // Only the bit changes. Turning drawing back on invalidates nothing, so the caller has to
      // ask for a repaint.
      if (Window* w = Find(hWnd)) w->style = wParam ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
      return 0;
    }
    case WM_CANCELMODE:
      // Both checks make sure that only this window's own menu and mouse capture are ended, not
      // another window's.
      if (MenuTrackingOwner() == hWnd) EndMenu();
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_IME_COMPOSITION:
      if (lParam & GCS_RESULTSTR) SendCompositionResult(hWnd);
      return 0;
    case WM_IME_CHAR:
      // A double-byte character arrives as two WM_CHAR, the lead byte first.
      if (wParam > 0xFF) SendMessage(hWnd, WM_CHAR, (wParam >> 8) & 0xFF, lParam);
      SendMessage(hWnd, WM_CHAR, wParam & 0xFF, lParam);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC hdc = (HDC)wParam;
      int back = msg == WM_CTLCOLOREDIT        ? COLOR_WINDOW
                 : msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR
                                               : COLOR_3DFACE;
      // The DC's text background gets the same colour as the returned brush, so text blends into
      // the control. The brush is a system one and must not be deleted by the caller.
      SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(hdc, GetSysColor(back));
      return (LRESULT)GetSysColorBrush(back);
    }
  }
  return 0;
}

// One reader serves the whole process, and a new one replaces the last; null turns off the
// delivery of finished compositions.
void ui::SetCompositionResultReader(std::string (*read)(HWND)) { g_compositionReader = read; }
