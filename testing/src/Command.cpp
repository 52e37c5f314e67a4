/*
 * Runs a shell command through popen, drains its standard output to the end, then reaps it; status
 * -1 means no start or no normal exit.
 */
#include <testing/Command.h>

#include <cstdio>
#include <sys/wait.h>

namespace suitetest {

std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace suitetest
