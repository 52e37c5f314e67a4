// Lumen's image views: a window-level change on one view of a 4 x 4 grid of 512 x 512 CT
// images, repainted in every view (the change is repeated on the related views), beside the
// imaging layer drawing the same 16 images alone at the same size and window, in the same run.
// The goal is one frame of a 60 Hz display (16.7 ms) for the whole grid, in every round: the
// median and the worst round are both judged, and the rounds that missed the frame counted.
//
// LUMEN_BENCH_SIZE (512, the CT side), LUMEN_BENCH_GRID (1024, the grid's side in pixels) and
// LUMEN_BENCH_ROUNDS (60) change the amounts.
#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include "BenchSupport.h"

namespace {

using bench::Clock;

struct Stats {
  double median = 0, worst = 0;
};

Stats Summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return Stats{ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main() {
  const int size = bench::EnvInt("LUMEN_BENCH_SIZE", 512);
  const int side = bench::EnvInt("LUMEN_BENCH_GRID", 1024);
  const int rounds = bench::EnvInt("LUMEN_BENCH_ROUNDS", 60);
  suitetest::TempFolder folder("lumen-display-bench");
  for (int i = 0; i < 16; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, uint16_t(size));
    spec.seriesNumber = 1;
    spec.instanceNumber = i + 1;
    radix_test::WriteNative(folder / ("1_" + std::to_string(i + 1) + "_ct.dcm"), spec);
  }
  CStoreManager manager;
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  if (!study || study->GetImageCount() != 16) {
    fprintf(stderr, "the study did not open\n");
    return 1;
  }
  for (int i = 0; i < 16; ++i) study->GetImageAt(i)->GetDicomImage(1, 1);

  // The grid: image mode, one parameter object per cell, every view related.
  CWnd top;
  top.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, side, side), nullptr, 0);
  COpticFrame grid;
  grid.Create(nullptr, "OpticFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, side, side), &top, 9000);
  grid.SetDisplayFormat("STANDARD\\4,4");
  grid.SetViewMode(VqViewModeImage);
  grid.SetStoreStudy(study);
  grid.DoSetViewActive(grid.GetShowViewerByIndex(0));
  ::RedrawWindow(top.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  CRect cell;
  grid.GetShowViewerByIndex(0)->GetClientRect(&cell);

  std::vector<double> gridMs, aloneMs;
  CClientDC screen(&top);
  // Reference: each image drawn by the imaging layer into its own memory picture of the cell's
  // size, with the same fit and window.
  std::vector<std::unique_ptr<CBitmap>> bitmaps;  // outlives the DCs it is selected into
  std::vector<std::unique_ptr<CDC>> dcs;
  for (int i = 0; i < 16; ++i) {
    dcs.push_back(std::make_unique<CDC>());
    dcs.back()->CreateCompatibleDC(&screen);
    bitmaps.push_back(std::make_unique<CBitmap>());
    bitmaps.back()->CreateCompatibleBitmap(&screen, cell.Width(), cell.Height());
    dcs.back()->SelectObject(bitmaps.back().get());
  }
  for (int round = 0; round < rounds; ++round) {
    int centre = 40 + (round % 20) * 10, width = 400 + (round % 7) * 50;
    CString text;
    text.Format("%d,%d", centre, width);
    Clock::time_point start = Clock::now();
    grid.DoExecOperationFunction(IAT_WLAdjust, text, 1);
    ::RedrawWindow(top.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    gridMs.push_back(bench::MsSince(start));

    start = Clock::now();
    for (int i = 0; i < 16; ++i) {
      COptic* view = grid.GetShowViewerByIndex(i);
      CImageParam param = *view->GetImageParam();
      CDicomImage* image = study->GetImageAt(i)->GetDicomImage(0, 1);
      param.m_nWindowMode = 0;
      param.m_nWindowCenter = centre;
      param.m_nWindowWidth = width;
      CRect display = view->GetDisplayRect();
      image->ShowImage(dcs[size_t(i)].get(), &display, &param);
    }
    aloneMs.push_back(bench::MsSince(start));
  }
  int repainted = 0;
  for (int i = 0; i < 16; ++i) {
    CImageParam* p = grid.GetShowViewerByIndex(i)->GetImageParam();
    CDicomImage* image = study->GetImageAt(i)->GetDicomImage(0, 1);
    if (p && image && p->m_nWindowCenter + int(image->GetWindowCenter()) == 40 + ((rounds - 1) % 20) * 10) ++repainted;
  }
  Stats g = Summary(gridMs), a = Summary(aloneMs);
  printf("window-level change on a 4x4 grid of %dx%d CT views (cells %dx%d), %d rounds\n", size, size,
         cell.Width(), cell.Height(), rounds);
  printf("  grid, change and repaint of all 16 views: median %.2f ms, worst %.2f ms (%d of 16 views followed)\n",
         g.median, g.worst, repainted);
  printf("  imaging layer alone, the same 16 images:   median %.2f ms, worst %.2f ms\n", a.median, a.worst);
  // A user sees every round: the worst one, not the median, says whether a change ever misses
  // the frame.
  const double kFrameMs = 1000.0 / 60.0;
  const long over = std::count_if(gridMs.begin(), gridMs.end(), [&](double ms) { return ms > kFrameMs; });
  printf("  grid / imaging layer: %.2f at the median, %.2f at the worst\n", g.median / a.median,
         g.worst / a.worst);
  printf(
      "  one 60 Hz frame is %.2f ms: the median is %s, the worst round %s; %ld of %d rounds missed "
      "the frame\n",
      kFrameMs, g.median <= kFrameMs ? "within" : "over", g.worst <= kFrameMs ? "within" : "over", over,
      rounds);
  grid.SetStoreStudy(nullptr);
  grid.RemoveAllOptic();
  grid.DestroyWindow();
  top.DestroyWindow();
  return 0;
}
