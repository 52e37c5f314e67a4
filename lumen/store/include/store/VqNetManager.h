// CVqNetManager: the worker pool of the study model, and CVqNetBase, the base of its work items.
//
// A pool keeps three first-in first-out queues of work entries and always serves the first
// non-empty one in the order 0, 1, 2; AddWorkHead and MoveHead put an entry first. The key of an
// entry is its owner (the study): RemoveWork drops an owner's entries and waits until no worker is
// running anything. When the last pending entry has run, the pool's AllFinished tells that entry's
// item, on the worker thread. The pool never deletes items: whoever made an item owns it.
#pragma once

#include <base/CString.h>
#include <base/Sync.h>
#include <base/WinTypes.h>

class CVqNetServer;
class CStoreImage;

// Marker that items and images hold while they are alive; the pool runs nothing else.
constexpr int kVqValidMarker = 12345678;

class CVqNetBase {
 public:
  CVqNetBase() = default;
  CVqNetBase(const CVqNetBase&) = default;
  CVqNetBase& operator=(const CVqNetBase&) = default;
  virtual void DoWork() {}
  virtual void AllFinished() {}
  virtual ~CVqNetBase();

  // Thumbnail of a file: "<folder><sep>Thumbnail<sep><name>.jpg" (the name keeps its extension),
  // the thumbnail folder into *folder when given. 0 when the path has no separator.
  static int GetThumbnailPath(CString path, char separator, CString& thumbnail, CString* folder = nullptr);

  int m_nValid = kVqValidMarker;
  CVqNetServer* m_pVqNetServer = nullptr;
  CStoreImage* m_pStoreImage = nullptr;
  volatile int m_bStop = 0;
  void* m_pWorkItem = nullptr;  // the pool's entry while queued (guarded by the pool's lock)
  int m_nQueue = 0;
  int m_nThumbnail = 0;
};

class CVqNetManager {
 public:
  typedef void (*WORK_PROC)(void* data);

  struct LIST_ENTRY {
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
  };

  struct _THREAD_POOL {
    HANDLE hStopEvent;
    HANDLE hWorkSemaphore;
    HANDLE hRunEvent;
    HANDLE hIdleEvent;
    HANDLE hWorkEvent;
    int nBusy;
    volatile LONG nPending;
    LIST_ENTRY WorkQueue[3];
    CRITICAL_SECTION csLock;
    int nThreadCount;
    HANDLE* phThreads;
    unsigned long* pWorkerKeys;
    void** pWorkerData;  // the item each worker is running, NULL when idle
  };

  struct WORK_ITEM {
    LIST_ENTRY List;
    CVqNetManager* pOwner;
    WORK_PROC pfnProc;
    void* pData;
    unsigned long ulKey;
  };

  CVqNetManager();
  virtual ~CVqNetManager();
  CVqNetManager(const CVqNetManager&) = delete;
  CVqNetManager& operator=(const CVqNetManager&) = delete;

  // Starts the worker threads; always 1 (a running pool stays as it is).
  int Start(long threads);
  // Ends the workers after their running entries; queued entries are dropped. 1.
  int Stop();
  BOOL IsStarted() const { return m_pool.hStopEvent != nullptr; }

  // Queues item at the tail (AddWork) or the head (AddWorkHead) of a queue 0..2. 0 for key 0, a
  // bad queue, a NULL item or a pool not started.
  int AddWork(CVqNetBase* item, unsigned long key, int queue);
  int AddWorkHead(CVqNetBase* item, unsigned long key, int queue);
  // Moves a waiting item posted to queue 1 or 2 to the head of queue 0: 1, else 0.
  int MoveHead(CVqNetBase* item);
  // Drops the entries of key and waits until no worker is busy; the number dropped.
  int RemoveWork(unsigned long key);
  // Drops every queued entry; running ones go on and nothing waits.
  void RemoveAllWork();
  // Drops the entries of one item and waits until no worker runs it, so that its owner may
  // delete it; the number dropped.
  int RemoveItem(CVqNetBase* item);
  // Drops the item's waiting entry (the one posted last) without waiting for anything: 1 when it
  // was still queued, 0 when a worker has taken it or it was not queued.
  int RemoveQueued(CVqNetBase* item);
  void SetWaitTime(unsigned long ms) { m_dwWaitTime = ms; }
  unsigned long GetWaitTime() const { return m_dwWaitTime; }
  // Entries posted and not yet run or removed.
  long GetPendingCount() const { return m_pool.nPending; }

  // Called on the worker when the last pending entry (data) has run.
  virtual void AllFinished(void* data);

  static int InitializeThreadPool(_THREAD_POOL* pool, long threads);
  static void DestroyThreadPool(_THREAD_POOL* pool);
  static void RemoveAllWorkItem(_THREAD_POOL* pool);
  static int PostWorkItem(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc, void* data,
                          void* owner, WORK_ITEM** entry = nullptr);
  static int PostWorkItemHead(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc, void* data,
                              void* owner, WORK_ITEM** entry = nullptr);
  static void NetBaseProc(void* data);
  static DWORD WorkerThread(LPVOID parameter);
  // True on a worker thread of any pool.
  static bool IsWorkerThread();

  static void InitializeListHead(LIST_ENTRY* head);
  static int IsListEmpty(const LIST_ENTRY* head);
  static int RemoveEntryList(LIST_ENTRY* entry);
  static LIST_ENTRY* RemoveHeadList(LIST_ENTRY* head);
  static void InsertTailList(LIST_ENTRY* head, LIST_ENTRY* entry);
  static void InsertHeadList(LIST_ENTRY* head, LIST_ENTRY* entry);

 protected:
  // Removes the entries of key from one list (lock held); how many.
  static int RemoveWork(LIST_ENTRY* head, unsigned long key);
  static int Post(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc, void* data, void* owner,
                  WORK_ITEM** entry, bool head);
  // AddWork (tail) and AddWorkHead (head; the item's queue number is left as it was).
  int Queue(CVqNetBase* item, unsigned long key, int queue, bool head);
  // Frees an entry, clearing its item's reference first (lock held).
  static void FreeEntry(WORK_ITEM* entry);

  _THREAD_POOL m_pool;
  unsigned long m_dwWaitTime = 10000;
};
