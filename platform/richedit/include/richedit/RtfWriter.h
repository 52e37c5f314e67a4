// Writes a range of a document as RTF (ANSI code page 936, GBK bytes as \'hh escapes).
#pragma once

#include <richedit/TextDocument.h>

#include <string>

namespace richedit {

class RtfWriter {
 public:
  // [from, to) of the document; `whole` adds the final paragraph mark with its format, which
  // a whole-document read takes back as the format of the last paragraph.
  static std::string Write(const TextDocument& doc, LONG from, LONG to, bool whole);
};

}  // namespace richedit
