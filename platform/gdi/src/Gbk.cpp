// GBK text split into characters and converted with the base layer's code page functions.
#include "Gbk.h"

#include <base/CodePage.h>

#include <cstring>

namespace gdi {

GbkText DecodeGbk(const char* text, int len) {
  GbkText t;
  if (!text)
    len = 0;
  else if (len < 0)
    len = static_cast<int>(std::strlen(text));
  int i = 0;
  while (i < len) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte takes the next byte with it whatever that byte is: "A" followed by CB CE gives
    // gbkStart 0, 1, 3.
    int n = (c >= 0x81 && c <= 0xFE && i + 1 < len) ? 2 : 1;
    t.gbkStart.push_back(i);
    t.utf8Start.push_back(static_cast<int>(t.utf8.size()));
    if (c < 0x80)
      t.utf8.push_back(static_cast<char>(c));
    else
      t.utf8 += base::AnsiToUtf8(CString(text + i, n));
    i += n;
  }
  // The closing entries let character i's length be read as start[i + 1] - start[i], and give null
  // or empty text a Chars() of 0.
  t.gbkStart.push_back(len);
  t.utf8Start.push_back(static_cast<int>(t.utf8.size()));
  return t;
}

std::string GbkToUtf8(const char* text, int len) { return DecodeGbk(text, len).utf8; }

}  // namespace gdi
