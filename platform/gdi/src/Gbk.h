// GBK text (the ANSI code page) turned into UTF-8 for pango, keeping where each character went.
#pragma once

#include <string>
#include <vector>

namespace gdi {

struct GbkText {
  std::string utf8;
  std::vector<int> gbkStart;   // byte offset of character i in the GBK text; one more at the end
  std::vector<int> utf8Start;  // byte offset of character i in utf8; one more at the end
  int Chars() const { return static_cast<int>(gbkStart.size()) - 1; }
  bool IsWide(int i) const { return gbkStart[i + 1] - gbkStart[i] > 1; }
};

// Bytes that do not convert become U+FFFD; a lone lead byte at the end is one character.
GbkText DecodeGbk(const char* text, int len);
std::string GbkToUtf8(const char* text, int len = -1);

}  // namespace gdi
