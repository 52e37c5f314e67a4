/*
 * Implements Windows-style events, semaphores, waits, critical sections and interlocked operations
 * on POSIX primitives, with the MFC wrappers on top. Handles lead to shared KernelObjects; their
 * state is examined and changed under one process-wide mutex, and one condition variable announces
 * changes. A wait tests its objects in a loop and sleeps on that condition between tests. Named
 * semaphores are system semaphores shared between processes, so waits on them poll, and lock files
 * decide who creates and who removes them.
 */
#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Sync.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KernelObject.h"

namespace base {
std::shared_ptr<KernelObject> RemoveHandle(HANDLE h);
}

namespace {

using base::KernelObject;

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>((LONG_PTR)-2);

// Its state is guarded by the kernel mutex, which WaitOn and SetEventState hold; the class does no
// locking itself.
class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool state) : manual(manual), state(state) {}
  bool IsSignaled() override { return state; }
  bool Take() override {
    if (!state) return false;
    // An auto-reset event is used up by the wait that takes it, so one SetEvent lets one waiter
    // through. A manual one stays set until ResetEvent.
    if (!manual) state = false;
    return true;
  }
  const bool manual;
  bool state;
};

// A semaphore without a name, private to this process. count stays between 0 and maximum: Take
// stops at 0 and ReleaseSemaphore refuses to go above the top.
class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  bool IsSignaled() override { return count > 0; }
  bool Take() override {
    if (count <= 0) return false;
    --count;
    return true;
  }
  LONG count;
  const LONG maximum;
};

// ---- named semaphores ----

std::string StripNamespace(const char* name) {
  std::string n = name;
  // Both prefixes lead to the same object, so "Global\Job" and "Job" are one semaphore. The
  // comparison is case-sensitive.
  for (const char* prefix : {"Global\\", "Local\\"})
    if (n.compare(0, strlen(prefix), prefix) == 0) n = n.substr(strlen(prefix));
  return n;
}

// The runtime folder as part of a semaphore's name. The lock files are the folder's, while the
// system's semaphore names are the machine's: without it, processes of another runtime folder
// (another session) would unlink and recreate this folder's semaphore under the same name.
std::string FolderKey(const std::string& folder) {
  struct stat st;
  // Without the folder's identity a hash of its path has to do. Device and inode are preferred
  // because they stay equal when the same folder is reached by another path.
  if (stat(folder.c_str(), &st) != 0) return std::to_string(std::hash<std::string>()(folder));
  // Two 64-bit numbers take at most 16 hex digits each, so with the dot and the NUL 34 bytes are
  // needed.
  char key[40];
  snprintf(key, sizeof key, "%llx.%llx", (unsigned long long)st.st_dev, (unsigned long long)st.st_ino);
  return key;
}

// Every process holding the semaphore keeps a shared lock on its lock file; the guard file makes
// "am I the first / the last" decisions one at a time.
class NamedSemaphore : public KernelObject {
 public:
  ~NamedSemaphore() override {
    if (sem != SEM_FAILED) sem_close(sem);
    // Open sets lockFd to -1 when it fails, and such an object has no share in the semaphore's
    // lifetime to give up.
    if (lockFd < 0) return;
    Guard guard(guardPath);
    // The own shared lock goes first, then an exclusive one is tried without waiting. It succeeds
    // only if no other holder is left, and then the name is removed. The guard keeps Open from
    // running between these steps and joining a semaphore about to be unlinked.
    flock(lockFd, LOCK_UN);
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) sem_unlink(semName.c_str());
    close(lockFd);
  }
  bool IsSignaled() override {
    int v = 0;
    return sem_getvalue(sem, &v) == 0 && v > 0;
  }
  // Another process may take the last count after IsSignaled has said yes, so the result of this
  // call decides and not the earlier test.
  bool Take() override { return sem_trywait(sem) == 0; }
  // A post from another process does not signal this process's condition variable, so WaitOn must
  // look again by itself.
  bool Polled() const override { return true; }

  // Holds an exclusive lock on the guard file for its lifetime, waiting for it if needed. Callers
  // must check fd where a failed open matters, as Open does.
  struct Guard {
    explicit Guard(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
      if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~Guard() {
      if (fd >= 0) close(fd);
    }
    int fd;
  };

  // Opens (create true: or creates) the semaphore; existed tells which happened.
  static std::shared_ptr<NamedSemaphore> Open(const char* name, bool create, LONG initial, LONG maximum,
                                              bool& existed) {
    // The cleaned name goes into the semaphore's name and both file names, so all users of one
    // name in one runtime folder meet at the same files.
    const std::string safe = base::SafeObjectName(StripNamespace(name));
    auto s = std::make_shared<NamedSemaphore>();
    const std::string folder = base::RuntimeFolder();
    s->semName = "/suite-" + std::to_string(getuid()) + "-" + FolderKey(folder) + "-" + safe;
    s->guardPath = folder + "/sem-" + safe + ".guard";
    s->maximum = maximum;
    Guard guard(s->guardPath);
    s->lockFd = open((folder + "/sem-" + safe + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Failures give the lock file up here: the destructor would wait for the guard held now.
    auto fail = [&s]() -> std::shared_ptr<NamedSemaphore> {
      if (s->lockFd >= 0) close(s->lockFd);
      s->lockFd = -1;
      return nullptr;
    };
    if (guard.fd < 0 || s->lockFd < 0) return fail();
    // A refused exclusive lock means that someone holds the shared one, so the semaphore is live.
    // flock locks belong to the open file description, so this also works between two opens in the
    // same process.
    existed = flock(s->lockFd, LOCK_EX | LOCK_NB) != 0;
    if (!existed) {
      if (!create) return fail();
      // Nobody holds the lock file, so a semaphore still under this name has no users and its
      // count is stale. Removing it first lets O_EXCL succeed and the new one start at initial.
      sem_unlink(s->semName.c_str());  // left over by a process that died
      s->sem = sem_open(s->semName.c_str(), O_CREAT | O_EXCL, 0600, (unsigned)initial);
    } else {
      // Joining keeps the current count; the caller's initial count is ignored.
      s->sem = sem_open(s->semName.c_str(), 0);
    }
    if (s->sem == SEM_FAILED) return fail();
    // Turns the creator's exclusive lock into a shared one, or takes a shared one when joining. It
    // must happen before the guard is released, since this lock is what tells later openers that
    // the semaphore is in use.
    flock(s->lockFd, LOCK_SH);
    return s;
  }

  sem_t* sem = SEM_FAILED;
  int lockFd = -1;
  std::string semName, guardPath;
  LONG maximum = 1;
};

// Named events are shared inside the process.
std::map<std::string, std::weak_ptr<EventObject>>& NamedEvents() {
  // The weak pointers leave ownership to the handles and running waits, so an event ends with its
  // last user and the name then yields a new one. Access needs the kernel mutex, as CreateEvent
  // takes it.
  static std::map<std::string, std::weak_ptr<EventObject>> events;
  return events;
}

// Testing, taking and going to sleep happen under the kernel mutex, which the condition releases
// only while sleeping. A SetEvent therefore cannot slip in unnoticed between the test and the
// sleep.
DWORD WaitOn(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(base::KernelMutex());
  const ULONGLONG deadline = timeoutMs == INFINITE ? ~0ull : GetTickCount64() + timeoutMs;
  bool polled = false;
  for (const auto& o : objects) polled = polled || o->Polled();
  for (;;) {
    if (waitAll) {
      bool all = true;
      // With waitAll nothing is taken until every object is signaled in the same round, so a
      // partly met wait does not use up events or counts others could have.
      for (const auto& o : objects) all = all && o->IsSignaled();
      if (all) {
        for (const auto& o : objects) o->Take();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signaled index wins: if objects 1 and 2 are ready, object 1 is taken, 2 stays
      // untouched and the result is WAIT_OBJECT_0 + 1.
      for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->IsSignaled() && objects[i]->Take()) return WAIT_OBJECT_0 + (DWORD)i;
    }
    const ULONGLONG now = GetTickCount64();
    // Comes after the test of the objects, so a timeout of 0 still tests them once. It also
    // ensures that deadline - now below is greater than 0.
    if (timeoutMs != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    // With a driven clock the deadline can pass without real time doing so, so the loop wakes
    // every millisecond to read the clock again, as it does for polled objects.
    if (polled || base::IsClockDriven())
      base::KernelCondition().wait_for(lock, std::chrono::milliseconds(1));
    else if (timeoutMs == INFINITE)
      base::KernelCondition().wait(lock);
    else
      base::KernelCondition().wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
}

}  // namespace

BOOL CloseHandle(HANDLE h) {
  if (h == kCurrentThread || h == INVALID_HANDLE_VALUE) return TRUE;  // pseudo handles
  // This drops the handle's reference. A thread already waiting on the object has its own and can
  // finish its wait.
  if (!base::RemoveHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs) {
  return WaitForMultipleObjects(1, &h, FALSE, timeoutMs);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The shared pointers keep the objects alive for the whole wait, even if another thread closes
  // the handles meanwhile.
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto o = base::FindHandle(handles[i]);
    if (!o) return WAIT_FAILED;
    objects.push_back(std::move(o));
  }
  return WaitOn(objects, waitAll != FALSE, timeoutMs);
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCTSTR name) {
  (void)sa;
  std::shared_ptr<EventObject> event;
  bool existed = false;
  {
    // Lookup and registration share one lock, so two threads creating the same name get the same
    // event.
    std::lock_guard<std::mutex> lock(base::KernelMutex());
    if (name && *name) {
      event = NamedEvents()[name].lock();
      existed = event != nullptr;
    }
    // The manual and initial flags count only for a new event; an existing one keeps its mode and
    // state.
    if (!event) event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
    if (name && *name) NamedEvents()[name] = event;
  }
  HANDLE h = base::AddHandle(event);
  // Set on success too, since callers tell a new event from an existing one by the last error, and
  // after AddHandle so that its work cannot disturb the value.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

static BOOL SetEventState(HANDLE h, bool state) {
  auto event = base::FindHandleAs<EventObject>(h);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  event->state = state;
  // Waiters for different objects share the one condition, so all are woken and each tests its own
  // objects again. Waking just one might pick a thread that waits for something else.
  if (state) base::KernelCondition().notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// Without a name the semaphore stays inside the process; with one it is shared through the system.
// The last error tells a joined semaphore from a new one.
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCTSTR name) {
  (void)sa;
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!name || !*name) {
    HANDLE h = base::AddHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  bool existed = false;
  auto s = NamedSemaphore::Open(name, true, initialCount, maximumCount, existed);
  if (!s) {
    base::FailFromErrno();
    return nullptr;
  }
  HANDLE h = base::AddHandle(s);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenSemaphore(DWORD access, BOOL inherit, LPCTSTR name) {
  (void)access, (void)inherit;
  bool existed = false;
  // With create false, Open fails unless someone holds the semaphore now, so one left behind by a
  // dead process is not found.
  auto s = name && *name ? NamedSemaphore::Open(name, false, 0, 0x7FFFFFFF, existed) : nullptr;
  if (!s) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return base::AddHandle(s);
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
  auto object = base::FindHandle(h);
  if (!object) return FALSE;
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(base::KernelMutex());
  if (auto s = std::dynamic_pointer_cast<SemaphoreObject>(object)) {
    // Comparing with the room left avoids the overflow that count + releaseCount could cause. With
    // maximum 3 and count 2, releasing 2 exceeds the room of 1 and fails with the count unchanged.
    if (releaseCount > s->maximum - s->count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previousCount) *previousCount = s->count;
    s->count += releaseCount;
  } else if (auto n = std::dynamic_pointer_cast<NamedSemaphore>(object)) {
    int value = 0;
    sem_getvalue(n->sem, &value);
    if (releaseCount > n->maximum - value) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previousCount) *previousCount = value;
    for (LONG i = 0; i < releaseCount; ++i) sem_post(n->sem);
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Wakes the waiters of this process. Those in other processes notice a named semaphore's new
  // count when they next poll.
  base::KernelCondition().notify_all();
  return TRUE;
}

// ---- critical sections ----

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A Windows critical section may be entered again by the thread that owns it, where a default
  // mutex could deadlock. Each entry needs its own leave.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  (void)spinCount;
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return pthread_mutex_trylock(&cs->mutex) == 0; }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->mutex); }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

// ---- interlocked ----

LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
// This and InterlockedExchangeAdd return the value from before the change, while the increment and
// decrement return the new one.
LONG InterlockedExchange(LONG volatile* v, LONG value) {
  return __atomic_exchange_n(v, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* v, LONG value) {
  return __atomic_fetch_add(v, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* v, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the value it found into comparand; on a match comparand
  // already equals it. Either way the old value is returned: with *v at 5, comparand 5 and
  // exchange 9 store 9 and return 5, while comparand 4 stores nothing and also returns 5.
  __atomic_compare_exchange_n(v, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---- MFC wrappers ----

CSyncObject::~CSyncObject() {
  if (m_hObject) CloseHandle(m_hObject);
}

// A timeout and a failed wait both come back as FALSE; the last error is not examined here.
BOOL CSyncObject::Lock(DWORD timeoutMs) { return WaitForSingleObject(m_hObject, timeoutMs) == WAIT_OBJECT_0; }

// The wait has no limit whatever timeout is passed, because entering a critical section has none.
BOOL CCriticalSection::Lock(DWORD timeoutMs) {
  (void)timeoutMs;
  EnterCriticalSection(&m_sect);
  return TRUE;
}

BOOL CCriticalSection::Unlock() {
  LeaveCriticalSection(&m_sect);
  return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCTSTR name, LPSECURITY_ATTRIBUTES sa) {
  // The first two arguments change places: initiallyOwn becomes the event's initial state.
  m_hObject = CreateEvent(sa, manualReset, initiallyOwn, name);
}

CSemaphore::CSemaphore(LONG initialCount, LONG maxCount, LPCTSTR name, LPSECURITY_ATTRIBUTES sa) {
  m_hObject = CreateSemaphore(sa, initialCount, maxCount, name);
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
  if (initialLock) Lock();
}

BOOL CSingleLock::Lock(DWORD timeoutMs) {
  if (!m_object) return FALSE;
  // A second Lock while already locked returns TRUE without waiting again, so it takes no second
  // count and needs no second Unlock.
  if (!m_locked) m_locked = m_object->Lock(timeoutMs);
  return m_locked;
}

BOOL CSingleLock::Unlock() {
  // If the object refuses to unlock, m_locked stays set and the result is FALSE. Without a held
  // lock this does nothing and returns TRUE.
  if (m_object && m_locked) m_locked = !m_object->Unlock();
  return !m_locked;
}
