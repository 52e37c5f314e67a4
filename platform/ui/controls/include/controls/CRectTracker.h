// CRectTracker: a rectangle with optional resize handles, drawn over a window, and the rubber
// band drawn while the user drags one (DrawTrackerRect: an inverted dotted frame, so drawing the
// same rectangle again removes it).
#pragma once

#include <base/Geometry.h>
#include <gdi/CDC.h>
#include <ui/CWnd.h>

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8
  };

  CRectTracker() = default;
  CRectTracker(LPCRECT rect, UINT style);
  virtual ~CRectTracker() = default;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 4;
  CSize m_sizeMin{4, 4};

  // The rectangle with its frame and handles (and none of it when m_rect is empty).
  void Draw(CDC* dc) const;
  void GetTrueRect(LPRECT rect) const;
  // Which part of the tracker is under a point (client coordinates).
  int HitTest(CPoint pt) const;
  // The hit for a normalised rectangle when m_rect is inverted.
  int NormalizeHit(int hit) const;
  // The rubber band: an inverted dotted frame of rect, clipped to clipTo's client area when given.
  virtual void DrawTrackerRect(LPCRECT rect, CWnd* clipTo, CDC* dc, CWnd* wnd);
  // Modal: drags the part of the tracker under `point` (a handle resizes, the inside moves) with
  // the mouse captured, drawing the rubber band, until the button is released (TRUE, m_rect is
  // the new rectangle) or Esc (FALSE, m_rect as before). FALSE at once when `point` hits nothing.
  // Without allowInvert the rectangle is kept normalised. Headless, the mouse path comes from
  // ui::test::ScriptTrack; without one the tracking ends at once, cancelled.
  BOOL Track(CWnd* wnd, CPoint point, BOOL allowInvert = FALSE, CWnd* clipTo = nullptr);
  // The same for a new rectangle from `point` to the mouse (a selection band).
  BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert = TRUE);
  // Called after every change of m_rect during tracking.
  virtual void OnChangedRect(const CRect& oldRect);

 private:
  void HandleRect(int which, LPRECT out) const;
  BOOL TrackHandle(int hit, CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo);
};
