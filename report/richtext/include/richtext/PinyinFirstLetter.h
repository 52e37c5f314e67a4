// CPinyinFirstLetter: the pinyin initial of a GB2312 character, for finding items by typing the
// initials of their Chinese text.
#pragma once

#include <base/CString.h>

class CPinyinFirstLetter {
 public:
  // The capital initial of the double-byte character (lead, trail), or 0 when it has none
  // (symbols, codes outside the table).
  char GetFirstLetter(unsigned char lead, unsigned char trail) const;
  // The text with every double-byte character replaced by its initial (a space when it has
  // none) and single-byte characters kept, all in capitals.
  CString GetInitials(const CString& text) const;
};
