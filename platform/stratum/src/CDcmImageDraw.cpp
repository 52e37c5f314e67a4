// Drawing of CDcmImage into device contexts.
#include <stratum/CDcmImage.h>

#include <gdi/Gdi.h>

#include "DibDraw.h"
#include "Raster.h"

BOOL CDcmImage::ShowImage(CDC* pDC, CRect rect, int) {
  if (!pDC || !pDC->GetSafeHdc()) return FALSE;
  rect.NormalizeRect();
  if (rect.IsRectEmpty()) return FALSE;
  const stratum::Raster* img = Pixels();
  if (!img) return FALSE;
  const stratum::FitBox box = stratum::FitKeepingAspect(img->width, img->height, rect.Width(), rect.Height());
  const int x = rect.left + box.x, y = rect.top + box.y;
  // Scaled here at the target size, so the DC only copies pixels; a target too large for
  // that is left to the DC's own stretching.
  stratum::Raster scaled;
  const bool sameSize = box.w == static_cast<int>(img->width) && box.h == static_cast<int>(img->height);
  if (!sameSize && stratum::ResampleRaster(*img, box.w, box.h, m_nInterpolation, scaled))
    return stratum::DrawRaster(pDC->GetSafeHdc(), scaled, x, y, box.w, box.h, SRCCOPY) > 0;
  return stratum::DrawRaster(pDC->GetSafeHdc(), *img, x, y, box.w, box.h, SRCCOPY) > 0;
}
