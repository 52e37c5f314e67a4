// Win32 synchronisation: handles of kernel objects (events, semaphores, threads, processes) with
// WaitForSingleObject/WaitForMultipleObjects and CloseHandle, critical sections, interlocked
// counters, and the MFC wrappers CCriticalSection, CEvent, CSemaphore and CSingleLock.
// Time-outs run on the process clock (base/Clock.h), so a driven clock decides when they expire.
// Handles are small numbers checked on every use: a stale or made-up handle gives
// ERROR_INVALID_HANDLE, never a crash.
#pragma once

#include <base/Error.h>
#include <base/Object.h>

#include <pthread.h>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

BOOL CloseHandle(HANDLE h);
DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs);
// Any (WAIT_OBJECT_0 + index of the first signalled) or all; WAIT_TIMEOUT, or WAIT_FAILED for bad handles.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

// Events. A name is shared inside this process only (a second create returns the same event
// with ERROR_ALREADY_EXISTS).
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCTSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);

// Semaphores. A named one is shared between processes of the user (a POSIX named semaphore);
// when it already existed the handle refers to it and GetLastError() is ERROR_ALREADY_EXISTS.
// It disappears when the last process holding a handle closes it or exits, as on Windows.
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCTSTR name);
HANDLE OpenSemaphore(DWORD access, BOOL inherit, LPCTSTR name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount);
#define SEMAPHORE_ALL_ACCESS 0x1F0003

// Critical sections: recursive locks owned by a thread.
typedef struct _CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Interlocked operations return the new value (Exchange and ExchangeAdd the old one).
LONG InterlockedIncrement(LONG volatile* v);
LONG InterlockedDecrement(LONG volatile* v);
LONG InterlockedExchange(LONG volatile* v, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* v, LONG value);
LONG InterlockedCompareExchange(LONG volatile* v, LONG exchange, LONG comparand);

// ---- MFC wrappers ----
class CSyncObject : public CObject {
 public:
  ~CSyncObject() override;
  virtual BOOL Lock(DWORD timeoutMs = INFINITE);
  virtual BOOL Unlock() = 0;
  operator HANDLE() const { return m_hObject; }
  HANDLE m_hObject = nullptr;
};

class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection() { InitializeCriticalSection(&m_sect); }
  ~CCriticalSection() override { DeleteCriticalSection(&m_sect); }
  // The time-out is not used: a critical section waits until it gets the lock.
  BOOL Lock(DWORD timeoutMs = INFINITE) override;
  BOOL Unlock() override;
  operator CRITICAL_SECTION*() { return &m_sect; }
  CRITICAL_SECTION m_sect;
};

class CEvent : public CSyncObject {
 public:
  explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCTSTR name = nullptr,
                  LPSECURITY_ATTRIBUTES sa = nullptr);
  BOOL SetEvent() { return ::SetEvent(m_hObject); }
  BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
  BOOL Unlock() override { return TRUE; }
};

class CSemaphore : public CSyncObject {
 public:
  explicit CSemaphore(LONG initialCount = 1, LONG maxCount = 1, LPCTSTR name = nullptr,
                      LPSECURITY_ATTRIBUTES sa = nullptr);
  BOOL Unlock() override { return Unlock(1, nullptr); }
  BOOL Unlock(LONG count, LPLONG previousCount) { return ReleaseSemaphore(m_hObject, count, previousCount); }
};

// Locks a CSyncObject for a scope.
class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock(DWORD timeoutMs = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked; }

 private:
  CSyncObject* m_object;
  BOOL m_locked = FALSE;
};
