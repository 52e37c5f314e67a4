// A real FTP server (Debian's python3-pyftpdlib, testing/ftp_test_server.py) on 127.0.0.1, started
// and stopped by the test, serving a fresh temporary folder to one user.
#pragma once

#include <string>
#include <sys/types.h>

#include <testing/TempFolder.h>

namespace suitetest {

class PythonFtpServer {
 public:
  static const char* User() { return "tester"; }
  static const char* Password() { return "secret-pw"; }

  // Makes a fresh root folder and starts the server on a free port; waits (at most 15 s) until it
  // listens. Started() tells whether it did. With a file size limit the server process runs under
  // that limit of the system (RLIMIT_FSIZE), as on a full disk: a file it receives ends at that
  // many bytes and the transfer fails.
  explicit PythonFtpServer(long long llFileSizeLimit = 0);
  // Stops the server and removes the root folder.
  ~PythonFtpServer();
  PythonFtpServer(const PythonFtpServer&) = delete;
  PythonFtpServer& operator=(const PythonFtpServer&) = delete;

  bool Started() const { return m_port != 0; }
  unsigned short Port() const { return static_cast<unsigned short>(m_port); }
  const std::string& Root() const { return m_root.path(); }

 private:
  TempFolder m_root{"skiff-root"};
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace suitetest
