// Lumen's study store: (1) opening a local folder of CT images, time to the first image decoded
// and to every image opened through the image pool (one worker: read and pixels decoded), beside
// a plain DCMTK loop doing the same work on the same files (loadFile and DicomImage); (2) the
// download pool fetching files from a loopback HTTP server with 8 workers, beside curl fetching
// the same list with 8 parallel transfers, taking turns for LUMEN_BENCH_ROUNDS rounds (5). Same
// machine, same run.
//
// LUMEN_BENCH_IMAGES (1000), LUMEN_BENCH_SIZE (512, the CT side), LUMEN_BENCH_FILES (1000),
// LUMEN_BENCH_KIB (512), LUMEN_BENCH_ROUNDS (5) change the amounts.
#include "BenchSupport.h"

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetManager.h>
#include <store/VqNetServer.h>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

namespace {

using bench::Clock;

void OpenFolder() {
  int count = bench::EnvInt("LUMEN_BENCH_IMAGES", 1000);
  int size = bench::EnvInt("LUMEN_BENCH_SIZE", 512);
  suitetest::TempFolder folder("lumen-bench-ct");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, uint16_t(size));
    char name[32];
    snprintf(name, sizeof name, "3_%d_1.dcm", i + 1);
    paths.push_back(folder / name);
    radix_test::WriteNative(paths.back(), spec);
  }
  // Reference: DCMTK does the same work as an image opened here, in a plain loop: reads the file
  // and decodes its pixels (DicomImage, the modality values of the frame in memory). loadFile
  // alone would leave every value above 4096 bytes, the pixel data among them, on the disk.
  Clock::time_point start = Clock::now();
  size_t loaded = 0;
  for (const std::string& path : paths) {
    DcmFileFormat file;
    if (!file.loadFile(path.c_str()).good()) continue;
    DicomImage image(&file, EXS_Unknown);
    if (image.getStatus() == EIS_Normal && image.getInterData() && image.getInterData()->getData()) ++loaded;
  }
  double dcmtk = bench::SecondsSince(start);

  CStoreManager manager;
  start = Clock::now();
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  double listed = bench::SecondsSince(start);
  CDicomImage* first = study ? study->GetImageAt(0)->GetDicomImage(0, 1) : nullptr;
  double firstShown = bench::SecondsSince(start);
  int opened = 0;
  if (study) {
    for (int i = 1; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(0, 1);
    for (;;) {
      opened = 0;
      for (int i = 0; i < study->GetImageCount(); ++i) opened += study->GetImageAt(i)->GetStatus() == 1000;
      if (opened == study->GetImageCount() || bench::SecondsSince(start) > 600) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  double all = bench::SecondsSince(start);
  printf("local folder of %d CT images %dx%d (%zu read and decoded by DCMTK)\n", count, size, size, loaded);
  printf("  DCMTK loadFile + DicomImage loop %7.3f s\n", dcmtk);
  printf("  Lumen: all images listed        %8.3f s\n", listed);
  printf("  Lumen: first image decoded      %8.3f s  (%s)  %.1f%% of the DCMTK loop\n", firstShown,
         first ? "shown" : "FAILED", 100.0 * firstShown / dcmtk);
  printf("  Lumen: every image opened       %8.3f s  (%d opened)  %.2f x the DCMTK loop\n", all, opened,
         all / dcmtk);
  manager.RemoveAllStudy();
}

bool SameSizes(const std::string& folder, int count, size_t bytes) {
  for (int i = 0; i < count; ++i) {
    struct stat st;
    if (stat((folder + "/" + std::to_string(i) + ".dcm").c_str(), &st) != 0 || size_t(st.st_size) != bytes)
      return false;
  }
  return true;
}

// curl with 8 parallel transfers over the list; its seconds, or a negative number when a file is
// missing or of the wrong size.
double CurlRound(const suitetest::FileHttpServer& server, int count, size_t bytes) {
  suitetest::TempFolder curlOut("lumen-bench-curl");
  std::string config = curlOut / "list.cfg";
  {
    std::ofstream list(config);
    for (int i = 0; i < count; ++i)
      list << "url = \"" << server.Url("/" + std::to_string(i) + ".dcm") << "\"\noutput = \""
           << curlOut / (std::to_string(i) + ".dcm") << "\"\n";
  }
  Clock::time_point start = Clock::now();
  int status =
      suitetest::RunQuiet({"/usr/bin/curl", "-s", "--parallel", "--parallel-max", "8", "-K", config});
  double seconds = bench::SecondsSince(start);
  return status == 0 && SameSizes(curlOut.path(), count, bytes) ? seconds : -1;
}

// The download pool with 8 workers, one item per image, as the viewer fetches a study.
double PoolRound(const suitetest::FileHttpServer& server, int count, size_t bytes) {
  suitetest::TempFolder poolOut("lumen-bench-pool");
  CVqNetManager pool;
  pool.Start(8);
  CVqNetServer net;
  std::vector<std::unique_ptr<CStoreImage>> images;
  std::vector<std::unique_ptr<CVqNetHttp>> items;
  for (int i = 0; i < count; ++i) {
    images.emplace_back(new CStoreImage);
    images.back()->SetLocalFilePath((poolOut / (std::to_string(i) + ".dcm")).c_str());
    images.back()->SetRemoteFilePath(server.Url("/" + std::to_string(i) + ".dcm").c_str());
    images.back()->SetStatus(0);
    items.emplace_back(new CVqNetHttp(&net, images.back().get()));
  }
  Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) pool.AddWork(items[size_t(i)].get(), 1, i < 1 ? 0 : i <= 10 ? 1 : 2);
  while (pool.GetPendingCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  double seconds = bench::SecondsSince(start);
  pool.Stop();
  int done = 0;
  for (auto& image : images) done += image->GetStatus() == 100;
  return done == count && SameSizes(poolOut.path(), count, bytes) ? seconds : -1;
}

void FetchPool() {
  int count = bench::EnvInt("LUMEN_BENCH_FILES", 1000);
  size_t bytes = size_t(bench::EnvInt("LUMEN_BENCH_KIB", 512)) * 1024;
  int rounds = bench::EnvInt("LUMEN_BENCH_ROUNDS", 5);
  suitetest::TempFolder served("lumen-bench-served");
  std::string body = suitetest::PatternBytes(bytes, 3);
  for (int i = 0; i < count; ++i) suitetest::WriteFile(served / (std::to_string(i) + ".dcm"), body);
  suitetest::FileHttpServer server(served.path());
  double mib = double(bytes) * count / 1048576.0;

  // The two take turns, so a busy moment of the machine falls on both alike.
  std::vector<double> curl, ours, ratios;
  bool ok = true;
  for (int r = 0; r < rounds; ++r) {
    double c = CurlRound(server, count, bytes);
    double p = PoolRound(server, count, bytes);
    ok = ok && c > 0 && p > 0;
    if (c <= 0 || p <= 0) continue;
    curl.push_back(c);
    ours.push_back(p);
    ratios.push_back(c / p);
  }
  printf(
      "download pool: %d files of %zu KiB from a loopback HTTP server, 8 at a time, %d rounds each "
      "(taking turns)\n",
      count, bytes / 1024, rounds);
  if (curl.empty()) {
    printf("  FAILED\n");
    return;
  }
  double curlBest = *std::min_element(curl.begin(), curl.end());
  double oursBest = *std::min_element(ours.begin(), ours.end());
  printf("  curl --parallel --parallel-max 8  median %7.3f s  best %7.3f s  %8.1f MiB/s at best  %s\n",
         bench::Median(curl), curlBest, mib / curlBest, ok ? "ok" : "FAILED");
  printf("  Lumen download pool, 8 workers    median %7.3f s  best %7.3f s  %8.1f MiB/s at best  %s\n",
         bench::Median(ours), oursBest, mib / oursBest, ok ? "ok" : "FAILED");
  printf(
      "  throughput: %.2f of curl, median of the rounds' ratios (worst round %.2f; best against best "
      "%.2f); goal at least 0.9\n",
      bench::Median(ratios), *std::min_element(ratios.begin(), ratios.end()), curlBest / oursBest);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "open") OpenFolder();
  if (only.empty() || only == "pool") FetchPool();
  return 0;
}
