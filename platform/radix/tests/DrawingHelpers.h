// Pictures that the tests draw images into, and the grey level the standard expects.
#pragma once

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>
#include <radix/CImageParam.h>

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

// The view of the overlay handler tests: image pixel (ix, iy) of a 64 x 64 image is client
// (100 + (ix - 32) * 2, ...), overlays shown.
inline CImageParam OverlayView() {
  CImageParam p;
  p.m_fScale = 2;
  p.m_nCenterX = p.m_nCenterY = 100;
  p.m_rcDisplay = CRect(0, 0, 200, 200);
  p.m_nShowOverlay = 1;
  return p;
}

}  // namespace radix_test
