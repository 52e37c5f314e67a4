/*
 * Creates a uniquely named folder under the system's temporary directory and removes it in the
 * destructor unless m_keep is set.
 */
#include <testing/TempFolder.h>

#include <testing/Files.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace suitetest {

TempFolder::TempFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed for " + pattern);
  m_path = pattern;
}

TempFolder::~TempFolder() {
  if (!m_keep) RemoveTree(m_path);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = *this / name;
  WriteFile(p, bytes);
  return p;
}

}  // namespace suitetest
