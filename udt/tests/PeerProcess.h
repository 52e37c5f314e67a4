// A program of the test (conduit_peer, directly or through `ip netns exec`) with its input held
// open (closing it ends the program) and its output read line by line. Every wait is bounded.
#pragma once

#include <testing/PipedProcess.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace udttest {

class PeerProcess {
 public:
  enum { kLineWaitMs = 90000 };  // a whole peer set-up on a loaded machine

  explicit PeerProcess(const std::vector<std::string>& args) : m_process(args) {}
  pid_t Pid() const { return m_process.Pid(); }
  // The first line not yet taken that starts with prefix, without it; empty after the wait.
  // Lines with other prefixes stay for later calls: the program's threads write independently
  // (an answer may be printed before the main thread reports its own send).
  std::string Line(const std::string& prefix, int ms = kLineWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto matches = [&](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; };
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
      if (!matches(*it)) continue;
      std::string value = it->substr(prefix.size());
      m_lines.erase(it);
      return value;
    }
    for (;;) {
      size_t nl;
      while ((nl = m_buf.find('\n')) != std::string::npos) {
        std::string line = m_buf.substr(0, nl);
        m_buf.erase(0, nl + 1);
        if (matches(line)) return line.substr(prefix.size());
        m_lines.push_back(line);
      }
      int left =
          (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return "";
      pollfd p{m_process.Output(), POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return "";
      char chunk[256];
      ssize_t n = read(m_process.Output(), chunk, sizeof(chunk));
      if (n <= 0) return "";
      m_buf.append(chunk, (size_t)n);
    }
  }

 private:
  suitetest::PipedProcess m_process;
  std::string m_buf;
  std::deque<std::string> m_lines;  // read but not yet taken
};

}  // namespace udttest
