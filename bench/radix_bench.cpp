// The viewer's imaging library beside references measured in the same run:
//   open + decode + window + draw of a 512 x 512 CT slice  vs  DCMTK's DicomImage open, window
//   and getOutputData of the same file;
//   the window level alone on a 512 x 512 16-bit slice (table rebuilt for a new window each
//   time)  vs  a plain loop through a 64K-entry table;
//   opening a 300-slice JPEG-LS series on all cores  vs  on one core.
// RADIX_BENCH_SLICES sets the series length (300).
#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;
using Clock = std::chrono::steady_clock;

namespace {

// Best of `rounds` runs of `repeat` calls, in seconds per call.
double Best(int rounds, int repeat, const std::function<void()>& work) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < repeat; ++i) work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / repeat);
  }
  return best;
}

// The best of `rounds` rounds of each of two works, the rounds taken in turn (a b a b ...), so
// that both see the same load of a shared machine.
std::pair<double, double> BestInTurn(int rounds, int repeat, const std::function<void()>& a,
                                     const std::function<void()>& b) {
  double bestA = 1e30, bestB = 1e30;
  for (int r = 0; r < rounds; ++r) {
    bestA = std::min(bestA, Best(1, repeat, a));
    bestB = std::min(bestB, Best(1, repeat, b));
  }
  return {bestA, bestB};
}

volatile unsigned g_sink = 0;

// The reference loop with its pointers as parameters: a byte store may alias anything reached
// through a reference or a closure, which would make the compiler reload them every pixel.
__attribute__((noinline)) void PlainTableLoop(const uint16_t* in, const uint8_t* table, uint8_t* out,
                                              size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

}  // namespace

int main() {
  const std::string dir = NewFolder("bench");
  ImageSpec ct = CtSlice(5, 512);
  const std::string slice = dir + "/ct.dcm";
  WriteNative(slice, ct);

  // ---- open + decode + window + draw ----
  gdi::Surface surface(512, 512);
  HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, 512, 512});
  CDC dc;
  dc.Attach(hdc);
  const CRect rect(0, 0, 512, 512);
  CImageParam param;
  param.m_nWindowCenter = 40;
  param.m_nWindowWidth = 400;
  param.m_nInterpolate = 0;
  const auto [ours, dcmtk] = BestInTurn(
      9, 40,
      [&] {
        CDicomImage image;
        image.OpenFile(slice.c_str());
        image.ShowImage(&dc, &rect, &param);
      },
      [&] {
        DicomImage image(slice.c_str());
        image.setWindow(40, 400);
        const void* out = image.getOutputData(8);
        g_sink += out ? static_cast<const unsigned char*>(out)[1000] : 0;
      });
  std::printf(
      "open+decode+window+draw 512x512 CT: radix %.3f ms, DCMTK open+window+getOutputData %.3f ms, "
      "ratio %.2f (goal <= 1.1)\n",
      ours * 1e3, dcmtk * 1e3, ours / dcmtk);
  {
    // Where the time goes: opening and decoding, drawing at a new window each time.
    const double open = Best(5, 40, [&] {
      CDicomImage image;
      image.OpenFile(slice.c_str());
    });
    CDicomImage image;
    image.OpenFile(slice.c_str());
    int w = 0;
    const double draw = Best(5, 40, [&] {
      param.m_nWindowCenter = 40 + (w++ % 50);
      image.ShowImage(&dc, &rect, &param);
    });
    const size_t threads = radix::Parallelism();
    radix::SetParallelism(1);
    const double drawOne = Best(5, 40, [&] {
      param.m_nWindowCenter = 40 + (w++ % 50);
      image.ShowImage(&dc, &rect, &param);
    });
    radix::SetParallelism(threads);
    std::printf("  of which open+decode %.3f ms, window+draw into the DC %.3f ms (%.3f ms on one thread)\n",
                open * 1e3, draw * 1e3, drawOne * 1e3);
    param.m_nWindowCenter = 40;
  }
  dc.Detach();
  gdi::ReleaseSurfaceDC(hdc);

  // ---- window level alone ----
  CDicomImage image;
  image.OpenFile(slice.c_str());
  radix::ImageAttributes attributes;
  radix::DecodedFrame frame;
  {
    DcmFileFormat file;
    file.loadFile(slice.c_str());
    std::string why;
    radix::ReadImageAttributes(*file.getDataset(), 0, attributes, why);
    radix::DecodeFrame(*file.getDataset(), attributes, 0, frame, why);
  }
  std::vector<uint8_t> out(frame.PixelCount());
  radix::GreyLut lut;
  int step = 0;
  std::vector<uint8_t> full(65536);
  for (int v = 0; v < 65536; ++v) full[size_t(v)] = radix::WindowLevel(int16_t(v) - 1024.0, 40, 400);
  const auto* in = reinterpret_cast<const uint16_t*>(frame.samples.data());
  const size_t n = frame.PixelCount();
  const auto [table, plain] = BestInTurn(
      15, 200,
      [&] {
        radix::GreyPipeline p = radix::DefaultPipeline(attributes, frame);
        p.center = 40 + (step++ % 50);
        p.width = 400;
        lut.Prepare(p, frame.minValue, frame.maxValue);
        lut.Apply(frame, out.data());
        g_sink += out[777];
      },
      [&] {
        PlainTableLoop(in, full.data(), out.data(), n);
        g_sink += out[777];
      });
  std::printf(
      "window level 512x512 16-bit: radix %.1f us (%.2f Gpix/s, %zu threads, table rebuilt each time), "
      "plain 64K-table loop %.1f us (%.2f Gpix/s), speed-up %.2f (goal >= 2, >= 2 Gpix/s)\n",
      table * 1e6, n / table / 1e9, radix::Parallelism(), plain * 1e6, n / plain / 1e9, plain / table);

  // ---- series decoding ----
  const char* env = std::getenv("RADIX_BENCH_SLICES");
  const int slices = env ? std::max(1, std::atoi(env)) : 300;
  std::vector<CString> paths;
  std::string study, series, why;
  const auto g0 = Clock::now();
  for (int i = 0; i < slices; ++i) {
    ImageSpec s = CtSlice(i, 512);
    s.studyUid = study, s.seriesUid = series;
    const std::string native = dir + "/n.dcm", packed = dir + "/ls" + std::to_string(i) + ".dcm";
    WriteNative(native, s);
    study = s.studyUid, series = s.seriesUid;
    if (!Convert(native, packed, "jpegls", why)) {
      std::fprintf(stderr, "series not written: %s\n", why.c_str());
      return 1;
    }
    paths.push_back(packed.c_str());
  }
  std::printf("(series of %d JPEG-LS slices written in %.1f s)\n", slices,
              std::chrono::duration<double>(Clock::now() - g0).count());
  std::vector<std::unique_ptr<CDicomImage>> images;
  const size_t threads = radix::Parallelism();
  const double all = Best(3, 1, [&] { CDicomImage::OpenSeries(paths, images); });
  const int opened = CDicomImage::OpenSeries(paths, images);
  radix::SetParallelism(1);
  const double one = Best(3, 1, [&] { CDicomImage::OpenSeries(paths, images); });
  radix::SetParallelism(threads);
  std::printf(
      "open+decode %d-slice JPEG-LS series: %zu threads %.0f ms, one thread %.0f ms, speed-up %.2f "
      "(%d opened)\n",
      slices, threads, all * 1e3, one * 1e3, one / all, opened);
  return 0;
}
