// Thread message hooks: what GetMessage and PeekMessage hand their thread's WH_GETMESSAGE hooks,
// the chain, changes the hooks make, removal while a hook runs, and hooks of other threads.
#include "TestSupport.h"

#include <atomic>
#include <thread>

using namespace uitest;

namespace {

// Checks WH_GETMESSAGE hooks by installing two procedures that append to one shared log which hook
// ran, for which message and with which remove flag. Global switches make a hook pass the call on,
// end the chain, alter the message or remove itself. SetUp puts the switches back and empties the
// log. TearDown removes whatever the two global handles still hold, so a test that removes a hook
// itself must also null its handle. Hooks of another thread are counted through atomics instead,
// since they run on a worker.
struct Seen {
  int hook;
  UINT msg;
  WPARAM removeFlag;
};
std::vector<Seen>& SeenLog() {
  static std::vector<Seen> log;
  return log;
}
HHOOK g_first = nullptr, g_second = nullptr;
bool g_secondPassesOn = true;
bool g_secondNeutralises = false;
bool g_firstUnhooksItself = false;

// Logs the call first, then either passes it on or, with g_firstUnhooksItself set, removes itself
// and returns 0. That second path does not call CallNextHookEx, so older hooks do not see the
// message being handled.
LRESULT CALLBACK FirstHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = (MSG*)lParam;
  SeenLog().push_back({1, msg->message, wParam});
  if (g_firstUnhooksItself) {
    UnhookWindowsHookEx(g_first);
    // Nulled so that TearDown does not unhook the same handle again.
    g_first = nullptr;
    return 0;
  }
  return CallNextHookEx(g_first, code, wParam, lParam);
}

LRESULT CALLBACK SecondHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = (MSG*)lParam;
  SeenLog().push_back({2, msg->message, wParam});
  // The log entry above already holds the original number, so HooksThatSaw still finds the message
  // under WM_USER + 1. Testing for PM_REMOVE leaves a message that is only peeked at unchanged.
  if (g_secondNeutralises && wParam == PM_REMOVE && msg->message == WM_USER + 1) {
    msg->message = WM_NULL;
    msg->wParam = msg->lParam = 0;
  }
  // Returning 0 without CallNextHookEx ends the chain here, so hooks installed earlier are not
  // called.
  return g_secondPassesOn ? CallNextHookEx(g_second, code, wParam, lParam) : 0;
}

class MessageHooks : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SeenLog().clear();
    g_secondPassesOn = true;
    g_secondNeutralises = false;
    g_firstUnhooksItself = false;
  }
  // Runs after a failed ASSERT too, so a hook left installed by one test cannot log messages in
  // the next.
  void TearDown() override {
    if (g_first) UnhookWindowsHookEx(g_first);
    if (g_second) UnhookWindowsHookEx(g_second);
    g_first = g_second = nullptr;
    UiTest::TearDown();
  }
  // Gives hook numbers in call order and keeps duplicates: a message peeked and then taken by two
  // hooks yields 2, 1, 2, 1.
  static std::vector<int> HooksThatSaw(UINT msg) {
    std::vector<int> out;
    for (const Seen& s : SeenLog())
      if (s.msg == msg) out.push_back(s.hook);
    return out;
  }
};

TEST_F(MessageHooks, HooksSeeEveryMessageTakenOrPeekedNewestFirst) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_first && g_second);
  w.PostMessage(WM_USER + 1, 5, 6);
  MSG m{};
  // The filter admits one message number only, which keeps the exact log sizes below independent
  // of anything else in the queue.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
  ASSERT_EQ(SeenLog().size(), 2u);
  EXPECT_EQ(SeenLog()[0].hook, 2);  // installed last, called first
  EXPECT_EQ(SeenLog()[0].removeFlag, (WPARAM)PM_NOREMOVE);
  EXPECT_EQ(SeenLog()[1].hook, 1);
  ASSERT_TRUE(GetMessage(&m, nullptr, WM_USER + 1, WM_USER + 1));
  EXPECT_EQ(m.message, (UINT)WM_USER + 1);
  EXPECT_EQ(m.wParam, (WPARAM)5);
  // The peek logged two entries and the take two more, so index 2 is the newest hook again, this
  // time with PM_REMOVE.
  ASSERT_EQ(SeenLog().size(), 4u);
  EXPECT_EQ(SeenLog()[2].removeFlag, (WPARAM)PM_REMOVE);
  // Timers and painting reach the hooks as well, as they are taken.
  w.SetTimer(3, 10, nullptr);
  // 20 ms is past the timer's 10 ms interval, so WM_TIMER is due without any real waiting.
  base::TestClock::Advance(20);
  ASSERT_TRUE(PeekMessage(&m, w.m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(HooksThatSaw(WM_TIMER), (std::vector<int>{2, 1}));
  w.KillTimer(3);
}

TEST_F(MessageHooks, AHookChangesWhatTheCallerGetsAndMayEndTheChain) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, GetCurrentThreadId());
  g_secondNeutralises = true;
  g_secondPassesOn = false;
  w.PostMessage(WM_USER + 1, 5, 6);
  w.PostMessage(WM_USER + 2, 7, 8);
  // Drops what the window recorded so far; this is the window's log, separate from the hooks'
  // SeenLog().
  Log().clear();
  ui::test::PumpMessages();
  // The neutralised message is dispatched as nothing; the other one arrives as posted.
  EXPECT_EQ(Count(w.m_hWnd, WM_USER + 1), 0);
  ASSERT_TRUE(Last(w.m_hWnd, WM_USER + 2));
  EXPECT_EQ(Last(w.m_hWnd, WM_USER + 2)->wParam, (WPARAM)7);
  // The first hook was never called: the second did not pass the messages on.
  EXPECT_EQ(HooksThatSaw(WM_USER + 2), std::vector<int>{2});
}

TEST_F(MessageHooks, AHookRemovedWhileItRunsIsSkippedAndGoneForLaterMessages) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  // Installed in the opposite order to the tests above, so that FirstHook is the newest and runs
  // first.
  g_second = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, GetCurrentThreadId());
  g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
  g_firstUnhooksItself = true;
  w.PostMessage(WM_USER + 1, 0, 0);
  w.PostMessage(WM_USER + 2, 0, 0);
  ui::test::PumpMessages();
  // FirstHook removes itself on the first message and ends that chain, so only 1 is logged. The
  // next message finds SecondHook alone.
  EXPECT_EQ(HooksThatSaw(WM_USER + 1), std::vector<int>{1});
  EXPECT_EQ(HooksThatSaw(WM_USER + 2), std::vector<int>{2});
  EXPECT_FALSE(UnhookWindowsHookEx(g_first));  // already gone
  // Without hooks the messages pass untouched.
  UnhookWindowsHookEx(g_second);
  g_second = nullptr;
  SeenLog().clear();
  w.PostMessage(WM_USER + 3, 0, 0);
  ui::test::PumpMessages();
  EXPECT_TRUE(SeenLog().empty());
  EXPECT_EQ(Count(w.m_hWnd, WM_USER + 3), 1);
}

// Atomic because the worker's hook writes them while the test's thread reads them.
std::atomic<int> g_workerHookCalls{0};
std::atomic<DWORD> g_workerHookThread{0};
LRESULT CALLBACK WorkerHook(int code, WPARAM wParam, LPARAM lParam) {
  ++g_workerHookCalls;
  g_workerHookThread = GetCurrentThreadId();
  // The handle from SetWindowsHookEx is a local of the test and out of reach here, so nullptr is
  // passed.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MessageHooks, AThreadsHooksRunOnThatThreadOnly) {
  g_workerHookCalls = 0;
  std::atomic<DWORD> workerId{0};
  std::atomic<bool> hooked{false}, quit{false};
  std::thread worker([&] {
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // the worker's queue exists from here on
    // Published only after the peek: the test waits for a nonzero id before it installs the hook,
    // and by then the queue exists.
    workerId = GetCurrentThreadId();
    while (!hooked) std::this_thread::yield();
    while (!quit) {
      if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
      // The message that ends the loop has already passed through GetMessage, and so through the
      // hook, before quit is set.
      if (m.message == WM_USER + 7) quit = true;
    }
  });
  while (!workerId) std::this_thread::yield();
  // Installed from this thread for the worker's.
  HHOOK hook = SetWindowsHookEx(WH_GETMESSAGE, WorkerHook, nullptr, workerId);
  ASSERT_TRUE(hook);
  hooked = true;
  // This thread's own messages do not reach it.
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 6, 0, 0);
  MSG m;
  // (HWND)-1 asks for messages posted to the thread rather than to a window.
  ASSERT_TRUE(PeekMessage(&m, (HWND)-1, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  EXPECT_EQ(g_workerHookCalls.load(), 0);
  PostThreadMessage(workerId, WM_USER + 7, 0, 0);
  worker.join();
  // The join comes first, so the worker has finished with both counters before they are read.
  EXPECT_GE(g_workerHookCalls.load(), 1);
  EXPECT_EQ(g_workerHookThread.load(), workerId.load());
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

TEST_F(MessageHooks, GlobalHooksOtherKindsAndUnknownThreadsAreRefused) {
  struct Case {
    int kind;
    HOOKPROC proc;
    DWORD thread;
  };
  // Each row is wrong in one respect and otherwise acceptable, so a failure points at one
  // particular check.
  const Case cases[] = {
      {WH_GETMESSAGE, FirstHook, 0},                            // every thread of the desktop
      {2, FirstHook, GetCurrentThreadId()},                     // a keyboard hook
      {WH_GETMESSAGE, nullptr, GetCurrentThreadId()},           // no procedure
      {WH_GETMESSAGE, FirstHook, GetCurrentThreadId() + 7777},  // no such thread
  };
  for (const Case& c : cases) {
    // Cleared for each row, so an error left by the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookEx(c.kind, c.proc, nullptr, c.thread), nullptr) << c.kind << " " << c.thread;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
  EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, 0, 0), 0);  // outside a chain
}

}  // namespace
