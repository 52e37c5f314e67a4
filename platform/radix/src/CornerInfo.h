// The library's own corner information over a drawn image (the four switches of CImageParam).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>

#include <array>
#include <vector>

class CDC;
class CDicomInfo;

namespace radix {

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
using CornerLines = std::array<std::vector<CString>, 4>;

// What the image shows as it is drawn: frame (from 0) of frames, the window in use, the scale.
struct ShownState {
  int frame = 0, frames = 1;
  double center = 0, width = 0;
  double scale = 1;
};

// The lines of each corner, top to bottom; values the file does not hold leave their line out.
CornerLines MakeCornerLines(const CDicomInfo& info, const ShownState& shown);

// Draws the lines of the corners whose switch is on inside rect: left corners flush left, right
// ones flush right, the bottom ones ending at the bottom edge.
void DrawCornerLines(CDC* pDC, const CRect& rect, const CornerLines& lines, const std::array<bool, 4>& on);

}  // namespace radix
