// Loopback ports and server programs for tests that talk to a real peer: a program (Python's
// http.server, openssl s_server and the like) run as a child process on a free port of 127.0.0.1.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace suitetest {

// Binds the socket fd (TCP or UDP) to a port of 127.0.0.1 the system picks; that port.
uint16_t BindLoopback(int fd);
// A port on 127.0.0.1 that was free a moment ago (bound, read back, released): nothing listens on it.
uint16_t FreeLoopbackPort();
// The same for a UDP port.
uint16_t FreeLoopbackUdpPort();
// True when something accepts a connection on 127.0.0.1:port.
bool LoopbackListening(uint16_t port);

// Starts args[0] (a full path) with the other arguments, its output thrown away; the child's id,
// or -1 when it could not be started.
pid_t SpawnQuiet(const std::vector<std::string>& args);
// The same with the descriptor `in` as its standard input and `out` as its standard output (-1:
// none given, output thrown away); its errors are thrown away.
pid_t SpawnWithStreams(const std::vector<std::string>& args, int in, int out);
// Runs a program as SpawnQuiet does and waits for it: its wait status, -1 when it did not start.
int RunQuiet(const std::vector<std::string>& args);

// Ends a child process: SIGTERM, then SIGKILL when it has not ended within `graceMs`; it is reaped
// either way. Inline so that the test libraries that do not link this one (Xvfb's) use it too.
inline void EndChild(pid_t pid, int graceMs) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int waited = 0; waited < graceMs; waited += 50) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A server program on a free loopback port. The command is made from the port; the constructor
// waits at most ten seconds for the port to listen, the destructor ends the program (SIGTERM).
class LoopbackServerProcess {
 public:
  explicit LoopbackServerProcess(
      const std::function<std::vector<std::string>(const std::string& port)>& command);
  ~LoopbackServerProcess();
  LoopbackServerProcess(const LoopbackServerProcess&) = delete;
  LoopbackServerProcess& operator=(const LoopbackServerProcess&) = delete;

  // False when the program could not be started.
  bool Started() const { return m_pid > 0; }
  bool Listening() const { return LoopbackListening(m_port); }
  uint16_t Port() const { return m_port; }

 private:
  uint16_t m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace suitetest
