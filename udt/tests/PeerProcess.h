// A program of the test (conduit_peer, directly or through `ip netns exec`) with its input held
// open (closing it ends the program) and its output read line by line. Every wait is bounded.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace udttest {

class PeerProcess {
 public:
  enum { kLineWaitMs = 90000 };  // a whole peer set-up on a loaded machine

  explicit PeerProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<std::string> all = args;
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() {
    if (m_in >= 0) close(m_in);
    if (m_pid > 0) {
      for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
          m_pid = -1;
          break;
        }
        poll(nullptr, 0, 50);
      }
      if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
    }
    if (m_out >= 0) close(m_out);
  }
  pid_t Pid() const { return m_pid; }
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
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return "";
      char chunk[256];
      ssize_t n = read(m_out, chunk, sizeof(chunk));
      if (n <= 0) return "";
      m_buf.append(chunk, (size_t)n);
    }
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  std::string m_buf;
};

}  // namespace udttest
