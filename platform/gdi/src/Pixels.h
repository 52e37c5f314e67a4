// Pixel access on cairo image surfaces (ARGB32 or RGB24, native-endian 0xAARRGGBB words).
#pragma once

#include <base/WinTypes.h>

#include <cairo.h>
#include <cstdint>

namespace gdi {

inline uint32_t ColorToPixel(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF PixelToColor(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

// Row pointer of an image surface, or null outside it; the caller flushes and marks dirty.
inline uint32_t* PixelRow(cairo_surface_t* s, int y) {
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  if (y < 0 || y >= cairo_image_surface_get_height(s)) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(s);
  if (!data) return nullptr;
  return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

inline bool IsImage(cairo_surface_t* s) { return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE; }

COLORREF ReadPixel(cairo_surface_t* s, int x, int y);
void FillSurface(cairo_surface_t* s, uint32_t pixel);

}  // namespace gdi
