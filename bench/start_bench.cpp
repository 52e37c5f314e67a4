// The start of the viewer's program (optic) to its first window, beside the report program
// (scrivo) doing the same, on an X server of the bench's own (Xvfb), in the same run. The two take
// turns for START_BENCH_ROUNDS rounds (5); each has one folder of its own for the whole run
// (runtime, profiles, Windows folder, a link to the program), so its first round is a first start
// that creates the settings and the others are ordinary starts. A round ends with the close
// request a window manager sends. Beside the times: how many times the settings files (*.ini)
// were replaced during the run of each program. The goal: optic's median start within 1.5 times
// scrivo's.
#include "BenchSupport.h"

#include <testing/FolderEvents.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using bench::Clock;
using bench::MsSince;

// The settings files (*.ini) written in place or moved into place in the folders since the watch
// began.
int SettingsWrites(suitetest::FolderEvents& events) {
  int writes = 0;
  for (const suitetest::FolderEvents::Event& event : events.Take()) {
    const std::string& name = event.name;
    writes += name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ini") == 0;
  }
  return writes;
}

struct Program {
  const char* name;
  std::string path;
  std::vector<std::string> args;
  suitetest::TempFolder folder;
  std::vector<double> ms;
  std::vector<int> writes;
  Program(const char* n, std::string p, std::vector<std::string> a)
      : name(n), path(std::move(p)), args(std::move(a)), folder(std::string("start-bench-") + n) {
    for (const char* sub : {"/run", "/profiles", "/windows", "/app", "/tmp", "/config"})
      mkdir((folder.path() + sub).c_str(), 0700);
    const std::string link = App() + "/" + name;
    if (::link(path.c_str(), link.c_str()) != 0) symlink(path.c_str(), link.c_str());
  }
  std::string App() const { return folder.path() + "/app"; }
};

// One start: the time from the spawn to the first top-level window mapped, then the close
// request and the end of the process; a negative time when no window came.
double StartOnce(Program& program, Display* display, const std::string& displayName, int& writes) {
  const std::string root = program.folder.path();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    bool ours = false;
    for (const char* name : {"DISPLAY=", "SUITE_DISPLAY=", "SUITE_RUNTIME_DIR=", "SUITE_PROFILE_DIR=",
                             "SUITE_WINDOWS_DIR=", "TMPDIR=", "XDG_CONFIG_HOME="})
      ours = ours || item.rfind(name, 0) == 0;
    if (!ours) env.push_back(item);
  }
  for (const std::string& item :
       {"DISPLAY=" + displayName, std::string("SUITE_DISPLAY=x11"), "SUITE_RUNTIME_DIR=" + root + "/run",
        "SUITE_PROFILE_DIR=" + root + "/profiles", "SUITE_WINDOWS_DIR=" + root + "/windows",
        "TMPDIR=" + root + "/tmp", "XDG_CONFIG_HOME=" + root + "/config"})
    env.push_back(item);
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  std::string self = program.App() + "/" + program.name;
  std::vector<std::string> args = program.args;
  args.insert(args.begin(), self);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  suitetest::FolderEvents settings({root + "/app", root + "/windows", root + "/profiles"},
                                   IN_MOVED_TO | IN_CLOSE_WRITE);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // nothing of an earlier round is left in the queue
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The program runs in its folder, as a user's shortcut starts it.
  const std::string cwd = program.App();
  const std::string oldCwd = std::string(getenv("PWD") ? getenv("PWD") : "/");
  if (chdir(cwd.c_str()) != 0) return -1;
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (chdir(oldCwd.c_str()) != 0) {
  }
  if (spawned != 0) return -1;

  double shown = -1;
  Window window = 0;
  while (shown < 0 && MsSince(start) < 30000) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && shown < 0) {
        shown = MsSince(start);
        window = event.xmap.window;
      }
    }
    if (shown >= 0) break;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 2);
  }
  // A second to settle (the idle moment after the window), then the close request.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (window) suitetest::SendCloseRequest(display, window);
  XFlush(display);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  writes = SettingsWrites(settings);
  return shown;
}

}  // namespace

int main() {
  const int rounds = bench::EnvInt("START_BENCH_ROUNDS", 5);
  suitetest::XvfbServer server;
  if (!server.Start("1280x1024x24")) {
    fprintf(stderr, "Xvfb: %s\n", server.Error().c_str());
    return 1;
  }
  Display* display = XOpenDisplay(server.Name().c_str());
  if (!display) {
    fprintf(stderr, "cannot open %s\n", server.Name().c_str());
    return 1;
  }
  Program scrivo("scrivo", SCRIVO_PROGRAM, {});
  Program optic("optic", OPTIC_PROGRAM, {});
  for (int round = 0; round < rounds; ++round) {
    for (Program* program : {&scrivo, &optic}) {
      int writes = 0;
      program->ms.push_back(StartOnce(*program, display, server.Name(), writes));
      program->writes.push_back(writes);
    }
  }
  XCloseDisplay(display);

  printf("start to the first window on Xvfb, %d rounds each (taking turns; round 1 a first start)\n", rounds);
  bool ok = true;
  for (Program* program : {&scrivo, &optic}) {
    std::vector<double> shown;
    for (double ms : program->ms)
      if (ms >= 0) shown.push_back(ms);
    ok = ok && shown.size() == program->ms.size();
    if (shown.empty()) {
      printf("  %-7s no window\n", program->name);
      continue;
    }
    std::vector<double> later(shown.begin() + 1, shown.end());
    printf("  %-7s first start %7.1f ms, median %7.1f ms, worst %7.1f ms; settings files replaced per run:",
           program->name, shown.front(), bench::Median(shown), *std::max_element(shown.begin(), shown.end()));
    for (int writes : program->writes) printf(" %d", writes);
    printf("%s\n", shown.size() == program->ms.size() ? "" : "  (a round showed no window)");
  }
  if (!ok || scrivo.ms.empty()) return 1;
  const double ratio = bench::Median(optic.ms) / bench::Median(scrivo.ms);
  printf("  optic / scrivo: %.2f at the median (goal at most 1.5), %.2f at the first start\n", ratio,
         optic.ms.front() / scrivo.ms.front());
  return 0;
}
