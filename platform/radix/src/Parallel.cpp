// The process's worker threads for the pixel loops and series decoding.
#include <radix/PixelCore.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace radix {
namespace {

thread_local bool t_inWorker = false;

// The CPUs the process may run on (taskset, cgroups' cpusets), not the machine's.
size_t AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return size_t(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

class Pool {
 public:
  static Pool& Get() {
    // Never destroyed: workers may still be parked when static destructors run.
    static Pool* pool = new Pool;
    return *pool;
  }
  size_t Threads() const { return m_threads.load(); }
  void SetThreads(size_t n) { m_threads = std::max<size_t>(1, std::min(n, m_workers.size() + 1)); }
  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
  }

 private:
  Pool() {
    const size_t workers = std::min<size_t>(AllowedCpus(), 16) - 1;
    for (size_t i = 0; i < workers; ++i) {
      m_workers.emplace_back([this] { Run(); });
      m_workers.back().detach();
    }
    m_threads = workers + 1;
  }
  void Run() {
    t_inWorker = true;
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_workers;
  std::atomic<size_t> m_threads{1};
};

}  // namespace

size_t Parallelism() { return Pool::Get().Threads(); }
void SetParallelism(size_t threads) { Pool::Get().SetThreads(threads); }

void ParallelFor(size_t count, size_t minPiece, const std::function<void(size_t, size_t)>& body) {
  if (count == 0) return;
  minPiece = std::max<size_t>(1, minPiece);
  Pool& pool = Pool::Get();
  // A worker waiting for other workers could starve the pool, so nested loops run serially.
  const size_t threads = t_inWorker ? 1 : std::min(pool.Threads(), (count + minPiece - 1) / minPiece);
  if (threads <= 1) {
    body(0, count);
    return;
  }
  // Pieces are claimed as threads come free, so uneven pieces (slices of a series) balance. The
  // caller waits for the pieces, not for the workers: one that wakes late (a busy machine) finds
  // nothing left and never touches `body`.
  struct Shared {
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
  };
  auto shared = std::make_shared<Shared>();
  const size_t piece = std::max(minPiece, count / (threads * 4) + 1);
  const size_t pieces = (count + piece - 1) / piece;
  auto work = [shared, piece, pieces, count, &body] {
    for (;;) {
      const size_t begin = shared->next.fetch_add(piece);
      if (begin >= count) break;
      body(begin, std::min(count, begin + piece));
      if (shared->done.fetch_add(1) + 1 == pieces) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished.notify_all();
      }
    }
  };
  for (size_t i = 1; i < threads; ++i) pool.Post(work);
  work();
  // The last pieces are usually a few microseconds from done: a short wait without sleeping
  // spares the caller a trip through the scheduler.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (shared->done.load() != pieces && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done.load() == pieces; });
}

}  // namespace radix
