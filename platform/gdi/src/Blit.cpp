// Blits: BitBlt, StretchBlt, PatBlt and the DIB drawing functions, with the raster operations.
#include "Dib.h"
#include "Pixels.h"
#include "Raster.h"
#include "Shapes.h"

#include <gdi/GdiApi.h>

#include <algorithm>
#include <cmath>

namespace gdi {
namespace {

bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x00330000u) != 0; }

// Device rectangle with signed width and height: (x, y) is the corner the picture starts from.
struct Span {
  double x, y, w, h;
};

// A negative extent runs from the pixel at x leftwards: (7, -8) covers columns 0 to 7.
Span DeviceSpan(const DcAttrs& a, int x, int y, int w, int h) {
  POINT p = ToDevice(a, x, y), q = ToDevice(a, x + w, y + h);
  Span s{static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(q.x - p.x),
         static_cast<double>(q.y - p.y)};
  if (s.w < 0) s.x += 1;
  if (s.h < 0) s.y += 1;
  return s;
}

// Draws `src` (pixels sx, sy, sw, sh; signed) into the DC's device span `d` with the operation.
BOOL BlitSurface(DcObject& dst, const Span& d, cairo_surface_t* src, const Span& s, DWORD rop) {
  if (d.w == 0 || d.h == 0 || s.w == 0 || s.h == 0) return TRUE;
  Target t;
  AcquireTarget(dst, t);
  if (!t.Ok()) return FALSE;
  double kx = s.w / d.w, ky = s.h / d.h;
  double l = std::min(d.x, d.x + d.w), r = std::max(d.x, d.x + d.w);
  double top = std::min(d.y, d.y + d.h), bot = std::max(d.y, d.y + d.h);
  if (rop == SRCCOPY || !t.pixels) {
    cairo_t* cr = CreateDeviceCairo(t);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(src);
    cairo_matrix_t m;
    cairo_matrix_init(&m, kx, 0, 0, ky, s.x - d.x * kx, s.y - d.y * ky);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, dst.a.stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, l, top, r - l, bot - top);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    return TRUE;
  }
  // Bitwise operations, pixel by pixel, with the nearest source pixel.
  cairo_surface_flush(src);
  int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  BrushObject* brush = CurrentBrush(dst);
  uint32_t pat = ColorToPixel(brush ? brush->color : 0);
  int W = cairo_image_surface_get_width(t.surface), H = cairo_image_surface_get_height(t.surface);
  // Only the visible part is walked, however large the rectangle.
  cairo_rectangle_int_t e;
  cairo_region_get_extents(t.clip, &e);
  l = std::max(l, double(e.x - t.ox));
  r = std::min(r, double(e.x + e.width - t.ox));
  top = std::max(top, double(e.y - t.oy));
  bot = std::min(bot, double(e.y + e.height - t.oy));
  for (int y = static_cast<int>(top); y < static_cast<int>(bot); ++y) {
    int sy = y + t.oy;
    if (sy < 0 || sy >= H) continue;
    uint32_t* row = PixelRow(t.surface, sy);
    int v = static_cast<int>(std::floor(s.y + (y + 0.5 - d.y) * ky));
    v = std::clamp(v, 0, sh - 1);
    const uint32_t* srow = PixelRow(src, v);
    for (int x = static_cast<int>(l); x < static_cast<int>(r); ++x) {
      int sx = x + t.ox;
      if (sx < 0 || sx >= W || !cairo_region_contains_point(t.clip, sx, sy)) continue;
      int u = std::clamp(static_cast<int>(std::floor(s.x + (x + 0.5 - d.x) * kx)), 0, sw - 1);
      row[sx] = Rop3(rop, pat, srow[u], row[sx]);
    }
  }
  return TRUE;
}

// Under a world rotation: the picture drawn through the whole logical-to-device transform onto
// the logical rectangle (x, y, w, h); raster operations other than a copy are not combined.
BOOL BlitTurned(DcObject& dst, int x, int y, int w, int h, cairo_surface_t* src, const Span& s) {
  if (w == 0 || h == 0 || s.w == 0 || s.h == 0) return TRUE;
  Target t;
  AcquireTarget(dst, t);
  if (!t.Ok()) return FALSE;
  cairo_t* cr = CreateDeviceCairo(t);
  cairo_matrix_t m = LogicalToDevice(dst.a);
  cairo_transform(cr, &m);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / s.w, h / s.h);
  cairo_translate(cr, -s.x, -s.y);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           dst.a.stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, s.x, s.y, s.w, s.h);
  cairo_fill(cr);
  cairo_destroy(cr);
  return TRUE;
}

// A copy of the source DC's device pixels (sx, sy, w, h), so that a DC can blit onto itself.
cairo_surface_t* CopySource(DcObject& src, const Span& s, Span& inCopy) {
  Target t;
  AcquireTarget(src, t);
  if (!t.Ok() || !t.pixels) return nullptr;
  t.dib = nullptr;  // read only
  int l = static_cast<int>(std::min(s.x, s.x + s.w)), top = static_cast<int>(std::min(s.y, s.y + s.h));
  int w = static_cast<int>(std::fabs(s.w)), h = static_cast<int>(std::fabs(s.h));
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1));
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_rgb(cr, 1, 1, 1);  // outside the source: white
  cairo_paint(cr);
  cairo_set_source_surface(cr, t.surface, -(l + t.ox), -(top + t.oy));
  cairo_paint(cr);
  cairo_destroy(cr);
  inCopy = Span{s.x - l, s.y - top, s.w, s.h};
  return copy;
}

// SetDIBitsToDevice of 32-bit rows at 1:1 onto a pixel target: the rows are copied straight into
// the target, clip rectangle by clip rectangle, so a view's redraw costs the pixels it draws and
// no picture of its own. False (nothing drawn) when the general path must do it: another depth,
// a scaling or mirroring map mode, or a source rectangle reaching outside the rows given.
bool CopyDibRows(DcObject& dc, int x, int y, int w, int h, int xs, int ys, int startScan, int lines,
                 const void* bits, const BITMAPINFOHEADER& hdr) {
  if (hdr.biBitCount != 32 || hdr.biCompression != BI_RGB || hdr.biSize < sizeof(BITMAPINFOHEADER))
    return false;
  const int W = hdr.biWidth, H = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
  if (W <= 0 || W > 65535 || H > 65535 || w <= 0 || h <= 0 || !IsAxisAligned(dc.a)) return false;
  const Span d = DeviceSpan(dc.a, x, y, w, h);
  if (d.w != w || d.h != h || xs < 0 || int64_t(xs) + w > W) return false;
  // Source rows counted from the top of the picture, and the band of rows the caller passed.
  const bool bottomUp = hdr.biHeight > 0;
  const int64_t srcTop = bottomUp ? int64_t(H) - ys - h : ys;
  const int64_t bandTop = bottomUp ? int64_t(H) - startScan - lines : startScan;
  if (srcTop < bandTop || srcTop + h > bandTop + lines) return false;
  const RECT area{LONG(d.x), LONG(d.y), LONG(d.x + w), LONG(d.y + h)};
  Target t;
  AcquireTarget(dc, t, &area, true);
  if (!t.Ok() || !t.pixels) return false;
  const cairo_format_t format = cairo_image_surface_get_format(t.surface);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    t.dib = nullptr;  // its bits were not pulled, so they must not be pushed back
    return false;
  }
  const int SW = cairo_image_surface_get_width(t.surface), SH = cairo_image_surface_get_height(t.surface);
  const size_t stride = size_t(W) * 4;
  const auto* base = static_cast<const unsigned char*>(bits);
  const cairo_rectangle_int_t dst{int(d.x) + t.ox, int(d.y) + t.oy, w, h};
  for (int i = 0, n = cairo_region_num_rectangles(t.clip); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(t.clip, i, &r);
    const int x0 = std::max({r.x, dst.x, 0}), x1 = std::min({r.x + r.width, dst.x + dst.width, SW});
    const int y0 = std::max({r.y, dst.y, 0}), y1 = std::min({r.y + r.height, dst.y + dst.height, SH});
    for (int sy = y0; sy < y1; ++sy) {
      // Rows are stored in the caller's order from the band's first row.
      const int64_t row = srcTop + (sy - dst.y) - bandTop;
      const size_t stored = size_t(bottomUp ? lines - 1 - row : row);
      const auto* src = reinterpret_cast<const uint32_t*>(base + stored * stride) + xs + (x0 - dst.x);
      uint32_t* out = PixelRow(t.surface, sy) + x0;
      for (int k = 0; k < x1 - x0; ++k) out[k] = src[k] | 0xFF000000u;
    }
  }
  return true;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  Span d = DeviceSpan(dc->a, x, y, w, h);
  RECT r{static_cast<LONG>(std::min(d.x, d.x + d.w)), static_cast<LONG>(std::min(d.y, d.y + d.h)),
         static_cast<LONG>(std::max(d.x, d.x + d.w)), static_cast<LONG>(std::max(d.y, d.y + d.h))};
  switch (rop) {
    case PATCOPY: {
      BrushObject* b = CurrentBrush(*dc);
      if (BrushIsNull(b)) return TRUE;
      Paint p = BrushPaint(*dc, b);
      p.rop2 = R2_COPYPEN;
      return FillDeviceRect(*dc, r, p);
    }
    case BLACKNESS:
      return FillDeviceRect(*dc, r, Paint{0, nullptr, R2_COPYPEN, false, 0});
    case WHITENESS:
      return FillDeviceRect(*dc, r, Paint{0xFFFFFF, nullptr, R2_COPYPEN, false, 0});
    case DSTINVERT:
      return FillDeviceRect(*dc, r, Paint{0, nullptr, R2_NOT, false, 0});
    case PATINVERT: {
      BrushObject* b = CurrentBrush(*dc);
      return FillDeviceRect(*dc, r, Paint{b ? b->color : 0, nullptr, R2_XORPEN, false, 0});
    }
    default: {
      if (UsesSource(rop)) return FALSE;
      cairo_surface_t* none = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
      BOOL ok = BlitSurface(*dc, d, none, Span{0, 0, 1, 1}, rop);
      cairo_surface_destroy(none);
      return ok;
    }
  }
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
  DcObject* dst = FindDc(hdst);
  if (!dst) return FALSE;
  if (!UsesSource(rop)) return PatBlt(hdst, x, y, w, h, rop);
  DcObject* src = FindDc(hsrc);
  if (!src) return FALSE;
  Span s = DeviceSpan(src->a, xs, ys, ws, hs), inCopy{};
  cairo_surface_t* copy = CopySource(*src, s, inCopy);
  if (!copy) return FALSE;
  BOOL ok = IsAxisAligned(dst->a) ? BlitSurface(*dst, DeviceSpan(dst->a, x, y, w, h), copy, inCopy, rop)
                                  : BlitTurned(*dst, x, y, w, h, copy, inCopy);
  cairo_surface_destroy(copy);
  return ok;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT, DWORD rop) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !bmi || !bits) return 0;
  cairo_surface_t* s = DibToSurface(bmi, bits);
  if (!s) return 0;
  int H = cairo_image_surface_get_height(s);
  // A bottom-up DIB counts its source rows from the bottom.
  double top = bmi->bmiHeader.biHeight > 0 ? H - ys - hs : ys;
  Span from{double(xs), top, double(ws), double(hs)};
  BOOL ok = IsAxisAligned(dc->a) ? BlitSurface(*dc, DeviceSpan(dc->a, x, y, w, h), s, from, rop)
                                 : BlitTurned(*dc, x, y, w, h, s, from);
  cairo_surface_destroy(s);
  return ok ? hs : 0;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT scanLines,
                      const void* bits, const BITMAPINFO* bmi, UINT) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !bmi || !bits || scanLines == 0) return 0;
  const BITMAPINFOHEADER& hdr = bmi->bmiHeader;
  int H = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
  if (startScan >= static_cast<UINT>(H)) return 0;
  int lines = std::min<int>(static_cast<int>(scanLines), H - static_cast<int>(startScan));
  if (CopyDibRows(*dc, x, y, static_cast<int>(w), static_cast<int>(h), xs, ys, static_cast<int>(startScan),
                  lines, bits, hdr))
    return lines;
  cairo_surface_t* band = DibToSurface(bmi, bits, lines);
  if (!band) return 0;
  // The band holds rows startScan.. of the whole picture; find where the source rectangle is in it.
  bool bottomUp = hdr.biHeight > 0;
  int bandTopInPicture = bottomUp ? H - static_cast<int>(startScan) - lines : static_cast<int>(startScan);
  int srcTopInPicture = bottomUp ? H - ys - static_cast<int>(h) : ys;
  int bandOffset = bottomUp ? H - lines : 0;  // DibToSurface put the band's rows here
  double top = srcTopInPicture - bandTopInPicture + bandOffset;
  Span from{double(xs), top, double(w), double(h)};
  BOOL ok = IsAxisAligned(dc->a)
                ? BlitSurface(*dc, DeviceSpan(dc->a, x, y, static_cast<int>(w), static_cast<int>(h)), band,
                              from, SRCCOPY)
                : BlitTurned(*dc, x, y, static_cast<int>(w), static_cast<int>(h), band, from);
  cairo_surface_destroy(band);
  return ok ? lines : 0;
}

BOOL TransparentBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs,
                    UINT transparent) {
  DcObject* dst = FindDc(hdst);
  DcObject* src = FindDc(hsrc);
  if (!dst || !src || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return FALSE;
  Span s = DeviceSpan(src->a, xs, ys, ws, hs), inCopy{};
  cairo_surface_t* copy = CopySource(*src, s, inCopy);
  if (!copy) return FALSE;
  // The key colour becomes transparent, then the picture is laid over the destination.
  int cw = cairo_image_surface_get_width(copy), ch = cairo_image_surface_get_height(copy);
  cairo_surface_t* keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
  cairo_surface_flush(copy);
  cairo_surface_flush(keyed);
  uint32_t key = ColorToPixel(transparent);
  for (int row = 0; row < ch; ++row) {
    const uint32_t* in = PixelRow(copy, row);
    uint32_t* out = PixelRow(keyed, row);
    for (int col = 0; col < cw; ++col)
      out[col] = (in[col] | 0xFF000000u) == key ? 0u : (in[col] | 0xFF000000u);
  }
  cairo_surface_mark_dirty(keyed);
  cairo_surface_destroy(copy);
  Span d = DeviceSpan(dst->a, x, y, w, h);
  Target t;
  AcquireTarget(*dst, t);
  if (t.Ok()) {
    cairo_t* cr = CreateDeviceCairo(t);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(keyed);
    cairo_matrix_t m;
    double kx = inCopy.w / d.w, ky = inCopy.h / d.h;
    cairo_matrix_init(&m, kx, 0, 0, ky, inCopy.x - d.x * kx, inCopy.y - d.y * ky);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, d.x, d.y, d.w, d.h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(keyed);
  return t.Ok();
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* v, ULONG count, const void* rects, ULONG rectCount, ULONG mode) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !v || !rects || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  const auto* gr = static_cast<const GRADIENT_RECT*>(rects);
  for (ULONG i = 0; i < rectCount; ++i) {
    if (gr[i].UpperLeft >= count || gr[i].LowerRight >= count) return FALSE;
    const TRIVERTEX& a = v[gr[i].UpperLeft];
    const TRIVERTEX& b = v[gr[i].LowerRight];
    RECT d = ToDeviceRect(dc->a, RECT{a.x, a.y, b.x, b.y});
    POINT pa = ToDevice(dc->a, a.x, a.y), pb = ToDevice(dc->a, b.x, b.y);
    Target t;
    AcquireTarget(*dc, t);
    if (!t.Ok()) return FALSE;
    cairo_t* cr = CreateDeviceCairo(t);
    cairo_pattern_t* p = mode == GRADIENT_FILL_RECT_H ? cairo_pattern_create_linear(pa.x, 0, pb.x, 0)
                                                      : cairo_pattern_create_linear(0, pa.y, 0, pb.y);
    cairo_pattern_add_color_stop_rgb(p, 0, a.Red / 65280.0, a.Green / 65280.0, a.Blue / 65280.0);
    cairo_pattern_add_color_stop_rgb(p, 1, b.Red / 65280.0, b.Green / 65280.0, b.Blue / 65280.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
  }
  return TRUE;
}
