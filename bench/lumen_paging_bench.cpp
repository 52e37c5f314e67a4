// Paging through a series from a cold start, as a reader holding a key or turning the wheel: a
// 300-slice CT series of 512 x 512 slices just opened from a local folder (nothing decoded but
// what the first paint opens), one 512 x 512 view, paged one slice every 1/30 s through the view
// grid's paging operation while the message loop runs as the program's does. Slice i is due at
// its tick; it counts as shown at the end of the first paint that began with it opened. Late: shown
// more than one 60 Hz frame (16.7 ms) after its tick, or never (paged past before it was drawn).
//
// Reading ahead decodes the slices on the image pool before the reader reaches them. Beside it,
// in the same run: the series' decode time on one thread (what the pool's one worker must keep
// ahead of: below 33.3 ms a slice at 30 slices a second), and the same paging without reading
// ahead.
//
// The series is paged as native slices and as JPEG 2000 ones (a decode of about 10 ms a slice).
// LUMEN_BENCH_SLICES (300), LUMEN_BENCH_RATE (30 slices a second), LUMEN_BENCH_SIZE (512) and
// LUMEN_BENCH_SYNTAX (a comma-separated list of "native" and the kinds radix_test::Convert
// makes: "jpeg-lossless", "jpegls", "rle", "j2k", ...) change the amounts.
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <radix/CDicomImage.h>
#include <store/ReadAhead.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <ui/Ui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include "BenchSupport.h"

namespace {

using bench::Clock;

const double kFrameMs = 1000.0 / 60;

struct Paging {
  int shown = 0, late = 0, never = 0;
  double worstMs = 0, medianMs = 0;  // shown minus due, of the slices shown
};

Paging PageThrough(const std::string& folder, int slices, double rate, int depth) {
  CReadAhead::SetDepth(depth);
  CStoreManager manager;
  CStoreStudy* study = manager.OpenLocalDir(folder.c_str(), 0, "", nullptr);
  Paging result;
  if (!study || study->GetImageCount() != slices) {
    fprintf(stderr, "the study did not open\n");
    return result;
  }
  CWnd top;
  top.CreateEx(0, AfxRegisterWndClass(0), "paging", WS_POPUP | WS_VISIBLE, CRect(0, 0, 512, 512), nullptr, 0);
  COpticFrame grid;
  grid.Create(nullptr, "OpticFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, 512, 512), &top, 9000);
  grid.SetDisplayFormat("STANDARD\\1,1");
  grid.SetStoreStudy(study);
  COptic* view = grid.GetShowViewerByIndex(0);
  grid.DoSetViewActive(view);
  // The first paint opens the first slice on this thread, as the program's does.
  ::RedrawWindow(top.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);

  std::vector<double> shownAt(size_t(slices), -1);
  shownAt[0] = 0;
  const double period = 1000.0 / rate;
  const Clock::time_point start = Clock::now();
  int paged = 1;
  for (;;) {
    const double now = bench::MsSince(start);
    if (paged < slices && now >= paged * period) {
      grid.DoExecOperationFunction(IAT_Change, "1", 1);
      ++paged;
    }
    if (paged == slices && (shownAt[size_t(slices - 1)] >= 0 || now > slices * period + 2000)) break;
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    // A paint that begins with its slice opened draws that slice.
    int drawing = -1;
    if (msg.message == WM_PAINT && msg.hwnd == view->m_hWnd) {
      CStoreImage* image = view->GetStoreImage();
      if (image && image->GetStatus() >= 1000) drawing = view->GetShowImageIndex();
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (drawing >= 0 && shownAt[size_t(drawing)] < 0) shownAt[size_t(drawing)] = bench::MsSince(start);
  }
  std::vector<double> delays;
  for (int i = 0; i < slices; ++i) {
    if (shownAt[size_t(i)] < 0) {
      ++result.never;
      ++result.late;
      continue;
    }
    const double delay = shownAt[size_t(i)] - i * period;
    delays.push_back(delay);
    ++result.shown;
    if (delay > kFrameMs) ++result.late;
  }
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    result.medianMs = delays[delays.size() / 2];
    result.worstMs = delays.back();
  }
  grid.SetStoreStudy(nullptr);
  grid.RemoveAllOptic();
  grid.DestroyWindow();
  top.DestroyWindow();
  return result;
}

void Print(const char* what, const Paging& p, int slices) {
  printf("  %-26s %3d of %d late (%d never shown); after its tick: median %.1f ms, worst %.1f ms\n", what,
         p.late, slices, p.never, p.medianMs, p.worstMs);
}

// Writes the series into the folder in the transfer syntax ("native" or a name of
// radix_test::Convert) and returns its files; empty on failure.
std::vector<std::string> WriteSeries(const suitetest::TempFolder& folder, const std::string& syntax,
                                     int slices, int size) {
  std::vector<std::string> paths;
  for (int i = 0; i < slices; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, uint16_t(size));
    spec.instanceNumber = i + 1;
    const std::string path = folder / ("3_" + std::to_string(i + 1) + "_1.dcm");
    if (syntax == "native") {
      radix_test::WriteNative(path, spec);
    } else {
      const std::string native = folder / "native.tmp";
      radix_test::WriteNative(native, spec);
      std::string why;
      const bool converted = radix_test::Convert(native, path, syntax, why);
      std::remove(native.c_str());
      if (!converted) {
        fprintf(stderr, "%s: %s\n", syntax.c_str(), why.c_str());
        return {};
      }
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

int main() {
  const int slices = bench::EnvInt("LUMEN_BENCH_SLICES", 300);
  const int rate = bench::EnvInt("LUMEN_BENCH_RATE", 30);
  const int size = bench::EnvInt("LUMEN_BENCH_SIZE", 512);
  const char* syntaxes = getenv("LUMEN_BENCH_SYNTAX");
  std::string list = syntaxes && *syntaxes ? syntaxes : "native,j2k";
  for (size_t begin = 0; begin < list.size();) {
    const size_t comma = std::min(list.find(',', begin), list.size());
    const std::string syntax = list.substr(begin, comma - begin);
    begin = comma + 1;
    suitetest::TempFolder folder("lumen-paging-bench");
    const std::vector<std::string> paths = WriteSeries(folder, syntax, slices, size);
    if (paths.empty()) return 1;
    // Reference: the series decoded on one thread, as the image pool's one worker opens it.
    const Clock::time_point start = Clock::now();
    int decoded = 0;
    for (const std::string& path : paths) {
      CDicomImage image;
      decoded += image.OpenFile(path.c_str()) && image.GetCurrentDcmPixels() ? 1 : 0;
    }
    const double decodeMs = bench::MsSince(start);
    if (decoded != slices) {
      fprintf(stderr, "%d of %d slices decoded\n", decoded, slices);
      return 1;
    }
    const Paging ahead = PageThrough(folder.path(), slices, rate, 16);
    const Paging plain = PageThrough(folder.path(), slices, rate, 0);
    printf(
        "paging a %d-slice %dx%d CT series (%s) at %d slices a second from a cold start, one 512x512 view\n",
        slices, size, size, syntax.c_str(), rate);
    Print("reading ahead:", ahead, slices);
    Print("without reading ahead:", plain, slices);
    printf("  the series' decode on one thread: %.0f ms, %.2f ms a slice (%.1f ms between ticks)\n", decodeMs,
           decodeMs / slices, 1000.0 / rate);
    printf("  goal, every slice within one 60 Hz frame (%.1f ms) of its tick: %s\n", kFrameMs,
           ahead.late == 0 ? "met" : "missed");
  }
  return 0;
}
