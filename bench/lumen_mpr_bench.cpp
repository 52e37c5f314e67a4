// Lumen's reconstruction: one oblique 512 x 512 plane cut from a 512 x 512 x 300 volume of 16-bit
// samples, and the full sagittal stack (512 planes of 512 x 300), each beside a plain
// single-threaded trilinear reslice loop doing the same work in the same run (goal: at most half
// its time). Then the study path: the reconstruction of a 300-slice series and every image of its
// sagittal series handed out by the series' reslice builder.
//
// LUMEN_BENCH_SIZE (512), LUMEN_BENCH_SLICES (300) and LUMEN_BENCH_ROUNDS (9) change the amounts;
// LUMEN_BENCH_THREADS limits the threads of the imaging layer (1: ours on one thread too).
#include <display/MprVolume.h>

#include <radix/CDicomImage.h>
#include <radix/PixelCore.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"

namespace {

using bench::Clock;

double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The reference: the textbook trilinear loop, one sample at a time on one thread.
void PlainReslice(const std::vector<int16_t>& v, int nx, int ny, int nz, const CMprVolume::Plane& p,
                  int16_t* out) {
  for (int j = 0; j < p.rows; ++j)
    for (int i = 0; i < p.columns; ++i) {
      const float x = p.origin[0] + i * p.row[0] + j * p.column[0];
      const float y = p.origin[1] + i * p.row[1] + j * p.column[1];
      const float z = p.origin[2] + i * p.row[2] + j * p.column[2];
      int16_t value = 0;
      if (x >= 0 && y >= 0 && z >= 0 && x <= nx - 1 && y <= ny - 1 && z <= nz - 1) {
        const int x0 = std::min(int(std::floor(x)), nx - 2), y0 = std::min(int(std::floor(y)), ny - 2);
        const int z0 = std::min(int(std::floor(z)), nz - 2);
        const float fx = x - x0, fy = y - y0, fz = z - z0;
        auto at = [&](int a, int b, int c) { return float(v[(size_t(c) * ny + b) * nx + a]); };
        const float c00 = at(x0, y0, z0) * (1 - fx) + at(x0 + 1, y0, z0) * fx;
        const float c10 = at(x0, y0 + 1, z0) * (1 - fx) + at(x0 + 1, y0 + 1, z0) * fx;
        const float c01 = at(x0, y0, z0 + 1) * (1 - fx) + at(x0 + 1, y0, z0 + 1) * fx;
        const float c11 = at(x0, y0 + 1, z0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1, z0 + 1) * fx;
        const float c0 = c00 * (1 - fy) + c10 * fy, c1 = c01 * (1 - fy) + c11 * fy;
        value = int16_t(std::lround(c0 * (1 - fz) + c1 * fz));
      }
      out[size_t(j) * p.columns + i] = value;
    }
}

int MaxDifference(const int16_t* a, const int16_t* b, size_t n) {
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace

int main() {
  const int size = bench::EnvInt("LUMEN_BENCH_SIZE", 512), slices = bench::EnvInt("LUMEN_BENCH_SLICES", 300);
  const int rounds = bench::EnvInt("LUMEN_BENCH_ROUNDS", 9);
  if (const int threads = bench::EnvInt("LUMEN_BENCH_THREADS", 0)) radix::SetParallelism(size_t(threads));
  std::vector<int16_t> samples(size_t(size) * size * slices);
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        samples[(size_t(z) * size + y) * size + x] =
            int16_t(int(800 * std::sin(x * 0.05) * std::cos(y * 0.043) + 3 * z) - 1000 +
                    ((x * 31 + y * 17 + z) & 63));
  CMprVolume volume;
  volume.Assign(size, size, slices, samples.data());
  printf("volume %dx%dx%d of 16-bit samples, %zu threads, %d rounds (medians)\n", size, size, slices,
         radix::Parallelism(), rounds);

  // An oblique plane through the middle, turned 30 degrees about y and 20 degrees about x.
  CMprVolume::Plane oblique;
  const float a = 0.5235988f, b = 0.3490659f;
  const float row[3] = {std::cos(a), 0, std::sin(a) * 0.5f};
  const float column[3] = {0, std::cos(b), std::sin(b) * 0.5f};
  memcpy(oblique.row, row, sizeof row);
  memcpy(oblique.column, column, sizeof column);
  oblique.columns = oblique.rows = size;
  for (int k = 0; k < 3; ++k)
    oblique.origin[k] = float(k == 2 ? slices : size) / 2 - (row[k] + column[k]) * float(size) / 2;
  std::vector<int16_t> ours(size_t(size) * size), plain(ours.size());
  std::vector<double> oursMs, plainMs;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    volume.Reslice(oblique, ours.data());
    oursMs.push_back(bench::MsSince(start));
    start = Clock::now();
    PlainReslice(samples, size, size, slices, oblique, plain.data());
    plainMs.push_back(bench::MsSince(start));
  }
  const double o = Median(oursMs), p = Median(plainMs);
  printf(
      "oblique %dx%d plane:    CMprVolume::Reslice %.2f ms, plain trilinear loop %.2f ms: %.2f of its time "
      "(goal <= 0.50), "
      "largest difference %d\n",
      size, size, o, p, o / p, MaxDifference(ours.data(), plain.data(), ours.size()));

  // The full sagittal stack: plane n through column n, rows along y, the slices downward.
  CMprVolume::Plane sagittal;
  const float srow[3] = {0, 1, 0}, scolumn[3] = {0, 0, -1}, step[3] = {1, 0, 0};
  memcpy(sagittal.row, srow, sizeof srow);
  memcpy(sagittal.column, scolumn, sizeof scolumn);
  sagittal.origin[2] = float(slices - 1);
  sagittal.columns = size, sagittal.rows = slices;
  std::vector<std::vector<int16_t>> stack;
  std::vector<int16_t> plane(size_t(size) * slices);
  std::vector<double> stackMs, plainStackMs;
  int worst = 0;
  const int stackRounds = std::max(1, rounds / 3);
  for (int r = 0; r < stackRounds; ++r) {
    auto start = Clock::now();
    volume.ResliceStack(sagittal, step, size, stack);
    stackMs.push_back(bench::MsSince(start));
    start = Clock::now();
    for (int n = 0; n < size; ++n) {
      CMprVolume::Plane one = sagittal;
      one.origin[0] = float(n);
      PlainReslice(samples, size, size, slices, one, plane.data());
      if (r == 0) worst = std::max(worst, MaxDifference(plane.data(), stack[size_t(n)].data(), plane.size()));
    }
    plainStackMs.push_back(bench::MsSince(start));
  }
  const double s = Median(stackMs), ps = Median(plainStackMs);
  printf(
      "sagittal stack of %d:   CMprVolume::ResliceStack %.1f ms, plain trilinear loop %.1f ms: %.2f of its "
      "time (goal <= 0.50), "
      "largest difference %d\n",
      size, s, ps, s / ps, worst);

  // The study path: a series of parallel slices 1 mm apart with 1 mm pixels (so the stack copies
  // them), its reconstruction, then every sagittal image from the builder.
  {
    CStoreStudy study;
    auto* series = new CStoreSeries;
    study.AddSeries(series, 0);
    CStoreImage blank;
    for (int z = 0; z < slices; ++z) {
      auto* image = new CStoreImage;
      auto* pixels = new unsigned char[size_t(size) * size * 2];
      memcpy(pixels, samples.data() + size_t(z) * size * size, size_t(size) * size * 2);
      image->BuildImage(&blank, pixels, size, size, 16, 1);
      CDicomInfo* info = image->GetDicomImage(1, 1)->GetDicomInfo();
      info->m_strImagePositionPatient.Format("0\\0\\%d", z);
      info->m_strImageOrientationPatient = "1\\0\\0\\0\\1\\0";
      info->m_dPixelSpacing[0] = info->m_dPixelSpacing[1] = 1;
      image->SetSP(z);
      series->AddImage(image, 0, 0);
      study.AddImage(image, 0, 0);
    }
    auto start = Clock::now();
    std::unique_ptr<CStoreStudy> mpr(CStoreManager::BuildStudyMPR(series));
    const double build = bench::MsSince(start);
    if (!mpr) {
      fprintf(stderr, "the reconstruction failed\n");
      return 1;
    }
    CStoreSeries* zy = mpr->GetSeriesAt(2);
    start = Clock::now();
    int built = 0;
    for (int n = 0; n < zy->GetImageCount(); ++n) {
      CStoreImage* image = zy->GetImageAt(n);
      if (image && image->GetDicomImage(1, 1)) ++built;
    }
    const double walk = bench::MsSince(start);
    printf(
        "study path: BuildStudyMPR of %d slices %.0f ms (%d stack images); %d sagittal images through the "
        "builder %.0f ms (%.2f ms each)\n",
        slices, build, mpr->GetSeriesAt(0)->GetImageCount(), built, walk, walk / std::max(1, built));
  }
  return 0;
}
