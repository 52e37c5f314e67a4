// Written PDFs read back with poppler's tools (poppler-utils): the text, the words with their
// boxes, the page count, the first page as a picture.
#pragma once

#include <base/CString.h>

#include <string>
#include <vector>

namespace suitetest {

// What a shell command prints on its standard output (its errors are dropped).
std::string RunCommand(const std::string& command);

// The text of a PDF (or of its page nPage from 1) as GBK, the form the report's texts have.
CString PdfText(const std::string& pdf, int nPage = 0);

// A word of a PDF page as poppler reads it: its text (GBK) and its box in points, y top-down.
struct PdfWord {
  CString text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The words of the PDF's page nPage (from 1), in poppler's reading order.
std::vector<PdfWord> PdfWords(const std::string& pdf, int nPage = 1);

// The page count of a PDF file; -1 when it cannot be read.
int PdfPages(const std::string& pdf);

// Renders the first page at 72 dpi (one pixel per point) into "<folder>/page.png"; that path, to
// be loaded by the caller.
std::string RenderFirstPage(const std::string& pdf, const std::string& folder);

}  // namespace suitetest
