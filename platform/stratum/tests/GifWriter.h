// GIF files written with giflib, for the GIF reader's tests.
#pragma once

#include "TestPattern.h"

namespace stratum_test {

// A w x h GIF whose pixel (x, y) has palette index indices[y * w + x] of the four colours
// red, green, blue, black; index `transparent` (-1: none) is marked transparent.
// interlace writes the rows in the four interlaced passes.
Bytes GifOf(int w, int h, const std::vector<uint8_t>& indices, int transparent, bool interlace);

}  // namespace stratum_test
