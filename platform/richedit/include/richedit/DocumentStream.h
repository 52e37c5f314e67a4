// Moving a document's content in and out through EDITSTREAM callbacks, as RTF or plain text.
#pragma once

#include <richedit/TextDocument.h>

namespace richedit {

class DocumentStream {
 public:
  // format: SF_TEXT or SF_RTF, optionally | SFF_SELECTION to replace only the selection.
  // Returns the number of characters read. SF_RTF data without the RTF header is read as plain
  // text; damaged RTF gives what could be read before the damage; a callback's non-zero result
  // ends the stream and is kept in es.dwError. A whole-document read empties the undo history
  // and clears the modified flag.
  static LONG StreamIn(TextDocument& doc, int format, EDITSTREAM& es);
  // Writes the whole document or the selection; returns the number of bytes handed out.
  static LONG StreamOut(const TextDocument& doc, int format, EDITSTREAM& es);

  // The same on strings.
  static LONG Load(TextDocument& doc, int format, const std::string& data);
  static std::string Save(const TextDocument& doc, int format);

  static constexpr size_t kMaxStreamBytes = 64u << 20;  // a larger stream is cut here
};

}  // namespace richedit
