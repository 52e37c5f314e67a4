// Fuzz target: a package file from outside, listed and then extracted entry by entry.
#include "ZipPackage.h"

#include <filesystem>
#include <string>

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InputFile file("vqz_fuzz", ".vqz", data, size);
  const std::string& path = file.Path();
  const std::string folder = path + "_out";
  {
    CZipPackage package;
    if (package.OpenZip(path.c_str(), 1) >= 0) package.GetZipFileList();
    package.CloseZip();
  }
  {
    CZipPackage package;
    if (package.OpenZip(path.c_str(), 1) >= 0) {
      char name[CZipPackage::kNameBufferSize];
      // Stops at the first failure or after as many entries as a small package holds.
      for (int i = 0; i < 16; ++i) {
        name[0] = '\0';
        if (package.GetZipFile(folder.c_str(), name) < 0) break;
      }
    }
    package.CloseZip();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
