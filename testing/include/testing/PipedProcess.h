// A program of a test with its standard input held open by the test (closing it is how the test
// asks the program to end) and its standard output read by the test through a pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace suitetest {

class PipedProcess {
 public:
  // Starts args[0] (searched in PATH when it has no "/") with the other items as its arguments.
  explicit PipedProcess(const std::vector<std::string>& args);
  // Closes the program's input, gives it endMs to end, then kills it.
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  int Input() const { return m_in; }    // the program's standard input; -1 when it did not start
  int Output() const { return m_out; }  // its standard output
  void SetEndWait(int ms) { m_endMs = ms; }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  int m_endMs = 5000;
};

}  // namespace suitetest
