/*
 * Reads one pixel or fills a whole cairo image surface by way of PixelRow, flushing cairo's
 * pending drawing before touching memory and marking the surface dirty after a write.
 */
#include "Pixels.h"

#include <gdi/GdiTypes.h>

namespace gdi {

COLORREF ReadPixel(cairo_surface_t* s, int x, int y) {
  // x is checked here, y by PixelRow.
  if (!IsImage(s) || x < 0 || x >= cairo_image_surface_get_width(s)) return CLR_INVALID;
  cairo_surface_flush(s);
  uint32_t* row = PixelRow(s, y);
  return row ? PixelToColor(row[x]) : CLR_INVALID;
}

void FillSurface(cairo_surface_t* s, uint32_t pixel) {
  if (!IsImage(s)) return;
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = PixelRow(s, y);
    for (int x = 0; x < w; ++x) row[x] = pixel;
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace gdi
