// Regions (pixel-exact sets of rectangles) and the clip region of a DC.
#include "Raster.h"
#include "Shapes.h"

#include <gdi/GdiApi.h>

#include <cmath>

namespace gdi {

// The GDI complexity code that the combining and clipping calls return.
static int RegionType(const cairo_region_t* r) {
  if (cairo_region_is_empty(r)) return NULLREGION;
  return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Accepts corners in either order: (10, 10, 2, 5) becomes x = 2, y = 5, width 8, height 5. Right
// and bottom edges stay outside.
static cairo_rectangle_int_t IntRect(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return cairo_rectangle_int_t{l, t, r - l, b - t};
}

// The pixels whose centres a path covers, as a region.
static cairo_region_t* RasterRegion(int l, int t, int r, int b, const PathFn& path, bool evenOdd) {
  // The caller owns the result. An empty box, or a side beyond 32767 that a cairo image surface
  // cannot hold, yields an empty region rather than null.
  cairo_region_t* out = cairo_region_create();
  int w = r - l, h = b - t;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return out;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Paths come in the region's own coordinates; the shift puts (l, t) on mask pixel (0, 0).
  cairo_translate(cr, -l, -t);
  if (evenOdd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    int x = 0;
    while (x < w) {
      while (x < w && row[x] < 128) ++x;
      // Each run of covered pixels becomes a rectangle one pixel high. With l = 10, mask columns 3
      // to 6 give x = 13 and width 4. The union merges matching runs of neighbouring rows into
      // taller rectangles.
      int start = x;
      while (x < w && row[x] >= 128) ++x;
      if (x > start) {
        cairo_rectangle_int_t run{l + start, t + y, x - start, 1};
        cairo_region_union_rectangle(out, &run);
      }
    }
  }
  cairo_surface_destroy(mask);
  return out;
}

// Takes ownership of r and returns a handle for it.
static HRGN AddRegion(cairo_region_t* r) {
  auto o = std::make_unique<RegionObject>();
  // A new RegionObject already has a region, which would leak if the pointer were simply replaced.
  cairo_region_destroy(o->region);
  o->region = r;
  return HandleOf<HRGN>(HandleTable::Add(std::move(o)));
}

// The device area a DC can draw on, in device units.
static cairo_region_t* DeviceArea(const DcObject& dc) {
  cairo_rectangle_int_t r{0, 0, 0, 0};
  switch (dc.dcKind) {
    case DcKind::Surface: {
      const RECT& c = dc.surfaceClip;
      // surfaceClip is in surface coordinates, so the DC's origin is subtracted: a clip starting
      // at 100 with the origin at 100 starts at 0.
      r = IntRect(c.left - dc.origin.x, c.top - dc.origin.y, c.right - dc.origin.x, c.bottom - dc.origin.y);
      break;
    }
    case DcKind::Memory:
      // Without a bitmap the rectangle stays empty, and nothing is visible.
      if (BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(dc.a.bitmap)))
        r = cairo_rectangle_int_t{0, 0, b->width, b->height};
      break;
    default:
      r = cairo_rectangle_int_t{0, 0, dc.width, dc.height};
  }
  return cairo_region_create_rectangle(&r);
}

}  // namespace gdi

cairo_region_t* gdi::VisibleRegion(const DcObject& dc) {
  // The result is a new region that the caller must destroy; the stored clip is not changed.
  cairo_region_t* v = DeviceArea(dc);
  if (dc.a.clip) cairo_region_intersect(v, dc.a.clip.get());
  return v;
}

namespace gdi {

// Takes ownership of r; null removes the clip. The returned type describes what is visible, not
// the clip itself, so a clip wholly outside the device area gives NULLREGION.
static int SetClip(DcObject& dc, cairo_region_t* r) {
  dc.a.clip = r ? MakeRegion(r) : nullptr;
  cairo_region_t* v = VisibleRegion(dc);
  int type = RegionType(v);
  cairo_region_destroy(v);
  return type;
}

// Returns a new region the caller owns. Without a clip the whole device area stands in for it, so
// there is something to subtract from or intersect with.
static cairo_region_t* CurrentClipOrArea(const DcObject& dc) {
  return dc.a.clip ? cairo_region_copy(dc.a.clip.get()) : DeviceArea(dc);
}

// A logical-unit region (FillRgn and friends) in device units.
static cairo_region_t* RegionToDevice(const DcAttrs& a, const cairo_region_t* r) {
  cairo_region_t* out = cairo_region_create();
  for (int i = 0; i < cairo_region_num_rectangles(r); ++i) {
    cairo_rectangle_int_t q;
    cairo_region_get_rectangle(r, i, &q);
    // Each rectangle is mapped by itself. IntRect puts the edges back in order when the mapping
    // flips an axis, and the union absorbs overlaps that come from rounding.
    RECT d = ToDeviceRect(a, RECT{q.x, q.y, q.x + q.width, q.y + q.height});
    cairo_rectangle_int_t dq = IntRect(d.left, d.top, d.right, d.bottom);
    cairo_region_union_rectangle(out, &dq);
  }
  return out;
}

// The rectangles of a region do not overlap, so the fill rule makes no difference to the result.
static void RegionPath(cairo_t* cr, const cairo_region_t* r) {
  for (int i = 0; i < cairo_region_num_rectangles(r); ++i) {
    cairo_rectangle_int_t q;
    cairo_region_get_rectangle(r, i, &q);
    cairo_rectangle(cr, q.x, q.y, q.width, q.height);
  }
}

static BOOL PaintRegion(DcObject& dc, const cairo_region_t* logical, const Paint& paint) {
  // FillDevice expects device units, so the region is converted first. The path function uses d by
  // reference, so d is destroyed only after the fill.
  cairo_region_t* d = RegionToDevice(dc.a, logical);
  FillDevice(
      dc, [&](cairo_t* cr) { RegionPath(cr, d); }, paint);
  cairo_region_destroy(d);
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

HRGN CreateRectRgn(int l, int t, int r, int b) {
  // Swapped corners are accepted. (0, 0, 10, 10) covers pixels 0 to 9 each way.
  cairo_rectangle_int_t q = IntRect(l, t, r, b);
  return AddRegion(cairo_region_create_rectangle(&q));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  cairo_rectangle_int_t q = IntRect(l, t, r, b);
  return AddRegion(RasterRegion(
      q.x, q.y, q.x + q.width, q.y + q.height,
      [&](cairo_t* cr) {
        // For the box (0, 0, 10, 6) the centre is (5, 3) and the radii are 5 and 3.
        EllipsePath(cr, q.x + q.width / 2.0, q.y + q.height / 2.0, q.width / 2.0, q.height / 2.0);
      },
      false));
}

HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  cairo_rectangle_int_t q = IntRect(l, t, r, b);
  // w and h are the full size of the corner ellipse, so the radii are half of them and at most
  // half the side. A 100 x 20 box with w = h = 30 gets rx = 15 but ry = 10.
  double rx = std::min(std::abs(w) / 2.0, q.width / 2.0), ry = std::min(std::abs(h) / 2.0, q.height / 2.0);
  return AddRegion(RasterRegion(
      q.x, q.y, q.x + q.width, q.y + q.height,
      [&](cairo_t* cr) { RoundRectPath(cr, q.x, q.y, q.x + q.width, q.y + q.height, rx, ry); }, false));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int mode) {
  // Fewer than three points enclose nothing and give no handle. Three or more points on one
  // horizontal or vertical line do give one, for an empty region.
  if (!pts || count < 3) return nullptr;
  // The bounding box of the points sizes the mask that the polygon is drawn on.
  LONG l = pts[0].x, t = pts[0].y, r = l, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, pts[i].x), r = std::max(r, pts[i].x);
    t = std::min(t, pts[i].y), b = std::max(b, pts[i].y);
  }
  return AddRegion(RasterRegion(
      l, t, r, b,
      [&](cairo_t* cr) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_close_path(cr);
      },
      mode == ALTERNATE));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObject* d = FindRegion(dst);
  RegionObject* ra = FindRegion(a);
  RegionObject* rb = FindRegion(b);
  // The second source is needed for all modes but RGN_COPY.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  // The result is built in a copy and dst's old region is freed last, so dst may be the same
  // handle as a or b. An unknown mode leaves dst as it was.
  cairo_region_t* out = cairo_region_copy(ra->region);
  switch (mode) {
    case RGN_AND:
      cairo_region_intersect(out, rb->region);
      break;
    case RGN_OR:
      cairo_region_union(out, rb->region);
      break;
    case RGN_XOR:
      cairo_region_xor(out, rb->region);
      break;
    case RGN_DIFF:
      cairo_region_subtract(out, rb->region);
      break;
    case RGN_COPY:
      break;
    default:
      cairo_region_destroy(out);
      return ERROR;
  }
  cairo_region_destroy(d->region);
  d->region = out;
  return RegionType(out);
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  RegionObject* o = FindRegion(rgn);
  if (!o) return FALSE;
  cairo_rectangle_int_t q = IntRect(l, t, r, b);
  // Only the contents are replaced; the handle stays valid.
  cairo_region_destroy(o->region);
  o->region = cairo_region_create_rectangle(&q);
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObject* o = FindRegion(rgn);
  if (!o) return ERROR;
  cairo_region_translate(o->region, dx, dy);
  return RegionType(o->region);
}

int GetRgnBox(HRGN rgn, LPRECT rc) {
  RegionObject* o = FindRegion(rgn);
  if (!o || !rc) return ERROR;
  cairo_rectangle_int_t e;
  // An empty region gives an empty box together with NULLREGION.
  cairo_region_get_extents(o->region, &e);
  *rc = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  return RegionType(o->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* o = FindRegion(rgn);
  return o && cairo_region_contains_point(o->region, x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  RegionObject* o = FindRegion(rgn);
  if (!o || !rc) return FALSE;
  cairo_rectangle_int_t q = IntRect(rc->left, rc->top, rc->right, rc->bottom);
  // A partial overlap is enough; the rectangle need not lie wholly inside.
  return cairo_region_contains_rectangle(o->region, &q) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = FindRegion(a);
  RegionObject* rb = FindRegion(b);
  // Compares the pixels covered, so two different handles can be equal. An invalid handle gives
  // FALSE.
  return ra && rb && cairo_region_equal(ra->region, rb->region);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbr) {
  DcObject* dc = FindDc(hdc);
  RegionObject* r = FindRegion(rgn);
  BrushObject* b = ResolveBrush(hbr);
  if (!dc || !r || !b) return FALSE;
  // A null brush paints nothing, yet the call succeeds.
  if (BrushIsNull(b)) return TRUE;
  Paint p = BrushPaint(*dc, b);
  // The brush is copied whatever ROP2 the DC has set. BrushSource still applies the DC's
  // background mode and brush origin.
  p.rop2 = R2_COPYPEN;
  return PaintRegion(*dc, r->region, p);
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, HandleOf<HBRUSH>(dc->a.brush));
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  DcObject* dc = FindDc(hdc);
  RegionObject* r = FindRegion(rgn);
  if (!dc || !r) return FALSE;
  // R2_NOT is 6, so Rop2 gets the table 5 and yields ~dst; the black given here has no effect.
  // Inverting the same pixels twice restores them.
  return PaintRegion(*dc, r->region, Paint{0, nullptr, R2_NOT, false, 0});
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH hbr, int w, int h) {
  DcObject* dc = FindDc(hdc);
  RegionObject* r = FindRegion(rgn);
  BrushObject* b = ResolveBrush(hbr);
  if (!dc || !r || !b || w < 0 || h < 0) return FALSE;
  // The frame is the region less its inside: the pixels that stay in it when moved by w and h.
  cairo_region_t* inner = cairo_region_copy(r->region);
  // For a 10 x 10 region with w = 2 and h = 1, the four shifts leave columns 2 to 7 and rows 1 to
  // 8 inside, so the frame is two units wide at the sides and one at top and bottom. The widths
  // are logical, as the shift comes before PaintRegion converts to device units.
  const int moves[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
  for (const auto& m : moves) {
    cairo_region_t* shifted = cairo_region_copy(r->region);
    cairo_region_translate(shifted, m[0], m[1]);
    cairo_region_intersect(inner, shifted);
    cairo_region_destroy(shifted);
  }
  cairo_region_t* frame = cairo_region_copy(r->region);
  cairo_region_subtract(frame, inner);
  cairo_region_destroy(inner);
  Paint p = BrushPaint(*dc, b);
  p.rop2 = R2_COPYPEN;
  PaintRegion(*dc, frame, p);
  cairo_region_destroy(frame);
  return TRUE;
}

// ---- clipping ----

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return ERROR;
  // A null handle means no clip, whereas a handle that is not a region is an error and keeps the
  // old clip.
  if (!rgn) return SetClip(*dc, nullptr);
  RegionObject* r = FindRegion(rgn);
  if (!r) return ERROR;
  // The DC gets its own copy, so the caller may change the region afterwards without moving the
  // clip. It is taken as device units, unconverted.
  return SetClip(*dc, cairo_region_copy(r->region));
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return ERROR;
  // Handled first because it is the one mode in which a null region is allowed.
  if (mode == RGN_COPY) return SelectClipRgn(hdc, rgn);
  RegionObject* r = FindRegion(rgn);
  if (!r) return ERROR;
  cairo_region_t* cur = CurrentClipOrArea(*dc);
  switch (mode) {
    case RGN_AND:
      cairo_region_intersect(cur, r->region);
      break;
    case RGN_OR:
      cairo_region_union(cur, r->region);
      break;
    case RGN_XOR:
      cairo_region_xor(cur, r->region);
      break;
    case RGN_DIFF:
      cairo_region_subtract(cur, r->region);
      break;
    default:
      // SetClip has not taken over the working copy on this path, so it is freed here, and the
      // DC's clip is unchanged.
      cairo_region_destroy(cur);
      return ERROR;
  }
  return SetClip(*dc, cur);
}

// Intersects the clip with, or takes out of it, a logical rectangle.
static int ClipToRect(HDC hdc, int l, int t, int r, int b, bool exclude) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return ERROR;
  RECT d = ToDeviceRect(dc->a, RECT{l, t, r, b});
  cairo_region_t* cur = CurrentClipOrArea(*dc);
  // A mapping that flips an axis can swap the edges, and IntRect reorders them.
  cairo_rectangle_int_t q = IntRect(d.left, d.top, d.right, d.bottom);
  if (exclude)
    cairo_region_subtract_rectangle(cur, &q);
  else
    cairo_region_intersect_rectangle(cur, &q);
  return SetClip(*dc, cur);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) { return ClipToRect(hdc, l, t, r, b, false); }
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return ClipToRect(hdc, l, t, r, b, true); }

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return ERROR;
  // There is nothing to move, but SetClip still reports the type of the visible area.
  if (!dc->a.clip) return SetClip(*dc, nullptr);
  cairo_region_t* cur = cairo_region_copy(dc->a.clip.get());
  // The offset is logical; turn it into device units with the current scale.
  POINT o = ToDevice(dc->a, 0, 0), p = ToDevice(dc->a, dx, dy);
  cairo_region_translate(cur, p.x - o.x, p.y - o.y);
  return SetClip(*dc, cur);
}

int GetClipBox(HDC hdc, LPRECT rc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return ERROR;
  cairo_region_t* v = VisibleRegion(*dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(v, &e);
  int type = RegionType(v);
  cairo_region_destroy(v);
  // The box is found in device units and returned in logical ones. When the mapping turns an axis
  // round, the two corners change places, so the smaller and larger values are picked again.
  POINT pts[2] = {{e.x, e.y}, {e.x + e.width, e.y + e.height}};
  DPtoLP(hdc, pts, 2);
  *rc = RECT{std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
             std::max(pts[0].y, pts[1].y)};
  return type;
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  DcObject* dc = FindDc(hdc);
  RegionObject* r = FindRegion(rgn);
  // Three outcomes: -1 for a bad handle, 0 without a clip, which leaves rgn untouched, and 1 after
  // copying. The copy is the clip as stored, in device units and not cut to the device area.
  if (!dc || !r) return -1;
  if (!dc->a.clip) return 0;
  cairo_region_destroy(r->region);
  r->region = cairo_region_copy(dc->a.clip.get());
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  // The point is logical, while the visible region is in device units.
  POINT p = ToDevice(dc->a, x, y);
  cairo_region_t* v = VisibleRegion(*dc);
  BOOL in = cairo_region_contains_point(v, p.x, p.y);
  cairo_region_destroy(v);
  return in;
}

BOOL RectVisible(HDC hdc, const RECT* rc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return FALSE;
  RECT d = ToDeviceRect(dc->a, *rc);
  cairo_region_t* v = VisibleRegion(*dc);
  cairo_rectangle_int_t q = IntRect(d.left, d.top, d.right, d.bottom);
  // A rectangle that maps to no pixels is not visible, so its size is tested before the region.
  // Otherwise one shared pixel is enough.
  BOOL in = q.width > 0 && q.height > 0 && cairo_region_contains_rectangle(v, &q) != CAIRO_REGION_OVERLAP_OUT;
  cairo_region_destroy(v);
  return in;
}
