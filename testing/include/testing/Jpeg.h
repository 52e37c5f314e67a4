// JPEG files made and read by libjpeg itself, so that tests check the layers against the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace suitetest {

// The JPEG (baseline, 4:2:0, at `quality`) of width x height pixels given as R, G, B bytes, rows
// from the top.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality);

// A JPEG file's picture decoded by libjpeg: its size and R, G, B bytes, rows from the top (grey
// pictures too). False, with nothing set, when the bytes are no JPEG libjpeg reads whole.
struct JpegPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The luminance of pixel (x, y), 0..255.
  int Grey(int x, int y) const;
};
bool DecodeJpeg(const std::string& bytes, JpegPicture& out);

}  // namespace suitetest
