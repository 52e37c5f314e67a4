// Pictures that the tests draw images into, and the grey level the standard expects.
#pragma once

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>

#include <cmath>

namespace radix_test {

// The linear VOI function of the standard, written out independently of the library.
inline int ExpectedGrey(double x, double c, double w) {
  if (x <= c - 0.5 - (w - 1) / 2) return 0;
  if (x > c - 0.5 + (w - 1) / 2) return 255;
  return int(std::floor(((x - (c - 0.5)) / (w - 1) + 0.5) * 255 + 0.5));
}

// A w x h picture with a DC on it.
struct Canvas {
  gdi::Surface surface;
  HDC hdc;
  CDC dc;
  Canvas(int w, int h) : surface(w, h) {
    hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, w, h});
    dc.Attach(hdc);
  }
  ~Canvas() {
    dc.Detach();
    gdi::ReleaseSurfaceDC(hdc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  int Grey(int x, int y) const { return GetRValue(surface.GetPixel(x, y)); }
};

}  // namespace radix_test
