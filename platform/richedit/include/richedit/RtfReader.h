// Reads RTF into characters with their formats: font and colour tables, character and
// paragraph properties, GBK \'hh escapes, \uN with its fallback, groups and \* destinations.
#pragma once

#include <richedit/TextDocument.h>

#include <string>
#include <vector>

namespace richedit {

struct RtfContent {
  std::vector<TextChar> chars;
  uint32_t lastCharFormat = kDefaultFormat;  // format in force at the end
  uint32_t lastParaFormat = 0;               // properties of the text after the last \par
  bool endsWithBreak = false;                // the last thing read was a paragraph mark
  // Pictures read; a character's obj is its index here plus one.
  std::vector<std::shared_ptr<EmbeddedObject>> objects;
};

class RtfReader {
 public:
  // Formats are added to `formats`; properties start from `base` (the control's default).
  // Returns false, reading nothing, when the text does not begin with the RTF header; a damaged
  // or cut RTF gives what could be read before the damage.
  static bool Read(const std::string& rtf, FormatTable& formats, const CHARFORMAT2& base, RtfContent& out);
};

}  // namespace richedit
