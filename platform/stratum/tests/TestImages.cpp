/*
 * Builds the four-colour test picture and measures how far a decoded picture strays from it.
 * PatternAt is the one definition of the colours: MakePattern fills a CxImage from it and
 * MaxPatternError compares against it. A changed colour therefore changes both sides.
 */
#include "TestImages.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <testing/Files.h>

namespace stratum_test {

Rgb PatternAt(int x, int y, int w, int h) {
  const bool right = x >= w / 2, bottom = y >= h / 2;
  // Runs from 0 to 60 across the whole width, so 195 + ramp ends at 255 and does not wrap. A width
  // of 1 would divide by zero.
  const uint8_t ramp = static_cast<uint8_t>(w > 1 ? x * 60 / (w - 1) : 0);
  if (!right && !bottom) return {static_cast<uint8_t>(195 + ramp), 20, 20};     // red
  if (right && !bottom) return {20, static_cast<uint8_t>(195 + ramp / 2), 20};  // green
  if (!right && bottom) return {20, 20, static_cast<uint8_t>(195 + ramp)};      // blue
  return {240, 240, static_cast<uint8_t>(20 + ramp)};                           // yellow
}

CxImage MakePattern(int w, int h) {
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = PatternAt(x, y, w, h);
      uint8_t* p = &rows[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  CxImage img;
  if (!img.CreateFromArray(rows.data(), w, h, 24, w * 3, true)) throw std::runtime_error("pattern");
  return img;
}

Bytes ReadFile(const std::string& path) {
  const std::string bytes = suitetest::ReadFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const Bytes& data) {
  if (!suitetest::WriteFile(path, std::string(data.begin(), data.end())))
    throw std::runtime_error("write " + path);
}

int MaxPatternError(const CxImage& img, int margin) {
  const int w = static_cast<int>(img.GetWidth()), h = static_cast<int>(img.GetHeight());
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With w = 40 and margin 2 this skips columns 0, 1, 19, 20, 21, 38 and 39. A margin that
      // covers the whole picture leaves nothing to compare, and the result is 0.
      if (std::abs(x - w / 2) < margin || std::abs(y - h / 2) < margin || x < margin || y < margin ||
          x >= w - margin || y >= h - margin)
        continue;
      const COLORREF c = img.GetPixelColor(x, y);
      const Rgb e = PatternAt(x, y, w, h);
      worst = std::max(
          {worst, std::abs(GetRValue(c) - e.r), std::abs(GetGValue(c) - e.g), std::abs(GetBValue(c) - e.b)});
    }
  return worst;
}

}  // namespace stratum_test
