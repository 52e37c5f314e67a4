// Reading codes back from drawn pixels, for the image window's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TestPattern.h"

namespace stratum_test {

// A module matrix, row by row from the top-left; true = dark.
struct Modules {
  int width = 0;
  int height = 0;
  std::vector<bool> dark;
  bool At(int x, int y) const { return dark[static_cast<size_t>(y) * width + x]; }
};

// The QR matrix libqrencode gives for the bytes (8-bit mode, level M, smallest version).
Modules QrModules(const std::string& text);

// Samples a code drawn in the area w x h of isDark(x, y): finds the box of dark pixels and reads
// modulesX x modulesY module centres in it.
Modules SampleModules(int w, int h, const std::function<bool(int, int)>& isDark, int modulesX, int modulesY);

// The box of dark pixels (left, top, right, bottom exclusive); empty when none.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};
Box DarkBox(int w, int h, const std::function<bool(int, int)>& isDark);

// Standard Base64 with padding.
std::string Base64(const Bytes& bytes);

}  // namespace stratum_test
