// The arithmetic of a view's tools that every image window shares: the magnifying glass and the
// pixel value picker.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <radix/CImageParam.h>

class CDicomImage;

namespace radix {

// The parameters of a magnifying glass over client point `point` of a view drawn in `display`
// with `view`: no corner texts, overlays, ruler or localizer; a relative window made absolute;
// the view's scale times `factor`, with the image point under `point` staying there. A view
// whose scale is 0 (fitted) is first given the scale and centre its fit has.
CImageParam MagnifierParam(CDicomImage& image, const CImageParam& view, const CRect& display, CPoint point,
                           float factor);

// "X:%d,Y:%d,%s值:%d": the image pixel under client point `point` of the view, the image's
// modality and the pixel's modality value.
CString PixelValueText(CDicomImage& image, const CImageParam& view, const CRect& display, CPoint point);

}  // namespace radix
