/*
 * Hands conversions to the base layer and adds what it leaves to callers: an ASCII shortcut, null
 * input, the UTF-16 byte layout and a UTF-8 check.
 */
#include "TextCodec.h"

#include <base/CodePage.h>

#include <cstring>

namespace xml {
namespace {

bool IsAscii(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if ((unsigned char)s[i] >= 0x80) return false;
  return true;
}

}  // namespace

std::string GbkToUtf8(const char* text, size_t length) { return base::AnsiToUtf8(text, length); }

CString Utf8ToGbk(const char* text, size_t length) {
  // ASCII bytes are the same in both code pages; an empty text takes this path too.
  if (IsAscii(text, length)) return CString(text, (int)length);
  return base::Utf8ToAnsi(std::string_view(text, length));
}

CString Utf8ToGbk(const unsigned char* text) {
  if (!text) return CString();
  const char* s = reinterpret_cast<const char*>(text);
  return Utf8ToGbk(s, strlen(s));
}

std::string Utf8ToUtf16File(const std::string& text) {
  const std::u16string wide = base::Utf8ToWide(text);
  std::string out = "\xFF\xFE";
  for (char16_t unit : wide) {
    // Low byte first, to match the FF FE mark: U+7532 goes out as 32 75.
    out.push_back((char)(unit & 0xFF));
    out.push_back((char)(unit >> 8));
  }
  return out;
}

bool IsUtf8(const std::string& bytes) {
  // Empty input is answered here because MultiByteToWideChar returns 0 for it, which would read as
  // invalid.
  if (bytes.empty() || IsAscii(bytes.data(), bytes.size())) return true;
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), nullptr, 0) > 0;
}

}  // namespace xml
