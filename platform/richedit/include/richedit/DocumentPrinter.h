// Printing a character range of a document into a rectangle of a device context, page by page.
#pragma once

#include <richedit/TextDocument.h>

namespace richedit {

// The device-context part of FORMATRANGE.
struct PrintRange {
  HDC hdc = nullptr;        // drawn into when rendering
  HDC hdcTarget = nullptr;  // measured with (its dots per inch); hdc when null
  RECT rc{0, 0, 0, 0};      // twips of hdc; rc.bottom becomes the bottom of what went out
  CHARRANGE chrg{0, -1};    // -1 end: the end of the text
};

class DocumentPrinter {
 public:
  // Lays out the document at the device's resolution, wrapped to rc's width (not wrapped with
  // noWrap), and draws the lines from chrg.cpMin that fit in rc when render is set. Returns the
  // first character that did not fit (chrg.cpMax or the text length when everything did). A
  // line taller than rc still goes out alone, so that every call makes progress.
  static LONG Format(const TextDocument& doc, PrintRange& range, bool render, bool noWrap = false);
};

}  // namespace richedit
