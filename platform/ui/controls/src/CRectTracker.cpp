/*
 * Implements a resizable rectangle: it draws the frame and its eight handles, finds which handle a
 * point hits, and moves edges along a list of points. HandleRect is the shared geometry for Draw
 * and HitTest, so what is drawn is also what can be hit. Track and TrackRubberBand both end in
 * TrackHandle, which takes its points from a queue of scripts instead of reading mouse messages.
 * m_rect may be inverted during a drag, so the geometry works on normalized copies while
 * NormalizeHit maps handles back to the stored edges.
 */
#include <controls/CRectTracker.h>

#include "ModalScripts.h"

#include <ui/CClientDC.h>

CRectTracker::CRectTracker(LPCRECT rect, UINT style) : m_rect(rect ? *rect : CRect()), m_nStyle(style) {}

// The index runs clockwise over the corners from the top left (0 to 3), then over top, right,
// bottom and left (4 to 7). It must be in 0 to 7, because it indexes the tables unchecked.
void CRectTracker::HandleRect(int which, LPRECT out) const {
  CRect r = m_rect;
  r.NormalizeRect();
  int s = m_nHandleSize;
  // Handles sit inside the rectangle, or straddle outside it with resizeOutside.
  int in = (m_nStyle & resizeOutside) ? -s : 0;
  // With left 10, right 110 and s 4, the handles start at x 10, 58 and 106 when inside, and at 6,
  // 58 and 110 when outside.
  int xs[3] = {r.left + in, (r.left + r.right - s) / 2, r.right - s - in};
  int ys[3] = {r.top + in, (r.top + r.bottom - s) / 2, r.bottom - s - in};
  static const int cols[8] = {0, 2, 2, 0, 1, 2, 1, 0};
  static const int rows[8] = {0, 0, 2, 2, 0, 1, 2, 1};
  int x = xs[cols[which]], y = ys[rows[which]];
  *out = RECT{x, y, x + s, y + s};
}

void CRectTracker::GetTrueRect(LPRECT rect) const {
  if (!rect) return;
  CRect r = m_rect;
  r.NormalizeRect();
  // Outside handles extend the area by one handle size on each side, so HitTest also reports
  // hitMiddle in the band between them.
  if (m_nStyle & resizeOutside) r.InflateRect(m_nHandleSize, m_nHandleSize);
  *rect = r;
}

void CRectTracker::Draw(CDC* dc) const {
  if (!dc || m_rect.IsRectEmpty()) return;
  CRect r = m_rect;
  r.NormalizeRect();
  if (m_nStyle & (solidLine | dottedLine)) {
    CPen pen(m_nStyle & dottedLine ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    // The null brush keeps Rectangle from painting over what lies inside the frame.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&r);
    // The pen must leave the device context before the local CPen is destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    for (int i = 0; i < 8; ++i) {
      RECT h;
      HandleRect(i, &h);
      dc->FillSolidRect(&h, RGB(0, 0, 0));
    }
  }
}

int CRectTracker::HitTest(CPoint pt) const {
  // Handles are tested before the body, because inside handles overlap it and would otherwise be
  // reported as hitMiddle.
  if (m_nStyle & (resizeInside | resizeOutside)) {
    for (int i = 0; i < 8; ++i) {
      RECT h;
      HandleRect(i, &h);
      if (PtInRect(&h, pt)) return NormalizeHit(i);
    }
  }
  CRect r;
  GetTrueRect(&r);
  return r.PtInRect(pt) ? hitMiddle : hitNothing;
}

int CRectTracker::NormalizeHit(int hit) const {
  if (hit < 0 || hit == hitMiddle) return hit;
  // A rectangle drawn right to left (or bottom to top) swaps the sides of its handles.
  static const int flipX[8] = {hitTopRight, hitTopLeft, hitBottomLeft, hitBottomRight,
                               hitTop,      hitLeft,    hitBottom,     hitRight};
  static const int flipY[8] = {hitBottomLeft, hitBottomRight, hitTopRight, hitTopLeft,
                               hitBottom,     hitRight,       hitTop,      hitLeft};
  // Both swaps can apply: with width and height negative, the visual top left (0) becomes top
  // right, then bottom right.
  if (m_rect.Width() < 0) hit = flipX[hit];
  if (m_rect.Height() < 0) hit = flipY[hit];
  return hit;
}

void CRectTracker::DrawTrackerRect(LPCRECT rect, CWnd* clipTo, CDC* dc, CWnd*) {
  if (!rect || !dc) return;
  CRect r = *rect;
  r.NormalizeRect();
  // Saving the context confines the clip region set below to this one drawing.
  int saved = dc->SaveDC();
  if (clipTo && clipTo->m_hWnd) {
    CRect clip;
    clipTo->GetClientRect(&clip);
    dc->IntersectClipRect(&clip);
  }
  dc->DrawFocusRect(&r);
  dc->RestoreDC(saved);
}

void CRectTracker::OnChangedRect(const CRect&) {}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo) {
  int hit = HitTest(point);
  if (hit == hitNothing) return FALSE;
  return TrackHandle(hit, wnd, point, allowInvert, clipTo);
}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert) {
  // Starts from an empty rectangle at the point and drags its bottom right corner: from (20,30) to
  // (50,70) gives exactly those two corners.
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  return TrackHandle(hitBottomRight, wnd, point, allowInvert, nullptr);
}

BOOL CRectTracker::TrackHandle(int hit, CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo) {
  if (!wnd || !wnd->m_hWnd) return FALSE;
  std::pair<std::vector<POINT>, bool> script;
  // Without a script, or with one that has no points, tracking fails here, before the capture is
  // taken or anything is drawn.
  if (!ui::controls::detail::TakeFront(ui::controls::detail::Scripts().tracks, script) ||
      script.first.empty())
    return FALSE;
  const CRect start = m_rect;
  // Which edges follow the mouse: left, top, right, bottom.
  static const bool kMoves[9][4] = {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0},
                                    {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 1, 1}};
  const bool* moves = kMoves[hit];
  wnd->SetCapture();
  CClientDC dc(wnd);
  CRect drawn = m_rect;
  DrawTrackerRect(&drawn, clipTo, &dc, wnd);
  for (const POINT& p : script.first) {
    // Offsets count from the starting point and apply to the starting rectangle, so normalizing
    // one step never carries over into the next.
    CSize d(p.x - point.x, p.y - point.y);
    CRect old = m_rect;
    CRect r = start;
    if (moves[0]) r.left += d.cx;
    if (moves[1]) r.top += d.cy;
    if (moves[2]) r.right += d.cx;
    if (moves[3]) r.bottom += d.cy;
    if (!allowInvert) r.NormalizeRect();
    m_rect = r;
    if (m_rect != old) {
      DrawTrackerRect(&drawn, clipTo, &dc, wnd);  // the inverted frame: drawing it again erases it
      // Keeps the frame that is on screen apart from m_rect, so the erasing draw still matches if
      // OnChangedRect alters m_rect.
      drawn = m_rect;
      DrawTrackerRect(&drawn, clipTo, &dc, wnd);
      OnChangedRect(old);
    }
  }
  DrawTrackerRect(&drawn, clipTo, &dc, wnd);
  ::ReleaseCapture();
  // The flag marks a cancelled drag: the starting rectangle comes back, and OnChangedRect hears of
  // it only if something had changed.
  if (script.second) {
    CRect old = m_rect;
    m_rect = start;
    if (old != m_rect) OnChangedRect(old);
    return FALSE;
  }
  return TRUE;
}
