#pragma once

#include <cstdint>
#include <vector>

namespace display {
// Bottom-up BGR (24-bit) or BGRA (32-bit) rows to a JPEG picture in memory; false on failure.
bool EncodeAviJpeg(const uint8_t* rows, int width, int height, int stride, int bitCount, int quality,
                   std::vector<uint8_t>& out);
}  // namespace display
