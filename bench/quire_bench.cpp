// The report control: in-place activation (created by its ProgID in a host window) to the first
// painted report view, beside the report program's frame making the same view (document, view
// and report dialog; quire_bench_frame, a process of its own) in the same run. The two take
// turns for QUIRE_BENCH_ROUNDS rounds (20); the first round of each is printed apart (the first
// view of a process sets up its classes and fonts), then the medians of the others. Headless;
// each side has its own folder (settings, temporary files, registry). The goal: the control's
// median within 1.2 times the frame's.
#include "BenchSupport.h"
#include "PaintedView.h"
#include "QuireControlSide.h"

#include <com/ControlContainer.h>

#include <ui/MessageLoop.h>

#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The frame's time of one round, read from the helper's output; negative when it gave none.
double FrameRound(suitetest::PipedProcess& helper) {
  const char round[] = "round\n";
  if (write(helper.Input(), round, sizeof round - 1) != (ssize_t)(sizeof round - 1)) return -1;
  std::string line;
  char c;
  while (read(helper.Output(), &c, 1) == 1 && c != '\n') line += c;
  return line.empty() ? -1 : atof(line.c_str());
}

double ControlRound(CWnd& host) {
  const auto start = bench::Clock::now();
  CWnd control;
  if (!control.CreateControl("QUIRE.QuireCtrl.1", "Quire", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 900),
                             &host, 1))
    return -1;
  HWND view = ::GetDlgItem(control.m_hWnd, 0xE900);
  while (!bench::Painted(view)) ui::PumpPendingMessages();
  const double ms = bench::MsSince(start);
  control.DestroyWindow();
  ui::PumpPendingMessages();
  return view ? ms : -1;
}

}  // namespace

int main() {
  const int rounds = bench::EnvInt("QUIRE_BENCH_ROUNDS", 20);
  suitetest::TempFolder control("quire-bench-control"), frame("quire-bench-frame");
  for (const suitetest::TempFolder* f : {&control, &frame})
    for (const char* sub : {"/run", "/tmp", "/bin"}) mkdir((f->path() + sub).c_str(), 0700);
  setenv("SUITE_DISPLAY", "headless", 1);
  // The report program's helper, with its own folders.
  setenv("SUITE_RUNTIME_DIR", (frame.path() + "/run").c_str(), 1);
  setenv("TMPDIR", (frame.path() + "/tmp").c_str(), 1);
  suitetest::PipedProcess helper({FRAME_HELPER, frame.path() + "/bin"});
  // The control, through a link in its own folder.
  if (!bench::LoadQuireControl(control.path(), QUIRE_LIBRARY)) return 1;
  CoInitialize(nullptr);
  AfxEnableControlContainer();
  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 900), nullptr, 0);

  std::vector<double> controlMs, frameMs;
  double firstControl = 0, firstFrame = 0;
  for (int i = 0; i < rounds; ++i) {
    const double c = ControlRound(host);
    const double f = FrameRound(helper);
    if (c < 0 || f < 0) return fprintf(stderr, "round %d failed (control %.1f, frame %.1f)\n", i, c, f), 1;
    if (i == 0) {
      firstControl = c, firstFrame = f;
    } else {
      controlMs.push_back(c);
      frameMs.push_back(f);
    }
  }
  const double mc = bench::Median(controlMs), mf = bench::Median(frameMs);
  printf("first round: control %.1f ms, report program's frame %.1f ms\n", firstControl, firstFrame);
  printf("median of %d rounds: control %.1f ms, report program's frame %.1f ms, ratio %.2f (goal <= 1.20)\n",
         rounds - 1, mc, mf, mf > 0 ? mc / mf : 0.0);
  host.DestroyWindow();
  CoUninitialize();
  return 0;
}
