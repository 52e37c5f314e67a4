// Reading written PDFs back for tests, with poppler's tools: the text, the page count, the first
// page as a picture. Shared by the tests of every library that draws PDF.
#pragma once

#include <base/CodePage.h>
#include <base/CString.h>
#include <stratum/CxImage.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pdfreadback {

// What a command prints on its standard output (its errors are dropped).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The text of a PDF (or of its page nPage from 1) as GBK, the form the report's texts have.
inline CString PdfText(const std::string& pdf, int nPage = 0) {
  const std::string pages = nPage > 0 ? " -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) : "";
  return base::Utf8ToAnsi(RunCommand("pdftotext -q" + pages + " '" + pdf + "' -"));
}

// A word of a PDF page as poppler reads it: its text (GBK) and its box in points, y top-down.
struct PdfWord {
  CString text;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The words of the PDF's page nPage (from 1), in poppler's reading order.
inline std::vector<PdfWord> PdfWords(const std::string& pdf, int nPage = 1) {
  const std::string page = std::to_string(nPage);
  const std::string html = RunCommand("pdftotext -q -bbox -f " + page + " -l " + page + " '" + pdf + "' -");
  std::vector<PdfWord> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    PdfWord w;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.left, &w.top,
                    &w.right, &w.bottom) != 4)
      continue;
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    w.text = base::Utf8ToAnsi(html.substr(open + 1, close - open - 1));
    words.push_back(w);
  }
  return words;
}

// The page count of a PDF file; -1 when it cannot be read.
inline int PdfPages(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The first page rendered at 72 dpi (one pixel per point) into "<folder>/page.png", then loaded.
inline bool RenderFirstPage(const std::string& pdf, const std::string& folder, CxImage& page) {
  RunCommand("pdftoppm -q -r 72 -png -singlefile '" + pdf + "' '" + folder + "/page'");
  return page.Load((folder + "/page.png").c_str());
}

}  // namespace pdfreadback
