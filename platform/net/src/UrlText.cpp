/*
 * Escapes an address byte by byte; a "%" passes unchanged, so escaping twice gives the same text
 * as escaping once.
 */
#include <internet/UrlText.h>

namespace internet {

std::string EscapeAddress(const std::string& address) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  // Unsigned, so that byte 0xE9 compares as 233 and becomes "%E9".
  for (unsigned char c : address) {
    if (c >= 0x80) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace internet
