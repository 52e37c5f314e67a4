// CLoaderList: the image loader threads of one control's grids and the stop flag they watch.
//
// Each control owns one: its grids start their loaders through it, and the control's end stops
// and waits for its own loaders only, so one control going away neither stops another control's
// loads nor forgets threads that still run.
#pragma once

#include <base/Thread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CLoaderList {
 public:
  CLoaderList() = default;
  ~CLoaderList() { StopAndJoin(); }
  CLoaderList(const CLoaderList&) = delete;
  CLoaderList& operator=(const CLoaderList&) = delete;

  // Starts fn(param) on a thread of its own and lists it; FALSE when no thread could be started.
  // Refused while the list is stopping.
  BOOL Start(AFX_THREADPROC fn, LPVOID param);
  // Forgets the threads that have ended (what a new load does before it starts); running ones
  // stay listed, so they are still waited for.
  void RemoveFinished();
  // Sets the stop flag, waits until every listed thread has ended and empties the list. A loader
  // may be sending a window message to the waiting thread: whileWaiting (when given) runs every
  // 10 ms of the wait so that the waiting thread can answer it.
  void StopAndJoin(const std::function<void()>& whileWaiting = nullptr);
  // The stop flag: loaders end their loops when it is set.
  bool IsStopping() const { return m_stopping.load(); }
  int GetCount() const;

 private:
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_mutex;
  std::vector<CWinThread*> m_threads;
};
