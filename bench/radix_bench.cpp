// The viewer's imaging library beside references measured in the same run, drawn as users see
// it (smoothing on), each reference given the same threads as ours:
//   open + decode + window + draw of a 512 x 512 CT slice at 1:1  vs  DCMTK's DicomImage open,
//   window and getOutputData of the same file (no scaling at 1:1, so none on either side);
//   the same at 1.5x into a 768 x 768 view  vs  DCMTK's open, window, createScaledImage with
//   bilinear interpolation and getOutputData;
//   the window level alone on a 512 x 512 16-bit slice (table rebuilt for a new window each
//   time)  vs  a plain loop through a 64K-entry table, on the pool's threads and on one;
//   a 300-slice series (native, then JPEG-LS) decoded on all threads and then every slice drawn
//   at 1.5x in turn, as a view shows it  vs  DCMTK's decode of the slices on as many threads and
//   then createScaledImage of each in turn; and every slice decoded and drawn with a slice to a
//   thread on both sides (the goal: within 1.2 times DCMTK);
//   opening the JPEG-LS series on the pool's threads  vs  on one.
// The pool's threads follow the process's CPU affinity (taskset -c 0,1 gives two).
// RADIX_BENCH_SLICES sets the series length (300).
#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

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

// DCMTK's way of showing a slice at `size` x `size` (the image's own size: no scaling).
void DcmtkShow(const char* path, int size) {
  DicomImage image(path);
  image.setWindow(40, 400);
  if (size == int(image.getWidth())) {
    const void* out = image.getOutputData(8);
    g_sink += out ? static_cast<const unsigned char*>(out)[1000] : 0;
    return;
  }
  // 3: bilinear, the kind of smoothing the viewer draws with.
  DicomImage* scaled =
      image.createScaledImage(static_cast<unsigned long>(size), static_cast<unsigned long>(size), 3);
  if (!scaled) return;
  const void* out = scaled->getOutputData(8);
  g_sink += out ? static_cast<const unsigned char*>(out)[1000] : 0;
  delete scaled;
}

// `count` works shared over `threads` threads, each taking the next as it comes free.
void Shared(size_t count, size_t threads, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> others;
  for (size_t t = 1; t < threads; ++t) others.emplace_back(run);
  run();
  for (auto& t : others) t.join();
}

size_t AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? size_t(CPU_COUNT(&set)) : 0;
}

}  // namespace

int main() {
  DJDecoderRegistration::registerCodecs();
  DJLSDecoderRegistration::registerCodecs();
  DcmRLEDecoderRegistration::registerCodecs();
  const size_t threads = radix::Parallelism();
  std::printf("pool threads %zu (CPUs the process may run on: %zu, machine: %u)\n", threads, AffinityCpus(),
              std::thread::hardware_concurrency());

  const std::string dir = NewFolder("bench");
  ImageSpec ct = CtSlice(5, 512);
  const std::string slice = dir + "/ct.dcm";
  WriteNative(slice, ct);

  // ---- one slice: open + decode + window + draw, at 1:1 and at 1.5x ----
  gdi::Surface surface(768, 768);
  HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, 768, 768});
  CDC dc;
  dc.Attach(hdc);
  CImageParam param;
  param.m_nWindowCenter = 40;
  param.m_nWindowWidth = 400;
  param.m_nInterpolate = 1;  // as users draw
  for (const int size : {512, 768}) {
    const CRect rect(0, 0, size, size);
    param.m_fScale = float(size) / 512;
    param.m_nCenterX = size / 2;
    param.m_nCenterY = size / 2;
    const auto [ours, dcmtk] = BestInTurn(
        9, 40,
        [&] {
          CDicomImage image;
          image.OpenFile(slice.c_str());
          image.ShowImage(&dc, &rect, &param);
        },
        [&] { DcmtkShow(slice.c_str(), size); });
    std::printf(
        "open+decode+window+draw 512x512 CT at %.1fx, smoothing on: radix %.3f ms, DCMTK open+window+%s %.3f "
        "ms, "
        "ratio %.2f (goal <= 1.1)\n",
        param.m_fScale, ours * 1e3,
        size == 512 ? "getOutputData" : "createScaledImage(bilinear)+getOutputData", dcmtk * 1e3,
        ours / dcmtk);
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
    radix::SetParallelism(1);
    const double drawOne = Best(5, 40, [&] {
      param.m_nWindowCenter = 40 + (w++ % 50);
      image.ShowImage(&dc, &rect, &param);
    });
    radix::SetParallelism(threads);
    std::printf(
        "  of which open+decode %.3f ms, window+draw %dx%d into the DC %.3f ms (%.3f ms on one thread)\n",
        open * 1e3, size, size, draw * 1e3, drawOne * 1e3);
    param.m_nWindowCenter = 40;
  }

  // ---- window level alone ----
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
  auto windowLevel = [&] {
    radix::GreyPipeline p = radix::DefaultPipeline(attributes, frame);
    p.center = 40 + (step++ % 50);
    p.width = 400;
    lut.Prepare(p, frame.minValue, frame.maxValue);
    lut.Apply(frame, out.data());
    g_sink += out[777];
  };
  const auto [table, plain] = BestInTurn(15, 200, windowLevel, [&] {
    PlainTableLoop(in, full.data(), out.data(), n);
    g_sink += out[777];
  });
  radix::SetParallelism(1);
  const double tableOne = Best(15, 200, windowLevel);
  radix::SetParallelism(threads);
  std::printf(
      "window level 512x512 16-bit, table rebuilt each time: radix %.1f us on %zu threads (%.2f Gpix/s), "
      "%.1f us "
      "on one (%.2f Gpix/s); plain 64K-table loop on one thread %.1f us (%.2f Gpix/s); speed-up on one "
      "thread "
      "%.2f (goal >= 2, >= 2 Gpix/s)\n",
      table * 1e6, threads, n / table / 1e9, tableOne * 1e6, n / tableOne / 1e9, plain * 1e6, n / plain / 1e9,
      plain / tableOne);

  // ---- a series: decoded, every slice drawn at 1.5x ----
  const char* env = std::getenv("RADIX_BENCH_SLICES");
  const int slices = env ? std::max(1, std::atoi(env)) : 300;
  std::vector<CString> natives, packed;
  std::string study, series, why;
  const auto g0 = Clock::now();
  for (int i = 0; i < slices; ++i) {
    ImageSpec s = CtSlice(i, 512);
    s.studyUid = study, s.seriesUid = series;
    const std::string native = dir + "/n" + std::to_string(i) + ".dcm",
                      ls = dir + "/ls" + std::to_string(i) + ".dcm";
    WriteNative(native, s);
    study = s.studyUid, series = s.seriesUid;
    if (!Convert(native, ls, "jpegls", why)) {
      std::fprintf(stderr, "series not written: %s\n", why.c_str());
      return 1;
    }
    natives.push_back(native.c_str());
    packed.push_back(ls.c_str());
  }
  std::printf("(series of %d slices written, native and JPEG-LS, in %.1f s)\n", slices,
              std::chrono::duration<double>(Clock::now() - g0).count());
  const CRect view(0, 0, 768, 768);
  param.m_fScale = 1.5f;
  param.m_nCenterX = param.m_nCenterY = 384;
  std::vector<std::unique_ptr<CDicomImage>> images;
  // Each worker thread draws into a picture of its own.
  struct Picture {
    gdi::Surface surface{768, 768};
    HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, 768, 768});
    CDC dc;
    Picture() { dc.Attach(hdc); }
    ~Picture() {
      dc.Detach();
      gdi::ReleaseSurfaceDC(hdc);
    }
  };
  for (const auto& [name, paths] : {std::make_pair("native", &natives), std::make_pair("JPEG-LS", &packed)}) {
    // As a view shows a series: all slices decoded on every thread, then drawn one after the
    // other (each draw shares its rows over the pool; DCMTK's scaling has no threads of its own).
    std::vector<std::unique_ptr<DicomImage>> decoded(paths->size());
    const auto [ours, dcmtk] = BestInTurn(
        3, 1,
        [&] {
          CDicomImage::OpenSeries(*paths, images);
          for (auto& image : images)
            if (image) image->ShowImage(&dc, &view, &param);
        },
        [&] {
          Shared(paths->size(), threads, [&](size_t i) {
            decoded[i] = std::make_unique<DicomImage>((*paths)[i].GetString());
            decoded[i]->setWindow(40, 400);
          });
          for (auto& image : decoded) {
            DicomImage* scaled = image->createScaledImage(768ul, 768ul, 3);
            const void* out = scaled ? scaled->getOutputData(8) : nullptr;
            g_sink += out ? static_cast<const unsigned char*>(out)[1000] : 0;
            delete scaled;
          }
          for (auto& image : decoded) image.reset();
        });
    std::printf(
        "%d-slice %s series decoded on %zu threads, then each slice drawn at 1.5x in turn, smoothing on: "
        "radix %.0f "
        "ms, DCMTK decode (as many threads)+createScaledImage(bilinear)+getOutputData %.0f ms, ratio %.2f\n",
        slices, name, threads, ours * 1e3, dcmtk * 1e3, ours / dcmtk);
    // Throughput: every slice decoded and drawn at once, a slice to a thread on both sides.
    const auto [oursAll, dcmtkAll] = BestInTurn(
        3, 1,
        [&] {
          CDicomImage::OpenSeries(*paths, images);
          radix::ParallelFor(images.size(), 1, [&](size_t begin, size_t end) {
            static thread_local Picture picture;
            for (size_t i = begin; i < end; ++i)
              if (images[i]) images[i]->ShowImage(&picture.dc, &view, &param);
          });
        },
        [&] { Shared(paths->size(), threads, [&](size_t i) { DcmtkShow((*paths)[i].GetString(), 768); }); });
    std::printf(
        "  decoded and drawn a slice to a thread on both sides: radix %.0f ms, DCMTK %.0f ms, ratio %.2f "
        "(goal <= "
        "1.2)\n",
        oursAll * 1e3, dcmtkAll * 1e3, oursAll / dcmtkAll);
  }
  images.clear();

  // ---- series decoding on the pool and on one thread ----
  const double all = Best(3, 1, [&] { CDicomImage::OpenSeries(packed, images); });
  const int opened = CDicomImage::OpenSeries(packed, images);
  radix::SetParallelism(1);
  const double one = Best(3, 1, [&] { CDicomImage::OpenSeries(packed, images); });
  radix::SetParallelism(threads);
  std::printf(
      "open+decode %d-slice JPEG-LS series: %zu threads %.0f ms, one thread %.0f ms, speed-up %.2f "
      "(%d opened)\n",
      slices, threads, all * 1e3, one * 1e3, one / all, opened);
  dc.Detach();
  gdi::ReleaseSurfaceDC(hdc);
  return 0;
}
