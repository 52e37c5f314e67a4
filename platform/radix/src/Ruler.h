// The ruler a view shows over an image: a vertical scale along the picture's right edge, as long
// as a round number of centimetres that fits in half the view's height, ticked every centimetre
// (every millimetre below one, every five or ten where centimetres would crowd), with its length
// written beside its lower end. Its length on screen follows the zoom.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>

class CDC;

namespace radix {

struct Ruler {
  double lengthMm = 0;  // 0: no ruler
  double pixels = 0;    // its length on screen, in client pixels
  double tickMm = 0;    // between two ticks
  CString label;        // "10 cm"
};

// The ruler for a view where one client pixel spans mmPerPixel along the ruler (0 or less: the
// image has no spacing, no ruler) and the ruler may be at most `room` client pixels long.
Ruler ChooseRuler(double mmPerPixel, double room);

// Draws the ruler with its line at client column x, centred on row centreY: light on a dark
// outline, so that it reads on any image.
void DrawRuler(CDC* pDC, const Ruler& ruler, int x, int centreY);

}  // namespace radix
