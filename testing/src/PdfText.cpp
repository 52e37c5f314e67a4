/*
 * Reads PDF files by running the Poppler command-line tools and parsing what they print, so
 * pdftotext, pdfinfo and pdftoppm must be installed. The commands go through RunCommand, which
 * discards error output; a failing tool therefore shows up only as missing text, missing words or
 * a missing image.
 */
#include <testing/PdfText.h>

#include <testing/Command.h>

#include <base/CodePage.h>

#include <cstdio>

namespace suitetest {

std::string RunCommand(const std::string& command) { return CommandOutput(command + " 2>/dev/null"); }

CString PdfText(const std::string& pdf, int nPage) {
  // A page number of zero or less selects the whole document.
  const std::string pages = nPage > 0 ? " -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) : "";
  return base::Utf8ToAnsi(RunCommand("pdftotext -q" + pages + " '" + pdf + "' -"));
}

std::vector<PdfWord> PdfWords(const std::string& pdf, int nPage) {
  const std::string page = std::to_string(nPage);
  const std::string html = RunCommand("pdftotext -q -bbox -f " + page + " -l " + page + " '" + pdf + "' -");
  std::vector<PdfWord> words;
  // Moving on from at + 1 keeps an entry skipped by continue from being found again.
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    PdfWord w;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.left,
                    &w.top, &w.right, &w.bottom) != 4)
      continue;
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    w.text = base::Utf8ToAnsi(html.substr(open + 1, close - open - 1));
    words.push_back(w);
  }
  return words;
}

int PdfPages(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  // The offset 6 steps over "Pages:" and stoi skips the padding, so "Pages:   12" gives 12.
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string RenderFirstPage(const std::string& pdf, const std::string& folder) {
  // With -singlefile no page number is added, so the name is exactly page.png. At 72 dpi one pixel
  // is one PDF point.
  RunCommand("pdftoppm -q -r 72 -png -singlefile '" + pdf + "' '" + folder + "/page'");
  return folder + "/page.png";
}

}  // namespace suitetest
