// Lumen's study store: (1) opening a local folder of CT images, time to the first image decoded
// and to every image opened through the image pool, beside a plain DCMTK loadFile loop over the
// same files; (2) the download pool fetching files from a loopback HTTP server with 8 workers,
// beside curl fetching the same list with 8 parallel transfers. Same machine, same run.
//
// LUMEN_BENCH_IMAGES (1000), LUMEN_BENCH_SIZE (512, the CT side), LUMEN_BENCH_FILES (1000),
// LUMEN_BENCH_KIB (512) change the amounts.
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetManager.h>
#include <store/VqNetServer.h>

#include <dcmtk/dcmdata/dcfilefo.h>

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

#include "BenchTiming.h"

namespace {

using bench::Clock;
using bench::Env;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void OpenFolder() {
  int count = Env("LUMEN_BENCH_IMAGES", 1000);
  int size = Env("LUMEN_BENCH_SIZE", 512);
  suitetest::TempFolder folder("lumen-bench-ct");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i, uint16_t(size));
    char name[32];
    snprintf(name, sizeof name, "3_%d_1.dcm", i + 1);
    paths.push_back(folder / name);
    radix_test::WriteNative(paths.back(), spec);
  }
  // Reference: DCMTK reads every file (its pixel data too) in a plain loop.
  Clock::time_point start = Clock::now();
  size_t loaded = 0;
  for (const std::string& path : paths) {
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).good()) ++loaded;
  }
  double dcmtk = Since(start);

  CStoreManager manager;
  start = Clock::now();
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  double listed = Since(start);
  CDicomImage* first = study ? study->GetImageAt(0)->GetDicomImage(0, 1) : nullptr;
  double firstShown = Since(start);
  int opened = 0;
  if (study) {
    for (int i = 1; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(0, 1);
    for (;;) {
      opened = 0;
      for (int i = 0; i < study->GetImageCount(); ++i) opened += study->GetImageAt(i)->GetStatus() == 1000;
      if (opened == study->GetImageCount() || Since(start) > 600) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  double all = Since(start);
  printf("local folder of %d CT images %dx%d (%zu read by DCMTK)\n", count, size, size, loaded);
  printf("  DCMTK loadFile loop             %8.3f s\n", dcmtk);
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

void FetchPool() {
  int count = Env("LUMEN_BENCH_FILES", 1000);
  size_t bytes = size_t(Env("LUMEN_BENCH_KIB", 512)) * 1024;
  suitetest::TempFolder served("lumen-bench-served");
  std::string body = suitetest::PatternBytes(bytes, 3);
  for (int i = 0; i < count; ++i) suitetest::WriteFile(served / (std::to_string(i) + ".dcm"), body);
  suitetest::FileHttpServer server(served.path());
  double mib = double(bytes) * count / 1048576.0;

  // curl with 8 parallel transfers over the same list.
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
  double curl = Since(start);
  bool curlOk = status == 0 && SameSizes(curlOut.path(), count, bytes);

  // The download pool with 8 workers, one item per image.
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
  start = Clock::now();
  for (int i = 0; i < count; ++i) pool.AddWork(items[size_t(i)].get(), 1, i < 1 ? 0 : i <= 10 ? 1 : 2);
  while (pool.GetPendingCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  double ours = Since(start);
  pool.Stop();
  int done = 0;
  for (auto& image : images) done += image->GetStatus() == 100;
  bool poolOk = done == count && SameSizes(poolOut.path(), count, bytes);

  printf("download pool: %d files of %zu KiB from a loopback HTTP server, 8 at a time\n", count,
         bytes / 1024);
  printf("  curl --parallel --parallel-max 8 %8.3f s  %8.1f MiB/s  %s\n", curl, mib / curl,
         curlOk ? "ok" : "FAILED");
  printf("  Lumen download pool, 8 workers   %8.3f s  %8.1f MiB/s  %s\n", ours, mib / ours,
         poolOk ? "ok" : "FAILED");
  printf("  throughput: %.2f of curl (goal at least 0.9)\n", curl / ours);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "open") OpenFolder();
  if (only.empty() || only == "pool") FetchPool();
  return 0;
}
