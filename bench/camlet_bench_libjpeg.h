// The JPEG reference of camlet_bench: libjpeg-turbo, kept apart from the platform types (both
// declare INT32).
#pragma once

#include <cstdint>
#include <vector>

// Codes the bottom-up 24-bit pictures (rows of stride bytes) at the quality with the fast integer
// transform and 4:2:0, one compressor writing into one buffer; the frames are kept. Returns the ms.
double LibjpegEncode(const std::vector<const uint8_t*>& pictures, int width, int height, int stride,
                     int quality, std::vector<std::vector<uint8_t>>* frames);
// Decodes the frames into one bottom-up 24-bit picture: fast integer transform, no fancy upsampling
// or block smoothing. Returns the ms.
double LibjpegDecode(int width, int height, int stride, const std::vector<std::vector<uint8_t>>& frames);
