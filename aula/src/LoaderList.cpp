/*
 * Starts loader threads and keeps their objects until the threads have ended, with one mutex
 * guarding the list. StopAndJoin sets a flag that nothing clears again, so a stopped list starts
 * no more loaders.
 */
#include <aula/LoaderList.h>

#include <base/Sync.h>

#include <algorithm>

namespace {
bool HasEnded(CWinThread* thread) { return WaitForSingleObject(thread->m_hThread, 0) == WAIT_OBJECT_0; }
}  // namespace

BOOL CLoaderList::Start(AFX_THREADPROC fn, LPVOID param) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stopping) return FALSE;
  // Kept after it ends, so that its handle can be waited for.
  CWinThread* thread = AfxBeginThread(fn, param, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) return FALSE;
  // Must be set while the thread is still suspended: a quick loader could otherwise end and delete
  // its object while the list still points to it.
  thread->m_bAutoDelete = FALSE;
  m_threads.push_back(thread);
  thread->ResumeThread();
  return TRUE;
}

void CLoaderList::RemoveFinished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A partition keeps the ended pointers whole behind the running ones, so that they can be
  // deleted.
  auto ended =
      std::stable_partition(m_threads.begin(), m_threads.end(), [](CWinThread* t) { return !HasEnded(t); });
  for (auto it = ended; it != m_threads.end(); ++it) delete *it;
  m_threads.erase(ended, m_threads.end());
}

void CLoaderList::StopAndJoin(const std::function<void()>& whileWaiting) {
  std::vector<CWinThread*> threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    // Taken out under the lock but waited for outside it, so that whileWaiting may call the list
    // without a deadlock.
    threads.swap(m_threads);
  }
  for (CWinThread* thread : threads) {
    // An INFINITE wait does not time out, so an empty whileWaiting is not called.
    while (WaitForSingleObject(thread->m_hThread, whileWaiting ? 10 : INFINITE) == WAIT_TIMEOUT)
      whileWaiting();
    delete thread;
  }
}

int CLoaderList::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return (int)m_threads.size();
}
