// One overlay: its record in the data form, its inside, its texts and its drawing.
#include <radix/COverLay.h>

#include <radix/CDicomImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gdi/Gdi.h>

namespace {

// The brightness of a colour, 0 to 255.
int Luma(COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; }

constexpr int16_t kRecordMagic = 0x4F4C;
// Magic, words in the record, kind, shape, id, number of points, then the byte counts of text,
// label and value. AppendRecord writes them in this order and ParseRecord reads them as w[0] to
// w[8].
constexpr size_t kRecordHeader = 9;
// Bounds of what a record may declare; data from a peer beyond them is refused.
constexpr int kMaxPoints = 4096;
// SetMark cuts to the same bound, so a label or value set there is not refused by ParseRecord for
// its length.
constexpr int kMaxTextBytes = 1024;

// The kind a shape belongs to and how many points it may have; kind 0 stands for a shape that
// cannot be created from a record or by the mouse.
struct ShapeInfo {
  int kind, minPoints, maxPoints;
};

// The one table of shapes. A shape left out here has its records refused by ParseRecord and its
// presses ignored by COverLayManager, even if Draw could show it.
ShapeInfo InfoOf(int shape) {
  switch (shape) {
    case 1:
      return {OVERLAY_MARK, 1, 1};
    case 2:
    case 3:
    case 14:
      return {OVERLAY_REGION, 2, 2};
    case 4:
      return {OVERLAY_LINE, 2, 2};
    case 5:
      return {OVERLAY_NOTE, 2, 2};
    case 6:
    case 10:
      return {OVERLAY_REGION, 3, kMaxPoints};
    case 7:
      return {OVERLAY_ANGLE, 2, 2};
    case 13:
      return {OVERLAY_NOTE, 1, 1};
    default:
      return {0, 0, 0};
  }
}

// Rounds up to whole 16-bit words: 5 bytes take 3 words.
size_t Words(size_t bytes) { return (bytes + 1) / 2; }

// The new words are zeroed before the copy, so an odd length is padded with a zero byte. No
// terminator is added; the length stands in the record's header.
void AppendText(std::vector<int16_t>& out, const CString& text) {
  const size_t n = size_t(text.GetLength());
  const size_t at = out.size();
  out.resize(at + Words(n), 0);
  std::memcpy(out.data() + at, text.GetString(), n);
}

// Cuts the text at its first NUL. The result can therefore be shorter than bytes, and ParseRecord
// steps on by the declared count, not by the string's length.
CString TextAt(const int16_t* words, size_t bytes) {
  std::string s(reinterpret_cast<const char*>(words), bytes);
  if (s.find('\0') != std::string::npos) s.resize(s.find('\0'));
  return CString(s.c_str());
}

// Axis 0 is the distance between rows (y), axis 1 between columns (x). Returns 0 when there is no
// image or no usable spacing, which callers take as a sign to measure in pixels.
double Spacing(CDicomImage* image, int axis) {
  if (!image) return 0;
  const double s = image->GetDicomInfo()->m_dPixelSpacing[axis];
  return s > 0 && std::isfinite(s) ? s : 0;
}

// Projects the point on the segment and clamps t to its ends. From (3, 4) to the segment (0,
// 0)-(10, 0) t is 0.3 and the distance 4; from (13, 4) t is cut from 1.3 to 1 and the distance is
// 5. A segment of no length gives the distance to its one point.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
  double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
  t = std::min(1.0, std::max(0.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

COverLay::COverLay(int nKind, int nShape) : m_nKind(nKind), m_nShape(nShape) {}
COverLay::~COverLay() = default;

int COverLay::MinPoints(int nShape) { return InfoOf(nShape).minPoints; }
int COverLay::KindOfShape(int nShape) { return InfoOf(nShape).kind; }

// Lines need their own class for their measurement and SwapPoint; nShape is not used for them.
std::unique_ptr<COverLay> COverLay::Create(int nKind, int nShape) {
  if (nKind == OVERLAY_LINE) return std::make_unique<COverLayLine>();
  return std::make_unique<COverLay>(nKind, nShape);
}

// Adds the record after what out already holds, so that a set can string its overlays together.
// Two points, a text of 5 bytes and no label or value make 9 + 4 + 3 = 16 words.
void COverLay::AppendRecord(std::vector<int16_t>& out) const {
  const size_t text = size_t(m_strText.GetLength()), label = size_t(m_strMarkLabel.GetLength()),
               value = size_t(m_strMarkValue.GetLength());
  const size_t words = kRecordHeader + 2 * m_points.size() + Words(text) + Words(label) + Words(value);
  out.push_back(kRecordMagic);
  out.push_back(int16_t(words));
  out.push_back(int16_t(m_nKind));
  out.push_back(int16_t(m_nShape));
  out.push_back(int16_t(m_nID));
  out.push_back(int16_t(m_points.size()));
  out.push_back(int16_t(text));
  out.push_back(int16_t(label));
  out.push_back(int16_t(value));
  for (const CPoint& p : m_points) {
    out.push_back(int16_t(p.x));
    out.push_back(int16_t(p.y));
  }
  AppendText(out, m_strText);
  AppendText(out, m_strMarkLabel);
  AppendText(out, m_strMarkValue);
}

// Returns null with used at 0 when the record is refused. On success used is the record's length
// in words, which tells the caller where the next one starts.
std::unique_ptr<COverLay> COverLay::ParseRecord(const int16_t* w, size_t available, size_t& used) {
  used = 0;
  if (!w || available < kRecordHeader || w[0] != kRecordMagic) return nullptr;
  const int words = w[1], kind = w[2], shape = w[3], id = w[4], points = w[5];
  const int text = w[6], label = w[7], value = w[8];
  const ShapeInfo info = InfoOf(shape);
  // The kind is stored beside the shape but must agree with the table, so a record cannot pair a
  // region's shape with a line's class.
  if (info.kind == 0 || info.kind != kind || id < 0) return nullptr;
  if (points < info.minPoints || points > info.maxPoints) return nullptr;
  for (int n : {text, label, value})
    if (n < 0 || n > kMaxTextBytes) return nullptr;
  // Computed only after each count has been checked for sign and size. The largest record accepted
  // is 9 + 2 * 4096 + 3 * 512 = 9737 words, which fits the 16-bit length field.
  const size_t expected =
      kRecordHeader + 2 * size_t(points) + Words(size_t(text)) + Words(size_t(label)) + Words(size_t(value));
  // The declared length must match the counts exactly and lie within the data; the reads below do
  // no further checks.
  if (words < 0 || size_t(words) != expected || expected > available) return nullptr;
  auto o = Create(kind, shape);
  o->m_nID = id;
  const int16_t* p = w + kRecordHeader;
  for (int i = 0; i < points; ++i, p += 2) o->m_points.emplace_back(p[0], p[1]);
  o->m_strText = TextAt(p, size_t(text));
  p += Words(size_t(text));
  o->m_strMarkLabel = TextAt(p, size_t(label));
  p += Words(size_t(label));
  o->m_strMarkValue = TextAt(p, size_t(value));
  used = expected;
  return o;
}

int COverLay::BuildData() {
  std::vector<int16_t> out;
  AppendRecord(out);
  m_data.assign(out.begin(), out.end());
  return GetDataLength();
}

// nLength counts 16-bit words, not bytes. Returns 1 for a mark; otherwise 0, with both strings
// left as they were.
int COverLay::ReadMark(short* pData, int nLength, CString& strLabel, CString& strValue) {
  if (!pData || nLength <= 0) return 0;
  size_t used = 0;
  auto o = ParseRecord(reinterpret_cast<const int16_t*>(pData), size_t(nLength), used);
  if (!o || o->m_nKind != OVERLAY_MARK) return 0;
  strLabel = o->m_strMarkLabel;
  strValue = o->m_strMarkValue;
  return 1;
}

// For a mark the general text follows the label, so any later record or drawing shows the same
// words.
void COverLay::SetMark(CString strLabel, CString strValue) {
  m_strMarkLabel = strLabel.Left(kMaxTextBytes);
  m_strMarkValue = strValue.Left(kMaxTextBytes);
  if (m_nKind == OVERLAY_MARK) m_strText = m_strMarkLabel;
}

// Gives the region as a mask of image pixels, one byte each, row by row over bounds, whose right
// and bottom are exclusive. Pixel (x, y) is at (y - top) * width + (x - left). On false neither
// output has been touched.
bool COverLay::GetRegion(int nColumns, int nRows, CRect& bounds, std::vector<uint8_t>& mask) const {
  if (m_nKind != OVERLAY_REGION || m_points.size() < size_t(MinPoints(m_nShape)) || nColumns <= 0 ||
      nRows <= 0)
    return false;
  double l, t, r, b;
  double cx = 0, cy = 0, radius = 0;
  // The circle is stored as its centre and a point on its rim; the other shapes lie within the box
  // of their points.
  if (m_nShape == 14) {
    cx = m_points[0].x, cy = m_points[0].y;
    radius = std::hypot(double(m_points[1].x - cx), double(m_points[1].y - cy));
    l = cx - radius, r = cx + radius, t = cy - radius, b = cy + radius;
  } else {
    l = r = m_points[0].x, t = b = m_points[0].y;
    for (const CPoint& p : m_points)
      l = std::min(l, double(p.x)), r = std::max(r, double(p.x)), t = std::min(t, double(p.y)),
      b = std::max(b, double(p.y));
  }
  // Clipped to the image. The rounding outwards matters for circles: centre 10 and radius 1.41
  // span 8.59 to 11.41, so columns 8 to 12 are tested.
  const int x0 = std::max(0, int(std::floor(l))), x1 = std::min(nColumns - 1, int(std::ceil(r)));
  const int y0 = std::max(0, int(std::floor(t))), y1 = std::min(nRows - 1, int(std::ceil(b)));
  if (x1 < x0 || y1 < y0) return false;
  bounds = CRect(x0, y0, x1 + 1, y1 + 1);
  mask.assign(size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1), 0);
  // Taken from the unclipped edges, so an ellipse that runs off the image keeps its true centre
  // and axes.
  const double ex = (l + r) / 2, ey = (t + b) / 2, ax = (r - l) / 2, ay = (b - t) / 2;
  const size_t width = size_t(x1 - x0 + 1);
  if (m_nShape == 6 || m_nShape == 10) {
    // Row by row: the pixel centres between pairs of edge crossings (the even-odd rule), so the
    // cost is rows x points plus the area, not their product.
    std::vector<double> cuts;
    for (int y = y0; y <= y1; ++y) {
      cuts.clear();
      for (size_t i = 0, j = m_points.size() - 1; i < m_points.size(); j = i++) {
        const double yi = m_points[i].y, yj = m_points[j].y, xi = m_points[i].x, xj = m_points[j].x;
        // The strict test on both ends counts a vertex shared by two edges consistently, and skips
        // horizontal edges, for which yj - yi would be a division by zero.
        if ((yi > y) != (yj > y)) cuts.push_back((xj - xi) * (y - yi) / (yj - yi) + xi);
      }
      std::sort(cuts.begin(), cuts.end());
      for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
        // The left crossing is included and the right one is not. The square (2, 2)-(6, 6) has
        // crossings 2 and 6 and fills columns 2 to 5; row 6 has no crossings, so 16 pixels are
        // set, where the rectangle of shape 3 sets 25.
        const int from = std::max(x0, int(std::ceil(cuts[k]))),
                  to = std::min(x1, int(std::ceil(cuts[k + 1])) - 1);
        for (int x = from; x <= to; ++x) mask[size_t(y - y0) * width + size_t(x - x0)] = 1;
      }
    }
    return true;
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      bool in;
      switch (m_nShape) {
        case 3:
          in = true;
          break;
        case 2: {
          // A box without width or height would divide by zero; its term is 0 instead, so a flat
          // ellipse becomes the line of pixels it covers.
          const double u = ax > 0 ? (x - ex) / ax : 0, v = ay > 0 ? (y - ey) / ay : 0;
          in = u * u + v * v <= 1.0 + 1e-9;
          break;
        }
        case 14:
          in = std::hypot(x - cx, y - cy) <= radius + 1e-9;
          break;
        default:
          in = false;
          break;
      }
      if (in) mask[size_t(y - y0) * size_t(x1 - x0 + 1) + size_t(x - x0)] = 1;
    }
  return true;
}

// Refills m_values and the measured text. An angle gets only a text, a region both. Other kinds
// lose their values but keep the text, which for a note or a mark is not a measurement.
void COverLay::RefreshStatistics(CDicomImage* pImage) {
  m_values.clear();
  if (!pImage || m_points.empty()) return;
  const double sx = Spacing(pImage, 1), sy = Spacing(pImage, 0);
  CString s;
  if (m_nKind == OVERLAY_ANGLE && m_points.size() >= 2) {
    // Against the image's horizontal, in the patient's millimetres when the pixels are not square.
    const double dx = (m_points[1].x - m_points[0].x) * (sx > 0 ? sx : 1);
    const double dy = (m_points[1].y - m_points[0].y) * (sy > 0 ? sy : 1);
    // The direction in which the line was drawn does not matter: fabs folds the angle to 0 to 180,
    // and the next line to 0 to 90. With dx = -3 and dy = 3, 135 becomes 45.
    double a = std::fabs(std::atan2(dy, dx)) * 180.0 / M_PI;
    if (a > 90) a = 180 - a;
    s.Format("%.1f°", a);
    m_strText = s;
    return;
  }
  CRect bounds;
  std::vector<uint8_t> mask;
  if (!GetRegion(pImage->GetColumns(), pImage->GetRows(), bounds, mask)) return;
  double sum = 0, sum2 = 0;
  for (int y = bounds.top; y < bounds.bottom; ++y)
    for (int x = bounds.left; x < bounds.right; ++x)
      if (mask[size_t(y - bounds.top) * size_t(bounds.Width()) + size_t(x - bounds.left)]) {
        const int v = pImage->GetPixelValue(x, y);
        m_values.push_back(v);
        sum += v, sum2 += double(v) * v;
      }
  if (m_values.empty()) return;
  const double n = double(m_values.size()), mean = sum / n;
  // The deviation over all n pixels, from the mean of the squares: values 1 and 3 give 5 - 4 = 1.
  // Rounding can push a nearly uniform region slightly below zero, which sqrt would turn into NaN.
  const double sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
  // The area is the pixel count times the size of a pixel: 200 pixels of 0.5 x 0.5 mm are 50.0
  // mm2.
  if (sx > 0 && sy > 0)
    s.Format("S:%.1fmm2 M:%.1f SD:%.1f", n * sx * sy, mean, sd);
  else
    s.Format("S:%dpx M:%.1f SD:%.1f", int(n), mean, sd);
  m_strText = s;
}

// The distance in client pixels, so that picking feels the same at each zoom. 0 means inside a
// region; 1e9 means nothing to hit.
double COverLay::HitDistance(CPoint client, CDicomImage* pImage, const CImageParam& param,
                             const CRect& rect) const {
  if (!pImage || m_points.empty()) return 1e9;
  std::vector<std::pair<double, double>> c;
  for (const CPoint& p : m_points) {
    double x = 0, y = 0;
    pImage->ImageToClient(p.x, p.y, param, rect, x, y);
    c.emplace_back(x, y);
  }
  const double px = client.x, py = client.y;
  if (c.size() == 1) return std::hypot(px - c[0].first, py - c[0].second);
  if (m_nKind == OVERLAY_REGION) {
    CRect bounds;
    std::vector<uint8_t> mask;
    double ix = 0, iy = 0;
    // The mask is in image pixels, so the mouse goes back to the image for this test; a miss falls
    // through to the distance from the segments.
    pImage->ClientToImage(px, py, param, rect, ix, iy);
    const int x = int(std::lround(ix)), y = int(std::lround(iy));
    if (GetRegion(pImage->GetColumns(), pImage->GetRows(), bounds, mask) && bounds.PtInRect(CPoint(x, y)) &&
        mask[size_t(y - bounds.top) * size_t(bounds.Width()) + size_t(x - bounds.left)])
      return 0;
  }
  double best = 1e9;
  for (size_t i = 0; i + 1 < c.size(); ++i)
    best = std::min(best, SegmentDistance(px, py, c[i].first, c[i].second, c[i + 1].first, c[i + 1].second));
  return best;
}

// Converts the points to client pixels, draws the shape by its number, then puts the text beside
// the last point. What it selects into the DC is put back, as the pen and font are destroyed on
// leaving their scope.
void COverLay::Draw(CDC* pDC, CDicomImage* pImage, const CImageParam& param, const CRect& rect,
                    BOOL bSelected, BOOL bShowText) const {
  if (!pDC || !pImage || m_points.empty()) return;
  std::vector<POINT> c;
  for (const CPoint& p : m_points) {
    double x = 0, y = 0;
    pImage->ImageToClient(p.x, p.y, param, rect, x, y);
    c.push_back(POINT{LONG(std::lround(x)), LONG(std::lround(y))});
  }
  const COLORREF colour = CDicomImage::GetOverlayColor(bSelected ? 3 : (m_nKind == OVERLAY_MARK ? 7 : 1));
  CPen pen(PS_SOLID, 1, colour);
  CPen* oldPen = pDC->SelectObject(&pen);
  // Without the hollow brush the closed shapes would be filled and hide the image.
  HGDIOBJ oldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
  const POINT a = c[0], b = c.size() > 1 ? c[1] : c[0];
  switch (m_nShape) {
    case 1:
      // LineTo leaves out its end pixel, so +7 makes the arm reach 6 pixels on both sides.
      pDC->MoveTo(a.x - 6, a.y);
      pDC->LineTo(a.x + 7, a.y);
      pDC->MoveTo(a.x, a.y - 6);
      pDC->LineTo(a.x, a.y + 7);
      break;
    case 2:
      // The points may come in any order, depending on the drag, and GDI leaves out the right and
      // bottom edges, hence min, max and + 1.
      pDC->Ellipse(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
      break;
    case 3:
      pDC->Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
      break;
    case 14: {
      // Measured between the converted points, so the circle follows the zoom.
      const LONG r = LONG(std::lround(std::hypot(double(b.x - a.x), double(b.y - a.y))));
      pDC->Ellipse(a.x - r, a.y - r, a.x + r + 1, a.y + r + 1);
      break;
    }
    case 6:
    case 10:
      pDC->Polygon(c.data(), int(c.size()));
      break;
    case 5: {
      // The head at the second point.
      pDC->MoveTo(a);
      pDC->LineTo(b);
      // The angle from the head back to the tail; the two strokes of 12 pixels open 0.45 radians
      // to either side of it.
      const double ang = std::atan2(double(a.y - b.y), double(a.x - b.x));
      for (double d : {-0.45, 0.45}) {
        pDC->MoveTo(b);
        pDC->LineTo(int(b.x + 12 * std::cos(ang + d)), int(b.y + 12 * std::sin(ang + d)));
      }
      break;
    }
    case 7:
      pDC->MoveTo(a);
      pDC->LineTo(b);
      pDC->MoveTo(a);
      // A short horizontal arm on the side of the second point shows what the angle is measured
      // against, in keeping with the fold to 90 degrees.
      pDC->LineTo(a.x + (b.x >= a.x ? 40 : -40), a.y);
      break;
    case 13:
      break;
    default:
      pDC->MoveTo(a);
      pDC->LineTo(b);
      break;
  }
  pDC->SelectObject(oldBrush);
  pDC->SelectObject(oldPen);
  // A mark without a label falls back to its text.
  const CString text = m_nKind == OVERLAY_MARK && !m_strMarkLabel.IsEmpty() ? m_strMarkLabel : m_strText;
  if (bShowText && !text.IsEmpty()) {
    const POINT at{c.back().x + 4, c.back().y + 4};
    CFont font;
    // A negative height asks for the height of the characters rather than of the whole cell.
    font.CreateFont(-CDicomImage::GetOverlayFontSize(), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial");
    CFont* oldFont = pDC->SelectObject(&font);
    const COLORREF ink = CDicomImage::GetOverlayColor(2);
    // The colour is kept as a decimal string. 0, which strtoul also gives for a string without a
    // number, means no box.
    const COLORREF bk = COLORREF(std::strtoul(CDicomImage::GetOverlayTextBKColor().GetString(), nullptr, 10));
    // The text background is a box only where the text reads on it; every text gets a dark
    // outline, so that it is legible on bright and dark pictures alike.
    if (bk && std::abs(Luma(bk) - Luma(ink)) >= 128) {
      const CSize size = pDC->GetTextExtent(text);
      // FillSolidRect changes the DC's background colour as a side effect, so it is saved around
      // the call.
      const COLORREF oldBk = pDC->GetBkColor();
      pDC->FillSolidRect(at.x - 2, at.y - 1, size.cx + 4, size.cy + 2, bk);
      pDC->SetBkColor(oldBk);
    }
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx || dy) pDC->TextOut(at.x + dx, at.y + dy, text);
    pDC->SetTextColor(ink);
    pDC->TextOut(at.x, at.y, text);
    pDC->SetTextColor(oldText);
    pDC->SetBkMode(oldMode);
    pDC->SelectObject(oldFont);
  }
}

void COverLayLine::SwapPoint() {
  if (m_points.size() >= 2) std::swap(m_points[0], m_points[1]);
}

// The text is emptied first, so a line with fewer than two points shows no old length. The length
// needs no image: dx = 30 and dy = 40 give 50.0px, or 25.0mm at a spacing of 0.5.
void COverLayLine::RefreshStatistics(CDicomImage* pImage) {
  m_values.clear();
  m_strText.Empty();
  if (m_points.size() < 2) return;
  const double dx = m_points[1].x - m_points[0].x, dy = m_points[1].y - m_points[0].y;
  const double sx = Spacing(pImage, 1), sy = Spacing(pImage, 0);
  CString s;
  if (sx > 0 && sy > 0)
    s.Format("%.1fmm", std::hypot(dx * sx, dy * sy));
  else
    s.Format("%.1fpx", std::hypot(dx, dy));
  m_strText = s;
  // The values along the line, one per pixel step, for the histogram.
  if (!pImage) return;
  // One step per pixel of the longer axis, both ends included: dx = 4 and dy = 2 give five values.
  // Equal points give one value, with t kept from dividing by zero.
  const int steps = int(std::max(std::fabs(dx), std::fabs(dy)));
  for (int i = 0; i <= steps; ++i) {
    const double t = steps ? double(i) / steps : 0;
    m_values.push_back(pImage->GetPixelValue(int(std::lround(m_points[0].x + t * dx)),
                                             int(std::lround(m_points[0].y + t * dy))));
  }
}
