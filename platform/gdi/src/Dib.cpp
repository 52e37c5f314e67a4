/*
 * Converts pictures between DIB rows, padded to four bytes, and cairo image surfaces holding one
 * 32-bit word per pixel. DibToSurface builds a new surface from a header and its bits, while
 * DibToSurfaceArea and SurfaceToDib copy all or part of an existing surface from and to rows of
 * the same width. In a bottom-up DIB surface row y is stored row h - 1 - y, and each copy does
 * that flip. Pixels coming in get a top byte of 0xFF; 32-bit pixels going out get 0 there.
 */
#include "Dib.h"
#include "Pixels.h"

#include <cstdlib>

namespace gdi {

cairo_surface_t* DibToSurface(const BITMAPINFO* bmi, const void* bits, int rows) {
  if (!bmi || !bits) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  int w = h.biWidth, hgt = std::abs(h.biHeight), bpp = h.biBitCount;
  // A header shorter than BITMAPINFOHEADER has another layout and is refused. The size limit also
  // keeps `w * bpp` in DibRowBytes far inside an int.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || w <= 0 || hgt <= 0 || w > 65535 || hgt > 65535) return nullptr;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  bool topDown = h.biHeight < 0;
  int stride = DibRowBytes(w, bpp);
  // A short `rows` still yields a surface of full height, whose other rows keep the black fill. A
  // bottom-up DIB of height 10 with `rows` 3 fills surface rows 9, 8 and 7.
  int stored = rows < 0 || rows > hgt ? hgt : rows;
  // The colour table starts where the header ends by its own `biSize`, so longer header versions
  // work too.
  const RGBQUAD* table =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const unsigned char*>(&h) + h.biSize);
  // A `biClrUsed` of 0 stands for the full table, 16 entries at 4 bits. Pixels whose index lies
  // past the table come out black.
  int tableSize = bpp <= 8 ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << bpp) : 0;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, hgt);
  FillSurface(s, 0xFF000000u);
  cairo_surface_flush(s);
  const unsigned char* base = static_cast<const unsigned char*>(bits);
  for (int r = 0; r < stored; ++r) {
    int y = topDown ? r : hgt - 1 - r;
    const unsigned char* src = base + static_cast<size_t>(r) * stride;
    uint32_t* dst = PixelRow(s, y);
    for (int x = 0; x < w; ++x) {
      uint32_t px = 0;
      switch (bpp) {
        case 32:
          px = 0xFF000000u | (src[x * 4 + 2] << 16) | (src[x * 4 + 1] << 8) | src[x * 4];
          break;
        case 24:
          px = 0xFF000000u | (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3];
          break;
        case 16: {
          unsigned v = src[x * 2] | (src[x * 2 + 1] << 8);  // 5-5-5
          unsigned rr = (v >> 10) & 31, gg = (v >> 5) & 31, bb = v & 31;
          // Scales 0..31 to 0..255: 31 becomes 255 and 16 becomes 131.
          px = 0xFF000000u | ((rr * 255 / 31) << 16) | ((gg * 255 / 31) << 8) | (bb * 255 / 31);
          break;
        }
        default: {
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 5 reads byte 2
          // with shift 0, the low half; at 1 bit, x = 10 reads byte 1 with shift 5.
          int perByte = 8 / bpp;
          int byte = src[x / perByte];
          int shift = (perByte - 1 - x % perByte) * bpp;
          int index = (byte >> shift) & ((1 << bpp) - 1);
          if (index < tableSize) {
            const RGBQUAD& q = table[index];
            px = 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
          } else {
            px = 0xFF000000u;
          }
        }
      }
      dst[x] = px;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

namespace {

// The part of `area` inside a w x h surface; false when nothing is left.
bool Inside(const cairo_rectangle_int_t& area, int w, int h, int& x0, int& y0, int& x1, int& y1) {
  // An area at x = -5 with width 20 on a surface 10 wide becomes 0..10. One wholly outside ends
  // with start >= end and is reported as empty.
  x0 = area.x < 0 ? 0 : area.x;
  y0 = area.y < 0 ? 0 : area.y;
  x1 = area.x + area.width > w ? w : area.x + area.width;
  y1 = area.y + area.height > h ? h : area.y + area.height;
  return x0 < x1 && y0 < y1;
}

}  // namespace

void DibToSurfaceArea(const unsigned char* bits, int bitsPixel, bool topDown, cairo_surface_t* s,
                      const cairo_rectangle_int_t& area) {
  if (!IsImage(s) || !bits || (bitsPixel != 24 && bitsPixel != 32)) return;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int x0, y0, x1, y1;
  if (!Inside(area, w, h, x0, y0, x1, y1)) return;
  // The stride follows the whole surface's width, not the area's, so `bits` must point at the
  // first stored row of the full picture.
  const int stride = DibRowBytes(w, bitsPixel);
  for (int y = y0; y < y1; ++y) {
    const unsigned char* src = bits + static_cast<size_t>(topDown ? y : h - 1 - y) * stride;
    uint32_t* dst = PixelRow(s, y);
    // One loop per depth: with the step a constant the compiler vectorises them.
    if (bitsPixel == 32) {
      for (int x = x0; x < x1; ++x)
        dst[x] = 0xFF000000u | (src[x * 4 + 2] << 16) | (src[x * 4 + 1] << 8) | src[x * 4];
    } else {
      for (int x = x0; x < x1; ++x)
        dst[x] = 0xFF000000u | (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3];
    }
  }
}

// `dst` is the start of the whole row, not of pixel x0: the same x indexes both sides.
void SurfaceRowToDib(const uint32_t* src, int x0, int x1, int bitsPixel, unsigned char* dst) {
  if (bitsPixel == 32) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = src[x];
      dst[x * 4] = p & 0xFF;
      dst[x * 4 + 1] = (p >> 8) & 0xFF;
      dst[x * 4 + 2] = (p >> 16) & 0xFF;
      dst[x * 4 + 3] = 0;
    }
  } else {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = src[x];
      dst[x * 3] = p & 0xFF;
      dst[x * 3 + 1] = (p >> 8) & 0xFF;
      dst[x * 3 + 2] = (p >> 16) & 0xFF;
    }
  }
}

void SurfaceToDib(cairo_surface_t* s, int bitsPixel, bool topDown, unsigned char* out,
                  const cairo_rectangle_int_t* area) {
  if (!IsImage(s) || !out) return;
  // Cairo may hold back drawing, so it must be flushed before the pixels are read straight from
  // memory.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  // An area with nothing inside the surface leaves `out` untouched.
  if (area && !Inside(*area, w, h, x0, y0, x1, y1)) return;
  int stride = DibRowBytes(w, bitsPixel);
  for (int y = y0; y < y1; ++y)
    SurfaceRowToDib(PixelRow(s, y), x0, x1, bitsPixel,
                    out + static_cast<size_t>(topDown ? y : h - 1 - y) * stride);
}

}  // namespace gdi
