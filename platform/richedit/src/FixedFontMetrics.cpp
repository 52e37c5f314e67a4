/*
 * Measures characters from the format's height alone, without a device: a two-byte code is as wide
 * as the font is high, others half that.
 */
#include <richedit/FixedFontMetrics.h>

namespace richedit {

namespace {
bool g_testMetrics = false;
}

void SetTestFontMetrics(bool on) { g_testMetrics = on; }
bool UsesTestFontMetrics() { return g_testMetrics; }

int FixedFontMetrics::PixelHeight(LONG twips, int dpi) {
  // Rounded division: 180 twips at 96 dpi give 18000 / 1440 = 12.
  long h = (static_cast<long>(twips) * dpi + 720) / 1440;
  return h < 1 ? 1 : static_cast<int>(h);
}

void FixedFontMetrics::Vertical(const CHARFORMAT2& cf, int dpiY, int& ascent, int& descent) {
  int h = PixelHeight(cf.yHeight, dpiY);
  descent = h / 5;
  ascent = h - descent;
}

int FixedFontMetrics::Width(const CHARFORMAT2& cf, int dpiX, uint16_t code) {
  int h = PixelHeight(cf.yHeight, dpiX);
  return code > 0xFF ? h : h / 2;
}

}  // namespace richedit
