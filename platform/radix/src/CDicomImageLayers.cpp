// [SECTION] what is drawn over the picture: overlays, pseudo-colour, localizer lines
// [SECTION] patient geometry: projection, localizer lines, orientation letters
// [SECTION] overlays kept in the file
#include <radix/CDicomImage.h>

#include <radix/COverLay.h>
#include <radix/CPseudoInfo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gdi/Gdi.h>

#include "CornerInfo.h"
#include "Placement.h"
#include "Ruler.h"

namespace radix {

using Vec = std::array<double, 3>;

// End points are already clipped to the target image by BuildLocalizer, with pixel centres at
// whole numbers.
struct LocalizerLine {
  double x0, y0, x1, y1;  // image pixels
  COLORREF colour;
};

// Made on first use by CDicomImage::Layers(). The image owns the overlay manager and pseudo-colour
// object through it, so the raw pointers handed out by the getters stay the image's property.
struct ImageLayers {
  std::unique_ptr<COverLayManager> overlays;
  std::unique_ptr<CPseudoInfo> pseudo;
  std::vector<LocalizerLine> localizer;
  // Edge letters: set by SetOrientation (else from the orientation), and as shown.
  bool orientationSet = false;
  CString right, bottom, shownRight, shownBottom;
  // While true, the orientation getters return the shown letters instead of the base ones.
  // RotatePatientOrientations sets it and SetOrientation clears it.
  bool shownValid = false;
};

}  // namespace radix

namespace {

using radix::Vec;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Mul(const Vec& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The plane of an image: position of the first pixel's centre, row and column directions,
// normal, spacing along a row (between columns) and along a column (between rows).
struct Plane {
  Vec origin, row, column, normal;
  double dx = 0, dy = 0;
  int columns = 0, rows = 0;

  // Pixel coordinates to patient millimetres. Whole numbers are pixel centres, so At(0, 0) is the
  // origin itself.
  Vec At(double x, double y) const { return Add(origin, Add(Mul(row, x * dx), Mul(column, y * dy))); }
  // The inverse of At for a point in the plane, provided row and column are perpendicular unit
  // vectors. A component along the normal drops out of both dot products. Needs dx and dy above
  // zero, which GetPlane ensures.
  void ToPixel(const Vec& p, double& x, double& y) const {
    const Vec d = Sub(p, origin);
    x = Dot(d, row) / dx;
    y = Dot(d, column) / dy;
  }
};

// Reads exactly count finite numbers separated by backslashes, such as "0\-12.5\30" for three.
// Empty text, a missing value or another separator fails, and out may then be partly filled. Text
// after the last number is not looked at.
bool ParseNumbers(const CString& text, double* out, int count) {
  const char* s = text.GetString();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = std::strtod(s, &end);
    if (end == s || !std::isfinite(out[i])) return false;
    s = end;
    if (i + 1 < count) {
      if (*s != '\\') return false;
      ++s;
    }
  }
  return true;
}

// Fills p from the image's position, orientation and spacing. False means there is no usable
// geometry, and callers must not use p then, since it may be half filled.
bool GetPlane(CDicomImage* image, Plane& p) {
  if (!image) return false;
  CDicomInfo* info = image->GetDicomInfo();
  double pos[3], dir[6];
  if (!ParseNumbers(info->m_strImagePositionPatient, pos, 3) ||
      !ParseNumbers(info->m_strImageOrientationPatient, dir, 6))
    return false;
  p.origin = {pos[0], pos[1], pos[2]};
  p.row = {dir[0], dir[1], dir[2]};
  p.column = {dir[3], dir[4], dir[5]};
  // The directions are brought to unit length so that dot products with them are distances in
  // millimetres. A near-zero vector is refused before the division.
  const double lr = std::sqrt(Dot(p.row, p.row)), lc = std::sqrt(Dot(p.column, p.column));
  if (lr < 1e-6 || lc < 1e-6) return false;
  p.row = Mul(p.row, 1 / lr);
  p.column = Mul(p.column, 1 / lc);
  p.normal = Cross(p.row, p.column);
  const double ln = std::sqrt(Dot(p.normal, p.normal));
  // Row and column running along the same line span no plane, and their cross product is close to
  // zero.
  if (ln < 1e-6) return false;
  p.normal = Mul(p.normal, 1 / ln);
  // The first spacing value is the distance between rows, so it goes to dy, and the second goes to
  // dx. A missing first value counts as 1, and a missing second one takes over dy, giving square
  // pixels.
  p.dy = info->m_dPixelSpacing[0] > 0 ? info->m_dPixelSpacing[0] : 1;
  p.dx = info->m_dPixelSpacing[1] > 0 ? info->m_dPixelSpacing[1] : p.dy;
  // The image's own size wins; the header's size stands in while the image reports none.
  p.columns = image->GetColumns() > 0 ? image->GetColumns() : info->m_nColumns;
  p.rows = image->GetRows() > 0 ? image->GetRows() : info->m_nRows;
  return p.columns > 0 && p.rows > 0;
}

// Liang-Barsky clipping of a segment to [0, w-1] x [0, h-1].
bool Clip(double& x0, double& y0, double& x1, double& y1, double w, double h) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0, w - x0, y0, h - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this border, so dividing by p would fail. It is either wholly
    // outside (q below zero) or not limited by this border.
    if (std::fabs(p[i]) < 1e-12) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this border and moves the start forward; a
    // positive one means it leaves and moves the end back.
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The new start is kept aside because the new end must still be worked out from the old x0 and
  // y0.
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
  x0 = ax, y0 = ay;
  return true;
}

// Six hex digits in the order red, green, blue: "FF8000" gives RGB(255, 128, 0). Text of another
// length, including empty, or with a character that is not hex takes the overlay colour of kind 5.
COLORREF ParseColour(const CString& text) {
  if (text.GetLength() != 6) return CDicomImage::GetOverlayColor(5);
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.GetString(), &end, 16);
  if (!end || *end) return CDicomImage::GetOverlayColor(5);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The letters of a patient direction, strongest component first (components under a quarter
// left out): +x L, +y P, +z H.
CString Letters(const Vec& d) {
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return std::fabs(d[size_t(a)]) > std::fabs(d[size_t(b)]); });
  CString s;
  for (int axis : order) {
    const double v = d[size_t(axis)];
    if (std::fabs(v) < 0.25) continue;
    static const char* const pos = "LPH";
    static const char* const neg = "RAF";
    s += v > 0 ? pos[axis] : neg[axis];
  }
  return s;
}

// Turns each letter round in place and keeps the order, so "LP" becomes "RA". Characters outside
// the six pass through unchanged, which matters for texts given to SetOrientation.
CString Opposite(const CString& s) {
  CString o;
  for (int i = 0; i < s.GetLength(); ++i) {
    switch (s[i]) {
      case 'L':
        o += 'R';
        break;
      case 'R':
        o += 'L';
        break;
      case 'A':
        o += 'P';
        break;
      case 'P':
        o += 'A';
        break;
      case 'H':
        o += 'F';
        break;
      case 'F':
        o += 'H';
        break;
      default:
        o += s[i];
        break;
    }
  }
  return o;
}

// Overlays kept in the file: a private block of their own in group 0029, in the slot whose
// creator is ours, or the first free one (other creators' blocks are left as they are).
const char* const kOverlayCreator = "SUITE VIEWER OVERLAYS";

// The slot (0x10..0xFF) holding our creator; with `free`, the first unused one when ours is
// missing. 0 when there is none.
Uint16 OverlaySlot(DcmDataset& ds, bool free) {
  Uint16 unused = 0;
  for (Uint16 slot = 0x10; slot <= 0xFF; ++slot) {
    const char* creator = nullptr;
    if (ds.findAndGetString(DcmTagKey(0x0029, slot), creator).good() && creator) {
      // The scan goes on past a free slot, because our creator may sit in a later one. It is
      // compared trimmed, as DICOM pads strings to even length.
      if (CString(creator).Trim() == kOverlayCreator) return slot;
    } else if (!ds.tagExists(DcmTagKey(0x0029, slot)) && !unused) {
      unused = slot;
    }
  }
  return free ? unused : 0;
}

// The data element's high byte is the slot that reserves the block: slot 0x10 gives (0029,1010),
// slot 0x11 gives (0029,1110). Reader and writer both build the tag here, so they agree.
DcmTag OverlayDataTag(Uint16 slot) {
  DcmTag tag(0x0029, Uint16(slot << 8 | 0x10), EVR_OB);
  tag.setPrivateCreator(kOverlayCreator);
  return tag;
}

}  // namespace

// Takes no lock itself, so callers hold m_mutex; otherwise two threads could each create the
// layers.
radix::ImageLayers& CDicomImage::Layers() {
  if (!m_layers) m_layers = std::make_shared<radix::ImageLayers>();
  return *m_layers;
}

// [SECTION] what is drawn over the picture: overlays, pseudo-colour, localizer lines

COverLayManager* CDicomImage::GetOverLayManager() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return Layers().overlays.get();
}

// Makes the manager once and fills it from the block WriteOverLayToFile stores. Later calls return
// the same manager without reading again, so one created while no data set was loaded starts
// without the file's overlays.
COverLayManager* CDicomImage::CreateOverLayManager() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  if (l.overlays) return l.overlays.get();
  l.overlays = std::make_unique<COverLayManager>(this);
  DcmFileFormat* file = m_info.GetFileFormat();
  const Uint16 slot = file ? OverlaySlot(*file->getDataset(), false) : 0;
  const Uint8* bytes = nullptr;
  unsigned long length = 0;
  // The length is checked against the largest int because the reader takes an int.
  if (slot && file->getDataset()->findAndGetUint8Array(OverlayDataTag(slot), bytes, &length).good() &&
      bytes && length <= 0x7FFFFFFF)
    l.overlays->ReadOverLayFromData(bytes, int(length), -1, 0);
  return l.overlays.get();
}

CPseudoInfo* CDicomImage::GetPseudoInfo() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  if (!l.pseudo) l.pseudo = std::make_unique<CPseudoInfo>();
  return l.pseudo.get();
}

// Paints the layers from bottom to top: pseudo-colour, overlays, localizer lines, ruler, corner
// texts. Later ones cover earlier ones, so the order of the calls matters.
void CDicomImage::DrawLayers(CDC* pDC, const CRect& rect, const CImageParam& param) {
  const std::array<bool, 4> corners = {param.m_nShowInfoTopLeft != 0, param.m_nShowInfoTopRight != 0,
                                       param.m_nShowInfoBottomLeft != 0, param.m_nShowInfoBottomRight != 0};
  const bool anyCorner = corners[0] || corners[1] || corners[2] || corners[3];
  if (!m_layers && !param.m_nShowRuler && !anyCorner) return;
  const int saved = pDC->SaveDC();
  // Keeps every layer inside the view; the RestoreDC at the end lifts this clipping again.
  pDC->IntersectClipRect(&rect);
  if (m_layers) {
    radix::ImageLayers& l = *m_layers;
    if (l.pseudo) l.pseudo->Draw(pDC, this, param, rect);
    if (l.overlays && param.m_nShowOverlay) l.overlays->Draw(pDC, rect, param);
    if (param.m_nShowLocalizer) {
      for (const radix::LocalizerLine& line : l.localizer) {
        double ax, ay, bx, by;
        ImageToClient(line.x0, line.y0, param, rect, ax, ay);
        ImageToClient(line.x1, line.y1, param, rect, bx, by);
        CPen pen(PS_SOLID, 1, line.colour);
        CPen* old = pDC->SelectObject(&pen);
        pDC->MoveTo(int(std::lround(ax)), int(std::lround(ay)));
        pDC->LineTo(int(std::lround(bx)), int(std::lround(by)));
        // The pen must be out of the DC before it goes out of scope, as GDI does not delete a
        // selected pen.
        pDC->SelectObject(old);
      }
    }
  }
  if (param.m_nShowRuler) DrawRuler(pDC, rect, param);
  if (anyCorner) DrawCornerInfo(pDC, rect, param, corners);
  pDC->RestoreDC(saved);
}

void CDicomImage::DrawCornerInfo(CDC* pDC, const CRect& rect, const CImageParam& param,
                                 const std::array<bool, 4>& corners) {
  radix::ShownState shown;
  shown.frame = m_nFrame;
  shown.frames = GetFrameCount();
  EffectiveWindow(param, shown.center, shown.width);
  radix::Placement pl;
  // When the picture cannot be placed, the scale keeps its default and the corner texts are still
  // drawn.
  if (Place(param, rect, pl)) shown.scale = pl.scale;
  radix::DrawCornerLines(pDC, rect, radix::MakeCornerLines(m_info, shown), corners);
}

void CDicomImage::DrawRuler(CDC* pDC, const CRect& rect, const CImageParam& param) {
  radix::Placement pl;
  if (!Place(param, rect, pl)) return;
  // Pixel Spacing, else the detector's spacing of a projection image; without either, none.
  const double* spacing =
      m_info.m_dPixelSpacing[0] > 0 ? m_info.m_dPixelSpacing : m_info.m_dImagerPixelSpacing;
  // The ruler runs down the screen: along the image's columns, or along its rows when turned
  // a quarter.
  const double along = pl.rotate % 2 ? spacing[1] : spacing[0];
  // Spacing over scale is the length of one screen pixel: 0.5 mm at scale 2 gives 0.25 mm. The
  // second argument is half the view's height in pixels.
  const radix::Ruler ruler = radix::ChooseRuler(along / pl.scale, rect.Height() / 2.0);
  if (ruler.lengthMm <= 0) return;
  // Along the picture's right edge, inside the view.
  double right = rect.left;
  const double cols = GetColumns(), rows = GetRows();
  // Pixel centres are whole numbers, so the picture's outer edges lie half a pixel further out:
  // 512 columns reach from -0.5 to 511.5. All four corners are tried because a turn or flip can
  // put any of them on the right.
  const double corners[4][2] = {
      {-0.5, -0.5}, {cols - 0.5, -0.5}, {-0.5, rows - 0.5}, {cols - 0.5, rows - 0.5}};
  for (const auto& c : corners) {
    double cx = 0, cy = 0;
    pl.ToClient(c[0], c[1], cx, cy);
    right = std::max(right, cx);
  }
  // Eight pixels left of the picture's edge, or of the view's edge when the picture reaches beyond
  // it.
  const int x = int(std::lround(std::min(right, double(rect.right))) - 8);
  radix::DrawRuler(pDC, ruler, x, (rect.top + rect.bottom) / 2);
}

// [SECTION] patient geometry: projection, localizer lines, orientation letters

float CDicomImage::ProjectPoint(CDicomImage* pSource, int x, int y, CDicomImage* pTarget, CPoint& projected) {
  projected = CPoint(-1, -1);
  Plane s, t;
  if (!GetPlane(pSource, s) || !GetPlane(pTarget, t)) return 999999.0f;
  const Vec p = s.At(x, y);
  const double d = Dot(Sub(p, t.origin), t.normal);
  double px = 0, py = 0;
  // Taking d along the normal off the point gives its foot in the plane. For a target at the
  // origin with normal (0,0,1) and spacing 0.5, the point (10,20,5) has d = 5 and lands on pixel
  // (20,40).
  t.ToPixel(Sub(p, Mul(t.normal, d)), px, py);
  projected = CPoint(int(std::lround(px)), int(std::lround(py)));
  return float(d);
}

void CDicomImage::BuildLocalizer(const CPtrArray& sources, const CStringArray& colours, void* /*pTargetView*/,
                                 const CPtrArray& /*sourceViews*/) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  // Old lines go first, so an image without geometry ends up with none rather than with stale
  // ones.
  l.localizer.clear();
  Plane t;
  if (!GetPlane(this, t)) return;
  for (INT_PTR i = 0; i < sources.GetSize(); ++i) {
    auto* source = static_cast<CDicomImage*>(sources.GetAt(i));
    Plane s;
    if (!source || source == this || !GetPlane(source, s)) continue;
    // The limit is an angle of about 0.8 degrees. The absolute value also catches planes whose
    // normals point opposite ways.
    if (std::fabs(Dot(s.normal, t.normal)) > 0.9999) continue;  // parallel planes do not cut
    // Where the source's outline (pixel centres' extent) crosses this plane.
    const Vec corners[4] = {s.At(0, 0), s.At(s.columns - 1, 0), s.At(s.columns - 1, s.rows - 1),
                            s.At(0, s.rows - 1)};
    std::vector<Vec> cuts;
    for (int k = 0; k < 4; ++k) {
      const Vec& a = corners[k];
      const Vec& b = corners[(k + 1) % 4];
      const double da = Dot(Sub(a, t.origin), t.normal), db = Dot(Sub(b, t.origin), t.normal);
      // Both ends strictly on one side means no crossing. An end exactly on the plane counts as
      // one.
      if ((da > 0) == (db > 0) && da != 0 && db != 0) continue;
      // Here both are zero: the edge lies in the plane, and its two neighbours supply its ends as
      // cuts.
      if (da == db) continue;
      // Distances change evenly along the edge: with da = 3 and db = -1 the cut is 3/4 of the way
      // from a to b.
      const Vec cut = Add(a, Mul(Sub(b, a), da / (da - db)));
      // A corner on the plane is the end of two edges: one cut.
      if (!cuts.empty() && Dot(Sub(cut, cuts.back()), Sub(cut, cuts.back())) < 1e-12) continue;
      cuts.push_back(cut);
    }
    if (cuts.size() < 2) continue;
    double x0, y0, x1, y1;
    // The first two cuts differ. A third can occur when the first corner lies on the plane, since
    // the closing edge reports it again after another cut.
    t.ToPixel(cuts[0], x0, y0);
    t.ToPixel(cuts[1], x1, y1);
    if (!Clip(x0, y0, x1, y1, t.columns - 1, t.rows - 1)) continue;
    // Colours are matched by the source's index, so a skipped source does not shift the colours of
    // those after it.
    const CString colour = i < colours.GetSize() ? colours.GetAt(i) : CString();
    l.localizer.push_back({x0, y0, x1, y1, ParseColour(colour)});
  }
}

void CDicomImage::ClearLocalizer() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Layers().localizer.clear();
}

// Each CRect carries a line's two end points, not an area: left may exceed right, and top may
// exceed bottom. Both lists have the same order and length.
int CDicomImage::GetLocalizerLines(std::vector<CRect>& lines, std::vector<COLORREF>& colours) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  lines.clear();
  colours.clear();
  for (const radix::LocalizerLine& line : Layers().localizer) {
    lines.emplace_back(int(std::lround(line.x0)), int(std::lround(line.y0)), int(std::lround(line.x1)),
                       int(std::lround(line.y1)));
    colours.push_back(line.colour);
  }
  return int(lines.size());
}

namespace {

// Letters given through SetOrientation are kept. Otherwise they are worked out anew on each call,
// so they follow the header; an unreadable orientation gives empty letters.
void BaseLetters(CDicomImage* image, radix::ImageLayers& l) {
  if (l.orientationSet) return;
  double dir[6];
  if (!ParseNumbers(image->GetDicomInfo()->m_strImageOrientationPatient, dir, 6)) {
    l.right = l.bottom = "";
    return;
  }
  l.right = Letters({dir[0], dir[1], dir[2]});
  l.bottom = Letters({dir[3], dir[4], dir[5]});
}

}  // namespace

CString CDicomImage::GetBOrientation() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  BaseLetters(this, l);
  return l.shownValid ? l.shownBottom : l.bottom;
}

CString CDicomImage::GetROrientation() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  BaseLetters(this, l);
  return l.shownValid ? l.shownRight : l.right;
}

// Names the patient axis closest to the slice normal, with "-" when it points the negative way.
// Row (1,0,0) and column (0,1,0) give "Z"; row (0,1,0) and column (0,0,-1) give "X-". On a tie the
// earlier axis wins, and letters from SetOrientation play no part.
CString CDicomImage::GetIOrientation() {
  double dir[6];
  if (!ParseNumbers(m_info.m_strImageOrientationPatient, dir, 6)) return "";
  const Vec n = Cross({dir[0], dir[1], dir[2]}, {dir[3], dir[4], dir[5]});
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(n[size_t(i)]) > std::fabs(n[size_t(axis)])) axis = i;
  if (std::fabs(n[size_t(axis)]) < 1e-6) return "";
  CString s(char('X' + axis));
  if (n[size_t(axis)] < 0) s += '-';
  return s;
}

void CDicomImage::SetOrientation(CString strRight, CString strBottom) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  l.orientationSet = true;
  l.right = strRight;
  l.bottom = strBottom;
  // The shown letters came from the old base, so the getters return the new base until
  // RotatePatientOrientations runs again.
  l.shownValid = false;
}

// Starts from the base letters each time, so repeated calls do not add up. Flip and reverse come
// before the turns, and null shows the base letters.
void CDicomImage::RotatePatientOrientations(CImageParam* pParam) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  radix::ImageLayers& l = Layers();
  BaseLetters(this, l);
  CString right = l.right, bottom = l.bottom, left = Opposite(right), top = Opposite(bottom);
  if (pParam) {
    if (pParam->m_nFlip) std::swap(left, right);
    if (pParam->m_nReverse) std::swap(top, bottom);
    // A quarter turn clockwise brings the top to the right and the right to the bottom.
    for (int i = 0; i < ((pParam->m_nRotate % 4) + 4) % 4; ++i) {
      // With right L and bottom P, left is R and top is A; one turn then gives right A and bottom
      // L. A rotation of -1 counts as three turns.
      const CString oldTop = top;
      top = left;
      left = bottom;
      bottom = right;
      right = oldTop;
    }
  }
  l.shownRight = right;
  l.shownBottom = bottom;
  l.shownValid = true;
}

// [SECTION] overlays kept in the file

BOOL CDicomImage::WriteOverLayToFile() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_strPath.IsEmpty() || !m_layers || !m_layers->overlays) return FALSE;
  if (!m_info.GetFileFormat() && !m_info.LoadDcmDataset(0)) return FALSE;
  // Changes are made on a copy, so a failure before the file is replaced leaves the loaded data
  // set as it was.
  DcmFileFormat copy(*m_info.GetFileFormat());
  // DCMTK may leave large values in the file until they are asked for. They must be in memory
  // before that file is replaced.
  if (copy.loadAllDataIntoMemory().bad()) return FALSE;
  DcmDataset* ds = copy.getDataset();
  COverLayManager* m = m_layers->overlays.get();
  const Uint16 slot = OverlaySlot(*ds, true);
  // An empty manager removes the data and then its creator, which frees the slot.
  if (m->GetCount() == 0) {
    if (slot) {
      ds->findAndDeleteElement(OverlayDataTag(slot));
      ds->findAndDeleteElement(DcmTagKey(0x0029, slot));
    }
  } else {
    // BuildData counts 16-bit words, hence the doubling for the byte length. It runs before
    // GetData supplies the buffer.
    const int words = m->BuildData();
    if (!slot || ds->putAndInsertString(DcmTag(0x0029, slot, EVR_LO), kOverlayCreator).bad() ||
        ds->putAndInsertUint8Array(OverlayDataTag(slot), reinterpret_cast<const Uint8*>(m->GetData()),
                                   static_cast<unsigned long>(words) * 2)
            .bad())
      return FALSE;
  }
  // Written beside the file and moved over it, so a failed write leaves the file as it was.
  const CString temp = m_strPath + ".overlay-tmp";
  if (copy.saveFile(temp.GetString(), EXS_Unknown).bad()) {
    std::remove(temp.GetString());
    return FALSE;
  }
  if (std::rename(temp.GetString(), m_strPath.GetString()) != 0) {
    std::remove(temp.GetString());
    return FALSE;
  }
  // The loaded data set predates the write and is read afresh. The result is that of the reload,
  // so FALSE here does not mean the file is unchanged.
  m_info.ClearDcmDataset();
  return m_info.LoadDcmDataset(0);
}
