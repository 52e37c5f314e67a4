// Fuzz target: a structured report file from outside shown as its HTML page. Texts of the
// document are escaped: no script element can come out of one.
#include <radix/CDicomImage.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InputFile file("sr_html_fuzz", ".dcm", data, size);
  CDicomImage image;
  // A report has no pixels: the file's attributes are read even when the image is refused.
  image.OpenFile(file.Path().c_str());
  std::string html = image.GetDicomSRHtml().GetString();
  std::transform(html.begin(), html.end(), html.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (html.find("<script") != std::string::npos) {
    std::fprintf(stderr, "a script element in the report's page\n");
    std::abort();
  }
  return 0;
}
