// Font metrics measured by the drawing layer.
#pragma once

#include <richedit/FontMetrics.h>

#include <map>
#include <string>
#include <unordered_map>

namespace richedit {

// Measures with the drawing layer's fonts in a memory device context.
class GdiFontMetrics : public FontMetrics {
 public:
  GdiFontMetrics();
  ~GdiFontMetrics() override;
  GdiFontMetrics(const GdiFontMetrics&) = delete;
  GdiFontMetrics& operator=(const GdiFontMetrics&) = delete;
  void Vertical(const CHARFORMAT2& cf, int dpiY, int& ascent, int& descent) override;
  int Width(const CHARFORMAT2& cf, int dpiX, uint16_t code) override;

 private:
  struct FontWidths {
    std::unordered_map<uint16_t, int> byCode;
  };
  void Select(const CHARFORMAT2& cf, int dpi);
  // The widths of the font of cf; the last one asked for is remembered, since layout asks for
  // character after character of the same format.
  FontWidths& WidthsOf(const CHARFORMAT2& cf, int dpi);
  HDC dc_ = nullptr;
  std::map<std::string, std::pair<int, int>> vertical_;
  // The last format asked for its ascent and descent, for the same reason.
  CHARFORMAT2 lastVerticalFormat_{};
  int lastVerticalDpi_ = 0;
  const std::pair<int, int>* lastVertical_ = nullptr;
  std::map<std::string, FontWidths> widths_;
  CHARFORMAT2 lastFormat_{};
  int lastDpi_ = 0;
  FontWidths* last_ = nullptr;
};

}  // namespace richedit
