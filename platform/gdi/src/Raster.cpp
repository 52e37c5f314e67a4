/*
 * Fills or strokes shapes in device pixels on a DC, under its clip and a raster operation. Logical
 * rectangles are mapped to device units first and go to FillDeviceRect, or to FillDevice when the
 * mapping is not axis-aligned. A solid rectangle on an unclipped DIB section is written straight
 * into the bitmap's bits; other shapes are drawn on a target from AcquireTarget. There cairo
 * handles the operations whose result ignores the old pixels, and the rest go through a coverage
 * mask and are combined pixel by pixel with Rop2.
 */
#include "Raster.h"
#include "Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {

uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst) {
  // The low 4 bits of (code - 1) are the truth table over (pen, dst).
  unsigned f = static_cast<unsigned>(rop2 - 1) & 15u;
  // Each set bit adds one combination of pen and destination. R2_XORPEN is 7, so f is 6: bits 1
  // and 2 give (~pen & dst) | (pen & ~dst), an exclusive or.
  uint32_t r = 0;
  if (f & 1) r |= ~pen & ~dst;
  if (f & 2) r |= ~pen & dst;
  if (f & 4) r |= pen & ~dst;
  if (f & 8) r |= pen & dst;
  // The inversions also flip the alpha byte, so it is dropped and set to opaque.
  return 0xFF000000u | (r & 0xFFFFFFu);
}

uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst) {
  // Byte 2 of the code is the truth table over (pattern, source, destination).
  unsigned f = (rop >> 16) & 0xFFu;
  // Index i spells out one combination: 4 for pattern, 2 for source, 1 for destination. SRCCOPY
  // has 0xCC in byte 2, which sets bits 2, 3, 6 and 7, the four with source set, so the result is
  // the source alone.
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(f & (1u << i))) continue;
    uint32_t p = (i & 4) ? pat : ~pat, s = (i & 2) ? src : ~src, d = (i & 1) ? dst : ~dst;
    r |= p & s & d;
  }
  return 0xFF000000u | (r & 0xFFFFFFu);
}

static void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Draws one 8 x 8 cell that BrushSource repeats. Gaps between the lines are transparent unless
// `opaque`, so the old pixels show through. The caller owns the surface.
static cairo_surface_t* HatchTile(int hatch, COLORREF fg, COLORREF bg, bool opaque) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(s);
  for (int y = 0; y < 8; ++y) {
    uint32_t* row = PixelRow(s, y);
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL:
          on = y == 7;
          break;
        case HS_VERTICAL:
          on = x == 7;
          break;
        case HS_FDIAGONAL:
          on = x == y;
          break;
        case HS_BDIAGONAL:
          on = x == 7 - y;
          break;
        case HS_CROSS:
          on = x == 7 || y == 7;
          break;
        case HS_DIAGCROSS:
          on = x == y || x == 7 - y;
          break;
      }
      row[x] = on ? ColorToPixel(fg) : (opaque ? ColorToPixel(bg) : 0u);
    }
  }
  // cairo must be told of pixels written behind its back, or it may go on using stale contents.
  cairo_surface_mark_dirty(s);
  return s;
}

// Returns a new pattern that the caller destroys. A pattern brush without a bitmap falls back to
// its solid colour.
cairo_pattern_t* BrushSource(const DcObject& dc, const BrushObject& brush) {
  cairo_surface_t* tile = nullptr;
  if (brush.style == BS_HATCHED)
    tile = HatchTile(brush.hatch, brush.color, dc.a.bkColor, dc.a.bkMode == OPAQUE);
  else if (brush.style == BS_PATTERN && brush.pattern)
    tile = cairo_surface_reference(brush.pattern);
  if (!tile) {
    COLORREF c = brush.color;
    return cairo_pattern_create_rgb(GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  // The pattern holds its own reference to the tile. BS_PATTERN took an extra one above, so this
  // release is right for both kinds of tile.
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  // The matrix maps device to tile coordinates, hence the minus signs: with a brush origin of x =
  // 3, device column 3 shows tile column 0.
  cairo_matrix_init_translate(&m, -dc.a.brushOrg.x, -dc.a.brushOrg.y);
  cairo_pattern_set_matrix(p, &m);
  return p;
}

// The one colour a simple raster operation leaves behind. R2_NOTCOPYPEN turns red, 0x0000FF, into
// cyan, 0xFFFF00; the mask keeps the unused top byte zero.
static COLORREF SolidFor(int rop2, COLORREF c) {
  switch (rop2) {
    case R2_BLACK:
      return 0;
    case R2_WHITE:
      return 0xFFFFFF;
    case R2_NOTCOPYPEN:
      return ~c & 0xFFFFFF;
    default:
      return c;
  }
}

static void Finish(cairo_t* cr, const Paint& paint) {
  if (paint.stroke > 0) {
    cairo_set_line_width(cr, paint.stroke);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

// The device pixels a path drawn as `paint` says may touch, with room for caps and rounding.
static RECT PathArea(const PathFn& path, const Paint& paint) {
  // Extents ignore the size of the surface, so a single pixel is enough to measure a path of any
  // size.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (paint.evenOdd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  path(cr);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (paint.stroke > 0) {
    cairo_set_line_width(cr, paint.stroke);
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  const double margin = 2 + paint.stroke;
  // Clamping keeps the cast within a 32-bit LONG. A fill spanning 10.3 to 20.7 becomes 8 to 23
  // with the margin of 2.
  auto whole = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  return RECT{whole(std::floor(x0 - margin)), whole(std::floor(y0 - margin)), whole(std::ceil(x1 + margin)),
              whole(std::ceil(y1 + margin))};
}

bool FillDevice(DcObject& dc, const PathFn& path, const Paint& paint, const RECT* area, bool overwrite) {
  if (paint.rop2 == R2_NOP) return true;
  // On a DIB section only the pixels the path reaches are copied out and back.
  RECT reach;
  if (!area && DrawsOnDib(dc)) {
    reach = PathArea(path, paint);
    area = &reach;
    // The path may leave parts of its bounding box unpainted, so the old pixels there must be
    // kept.
    overwrite = false;
  }
  Target t;
  AcquireTarget(dc, t, area, overwrite);
  if (!t.Ok()) return false;
  bool simple = paint.rop2 == R2_COPYPEN || paint.rop2 == R2_BLACK || paint.rop2 == R2_WHITE ||
                paint.rop2 == R2_NOTCOPYPEN;
  // A target without pixels has no old bits to combine with, so the remaining operations are drawn
  // there in the plain colour too.
  if (simple || !t.pixels) {
    cairo_t* cr = CreateDeviceCairo(t);
    if (paint.evenOdd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (paint.brush && paint.rop2 == R2_COPYPEN) {
      cairo_pattern_t* src = BrushSource(dc, *paint.brush);
      cairo_set_source(cr, src);
      // The context keeps its own reference to the source.
      cairo_pattern_destroy(src);
    } else {
      SetColor(cr, SolidFor(paint.rop2, paint.color));
    }
    path(cr);
    Finish(cr, paint);
    cairo_destroy(cr);
    return true;
  }
  // Other raster operations combine bits, which cairo cannot: draw a coverage mask, then
  // combine pixel by pixel inside it.
  int w = cairo_image_surface_get_width(t.surface), h = cairo_image_surface_get_height(t.surface);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  Target mt;
  mt.surface = mask;
  // With the same base and a copy of the clip, a mask pixel lies at the same position as the
  // target pixel it decides about.
  mt.base = t.base;
  mt.pixels = true;
  mt.clip = cairo_region_copy(t.clip);
  cairo_t* cr = CreateDeviceCairo(mt);
  if (paint.evenOdd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  path(cr);
  Finish(cr, paint);
  cairo_destroy(cr);
  // This function owns the mask and still reads it below, so mt lets go of it here.
  mt.surface = nullptr;
  cairo_surface_flush(mask);
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(t.clip, &ext);
  uint32_t pen = ColorToPixel(paint.color);
  unsigned char* md = cairo_image_surface_get_data(mask);
  int ms = cairo_image_surface_get_stride(mask);
  // The clip's extents are just a bounding box that shortens the loop; the mask decides which
  // pixels change, from half coverage upwards.
  for (int y = std::max(0, ext.y); y < std::min(h, ext.y + ext.height); ++y) {
    uint32_t* row = PixelRow(t.surface, y);
    const unsigned char* mrow = md + static_cast<size_t>(y) * ms;
    for (int x = std::max(0, ext.x); x < std::min(w, ext.x + ext.width); ++x)
      if (mrow[x] >= 128) row[x] = Rop2(paint.rop2, pen, row[x]);
  }
  cairo_surface_destroy(mask);
  return true;
}

// Sets the DIB bits of device pixels [l, r) x [t, b) to one colour; false when the DC does not
// draw on a 24- or 32-bit DIB section.
static bool FillDibRect(DcObject& dc, const RECT& r, COLORREF c) {
  if (dc.dcKind != DcKind::Memory) return false;
  BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(dc.a.bitmap));
  if (!b || !b->surface || !b->dib || (b->bitsPixel != 24 && b->bitsPixel != 32)) return false;
  const int x0 = std::max<LONG>(r.left, 0), x1 = std::min<LONG>(r.right, b->width);
  const int y0 = std::max<LONG>(r.top, 0), y1 = std::min<LONG>(r.bottom, b->height);
  const size_t stride = static_cast<size_t>(b->DibStride()), step = b->bitsPixel / 8;
  // True also when no pixel lies inside the bitmap: the fill is then done, and the caller need not
  // try the slower way.
  if (x0 >= x1 || y0 >= y1 || b->bits.size() < stride * b->height) return true;
  // DIB pixels are stored blue, green, red. At 24 bits only the first three bytes are copied; at
  // 32 the fourth is written as 0.
  const unsigned char pixel[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
  for (int y = y0; y < y1; ++y) {
    // Bottom-up bitmaps store the last row first: with a height of 100, device row 0 is stored row
    // 99.
    unsigned char* row = b->bits.data() + static_cast<size_t>(b->topDown ? y : b->height - 1 - y) * stride;
    for (int x = x0; x < x1; ++x) std::memcpy(row + x * step, pixel, step);
  }
  return true;
}

bool FillDeviceRect(DcObject& dc, const RECT& r, const Paint& paint) {
  // An empty or reversed rectangle counts as drawn.
  if (r.right <= r.left || r.bottom <= r.top) return true;
  // A solid colour replaces every pixel of the rectangle, whatever was there.
  const bool opaque = paint.stroke <= 0 && (!paint.brush || paint.brush->style == BS_SOLID) &&
                      (paint.rop2 == R2_COPYPEN || paint.rop2 == R2_BLACK || paint.rop2 == R2_WHITE ||
                       paint.rop2 == R2_NOTCOPYPEN);
  // A DIB section's bits are what its drawings start from, so such a fill goes there directly,
  // without copying the page into a surface and back (a page is filled white before drawing).
  if (opaque && !dc.a.clip &&
      FillDibRect(
          dc, r,
          paint.brush && paint.rop2 == R2_COPYPEN ? paint.brush->color : SolidFor(paint.rop2, paint.color)))
    return true;
  // The rectangle is itself the exact area, so FillDevice need not measure the path, and `opaque`
  // tells it that the old pixels do not matter.
  return FillDevice(
      dc, [&](cairo_t* cr) { cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top); }, paint,
      &r, opaque);
}

// Corners are taken in order around the rectangle, so the outline does not cross itself. Points
// are transformed here, so cr must still work in device units.
void LogicalQuad(cairo_t* cr, const DcAttrs& a, const RECT& r) {
  cairo_matrix_t m = LogicalToDevice(a);
  const double xs[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
  const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_matrix_transform_point(&m, &x, &y);
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
}

bool FillLogicalRect(DcObject& dc, const RECT& r, const Paint& paint) {
  // ToDeviceRect gives whole pixels, which also opens the direct route into DIB bits; a turned
  // rectangle needs a real path.
  if (IsAxisAligned(dc.a)) return FillDeviceRect(dc, ToDeviceRect(dc.a, r), paint);
  return FillDevice(
      dc, [&](cairo_t* cr) { LogicalQuad(cr, dc.a, r); }, paint);
}

}  // namespace gdi
