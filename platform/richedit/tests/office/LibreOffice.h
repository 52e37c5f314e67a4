// LibreOffice Writer run headless to convert files, for checking RTF exchange with a word
// processor. Each instance has its own work folder and user profile, removed at the end.
#pragma once

#include <string>
#include <vector>

#include <testing/TempFolder.h>

namespace office {

class LibreOffice {
 public:
  LibreOffice();
  ~LibreOffice();
  LibreOffice(const LibreOffice&) = delete;
  LibreOffice& operator=(const LibreOffice&) = delete;

  // Empty when soffice can be run here, else why not.
  const std::string& Unavailable() const { return unavailable_; }
  // Converts files of the work folder (names) to `format` (e.g. "rtf", "html",
  // "txt:Text (encoded):UTF8") into out/ of the work folder, in one run. `inFilter` forces the
  // import filter when not empty. False with the reason when soffice did not run to its end.
  bool Convert(const std::vector<std::string>& names, const std::string& format, const std::string& inFilter,
               std::string& why);

  void Write(const std::string& name, const std::string& data) const;
  // A file of out/; empty when missing.
  std::string ReadOut(const std::string& name) const;

 private:
  suitetest::TempFolder dir_;
  std::string unavailable_;
};

}  // namespace office
