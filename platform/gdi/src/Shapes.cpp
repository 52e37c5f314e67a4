// Lines, shapes, rectangle helpers and single pixels. Shapes are drawn without antialiasing and
// one-pixel lines pixel by pixel, so that they land on the pixels Windows would touch.
#include "Raster.h"
#include "Pixels.h"
#include "Shapes.h"

#include <gdi/GdiApi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace gdi {

BrushObject* ResolveBrush(HBRUSH h) {
  // (HBRUSH)(COLOR_xxx + 1) names a system colour, as Windows allows in FillRect.
  uint32_t id = IdOf(h);
  // Ids from 1 to COLOR_MENUBAR + 1 are read as colour index plus one: (HBRUSH)(COLOR_WINDOW + 1)
  // has id 6 and gives the brush of index 5. The test must come before the handle lookup, and a
  // real brush must not have an id in this range.
  if (id >= 1 && id <= COLOR_MENUBAR + 1) return FindBrush(GetSysColorBrush(static_cast<int>(id) - 1));
  return FindBrush(h);
}

// Compares object identity, so an ordinary pen or brush of the same colour does not count as the
// stock one.
static bool IsStock(const Object* o, int index) { return o && o == HandleTable::Find(StockId(index)); }

// Turns the selected pen into device terms. Widths of 0 and 1 stay one device pixel at any scale;
// wider pens are scaled and rounded but never vanish: width 3 at scale 1.5 gives 4.5, so 5, and
// width 2 at scale 0.2 gives 0, raised to 1.
PenInfo ResolvePen(DcObject& dc) {
  PenObject* p = CurrentPen(dc);
  PenInfo info;
  // Only `null` is set here and the other fields keep their defaults, so callers must test it
  // before they draw.
  if (!p || p->Dash() == PS_NULL) {
    info.null = true;
    return info;
  }
  // The DC_PEN object is shared by all DCs, so its colour comes from the DC attributes and not
  // from the object.
  info.color = IsStock(p, DC_PEN) ? dc.a.dcPenColor : p->color;
  info.dash = p->Dash();
  double w = p->width * DeviceScaleX(dc.a);
  info.width = p->width <= 1 ? 1 : std::max(1, static_cast<int>(std::lround(w)));
  return info;
}

Paint BrushPaint(DcObject& dc, BrushObject* b) {
  Paint paint;
  paint.brush = b;
  paint.color = b ? (IsStock(b, DC_BRUSH) ? dc.a.dcBrushColor : b->color) : 0;
  // The DC brush has its colour in the DC, so it is passed on as a plain colour; with the object
  // left in, its own colour could be used instead.
  if (b && IsStock(b, DC_BRUSH)) paint.brush = nullptr;
  paint.rop2 = dc.a.rop2;
  paint.evenOdd = dc.a.polyFillMode == ALTERNATE;
  return paint;
}

// A missing brush and a BS_NULL brush both mean "no fill" here. Callers that must report a bad
// handle, such as FillRect, test the pointer first.
bool BrushIsNull(const BrushObject* b) { return !b || b->style == BS_NULL; }

// Pixels of a one-pixel line from a to b, b itself left out, split by the dash style into
// drawn and gap pixels. Only pixels inside `keep` (device units) are listed, so that a line far
// longer than the device costs no more than one across it.
static void LinePixels(POINT a, POINT b, int dash, const cairo_rectangle_int_t& keep, std::vector<POINT>& on,
                       std::vector<POINT>& off) {
  // Run lengths in pixels, drawn and gap in turn, starting with a drawn run. PS_DASH is 18 on and
  // 6 off, so it repeats every 24 pixels.
  static const int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                   kDashDotDot[] = {9, 3, 3, 3, 3, 3}, kAlt[] = {1, 1};
  // Stays null for PS_SOLID and unknown styles. The period is then 0, so the modulo in the loop
  // must stay behind the test of `pattern`.
  const int* pattern = nullptr;
  int n = 0;
  switch (dash) {
    case PS_DASH:
      pattern = kDash;
      n = 2;
      break;
    case PS_DOT:
      pattern = kDot;
      n = 2;
      break;
    case PS_DASHDOT:
      pattern = kDashDot;
      n = 4;
      break;
    case PS_DASHDOTDOT:
      pattern = kDashDotDot;
      n = 6;
      break;
    case PS_ALTERNATE:
      pattern = kAlt;
      n = 2;
      break;
    default:
      break;
  }
  int period = 0;
  for (int k = 0; k < n; ++k) period += pattern[k];
  long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
  // One step for each pixel along the longer axis, so a line has no holes and no two pixels in the
  // same place on that axis. Zero steps must leave here, as the code below divides by the count.
  long long steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) return;
  // Step i has x = a.x + i dx / steps and y = a.y + i dy / steps, each rounded half up.
  auto at = [&](long long i, long long d, long long start) {
    // Adding `steps` before dividing by 2 * steps rounds to the nearest pixel. With d = 2 and
    // steps = 4 the offsets for i = 0 to 3 are 0, 1, 1, 2. The sign is put back afterwards, so d =
    // -2 gives the mirror image 0, -1, -1, -2.
    __int128 num =
        static_cast<__int128>(2 * i) * std::llabs(d) + steps;  // 2^33 x 2^33 needs more than 64 bits
    long long v = static_cast<long long>(num / (2 * steps));
    return start + (d < 0 ? -v : v);
  };
  // The steps whose ideal point lies within the kept area, widened by a pixel.
  double lo = 0, hi = static_cast<double>(steps) - 1;
  auto limit = [&](long long start, long long d, int kLo, int kHi) {
    if (d == 0) {
      // The line does not move on this axis, so it is either wholly outside, and hi = -1 empties
      // the loop, or this axis sets no limit.
      if (start < kLo - 1 || start > kHi + 1) hi = -1;
      return;
    }
    // Step numbers at which the line crosses the two widened edges; a negative d swaps them, hence
    // the min and max. From x = 0 with dx = steps = 100 and a kept area of 10 to 20, they are 9
    // and 21, so about a dozen steps are visited instead of 100.
    double t1 = (kLo - 1.0 - start) * steps / d, t2 = (kHi + 1.0 - start) * steps / d;
    lo = std::max(lo, std::floor(std::min(t1, t2)));
    hi = std::min(hi, std::ceil(std::max(t1, t2)));
  };
  limit(a.x, dx, keep.x, keep.x + keep.width);
  limit(a.y, dy, keep.y, keep.y + keep.height);
  for (long long i = static_cast<long long>(lo); i <= static_cast<long long>(hi); ++i) {
    POINT p{static_cast<LONG>(at(i, dx, a.x)), static_cast<LONG>(at(i, dy, a.y))};
    // The range above is deliberately a little too wide, so each pixel is still tested exactly.
    if (p.x < keep.x || p.y < keep.y || p.x >= keep.x + keep.width || p.y >= keep.y + keep.height) continue;
    bool isOn = true;
    if (pattern) {
      // The phase counts from a and not from the first visible pixel, so clipping does not shift
      // the dashes. For PS_DASH step 20 has phase 20, passes the run of 18 with 2 left, and lands
      // in segment 1, a gap.
      int phase = static_cast<int>(i % period), seg = 0;
      while (phase >= pattern[seg]) phase -= pattern[seg++];
      isOn = seg % 2 == 0;
    }
    (isOn ? on : off).push_back(p);
  }
}

// Unit squares on whole coordinates each cover exactly one pixel, provided the path is filled and
// not stroked.
static void AddPixels(cairo_t* cr, const std::vector<POINT>& pts) {
  for (const POINT& p : pts) cairo_rectangle(cr, p.x, p.y, 1, 1);
}

// Draws one segment in one of two ways: wide pens are stroked by cairo as a solid line, while
// one-pixel pens are turned into a pixel list, the only case that uses the dash style. The dash
// pattern starts afresh with each call, so also at each vertex of a polyline.
void DrawDeviceLine(DcObject& dc, const PenInfo& pen, POINT a, POINT b) {
  if (pen.null || (a.x == b.x && a.y == b.y)) return;
  Paint paint = PenPaint(dc, pen);
  if (pen.width > 1) {
    FillDevice(
        dc,
        [&](cairo_t* cr) {
          // Outlines are drawn one edge at a time, with no joins between them; the round ends fill
          // the corners. The 0.5 puts the line through pixel centres.
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
          cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
          cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        },
        paint);
    return;
  }
  // PenPaint has set a stroke width, but the pixel squares are to be filled.
  paint.stroke = 0;
  std::vector<POINT> on, off;
  // The caller owns this region and must destroy it. Its bounding box is enough here, since it
  // only limits how many pixels are listed.
  cairo_region_t* visible = VisibleRegion(dc);
  cairo_rectangle_int_t keep;
  cairo_region_get_extents(visible, &keep);
  cairo_region_destroy(visible);
  LinePixels(a, b, pen.dash, keep, on, off);
  FillDevice(
      dc, [&](cairo_t* cr) { AddPixels(cr, on); }, paint);
  // Gaps are painted in the background colour only in OPAQUE mode; otherwise what lies beneath
  // shows through. A solid pen has no gaps.
  if (!off.empty() && dc.a.bkMode == OPAQUE) {
    paint.color = dc.a.bkColor;
    FillDevice(
        dc, [&](cairo_t* cr) { AddPixels(cr, off); }, paint);
  }
}

// The outline of a closed device polygon with the pen.
static void DrawDeviceOutline(DcObject& dc, const PenInfo& pen, const std::vector<POINT>& pts) {
  // The modulo joins the last point to the first. As a one-pixel edge leaves out its end, each
  // corner is drawn once, by the edge that starts there, which matters for ROP2 modes that invert.
  for (size_t i = 0; i < pts.size(); ++i) DrawDeviceLine(dc, pen, pts[i], pts[(i + 1) % pts.size()]);
}

// A null array or a count of zero or less gives an empty vector, so callers check their input
// before they index the result.
static std::vector<POINT> ToDevicePoints(const DcAttrs& a, const POINT* pts, int count) {
  std::vector<POINT> out;
  for (int i = 0; pts && i < count; ++i) out.push_back(ToDevice(a, pts[i].x, pts[i].y));
  return out;
}

// Interior fill and outline of a path built in device units by `path` (a closed figure whose
// pixel boundary is `box`).
static void FillAndStroke(DcObject& dc, const PathFn& fillPath, const PathFn& strokePath) {
  // The interior goes first so that the outline lies on top of it.
  BrushObject* brush = CurrentBrush(dc);
  if (!BrushIsNull(brush)) FillDevice(dc, fillPath, BrushPaint(dc, brush));
  PenInfo pen = ResolvePen(dc);
  if (!pen.null) FillDevice(dc, strokePath, PenPaint(dc, pen));
}

// A frame bw pixels wide and bh high along the inside of device rectangle d.
static void FrameDevice(DcObject& dc, const RECT& d, int bw, int bh, Paint paint) {
  // Even-odd filling turns the inner rectangle into a hole.
  paint.evenOdd = true;
  FillDevice(
      dc,
      [&](cairo_t* cr) {
        cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
        // A 10 by 10 rectangle with 2-pixel sides gets a 6 by 6 hole. At a width of 4 nothing
        // would remain inside, so the hole is left out and the frame becomes a solid block.
        if (d.right - d.left > 2 * bw && d.bottom - d.top > 2 * bh)
          cairo_rectangle(cr, d.left + bw, d.top + bh, d.right - d.left - 2 * bw, d.bottom - d.top - 2 * bh);
      },
      paint);
}

Paint PenPaint(const DcObject& dc, const PenInfo& pen) {
  return Paint{pen.color, nullptr, dc.a.rop2, false, static_cast<double>(pen.width)};
}

// The scale applies only while the arc is built and is restored before the caller strokes, so the
// pen keeps an even width. Radii of zero are refused because cairo cannot use a scale of zero. A
// current point left in the path would be joined to the ellipse by a line.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
  // Radii are capped at half of each side so that corners cannot overlap: radii of 15 in a 20 by
  // 10 box become 10 and 5, a full ellipse. If either is zero, the corners are square.
  rx = std::min(rx, (r - l) / 2);
  ry = std::min(ry, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  auto corner = [&](double cx, double cy, double a1, double a2) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a1, a2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  // cairo_arc joins each corner to the one before with a straight line, which makes the right,
  // bottom and left sides; closing the path adds the top. The corners must therefore stay in this
  // order.
  corner(r - rx, t + ry, -M_PI / 2, 0);
  corner(r - rx, b - ry, 0, M_PI / 2);
  corner(l + rx, b - ry, M_PI / 2, M_PI);
  corner(l + rx, t + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Decides how the curve is closed: Arc stays open and is not filled, Pie closes through the
// centre, Chord closes with a straight line between its ends.
enum class ArcKind { Arc, Pie, Chord };

static BOOL DrawArc(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  RECT d = ToDeviceRect(dc->a, RECT{l, t, r, b});
  POINT s = ToDevice(dc->a, xs, ys), e = ToDevice(dc->a, xe, ye);
  double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  double rx = (d.right - d.left - 1) / 2.0, ry = (d.bottom - d.top - 1) / 2.0;
  // A box one pixel wide or high, or an empty one, has no radius; leaving here also keeps the
  // divisions below from dividing by zero.
  if (rx <= 0 || ry <= 0) return TRUE;
  // Dividing by the radii gives the angle on the unit circle that is scaled below. With rx = 20
  // and ry = 10, a point 20 right and 10 down from the centre is at 45 degrees, not at its angle
  // on the screen.
  double a1 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
  double a2 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
  // Windows draws counter-clockwise on the screen, which is the negative direction with y down.
  auto arc = [&](cairo_t* cr, bool closeFigure) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (kind == ArcKind::Pie && closeFigure) cairo_move_to(cr, 0, 0);
    // The end angle must lie below the start. Equal angles therefore give a full turn instead of
    // nothing, and a1 = 0 with a2 = pi/2 runs to -3 pi/2.
    cairo_arc_negative(cr, 0, 0, 1, a1, a2 >= a1 ? a2 - 2 * M_PI : a2);
    if (kind != ArcKind::Arc && closeFigure) cairo_close_path(cr);
    cairo_restore(cr);
  };
  PenInfo pen = ResolvePen(*dc);
  if (kind != ArcKind::Arc) {
    BrushObject* brush = CurrentBrush(*dc);
    if (!BrushIsNull(brush))
      FillDevice(
          *dc, [&](cairo_t* cr) { arc(cr, true); }, BrushPaint(*dc, brush));
  }
  if (pen.null) return TRUE;
  FillDevice(
      *dc,
      [&](cairo_t* cr) {
        cairo_translate(cr, 0.5, 0.5);
        arc(cr, kind != ArcKind::Arc);
      },
      PenPaint(*dc, pen));
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->a.current;
  // The position is kept in logical units and converted when a line is drawn, so a change of
  // mapping in between moves the start of the next LineTo.
  dc->a.current = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (pt) *pt = dc->a.current;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  POINT a = ToDevice(dc->a, dc->a.current.x, dc->a.current.y), b = ToDevice(dc->a, x, y);
  DrawDeviceLine(*dc, ResolvePen(*dc), a, b);
  // The position moves even when the pen is null. The end pixel that a one-pixel line leaves out
  // is drawn by the next LineTo, if one follows.
  dc->a.current = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  std::vector<POINT> d = ToDevicePoints(dc->a, pts, count);
  PenInfo pen = ResolvePen(*dc);
  // Neither reads nor moves the current position, unlike PolylineTo.
  for (size_t i = 0; i + 1 < d.size(); ++i) DrawDeviceLine(*dc, pen, d[i], d[i + 1]);
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !pts) return FALSE;
  // Going through LineTo starts the line at the current position and leaves that at the last
  // point. A count of zero does nothing and succeeds.
  for (DWORD i = 0; i < count; ++i) LineTo(hdc, pts[i].x, pts[i].y);
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  std::vector<std::vector<POINT>> shapes;
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    // All counts are checked before anything is drawn, so a bad one leaves the surface untouched.
    if (counts[i] < 2) return FALSE;
    shapes.push_back(ToDevicePoints(dc->a, p, counts[i]));
    // The points of all polygons lie one after another: with counts 3 and 4 the second polygon
    // starts at index 3.
    p += counts[i];
  }
  BrushObject* brush = CurrentBrush(*dc);
  if (!BrushIsNull(brush)) {
    FillDevice(
        *dc,
        [&](cairo_t* cr) {
          // All polygons go into a single path, so that the fill mode decides where they overlap;
          // filled one by one, they could not cut holes in each other.
          for (const auto& s : shapes) {
            cairo_move_to(cr, s[0].x + 0.5, s[0].y + 0.5);
            for (const POINT& q : s) cairo_line_to(cr, q.x + 0.5, q.y + 0.5);
            cairo_close_path(cr);
          }
        },
        BrushPaint(*dc, brush));
  }
  PenInfo pen = ResolvePen(*dc);
  for (const auto& s : shapes) DrawDeviceOutline(*dc, pen, s);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  INT n = count;
  return PolyPolygon(hdc, pts, &n, 1);
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count) {
  DcObject* dc = FindDc(hdc);
  // One start point plus three for each curve: 4, 7, 10 and so on.
  if (!dc || !pts || count < 4 || (count - 1) % 3 != 0) return FALSE;
  PenInfo pen = ResolvePen(*dc);
  if (pen.null) return TRUE;
  std::vector<POINT> d = ToDevicePoints(dc->a, pts, static_cast<int>(count));
  FillDevice(
      *dc,
      [&](cairo_t* cr) {
        cairo_move_to(cr, d[0].x + 0.5, d[0].y + 0.5);
        // Each curve starts where the one before ended. With 7 points, i is 1 and then 4, and the
        // curves end at d[3] and d[6].
        for (size_t i = 1; i + 2 < d.size(); i += 3)
          cairo_curve_to(cr, d[i].x + 0.5, d[i].y + 0.5, d[i + 1].x + 0.5, d[i + 1].y + 0.5, d[i + 2].x + 0.5,
                         d[i + 2].y + 0.5);
      },
      PenPaint(*dc, pen));
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  PenInfo pen = ResolvePen(*dc);
  BrushObject* brush = CurrentBrush(*dc);
  if (!IsAxisAligned(dc->a)) {
    // Under a rotation: the turned rectangle, outlined through its turned corners.
    RECT lr{left, top, right, bottom};
    if (!BrushIsNull(brush)) FillLogicalRect(*dc, lr, BrushPaint(*dc, brush));
    POINT c[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (!pen.null) DrawDeviceOutline(*dc, pen, ToDevicePoints(dc->a, c, 4));
    return TRUE;
  }
  RECT d = ToDeviceRect(dc->a, RECT{left, top, right, bottom});
  if (!BrushIsNull(brush)) {
    // Without a pen the filled area is one pixel smaller, as in Windows.
    RECT f = pen.null ? RECT{d.left, d.top, d.right - 1, d.bottom - 1} : d;
    FillDeviceRect(*dc, f, BrushPaint(*dc, brush));
  }
  if (pen.null || d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
  if (pen.width > 1) {
    // Wide frames stay inside the rectangle.
    int w = pen.width;
    // FrameDevice sets even-odd itself; the stroke of 0 makes this a fill.
    FrameDevice(*dc, d, w, w, Paint{pen.color, nullptr, dc->a.rop2, false, 0});
    return TRUE;
  }
  // Right and bottom are exclusive, so the outline runs through the last pixels inside them.
  std::vector<POINT> corners{
      {d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}};
  // In a rectangle one pixel wide or high the outline would run there and back over the same
  // pixels, and an inverting ROP2 would undo itself. It is filled once instead.
  if (d.right - d.left == 1 || d.bottom - d.top == 1) {
    FillDeviceRect(*dc, d, Paint{pen.color, nullptr, dc->a.rop2, false, 0});
    return TRUE;
  }
  DrawDeviceOutline(*dc, pen, corners);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int w, int h) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  RECT d = ToDeviceRect(dc->a, RECT{left, top, right, bottom});
  // w and h are the full axes of the corner ellipse, so the radii are half of them.
  double rx = std::fabs(w * DeviceScaleX(dc->a)) / 2, ry = std::fabs(h * DeviceScaleY(dc->a)) / 2;
  PenInfo pen = ResolvePen(*dc);
  // Moves the path in by half the pen so that the stroke ends at the box: a one-pixel pen on 0 to
  // 10 runs from 0.5 to 9.5 and covers 0 to 10.
  double inset = pen.null ? 0 : pen.width / 2.0;
  FillAndStroke(
      *dc, [&](cairo_t* cr) { RoundRectPath(cr, d.left, d.top, d.right, d.bottom, rx, ry); },
      [&](cairo_t* cr) {
        RoundRectPath(cr, d.left + inset, d.top + inset, d.right - inset, d.bottom - inset, rx, ry);
      });
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!IsAxisAligned(dc->a)) {
    // The ellipse is built in logical units; the path keeps its device shape when stroked.
    cairo_matrix_t m = LogicalToDevice(dc->a);
    auto path = [&](cairo_t* cr) {
      cairo_save(cr);
      cairo_transform(cr, &m);
      EllipsePath(cr, (left + right) / 2.0, (top + bottom) / 2.0, std::abs(right - left) / 2.0,
                  std::abs(bottom - top) / 2.0);
      cairo_restore(cr);
    };
    FillAndStroke(*dc, path, path);
    return TRUE;
  }
  RECT d = ToDeviceRect(dc->a, RECT{left, top, right, bottom});
  double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  PenInfo pen = ResolvePen(*dc);
  // The stroke radius is reduced by half the pen, and the fill reaches half a pixel further so
  // that no gap shows between them. For a box 10 wide and a pen of 3, the stroke radius is 3.5 and
  // the fill radius 4. Without a pen the two halves cancel and the fill takes the full 5.
  double inset = pen.null ? 0.5 : pen.width / 2.0;
  FillAndStroke(
      *dc,
      [&](cairo_t* cr) {
        EllipsePath(cr, cx, cy, (d.right - d.left) / 2.0 - inset + 0.5,
                    (d.bottom - d.top) / 2.0 - inset + 0.5);
      },
      [&](cairo_t* cr) {
        EllipsePath(cr, cx, cy, (d.right - d.left) / 2.0 - inset, (d.bottom - d.top) / 2.0 - inset);
      });
  return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  DcObject* dc = FindDc(hdc);
  BrushObject* brush = ResolveBrush(hbr);
  if (!dc || !rc || !brush) return 0;
  // A BS_NULL brush is valid but paints nothing, so this is a success; the missing brush was
  // refused above.
  if (BrushIsNull(brush)) return 1;
  Paint paint = BrushPaint(*dc, brush);
  paint.rop2 = R2_COPYPEN;  // FillRect copies the brush whatever the ROP2
  FillLogicalRect(*dc, *rc, paint);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  DcObject* dc = FindDc(hdc);
  BrushObject* brush = ResolveBrush(hbr);
  if (!dc || !rc || !brush) return 0;
  RECT d = ToDeviceRect(dc->a, *rc);
  if (d.right <= d.left || d.bottom <= d.top || BrushIsNull(brush)) return 1;
  // The frame is one logical unit thick, at least one pixel: a scale of 2.4 gives 2, and 0.3 gives
  // 0, raised to 1. The two directions are scaled separately.
  int bw = std::max(1, static_cast<int>(std::lround(DeviceScaleX(dc->a))));
  int bh = std::max(1, static_cast<int>(std::lround(DeviceScaleY(dc->a))));
  Paint paint = BrushPaint(*dc, brush);
  paint.rop2 = R2_COPYPEN;
  FrameDevice(*dc, d, bw, bh, paint);
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return FALSE;
  // R2_NOT ignores the colour, and a second call with the same rectangle restores the pixels.
  FillLogicalRect(*dc, *rc, Paint{0, nullptr, R2_NOT, false, 0});
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return FALSE;
  RECT d = ToDeviceRect(dc->a, *rc);
  if (d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
  // Every other pixel of the frame inverted, so a second call takes it off again. Only the
  // visible part is listed.
  cairo_region_t* visible = VisibleRegion(*dc);
  cairo_rectangle_int_t k;
  cairo_region_get_extents(visible, &k);
  cairo_region_destroy(visible);
  LONG x0 = std::max<LONG>(d.left, k.x), x1 = std::min<LONG>(d.right, k.x + k.width);
  // The side columns leave out the first and last row, which the loop over x already covers, so no
  // corner is listed twice.
  LONG y0 = std::max<LONG>(d.top + 1, k.y), y1 = std::min<LONG>(d.bottom - 1, k.y + k.height);
  std::vector<POINT> pts;
  for (LONG x = x0; x < x1; ++x) {
    // The pattern depends on the sum of the device coordinates and not on the distance from a
    // corner, so clipping does not shift it. The tests on the opposite edge keep a frame one pixel
    // high or wide from listing its pixels twice.
    if ((x + d.top) % 2 == 0) pts.push_back(POINT{x, d.top});
    if (d.bottom - 1 > d.top && (x + d.bottom - 1) % 2 == 0) pts.push_back(POINT{x, d.bottom - 1});
  }
  for (LONG y = y0; y < y1; ++y) {
    if ((d.left + y) % 2 == 0) pts.push_back(POINT{d.left, y});
    if (d.right - 1 > d.left && (d.right - 1 + y) % 2 == 0) pts.push_back(POINT{d.right - 1, y});
  }
  FillDevice(
      *dc, [&](cairo_t* cr) { AddPixels(cr, pts); }, Paint{0, nullptr, R2_NOT, false, 0});
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = ToDevice(dc->a, x, y);
  // Writes the colour whatever the DC's ROP2. The mask drops the high byte, so a colour returned
  // on success cannot equal CLR_INVALID, which SetPixelV relies on.
  if (!FillDeviceRect(*dc, RECT{p.x, p.y, p.x + 1, p.y + 1},
                      Paint{color & 0xFFFFFF, nullptr, R2_COPYPEN, false, 0}))
    return CLR_INVALID;
  return color & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  Target t;
  AcquireTarget(*dc, t);
  if (!t.Ok() || !t.pixels) return CLR_INVALID;
  POINT p = ToDevice(dc->a, x, y);
  // From device to surface coordinates, in which both the clip test and the read work. A point
  // outside the clip yields CLR_INVALID, even if the surface has a pixel there.
  int sx = p.x + t.ox, sy = p.y + t.oy;
  if (!cairo_region_contains_point(t.clip, sx, sy)) return CLR_INVALID;
  t.dib = nullptr;  // reading only: nothing to write back
  return ReadPixel(t.surface, sx, sy);
}
