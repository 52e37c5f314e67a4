// The teaching viewer's grids on a CT examination of 300 slices of 512 x 512 (AULA_BENCH_IMAGES,
// AULA_BENCH_SIZE), each figure the median of AULA_BENCH_ROUNDS (3) runs, beside a reference
// measured in the same run:
//  - loading: the examination's files given to a strip linked to a 2 x 3 main grid, until the
//    strip says it has loaded (4034); beside the imaging library opening and decoding the same
//    files in a plain loop on one thread (and, as a second figure, keeping every image as the
//    boxes must). Goal <= 1.1.
//  - a page scroll of a 4 x 6 main grid (the next 24 images, laid out and painted); beside the
//    imaging library drawing the same 24 images, fitted into pictures of the boxes' size.
//    Goal <= 1.3.
#include <ImageBoxGrid.h>

#include <stratum/CDcmImage.h>

#include <radix/CDicomImage.h>
#include <radix/CImageParam.h>

#include <gdi/CBitmap.h>
#include <gdi/CDC.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include "BenchSupport.h"

namespace {

// The host of the grids; it counts the loads its strips finish.
class Host : public CWnd {
 public:
  int loaded = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == CImageBoxGrid::kLoadedMessage) ++loaded;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// A strip over the top of the host linked to a page grid of rows x columns below it.
struct Grids {
  CImageBoxGrid strip, main;
  double makeMs = 0;  // making the boxes, before the loader starts
  Grids(Host& host, int rows, int columns) {
    CRect client;
    host.GetClientRect(&client);
    strip.SetLayoutMode(1);
    main.SetLayoutMode(3);
    strip.CreateEx(0, nullptr, "ImageBox", WS_CHILD | WS_VISIBLE, CRect(0, 0, client.right, 120), &host,
                   9001);
    main.CreateEx(0, nullptr, "ImageBoxMain", WS_CHILD | WS_VISIBLE,
                  CRect(0, 124, client.right, client.bottom), &host, 9000);
    main.SetLayout(rows, columns, TRUE);
    strip.SetLink(&main);
    strip.SetLinked(1);
  }
  ~Grids() {
    strip.DestroyWindow();
    main.DestroyWindow();
  }
  // Loads the files and runs the message loop until the strip has loaded them; false on failure.
  bool Load(Host& host, const CStringArray& files) {
    const int before = host.loaded;
    auto start = bench::Clock::now();
    strip.LoadFileImages(files);
    makeMs = bench::MsSince(start);
    start = bench::Clock::now();
    while (host.loaded == before) {
      if (bench::SecondsSince(start) > 600) return false;
      ui::test::PumpMessages();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return main.GetImageCount() == files.GetSize();
  }
};

}  // namespace

int main() {
  const int count = bench::EnvInt("AULA_BENCH_IMAGES", 300);
  const int size = bench::EnvInt("AULA_BENCH_SIZE", 512);
  const int rounds = bench::EnvInt("AULA_BENCH_ROUNDS", 3);
  suitetest::TempFolder dir("aula-grid-bench");
  CStringArray files;
  for (int i = 0; i < count; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, uint16_t(size));
    const std::string path = dir / ("ct" + std::to_string(i) + ".dcm");
    radix_test::WriteNative(path, spec);
    files.Add(path.c_str());
  }
  Host host;
  if (!host.CreateEx(0, nullptr, "bench", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr, nullptr)) {
    std::fprintf(stderr, "no host window\n");
    return 1;
  }

  // ---- loading ----
  std::vector<double> gridMs, plainMs, keptMs, layerMs, makeMs;
  for (int round = 0; round < rounds; ++round) {
    {
      Grids grids(host, 2, 3);
      const auto start = bench::Clock::now();
      if (!grids.Load(host, files)) {
        std::fprintf(stderr, "the load did not finish\n");
        return 1;
      }
      gridMs.push_back(bench::MsSince(start));
      makeMs.push_back(grids.makeMs);
    }
    const auto start = bench::Clock::now();
    for (int i = 0; i < files.GetSize(); ++i) {
      CDicomImage image;
      if (!image.OpenFile(files[i]) ||
          (!image.IsPixelLoaded() && !image.PixelReload(image.GetCurrentFrame()))) {
        std::fprintf(stderr, "radix cannot read %s\n", files[i].GetString());
        return 1;
      }
    }
    plainMs.push_back(bench::MsSince(start));
    // The same keeping every image, as the boxes do: fresh memory for each one.
    const auto kept = bench::Clock::now();
    {
      std::vector<std::unique_ptr<CDicomImage>> images;
      for (int i = 0; i < files.GetSize(); ++i) {
        images.push_back(std::make_unique<CDicomImage>());
        images.back()->OpenFile(files[i]);
        if (!images.back()->IsPixelLoaded()) images.back()->PixelReload(images.back()->GetCurrentFrame());
      }
      keptMs.push_back(bench::MsSince(kept));
    }
    const auto layer = bench::Clock::now();
    for (int i = 0; i < files.GetSize(); ++i) {
      CDcmImage image;
      image.OpenFile(files[i]);
    }
    layerMs.push_back(bench::MsSince(layer));
  }
  const double grid = bench::Median(gridMs), plain = bench::Median(plainMs);
  std::printf(
      "load %d CT images of %dx%d into a strip linked to a 2x3 main grid until 4034: %.1f ms; radix "
      "open+decode "
      "in a plain loop: %.1f ms; ratio %.2f (goal <= 1.1)\n",
      count, size, size, grid, plain, grid / plain);
  std::printf(
      "  of which making the %d + 6 boxes before the loader starts %.1f ms; the image layer opening the "
      "files as the loader does, on one thread: %.1f ms\n",
      count, bench::Median(makeMs), bench::Median(layerMs));
  std::printf("  radix open+decode keeping every image as the boxes do: %.1f ms, ratio %.2f\n",
              bench::Median(keptMs), grid / bench::Median(keptMs));

  // ---- a page scroll of a 4 x 6 main grid ----
  Grids grids(host, 4, 6);
  if (!grids.Load(host, files)) return 1;
  CImageBoxGrid& main = grids.main;
  ui::UpdateWindowTree(host.m_hWnd);
  CRect cell;
  main.GetBox(0)->GetClientRect(&cell);
  const int page = 24;
  const int pages = std::max(1, std::min(20, count / page - 1));
  CClientDC screen(&host);
  CDC memory;
  memory.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, cell.Width(), cell.Height());
  CBitmap* old = memory.SelectObject(&bitmap);
  std::vector<double> scrollMs, drawMs;
  for (int round = 0; round < rounds; ++round) {
    for (int p = 0; p < pages; ++p) {
      const int first = (p + 1) * page;
      auto start = bench::Clock::now();
      main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, first), 0);
      ui::UpdateWindowTree(host.m_hWnd);
      scrollMs.push_back(bench::MsSince(start));
      // The same images drawn by the imaging library, fitted into the box's size.
      start = bench::Clock::now();
      for (int i = 0; i < page; ++i) {
        CDicomImage* dicom = main.GetBox(i)->GetImage()->GetDicomImage();
        CImageParam param;
        const int side = std::min(cell.Width(), cell.Height());
        const CRect rect((cell.Width() - side) / 2, (cell.Height() - side) / 2, (cell.Width() + side) / 2,
                         (cell.Height() + side) / 2);
        param.m_rcDisplay = rect;
        memory.FillSolidRect(&cell, RGB(0, 0, 0));
        dicom->ShowImage(&memory, &rect, &param);
      }
      drawMs.push_back(bench::MsSince(start));
    }
    main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    ui::UpdateWindowTree(host.m_hWnd);
  }
  // Where the difference goes: the same scrolls with the boxes' corner texts off.
  std::vector<double> bareMs;
  for (int i = 0; i < main.GetBoxCount(); ++i) {
    main.GetBox(i)->ShowImageInfo(FALSE);
    main.GetBox(i)->SetShowPatientInfo(FALSE);
  }
  for (int round = 0; round < rounds; ++round) {
    for (int p = 0; p < pages; ++p) {
      const auto start = bench::Clock::now();
      main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, (p + 1) * page), 0);
      ui::UpdateWindowTree(host.m_hWnd);
      bareMs.push_back(bench::MsSince(start));
    }
    main.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    ui::UpdateWindowTree(host.m_hWnd);
  }
  memory.SelectObject(old);
  const double scroll = bench::Median(scrollMs), draw = bench::Median(drawMs);
  std::printf(
      "page scroll of a 4x6 main grid (%dx%d boxes): %.2f ms; radix drawing the same 24 images into pictures "
      "of "
      "the boxes' size: %.2f ms; ratio %.2f (goal <= 1.3)\n",
      cell.Width(), cell.Height(), scroll, draw, scroll / draw);
  std::printf("  the same scroll with the boxes' patient and image texts off: %.2f ms, ratio %.2f\n",
              bench::Median(bareMs), bench::Median(bareMs) / draw);
  host.DestroyWindow();
  return 0;
}
