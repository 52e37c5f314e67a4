// Font metrics with known numbers, so that tests get stable wrapping and positions.
#pragma once

#include <richedit/FontMetrics.h>

namespace richedit {

// Known metrics for tests: a font of height h pixels (h = yHeight x dpi / 1440, at least 1) has
// ascent h - h / 5 and descent h / 5; a one-byte character is h / 2 wide, a two-byte one h wide.
class FixedFontMetrics : public FontMetrics {
 public:
  static int PixelHeight(LONG twips, int dpi);
  void Vertical(const CHARFORMAT2& cf, int dpiY, int& ascent, int& descent) override;
  int Width(const CHARFORMAT2& cf, int dpiX, uint16_t code) override;
};

}  // namespace richedit
