// Zip archives written with minizip for the tests: entries with any name (hostile ones too) and
// link entries as a Unix zip program records them. Library SuiteTestingZip.
#pragma once

#include <string>
#include <vector>

namespace suitetest {

struct ZipEntry {
  std::string name, bytes;
  bool link = false;  // a symbolic link whose target is `bytes`
};

// Writes the entries, deflated, as a new archive at path; false when it could not be written.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace suitetest
