// Where an image lands in a view: the affine map of CImageParam (see its header) made concrete
// for one rectangle.
#pragma once

#include <base/Geometry.h>
#include <radix/CImageParam.h>

namespace radix {

struct Placement {
  double scale = 1;
  double centerX = 0, centerY = 0;  // client point of the image's middle
  double middleX = 0, middleY = 0;  // the image point on the centre, in image pixels
  bool flip = false, reverse = false;
  int rotate = 0;  // quarter turns clockwise

  void ToClient(double ix, double iy, double& cx, double& cy) const;
  void ToImage(double cx, double cy, double& ix, double& iy) const;
};

// The scale is the parameters' (0: fitted to the rectangle, centred in it), grown by the
// relative or second-layer scale offset.
bool MakePlacement(const CImageParam& param, const CRect& rect, int columns, int rows, Placement& out);

}  // namespace radix
