/*
 * Makes a uniquely named folder for a test, and deletes the whole tree when the object goes out of
 * scope.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <filesystem>

TempFolder::TempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "base-test-XXXXXX").string();
  // mkdtemp writes the final name over the six X characters, so it needs the string's own buffer.
  if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto& e : std::filesystem::recursive_directory_iterator(m_path, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(m_path, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::string p = *this / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
