// A fresh folder under the system's temporary folder for one test (or one benchmark run), removed
// with everything in it when the object goes.
#pragma once

#include <string>

namespace suitetest {

class TempFolder {
 public:
  // The folder's name starts with `stem` so that one left behind by a crash tells whose it was.
  explicit TempFolder(const std::string& stem = "suite-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  // Writes bytes to a file below the folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Leaves the folder with what is in it when the object goes, for a person to look at.
  void Keep() { m_keep = true; }

 private:
  std::string m_path;
  bool m_keep = false;
};

}  // namespace suitetest
