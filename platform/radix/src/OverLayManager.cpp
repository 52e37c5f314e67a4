// The overlays of one image: the set's data form and the mouse handlers that draw them.
#include <radix/COverLay.h>

#include <radix/CDicomImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gdi/Gdi.h>

namespace {

constexpr int16_t kSetMagic = 0x4D4F;
constexpr size_t kSetHeader = 4;  // magic, words (low, high), count
// Statistics are computed for every overlay taken, so a set's size is bounded in overlays and
// in points.
constexpr int kMaxOverlays = 256;
// Needed beside the limit on overlays: 256 polygons of 4096 points would be over a million points.
constexpr size_t kMaxSetPoints = 65536;
constexpr int kMaxBytes = 4 << 20;
// Client pixels within which a press picks an overlay or closes a polygon.
constexpr double kPickDistance = 5;

}  // namespace

COverLayManager::COverLayManager(CDicomImage* pImage)
    : m_pImage(pImage), m_param(std::make_unique<CImageParam>()) {}
COverLayManager::~COverLayManager() = default;

// The header is reserved first and filled in last, when the total is known. The total is split
// over two words: 70000 is stored as 4464 and 1.
int COverLayManager::BuildData() {
  std::vector<int16_t> out(kSetHeader, 0);
  for (const auto& o : m_overlays) o->AppendRecord(out);
  out[0] = kSetMagic;
  out[1] = int16_t(uint16_t(out.size() & 0xFFFF));
  out[2] = int16_t(uint16_t(out.size() >> 16));
  out[3] = int16_t(m_overlays.size());
  m_data.assign(out.begin(), out.end());
  return GetDataLength();
}

// A negative nMode demands a whole set, 0 lets the first word decide, and a positive one accepts a
// single overlay of that kind. Returns the number of overlays taken; 0 is a refusal, but also the
// result for an empty set.
int COverLayManager::ReadOverLayFromData(const void* pData, int nBytes, int nMode, int /*nReserved*/) {
  if (!pData || nBytes <= 0 || nBytes % 2 || nBytes > kMaxBytes) return 0;
  // Copied first: the caller's bytes need not be aligned for 16-bit reads.
  std::vector<int16_t> w(size_t(nBytes) / 2);
  std::memcpy(w.data(), pData, size_t(nBytes));
  const bool isSet = nMode < 0 || (nMode == 0 && w[0] == kSetMagic);
  // A set is parsed aside and swapped in only when all of it has been accepted, so a refused one
  // leaves the present overlays alone.
  std::vector<std::unique_ptr<COverLay>> taken;
  if (isSet) {
    if (w.size() < kSetHeader || w[0] != kSetMagic) return 0;
    // Going through uint16_t stops a low word above 32767 from being sign-extended into the high
    // bits.
    const size_t words = size_t(uint16_t(w[1])) | size_t(uint16_t(w[2])) << 16;
    const int count = w[3];
    if (words != w.size() || count < 0 || count > kMaxOverlays) return 0;
    size_t at = kSetHeader, points = 0;
    for (int i = 0; i < count; ++i) {
      size_t used = 0;
      auto o = COverLay::ParseRecord(w.data() + at, w.size() - at, used);
      if (!o || (points += o->m_points.size()) > kMaxSetPoints) return 0;
      at += used;
      taken.push_back(std::move(o));
    }
    if (at != w.size()) return 0;
    m_drawing.reset();
    // It points into the list about to be replaced and would dangle.
    m_pCurrent = nullptr;
    m_overlays = std::move(taken);
    Renumber();
    UpdateView();
    return int(m_overlays.size());
  }
  size_t used = 0;
  auto o = COverLay::ParseRecord(w.data(), w.size(), used);
  if (!o || used != w.size() || (nMode > 0 && o->m_nKind != nMode)) return 0;
  const int id = o->m_nID;
  COverLay* kept;
  // The id is a place in the list. With three overlays, id 2 replaces the second, while 0 or 7
  // appends a fourth, which Renumber then gives id 4.
  if (id >= 1 && id <= int(m_overlays.size())) {
    if (m_pCurrent == m_overlays[size_t(id - 1)].get()) m_pCurrent = nullptr;
    m_overlays[size_t(id - 1)] = std::move(o);
    kept = m_overlays[size_t(id - 1)].get();
  } else {
    if (int(m_overlays.size()) >= kMaxOverlays) return 0;
    m_overlays.push_back(std::move(o));
    kept = m_overlays.back().get();
  }
  Renumber();
  kept->RefreshStatistics(m_pImage);
  return 1;
}

COverLay* COverLayManager::GetOverLayAtIndex(int i) const {
  return i >= 0 && i < int(m_overlays.size()) ? m_overlays[size_t(i)].get() : nullptr;
}

// Ids are always index + 1 after a change to the list; ReadOverLayFromData relies on this to find
// the overlay a record replaces.
void COverLayManager::Renumber() {
  for (size_t i = 0; i < m_overlays.size(); ++i) m_overlays[i]->m_nID = int(i + 1);
}

// Compares addresses only, so a pointer not in the list is ignored. The overlay is destroyed here,
// and the caller's pointer with it becomes invalid.
void COverLayManager::Remove(COverLay* pOverLay) {
  auto it =
      std::find_if(m_overlays.begin(), m_overlays.end(), [&](const auto& o) { return o.get() == pOverLay; });
  if (it == m_overlays.end()) return;
  if (m_pCurrent == pOverLay) m_pCurrent = nullptr;
  m_overlays.erase(it);
  Renumber();
}

void COverLayManager::RemoveAll() {
  m_overlays.clear();
  m_drawing.reset();
  m_pCurrent = nullptr;
  // Mode 4 is a polygon under way, and its points have just been dropped.
  if (m_nMode == 4) m_nMode = 0;
}

// Takes ownership and returns a pointer that the list owns, valid until the overlay is removed or
// replaced. Null comes back for no overlay or a full list.
COverLay* COverLayManager::Add(std::unique_ptr<COverLay> overlay) {
  if (!overlay || int(m_overlays.size()) >= kMaxOverlays) return nullptr;
  m_overlays.push_back(std::move(overlay));
  Renumber();
  m_overlays.back()->RefreshStatistics(m_pImage);
  return m_overlays.back().get();
}

void COverLayManager::SetImageParam(CImageParam* pParam) {
  if (pParam) *m_param = *pParam;
}

void COverLayManager::UpdateView() {
  for (auto& o : m_overlays) o->RefreshStatistics(m_pImage);
}

// Rounds to the nearest pixel and clamps to 16 bits, since AppendRecord stores coordinates as
// int16_t.
CPoint COverLayManager::ToImage(CPoint client) const {
  double x = 0, y = 0;
  if (m_pImage) m_pImage->ClientToImage(client.x, client.y, *m_param, m_param->m_rcDisplay, x, y);
  return CPoint(int(std::lround(std::max(-32768.0, std::min(32767.0, x)))),
                int(std::lround(std::max(-32768.0, std::min(32767.0, y)))));
}

void COverLayManager::Finish() {
  // Moved out first, so that each return below discards an unfinished shape.
  std::unique_ptr<COverLay> o = std::move(m_drawing);
  m_bDragging = FALSE;
  if (!o || o->m_points.size() < size_t(COverLay::MinPoints(o->m_nShape))) return;
  // A click without drag draws nothing for the two-point shapes.
  if (COverLay::MinPoints(o->m_nShape) == 2 && o->m_points[0] == o->m_points[1]) return;
  m_pCurrent = Add(std::move(o));
}

// Does one of three things: goes on with an open polygon, picks an existing overlay (mode 3,
// shapes 8 and 9), or starts a new one of the current shape.
void COverLayManager::OnLButtonDown(UINT /*nFlags*/, CPoint point, CDC* pDC) {
  if (!m_pImage) return;
  const CPoint ip = ToImage(point);
  m_ptLast = point;
  if (m_nMode == 4 && m_drawing) {
    // A press near the first point, or on the last one again, closes the polygon.
    double fx = 0, fy = 0;
    m_pImage->ImageToClient(m_drawing->m_points.front().x, m_drawing->m_points.front().y, *m_param,
                            m_param->m_rcDisplay, fx, fy);
    // The points are the fixed ones and, last, the rubber band that follows the mouse.
    auto& pts = m_drawing->m_points;
    // Four points are three fixed ones and the rubber band, so the polygon keeps at least three
    // after pop_back.
    const bool closing = pts.size() >= 4 && (std::hypot(point.x - fx, point.y - fy) <= kPickDistance ||
                                             pts[pts.size() - 2] == ip);
    if (closing) {
      pts.pop_back();
      m_nMode = 0;
      Finish();
      return;
    }
    // The rubber band is fixed where the press was and a new one starts there, up to the 4096
    // points a record may hold.
    pts.back() = ip;
    if (pts.size() < 4096) pts.push_back(ip);
    return;
  }
  if (m_nMode == 3 || m_nShape == 8 || m_nShape == 9) {
    m_pCurrent = nullptr;
    double best = kPickDistance;
    for (auto& o : m_overlays) {
      const double d = o->HitDistance(point, m_pImage, *m_param, m_param->m_rcDisplay);
      // With <= the later of two equally near overlays wins, which is the one drawn on top.
      if (d <= best) best = d, m_pCurrent = o.get();
    }
    // Shape 9 moves what it picks; the other ways of picking only select.
    m_bDragging = m_pCurrent != nullptr && m_nShape == 9;
    if (m_pCurrent && pDC)
      m_pCurrent->Draw(pDC, m_pImage, *m_param, m_param->m_rcDisplay, TRUE, m_bShowMeasure);
    return;
  }
  const int kind = COverLay::KindOfShape(m_nShape);
  if (!kind) return;
  m_drawing = COverLay::Create(kind, m_nShape);
  m_drawing->m_points.push_back(ip);
  // The second point starts on the first and follows the mouse; a one-point shape stays where it
  // was pressed.
  if (COverLay::MinPoints(m_nShape) > 1) m_drawing->m_points.push_back(ip);
  if (m_nShape == 6) m_nMode = 4;
  m_bDragging = TRUE;
}

void COverLayManager::OnMouseMove(UINT /*nFlags*/, CPoint point, CDC* pDC) {
  if (!m_pImage) return;
  const CPoint ip = ToImage(point);
  if (m_drawing) {
    // The freehand shape collects a point for each new image pixel, while the others just move
    // their last point.
    if (m_nShape == 10 && m_bDragging) {
      if (m_drawing->m_points.back() != ip && m_drawing->m_points.size() < 4096)
        m_drawing->m_points.push_back(ip);
    } else if (m_drawing->m_points.size() > 1 && (m_bDragging || m_nMode == 4)) {
      m_drawing->m_points.back() = ip;
    }
    m_drawing->RefreshStatistics(m_pImage);
    if (pDC) m_drawing->Draw(pDC, m_pImage, *m_param, m_param->m_rcDisplay, FALSE, m_bShowMeasure);
    return;
  }
  if (m_bDragging && m_pCurrent) {
    // Moves the picked overlay by the drag, in image pixels.
    const CPoint from = ToImage(m_ptLast);
    const int dx = ip.x - from.x, dy = ip.y - from.y;
    if (dx || dy) {
      for (CPoint& p : m_pCurrent->m_points) p.Offset(dx, dy);
      // Advanced only when the overlay moved, so small steps add up: at four client pixels to an
      // image pixel, single-pixel moves would otherwise round away and the overlay would lag
      // behind.
      m_ptLast = point;
      m_pCurrent->RefreshStatistics(m_pImage);
    }
    if (pDC) m_pCurrent->Draw(pDC, m_pImage, *m_param, m_param->m_rcDisplay, TRUE, m_bShowMeasure);
  }
}

void COverLayManager::OnLButtonUp(UINT nFlags, CPoint point, CDC* pDC) {
  if (!m_pImage) return;
  if (m_drawing && m_nMode == 4) {
    // The polygon goes on with the next press.
    m_bDragging = FALSE;
    return;
  }
  if (m_drawing) {
    // Takes in the final position without drawing, before Finish judges whether the shape is
    // complete.
    OnMouseMove(nFlags, point, nullptr);
    Finish();
    if (m_pCurrent && pDC)
      m_pCurrent->Draw(pDC, m_pImage, *m_param, m_param->m_rcDisplay, TRUE, m_bShowMeasure);
    return;
  }
  m_bDragging = FALSE;
}

// Uses the caller's rect and param, not m_param, so the set can be drawn into another view. The
// shape under way comes last and lies on top.
void COverLayManager::Draw(CDC* pDC, const CRect& rect, const CImageParam& param) {
  for (auto& o : m_overlays) o->Draw(pDC, m_pImage, param, rect, o.get() == m_pCurrent, m_bShowMeasure);
  if (m_drawing) m_drawing->Draw(pDC, m_pImage, param, rect, FALSE, m_bShowMeasure);
}
