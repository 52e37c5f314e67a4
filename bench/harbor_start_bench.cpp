// The web client's start: `harbor` from its spawn to its first page's document complete (the
// page's load handler fetching "/done" from the loopback page server), beside a bare program
// (this one with --bare) that opens one top-level window with a CHtmlView and loads the same
// page, on an X server of the bench's own, in the same run. The two take turns for
// HARBOR_BENCH_ROUNDS rounds (5); each has one folder of its own (runtime, profile, temporary
// folder). The goal: harbor's median within 1.3 times the bare view's.
#include "BenchSupport.h"

#include <browser/HtmlView.h>
#include <ui/CWnd.h>
#include <ui/MessageLoop.h>

#include <testing/Files.h>
#include <testing/PageServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

const char kPage[] =
    "<html><head><meta charset='gbk'><title>首页</title></head>"
    "<body onload=\"new Image().src='/done?' + Date.now()\">"
    "<h1>影像科</h1><p>今日检查：CT 12 例，MR 5 例。</p></body></html>";

// The bare side: a top-level window whose client area is one view at the address; ends with
// the close request.
class CBareWindow : public CWnd {
 public:
  CHtmlView view;
  CString m_url;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(1);
      view.Navigate2(m_url);
      return 0;
    }
    if (msg == WM_CLOSE) {
      ::PostQuitMessage(0);
      return 0;
    }
    if (msg == WM_SIZE && view.GetSafeHwnd()) view.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

int RunBare(const char* url) {
  CBareWindow window;
  if (!window.CreateEx(0, nullptr, "Bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                       nullptr))
    return 1;
  CRect client;
  window.GetClientRect(&client);
  if (!window.view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, &window, 1)) return 1;
  window.m_url = url;
  // From the running loop, as the web client navigates.
  window.SetTimer(1, 1, nullptr);
  ui::RunMessageLoop();
  window.view.DestroyWindow();
  return 0;
}

struct Side {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  suitetest::TempFolder folder;
  std::vector<double> ms;
  int killed = 0;  // rounds whose program did not end on the close request
  Side(const char* n, std::string p, std::vector<std::string> a)
      : name(n), program(std::move(p)), args(std::move(a)), folder(std::string("harbor-start-bench-") + n) {
    for (const char* sub : {"/run", "/profiles", "/profiles/VqPacs", "/tmp"})
      mkdir((folder.path() + sub).c_str(), 0700);
  }
};

int DoneCount(suitetest::PageServer& server) {
  int n = 0;
  for (const auto& r : server.Requests()) n += r.path.rfind("/done", 0) == 0;
  return n;
}

// One start: spawn to the page's "/done", then the close request and the end of the process;
// negative when the page never said it was done.
double StartOnce(Side& side, suitetest::PageServer& server, Display* display,
                 const std::string& displayName) {
  const std::string root = side.folder.path();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string item = *e;
    bool ours = false;
    for (const char* name : {"DISPLAY=", "SUITE_DISPLAY=", "SUITE_RUNTIME_DIR=", "SUITE_PROFILE_DIR=",
                             "TMPDIR=", "SUITE_BROWSER_DISPLAY="})
      ours = ours || item.rfind(name, 0) == 0;
    if (!ours) env.push_back(item);
  }
  for (const std::string& item :
       {"DISPLAY=" + displayName, std::string("SUITE_DISPLAY=x11"), "SUITE_RUNTIME_DIR=" + root + "/run",
        "SUITE_PROFILE_DIR=" + root + "/profiles", "TMPDIR=" + root + "/tmp"})
    env.push_back(item);
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = side.args;
  args.insert(args.begin(), side.program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int before = DoneCount(server);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, side.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  double done = -1;
  Window window = 0;
  while (MsSince(start) < 30000) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && !window) window = event.xmap.window;
    }
    if (DoneCount(server) > before) {
      done = MsSince(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (window) suitetest::SendCloseRequest(display, window);
  XFlush(display);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ++side.killed;
  }
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--bare") == 0) return RunBare(argv[2]);
  suitetest::XvfbServer xvfb;
  if (!xvfb.Start("1280x1024x24")) {
    fprintf(stderr, "harbor_start_bench: no X server: %s\n", xvfb.Error().c_str());
    return 1;
  }
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  if (!display) return 1;
  suitetest::PageServer server;
  server.SetPage("/app/", kPage);
  const std::string url = server.Url("/app/");
  char self[4096] = "";
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;

  Side harbor("harbor", HARBOR_PROGRAM, {}), bare("bare", self, {"--bare", url});
  // One system: the same page as the bare view's.
  suitetest::WriteFile(harbor.folder / "profiles/VqPacs/harbor.ini",
                       "[Config]\nURL=" + url + "\nURL2=" + url + "\n");
  const int rounds = bench::EnvInt("HARBOR_BENCH_ROUNDS", 5);
  for (int round = 0; round < rounds; ++round)
    for (Side* side : {&harbor, &bare}) {
      const double ms = StartOnce(*side, server, display, xvfb.Name());
      if (ms < 0) {
        fprintf(stderr, "harbor_start_bench: %s showed no page in round %d\n", side->name, round + 1);
        return 1;
      }
      side->ms.push_back(ms);
    }
  printf("start to the first page's document complete, %d rounds taking turns (ms):\n", rounds);
  for (Side* side : {&harbor, &bare}) {
    printf("  %-7s", side->name);
    for (double ms : side->ms) printf(" %7.1f", ms);
    printf("   median %7.1f   not ended by the close request: %d\n", bench::Median(side->ms), side->killed);
  }
  const double ratio = bench::Median(harbor.ms) / bench::Median(bare.ms);
  printf("harbor / bare CHtmlView window: %.2f times (goal: within 1.3)\n", ratio);
  XCloseDisplay(display);
  return 0;
}
