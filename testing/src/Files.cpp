/*
 * Helpers for tests: whole-file reading and writing, deleting trees, repeatable test bytes and
 * Base64 text. File errors are not thrown: ReadFile gives an empty string, as for an empty file,
 * WriteFile returns false and RemoveTree ignores them.
 */
#include <testing/Files.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace suitetest {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk shows in the state returned below.
  out.close();
  return bool(out);
}

// Rights are added to a folder before the iterator steps into it, so a subfolder without read
// permission can still be opened.
void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  // Read-only files and folders made by a test must not stop the clean-up. Links are left as
  // they are: what they lead to is not the test's.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (!it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path, error);
}

std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // Uses bits 16 to 23, since the low bits of such a generator repeat quickly. Seed 0 gives
    // state 1103527590 and first byte 0xC6.
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    // Missing input bytes show as padding: "Ma" encodes to "TWE=".
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

}  // namespace suitetest
