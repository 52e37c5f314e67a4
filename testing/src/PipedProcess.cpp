/*
 * Runs a program with its standard input and output joined to pipes that the object holds as m_in
 * and m_out, and ends the program on destruction.
 */
#include <testing/PipedProcess.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suitetest {

PipedProcess::PipedProcess(const std::vector<std::string>& args) {
  if (args.empty()) return;
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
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
  // The parent drops the child's ends; if it kept out[1], reading m_out would never reach end of
  // file.
  close(in[0]);
  close(out[1]);
  m_in = in[1];
  m_out = out[0];
}

PipedProcess::~PipedProcess() {
  // Closing the input first lets a program that reads to the end finish by itself. It gets about
  // m_endMs for that before SIGKILL, and m_out stays open until it is gone.
  if (m_in >= 0) close(m_in);
  if (m_pid > 0) {
    for (int waited = 0; waited < m_endMs && m_pid > 0; waited += 50) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = -1;
      else
        poll(nullptr, 0, 50);
    }
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  if (m_out >= 0) close(m_out);
}

}  // namespace suitetest
