// Code pages of RTF text: which one a font's charset or a document's \ansicpg names, and
// conversion of its bytes to the control's GBK character codes.
#pragma once

#include <cstdint>
#include <string>

namespace richedit {

constexpr unsigned kGbkCodePage = 936;

// The code page of an RTF \fcharset; DEFAULT_CHARSET (1) and unknown ones take the document's.
unsigned CodePageOfCharset(int charset, unsigned documentCodePage);
// True when b starts a two-byte character in the code page.
bool IsLeadByte(unsigned codePage, unsigned char b);
// One character of the code page (one or two bytes) as a UTF-16 unit; false when the bytes are
// no character there.
bool DecodeCodePageChar(unsigned codePage, const std::string& bytes, uint16_t& unit);
// The bytes of a UTF-16 unit in a code page; empty when it has no such character.
std::string EncodeCodePageChar(unsigned codePage, uint16_t unit);
// True for a GBK code of Chinese, Japanese or Korean script or full-width forms: text that
// takes the associated East Asian properties and a GB2312 font.
bool IsEastAsianCode(uint16_t code);
// The GBK code of a UTF-16 unit (one byte, or lead << 8 | trail); '?' for a character GBK lacks,
// as the control keeps it.
uint16_t GbkCodeOf(uint16_t unit);
// The UTF-16 unit of a GBK code; false when it is none.
bool UnicodeOfGbk(uint16_t code, uint16_t& unit);

}  // namespace richedit
