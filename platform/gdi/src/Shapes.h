// Pen and brush resolution and device-space lines shared by the drawing functions.
#pragma once

#include "Raster.h"

namespace gdi {

struct PenInfo {
  bool null = false;
  int width = 1;  // device pixels
  COLORREF color = 0;
  int dash = PS_SOLID;
};

PenInfo ResolvePen(DcObject& dc);
BrushObject* ResolveBrush(HBRUSH h);  // also (HBRUSH)(COLOR_xxx + 1)
Paint BrushPaint(DcObject& dc, BrushObject* b);
bool BrushIsNull(const BrushObject* b);
Paint PenPaint(const DcObject& dc, const PenInfo& pen);  // stroking with the pen
// Paths: an ellipse about (cx, cy), a rectangle with corner ellipses of radii rx, ry.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double rx, double ry);
// A line from a to b in device pixels, b left out, with the pen's width and dash style.
void DrawDeviceLine(DcObject& dc, const PenInfo& pen, POINT a, POINT b);

}  // namespace gdi
