// The test pattern, and the pattern written by libpng and libjpeg themselves.
#pragma once

#include <cstdint>
#include <vector>

namespace stratum_test {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  uint8_t r, g, b;
};

// Colour of the test pattern at x, y (from the top-left): a distinct colour per quadrant
// with a gradient inside, so orientation, channel order and scaling mistakes all show.
Rgb PatternAt(int x, int y, int w, int h);

// The pattern as files written by libpng / libjpeg (top-down RGB), independent of the layer.
Bytes PngOfPattern(int w, int h);
Bytes JpegOfPattern(int w, int h, int quality = 95);

}  // namespace stratum_test
