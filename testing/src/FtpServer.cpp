/*
 * Runs a Python FTP server script as a child process for the lifetime of the object. The
 * constructor forks and reads the port from the first line the child prints, and the destructor
 * ends the child.
 */
#include <testing/FtpServer.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#ifndef SUITE_FTP_TEST_SERVER_SCRIPT
#error "SUITE_FTP_TEST_SERVER_SCRIPT must name ftp_test_server.py"
#endif

namespace suitetest {

PythonFtpServer::PythonFtpServer(long long llFileSizeLimit) {
  int fds[2];
  if (pipe(fds) != 0) return;
  m_pid = fork();
  if (m_pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (llFileSizeLimit > 0) {
      // Writing past the limit then fails with EFBIG instead of killing the server.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(llFileSizeLimit), static_cast<rlim_t>(llFileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl("/usr/bin/python3", "python3", SUITE_FTP_TEST_SERVER_SCRIPT, m_root.path().c_str(), User(),
          Password(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // With this end open, read would not see the pipe end when the child dies silently, and the wait
  // would last the full 15 seconds.
  close(fds[1]);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (m_pid > 0 && output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // "PORT 2121" sets m_port to 2121; other text or silence leaves it as it was.
  std::sscanf(output.c_str(), "PORT %d", &m_port);
}

PythonFtpServer::~PythonFtpServer() {
  // After a failed fork m_pid is -1, and kill with -1 would signal every process it may.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
    }
  }
}

}  // namespace suitetest
