// Drawing of CxImage into device contexts.
#include <stratum/CxImage.h>

#include <gdi/Gdi.h>

#include "DibDraw.h"
#include "ImageAccess.h"

long CxImage::Draw(HDC hdc, long x, long y, long cx, long cy, RECT* pClipRect, bool bSmooth) {
  if (!hdc || !IsValid()) return 0;
  // A negative size stands for the picture's own: cx of -1 on an image 640 pixels wide draws 640
  // units.
  if (cx < 0) cx = static_cast<long>(GetWidth());
  if (cy < 0) cy = static_cast<long>(GetHeight());
  if (cx == 0 || cy == 0) return 0;
  // IntersectClipRect can only shrink the clip region, so the state is saved first and restored
  // below to give the caller its old region back.
  const int saved = pClipRect ? ::SaveDC(hdc) : 0;
  if (pClipRect)
    ::IntersectClipRect(hdc, pClipRect->left, pClipRect->top, pClipRect->right, pClipRect->bottom);
  long drawn = 0;
  const stratum::Raster& pixels = stratum::ImageAccess::Pixels(*this);
  // At the picture's own size there is nothing to resample, so the stored pixels are drawn
  // directly.
  if (bSmooth && (cx != static_cast<long>(GetWidth()) || cy != static_cast<long>(GetHeight()))) {
    stratum::Raster scaled;
    // The scaled raster already measures cx by cy; if resampling fails, drawn stays 0.
    if (stratum::ResampleRaster(pixels, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), 1, scaled))
      drawn = stratum::DrawRaster(hdc, scaled, x, y, cx, cy, SRCCOPY) > 0;
  } else {
    drawn = stratum::DrawRaster(hdc, pixels, x, y, cx, cy, SRCCOPY) > 0;
  }
  if (saved) ::RestoreDC(hdc, saved);
  return drawn;
}

long CxImage::Draw(HDC hdc, const RECT& rect, RECT* pClipRect, bool bSmooth) {
  // Right and bottom are exclusive: left 10 and right 110 give a width of 100.
  return Draw(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, pClipRect, bSmooth);
}

long CxImage::Stretch(HDC hdc, long xoffset, long yoffset, long xsize, long ysize, DWORD dwRop) {
  // Unlike in Draw, a negative size is passed on unchanged.
  if (!hdc || !IsValid()) return 0;
  return stratum::DrawRaster(hdc, stratum::ImageAccess::Pixels(*this), xoffset, yoffset, xsize, ysize,
                             dwRop) > 0;
}

long CxImage::Stretch(HDC hdc, const RECT& rect, DWORD dwRop) {
  return Stretch(hdc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dwRop);
}
