// JPEG files made by libjpeg itself, so that tests check the layers against the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace suitetest {

// The JPEG (baseline, 4:2:0, at `quality`) of width x height pixels given as R, G, B bytes, rows
// from the top.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality);

}  // namespace suitetest
