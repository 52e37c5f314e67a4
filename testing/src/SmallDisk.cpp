/*
 * Runs a test again in a child process with its own mount namespace, where a SmallDisk can mount a
 * tmpfs of limited size. RunTestWithPrivateMounts forks, enters the namespace and executes the
 * same program with a filter and an environment mark. In the child the same call sees the mark and
 * returns kInChild, so the test body goes on there. The parent gathers the output through a pipe
 * and derives the outcome from the exit status and the GoogleTest text.
 */
#include <testing/SmallDisk.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace suitetest {

namespace {

const char kChildMark[] = "SUITE_PRIVATE_MOUNTS";
// Exit codes of the child before it runs the test.
const int kNoNamespace = 120;

// Writes text to an already open descriptor in the forked child (no allocation there).
void Say(int fd, const char* text) {
  if (write(fd, text, strlen(text)) < 0) {
  }
}

bool WriteProcFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel expects an id map in a single write, so a short write counts as failure and is not
  // continued.
  const bool ok = write(fd, text, strlen(text)) == (ssize_t)strlen(text);
  close(fd);
  return ok;
}

}  // namespace

PrivateMountsRun RunTestWithPrivateMounts(const std::string& filter) {
  PrivateMountsRun run;
  const char* mark = getenv(kChildMark);
  // Without this check the child would reach the same call and start another child, without end.
  if (mark && strcmp(mark, "1") == 0) {
    run.outcome = PrivateMountsRun::kInChild;
    return run;
  }
  // Everything the child needs is made before the fork: it only makes system calls.
  const std::string filterArg = "--gtest_filter=" + filter;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, kChildMark, strlen(kChildMark)) != 0) env.push_back(*e);
  env.push_back(std::string(kChildMark) + "=1");
  std::vector<char*> envp;
  // The pointers are taken only once env is complete, since a push_back could move the strings.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, const_cast<char*>(filterArg.c_str()), nullptr};
  const bool root = geteuid() == 0;
  char uidMap[64], gidMap[64];
  // Maps one outside id to root inside the namespace; user 1000 gives "0 1000 1". The ids are read
  // before unshare, because an unmapped user namespace no longer reports them.
  snprintf(uidMap, sizeof uidMap, "0 %u 1\n", (unsigned)geteuid());
  snprintf(gidMap, sizeof gidMap, "0 %u 1\n", (unsigned)getegid());
  char exe[4096];
  // readlink adds no terminator, so one byte is left for the zero written below.
  const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (exeLength <= 0) {
    run.output = "the test program's path is unknown";
    return run;
  }
  exe[exeLength] = '\0';

  int pipeFds[2];
  // O_CLOEXEC closes the original descriptors at exec, while the dup2 copies on 1 and 2 lose the
  // flag and carry the test's output.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.output = std::string("pipe: ") + strerror(errno);
    return run;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    run.output = std::string("fork: ") + strerror(errno);
    return run;
  }
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    bool entered = false;
    // Root needs only a mount namespace. When that is refused, or for an ordinary user, a user
    // namespace comes with it and grants the right to mount inside.
    if (root) entered = unshare(CLONE_NEWNS) == 0;
    if (!entered) {
      // An unprivileged process may write gid_map only after setgroups has been denied, so this
      // order is required.
      entered = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
                WriteProcFile("/proc/self/uid_map", uidMap) && WriteProcFile("/proc/self/gid_map", gidMap);
    }
    if (!entered) {
      Say(2, "unshare: ");
      Say(2, strerror(errno));
      _exit(kNoNamespace);
    }
    // Mounts made here must not reach the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      Say(2, "mount --make-rprivate /: ");
      Say(2, strerror(errno));
      _exit(kNoNamespace);
    }
    execve(exe, argv, envp.data());
    Say(2, "exec: ");
    Say(2, strerror(errno));
    _exit(kNoNamespace);
  }
  // The parent's copy of the write end must go, or read would not report end of file when the
  // child ends.
  close(pipeFds[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // Waits at most a second at a time. An interrupted poll leaves revents at zero, so the loop
    // simply goes round again.
    if (poll(&p, 1, (int)std::min<long long>(left.count(), 1000)) < 0 && errno != EINTR) break;
    // POLLHUP counts as readable too: what is left in the pipe is still read, and then a read of 0
    // ends the loop.
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) break;
    run.output.append(buf, (size_t)n);
  }
  close(pipeFds[0]);
  int status = 0;
  // Reaps the child on each way out of the loop, including after the SIGKILL for a timeout.
  waitpid(pid, &status, 0);
  if (timedOut) {
    run.outcome = PrivateMountsRun::kFailed;
    run.output += "\n(the child did not end within five minutes)";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
    run.outcome = PrivateMountsRun::kUnavailable;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // Exit code 0 is not enough: GoogleTest also returns it for a skipped test and for a filter
    // that matches nothing. If one test was skipped and another passed, the outcome is kSkipped.
    const bool skipped = run.output.find("[  SKIPPED ]") != std::string::npos;
    const bool ran = run.output.find("[       OK ]") != std::string::npos;
    run.outcome = skipped ? PrivateMountsRun::kSkipped
                  : ran   ? PrivateMountsRun::kPassed
                          : PrivateMountsRun::kFailed;
    if (!skipped && !ran) run.output += "\n(the child ran no test named " + filter + ")";
  } else {
    run.outcome = PrivateMountsRun::kFailed;
  }
  return run;
}

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : m_folder(folder) {
  const char* mark = getenv(kChildMark);
  // Outside the marked child the mount would land in the namespace the caller shares with the rest
  // of the system, so only a reason is stored.
  if (!mark || strcmp(mark, "1") != 0) {
    m_reason = "a small disk is mounted only in a child of SUITE_RUN_WITH_PRIVATE_MOUNTS";
    return;
  }
  mkdir(folder.c_str(), 0700);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("suite-small-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    m_reason = "mount tmpfs on " + folder + ": " + strerror(errno);
    return;
  }
  m_mounted = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the disk out of the tree even while files on it are still open.
  if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
}

std::string SmallDisk::Fill() const {
  const std::string path = m_folder + "/filler";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return path;
  std::vector<char> block(4096, 'f');
  // Writes 4096 bytes at a time until that fails, then single bytes until these fail too. A
  // partial write just leads to another attempt, and the loop ends only through the break.
  for (size_t size = block.size(); size > 0;) {
    const ssize_t n = write(fd, block.data(), size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // Full for blocks: fill the last bytes one by one.
      if (size == 1) break;
      size = 1;
    }
  }
  close(fd);
  // The path is returned so that the caller can delete the filler and get space back.
  return path;
}

}  // namespace suitetest
