/*
 * Runs posted items on a fixed set of worker threads fed by three queues, searched from index 0
 * upwards. AddWork and AddWorkHead link an entry and release the semaphore; a worker takes the
 * entry, runs the item's DoWork through NetBaseProc and calls AllFinished when the pending count
 * reaches zero. csLock guards the queues, the busy count, the worker slots and each item's link to
 * its entry. Start must come before posting. Items must stay alive while queued or running,
 * because the pool keeps bare pointers to them.
 */
#include <store/VqNetManager.h>

#include <base/Clock.h>
#include <base/Thread.h>

#include <cstring>
#include <new>

namespace {

// Made by InitializeThreadPool, one per thread, and deleted by the worker as it exits. index is
// the worker's slot in pWorkerKeys and pWorkerData.
struct WorkerParam {
  int index;
  CVqNetManager::_THREAD_POOL* pool;
};

// Set once at the start of WorkerThread and private to each thread, so IsWorkerThread needs no
// lock. It is true on the workers of any manager, not just of one.
thread_local bool t_inWorker = false;

constexpr LONG kSemaphoreMax = 2147483647;

}  // namespace

CVqNetBase::~CVqNetBase() = default;

// Path "x/12/a.dcm" with '/' gives "x/12/Thumbnail/a.dcm.jpg" and folder "x/12/Thumbnail"; the old
// extension stays in the name. Without a separator it returns 0 and leaves both outputs unchanged.
int CVqNetBase::GetThumbnailPath(CString path, char separator, CString& thumbnail, CString* folder) {
  int last = path.ReverseFind(separator);
  if (last < 0) return 0;
  CString dir = path.Left(last);
  CString name = path.Mid(last + 1);
  CString thumbDir;
  thumbDir.Format("%s%cThumbnail", dir.GetString(), separator);
  thumbnail.Format("%s%c%s.jpg", thumbDir.GetString(), separator, name.GetString());
  if (folder) *folder = thumbDir;
  return 1;
}

// ---- lists ----

void CVqNetManager::InitializeListHead(LIST_ENTRY* head) { head->Flink = head->Blink = head; }

int CVqNetManager::IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }

// The removed entry is linked to itself, so removing it again disturbs no list. The result is
// nonzero when the list is now empty: only then are both neighbours the head.
int CVqNetManager::RemoveEntryList(LIST_ENTRY* entry) {
  LIST_ENTRY* back = entry->Blink;
  LIST_ENTRY* forward = entry->Flink;
  back->Flink = forward;
  forward->Blink = back;
  entry->Flink = entry->Blink = entry;
  return forward == back;
}

CVqNetManager::LIST_ENTRY* CVqNetManager::RemoveHeadList(LIST_ENTRY* head) {
  LIST_ENTRY* entry = head->Flink;
  if (entry == head) return nullptr;
  RemoveEntryList(entry);
  return entry;
}

void CVqNetManager::InsertTailList(LIST_ENTRY* head, LIST_ENTRY* entry) {
  LIST_ENTRY* back = head->Blink;
  entry->Flink = head;
  entry->Blink = back;
  back->Flink = entry;
  head->Blink = entry;
}

void CVqNetManager::InsertHeadList(LIST_ENTRY* head, LIST_ENTRY* entry) {
  LIST_ENTRY* forward = head->Flink;
  entry->Flink = forward;
  entry->Blink = head;
  forward->Blink = entry;
  head->Flink = entry;
}

// ---- the pool record ----

CVqNetManager::CVqNetManager() { memset(&m_pool, 0, sizeof(m_pool)); }

CVqNetManager::~CVqNetManager() { Stop(); }

int CVqNetManager::Start(long threads) {
  InitializeThreadPool(&m_pool, threads);
  return 1;
}

// DestroyThreadPool returns at once for a pool that is not running, so a second Stop, or the
// destructor after Stop, does nothing more. The cleared record allows a new Start.
int CVqNetManager::Stop() {
  DestroyThreadPool(&m_pool);
  memset(&m_pool, 0, sizeof(m_pool));
  return 1;
}

int CVqNetManager::InitializeThreadPool(_THREAD_POOL* pool, long threads) {
  // A set hStopEvent marks a running pool, which a second call leaves as it is.
  if (!pool || pool->hStopEvent) return 0;
  if (threads < 1) threads = 1;
  // All four events are manual-reset. The run gate and the idle event start signalled; stop and
  // work start unsignalled, so new workers wait until the first Post.
  pool->hStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  pool->hWorkSemaphore = CreateSemaphore(nullptr, 0, kSemaphoreMax, nullptr);
  pool->nPending = 0;
  pool->hRunEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  pool->hIdleEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  pool->hWorkEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  pool->nBusy = 0;
  for (LIST_ENTRY& queue : pool->WorkQueue) InitializeListHead(&queue);
  InitializeCriticalSection(&pool->csLock);
  pool->nThreadCount = int(threads);
  pool->phThreads = new HANDLE[threads]();
  pool->pWorkerKeys = new unsigned long[threads]();
  pool->pWorkerData = new void*[threads]();
  // Threads come last because a worker uses the events, queues, lock and slots as soon as it
  // starts.
  for (long i = 0; i < threads; ++i)
    pool->phThreads[i] = CreateThread(nullptr, 0, &WorkerThread, new WorkerParam{int(i), pool}, 0, nullptr);
  return 1;
}

// Signals the stop, opens both gates so waiting workers get to see it, then joins them. A running
// job is finished first, so this can take as long as that job, and a worker calling it would wait
// for itself.
void CVqNetManager::DestroyThreadPool(_THREAD_POOL* pool) {
  if (!pool || !pool->hStopEvent) return;
  SetEvent(pool->hStopEvent);
  SetEvent(pool->hWorkEvent);
  // A worker held at the run gate by RemoveWork must still see the stop.
  SetEvent(pool->hRunEvent);
  for (int i = 0; i < pool->nThreadCount; ++i) {
    if (!pool->phThreads[i]) continue;
    WaitForSingleObject(pool->phThreads[i], INFINITE);
    CloseHandle(pool->phThreads[i]);
  }
  delete[] pool->phThreads;
  delete[] pool->pWorkerKeys;
  delete[] pool->pWorkerData;
  pool->phThreads = nullptr;
  pool->pWorkerKeys = nullptr;
  pool->pWorkerData = nullptr;
  // No lock is needed once the workers have been joined. Items still queued must be alive here,
  // since FreeEntry reads them.
  RemoveAllWorkItem(pool);
  CloseHandle(pool->hWorkSemaphore);
  CloseHandle(pool->hStopEvent);
  CloseHandle(pool->hWorkEvent);
  CloseHandle(pool->hIdleEvent);
  CloseHandle(pool->hRunEvent);
  DeleteCriticalSection(&pool->csLock);
  pool->hStopEvent = nullptr;
}

void CVqNetManager::FreeEntry(WORK_ITEM* entry) {
  // An item must never keep naming an entry that is gone (MoveHead would follow it).
  if (entry->pfnProc == &NetBaseProc && entry->pData) {
    CVqNetBase* item = static_cast<CVqNetBase*>(entry->pData);
    // An item posted twice names only its latest entry, so freeing the older entry must not clear
    // that link.
    if (item->m_pWorkItem == entry) item->m_pWorkItem = nullptr;
  }
  delete entry;
}

// The cast from list link to WORK_ITEM holds only while List is the first member. The caller
// provides the locking.
void CVqNetManager::RemoveAllWorkItem(_THREAD_POOL* pool) {
  for (LIST_ENTRY& queue : pool->WorkQueue)
    while (LIST_ENTRY* entry = RemoveHeadList(&queue)) FreeEntry(reinterpret_cast<WORK_ITEM*>(entry));
}

int CVqNetManager::Post(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc, void* data,
                        void* owner, WORK_ITEM** out, bool head) {
  if (queue < 0 || queue > 2 || !pool->hStopEvent) return 0;
  WORK_ITEM* entry = new (std::nothrow) WORK_ITEM;
  if (!entry) return 0;
  entry->pOwner = static_cast<CVqNetManager*>(owner);
  entry->pfnProc = proc;
  entry->pData = data;
  entry->ulKey = key;
  EnterCriticalSection(&pool->csLock);
  if (head)
    InsertHeadList(&pool->WorkQueue[queue], &entry->List);
  else
    InsertTailList(&pool->WorkQueue[queue], &entry->List);
  // The item learns its entry under the same lock a worker takes it with.
  if (out) *out = entry;
  // Counted before the lock is released, because a worker could otherwise finish the job and
  // decrement first, reaching zero too early.
  InterlockedIncrement(&pool->nPending);
  LeaveCriticalSection(&pool->csLock);
  // One unit per entry. Removing an entry does not take its unit back, so a worker can wake and
  // find the queues empty.
  ReleaseSemaphore(pool->hWorkSemaphore, 1, nullptr);
  SetEvent(pool->hWorkEvent);
  return 1;
}

int CVqNetManager::PostWorkItem(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc, void* data,
                                void* owner, WORK_ITEM** entry) {
  return Post(pool, key, queue, proc, data, owner, entry, false);
}

int CVqNetManager::PostWorkItemHead(_THREAD_POOL* pool, unsigned long key, int queue, WORK_PROC proc,
                                    void* data, void* owner, WORK_ITEM** entry) {
  return Post(pool, key, queue, proc, data, owner, entry, true);
}

// The address of this function also serves as a tag: FreeEntry and WorkerThread treat pData as a
// CVqNetBase only when the entry carries it.
void CVqNetManager::NetBaseProc(void* data) {
  CVqNetBase* item = static_cast<CVqNetBase*>(data);
  if (item && item->m_nValid == kVqValidMarker) item->DoWork();
}

bool CVqNetManager::IsWorkerThread() { return t_inWorker; }

DWORD CVqNetManager::WorkerThread(LPVOID parameter) {
  WorkerParam* param = static_cast<WorkerParam*>(parameter);
  _THREAD_POOL* pool = param->pool;
  t_inWorker = true;
  HANDLE waits[2] = {pool->hStopEvent, pool->hWorkSemaphore};
  for (;;) {
    WaitForSingleObject(pool->hRunEvent, INFINITE);
    WaitForSingleObject(pool->hWorkEvent, INFINITE);
    // With several handles signalled the lowest index wins, so a stop goes ahead of work still
    // queued.
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) break;
    ResetEvent(pool->hIdleEvent);
    WORK_ITEM* entry = nullptr;
    EnterCriticalSection(&pool->csLock);
    // Raised under the same lock that unlinks the entry, so RemoveWork sees the job either in a
    // queue or in the busy count.
    ++pool->nBusy;
    // Strict priority: an entry in queue 0 is taken before anything in queue 1 or 2, however long
    // those have waited.
    for (LIST_ENTRY& queue : pool->WorkQueue) {
      if (LIST_ENTRY* head = RemoveHeadList(&queue)) {
        entry = reinterpret_cast<WORK_ITEM*>(head);
        break;
      }
    }
    // Surplus semaphore units lead here. Closing the work gate parks the workers; a Post that
    // links an entry after this lock is released opens it again.
    if (!entry)
      ResetEvent(pool->hWorkEvent);
    else if (entry->pData && entry->pfnProc == &NetBaseProc) {
      CVqNetBase* item = static_cast<CVqNetBase*>(entry->pData);
      if (item->m_pWorkItem == entry) item->m_pWorkItem = nullptr;
    }
    LeaveCriticalSection(&pool->csLock);
    if (entry) {
      EnterCriticalSection(&pool->csLock);
      pool->pWorkerKeys[param->index] = entry->ulKey;
      pool->pWorkerData[param->index] = entry->pData;
      LeaveCriticalSection(&pool->csLock);
      if (entry->pfnProc) entry->pfnProc(entry->pData);
      // Runs before the slot is cleared, so RemoveItem keeps waiting until AllFinished has
      // returned and the item is no longer used.
      if (InterlockedDecrement(&pool->nPending) == 0 && entry->pOwner)
        entry->pOwner->AllFinished(entry->pData);
      EnterCriticalSection(&pool->csLock);
      pool->pWorkerKeys[param->index] = 0;
      pool->pWorkerData[param->index] = nullptr;
      LeaveCriticalSection(&pool->csLock);
      // Plain delete rather than FreeEntry: with the slot cleared the owner may already have
      // destroyed the item, which FreeEntry would read.
      delete entry;
    }
    EnterCriticalSection(&pool->csLock);
    --pool->nBusy;
    LeaveCriticalSection(&pool->csLock);
    SetEvent(pool->hIdleEvent);
  }
  delete param;
  return 0;
}

// ---- posting ----

int CVqNetManager::Queue(CVqNetBase* item, unsigned long key, int queue, bool head) {
  // Key 0 is refused because it marks an idle slot in pWorkerKeys.
  if (key == 0 || queue < 0 || queue > 2 || !item || !IsStarted()) return 0;
  if (!head) item->m_nQueue = queue;
  WORK_ITEM* entry = nullptr;
  EnterCriticalSection(&m_pool.csLock);
  // Held across the post (the lock is recursive) so a worker cannot take the entry before the
  // item names it.
  int ok = Post(&m_pool, key, queue, &NetBaseProc, item, this, &entry, head);
  if (ok) item->m_pWorkItem = entry;
  LeaveCriticalSection(&m_pool.csLock);
  return ok;
}

int CVqNetManager::AddWork(CVqNetBase* item, unsigned long key, int queue) {
  return Queue(item, key, queue, false);
}

int CVqNetManager::AddWorkHead(CVqNetBase* item, unsigned long key, int queue) {
  return Queue(item, key, queue, true);
}

// Puts a waiting entry at the front of queue 0, whatever queue it was in. It returns 0 when a
// worker already has it or the item's queue is 0. The link is cleared, so a second call returns 0
// and RemoveQueued no longer finds the entry; RemoveItem, which searches by item, does.
int CVqNetManager::MoveHead(CVqNetBase* item) {
  if (!item || item->m_nQueue == 0 || !IsStarted()) return 0;
  int moved = 0;
  EnterCriticalSection(&m_pool.csLock);
  if (WORK_ITEM* entry = static_cast<WORK_ITEM*>(item->m_pWorkItem)) {
    RemoveEntryList(&entry->List);
    InsertHeadList(&m_pool.WorkQueue[0], &entry->List);
    item->m_pWorkItem = nullptr;
    moved = 1;
  }
  LeaveCriticalSection(&m_pool.csLock);
  return moved;
}

namespace {

// Removes and frees the entries of one list that match; how many (the caller holds the lock).
template <class MATCH>
int RemoveMatching(CVqNetManager::LIST_ENTRY* head, MATCH match, void (*free)(CVqNetManager::WORK_ITEM*)) {
  int removed = 0;
  CVqNetManager::LIST_ENTRY* entry = head->Flink;
  while (entry != head) {
    // Read before the entry can be freed.
    CVqNetManager::LIST_ENTRY* next = entry->Flink;
    CVqNetManager::WORK_ITEM* work = reinterpret_cast<CVqNetManager::WORK_ITEM*>(entry);
    if (match(*work)) {
      CVqNetManager::RemoveEntryList(entry);
      free(work);
      ++removed;
    }
    entry = next;
  }
  return removed;
}

}  // namespace

int CVqNetManager::RemoveWork(LIST_ENTRY* head, unsigned long key) {
  return RemoveMatching(
      head, [key](const WORK_ITEM& w) { return w.ulKey == key; }, &FreeEntry);
}

// Drops the queued entries with this key, then waits until no worker is busy, whatever keys they
// run. A worker must not call it: its own job keeps nBusy above zero and the wait would not end.
int CVqNetManager::RemoveWork(unsigned long key) {
  if (!IsStarted()) return 0;
  EnterCriticalSection(&m_pool.csLock);
  int removed = 0;
  for (LIST_ENTRY& queue : m_pool.WorkQueue) removed += RemoveWork(&queue, key);
  LeaveCriticalSection(&m_pool.csLock);
  InterlockedExchangeAdd(&m_pool.nPending, -removed);
  // Keeps a worker that finishes its job from taking the next one during the wait.
  ResetEvent(m_pool.hRunEvent);
  for (;;) {
    WaitForSingleObject(m_pool.hIdleEvent, m_dwWaitTime);
    EnterCriticalSection(&m_pool.csLock);
    if (m_pool.nBusy <= 0) break;
    // Reset while the lock is held, so a worker that lowers nBusy afterwards signals again and the
    // wakeup is not lost. A time-out merely causes another check. The break above leaves with the
    // lock held, released after the loop.
    ResetEvent(m_pool.hIdleEvent);
    LeaveCriticalSection(&m_pool.csLock);
  }
  LeaveCriticalSection(&m_pool.csLock);
  SetEvent(m_pool.hRunEvent);
  SetEvent(m_pool.hIdleEvent);
  return removed;
}

void CVqNetManager::RemoveAllWork() {
  if (!IsStarted()) return;
  EnterCriticalSection(&m_pool.csLock);
  RemoveAllWorkItem(&m_pool);
  InterlockedExchange(&m_pool.nPending, 0);
  LeaveCriticalSection(&m_pool.csLock);
}

// Frees every queued entry of the item, then polls until no worker slot shows it. Calling it from
// the item's own DoWork would loop forever.
int CVqNetManager::RemoveItem(CVqNetBase* item) {
  if (!item || !IsStarted()) return 0;
  int removed = 0;
  EnterCriticalSection(&m_pool.csLock);
  for (LIST_ENTRY& queue : m_pool.WorkQueue)
    removed += RemoveMatching(
        &queue, [item](const WORK_ITEM& w) { return w.pData == item; }, &FreeEntry);
  LeaveCriticalSection(&m_pool.csLock);
  InterlockedExchangeAdd(&m_pool.nPending, -removed);
  for (;;) {
    bool running = false;
    EnterCriticalSection(&m_pool.csLock);
    for (int i = 0; i < m_pool.nThreadCount; ++i) running = running || m_pool.pWorkerData[i] == item;
    LeaveCriticalSection(&m_pool.csLock);
    if (!running) break;
    ::Sleep(1);
  }
  return removed;
}

// Unlike RemoveItem this does not wait: 0 means the item names no waiting entry, for instance
// because a worker has taken it.
int CVqNetManager::RemoveQueued(CVqNetBase* item) {
  if (!item || !IsStarted()) return 0;
  int removed = 0;
  EnterCriticalSection(&m_pool.csLock);
  // A worker clears the item's entry under this lock when it takes it.
  if (WORK_ITEM* entry = static_cast<WORK_ITEM*>(item->m_pWorkItem)) {
    RemoveEntryList(&entry->List);
    FreeEntry(entry);
    InterlockedDecrement(&m_pool.nPending);
    removed = 1;
  }
  LeaveCriticalSection(&m_pool.csLock);
  return removed;
}

void CVqNetManager::AllFinished(void* data) {
  CVqNetBase* item = static_cast<CVqNetBase*>(data);
  if (item && item->m_nValid == kVqValidMarker) item->AllFinished();
}
