// Placement, visibility, enabling, rectangles, coordinate mapping and hit testing.
#include "WindowTable.h"

#include <ui/Monitors.h>
#include "DesktopWindows.h"

#include <base/Process.h>
#include <gdi/Surface.h>

#include <algorithm>
#include <set>

using namespace ui::detail;

namespace {

// The caller holds the lock. The sibling list runs from the uppermost window to the lowest, so
// begin() is the front and end() the back. For a child window HWND_TOPMOST and HWND_NOTOPMOST
// leave its style alone and act like HWND_TOP.
void ReorderLocked(Window& w, HWND after) {
  SiblingOrder& list = SiblingList(w);
  // The first place below the topmost windows (all of the list for child windows), w left out.
  auto firstNonTopmost = [&]() {
    // With the list [A topmost, w, B plain] this gives B: w is stepped over, so its own style and
    // present place do not sway the result. A handle without a window ends the scan just as a
    // plain window does.
    auto it = list.begin();
    if (w.parent) return it;
    while (it != list.end()) {
      Window* o = *it == w.hwnd ? nullptr : Find(*it);
      if (*it != w.hwnd && (!o || !(o->exStyle & WS_EX_TOPMOST))) break;
      ++it;
    }
    return it;
  };
  if (after == HWND_TOPMOST && !w.parent) {
    w.exStyle |= WS_EX_TOPMOST;
    PlaceInSiblings(w, list.begin());
  } else if (after == HWND_NOTOPMOST && !w.parent) {
    w.exStyle &= ~WS_EX_TOPMOST;
    PlaceInSiblings(w, firstNonTopmost());
  } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    PlaceInSiblings(w, (w.exStyle & WS_EX_TOPMOST) ? list.begin() : firstNonTopmost());
  } else if (after == HWND_BOTTOM) {
    PlaceInSiblings(w, list.end());
  } else {
    Window* a = Find(after);
    // std::next(a->place) only makes sense for an entry of this very list, so an unknown window,
    // an unlisted one, one with another parent, or w itself sends w to the front instead.
    const bool sibling = a && a != &w && a->listed && &SiblingList(*a) == &list;
    PlaceInSiblings(w, sibling ? std::next(a->place) : list.begin());
  }
}

// Walks up from h by parent handles, so root itself counts as part of its tree. The caller holds
// the lock.
bool InTree(HWND root, HWND h) {
  for (Window* w = Find(h); w; w = w->parent ? Find(w->parent) : nullptr)
    if (w->hwnd == root) return true;
  return false;
}

// Rectangle of the window in its parent's client coordinates (screen for top-level windows).
CRect ParentRect(const Window& w) { return w.rect; }

}  // namespace

// Works in rounds: read the state under the lock, let go, call the window procedure, lock again.
// The mutex is not recursive and CallProc takes it, so no procedure may be called while it is
// held. A procedure can also destroy the window, which is why each round looks it up afresh and
// gives up when it is gone.
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{};
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w || hWnd == kDesktop) return FALSE;
    wp.hwnd = hWnd;
    wp.hwndInsertAfter = insertAfter;
    // Fills in the fields the flags exclude. A window at (10,20) sized 300x200, called with
    // SWP_NOMOVE and a size of 400x200, yields 10, 20, 400, 200. From here on the fields alone
    // decide the rectangle, so a WM_WINDOWPOSCHANGING handler changes the outcome by editing them.
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.Width() : cx;
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.Height() : cy;
    // The code below tests wp.flags and not the flags argument, so the handler may add or drop
    // flags as well.
    wp.flags = flags;
    // Showing what is shown or hiding what is hidden is no change.
    if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE)) wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE)) wp.flags &= ~SWP_HIDEWINDOW;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING)) CallProc(hWnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
  // Clamped after the message because the handler can write a negative size too.
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;

  CRect oldRect, newRect, oldClient;
  bool sizeChanged = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    oldRect = w->rect;
    oldClient = w->clientInWindow;
    newRect = CRect(wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy);
    // Nothing is stored in this round: while WM_NCCALCSIZE runs, the window still reports its old
    // rectangle.
    sizeChanged = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
  }
  CRect newClient = oldClient;
  // A pure move skips this, since the client rectangle is kept relative to the window's corner and
  // stays the same.
  if (sizeChanged || (wp.flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS ncp{};
    // All three rectangles are in the parent's client coordinates (screen for top-level windows):
    // new window, old window, old client. The procedure replaces the first with the new client
    // rectangle.
    ncp.rgrc[0] = newRect;
    ncp.rgrc[1] = oldRect;
    ncp.rgrc[2] = oldClient + oldRect.TopLeft();
    ncp.lppos = &wp;
    CallProc(hWnd, WM_NCCALCSIZE, TRUE, (LPARAM)&ncp);
    // Back to window-relative: a window at (100,50) whose client comes back starting at (104,73)
    // stores the offset (4,23).
    newClient = CRect(ncp.rgrc[0]) - newRect.TopLeft();
    // A window smaller than its frame can come back with its edges crossed; it gets an empty
    // client area instead of a negative one.
    if (newClient.right < newClient.left) newClient.right = newClient.left;
    if (newClient.bottom < newClient.top) newClient.bottom = newClient.top;
  }

  // Focus and activation changes are only decided under the lock. They are carried out after it is
  // released and after WM_WINDOWPOSCHANGED.
  bool focusLost = false;
  HWND focusHeir = nullptr;
  bool topLevel = false;
  bool activate = false;
  bool handOver = false;
  HWND nextActive = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    bool wasVisible = IsVisibleLocked(*w);
    bool redraw = !(wp.flags & SWP_NOREDRAW);
    bool moved = newRect != oldRect;
    bool zChanged = !(wp.flags & SWP_NOZORDER);
    Window* parent = w->parent ? Find(w->parent) : nullptr;
    // What the window covered in its parent is uncovered now.
    if (wasVisible && redraw && parent && (moved || (wp.flags & SWP_HIDEWINDOW))) {
      // ParentRect reads the stored rectangle, so this must precede the assignment to w->rect;
      // later it would invalidate the new place and not the one left behind.
      CRect old = ParentRect(*w);
      InvalidateLocked(*parent, &old, true, false, true);
    }
    w->rect = newRect;
    w->clientInWindow = newClient;
    if (newClient != oldClient) UnsettleLocked(*w);
    if (zChanged) ReorderLocked(*w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!w->parent && sizeChanged && w->surface) {
      w->surface->Resize(std::max(0, newRect.Width()), std::max(0, newRect.Height()));
      InvalidateLocked(*w, nullptr, true, true, false);
    }
    // Showing a window repaints it even with SWP_NOREDRAW. The visibility test includes the
    // parents, so a shown child of a hidden parent is not invalidated here.
    if (IsVisibleLocked(*w) && (redraw || (wp.flags & SWP_SHOWWINDOW)) &&
        (moved || zChanged || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED))))
      InvalidateWholeLocked(*w, true);
    if (newClient.Size() == oldClient.Size()) wp.flags |= kNoClientSize;
    // Compares client corners in the parent's coordinates, not window corners. If the window moves
    // from x 10 to 14 while its frame shrinks from 4 to 0, the client still begins at 14 and
    // horizontally counts as unmoved.
    if (newClient.TopLeft() + newRect.TopLeft() == oldClient.TopLeft() + oldRect.TopLeft())
      wp.flags |= kNoClientMove;
    if (wp.flags & SWP_HIDEWINDOW) {
      ThreadQueue& q = *w->queue;
      // Focus on a descendant is lost as well as focus on the window itself. The heir is the
      // parent, or null for a top-level window.
      if (q.focus && InTree(hWnd, q.focus)) {
        focusLost = true;
        focusHeir = w->parent;
      }
    }
    // The list is walked from the uppermost window down. If none qualifies, nextActive stays null
    // and the thread is left with no active window to take over.
    if ((wp.flags & SWP_HIDEWINDOW) && !w->parent && w->queue->active == hWnd) {
      // The next visible top-level window of the thread becomes the active one.
      handOver = true;
      for (HWND t : TopLevels())
        if (Window* o = Find(t);
            o && t != hWnd && o->queue == w->queue && IsVisibleLocked(*o) && !o->destroying) {
          nextActive = t;
          break;
        }
    }
    topLevel = !w->parent;
    // Judged on the state after the change, so a call that hides the window does not activate it.
    // A window of another thread is not activated from here either.
    activate = !w->parent && !(wp.flags & SWP_NOACTIVATE) && IsVisibleLocked(*w) &&
               !(w->exStyle & WS_EX_NOACTIVATE) && w->queue == &CurrentQueue();
  }
  CallProc(hWnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  if (topLevel) DesktopSync(hWnd, !(wp.flags & SWP_NOZORDER));
  if (focusLost) SetFocus(focusHeir);
  if (handOver) SetActiveWindow(nextActive);
  if (activate) SetActiveWindow(hWnd);
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hWnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is not passed, so a visible top-level window of the calling thread is activated
// too, unless it has WS_EX_NOACTIVATE.
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || hWnd == kDesktop) return FALSE;
  *placement = WINDOWPLACEMENT{};
  placement->length = sizeof(WINDOWPLACEMENT);
  // Minimized is tested first because ShowWindow leaves WS_MAXIMIZE set when it minimizes a
  // maximized window.
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = placement->ptMaxPosition = POINT{-1, -1};
  // While maximized, the window's normal place is the one ShowWindow saved before enlarging it.
  placement->rcNormalPosition = (w->style & WS_MAXIMIZE) ? w->normalRect : w->rect;
  return TRUE;
}

// Returns whether the window was shown before the call, not whether the call worked. This looks at
// the window's own WS_VISIBLE bit only, so a shown child of a hidden parent counts as shown.
BOOL ShowWindow(HWND hWnd, int cmd) {
  bool wasVisible, child;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w || hWnd == kDesktop) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = w->parent != nullptr;
  }
  // The first top-level window the program shows takes the show command its starter asked for
  // (a program started hidden stays hidden until it shows a window a second time).
  if (!child && cmd != SW_HIDE) {
    const int startup = base::TakeStartupShowCommand();
    if (startup >= 0) cmd = startup;
  }
  // Must follow the startup substitution, which can turn a request to show into SW_HIDE.
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    CallProc(hWnd, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  bool activate = !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE;
  UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE);
  bool restore = false;
  CRect normal;
  {
    // The style bits change before any message is sent or the window is resized, so handlers that
    // ask IsZoomed or IsIconic already get the new answer.
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    bool maximized = (w->style & WS_MAXIMIZE) != 0;
    if (cmd == SW_MAXIMIZE) {
      // Saved only on the way from normal to maximized. A second SW_MAXIMIZE would otherwise
      // overwrite the normal rectangle with the maximized one.
      if (!maximized) w->normalRect = w->rect;
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
      w->style |= WS_MINIMIZE;
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
      // Only leaving the maximized state needs a new rectangle: minimizing sets just the style bit
      // and leaves the rectangle as it was.
      restore = maximized;
      normal = w->normalRect;
      w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    }
  }
  if (!wasVisible) {
    // Sent only when visibility really changes, and before SetWindowPos sets WS_VISIBLE.
    CallProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
    flags |= SWP_SHOWWINDOW;
  }
  if (cmd == SW_MAXIMIZE) {
    CRect area;
    HWND parent = child ? GetParent(hWnd) : nullptr;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // A maximized child fills its parent's client area, whose coordinates its own rectangle uses.
    if (parent)
      GetClientRect(parent, &area);
    else if (GetMonitorInfo(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
      area = monitor.rcWork;  // the work area of the window's own monitor
    else
      SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    // SWP_FRAMECHANGED has the client area worked out again even if the size happens to stay the
    // same, since the maximize style has changed.
    SetWindowPos(hWnd, nullptr, area.left, area.top, area.Width(), area.Height(),
                 (flags & ~(SWP_NOSIZE | SWP_NOMOVE)) | SWP_FRAMECHANGED);
  } else if (restore) {
    SetWindowPos(hWnd, nullptr, normal.left, normal.top, normal.Width(), normal.Height(),
                 (flags & ~(SWP_NOSIZE | SWP_NOMOVE)) | SWP_FRAMECHANGED);
  } else if (!wasVisible || activate) {
    // Reached when the window has to appear or be activated. A visible window given, say,
    // SW_SHOWNA needs neither, so no call is made.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, flags);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (hWnd == kDesktop) return TRUE;
    if (Window* w = Find(hWnd)) return IsVisibleLocked(*w) ? TRUE : FALSE;
  }
  DesktopEntry e;
  // Reached for a handle not in this process's table; the lookup runs after the lock is released.
  return LookupRemote(hWnd, e) && e.visible ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state, so no messages: enabling an enabled window compares false with
    // false and returns FALSE. The result is the earlier disabled state, not success.
    if (wasDisabled == !enable) return wasDisabled;
  }
  // Sent while the window is still enabled and without the lock. The handler may destroy the
  // window, hence the second lookup.
  if (!enable) CallProc(hWnd, WM_CANCELMODE, 0, 0);
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return wasDisabled;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // A disabled window must not keep the keyboard, and neither may a child inside it.
  if (!enable && GetFocus() && (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))) SetFocus(nullptr);
  CallProc(hWnd, WM_ENABLE, enable, 0);
  return wasDisabled;
}

// Looks at the window's own bit only; a disabled parent does not make its children report
// disabled.
BOOL IsWindowEnabled(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) { return (GetWindowLong(hWnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hWnd) { return (GetWindowLong(hWnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  if (hWnd == kDesktop) {
    *rect = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return TRUE;
  }
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  *rect = ScreenWindowRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
  if (!rect) return FALSE;
  // Passed on before the lock is taken, because GetWindowRect takes the same non-recursive mutex.
  if (hWnd == kDesktop) return GetWindowRect(hWnd, rect);
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  *rect = CRect(0, 0, w->clientInWindow.Width(), w->clientInWindow.Height());
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // Scroll bars are masked out, so the result leaves no room for them. With caption and thick
  // frame, no menu and no extended style, the frame is 3 + 1 = 4: (0,0,200,100) grows to left -4,
  // right 204, bottom 104, and the top rises by 4 plus the caption height.
  CRect in = FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
  if (menu) in.top += GetSystemMetrics(SM_CYMENU);
  rect->left -= in.left, rect->top -= in.top, rect->right += in.right, rect->bottom += in.bottom;
  return TRUE;
}

namespace {
// The caller holds the lock. Null and the desktop both stand for the screen, whose origin is
// (0,0).
bool OriginOf(HWND hWnd, CPoint& origin) {
  if (!hWnd || hWnd == kDesktop) {
    origin = CPoint(0, 0);
    return true;
  }
  Window* w = Find(hWnd);
  if (!w) return false;
  origin = ClientOrigin(*w);
  return true;
}
}  // namespace

BOOL ClientToScreen(HWND hWnd, LPPOINT pt) {
  std::lock_guard<std::mutex> lock(Lock());
  CPoint o;
  // OriginOf accepts a null handle for the sake of MapWindowPoints, so it is refused separately
  // here.
  if (!pt || !OriginOf(hWnd, o) || !hWnd) return FALSE;
  pt->x += o.x, pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT pt) {
  std::lock_guard<std::mutex> lock(Lock());
  CPoint o;
  if (!pt || !OriginOf(hWnd, o) || !hWnd) return FALSE;
  pt->x -= o.x, pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::mutex> lock(Lock());
  CPoint a, b;
  if (!OriginOf(from, a) || !OriginOf(to, b)) return 0;
  // With client origins (104,73) and (10,20) the shift is (94,53), and the point (5,5) becomes
  // (99,58). Two windows with the same origin return 0, the same value as a failed lookup.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) points[i].x += dx, points[i].y += dy;
  return MAKELONG(dx, dy);
}

namespace {
// Deepest visible, enabled window under a screen point, skipping the excluded ones.
HWND SearchPoint(POINT pt, const std::set<HWND>& excluded) {
  // The caller holds the lock. Lists run from the uppermost window down, so the first hit is the
  // one in front. Once a top-level window contains the point, those behind it are not tried.
  for (HWND top : TopLevels()) {
    Window* w = Find(top);
    if (!w || excluded.count(top) || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
    if (!w->rect.PtInRect(pt)) continue;
    HWND found = top;
    for (;;) {
      // Children's rectangles are relative to this client area, so the point is converted at each
      // level: with the client at (104,73), the screen point (110,80) becomes (6,7). A point on
      // the frame ends the descent at the current window.
      CRect client = w->clientInWindow + ScreenWindowRect(*w).TopLeft();
      if (!client.PtInRect(pt)) break;
      CPoint local(pt.x - client.left, pt.y - client.top);
      Window* next = nullptr;
      for (HWND c : w->children) {
        Window* cw = Find(c);
        if (!cw || excluded.count(c) || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
        if (cw->rect.PtInRect(local)) {
          next = cw;
          break;
        }
      }
      if (!next) break;
      w = next;
      found = next->hwnd;
    }
    return found;
  }
  return nullptr;
}
}  // namespace

HWND WindowFromPoint(POINT screenPt) {
  std::set<HWND> excluded;
  // Each round rules out one more window that answered HTTRANSPARENT, so the search falls through
  // to what lies behind it or to its parent. The limit bounds the messages sent; after 64
  // transparent answers the result is null.
  for (int guard = 0; guard < 64; ++guard) {
    HWND h;
    bool sameThread;
    {
      std::lock_guard<std::mutex> lock(Lock());
      h = SearchPoint(screenPt, excluded);
      if (!h) return nullptr;
      sameThread = Find(h)->queue == &CurrentQueue();
    }
    // Only windows of the calling thread are asked for a hit test; one of another thread is taken
    // as it is.
    if (!sameThread) return h;
    LRESULT hit = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screenPt.x, screenPt.y));
    if (hit != HTTRANSPARENT) return h;
    excluded.insert(h);
  }
  return nullptr;
}

// The point is in the parent's client coordinates and only direct children are searched. No child
// hit gives the parent itself, and a point outside the parent gives null.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* p = Find(parent);
  if (!p) return nullptr;
  // The parent's window rectangle in its own client coordinates.
  CRect self(-p->clientInWindow.left, -p->clientInWindow.top, p->rect.Width() - p->clientInWindow.left,
             p->rect.Height() - p->clientInWindow.top);
  // The frame counts as inside: a 300x200 window with client offset (4,23) gives (-4,-23,296,177),
  // so (-2,-10) still yields the parent.
  if (!self.PtInRect(pt)) return nullptr;
  for (HWND c : p->children) {
    Window* w = Find(c);
    if (!w) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(w->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (w->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (w->rect.PtInRect(pt)) return c;
  }
  return parent;
}

// CWP_ALL skips nothing, so hidden and disabled children can be returned too.
HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
