/*
 * Runs Win32-style threads on detached std::thread workers. CreateThread shares one ThreadObject
 * between the worker and the returned handle; once the worker exists, the object's fields change
 * only under the kernel mutex, and the kernel condition announces each step from id known through
 * started to finished. CWinThread builds on that: it creates the thread suspended, stores handle
 * and id, then resumes it, and Entry calls Delete as its last use of the object.
 */
#include <base/Thread.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "KernelObject.h"

namespace {

class ThreadObject : public base::KernelObject {
 public:
  bool IsSignaled() override { return finished; }
  // Nothing is reset here, so a finished thread stays signaled for every later wait.
  bool Take() override { return finished; }

  bool started = false;  // the creator let the thread run
  bool finished = false;
  bool idKnown = false;
  DWORD id = 0;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
};

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>((LONG_PTR)-2);

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE fn, LPVOID param,
                    DWORD flags, LPDWORD threadId) {
  (void)sa, (void)stackSize;
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadObject>();
  state->started = !(flags & CREATE_SUSPENDED);
  try {
    std::thread([state, fn, param] {
      std::unique_lock<std::mutex> lock(base::KernelMutex());
      state->id = GetCurrentThreadId();
      state->idKnown = true;
      base::KernelCondition().notify_all();
      // The predicate also covers a ResumeThread that came first; without CREATE_SUSPENDED it is
      // true at once.
      base::KernelCondition().wait(lock, [&] { return state->started; });
      // Every call here that takes the kernel mutex would block while fn ran if the lock were
      // kept.
      lock.unlock();
      const DWORD code = fn(param);
      lock.lock();
      // Set before finished and under the same lock, so whoever sees finished also sees the final
      // code.
      state->exitCode = code;
      state->finished = true;
      base::KernelCondition().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id must be known before the caller gets it.
    std::unique_lock<std::mutex> lock(base::KernelMutex());
    // A suspended thread gets this far too: the worker publishes its id before it waits for
    // started.
    base::KernelCondition().wait(lock, [&] { return state->idKnown; });
    if (threadId) *threadId = state->id;
  }
  return base::AddHandle(state);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*fn)(void*), void* param,
                         unsigned flags, unsigned* threadId) {
  (void)security;
  DWORD id = 0;
  HANDLE h =
      CreateThread(nullptr, stackSize, reinterpret_cast<LPTHREAD_START_ROUTINE>(fn), param, flags, &id);
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = base::FindHandleAs<ThreadObject>(thread);
  if (!t) return (DWORD)-1;
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  // There is no nested suspend count: the first resume of a suspended thread returns 1, later ones
  // 0.
  const DWORD previous = t->started ? 0 : 1;
  t->started = true;
  base::KernelCondition().notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = base::FindHandleAs<ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  *exitCode = t->exitCode;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread == kCurrentThread) return TRUE;
  auto t = base::FindHandleAs<ThreadObject>(thread);
  if (!t) return FALSE;
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = base::FindHandleAs<ThreadObject>(thread);
  if (!t) return THREAD_PRIORITY_NORMAL;
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  return t->priority;
}

namespace {
// Every message sent asks for the caller's thread, so the kernel is asked once per thread; a
// forked child (its one thread is the forking one) forgets the parent's answer.
thread_local DWORD t_threadId = 0;
void ForgetThreadId() { t_threadId = 0; }
}  // namespace

DWORD GetCurrentThreadId() {
  // Registered once per process; the handler runs in the child on the forking thread, whose cached
  // id it clears.
  static const int registered = pthread_atfork(nullptr, nullptr, ForgetThreadId);
  (void)registered;
  if (t_threadId == 0) t_threadId = (DWORD)syscall(SYS_gettid);
  return t_threadId;
}
DWORD GetCurrentProcessId() { return (DWORD)getpid(); }
HANDLE GetCurrentThread() { return kCurrentThread; }
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

// ---- CWinThread ----

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES sa) {
  DWORD id = 0;
  // Started suspended so that m_hThread and m_nThreadID are set before the thread can end.
  m_hThread = ::CreateThread(sa, stackSize, &CWinThread::Entry, this, flags | CREATE_SUSPENDED, &id);
  if (!m_hThread) return FALSE;
  m_nThreadID = id;
  // With m_bAutoDelete set, the thread may delete this object as soon as it runs, so no member is
  // touched afterwards.
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

DWORD CWinThread::Entry(LPVOID self) {
  CWinThread* thread = static_cast<CWinThread*>(self);
  DWORD code;
  if (thread->m_pfnThreadProc) {
    code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  } else {
    code = thread->InitInstance() ? (DWORD)thread->Run() : (DWORD)thread->ExitInstance();
  }
  // May destroy the object, which is why the exit code waits in a local.
  thread->Delete();
  return code;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC fn, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES sa) {
  if (!fn) return nullptr;
  auto* thread = new CWinThread(fn, param);
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, sa)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  // From here the object may already be gone if it deletes itself; a caller that must touch it
  // first passes CREATE_SUSPENDED.
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}
