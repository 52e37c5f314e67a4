// Reaches the Raster of a CxImage from the other classes of the layer.
#pragma once

#include <stratum/CxImage.h>

#include "Raster.h"

namespace stratum {

struct ImageAccess {
  // The picture's pixels; an empty Raster for an empty picture.
  static Raster& Pixels(CxImage& image) { return *image.m_raster; }
  static const Raster& Pixels(const CxImage& image) { return *image.m_raster; }
};

}  // namespace stratum
