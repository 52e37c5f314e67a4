/*
 * Runs a piece of work under another user id in a forked child, and prepares folders which that
 * user may enter. It needs root, which OtherUserUnavailable checks.
 */
#include <testing/OtherUser.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suitetest {

std::string OtherUserUnavailable() {
  if (geteuid() != 0)
    return "the test runs as user " + std::to_string(geteuid()) +
           ", not as root: it cannot act as another user";
  return std::string();
}

bool AsOtherUser(const std::function<bool()>& work) {
  if (!OtherUserUnavailable().empty()) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The order matters: once setuid has given up root, changing the groups would be refused.
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // inherited from the parent.
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeFoldersOpenToAll(const std::string& top, const std::string& folder) {
  if (folder.compare(0, top.size(), top) != 0) return false;
  for (size_t at = top.size() + 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // An existing folder is fine, so the result is not checked here. The chmod is needed because
    // the umask trims mkdir's mode, and lstat makes a symbolic link fail.
    mkdir(part.c_str(), 0777);
    struct stat st;
    if (lstat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || chmod(part.c_str(), 0777) != 0) return false;
  }
  return true;
}

}  // namespace suitetest
