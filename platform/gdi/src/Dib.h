// Conversion between Windows DIB rows and cairo image surfaces.
#pragma once

#include <gdi/GdiTypes.h>

#include <cairo.h>
#include <cstdint>

namespace gdi {

// Row length in bytes of a DIB row: ((w * bits + 31) / 32) * 4.
inline int DibRowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The header of a bottom-up DIB of width x height pixels of `bits` bits, without colour table.
inline BITMAPINFO DibHeader(int width, int height, int bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bits);
  return bmi;
}

// A new RGB24 surface with the picture of the DIB (1/4/8 bits with colour table, 16, 24, 32),
// or null when the header is not one we read. rows limits the rows read from the bits
// (starting at the first stored row), -1 for all.
cairo_surface_t* DibToSurface(const BITMAPINFO* bmi, const void* bits, int rows = -1);

// Writes the surface's pixels as 24- or 32-bit rows (bottom-up unless topDown); only the pixels
// of `area` when given.
void SurfaceToDib(cairo_surface_t* s, int bitsPixel, bool topDown, unsigned char* out,
                  const cairo_rectangle_int_t* area = nullptr);
// Pixels [x0, x1) of a surface row as 24- or 32-bit DIB pixels (the fourth byte 0) at row `dst`.
void SurfaceRowToDib(const uint32_t* src, int x0, int x1, int bitsPixel, unsigned char* dst);
// Reads the pixels of `area` from 24- or 32-bit rows of the surface's size into the surface;
// the caller flushes before and marks the area dirty after.
void DibToSurfaceArea(const unsigned char* bits, int bitsPixel, bool topDown, cairo_surface_t* s,
                      const cairo_rectangle_int_t& area);

}  // namespace gdi
