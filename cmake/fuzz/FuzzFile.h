// The input of a fuzz target as a file, for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace fuzzfile {

// Writes the bytes to /tmp/<stem>_<pid><ext> (one file per process, so runs side by side do not
// meet) and removes it when the object goes.
class InputFile {
 public:
  InputFile(const char* stem, const char* ext, const uint8_t* data, size_t size)
      : m_path(std::string("/tmp/") + stem + "_" + std::to_string(getpid()) + ext) {
    if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ~InputFile() { std::remove(m_path.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace fuzzfile
