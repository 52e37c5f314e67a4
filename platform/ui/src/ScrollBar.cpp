// Scroll bars: the window's own bars (SB_HORZ, SB_VERT) and the "SCROLLBAR" control (SB_CTL),
// their layout and drawing.
#include "ScrollGeometry.h"

#include <gdi/Gdi.h>

#include <strings.h>

#include <algorithm>

using namespace ui::detail;

namespace {

// In pixels. A track no longer than this gets no thumb at all.
const int kMinThumb = 8;

// The caller holds Lock() and uses the pointer only while holding it. The bar number indexes the
// window's states directly, so anything outside SB_HORZ to SB_CTL, such as SB_BOTH, gives null.
// SB_CTL is accepted only for a window of the scroll bar class, whatever the case of its name.
ScrollState* StateLocked(HWND hwnd, int bar) {
  Window* w = Find(hwnd);
  if (!w || bar < SB_HORZ || bar > SB_CTL) return nullptr;
  if (bar == SB_CTL && strcasecmp(w->cls->name.c_str(), "SCROLLBAR") != 0) return nullptr;
  return &w->scroll[bar];
}

// The order matters: the range is put right first, then the page is cut to it, and the position is
// limited last because its upper end depends on both. With 0 to 99 and a page of 10, a position of
// 95 comes back as 90.
void ClampLocked(ScrollState& s) {
  if (s.nMax < s.nMin) s.nMax = s.nMin;
  UINT range = (UINT)(s.nMax - s.nMin + 1);
  if (s.nPage > range) s.nPage = range;
  s.nPos = std::max(s.nMin, std::min(s.nPos, ScrollLimit(s)));
}

// Drawn as one-pixel lines from the tip outwards, each two pixels longer than the one before. A 16
// by 16 box gives size 4, hence lines of 1, 3, 5 and 7 pixels.
void Triangle(HDC hdc, const CRect& box, int dir, int color) {
  // dir: 0 up, 1 down, 2 left, 3 right
  int size = std::max(2, std::min(box.Width(), box.Height()) / 4);
  CPoint c = box.CenterPoint();
  for (int i = 0; i < size; ++i) {
    int half = i;
    CRect line;
    switch (dir) {
      case 0:
        line = CRect(c.x - half, c.y - size / 2 + i, c.x + half + 1, c.y - size / 2 + i + 1);
        break;
      case 1:
        line = CRect(c.x - half, c.y + size / 2 - i, c.x + half + 1, c.y + size / 2 - i + 1);
        break;
      case 2:
        line = CRect(c.x - size / 2 + i, c.y - half, c.x - size / 2 + i + 1, c.y + half + 1);
        break;
      default:
        line = CRect(c.x + size / 2 - i, c.y - half, c.x + size / 2 - i + 1, c.y + half + 1);
        break;
    }
    FillSys(hdc, line, color);
  }
}

// The dark edges are drawn last and so own the corners where they meet the light ones.
void RaisedBox(HDC hdc, const CRect& r) {
  if (r.IsRectEmpty()) return;
  FillSys(hdc, r, COLOR_3DFACE);
  FillSys(hdc, CRect(r.left, r.top, r.right, r.top + 1), COLOR_3DHILIGHT);
  FillSys(hdc, CRect(r.left, r.top, r.left + 1, r.bottom), COLOR_3DHILIGHT);
  FillSys(hdc, CRect(r.left, r.bottom - 1, r.right, r.bottom), COLOR_3DDKSHADOW);
  FillSys(hdc, CRect(r.right - 1, r.top, r.right, r.bottom), COLOR_3DDKSHADOW);
}

// Goes to the parent, or to the owner if there is none. The bar's handle in lParam tells the
// receiver that a control is scrolling, while a window's own bars send 0. The position is cut to
// 16 bits; the full value of a drag is read with SIF_TRACKPOS. Call it without the lock, since the
// receiver will usually call SetScrollInfo, which takes it.
void NotifyScroll(HWND bar, UINT code, int pos) {
  HWND target = GetParent(bar);
  if (!target) target = GetWindow(bar, GW_OWNER);
  if (!target) return;
  bool vertical = (GetWindowLong(bar, GWL_STYLE) & SBS_VERT) != 0;
  SendMessage(target, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, (WORD)pos), (LPARAM)bar);
}

// The thumb and no part at all fall to the default, so callers sort those out before asking.
UINT CodeOf(ScrollPart p) {
  switch (p) {
    case ScrollPart::LineUp:
      return SB_LINEUP;
    case ScrollPart::PageUp:
      return SB_PAGEUP;
    case ScrollPart::PageDown:
      return SB_PAGEDOWN;
    case ScrollPart::LineDown:
      return SB_LINEDOWN;
    default:
      return SB_ENDSCROLL;
  }
}

// Copies the state out under the lock, so the caller can draw or hit-test a consistent snapshot
// without holding it. A disabled control gets a layout without a thumb.
ScrollLayout ControlLayout(HWND hwnd, ScrollState& state) {
  CRect client;
  GetClientRect(hwnd, &client);
  DWORD style = (DWORD)GetWindowLong(hwnd, GWL_STYLE);
  std::lock_guard<std::mutex> lock(Lock());
  ScrollState* s = StateLocked(hwnd, SB_CTL);
  if (s) state = *s;
  return LayoutScrollBar(client, (style & SBS_VERT) != 0, state, !(style & WS_DISABLED));
}

// A press is remembered in the control's ScrollState, moves report SB_THUMBTRACK while the thumb
// is held, and the release reports SB_THUMBPOSITION and then SB_ENDSCROLL. The mouse never changes
// nPos: the thumb moves only when the receiver answers by setting a position.
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      std::lock_guard<std::mutex> lock(Lock());
      if (ScrollState* s = StateLocked(hwnd, SB_CTL)) *s = ScrollState{0, 0};
      break;
    }
    case WM_ERASEBKGND:
      // Nothing to erase, as DrawScrollBar fills the whole bar before anything else.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      ScrollState state;
      ScrollLayout layout = ControlLayout(hwnd, state);
      if (hdc) DrawScrollBar(hdc, layout, IsWindowEnabled(hwnd) && state.disabledArrows != ESB_DISABLE_BOTH);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      ScrollState state;
      ScrollLayout layout = ControlLayout(hwnd, state);
      if (!IsWindowEnabled(hwnd) || state.disabledArrows == ESB_DISABLE_BOTH) return 0;
      CPoint pt((DWORD)lParam);
      ScrollPart part = HitScrollBar(layout, pt);
      if (part == ScrollPart::None) return 0;
      {
        std::lock_guard<std::mutex> lock(Lock());
        ScrollState* s = StateLocked(hwnd, SB_CTL);
        if (!s) return 0;
        s->pressed = (int)part;
        if (part == ScrollPart::Thumb) {
          s->tracking = true;
          s->nTrackPos = s->nPos;
          // Distance from the thumb's leading edge to the cursor. Without it the thumb would jump
          // to put its edge under the mouse.
          s->grab = layout.vertical ? pt.y - layout.thumb.top : pt.x - layout.thumb.left;
        }
      }
      // Moves and the release must arrive here even when the mouse leaves the bar.
      SetCapture(hwnd);
      if (part != ScrollPart::Thumb) NotifyScroll(hwnd, CodeOf(part), 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ScrollState state;
      ScrollLayout layout = ControlLayout(hwnd, state);
      if (!state.tracking || !layout.hasThumb) return 0;
      CPoint pt((DWORD)lParam);
      // Position of the thumb's leading edge within the track. With the bar at 0, a track starting
      // at 16, a grab of 5 and the mouse at 61, the offset is 40.
      int offset = (layout.vertical ? pt.y : pt.x) - state.grab - layout.trackStart -
                   (layout.vertical ? layout.bar.top : layout.bar.left);
      int pos = ScrollPosFromThumb(layout, state, offset);
      {
        std::lock_guard<std::mutex> lock(Lock());
        if (ScrollState* s = StateLocked(hwnd, SB_CTL)) s->nTrackPos = pos;
      }
      NotifyScroll(hwnd, SB_THUMBTRACK, pos);
      return 0;
    }
    case WM_LBUTTONUP: {
      ScrollState state;
      {
        std::lock_guard<std::mutex> lock(Lock());
        ScrollState* s = StateLocked(hwnd, SB_CTL);
        if (!s || !s->pressed) return 0;
        // Copied before the fields are cleared, because the notices below still need to know
        // whether there was a drag and where it ended.
        state = *s;
        s->pressed = 0;
        s->tracking = false;
      }
      if (state.tracking) NotifyScroll(hwnd, SB_THUMBPOSITION, state.nTrackPos);
      NotifyScroll(hwnd, SB_ENDSCROLL, 0);
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED: {
      std::lock_guard<std::mutex> lock(Lock());
      // lParam is the window gaining the capture. If it is another one, the press ends without an
      // SB_THUMBPOSITION.
      if (ScrollState* s = StateLocked(hwnd, SB_CTL); s && (HWND)lParam != hwnd)
        s->pressed = 0, s->tracking = false;
      return 0;
    }
    case SBM_SETSCROLLINFO:
      return SetScrollInfo(hwnd, SB_CTL, (LPCSCROLLINFO)lParam, (BOOL)wParam);
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(hwnd, SB_CTL, (LPSCROLLINFO)lParam);
    case SBM_SETPOS:
      return SetScrollPos(hwnd, SB_CTL, (int)wParam, (BOOL)lParam);
    case SBM_GETPOS:
      return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      // Read first, because the new range may clamp the position and the message returns the
      // previous one.
      int old = GetScrollPos(hwnd, SB_CTL);
      SetScrollRange(hwnd, SB_CTL, (int)wParam, (int)lParam, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      GetScrollRange(hwnd, SB_CTL, (LPINT)wParam, (LPINT)lParam);
      return 0;
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(hwnd, SB_CTL, (UINT)wParam);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

namespace ui {
namespace detail {

ATOM RegisterClassLocked(const WNDCLASS* wc);

void EnsureSystemClasses() {
  // Held over both the test and the registration, so two threads cannot both register the class.
  // Later calls find it and return.
  std::lock_guard<std::mutex> lock(Lock());
  if (FindClass("SCROLLBAR")) return;
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = ScrollBarProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "SCROLLBAR";
  RegisterClassLocked(&wc);
}

// Highest position the top of a page can take. For 0 to 99 with a page of 10 it is 90, so the last
// page shows 90 to 99. Pages of 0 and 1 both give nMax.
int ScrollLimit(const ScrollState& s) { return s.nMax - std::max<int>((int)s.nPage - 1, 0); }

// Splits the bar along its length into arrow, page area, thumb, page area and arrow, in the
// coordinates of the given rectangle. For a vertical bar 17 wide and 200 high with range 0 to 99,
// page 10 and position 45, the arrows take 17 each and the track 166. The thumb is 166 * 10 / 100
// = 16 long, its offset is 150 * 45 / 90 = 75, and so it spans 92 to 108.
ScrollLayout LayoutScrollBar(const CRect& bar, bool vertical, const ScrollState& s, bool enabled) {
  ScrollLayout l;
  l.bar = bar;
  l.vertical = vertical;
  int length = vertical ? bar.Height() : bar.Width();
  int thick = vertical ? bar.Width() : bar.Height();
  // A bar too short for two square arrows is shared between them: 20 long and 17 thick gives two
  // arrows of 10 and no track.
  int arrow = length >= 2 * thick ? thick : length / 2;
  l.trackStart = arrow;
  l.trackLength = std::max(0, length - 2 * arrow);
  int range = s.nMax - s.nMin + 1;
  // A page as large as the range shows everything, so there is nothing to drag. A page of 0 means
  // no size was given, and the thumb gets the system's default length.
  if (enabled && range > 0 && (s.nPage == 0 || (int)s.nPage < range)) {
    int thumb = s.nPage ? (int)((long long)l.trackLength * s.nPage / range) : GetSystemMetrics(SM_CXHTHUMB);
    thumb = std::max(thumb, kMinThumb);
    if (thumb < l.trackLength) {
      l.hasThumb = true;
      l.thumbLength = thumb;
    }
  }
  auto span = [&](int from, int to) {
    return vertical ? CRect(bar.left, bar.top + from, bar.right, bar.top + to)
                    : CRect(bar.left + from, bar.top, bar.left + to, bar.bottom);
  };
  l.lineUp = span(0, arrow);
  l.lineDown = span(length - arrow, length);
  if (l.hasThumb) {
    int limit = ScrollLimit(s), total = limit - s.nMin;
    // total is 0 when the page is 0 and minimum and maximum are equal, which would otherwise
    // divide by zero.
    int offset =
        total > 0 ? (int)((long long)(l.trackLength - l.thumbLength) * (s.nPos - s.nMin) / total) : 0;
    int t0 = arrow + offset;
    l.pageUp = span(arrow, t0);
    l.thumb = span(t0, t0 + l.thumbLength);
    l.pageDown = span(t0 + l.thumbLength, length - arrow);
  } else {
    // Without a thumb the track is halved, so a click on it still pages up or down.
    l.pageUp = span(arrow, arrow + l.trackLength / 2);
    l.pageDown = span(arrow + l.trackLength / 2, length - arrow);
  }
  return l;
}

// The point has to be in the same coordinates as the layout: client ones for the control, screen
// ones in ClickWindowScrollBar.
ScrollPart HitScrollBar(const ScrollLayout& l, POINT pt) {
  if (!l.bar.PtInRect(pt)) return ScrollPart::None;
  if (l.lineUp.PtInRect(pt)) return ScrollPart::LineUp;
  if (l.lineDown.PtInRect(pt)) return ScrollPart::LineDown;
  if (l.hasThumb && l.thumb.PtInRect(pt)) return ScrollPart::Thumb;
  if (l.pageUp.PtInRect(pt)) return ScrollPart::PageUp;
  if (l.pageDown.PtInRect(pt)) return ScrollPart::PageDown;
  return ScrollPart::None;
}

// The reverse of the thumb offset in LayoutScrollBar. Adding half of room rounds to the nearest
// position: with room 150 and positions 0 to 90, offset 76 stands for 45.6 and gives 46. Dragging
// past either end yields the minimum or the limit.
int ScrollPosFromThumb(const ScrollLayout& l, const ScrollState& s, int offset) {
  int room = l.trackLength - l.thumbLength;
  int limit = ScrollLimit(s);
  if (room <= 0) return s.nMin;
  offset = std::max(0, std::min(offset, room));
  return s.nMin + (int)(((long long)(limit - s.nMin) * offset + room / 2) / room);
}

// The order counts, because the background fill covers the whole bar. The page areas are just that
// background left visible.
void DrawScrollBar(HDC hdc, const ScrollLayout& l, bool enabled) {
  FillSys(hdc, l.bar, COLOR_SCROLLBAR);
  RaisedBox(hdc, l.lineUp);
  RaisedBox(hdc, l.lineDown);
  int glyph = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  Triangle(hdc, l.lineUp, l.vertical ? 0 : 2, glyph);
  Triangle(hdc, l.lineDown, l.vertical ? 1 : 3, glyph);
  if (l.hasThumb) RaisedBox(hdc, l.thumb);
}

void FillSys(HDC hdc, const RECT& r, int color) { FillRect(hdc, &r, GetSysColorBrush(color)); }

// In window coordinates, right of or below the client area, so the corner between two bars belongs
// to neither. A bar whose style bit is missing gives an empty rectangle.
CRect WindowScrollBarRect(const Window& w, int bar) {
  const CRect& c = w.clientInWindow;
  if (bar == SB_VERT && (w.style & WS_VSCROLL))
    return CRect(c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom);
  if (bar == SB_HORZ && (w.style & WS_HSCROLL))
    return CRect(c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL));
  return CRect();
}

void ClickWindowScrollBar(HWND hwnd, int hitTest, POINT screenPt) {
  int bar = hitTest == HTVSCROLL ? SB_VERT : SB_HORZ;
  ScrollLayout layout;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    CRect r = WindowScrollBarRect(*w, bar) + ScreenWindowRect(*w).TopLeft();
    const ScrollState& s = w->scroll[bar];
    if (s.disabledArrows == ESB_DISABLE_BOTH || (w->style & WS_DISABLED)) return;
    layout = LayoutScrollBar(r, bar == SB_VERT, s, true);
  }
  // From here on the lock is free, which the handlers of the messages below need. A click on the
  // thumb sends nothing.
  ScrollPart part = HitScrollBar(layout, screenPt);
  if (part == ScrollPart::None || part == ScrollPart::Thumb) return;
  UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(hwnd, msg, MAKEWPARAM(CodeOf(part), 0), 0);
  SendMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace detail
}  // namespace ui

// ---- the scroll bar functions ----

int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si) return 0;
  int show = -1;  // -1 leave, 0 hide, 1 show
  int pos;
  {
    std::lock_guard<std::mutex> lock(Lock());
    ScrollState* s = StateLocked(hWnd, bar);
    if (!s) return 0;
    if (si->fMask & SIF_RANGE) s->nMin = si->nMin, s->nMax = si->nMax;
    if (si->fMask & SIF_PAGE) s->nPage = si->nPage;
    if (si->fMask & SIF_POS) s->nPos = si->nPos;
    // Clamped after all masked fields are stored, so range, page and position set in one call are
    // judged together. The value returned is the clamped one.
    ClampLocked(*s);
    pos = s->nPos;
    if (bar != SB_CTL && (si->fMask & (SIF_RANGE | SIF_PAGE))) {
      // Needed when the page is smaller than the range: for 0 to 99 a page of 99 still needs the
      // bar, one of 100 does not.
      bool needed = s->nMax > s->nMin && (s->nPage == 0 || (int)s->nPage <= s->nMax - s->nMin);
      if (needed) {
        show = 1;
        s->disabledArrows = ESB_ENABLE_BOTH;
      } else if (si->fMask & SIF_DISABLENOSCROLL) {
        // show stays at -1, so the bar keeps its place and is only disabled.
        s->disabledArrows = ESB_DISABLE_BOTH;
      } else {
        show = 0;
      }
    }
    Window* w = Find(hWnd);
    if (redraw) {
      // The control paints itself in its client area, while a window's own bars belong to its
      // frame.
      if (bar == SB_CTL)
        InvalidateLocked(*w, nullptr, true, false, true);
      else
        w->ncPaint = true;
    }
  }
  // ShowScrollBar takes the lock, so it can only be called after the block above.
  if (show >= 0) ShowScrollBar(hWnd, bar, show);
  return pos;
}

BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO si) {
  if (!si) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  ScrollState* s = StateLocked(hWnd, bar);
  if (!s) return FALSE;
  if (si->fMask & SIF_RANGE) si->nMin = s->nMin, si->nMax = s->nMax;
  if (si->fMask & SIF_PAGE) si->nPage = s->nPage;
  if (si->fMask & SIF_POS) si->nPos = s->nPos;
  // Outside a drag nTrackPos may be left from an earlier one, so the current position is given
  // instead.
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->tracking ? s->nTrackPos : s->nPos;
  return TRUE;
}

int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw) {
  // Has to come first, as SetScrollInfo returns the new position.
  int old = GetScrollPos(hWnd, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hWnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hWnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hWnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Tested here because SetScrollInfo returns a position, and its 0 could be either a failure or
    // a valid value.
    if (!StateLocked(hWnd, bar)) return FALSE;
  }
  SetScrollInfo(hWnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  // On failure the caller's variables stay untouched. Either pointer may be null.
  if (!GetScrollInfo(hWnd, bar, &si)) return FALSE;
  if (minPos) *minPos = si.nMin;
  if (maxPos) *maxPos = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show) {
  // The control is a window of its own and is shown or hidden as such; the other bars are only
  // style bits of their window.
  if (bar == SB_CTL) return ShowWindow(hWnd, show ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
  bool changed;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    changed = style != w->style;
    w->style = style;
  }
  // A bar that comes or goes changes the size of the client area, which SWP_FRAMECHANGED has
  // worked out again. Skipping unchanged styles keeps frequent SetScrollInfo calls cheap.
  if (changed)
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT bar, UINT arrows) {
  std::lock_guard<std::mutex> lock(Lock());
  bool changed = false;
  for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
    // SB_BOTH means the two bars of the window and leaves out the control.
    if (!(bar == (UINT)b || (bar == SB_BOTH && b != SB_CTL))) continue;
    ScrollState* s = StateLocked(hWnd, b);
    if (!s) return FALSE;
    changed = changed || s->disabledArrows != arrows;
    s->disabledArrows = arrows;
    Window* w = Find(hWnd);
    if (b == SB_CTL)
      InvalidateLocked(*w, nullptr, true, false, true);
    else
      w->ncPaint = true;
  }
  // FALSE also when the arrows already were in the requested state.
  return changed ? TRUE : FALSE;
}
