// Drawing-layer fonts of character formats.
#pragma once

#include <richedit/RichEditTypes.h>

#include <map>
#include <mutex>
#include <string>

namespace richedit {

// The LOGFONT-shaped font of a character format at dpiY, created once and kept; shared by the
// layouts and paintings of all controls.
class FontCache {
 public:
  ~FontCache();
  HFONT Get(const CHARFORMAT2& cf, int dpiY);
  static std::string Key(const CHARFORMAT2& cf, int dpi);

 private:
  std::mutex lock_;
  std::map<std::string, HFONT> fonts_;
};

}  // namespace richedit
