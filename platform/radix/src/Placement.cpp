#include "Placement.h"

#include <algorithm>

namespace radix {

void Placement::ToClient(double ix, double iy, double& cx, double& cy) const {
  double x = ix - middleX, y = iy - middleY;
  if (flip) x = -x;
  if (reverse) y = -y;
  // Clockwise on screen (y down): (x, y) -> (-y, x).
  for (int k = 0; k < rotate; ++k) {
    const double t = x;
    x = -y;
    y = t;
  }
  cx = centerX + x * scale;
  cy = centerY + y * scale;
}

void Placement::ToImage(double cx, double cy, double& ix, double& iy) const {
  double x = (cx - centerX) / scale, y = (cy - centerY) / scale;
  for (int k = 0; k < rotate; ++k) {
    const double t = x;
    x = y;
    y = -t;
  }
  if (flip) x = -x;
  if (reverse) y = -y;
  ix = x + middleX;
  iy = y + middleY;
}

bool MakePlacement(const CImageParam& p, const CRect& rect, int columns, int rows, Placement& out) {
  if (columns <= 0 || rows <= 0) return false;
  out.rotate = ((p.m_nRotate % 4) + 4) % 4;
  out.flip = p.m_nFlip != 0;
  out.reverse = p.m_nReverse != 0;
  // A pixel, so that a centre in whole client pixels puts every pixel on a client pixel at any
  // integral scale: the middle one, or for an even size the one after the middle.
  const int middleX = columns / 2, middleY = rows / 2;
  const bool turned = out.rotate % 2 == 1;
  const int spanX = std::max(1, (turned ? rows : columns) - 1),
            spanY = std::max(1, (turned ? columns : rows) - 1);
  const double zx = double(rect.right - rect.left - 1) / spanX,
               zy = double(rect.bottom - rect.top - 1) / spanY;
  const double fit = std::max(1e-6, std::min(zx, zy));
  double scale = p.m_fScale > 0 ? p.m_fScale : fit;
  if (p.m_nWindowMode == 1) scale += p.m_fOffsetScale;
  if (p.m_nSecondLayer) scale += p.m_fSecondScale;
  out.scale = std::max(1e-3, scale);
  if (p.m_fScale > 0) {
    out.middleX = middleX;
    out.middleY = middleY;
    out.centerX = p.m_nCenterX;
    out.centerY = p.m_nCenterY;
    return true;
  }
  // Fitted as the saved pictures are: the image's first and last pixel centres on the
  // rectangle's first and last pixels, its geometric middle on the rectangle's.
  out.middleX = (columns - 1) / 2.0;
  out.middleY = (rows - 1) / 2.0;
  out.centerX = (rect.left + rect.right - 1) / 2.0;
  out.centerY = (rect.top + rect.bottom - 1) / 2.0;
  double cx = 0, cy = 0;
  out.ToClient(middleX, middleY, cx, cy);
  out.middleX = middleX;
  out.middleY = middleY;
  out.centerX = cx;
  out.centerY = cy;
  return true;
}

}  // namespace radix

void CImageParam::Rotate() { m_nRotate = (m_nRotate % 4 + 5) % 4; }
void CImageParam::RotateAnti() { m_nRotate = (m_nRotate % 4 + 7) % 4; }
