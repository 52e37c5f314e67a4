// An owned 32-bit ARGB pixel surface that windows and memory pictures paint into.
#pragma once

#include <base/WinTypes.h>

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace gdi {

class Surface {
 public:
  // A surface of width x height pixels (0 x 0 allowed), cleared to opaque white.
  Surface(int width = 0, int height = 0);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Gives the surface a new size; the old pixels are not kept (the new ones are opaque white).
  void Resize(int width, int height);
  // The colour at (x, y), or CLR_INVALID (0xFFFFFFFF) outside the surface.
  COLORREF GetPixel(int x, int y) const;
  // Writes the pixels as a PNG file; false when the file cannot be written.
  bool WritePng(const std::string& path) const;
  // The cairo image surface (CAIRO_FORMAT_ARGB32), for other layers that draw directly.
  cairo_surface_t* CairoSurface() const { return m_surface; }
  // Whether the surface still exists, so that a DC left on a destroyed one draws nothing.
  static bool IsAlive(const Surface* surface);

 private:
  int m_width = 0;
  int m_height = 0;
  cairo_surface_t* m_surface = nullptr;
};

}  // namespace gdi
