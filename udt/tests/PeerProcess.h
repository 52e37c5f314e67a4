// A program of the test (conduit_peer, directly or through `ip netns exec`) with its input held
// open (closing it ends the program) and its output read line by line. Every wait is bounded.
#pragma once

#include <testing/PipedProcess.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace udttest {

class PeerProcess {
 public:
  enum { kLineWaitMs = 90000 };  // a whole peer set-up on a loaded machine

  explicit PeerProcess(const std::vector<std::string>& args) : m_process(args) {}
  pid_t Pid() const { return m_process.Pid(); }
  // The next line that starts with prefix, without it (other lines are passed over); empty
  // after the wait.
  std::string Line(const std::string& prefix, int ms = kLineWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl;
      while ((nl = m_buf.find('\n')) != std::string::npos) {
        std::string line = m_buf.substr(0, nl);
        m_buf.erase(0, nl + 1);
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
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
};

}  // namespace udttest
