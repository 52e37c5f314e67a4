// Code page conversion at the libxml2 edge: the class speaks GBK, libxml2 speaks UTF-8. The
// conversions are the base layer's; texts in ASCII, the common case, are passed through as they are.
#pragma once

#include <base/CString.h>

#include <string>

namespace xml {

// GBK bytes to UTF-8; a byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(const char* text, size_t length);
inline std::string GbkToUtf8(const CString& text) {
  return GbkToUtf8(text.GetString(), (size_t)text.GetLength());
}
// UTF-8 to GBK; a character that GBK cannot hold becomes "?", the code page's default character.
CString Utf8ToGbk(const char* text, size_t length);
inline CString Utf8ToGbk(const std::string& text) { return Utf8ToGbk(text.data(), text.size()); }
CString Utf8ToGbk(const unsigned char* text);
// UTF-8 to UTF-16LE with a byte order mark, for documents declared as UTF-16.
std::string Utf8ToUtf16File(const std::string& text);
// True when the bytes are well-formed UTF-8.
bool IsUtf8(const std::string& bytes);

}  // namespace xml
