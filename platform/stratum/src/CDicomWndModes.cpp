// The image window's modes as a report's picture slot uses them: fast mouse windowing, the
// drawing modes and their overlay marks, the position picture's mark and the slot's links.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <gdi/CDC.h>
#include <gdi/CPen.h>
#include <gdi/Gdi.h>

#include <algorithm>
#include <cmath>

#include "OverlayMarks.h"
#include "Raster.h"

using stratum::OverlayMark;

namespace {

bool ReadMarks(const CDcmImage* image, std::vector<OverlayMark>& marks) {
  int length = 0;
  const BYTE* data = image ? image->GetOverlayData(length) : nullptr;
  return stratum::DecodeOverlayMarks(data, data && length > 0 ? (size_t)length : 0, marks);
}

// No marks are stored as no overlay data at all, not as an encoded empty list. The image must not
// be null; both callers test it first.
void WriteMarks(CDcmImage* image, const std::vector<OverlayMark>& marks) {
  if (marks.empty()) {
    image->SetOverlayData(nullptr, 0);
    return;
  }
  const std::vector<unsigned char> bytes = stratum::EncodeOverlayMarks(marks);
  image->SetOverlayData(bytes.data(), (int)bytes.size());
}

bool NeedsTwoPoints(int kind) {
  return kind == CDicomWnd::kOperateLine || kind == CDicomWnd::kOperateArrow ||
         kind == CDicomWnd::kOperateEllipse;
}

}  // namespace

void CDicomWnd::SetMouseFastMode(BOOL bFast) {
  m_bFastMouse = bFast;
  if (!bFast && m_bWindowDrag) {
    m_bWindowDrag = false;
    if (GetCapture() == this) ::ReleaseCapture();
  }
}

void CDicomWnd::SetOperateMode(int nMode) {
  if (nMode < kOperateNone || nMode > kOperateText) nMode = kOperateNone;
  // A mark in progress is finished rather than dropped, so a typed text or a polyline with enough
  // points is stored before the mode changes.
  if (m_nDrawing != kOperateNone) FinishMark();
  m_nOperateMode = nMode;
}

// Unlike FinishMark, this throws the unfinished mark away and stores nothing.
void CDicomWnd::ResetDrawRect() {
  m_nDrawing = kOperateNone;
  m_drawPoints.clear();
  m_strDrawText.Empty();
  m_bWindowDrag = false;
  if (m_hWnd && GetCapture() == this) ::ReleaseCapture();
  UpdateOverlayView();
}

void CDicomWnd::SetShowMeasure(BOOL bShow) {
  if (m_bShowMeasure == bShow) return;
  m_bShowMeasure = bShow;
  RepaintIfVisible();
}

// This is the client-area counterpart of the rectangle Draw passes to DrawMarks. The two must
// agree, or a mark would appear away from where the mouse put it.
CRect CDicomWnd::GetImageRect() const {
  if (!m_hWnd || !m_pImage || !m_pImage->IsValid()) return CRect();
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return CRect();
  const stratum::FitBox box = stratum::FitKeepingAspect(
      (uint32_t)m_pImage->GetWidth(), (uint32_t)m_pImage->GetHeight(), client.Width(), client.Height());
  return CRect(client.left + box.x, client.top + box.y, client.left + box.x + box.w,
               client.top + box.y + box.h);
}

// Points are stored in thousandths of the picture, so they survive a resize. With the picture at
// left 100 and 500 wide, a click at x 350 gives 250 * 1000 / 500 = 500, and the last column, 599,
// gives 998. Points outside the picture are refused, so the result stays below 1000.
bool CDicomWnd::ToImage(CPoint pt, POINT& out) const {
  const CRect rc = GetImageRect();
  if (rc.IsRectEmpty() || !rc.PtInRect(pt)) return false;
  out.x = (LONG)((int64_t)(pt.x - rc.left) * 1000 / rc.Width());
  out.y = (LONG)((int64_t)(pt.y - rc.top) * 1000 / rc.Height());
  return true;
}

void CDicomWnd::ChangeOverlay() {
  RepaintIfVisible();
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_DICOMWND_OVERLAY_CHANGED, (WPARAM)this, 0);
}

void CDicomWnd::FinishMark() {
  const int kind = m_nDrawing;
  // The mode and the points are taken out of the members before the capture is released.
  // ReleaseCapture sends WM_CAPTURECHANGED at once, and OnCaptureChanged would discard a two-point
  // mark that still counted as being drawn.
  m_nDrawing = kOperateNone;
  std::vector<POINT> points;
  points.swap(m_drawPoints);
  CString text = m_strDrawText;
  m_strDrawText.Empty();
  if (m_hWnd && GetCapture() == this) ::ReleaseCapture();
  if (kind == kOperatePoly && points.size() >= 2) points.pop_back();  // the point that followed the mouse
  bool whole = false;
  if (NeedsTwoPoints(kind))
    whole = points.size() == 2 && (points[0].x != points[1].x || points[0].y != points[1].y);
  else if (kind == kOperatePoly)
    whole = points.size() >= 2;
  else if (kind == kOperateText)
    whole = !points.empty() && !text.IsEmpty();
  std::vector<OverlayMark> marks;
  // Overlay bytes of another kind are never overwritten by a mark: they stay as they came.
  if (!whole || !m_pImage || !ReadMarks(m_pImage, marks) || marks.size() >= stratum::kMaxOverlayMarks) {
    // An incomplete mark, undecodable overlay bytes or a full list all end here: the live mark
    // vanishes from the screen and the stored data is untouched.
    RepaintIfVisible();
    return;
  }
  OverlayMark mark;
  mark.kind = kind;
  mark.color = m_crMark;
  mark.points = points;
  mark.text = text.GetString();
  marks.push_back(mark);
  WriteMarks(m_pImage, marks);
  ChangeOverlay();
}

BOOL CDicomWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A nonzero high word means a control notification or an accelerator, so only codes with a zero
  // high word are matched against the drawing commands.
  if (HIWORD(wParam) != 0) return CWnd::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
    case ID_DRAW_LINE:
      SetOperateMode(kOperateLine);
      return TRUE;
    case ID_DRAW_ARROW:
      SetOperateMode(kOperateArrow);
      return TRUE;
    case ID_DRAW_ELLIPSE:
      SetOperateMode(kOperateEllipse);
      return TRUE;
    case ID_DRAW_POLY:
      SetOperateMode(kOperatePoly);
      return TRUE;
    case ID_DRAW_TEXT:
      SetOperateMode(kOperateText);
      return TRUE;
    case ID_DRAW_CLEAR: {
      // The mark drawn last goes.
      std::vector<OverlayMark> marks;
      if (m_pImage && ReadMarks(m_pImage, marks) && !marks.empty()) {
        marks.pop_back();
        WriteMarks(m_pImage, marks);
        ChangeOverlay();
      }
      return TRUE;
    }
    case ID_DRAW_CLEAR_ALL: {
      int length = 0;
      // Clearing everything does not decode the bytes first, so it also removes overlay data that
      // ReadMarks cannot read.
      if (m_pImage && m_pImage->GetOverlayData(length) && length > 0) {
        m_pImage->SetOverlayData(nullptr, 0);
        ChangeOverlay();
      }
      return TRUE;
    }
  }
  return CWnd::OnCommand(wParam, lParam);
}

// The order decides who gets the press: ViewInput first, then a drawing mode, then fast windowing,
// then the position mark, and last the base class. A code picture never counts as onImage, so it
// takes none of the three in the middle.
void CDicomWnd::OnLButtonDown(UINT flags, CPoint pt) {
  if (ViewInput(WM_LBUTTONDOWN, flags, pt)) return;
  POINT at{};
  const bool onImage = !m_bCode && ToImage(pt, at);
  if (m_nOperateMode != kOperateNone && m_pImage && !m_bCode) {
    if (!onImage) return;
    if (m_nOperateMode == kOperateText) {
      if (m_nDrawing != kOperateNone) FinishMark();
      m_nDrawing = kOperateText;
      m_drawPoints = {at};
      SetFocus();
    } else if (m_nOperateMode == kOperatePoly) {
      // The last point of a polyline follows the mouse. A press at A gives {A, A}; a press at B
      // fixes that point and adds a new one, {A, B, B}; FinishMark then drops the extra and keeps
      // {A, B}.
      if (m_nDrawing == kOperatePoly && !m_drawPoints.empty())
        m_drawPoints.back() = at, m_drawPoints.push_back(at);
      else
        m_nDrawing = kOperatePoly, m_drawPoints = {at, at};
    } else {
      m_nDrawing = m_nOperateMode;
      m_drawPoints = {at, at};
      SetCapture();
    }
    RepaintIfVisible();
    return;
  }
  if (m_bFastMouse && m_pImage && m_pImage->IsDicom() && onImage) {
    m_bWindowDrag = true;
    m_ptDragStart = pt;
    m_dDragWidth = m_pImage->GetWindowWidth();
    m_dDragCenter = m_pImage->GetWindowCenter();
    SetCapture();
    return;
  }
  // The position picture: a press puts its mark there.
  if (m_bShowImgPos && m_pImage && onImage) {
    m_pImage->m_nMarkX = at.x;
    m_pImage->m_nMarkY = at.y;
    RepaintIfVisible();
    return;
  }
  CWnd::OnLButtonDown(flags, pt);
}

// With a start width of 400 the step is 4, so a drag of (10, -5) widens the window to 440 and
// lowers the centre by 20. Below a width of 100 the step stays at 1, and the width never falls
// under 1. ViewInput uses the same rule for its window tool.
void CDicomWnd::DraggedWindow(double startWidth, double startCenter, CPoint delta, double& width,
                              double& center) {
  // One pixel of the drag moves the window by a hundredth of the width it started from.
  const double step = std::max(1.0, startWidth / 100);
  width = std::max(1.0, startWidth + delta.x * step);
  center = startCenter + delta.y * step;
}

void CDicomWnd::OnMouseMove(UINT flags, CPoint pt) {
  if (ViewInput(WM_MOUSEMOVE, flags, pt)) return;
  if (m_bWindowDrag && m_pImage) {
    double width = 0, center = 0;
    DraggedWindow(m_dDragWidth, m_dDragCenter, CPoint(pt.x - m_ptDragStart.x, pt.y - m_ptDragStart.y), width,
                  center);
    if (m_pImage->AdjustBoth(width, center, 0)) RepaintIfVisible();
    return;
  }
  if ((NeedsTwoPoints(m_nDrawing) || m_nDrawing == kOperatePoly) && !m_drawPoints.empty()) {
    const CRect rc = GetImageRect();
    if (!rc.IsRectEmpty()) {
      // Held to the image's edges while the button is down outside it.
      const CPoint held(std::clamp<LONG>(pt.x, rc.left, rc.right - 1),
                        std::clamp<LONG>(pt.y, rc.top, rc.bottom - 1));
      // ToImage refuses the right and bottom edges themselves, hence the clamp to one pixel less;
      // without it a drag past the edge would stop updating the mark.
      POINT at{};
      if (ToImage(held, at)) {
        m_drawPoints.back() = at;
        RepaintIfVisible();
      }
    }
    return;
  }
  CWnd::OnMouseMove(flags, pt);
}

void CDicomWnd::OnLButtonUp(UINT flags, CPoint pt) {
  if (ViewInput(WM_LBUTTONUP, flags, pt)) return;
  if (m_bWindowDrag) {
    OnMouseMove(flags, pt);
    m_bWindowDrag = false;
    if (GetCapture() == this) ::ReleaseCapture();
    return;
  }
  if (NeedsTwoPoints(m_nDrawing)) {
    // The release point is handled as a last move, so the mark ends where the button came up even
    // if no move message preceded it.
    OnMouseMove(flags, pt);
    FinishMark();
    return;
  }
  CWnd::OnLButtonUp(flags, pt);
}

void CDicomWnd::OnLButtonDblClk(UINT flags, CPoint pt) {
  if (ViewInput(WM_LBUTTONDBLCLK, flags, pt)) return;
  if (m_nDrawing == kOperatePoly) {
    // The double-click's own press adds no point of its own: it ends the line where it was.
    FinishMark();
    return;
  }
  if (m_nOperateMode != kOperateNone) return;
  CWnd::OnLButtonDblClk(flags, pt);
}

void CDicomWnd::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ViewChar(ch)) return;
  if (m_nDrawing == kOperateText) {
    if (ch == '\r') {
      FinishMark();
    } else if (ch == 27) {
      m_nDrawing = kOperateNone;
      m_drawPoints.clear();
      m_strDrawText.Empty();
      RepaintIfVisible();
    } else if (ch == 8) {
      const int n = m_strDrawText.GetLength();
      // A GBK character is two bytes, its first at 0x81 or above.
      const bool wide = n >= 2 && (unsigned char)m_strDrawText[n - 2] >= 0x81;
      if (n > 0) m_strDrawText = m_strDrawText.Left(n - (wide ? 2 : 1));
      RepaintIfVisible();
    } else if (ch >= 0x20 && ch <= 0xFF && m_strDrawText.GetLength() < 0xFFFF) {
      m_strDrawText += (char)ch;
      RepaintIfVisible();
    }
    return;
  }
  if (m_nDrawing == kOperatePoly && ch == '\r') {
    FinishMark();
    return;
  }
  CWnd::OnChar(ch, repeat, flags);
}

void CDicomWnd::OnCaptureChanged(CWnd* wnd) {
  // Capture taken away in the middle of a drag: the drag ends as it stands.
  if (wnd != this) {
    m_bWindowDrag = false;
    // An overlay drag is spared, so a later button release can still complete it in ViewInput.
    // Polylines and texts take no capture and are not affected here either.
    if (m_drag != kDragOverlay) m_drag = kDragNone;
    if (NeedsTwoPoints(m_nDrawing)) {
      m_nDrawing = kOperateNone;
      m_drawPoints.clear();
      RepaintIfVisible();
    }
  }
  CWnd::OnCaptureChanged(wnd);
}

void CDicomWnd::DrawMarks(CDC* pDC, const CRect& rc) {
  if (!m_pImage || rc.IsRectEmpty()) return;
  std::vector<OverlayMark> marks;
  ReadMarks(m_pImage, marks);
  if (m_nDrawing != kOperateNone && !m_drawPoints.empty()) {
    OverlayMark live;
    live.kind = m_nDrawing;
    live.color = m_crMark;
    live.points = m_drawPoints;
    live.text = m_strDrawText.GetString();
    marks.push_back(live);
  }
  if (marks.empty()) return;
  // This reverses ToImage: with the rectangle at left 100 and 500 wide, a stored x of 250 lands at
  // 100 + 125 = 225.
  auto place = [&](const POINT& p) {
    return CPoint(rc.left + (int)((int64_t)rc.Width() * p.x / 1000),
                  rc.top + (int)((int64_t)rc.Height() * p.y / 1000));
  };
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldText = pDC->GetTextColor();
  CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
  for (const OverlayMark& m : marks) {
    if (m.points.empty()) continue;
    CPen pen(PS_SOLID, 2, m.color);
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->SetTextColor(m.color);
    const CPoint a = place(m.points.front()), b = place(m.points.back());
    CString measure;
    switch (m.kind) {
      case kOperateLine:
      case kOperateArrow: {
        pDC->MoveTo(a);
        pDC->LineTo(b);
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // A line of no length has no direction, and dividing by it must be avoided. For a shaft
        // pointing right, both strokes go 11 pixels back from the tip, one 5 pixels up and the
        // other 5 down.
        if (m.kind == kOperateArrow && len > 0) {
          // The head: two strokes of 12 pixels at 25 degrees either side of the shaft.
          const double ux = dx / len, uy = dy / len, c = std::cos(0.436), s = std::sin(0.436);
          for (int side : {-1, 1}) {
            const double hx = -(ux * c - side * uy * s), hy = -(uy * c + side * ux * s);
            pDC->MoveTo(b);
            pDC->LineTo(b.x + (int)std::lround(hx * 12), b.y + (int)std::lround(hy * 12));
          }
        }
        // Lengths are given in image pixels, not screen pixels. On a 2000 x 1000 image, a line
        // spanning 300 by 800 thousandths covers 600 by 800 pixels and reads 1000.0.
        const double ix = (m.points.back().x - m.points.front().x) * m_pImage->GetWidth() / 1000.0;
        const double iy = (m.points.back().y - m.points.front().y) * m_pImage->GetHeight() / 1000.0;
        measure.Format("%.1f", std::hypot(ix, iy));
        break;
      }
      case kOperateEllipse: {
        // The right and bottom edges of the bounding box are exclusive, hence the added pixel.
        pDC->Ellipse(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
        measure.Format("%d x %d",
                       (int)std::lround(std::abs(m.points.back().x - m.points.front().x) *
                                        m_pImage->GetWidth() / 1000.0),
                       (int)std::lround(std::abs(m.points.back().y - m.points.front().y) *
                                        m_pImage->GetHeight() / 1000.0));
        break;
      }
      case kOperatePoly: {
        std::vector<POINT> pts;
        for (const POINT& p : m.points) pts.push_back(place(p));
        pDC->Polyline(pts.data(), (int)pts.size());
        break;
      }
      case kOperateText:
        if (!m.text.empty()) pDC->TextOut(a.x, a.y, CString(m.text.c_str()));
        break;
    }
    if (m_bShowMeasure && !measure.IsEmpty()) pDC->TextOut(b.x + 4, b.y + 2, measure);
    // The old pen goes back before the local pen is destroyed at the end of this pass; a pen still
    // selected into a DC cannot be deleted.
    pDC->SelectObject(oldPen);
  }
  if (oldBrush) pDC->SelectObject(oldBrush);
  pDC->SetTextColor(oldText);
  pDC->SetBkMode(oldMode);
}
