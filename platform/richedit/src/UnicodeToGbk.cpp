/*
 * Converts through WideCharToMultiByte and leaves `gbk` empty when the code unit has no GBK form.
 */
#include "UnicodeToGbk.h"

#include <base/CodePage.h>

namespace richedit {

bool UnicodeToGbk(uint16_t unit, std::string& gbk) {
  gbk.clear();
  if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;  // halves of pairs are outside GBK
  WCHAR wide = static_cast<WCHAR>(unit);
  char out[8];
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(CP_GBK, 0, &wide, 1, out, sizeof out, nullptr, &usedDefault);
  // usedDefault marks a substituted character, which would otherwise pass as a real conversion.
  if (n <= 0 || n > 2 || usedDefault) return false;
  gbk.assign(out, static_cast<size_t>(n));
  return true;
}

}  // namespace richedit
