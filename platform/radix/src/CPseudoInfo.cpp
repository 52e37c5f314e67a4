/*
 * Grows regions of connected pixels whose values lie within a tolerance of a given value, then
 * measures and outlines them. The shared state is m_region, which holds for each image pixel the
 * number of the step that took it, or 0. DoRegionGrow adds a step and DoBack removes the latest.
 * Growing refreshes the measurements alone, so Draw shows a new outline after FindContours has
 * run, while DoBack refreshes both.
 */
#include <radix/CPseudoInfo.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <gdi/Gdi.h>

namespace {

// Above this a region step is refused: growing is bounded by the image anyway, this bounds the
// steps kept for undoing.
constexpr int kMaxSteps = 60000;

}  // namespace

void CPseudoInfo::CleanData() {
  m_region.clear();
  m_nColumns = m_nRows = 0;
  m_nSteps = 0;
  m_allowed.clear();
  m_rcBound.SetRectEmpty();
  m_contours.clear();
  m_nArea = m_nMaxArea = m_nMaxPerimeter = 0;
  m_dAreaMM = m_dMaxAreaMM = m_dMaxPerimeterMM = 0;
}

BOOL CPseudoInfo::HasRegion() const { return m_nArea > 0; }

// Limits later growing to the overlay's area. The old limit goes first, so a null argument or a
// failed GetRegion leaves growing unrestricted.
void CPseudoInfo::SetRegion(COverLay* pOverLay, CDicomImage* pImage) {
  m_allowed.clear();
  if (!pOverLay || !pImage) return;
  m_nKind = pOverLay->m_nKind;
  CRect bounds;
  std::vector<uint8_t> mask;
  const int cols = pImage->GetColumns(), rows = pImage->GetRows();
  if (!pOverLay->GetRegion(cols, rows, bounds, mask)) return;
  m_rcBound = bounds;
  m_allowed.assign(size_t(cols) * size_t(rows), 0);
  // The mask covers just the bounds, so it is spread over an array indexed like m_region. With 512
  // columns and bounds at left 10, top 20, width 5, pixel (12, 21) is entry 10764 and reads
  // mask[7].
  for (int y = bounds.top; y < bounds.bottom; ++y)
    for (int x = bounds.left; x < bounds.right; ++x)
      m_allowed[size_t(y) * size_t(cols) + size_t(x)] =
          mask[size_t(y - bounds.top) * size_t(bounds.Width()) + size_t(x - bounds.left)];
}

int CPseudoInfo::DoRegionGrow(CDicomImage* pImage, CPoint point, int nCenter, int nTolerance) {
  if (!pImage || !pImage->GetCurrentDcmPixels() || nTolerance < 0) return 0;
  const int cols = pImage->GetColumns(), rows = pImage->GetRows();
  if (point.x < 0 || point.y < 0 || point.x >= cols || point.y >= rows) return 0;
  if (cols != m_nColumns || rows != m_nRows) {
    m_region.assign(size_t(cols) * size_t(rows), 0);
    m_nSteps = 0;
    if (m_allowed.size() != m_region.size()) m_allowed.clear();
    m_nColumns = cols, m_nRows = rows;
  }
  m_dRowSpacing = pImage->GetDicomInfo()->m_dPixelSpacing[0];
  m_dColumnSpacing = pImage->GetDicomInfo()->m_dPixelSpacing[1];
  // The entries of m_region are 16 bits wide, so this limit also keeps the step number from
  // wrapping.
  if (m_nSteps >= kMaxSteps) return 0;
  // A pixel already taken by a step does not fit again, so steps do not overlap. Both ends of the
  // range count: centre 100 with tolerance 10 takes 90 to 110.
  const auto fits = [&](int x, int y) {
    const size_t i = size_t(y) * size_t(cols) + size_t(x);
    if (m_region[i] || (!m_allowed.empty() && !m_allowed[i])) return false;
    const int v = pImage->GetPixelValue(x, y);
    return v >= nCenter - nTolerance && v <= nCenter + nTolerance;
  };
  if (!fits(point.x, point.y)) return 0;
  const uint16_t step = uint16_t(m_nSteps + 1);
  std::vector<CPoint> stack{point};
  // Pixels are marked when pushed, not when popped; otherwise a neighbour of two region pixels
  // could be stacked twice and counted twice in added.
  m_region[size_t(point.y) * size_t(cols) + size_t(point.x)] = step;
  int added = 0;
  while (!stack.empty()) {
    const CPoint p = stack.back();
    stack.pop_back();
    ++added;
    const CPoint next[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
    for (const CPoint& q : next) {
      if (q.x < 0 || q.y < 0 || q.x >= cols || q.y >= rows || !fits(q.x, q.y)) continue;
      m_region[size_t(q.y) * size_t(cols) + size_t(q.x)] = step;
      stack.push_back(q);
    }
  }
  m_nSteps = step;
  Measure();
  return added;
}

int CPseudoInfo::DoBack() {
  if (m_nSteps <= 0) return 0;
  // Since no step overwrites another's pixels, clearing the latest number restores exactly the
  // earlier region.
  for (uint16_t& v : m_region)
    if (v == m_nSteps) v = 0;
  --m_nSteps;
  Measure();
  FindContours();
  return 1;
}

void CPseudoInfo::Measure() {
  m_nArea = m_nMaxArea = m_nMaxPerimeter = 0;
  m_dAreaMM = m_dMaxAreaMM = m_dMaxPerimeterMM = 0;
  const int cols = m_nColumns, rows = m_nRows;
  if (m_region.empty()) return;
  // Without a positive spacing the millimetre figures come out as 0, while the pixel counts are
  // still filled in.
  const double sy = m_dRowSpacing > 0 ? m_dRowSpacing : 0, sx = m_dColumnSpacing > 0 ? m_dColumnSpacing : 0;
  // Parts are 4-connected components; each is labelled once.
  std::vector<int> label(m_region.size(), 0);
  int next = 0;
  for (int y0 = 0; y0 < rows; ++y0)
    for (int x0 = 0; x0 < cols; ++x0) {
      const size_t i0 = size_t(y0) * size_t(cols) + size_t(x0);
      if (!m_region[i0] || label[i0]) continue;
      label[i0] = ++next;
      std::vector<CPoint> stack{CPoint(x0, y0)};
      // A part 3 pixels wide and 2 high has 6 horizontal and 4 vertical edges, so perimeter 10;
      // with column spacing 0.5 and row spacing 2 that is 6 * 0.5 + 4 * 2 = 11 mm. Edges around
      // holes and along the image border count too.
      int area = 0, horizontal = 0, vertical = 0;
      while (!stack.empty()) {
        const CPoint p = stack.back();
        stack.pop_back();
        ++area;
        const CPoint n[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (int k = 0; k < 4; ++k) {
          const CPoint q = n[k];
          const bool in = q.x >= 0 && q.y >= 0 && q.x < cols && q.y < rows &&
                          m_region[size_t(q.y) * size_t(cols) + size_t(q.x)];
          if (!in) {
            // Left and right neighbours share a vertical edge (a row's height long).
            (k < 2 ? vertical : horizontal)++;
            continue;
          }
          int& l = label[size_t(q.y) * size_t(cols) + size_t(q.x)];
          if (!l) l = next, stack.push_back(q);
        }
      }
      m_nArea += area;
      // The maximum perimeter is that of the largest part, not the longest one found; of equal
      // areas the first in scan order stays.
      if (area > m_nMaxArea) {
        m_nMaxArea = area;
        m_nMaxPerimeter = horizontal + vertical;
        m_dMaxAreaMM = area * sx * sy;
        m_dMaxPerimeterMM = horizontal * sx + vertical * sy;
      }
    }
  m_dAreaMM = m_nArea * sx * sy;
}

void CPseudoInfo::FindContours() {
  m_contours.clear();
  const int cols = m_nColumns, rows = m_nRows;
  if (m_region.empty()) return;
  const auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < cols && y < rows && m_region[size_t(y) * size_t(cols) + size_t(x)] != 0;
  };
  // Boundary edges between pixel corners, directed with the region on their right; chained
  // into closed outlines.
  std::multimap<std::pair<int, int>, std::pair<int, int>> edges;
  // A lone pixel at (0, 0) gives (0,0) to (1,0) to (1,1) to (0,1) and back. Two pixels touching
  // just at a corner make two edges start there, hence the multimap.
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      if (!in(x, y)) continue;
      if (!in(x, y - 1)) edges.insert({{x, y}, {x + 1, y}});
      if (!in(x + 1, y)) edges.insert({{x + 1, y}, {x + 1, y + 1}});
      if (!in(x, y + 1)) edges.insert({{x + 1, y + 1}, {x, y + 1}});
      if (!in(x - 1, y)) edges.insert({{x, y + 1}, {x, y}});
    }
  while (!edges.empty()) {
    auto it = edges.begin();
    const std::pair<int, int> start = it->first;
    std::vector<CPoint> contour{CPoint(start.first, start.second)};
    std::pair<int, int> at = it->second;
    edges.erase(it);
    // Each corner is entered as often as it is left, so the walk returns to its start. Used edges
    // are erased, which ends the outer loop; holes become outlines of their own.
    while (at != start) {
      contour.emplace_back(at.first, at.second);
      auto e = edges.find(at);
      if (e == edges.end()) break;
      at = e->second;
      edges.erase(e);
    }
    m_contours.push_back(std::move(contour));
  }
  std::stable_sort(m_contours.begin(), m_contours.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void CPseudoInfo::Draw(CDC* pDC, CDicomImage* pImage, const CImageParam& param, const CRect& rect) const {
  if (!pDC || !pImage) return;
  const int cols = pImage->GetColumns(), rows = pImage->GetRows();
  if (!m_arrItems.empty() && pImage->GetCurrentDcmPixels()) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        const int v = pImage->GetPixelValue(x, y);
        // The first item whose range holds the value colours the pixel, so list order decides
        // between overlapping ranges.
        for (const CPseudoItem& item : m_arrItems) {
          if (v < item.nLow || v > item.nHigh) continue;
          double ax, ay, bx, by;
          pImage->ImageToClient(x - 0.5, y - 0.5, param, rect, ax, ay);
          pImage->ImageToClient(x + 0.5, y + 0.5, param, rect, bx, by);
          CRect cell(int(std::lround(std::min(ax, bx))), int(std::lround(std::min(ay, by))),
                     int(std::lround(std::max(ax, bx))), int(std::lround(std::max(ay, by))));
          if (cell.IsRectEmpty()) cell.InflateRect(0, 0, 1, 1);
          pDC->FillSolidRect(&cell, item.color);
          break;
        }
      }
  }
  if (m_contours.empty()) return;
  CPen pen(PS_SOLID, 1, CDicomImage::GetOverlayColor(6));
  CPen* old = pDC->SelectObject(&pen);
  for (const auto& contour : m_contours) {
    std::vector<POINT> c;
    for (const CPoint& p : contour) {
      double x = 0, y = 0;
      // Corners lie half a pixel off the pixel centres.
      pImage->ImageToClient(p.x - 0.5, p.y - 0.5, param, rect, x, y);
      c.push_back(POINT{LONG(std::lround(x)), LONG(std::lround(y))});
    }
    // FindContours does not repeat the start corner at the end, so it is added here to close the
    // line.
    c.push_back(c.front());
    pDC->Polyline(c.data(), int(c.size()));
  }
  pDC->SelectObject(old);
}
