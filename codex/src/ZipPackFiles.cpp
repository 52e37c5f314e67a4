#include "ZipPackage.h"

#include <base/Path.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <sys/stat.h>

// Packing on all cores lives apart from the rest of the package code: the exported libraries
// start no threads, so only the programs that pack through this (the vqz tool, the benchmark)
// build it in.

int CZipPackage::AddZipFiles(const std::vector<ZipSource>& files, const std::function<void(size_t)>& added,
                             unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = unsigned(std::min<size_t>(threads, files.size()));
  if (threads <= 1 || !ReadyForAdding()) {
    for (size_t i = 0; i < files.size(); ++i) {
      int result = AddZipFile(files[i].path.c_str(), files[i].name.c_str());
      if (result != 1) return result;
      if (added) added(i);
    }
    return 1;
  }

  // Files are packed on every core, each on its own at the same level as AddZipFile, and
  // written strictly in their order, so the package holds the same bytes as when they are
  // added one after another. Packing runs a few files ahead of writing at most, and only as
  // far as a memory budget allows (one file at a time always goes).
  const size_t count = files.size(), window = size_t(threads) * 2;
  const uint64_t budget = uint64_t(kWorkBufferSize) * 8;
  std::vector<uint64_t> cost(count, 0);
  for (size_t i = 0; i < count; ++i) {
    struct stat st;
    if (stat(base::MapPath(files[i].path.c_str()).c_str(), &st) == 0) cost[i] = uint64_t(st.st_size) * 2;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<PackedFile>> packed(count);
  std::vector<int> results(count, 0);  // 0 while not packed
  size_t next = 0, written = 0;
  uint64_t pending = 0;
  bool stop = false;
  auto pack = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] {
        return stop || next >= count ||
               (next < written + window && (pending == 0 || pending + cost[next] <= budget));
      });
      if (stop || next >= count) return;
      size_t i = next++;
      pending += cost[i];
      guard.unlock();
      std::unique_ptr<PackedFile> file(new (std::nothrow) PackedFile);
      int result = file ? PackFile(files[i].path.c_str(), files[i].name.c_str(), true, false, *file) : -2;
      guard.lock();
      packed[i] = std::move(file);
      results[i] = result;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(pack);
  } catch (const std::system_error&) {
    if (workers.empty()) return AddZipFiles(files, added, 1);  // no thread to be had: one after another
  }
  int result = 1;
  for (size_t i = 0; i < count && result == 1; ++i) {
    std::unique_ptr<PackedFile> file;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return results[i] != 0; });
      file = std::move(packed[i]);
      result = results[i];
    }
    if (result == 1) result = WritePackedFile(*file);
    file.reset();
    {
      std::lock_guard<std::mutex> guard(lock);
      pending -= cost[i];
      ++written;
      stop = result != 1;
    }
    changed.notify_all();
    if (result == 1 && added) added(i);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  return result;
}
