/*
 * Exercises the Windows-style events, semaphores, locks, waits and threads, first inside one
 * process and then between processes. Many checks wait with a time-out of 0, which polls an object
 * and, for an auto-reset event or a semaphore, also takes it, so the order of the checks matters.
 * Tests that need a second process fork one through InChild and get its findings back as an exit
 * code. Whether a named object was new or already there is told by the last error, which is
 * therefore read straight after the create call.
 */
#include <base/Clock.h>
#include <base/Sync.h>
#include <base/Thread.h>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

TEST(Events, ManualAndAutoReset) {
  // The two flags are manual reset and initial state: this event starts unset, the next one starts
  // set and resets itself.
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // reset by the wait
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(autoEv));
}

TEST(Events, NamedInsideTheProcess) {
  HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "stop-event");
  // Creating a new object must clear the last error, or an older error could be mistaken for the
  // answer.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE b = CreateEvent(nullptr, TRUE, FALSE, "stop-event");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // Both handles lead to one event, so setting it through a ends a wait on b.
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Handles, StaleAndMadeUpHandlesFailCleanly) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // WAIT_FAILED lets a caller tell a dead handle from an object that is merely not set yet.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(Semaphores, CountsAndMaximum) {
  HANDLE s = CreateSemaphore(nullptr, 0, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  // The count is already at its maximum of 2. The refused release leaves it there, so exactly two
  // of the three waits below succeed.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  // An initial count of 3 is above the maximum of 2, so no semaphore is made.
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  CloseHandle(s);
}

TEST(Waits, AnyReturnsTheFirstSignalledAndAllNeedsEvery) {
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE work = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
  HANDLE both[] = {stop, work};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  ReleaseSemaphore(work, 1, nullptr);
  // The result is WAIT_OBJECT_0 plus the index in the array. The wait also takes the one count, so
  // work needs another release below.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  ReleaseSemaphore(work, 1, nullptr);
  // A wait for all that times out takes nothing: the count just released is still there for the
  // later wait that succeeds.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(stop);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // the stop event comes first
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(work, 0), WAIT_TIMEOUT);  // taken by the wait for all
  CloseHandle(stop);
  CloseHandle(work);
}

TEST(Waits, TimeOutFollowsTheDrivenClock) {
  // While this object lives, GetTickCount64 and the time-outs of waits go by the test clock and
  // not by real time.
  base::ScopedTestClock clock;
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result{0xABCD};
  std::atomic<bool> started{false}, done{false};
  std::atomic<ULONGLONG> startTick{0}, endTick{0};
  std::thread waiter([&] {
    startTick = GetTickCount64();  // the clock moves only after `started` is seen
    started = true;
    result = WaitForSingleObject(e, 10000);
    endTick = GetTickCount64();
    // Stored last, so whoever sees done also finds result and endTick filled in.
    done = true;
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());  // real time passing does not end the wait
  // Drive the clock in steps until the wait gives up; bounded so that a fault cannot hang the test.
  for (int i = 0; i < 200 && !done; ++i) {
    // 200 steps of 250 ms make 50000 ms, five times the wait's 10000. The short real sleep gives
    // the waiter a chance to notice each step.
    base::TestClock::Advance(250);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (!done && GetTickCount64() - startTick < 1000000) base::TestClock::Advance(1000);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // Not an exact match, because the clock moves in steps and may move on before the waiter reads
  // it.
  EXPECT_GE(endTick - startTick, 10000u);
  CloseHandle(e);
}

TEST(Waits, SetEventWakesAnotherThread) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([e] { SetEvent(e); });
  // Works whichever thread is first: an auto-reset event stays set until a wait takes it.
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(e);
}

// The 7 differs from both 0 and STILL_ACTIVE, so the exit code can be seen to come from here.
DWORD AddOne(LPVOID p) {
  InterlockedIncrement(static_cast<LONG*>(p));
  return 7;
}

TEST(Threads, HandleIsSignalledWithTheExitCode) {
  LONG counter = 0;
  DWORD id = 0;
  // Created suspended so that the checks before ResumeThread cannot race with AddOne.
  HANDLE t = CreateThread(nullptr, 0, AddOne, &counter, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);  // held until resumed
  EXPECT_EQ(counter, 0);
  // ResumeThread returns the suspend count from before the call, which is 1 for a thread created
  // suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  // Once this wait ends AddOne has returned, so counter can be read without further locking.
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(counter, 1);
  CloseHandle(t);
}

// The workers protect plain by cs alone and atomic by the interlocked call alone, so each total
// checks one mechanism.
struct Shared {
  CRITICAL_SECTION cs;
  long plain = 0;
  LONG atomic = 0;
};

UINT Hammer(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  for (int i = 0; i < 2000; ++i) {
    EnterCriticalSection(&s->cs);
    // The owner may enter again without blocking, but needs one leave for each enter before
    // another thread can get in.
    EnterCriticalSection(&s->cs);  // recursive
    ++s->plain;
    LeaveCriticalSection(&s->cs);
    LeaveCriticalSection(&s->cs);
    InterlockedIncrement(&s->atomic);
  }
  return 0;
}

TEST(Threads, AfxBeginThreadWorkersAndLocks) {
  Shared s;
  InitializeCriticalSection(&s.cs);
  CWinThread* workers[4];
  for (CWinThread*& w : workers) {
    // Suspended so that m_bAutoDelete can be cleared before the worker is able to finish.
    // Otherwise the object could delete itself, and reading m_hThread or deleting it below would
    // touch freed memory.
    w = AfxBeginThread(Hammer, &s, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(w, nullptr);
    w->m_bAutoDelete = FALSE;
    w->ResumeThread();
  }
  HANDLE handles[4];
  for (int i = 0; i < 4; ++i) handles[i] = workers[i]->m_hThread;
  EXPECT_EQ(WaitForMultipleObjects(4, handles, TRUE, INFINITE), WAIT_OBJECT_0);
  // With auto-delete off the test owns these objects, and it deletes them after every worker has
  // ended.
  for (CWinThread* w : workers) delete w;
  // Four workers with 2000 rounds each; a lost update would leave the total short.
  EXPECT_EQ(s.plain, 8000);
  EXPECT_EQ(s.atomic, 8000);
  DeleteCriticalSection(&s.cs);
}

TEST(Threads, InterlockedReturnValues) {
  LONG v = 5;
  // Increment and decrement return the new value, while the exchange calls below return the old
  // one.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  // The value is 9 + 3 = 12 here and matches the comparand, so 1 is stored and 12 returned. The
  // next compare, with 99, fails and leaves the 1 in place.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 2, 99), 1);
  EXPECT_EQ(v, 1);
}

TEST(MfcSync, SingleLockOnEventAndCriticalSection) {
  // The flags come in the opposite order to CreateEvent: first the initial state, unset, then
  // manual reset.
  CEvent ev(FALSE, TRUE);
  CSingleLock waitEvent(&ev);
  EXPECT_FALSE(waitEvent.Lock(0));
  ev.SetEvent();
  EXPECT_TRUE(waitEvent.Lock(0));
  CCriticalSection cs;
  {
    // TRUE takes the lock in the constructor, and the destructor releases it at the end of the
    // block.
    CSingleLock lock(&cs, TRUE);
    EXPECT_TRUE(lock.IsLocked());
  }
  EXPECT_TRUE(TryEnterCriticalSection(&cs.m_sect));
  LeaveCriticalSection(&cs.m_sect);
}

// The process id keeps runs at the same time apart. A child has another id, so the name must be
// built before the fork for both sides to share it. The ending checks names outside ASCII.
std::string UniqueName(const char* base) { return std::string(base) + std::to_string(getpid()) + "程序"; }

// Runs body in a child process and returns its exit code.
template <class Body>
int InChild(Body body) {
  // The child gets a copy of everything body refers to, so what it changes there, or in the
  // environment, does not reach the parent.
  const pid_t pid = fork();
  // _exit keeps the child from running the rest of the tests or the parent's exit handlers. An
  // exit code has eight bits, so bodies return small numbers.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedSemaphores, SeenByAnotherProcess) {
  const std::string name = UniqueName("Quire");
  HANDLE mine = CreateSemaphore(nullptr, 1, 1, name.c_str());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  // Takes the only count, so the child should find the semaphore empty.
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  // A second instance finds it and may not take it while this one holds it.
  const int child = InChild([&] {
    HANDLE h = CreateSemaphore(nullptr, 1, 1, name.c_str());
    if (!h) return 10;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    const bool free = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    // Adds 1 for found and 2 for free, so the expected 1 means that it was found but is taken.
    return (existed ? 1 : 0) + (free ? 2 : 0);
  });
  EXPECT_EQ(child, 1);
  // Released here, taken there: the count is shared.
  EXPECT_TRUE(ReleaseSemaphore(mine, 1, nullptr));
  EXPECT_EQ(InChild([&] {
              HANDLE h = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
              return h && WaitForSingleObject(h, 1000) == WAIT_OBJECT_0 ? 0 : 1;
            }),
            0);
  // The child took the count and exited without releasing it, and its exit does not give the count
  // back.
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
  CloseHandle(mine);
  // With the last handle gone the name is free again.
  HANDLE again = CreateSemaphore(nullptr, 0, 1, name.c_str());
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  CloseHandle(again);
  // Opening does not create, so null shows that closing the last handle removed the name.
  EXPECT_EQ(OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
}

TEST(NamedSemaphores, AProcessThatDiedLeavesNothingBehind) {
  const std::string name = UniqueName("Crash");
  EXPECT_EQ(InChild([&] {
              // The handle is dropped on purpose: the end of the process alone has to free the
              // name, which the parent checks by creating it as new.
              CreateSemaphore(nullptr, 1, 1, name.c_str());
              return 0;  // exits without closing
            }),
            0);
  HANDLE h = CreateSemaphore(nullptr, 1, 1, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  CloseHandle(h);
}

// A named semaphore is its runtime folder's, as a named object is its session's: a process of
// another runtime folder makes its own under the same name and leaves this folder's one alone.
TEST(NamedSemaphores, EachRuntimeFolderHasItsOwn) {
  const std::string name = UniqueName("Folder");
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // letters.
  char pattern[] = "/tmp/suite-sem-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  HANDLE mine = CreateSemaphore(nullptr, 1, 1, name.c_str());
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  EXPECT_EQ(InChild([&] {
              // Set in the child before its first semaphore call; the parent stays with its own
              // folder.
              setenv("SUITE_RUNTIME_DIR", other.c_str(), 1);
              HANDLE h = CreateSemaphore(nullptr, 1, 1, name.c_str());
              if (!h) return 10;
              const bool created = GetLastError() == ERROR_SUCCESS;
              const bool free = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
              CloseHandle(h);
              // Here 0 is the good result: 1 is added if the name already existed and 2 if its
              // count could not be taken.
              return (created ? 0 : 1) + (free ? 0 : 2);
            }),
            0);
  // This folder's semaphore is still there, and still taken.
  EXPECT_EQ(InChild([&] {
              HANDLE h = CreateSemaphore(nullptr, 1, 1, name.c_str());
              if (!h) return 10;
              const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
              const bool taken = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
              CloseHandle(h);
              return (existed ? 0 : 1) + (taken ? 0 : 2);
            }),
            0);
  CloseHandle(mine);
  // With an error code given, a failed clean-up neither throws nor fails the test.
  std::error_code ignored;
  std::filesystem::remove_all(other, ignored);
}

// The id of the calling thread is its own in every thread, and in a forked child too, after the
// parent has asked for its own.
TEST(Threads, CurrentThreadIdIsTheCallersOwnAlsoAfterAFork) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(mine, (DWORD)syscall(SYS_gettid));
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  // Joined at once, so other is written before it is read below.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  const int child = InChild([&] {
    const DWORD id = GetCurrentThreadId();
    // The kernel gives the true id. An id remembered by the parent and copied by the fork would
    // equal mine and fail here.
    return id == (DWORD)syscall(SYS_gettid) && id != mine ? 0 : 1;
  });
  EXPECT_EQ(child, 0);
}

}  // namespace
