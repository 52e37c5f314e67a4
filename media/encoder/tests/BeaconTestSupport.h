// What the tests that drive the control through comhost share.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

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

}  // namespace beacontest
