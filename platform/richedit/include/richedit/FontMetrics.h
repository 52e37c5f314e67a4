// Font measurements the layout needs, by character format, in device pixels.
#pragma once

#include <richedit/RichEditTypes.h>

#include <cstdint>
#include <memory>

namespace richedit {

class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  // Ascent and descent of the format's font at dpiY.
  virtual void Vertical(const CHARFORMAT2& cf, int dpiY, int& ascent, int& descent) = 0;
  // Advance width of one character (a byte, or lead << 8 | trail) at dpiX.
  virtual int Width(const CHARFORMAT2& cf, int dpiX, uint16_t code) = 0;
};

// The metrics new layouts use: FixedFontMetrics under the test hook below, else GdiFontMetrics.
std::unique_ptr<FontMetrics> CreateFontMetrics();

// Process-wide test hook: when on, controls created afterwards measure with FixedFontMetrics.
void SetTestFontMetrics(bool on);
bool UsesTestFontMetrics();

}  // namespace richedit
