// Reading written PDFs back for tests, with poppler's tools: the text, the page count, the first
// page as a picture. Shared by the tests of every library that draws PDF.
#pragma once

#include <base/CodePage.h>
#include <base/CString.h>
#include <stratum/CxImage.h>

#include <cstdio>
#include <string>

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
