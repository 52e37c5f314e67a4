/*
 * Runs programs as child processes inside a private folder tree and gathers what they print. The
 * folder object lays out the tree and composes an environment that points into it; `Start` forks
 * with the child's standard output on a pipe and hands back a `ProgramRun` with the child's pid
 * and the pipe's read end. That run must end in `Wait` or `Kill`, which reap the child and close
 * the pipe. The waiting loops poll against a steady-clock deadline, so changes of the system time
 * do not stretch or cut them.
 */
#include "ProgramFixture.h"

#include <testing/Files.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// Takes what the pipe holds now and returns at once: the read end is non-blocking, so `read` gives
// -1 when nothing is waiting and 0 when the writers are gone, and both end the loop.
void ProgramRun::Drain() {
  if (outFd < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(outFd, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, (size_t)n);
  }
}

// Searches all output gathered since the start, so text that came before the call counts too. The
// deadline is tested after the search, which gives at least one look even with `ms` 0.
bool ProgramRun::WaitForText(const std::string& text, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Drain();
    if (output.find(text) != std::string::npos) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int ProgramRun::Wait(int ms) {
  if (pid <= 0) return -1;
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    // Emptying the pipe on each pass keeps a child that prints more than the pipe holds from
    // blocking in its write and never ending.
    Drain();
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid = -1;
      // The child may have printed between the last drain and its end; that text must be taken
      // before the pipe is closed.
      Drain();
      if (outFd >= 0) close(outFd), outFd = -1;
      // A child ended by a signal reports 128 plus the signal number, as shells do: SIGABRT (6)
      // gives 134.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > end) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reaps the child as well, so no zombie stays. Both fields go to -1, which makes a second call
// harmless, and output printed before the kill is kept.
void ProgramRun::Kill() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  Drain();
  if (outFd >= 0) close(outFd), outFd = -1;
}

ProgramFolder::ProgramFolder() : m_folder("scrivo-test"), m_root(m_folder.path()) {
  if (getenv("SCRIVO_TEST_KEEP")) m_folder.Keep();
  for (const char* sub : {"/run", "/profiles", "/windows", "/app", "/tmp", "/printed"})
    mkdir((m_root + sub).c_str(), 0700);
  // Every print of the test goes to a PDF printer of its own folder.
  suitetest::WriteFile(m_root + "/printers.conf",
                       "default=Test PDF\nprinter=Test PDF|pdf|" + PrintedDir() + "|100|9|color\n");
  std::string link = AppDir() + "/scrivo";
  // A hard link works only within one file system; otherwise the program is copied and made
  // executable.
  if (::link(SCRIVO_PATH, link.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(SCRIVO_PATH, link, ec);
    chmod(link.c_str(), 0755);
  }
}

ProgramFolder::~ProgramFolder() = default;

void ProgramFolder::WriteFile(const std::string& path, const std::string& text) const {
  suitetest::WriteFile(path, text);
}

std::string ProgramFolder::ReadFile(const std::string& path) const { return suitetest::ReadFile(path); }

// Inherited variables come first, without those the folder sets itself and those `extra` names;
// then the folder's own values, then `extra`.
std::vector<std::string> ProgramFolder::Environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("SUITE_RUNTIME_DIR=", 0) == 0 || v.rfind("SUITE_PROFILE_DIR=", 0) == 0 ||
        v.rfind("SUITE_WINDOWS_DIR=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0 ||
        v.rfind("SUITE_PRINTERS=", 0) == 0 || v.rfind("SUITE_REGISTRY_FILE=", 0) == 0)
      continue;
    bool replaced = false;
    for (const std::string& x : extra) {
      size_t eq = x.find('=');
      // The comparison includes the "=", so an entry for "PATH=" does not replace "PATHEXT=".
      replaced = replaced || (eq != std::string::npos && v.compare(0, eq + 1, x, 0, eq + 1) == 0);
    }
    if (replaced) continue;
    env.push_back(v);
  }
  // The test's own folders, unless `extra` names another.
  for (const std::string& own :
       {"SUITE_RUNTIME_DIR=" + m_root + "/run", "SUITE_PROFILE_DIR=" + m_root + "/profiles",
        "SUITE_WINDOWS_DIR=" + m_root + "/windows", "TMPDIR=" + m_root + "/tmp",
        "SUITE_PRINTERS=" + m_root + "/printers.conf", "SUITE_REGISTRY_FILE=" + RegistryPath(),
        std::string("SUITE_SEND_TIMEOUT_MS=5000")}) {
    const std::string name = own.substr(0, own.find('=') + 1);
    bool named = false;
    for (const std::string& x : extra) named = named || x.rfind(name, 0) == 0;
    if (!named) env.push_back(own);
  }
  for (const std::string& e : extra)
    if (e.back() != '=') env.push_back(e);  // "NAME=": the variable is removed
  return env;
}

void ProgramFolder::ApplyToThisProcess() const {
  setenv("SUITE_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
  setenv("SUITE_PROFILE_DIR", (m_root + "/profiles").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (m_root + "/windows").c_str(), 1);
  setenv("TMPDIR", (m_root + "/tmp").c_str(), 1);
  setenv("SUITE_PRINTERS", (m_root + "/printers.conf").c_str(), 1);
}

ProgramRun ProgramFolder::Start(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& extraEnv,
                                const std::string& workingFolder) const {
  ProgramRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  std::vector<std::string> env = Environment(extraEnv);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{(char*)program.c_str()};
    for (const std::string& a : args) argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back((char*)e.c_str());
    envp.push_back(nullptr);
    if (chdir((workingFolder.empty() ? AppDir() : workingFolder).c_str())) {
    }
    execve(program.c_str(), argv.data(), envp.data());
    // `_exit` skips the exit handlers copied by the fork; one of them removes the shared folder,
    // which the parent still uses. 127 is the shell's status for a command that could not be run.
    _exit(127);
  }
  // The parent must drop its own write end, or the pipe would never report end of output.
  close(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  run.pid = pid;
  run.outFd = fds[0];
  return run;
}

ProgramRun ProgramFolder::StartScrivo(const std::vector<std::string>& args,
                                      const std::vector<std::string>& extraEnv,
                                      const std::string& workingFolder) const {
  return Start(AppDir() + "/scrivo", args, extraEnv, workingFolder);
}

// Gives the host 30 seconds; after that it is killed, `status` becomes -1 and the output so far is
// returned.
std::string ProgramFolder::RunHost(const std::vector<std::string>& args, int* status) const {
  ProgramRun run = Start(REPORT_HOST_PATH, args);
  int s = run.Wait(30000);
  if (status) *status = s;
  return run.output;
}

ProgramFolder& ProcessProgramFolder() {
  // Never destroyed (the window layer keeps using its folders until the end), so the folder is
  // removed at exit instead; each test process would otherwise leave one behind.
  static ProgramFolder* folder = [] {
    ProgramFolder* f = new ProgramFolder;
    f->ApplyToThisProcess();
    if (!getenv("SCRIVO_TEST_KEEP"))
      std::atexit([] { suitetest::RemoveTree(ProcessProgramFolder().Root()); });
    return f;
  }();
  return *folder;
}

// Starts a new host process for each look. The deadline is tested only between looks, so the last
// one may run past `ms`.
bool WaitForFrame(const ProgramFolder& folder, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (folder.RunHost({"wait", "0"}).find("frame ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
