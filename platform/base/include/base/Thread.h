// Threads: CreateThread and _beginthreadex returning a handle that is signalled when the thread
// ends, MFC's CWinThread and AfxBeginThread, thread ids and priorities.
#pragma once

#include <base/Sync.h>

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);
typedef UINT (*AFX_THREADPROC)(LPVOID param);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)

// Starts fn(param) on a new thread (held until ResumeThread with CREATE_SUSPENDED). The handle is
// signalled when fn returns; close it with CloseHandle. NULL when no thread could be started.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE fn, LPVOID param,
                    DWORD flags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*fn)(void*), void* param,
                         unsigned flags, unsigned* threadId);
// Previous suspend count (1 for a thread created suspended, then 0); (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its function returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Priorities are recorded only; the scheduler's defaults are kept.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// The kernel's id of the calling thread; unique among live threads of the machine.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Pseudo handles that need no CloseHandle.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// MFC's thread object. A worker runs m_pfnThreadProc(m_pThreadParams); a derived class without a
// procedure runs InitInstance, then Run when it succeeded (ExitInstance when it failed). With m_bAutoDelete
// (the default) the object deletes itself when the thread ends; set it to FALSE (start the thread
// suspended) to wait on m_hThread afterwards.
class CWinThread : public CObject {
 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC fn, LPVOID param) : m_pfnThreadProc(fn), m_pThreadParams(param) {}
  ~CWinThread() override;

  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  BOOL SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
  int GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance() { return FALSE; }
  // The thread's work after a successful InitInstance; ends with ExitInstance.
  virtual int Run() { return ExitInstance(); }
  virtual int ExitInstance() { return 0; }
  // Called on the thread when it ends: deletes the object when m_bAutoDelete is set.
  virtual void Delete();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

 private:
  static DWORD Entry(LPVOID self);
};

// Creates a CWinThread for fn(param) and starts it (suspended with CREATE_SUSPENDED). NULL on failure.
CWinThread* AfxBeginThread(AFX_THREADPROC fn, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES sa = nullptr);
