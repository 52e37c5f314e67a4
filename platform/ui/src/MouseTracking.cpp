// TrackMouseEvent: one tracked window per thread, as on Windows.
#include "WindowTable.h"

namespace {

// One request per thread. After each call hwnd is null exactly when no flag is due, so a null hwnd
// means nothing to do. TrackMouseEvent fills the record and MouseTrackingOnMove uses it up; each
// flag is cleared as its message is posted, so a request yields at most one hover and one leave.
struct Tracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;  // TME_HOVER | TME_LEAVE still due
  DWORD hoverTime = 0;
};
thread_local Tracking t_tracking;

LPARAM ClientOf(HWND hwnd, POINT screen) {
  ScreenToClient(hwnd, &screen);
  return MAKELPARAM(screen.x, screen.y);
}

bool UnderCursor(HWND hwnd, POINT& screen) {
  GetCursorPos(&screen);
  return WindowFromPoint(screen) == hwnd;
}

}  // namespace

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
  Tracking& t = t_tracking;
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = t.hwnd ? t.flags : 0;
    tme->hwndTrack = t.hwnd;
    tme->dwHoverTime = t.hoverTime;
    return TRUE;
  }
  if (!IsWindow(tme->hwndTrack)) return FALSE;
  DWORD kinds = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_CANCEL) {
    if (t.hwnd == tme->hwndTrack) t.flags &= ~kinds;
    if (!t.flags) t.hwnd = nullptr;
    return TRUE;
  }
  // Flags left by another window must not pass to this one. For the same window they add up: a
  // TME_LEAVE request followed by a TME_HOVER one leaves both due.
  if (t.hwnd != tme->hwndTrack) t.flags = 0;
  t.hwnd = tme->hwndTrack;
  t.flags |= kinds;
  t.hoverTime = tme->dwHoverTime;
  POINT screen;
  if (!UnderCursor(t.hwnd, screen)) {
    // Windows answers a leave request for a window the cursor is not over at once.
    if (t.flags & TME_LEAVE) PostMessage(t.hwnd, WM_MOUSELEAVE, 0, 0);
    t = Tracking{};
    return TRUE;
  }
  if (t.flags & TME_HOVER) {
    t.flags &= ~TME_HOVER;
    PostMessage(t.hwnd, WM_MOUSEHOVER, 0, ClientOf(t.hwnd, screen));
  }
  if (!t.flags) t.hwnd = nullptr;
  return TRUE;
}

namespace ui {
namespace detail {

void MouseTrackingOnMove(HWND under, POINT screen) {
  Tracking& t = t_tracking;
  if (!t.hwnd) return;
  if (under != t.hwnd) {
    HWND left = t.hwnd;
    bool leave = (t.flags & TME_LEAVE) != 0;
    // Reset before posting, with the handle kept in left. A hover still due is dropped along with
    // the request.
    t = Tracking{};
    if (leave) PostMessage(left, WM_MOUSELEAVE, 0, 0);
    return;
  }
  if (t.flags & TME_HOVER) {
    t.flags &= ~TME_HOVER;
    PostMessage(t.hwnd, WM_MOUSEHOVER, 0, ClientOf(t.hwnd, screen));
    if (!t.flags) t.hwnd = nullptr;
  }
}

}  // namespace detail
}  // namespace ui
