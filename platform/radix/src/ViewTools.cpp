/*
 * Computes what a view's tools show at a client point: the parameters of a magnified picture, and
 * the text with the pixel's position and value. Both work on a copy of the view's parameters and
 * use ClientPtToImagePt to find the pixel.
 */
#include <radix/ViewTools.h>

#include <radix/CDicomImage.h>

#include <cmath>

#include "Placement.h"

namespace radix {

CImageParam MagnifierParam(CDicomImage& image, const CImageParam& view, const CRect& display, CPoint point,
                           float factor) {
  CImageParam copy = view;
  copy.m_nShowDicomInfo = copy.m_nShowOverlay = copy.m_nShowRuler = copy.m_nShowLocalizer = 0;
  // Folds the window into absolute numbers before the mode becomes 0: centre 10, offset 5 and an
  // image centre of 40 give offset 15 and centre 55.
  if (copy.m_nWindowMode == 1 && !copy.m_nSecondLayer) {
    copy.m_nOffsetCenter += copy.m_nWindowCenter;
    copy.m_nOffsetWidth += copy.m_nWindowWidth;
    copy.m_nWindowCenter = copy.m_nOffsetCenter + int(image.GetWindowCenter());
    copy.m_nWindowWidth = copy.m_nOffsetWidth + int(image.GetWindowWidth());
  }
  copy.m_nWindowMode = 0;
  // Such a scale cannot be multiplied, so the placement's actual scale and centre replace it.
  if (copy.m_fScale <= 0) {
    Placement placement;
    if (MakePlacement(copy, display, image.GetColumns(), image.GetRows(), placement)) {
      copy.m_fScale = float(placement.scale);
      copy.m_nCenterX = int(std::lround(placement.centerX));
      copy.m_nCenterY = int(std::lround(placement.centerY));
    }
  }
  const CPoint ip = image.ClientPtToImagePt(point, &copy, &display);
  const float oldScale = copy.m_fScale;
  const float newScale = oldScale * factor;
  const int a = ip.x - image.GetColumns() / 2;
  const int b = ip.y - image.GetRows() / 2;
  const int cx = copy.m_nCenterX, cy = copy.m_nCenterY;
  // Keeps the pixel under the pointer in place: with a = 100, scale 1, factor 2 and cx = 0 the
  // centre moves by 100 - 200 = -100, and 200 - 100 is 100 again.
  copy.m_nCenterX += int(a * oldScale + cx) - int(a * newScale + cx);
  copy.m_nCenterY += int(b * oldScale + cy) - int(b * newScale + cy);
  copy.m_fScale = newScale;
  return copy;
}

CString PixelValueText(CDicomImage& image, const CImageParam& view, const CRect& display, CPoint point) {
  CImageParam param = view;
  const CPoint ip = image.ClientPtToImagePt(point, &param, &display);
  CString text;
  text.Format("X:%d,Y:%d,%s值:%d", ip.x, ip.y, image.GetDicomInfo()->m_strModality.GetString(),
              image.GetPixelValue(ip.x, ip.y));
  return text;
}

}  // namespace radix
