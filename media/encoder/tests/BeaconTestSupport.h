// What the tests that drive the control through comhost share.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace beacontest {

// Reads a program's output until `marker` is in it (at most ms); all that was read.
inline std::string ReadUntil(int fd, const std::string& marker, int ms) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (text.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, (size_t)got);
  }
  return text;
}

// Sets environment variables for a test (a null value removes one) and puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      m_old.push_back({name, old ? old : "", old != nullptr});
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const Old& old : m_old) {
      if (old.had)
        setenv(old.name.c_str(), old.value.c_str(), 1);
      else
        unsetenv(old.name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  struct Old {
    std::string name, value;
    bool had;
  };
  std::vector<Old> m_old;
};

}  // namespace beacontest
