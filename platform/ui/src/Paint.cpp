// Update regions, WM_PAINT and WM_ERASEBKGND, device contexts on the top-level surfaces, and
// pictures of windows (PNG, pixels).
#include "WindowTable.h"

#include <gdi/Gdi.h>

#include <cairo.h>

#include <algorithm>
#include <functional>

using namespace ui::detail;

namespace {

// Guarded by Lock(). While it names a window, NeedsPaintLocked refuses that window, but its update
// region goes on growing.
HWND g_locked = nullptr;  // LockWindowUpdate

// Follows the parent links up to the window that owns the surface. The caller holds Lock(), and
// each parent must still be in the table, because the result of Find is used unchecked.
const Window& TopOf(const Window& w) {
  const Window* top = &w;
  while (top->parent) top = Find(top->parent);
  return *top;
}

// A rectangle of the top-level surface cut to the client areas of w's ancestors and the surface.
CRect ClipToAncestors(const Window& w, CRect r) {
  const Window& top = TopOf(w);
  CPoint topLeft = ScreenWindowRect(top).TopLeft();
  // Client origins are screen positions, so the top-level window's corner is subtracted to get
  // surface positions. With that corner at (100,100), a parent whose client starts at (110,130)
  // and measures 200 by 50 cuts r to (10,30)-(210,80). The walk starts at the parent, so w's own
  // client area does not cut r.
  for (const Window* p = w.parent ? Find(w.parent) : nullptr; p; p = p->parent ? Find(p->parent) : nullptr) {
    CPoint po = ClientOrigin(*p);
    r &= CRect(po.x - topLeft.x, po.y - topLeft.y, po.x - topLeft.x + p->clientInWindow.Width(),
               po.y - topLeft.y + p->clientInWindow.Height());
  }
  r &= CRect(0, 0, top.rect.Width(), top.rect.Height());
  return r;
}

// Client rectangle of w in its top-level surface, as far as it can be seen; origin: its top-left.
CRect VisibleClientInSurface(const Window& w, CPoint& origin) {
  CPoint topLeft = ScreenWindowRect(TopOf(w)).TopLeft();
  CPoint o = ClientOrigin(w);
  // The origin stays uncut and may be negative. Drawing coordinates thus remain relative to the
  // window even where its left or top part is hidden.
  origin = CPoint(o.x - topLeft.x, o.y - topLeft.y);
  return ClipToAncestors(w, CRect(origin, CSize(w.clientInWindow.Width(), w.clientInWindow.Height())));
}

// Whole window rectangle of w in its top-level surface, clipped like the client rectangle.
CRect VisibleWindowInSurface(const Window& w, CPoint& origin) {
  CPoint topLeft = ScreenWindowRect(TopOf(w)).TopLeft();
  CPoint o = ScreenWindowRect(w).TopLeft();
  origin = CPoint(o.x - topLeft.x, o.y - topLeft.y);
  return ClipToAncestors(w, CRect(origin, CSize(w.rect.Width(), w.rect.Height())));
}

// Children have no surface of their own in use here: they draw into the one their top-level window
// owns. It can be null, which callers have to check.
gdi::Surface* SurfaceOfLocked(const Window& w) { return TopOf(w).surface.get(); }

bool Overlap(const CRect& a, const CRect& b) {
  CRect r;
  return r.IntersectRect(&a, &b) != FALSE;
}

// There is no display: what is drawn on the screen shows nowhere, but a DC must exist for
// measuring text and asking device capabilities.
HDC ScreenDC() {
  // Created on first use and kept for the life of the process, since every screen DC refers to
  // this one surface.
  static gdi::Surface* screen = new gdi::Surface(1, 1);
  return gdi::CreateSurfaceDC(screen, POINT{0, 0}, RECT{0, 0, 1, 1});
}

}  // namespace

namespace ui {
namespace detail {

bool NeedsPaintLocked(const Window& w) {
  if (w.destroying || w.hwnd == g_locked) return false;
  // An internal paint request counts even with an empty update region, and even when ancestors
  // clip the window away.
  if (w.internalPaint) return true;
  if (w.update.IsRectEmpty() && !w.ncPaint) return false;
  // A child its ancestors clip away whole shows nothing of what it would paint (a grid's boxes
  // beyond its edge); its update waits, and moving it or growing a parent invalidates it anyway.
  CPoint origin;
  return !w.parent || !VisibleWindowInSurface(w, origin).IsRectEmpty();
}

void ValidateLocked(Window& w) {
  w.update.SetRectEmpty();
  w.updateErase = false;
  w.ncPaint = false;
  w.internalPaint = false;
  // With ncPaint cleared the window is no longer settled. It has to be back in its parent's list,
  // or later invalidations of the parent would pass it by.
  UnsettleLocked(w);
}

// Settled means that a further invalidation could add nothing: frame, background and the whole
// client area are already due. A window with children never counts as settled, because the
// children may still have something to gain. An empty client area needs only the frame flag.
bool SettledLocked(const Window& w) {
  if (!w.children.empty() || !w.ncPaint) return false;
  CRect client(0, 0, w.clientInWindow.Width(), w.clientInWindow.Height());
  return client.IsRectEmpty() || (w.updateErase && w.update == client);
}

void UnsettleLocked(Window& w) {
  // listedIn keeps a window from being listed twice under one parent. After a change of parent it
  // differs from the new one, so the window is listed there and its old entry becomes stale.
  if (!w.parent || w.listedIn == w.parent) return;
  Window* p = Find(w.parent);
  if (!p) return;
  p->unsettled.push_back(w.hwnd);
  w.listedIn = w.parent;
}

}  // namespace detail
}  // namespace ui

namespace {

// Calls f for each child of p an invalidation may change, in no particular order (what f does
// to one child's tree touches no other's); settled children and stale entries leave the list.
template <class F>
void ForUnsettledChildren(Window& p, F f) {
  // The list is compacted in place while it is walked: for A, B, C with B settled, A and C end up
  // in the first two slots and keep is 2. The callback must not change p's own list, whose length
  // is set from keep at the end.
  std::vector<HWND>& list = p.unsettled;
  size_t keep = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Window* c = Find(list[i]);
    if (!c || c->parent != p.hwnd || c->listedIn != p.hwnd) continue;
    if (SettledLocked(*c)) {
      // Clearing the mark lets UnsettleLocked list the child again once it has been painted.
      c->listedIn = nullptr;
      continue;
    }
    list[keep++] = list[i];
    f(*c);
  }
  list.resize(keep);
}

}  // namespace

namespace ui {
namespace detail {

// Adds an area in client coordinates, null meaning all of it, to w's update region, then passes it
// down to visible children. With upward set it also reaches the siblings above w. The region is
// one bounding box: (0,0)-(10,10) joined with (90,90)-(100,100) becomes (0,0)-(100,100). The
// caller holds Lock() and wakes the queue itself if needed.
void InvalidateLocked(Window& w, const RECT* rc, bool erase, bool frame, bool upward) {
  CRect client(0, 0, w.clientInWindow.Width(), w.clientInWindow.Height());
  CRect r = rc ? (CRect(rc) & client) : client;
  if (!r.IsRectEmpty()) {
    if (w.update.IsRectEmpty())
      w.update = r;
    else
      w.update |= r;
    w.updateErase = w.updateErase || erase;
  }
  if (frame) w.ncPaint = true;
  CRect inParentArea = rc ? CRect(rc) : client;  // in w's client coordinates
  ForUnsettledChildren(w, [&](Window& cw) {
    if (!(cw.style & WS_VISIBLE)) return;
    CRect overlap;
    if (!overlap.IntersectRect(&inParentArea, &cw.rect)) return;
    CRect whole(cw.rect);
    // False only for a child that has no frame and is covered whole. A frameless child at
    // (10,10)-(60,30) gives false for an area of (0,0)-(100,100), but true for (0,0)-(30,100).
    bool touchesFrame = overlap != (cw.clientInWindow + whole.TopLeft()) ||
                        cw.clientInWindow != CRect(0, 0, whole.Width(), whole.Height());
    // From the parent's client coordinates to the child's. For a child at x 10 with a 2 pixel
    // border, 12 is subtracted, so an overlap starting at 10 becomes -2; the nested call cuts that
    // to the client area.
    overlap.OffsetRect(-(whole.left + cw.clientInWindow.left), -(whole.top + cw.clientInWindow.top));
    InvalidateLocked(cw, &overlap, true, touchesFrame, false);
  });
  if (upward && w.parent) {
    Window* p = Find(w.parent);
    if (!p) return;
    // Siblings above w that overlap what w will paint.
    CRect mine =
        inParentArea + CPoint(w.rect.left + w.clientInWindow.left, w.rect.top + w.clientInWindow.top);
    if (frame) mine |= w.rect;
    ForUnsettledChildren(*p, [&](Window& sw) {
      // A smaller zkey lies higher. The comparison also leaves out w itself, and siblings below w
      // are not affected by what it paints.
      if (sw.zkey >= w.zkey || !(sw.style & WS_VISIBLE) || !Overlap(mine, sw.rect)) return;
      CRect part = mine & sw.rect;
      part.OffsetRect(-(sw.rect.left + sw.clientInWindow.left), -(sw.rect.top + sw.clientInWindow.top));
      InvalidateLocked(sw, &part, true, true, false);
    });
  }
}

void InvalidateWholeLocked(Window& w, bool erase) { InvalidateLocked(w, nullptr, erase, true, true); }

}  // namespace detail
}  // namespace ui

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(Lock());
  if (!hWnd) {
    for (HWND h : TopLevels())
      if (Window* w = Find(h)) InvalidateLocked(*w, nullptr, erase, true, false);
    return TRUE;
  }
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  InvalidateLocked(*w, rect, erase != FALSE, false, true);
  // The owning thread may be asleep waiting for messages and has to notice that a paint is now
  // due.
  w->queue->wake.notify_all();
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* rect) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  ++w->paintCount;
  if (!rect) {
    ValidateLocked(*w);
    return TRUE;
  }
  // The update region is kept as one rectangle: it shrinks only when the rectangle covers a side.
  CRect r(rect), u = w->update;
  // For a region of (0,0)-(100,100), validating (0,0)-(100,40) leaves (0,40)-(100,100). Validating
  // (0,30)-(100,60) changes nothing, as what remains would not be one rectangle.
  if (r.left <= u.left && r.right >= u.right) {
    if (r.top <= u.top) u.top = std::max(u.top, r.bottom);
    if (r.bottom >= u.bottom) u.bottom = std::min(u.bottom, r.top);
  } else if (r.top <= u.top && r.bottom >= u.bottom) {
    if (r.left <= u.left) u.left = std::max(u.left, r.right);
    if (r.right >= u.right) u.right = std::min(u.right, r.left);
  }
  // Covering the whole region moves both edges past each other, for example to top 100 and bottom
  // 0. Such an inverted rectangle is set to zeros.
  if (u.IsRectEmpty()) u.SetRectEmpty();
  w->update = u;
  if (u.IsRectEmpty()) w->updateErase = false;
  UnsettleLocked(*w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase) {
  bool sendErase = false;
  BOOL has;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update;
    has = !w->update.IsRectEmpty();
    sendErase = erase && has && w->updateErase;
  }
  // Sent without the lock, which is not recursive and which GetDC takes. The handler may destroy
  // the window, so it is looked up again afterwards. If the handler returns zero the erase stays
  // due for BeginPaint.
  if (sendErase) {
    HDC dc = GetDC(hWnd);
    LRESULT erased = SendMessage(hWnd, WM_ERASEBKGND, (WPARAM)dc, 0);
    ReleaseDC(hWnd, dc);
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hWnd); w && erased) {
      w->updateErase = false;
      UnsettleLocked(*w);
    }
  }
  return has;
}

BOOL UpdateWindow(HWND hWnd) {
  bool paint;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    paint = IsVisibleLocked(*w) && NeedsPaintLocked(*w);
  }
  if (paint) {
    MSG m{hWnd, WM_PAINT, 0, 0, 0, {0, 0}};
    // A window of this thread gets its WM_PAINT dispatched directly; one of another thread gets it
    // through SendMessage. The handle is tested again because the lock has been released since the
    // lookup.
    if (IsWindow(hWnd) && GetWindowThreadProcessId(hWnd, nullptr) == GetCurrentThreadId())
      DispatchMessage(&m);
    else
      SendMessage(hWnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

void ui::UpdateWindowTree(HWND hWnd) {
  std::vector<HWND> order;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Parents first, lower siblings before upper ones, as the queue hands out WM_PAINT.
    std::function<void(HWND)> walk = [&](HWND h) {
      Window* w = Find(h);
      if (!w) return;
      order.push_back(h);
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) walk(*it);
    };
    walk(hWnd);
  }
  // Painting runs after the lock is released, on a copied list of handles. A window destroyed by
  // an earlier paint is simply not found by UpdateWindow.
  for (HWND h : order) UpdateWindow(h);
}

BOOL RedrawWindow(HWND hWnd, const RECT* update, HRGN region, UINT flags) {
  if (!IsWindow(hWnd)) return FALSE;
  RECT box;
  const RECT* area = update;
  // A region counts only as its bounding box, and only when no rectangle is given. If the box
  // cannot be had, area stays null and the whole client area is meant.
  if (!area && region && GetRgnBox(region, &box) != 0) area = &box;
  bool children = (flags & RDW_ALLCHILDREN) ||
                  (!(flags & RDW_NOCHILDREN) && !(GetWindowLong(hWnd, GWL_STYLE) & WS_CLIPCHILDREN));
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (flags & RDW_INVALIDATE) {
      InvalidateLocked(*w, area, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, true);
      if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    }
    if (flags & RDW_VALIDATE) {
      if (!area)
        ValidateLocked(*w);
      else if (CRect(area).IsRectEmpty() == FALSE) {
        CRect u = w->update;
        CRect a(area);
        // A rectangle that covers only part of the update region validates nothing here;
        // ValidateRect is the one that trims sides.
        if (a.left <= u.left && a.top <= u.top && a.right >= u.right && a.bottom >= u.bottom)
          ValidateLocked(*w);
      }
    }
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (children)
      ui::UpdateWindowTree(hWnd);
    else
      UpdateWindow(hWnd);
  }
  return TRUE;
}

BOOL LockWindowUpdate(HWND hWnd) {
  HWND unlocked = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (hWnd && g_locked) return FALSE;  // one window at a time, as on Windows
    if (hWnd && !Find(hWnd)) return FALSE;
    unlocked = g_locked;
    g_locked = hWnd;
  }
  // RedrawWindow takes the lock itself, so it has to run after the block above. The whole window
  // is invalidated because its paints were held back while it was locked.
  if (unlocked)
    RedrawWindow(unlocked, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  bool nc = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    nc = w->ncPaint;
    w->ncPaint = false;
    UnsettleLocked(*w);
  }
  // The frame goes first and without the lock, since a handler calling GetWindowDC takes it. The
  // window may be gone afterwards, hence the second lookup.
  if (nc) CallProc(hWnd, WM_NCPAINT, 1, 0);
  CRect rc;
  bool erase;
  HDC hdc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return nullptr;
    // Region and erase flag are copied before ValidateLocked empties them. An invalidation made by
    // the painting code after this point is a new request and survives.
    rc = w->update;
    erase = w->updateErase;
    ValidateLocked(*w);
    ++w->paintCount;
    // Keeps the caret hidden during painting. EndPaint lowers the count again, so the two calls
    // must come in pairs.
    if (w->queue->caret.hwnd == hWnd) ++w->queue->caret.hideCount;
    CPoint origin;
    CRect vis = VisibleClientInSurface(*w, origin);
    // The region is in client coordinates and moves by origin: (0,0)-(50,20) at origin (10,30)
    // becomes (10,30)-(60,50), then is cut to what can be seen.
    CRect clip = (rc + origin) & vis;
    if (gdi::Surface* s = SurfaceOfLocked(*w)) hdc = gdi::CreateSurfaceDC(s, origin, clip);
  }
  ps->hdc = hdc;
  ps->rcPaint = rc;
  ps->fErase = TRUE;
  if (erase && hdc)
    ps->fErase = SendMessage(hWnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
  else if (!erase)
    ps->fErase = FALSE;
  return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) gdi::ReleaseSurfaceDC(ps->hdc);
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  // The test for a positive count keeps an unmatched EndPaint from driving it below zero.
  if (w && w->queue->caret.hwnd == hWnd && w->queue->caret.hideCount > 0) --w->queue->caret.hideCount;
  return TRUE;
}

namespace {
// A DC on the client area or the whole window, empty (clipped away) while the window is not visible.
HDC SurfaceDCOf(HWND hWnd, bool whole) {
  if (!hWnd || hWnd == kDesktop) return ScreenDC();
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return nullptr;
  CPoint origin;
  CRect vis = whole ? VisibleWindowInSurface(*w, origin) : VisibleClientInSurface(*w, origin);
  // The DC still exists for measuring text; with an empty clip its drawing has no effect.
  if (!IsVisibleLocked(*w)) vis.SetRectEmpty();
  gdi::Surface* s = SurfaceOfLocked(*w);
  return s ? gdi::CreateSurfaceDC(s, origin, vis) : nullptr;
}
}  // namespace

HDC GetDC(HWND hWnd) { return SurfaceDCOf(hWnd, false); }
HDC GetWindowDC(HWND hWnd) { return SurfaceDCOf(hWnd, true); }

int ReleaseDC(HWND, HDC hdc) { return hdc ? (gdi::ReleaseSurfaceDC(hdc) ? 1 : 0) : 0; }

BOOL ui::WriteWindowPng(HWND hWnd, const char* path) {
  if (!path || !IsWindow(hWnd)) return FALSE;
  // The whole tree is painted first, because all its windows share one surface. It must happen
  // before the lock is taken, as painting takes it too.
  ui::UpdateWindowTree(GetAncestor(hWnd, GA_ROOT));
  std::unique_ptr<gdi::Surface> copy;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    gdi::Surface* s = SurfaceOfLocked(*w);
    if (!s) return FALSE;
    CPoint origin;
    VisibleWindowInSurface(*w, origin);
    // The pixels are copied under the lock and the file is written after it, so slow disk access
    // does not hold up other threads.
    copy = std::make_unique<gdi::Surface>(w->rect.Width(), w->rect.Height());
    cairo_surface_flush(s->CairoSurface());
    cairo_t* cr = cairo_create(copy->CairoSurface());
    // The negative offset puts the window's corner at (0,0) of the copy. The source operator set
    // next replaces pixels instead of blending them.
    cairo_set_source_surface(cr, s->CairoSurface(), -origin.x, -origin.y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy->CairoSurface());
  }
  return copy->WritePng(path) ? TRUE : FALSE;
}

COLORREF ui::GetWindowPixel(HWND hWnd, int x, int y) {
  if (!IsWindow(hWnd)) return CLR_INVALID;
  ui::UpdateWindowTree(GetAncestor(hWnd, GA_ROOT));
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  // x and y count from the outer corner of the window, frame included, not from its client area.
  if (!w || x < 0 || y < 0 || x >= w->rect.Width() || y >= w->rect.Height()) return CLR_INVALID;
  gdi::Surface* s = SurfaceOfLocked(*w);
  if (!s) return CLR_INVALID;
  CPoint origin;
  VisibleWindowInSurface(*w, origin);
  return s->GetPixel(origin.x + x, origin.y + y);
}
