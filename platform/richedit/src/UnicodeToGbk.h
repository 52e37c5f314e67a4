// Conversion of one UTF-16 unit to GBK bytes, for RTF \uN.
#pragma once

#include <cstdint>
#include <string>

namespace richedit {

// True with one or two bytes in `gbk` when the character exists in code page 936.
bool UnicodeToGbk(uint16_t unit, std::string& gbk);

}  // namespace richedit
