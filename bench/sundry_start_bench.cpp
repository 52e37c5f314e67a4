// The start of the function selector (Sundry) as the viewer starts it: hidden (SW_HIDE), on an X
// server of the bench's own, from the spawn until its window "SundrySelector" is found, then
// closed with WM_CLOSE. Beside it, started the same way in the same run, the smallest dialog
// program of the window layer (smallest_dialog: a dialog of the same size and controls). The two
// take turns for SUNDRY_BENCH_ROUNDS rounds (7); the first round is each program's first start
// after the build. Goals: Sundry's median within 1.5 times the reference's, and every start
// inside the 2000 ms the viewer waits.
#include "BenchSupport.h"

#include <base/Process.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>
#include <ui/Display.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::MsSince;

struct Program {
  const char* name;
  std::string path;
  std::string title;
  std::vector<std::string> args;
  std::vector<double> ms;
};

// One start: the milliseconds until the window is found (negative when it never is), then the
// close request and the end of the process.
double StartOnce(Program& program) {
  std::vector<std::string> argv = program.args;
  argv.insert(argv.begin(), program.path);
  DWORD pid = 0;
  const Clock::time_point start = Clock::now();
  HANDLE process = base::StartProcess(argv, nullptr, &pid, SW_HIDE);
  if (!process) return -1;
  HWND window = nullptr;
  while (!(window = ::FindWindow(nullptr, program.title.c_str())) && MsSince(start) < 10000)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double found = window ? MsSince(start) : -1;
  if (window) ::PostMessage(window, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
  ::CloseHandle(process);
  // The window's entry is gone before the next start looks for it.
  const Clock::time_point gone = Clock::now();
  while (::FindWindow(nullptr, program.title.c_str()) && MsSince(gone) < 2000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return found;
}

}  // namespace

int main() {
  const int rounds = bench::EnvInt("SUNDRY_BENCH_ROUNDS", 7);
  // Windows of this run meet no other program's.
  suitetest::TempFolder runtime("sundry-start-bench");
  setenv("SUITE_RUNTIME_DIR", runtime.path().c_str(), 1);
  setenv("SUITE_DISPLAY", "headless", 1);
  ui::display::IsX11();  // decided: this process stays headless
  suitetest::XvfbServer server;
  if (!server.Start("1280x1024x24")) {
    fprintf(stderr, "Xvfb: %s\n", server.Error().c_str());
    return 1;
  }
  // The programs show on the bench's server; this process stays headless.
  setenv("DISPLAY", server.Name().c_str(), 1);
  unsetenv("SUITE_DISPLAY");

  Program reference{"smallest_dialog", SMALLEST_DIALOG_PROGRAM, "SmallestDialog", {"SmallestDialog"}, {}};
  Program sundry{"Sundry", SUNDRY_PROGRAM, "SundrySelector", {}, {}};
  for (int round = 0; round < rounds; ++round)
    for (Program* program : {&sundry, &reference}) program->ms.push_back(StartOnce(*program));

  printf(
      "hidden start until the window is found, on Xvfb, %d rounds each (taking turns; round 1 the first "
      "start)\n",
      rounds);
  bool ok = true;
  for (Program* program : {&sundry, &reference}) {
    const bool all = std::none_of(program->ms.begin(), program->ms.end(), [](double ms) { return ms < 0; });
    ok = ok && all;
    if (!all) {
      printf("  %-16s a start found no window\n", program->name);
      continue;
    }
    printf("  %-16s first %7.1f ms, median %7.1f ms, worst %7.1f ms\n", program->name, program->ms.front(),
           bench::Median(program->ms), *std::max_element(program->ms.begin(), program->ms.end()));
  }
  if (!ok) return 1;
  const double ratio = bench::Median(sundry.ms) / bench::Median(reference.ms);
  const double worst = *std::max_element(sundry.ms.begin(), sundry.ms.end());
  printf(
      "  Sundry / smallest_dialog: %.2f at the median (goal at most 1.5); Sundry's worst %.1f ms of the "
      "viewer's 2000 ms wait\n",
      ratio, worst);
  return 0;
}
