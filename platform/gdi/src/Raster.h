// Filling device-space shapes with a colour or brush under the DC's ROP2 and clip.
#pragma once

#include "DcState.h"

#include <functional>

namespace gdi {

using PathFn = std::function<void(cairo_t*)>;

struct Paint {
  COLORREF color = 0;
  const BrushObject* brush = nullptr;  // null: the solid colour
  int rop2 = R2_COPYPEN;
  bool evenOdd = false;
  double stroke = 0;  // > 0: stroke the path with this width instead of filling it
};

// Fills the path (device units) on the DC's target. Returns false when there is nothing to draw on.
// `area`, when given, holds every pixel the path touches; `overwrite`: the fill sets each of them.
bool FillDevice(DcObject& dc, const PathFn& path, const Paint& paint, const RECT* area = nullptr,
                bool overwrite = false);
// Fills device pixels [l, r) x [t, b).
bool FillDeviceRect(DcObject& dc, const RECT& r, const Paint& paint);

// Fills a logical rectangle: its device pixels, or the turned quadrilateral under a rotation.
bool FillLogicalRect(DcObject& dc, const RECT& r, const Paint& paint);
// Adds the device-space outline of a logical rectangle to the path.
void LogicalQuad(cairo_t* cr, const DcAttrs& a, const RECT& r);

uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

// A brush as a cairo source (solid, hatched or pattern) for the DC's background settings.
cairo_pattern_t* BrushSource(const DcObject& dc, const BrushObject& brush);

}  // namespace gdi
