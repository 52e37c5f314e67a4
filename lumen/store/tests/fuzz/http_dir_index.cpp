// Fuzz target: a web server's folder index page (both server forms), as a study open reads it
// for folders, files and both.
#include <store/HttpDirParser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CString page(std::string(reinterpret_cast<const char*>(data), size));
  for (int mode = 0; mode <= 2; ++mode) {
    CStringArray list;
    CHttpDirParser parser;
    const int count = parser.ParseHtmDir(page, &list, mode);
    // The count is the list's size.
    if (count != list.GetSize()) std::abort();
  }
  return 0;
}
