/*
 * Measures characters by selecting fonts into a memory DC, and remembers the results because
 * layout asks for them character by character. Vertical and WidthsOf first compare the format with
 * the one used last, then look in a map under FontCache::Key. GDI is asked when the value is not
 * stored yet.
 */
#include <richedit/GdiFontMetrics.h>

#include <richedit/FixedFontMetrics.h>
#include <richedit/FontCache.h>

#include <gdi/GdiApi.h>

#include <algorithm>

namespace richedit {

std::unique_ptr<FontMetrics> CreateFontMetrics() {
  if (UsesTestFontMetrics()) return std::make_unique<FixedFontMetrics>();
  return std::make_unique<GdiFontMetrics>();
}

GdiFontMetrics::GdiFontMetrics() : dc_(CreateCompatibleDC(nullptr)) {}

GdiFontMetrics::~GdiFontMetrics() {
  if (dc_) DeleteDC(dc_);
}

// One cache for all instances, so a new GdiFontMetrics finds fonts made earlier.
static FontCache& MeasuringFonts() {
  static FontCache fonts;
  return fonts;
}

void GdiFontMetrics::Select(const CHARFORMAT2& cf, int dpi) {
  if (dc_) SelectObject(dc_, MeasuringFonts().Get(cf, dpi));
}

void GdiFontMetrics::Vertical(const CHARFORMAT2& cf, int dpiY, int& ascent, int& descent) {
  // Neighbouring characters tend to share a format, and comparing bytes saves building the key
  // string.
  if (lastVertical_ && lastVerticalDpi_ == dpiY && memcmp(&lastVerticalFormat_, &cf, sizeof cf) == 0) {
    ascent = lastVertical_->first;
    descent = lastVertical_->second;
    return;
  }
  std::string key = FontCache::Key(cf, dpiY);
  auto it = vertical_.find(key);
  if (it == vertical_.end()) {
    Select(cf, dpiY);
    TEXTMETRIC tm;
    memset(&tm, 0, sizeof tm);
    if (!dc_ || !GetTextMetrics(dc_, &tm) || tm.tmHeight <= 0) {
      // Without usable metrics a fifth of the height is taken as descent: 16 gives 3 below and 13
      // above the baseline.
      int h = std::max(1, static_cast<int>((static_cast<long>(cf.yHeight) * dpiY + 720) / 1440));
      tm.tmDescent = h / 5;
      tm.tmAscent = h - tm.tmDescent;
    }
    it = vertical_.emplace(key, std::make_pair(static_cast<int>(tm.tmAscent), static_cast<int>(tm.tmDescent)))
             .first;
  }
  lastVertical_ = &it->second;  // map entries stay where they are
  lastVerticalFormat_ = cf;
  lastVerticalDpi_ = dpiY;
  ascent = it->second.first;
  descent = it->second.second;
}

GdiFontMetrics::FontWidths& GdiFontMetrics::WidthsOf(const CHARFORMAT2& cf, int dpi) {
  if (last_ && lastDpi_ == dpi && memcmp(&lastFormat_, &cf, sizeof cf) == 0) return *last_;
  last_ = &widths_[FontCache::Key(cf, dpi)];
  lastFormat_ = cf;
  lastDpi_ = dpi;
  return *last_;
}

int GdiFontMetrics::Width(const CHARFORMAT2& cf, int dpiX, uint16_t code) {
  FontWidths& font = WidthsOf(cf, dpiX);
  auto it = font.byCode.find(code);
  if (it != font.byCode.end()) return it->second;
  Select(cf, dpiX);
  char text[2];
  int n = 0;
  // A code above 0xFF is a two-byte character and must be measured as one, high byte first.
  if (code > 0xFF) text[n++] = static_cast<char>(code >> 8);
  text[n++] = static_cast<char>(code & 0xFF);
  SIZE size{0, 0};
  if (!dc_ || !GetTextExtentPoint32(dc_, text, n, &size)) size.cx = 0;
  font.byCode[code] = size.cx;
  return size.cx;
}

}  // namespace richedit
