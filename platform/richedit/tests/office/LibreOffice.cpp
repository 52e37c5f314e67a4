/*
 * Turns document files into other formats by running soffice as a child process inside a private
 * temporary folder. Inputs go into the folder through Write, Convert starts one run and waits for
 * it, and the results are then read from out/ with ReadOut, so the calls have to come in that
 * order. A failed run comes back as false with a reason, not as an exception.
 */
#include "LibreOffice.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <testing/Files.h>

namespace office {
namespace {

constexpr int kTimeLimitSeconds = 240;  // a cold start with a new profile takes some 20 seconds

// Takes the first executable soffice along PATH, or looks in /usr/bin alone when PATH is unset;
// empty when none is found.
std::string FindSoffice() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/soffice";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

}  // namespace

LibreOffice::LibreOffice() : dir_("richedit-office") {
  std::filesystem::create_directories(dir_ / "out");
  if (FindSoffice().empty()) unavailable_ = "soffice (Debian libreoffice-writer-nogui) is not installed";
}

LibreOffice::~LibreOffice() = default;

bool LibreOffice::Convert(const std::vector<std::string>& names, const std::string& format,
                          const std::string& inFilter, std::string& why) {
  const std::string soffice = FindSoffice();
  if (soffice.empty()) {
    why = "soffice is not installed";
    return false;
  }
  std::vector<std::string> args = {soffice,         "--headless",
                                   "--norestore",   "--nologo",
                                   "--nolockcheck", "-env:UserInstallation=file://" + dir_ / "profile"};
  if (!inFilter.empty()) args.push_back("--infilter=" + inFilter);
  args.insert(args.end(), {"--convert-to", format, "--outdir", dir_ / "out"});
  for (const std::string& n : names) args.push_back(dir_ / n);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until execv.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    why = std::string("fork: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);  // its helper processes go with it when it is stopped
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // execv returns only on failure; _exit then gives 127 without running the parent's exit
    // handlers in the copy.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Parent and child both set the group, so it exists before either kill(-pid), whichever process
  // runs first.
  setpgid(pid, pid);
  int status = 0;
  for (int tenths = 0;; ++tenths) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Polls come a tenth of a second apart: 240 * 10 = 2400 of them make the limit.
    if (tenths >= kTimeLimitSeconds * 10) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      why = "soffice did not finish within " + std::to_string(kTimeLimitSeconds) + " seconds";
      return false;
    }
    usleep(100000);
  }
  kill(-pid, SIGKILL);  // whatever it left behind in its group
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "soffice could not run (exit status " +
          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
  }
  return true;
}

void LibreOffice::Write(const std::string& name, const std::string& data) const {
  suitetest::WriteFile(dir_ / name, data);
}

std::string LibreOffice::ReadOut(const std::string& name) const {
  return suitetest::ReadFile(dir_ / ("out/" + name));
}

}  // namespace office
