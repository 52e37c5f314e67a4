// Sending and posting, retrieval order and filters, threads, key translation and timers.
#include "TestSupport.h"

#include <atomic>
#include <thread>

using namespace uitest;

namespace {

// Exercises a thread's message queue: direct sends against posts, filtered retrieval, the place of
// WM_QUIT, sends between threads, characters made from keys, and timers. Most tests create a
// Recorder window, clear the log of creation messages, act, pump, and then compare what the window
// received. Time comes from a clock the tests advance themselves, so timer results are exact.
// Tests with a second thread hand handles over through atomics or a join before they check
// anything.
class Queue : public UiTest {};

TEST_F(Queue, SendCallsAtOnceAndPostWaitsForThePump) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  // The comma expression stores the result in r and then returns true, so sending 21 comes back as
  // 42.
  w.hooks[WM_USER + 1] = [](WPARAM wp, LPARAM, LRESULT& r) { return r = (LRESULT)wp * 2, true; };
  Log().clear();
  EXPECT_TRUE(w.PostMessage(WM_USER + 2, 1, 0));
  EXPECT_EQ(w.SendMessage(WM_USER + 1, 21, 0), 42);
  // The post was made first, yet only the sent message has arrived; the posted one follows once
  // the queue is pumped.
  EXPECT_EQ(Messages(w.m_hWnd), std::vector<UINT>{WM_USER + 1});
  ui::test::PumpMessages();
  EXPECT_EQ(Messages(w.m_hWnd), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(Queue, PeekKeepsOrRemovesAndFilters) {
  Recorder a, b;
  ASSERT_TRUE(a.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  ASSERT_TRUE(b.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  PostMessage(a.m_hWnd, WM_USER + 1, 0, 0);
  PostMessage(b.m_hWnd, WM_USER + 2, 0, 0);
  PostMessage(nullptr, WM_USER + 3, 7, 0);  // a thread message
  MSG m;
  // PM_NOREMOVE leaves this message queued, and the last successful peek of the test relies on
  // finding it there.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 1);
  ASSERT_TRUE(PeekMessage(&m, b.m_hWnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 2);
  ASSERT_TRUE(PeekMessage(&m, (HWND)-1, 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, (UINT)WM_USER + 3);
  EXPECT_EQ(m.hwnd, nullptr);
  // The message for window a is still queued here, so it is the filter that makes this fail and
  // not an empty queue.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
  // Both ends of the range are included: WM_USER + 1 is the upper bound and still matches.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a.m_hWnd);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  // The quit request is made before the post but retrieved after it: WM_QUIT is held back until no
  // posted message is left.
  PostQuitMessage(3);
  PostMessage(nullptr, WM_USER, 0, 0);
  MSG m;
  EXPECT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_USER);
  // GetMessage returns 0 for WM_QUIT but still fills in the message, whose wParam carries the exit
  // code.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // A pump that meets WM_QUIT leaves it for the loop that owns it.
  PostQuitMessage(4);
  ui::test::PumpMessages();
  // Returning 4 shows that the pump did not swallow the quit request; otherwise this loop would
  // have nothing to end it.
  EXPECT_EQ(ui::RunMessageLoop(), 4);
}

TEST_F(Queue, SendToAnotherThreadWaitsForThatThreadAndServesCallsBack) {
  Recorder here;
  ASSERT_TRUE(here.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  here.hooks[WM_USER + 7] = [](WPARAM wp, LPARAM, LRESULT& r) { return r = (LRESULT)wp + 1, true; };
  std::atomic<HWND> remote{nullptr};
  std::atomic<bool> served{false};
  std::atomic<DWORD> servingThread{0};
  std::thread worker([&] {
    WNDCLASS wc{};
    wc.lpszClassName = "QueueWorker";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_USER + 1) {
        // Call back into the sending thread while it waits for us.
        HWND back = (HWND)lp;
        // Runs on the worker while the test's thread is blocked in its own SendMessage. That
        // thread must serve this nested call as it waits, or the two would wait for each other
        // forever. With wp 4 the hook answers 5, and times 10 gives the 50 expected below.
        return SendMessage(back, WM_USER + 7, wp, 0) * 10;
      }
      return DefWindowProc(h, msg, wp, lp);
    };
    RegisterClass(&wc);
    HWND h = CreateWindowEx(0, "QueueWorker", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Stored once the window exists, since the test's thread spins on this value and sends to the
    // window straight away.
    remote = h;
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    servingThread = GetCurrentThreadId();
    DestroyWindow(h);
    served = true;
  });
  while (!remote) std::this_thread::yield();
  EXPECT_EQ(SendMessage(remote, WM_USER + 1, 4, (LPARAM)here.m_hWnd), 50);
  EXPECT_EQ(Count(here.m_hWnd, WM_USER + 7), 1);
  // Asked while the window is alive, because the worker destroys it after leaving its loop.
  DWORD owner = GetWindowThreadProcessId(remote, nullptr);
  EXPECT_NE(owner, GetCurrentThreadId());
  // GetMessage returns 0 when it takes this WM_QUIT, which ends the worker's loop and lets the
  // join complete.
  EXPECT_TRUE(PostThreadMessage(owner, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(servingThread.load(), owner);
}

TEST_F(Queue, GetMessageWakesWhenAnotherThreadPosts) {
  DWORD me = GetCurrentThreadId();
  // The id is captured by value from outside, as GetCurrentThreadId inside the lambda would name
  // the poster. The post may come before or after GetMessage starts to wait, and either order must
  // work.
  std::thread poster([me] { PostThreadMessage(me, WM_USER + 9, 99, 0); });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  poster.join();
  EXPECT_EQ(m.message, (UINT)WM_USER + 9);
  EXPECT_EQ(m.wParam, 99u);
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));  // no such thread
}

TEST_F(Queue, WindowsGoWithTheirThread) {
  HWND orphan = nullptr, child = nullptr;
  CWnd* object = new CWnd;
  // Neither window is destroyed by its creator. The join makes sure the thread has ended before
  // the checks below look at the handles.
  std::thread([&] {
    orphan = CreateWindowEx(0, "SCROLLBAR", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    child = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD, 0, 0, 5, 5, orphan, nullptr, nullptr, nullptr);
    object->Attach(child);
  }).join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_FALSE(IsWindow(child));
  // The CWnd outlives the window it was attached to, and its handle is cleared when the window
  // goes.
  EXPECT_EQ(object->m_hWnd, nullptr);
  EXPECT_EQ(SendMessage(orphan, SBM_GETPOS, 0, 0), 0);
  EXPECT_FALSE(PostMessage(orphan, WM_USER, 0, 0));
  delete object;
}

// One key press with the keys held during it and the WM_CHAR code it should give. Ctrl with a
// letter gives the letter's place in the alphabet: 3 for C, 6 for F.
struct CharCase {
  std::vector<UINT> held;
  UINT key;
  UINT expected;  // 0: no character
};

TEST_F(Queue, KeyDownsBecomeCharactersAsTheLayoutSays) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10)));
  // Keyboard messages go to the window with the focus, so without this nothing would be recorded.
  w.SetFocus();
  const CharCase cases[] = {
      {{}, 'A', 'a'},          {{VK_SHIFT}, 'A', 'A'}, {{VK_CONTROL}, 'C', 3}, {{VK_CONTROL}, 'F', 6},
      {{}, '5', '5'},          {{VK_SHIFT}, '5', '%'}, {{}, VK_RETURN, 13},    {{}, VK_SPACE, ' '},
      {{}, VK_ESCAPE, 27},     {{}, VK_BACK, 8},       {{}, VK_TAB, 9},        {{}, VK_NUMPAD7, '7'},
      {{VK_SHIFT}, 0xBD, '_'}, {{}, VK_LEFT, 0},       {{}, VK_F2, 0},         {{}, VK_DELETE, 0},
  };
  for (const CharCase& c : cases) {
    for (UINT h : c.held) ui::test::KeyDown(h);
    // Cleared after the held keys go down, and copied below before they come up. The list then
    // covers the tested key alone, even with Shift or Ctrl held.
    Log().clear();
    ui::test::KeyPress(c.key);
    std::vector<UINT> got = Messages(w.m_hWnd);
    for (UINT h : c.held) ui::test::KeyUp(h);
    const Logged* ch = Last(w.m_hWnd, WM_CHAR);
    if (c.expected) {
      ASSERT_NE(ch, nullptr) << c.key;
      EXPECT_EQ(ch->wParam, c.expected) << c.key;
      // The character arrives between the key's down and up.
      EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP})) << c.key;
    } else {
      EXPECT_EQ(ch, nullptr) << c.key;
    }
  }
}

TEST_F(Queue, TimersFireOnTheDrivenClockOnly) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  EXPECT_EQ(w.SetTimer(1, 500, nullptr), 1u);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 0);
  // One millisecond short of the 500 ms interval; the next step of 1 ms makes the timer due.
  base::TestClock::Advance(499);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 0);
  base::TestClock::Advance(1);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 1);
  EXPECT_EQ(Last(w.m_hWnd, WM_TIMER)->wParam, 1u);
  // Missed periods do not pile up: one WM_TIMER however long the wait.
  base::TestClock::Advance(5000);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 2);
  // Setting it again restarts the interval; killing it stops it.
  base::TestClock::Advance(300);
  // 300 ms have passed since the last firing. With 300 more the old interval would have expired at
  // 500, but the restarted one is only 300 in, so the count stays at 2.
  w.SetTimer(1, 500, nullptr);
  base::TestClock::Advance(300);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 2);
  EXPECT_TRUE(w.KillTimer(1));
  EXPECT_FALSE(w.KillTimer(1));
  base::TestClock::Advance(1000);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 2);
}

TEST_F(Queue, TimerProceduresAndShortIntervals) {
  // Static because a TIMERPROC is a plain function pointer, so the lambda cannot capture a local.
  // It is cleared because it would keep its entries if the test ran again in the same process.
  static std::vector<std::pair<UINT_PTR, DWORD>> calls;
  calls.clear();
  TIMERPROC proc = [](HWND, UINT, UINT_PTR id, DWORD tick) { calls.push_back({id, tick}); };
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  w.SetTimer(513, 1, proc);  // raised to the 10 ms minimum
  // Without a window the id passed in is not used; the returned one identifies the timer in its
  // calls and in KillTimer.
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 25, proc);
  EXPECT_NE(threadTimer, 0u);
  base::TestClock::Advance(9);
  ui::test::PumpMessages();
  EXPECT_TRUE(calls.empty());
  // 9 + 16 makes 25 ms: the window's timer has been due since 10, the thread's is due just now,
  // and each is called once.
  base::TestClock::Advance(16);
  ui::test::PumpMessages();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, 513u);
  EXPECT_EQ(calls[1].first, threadTimer);
  EXPECT_EQ(calls[0].second, GetTickCount());
  EXPECT_EQ(Count(w.m_hWnd, WM_TIMER), 0);  // the procedure takes it instead of the window
  // A posted WM_TIMER naming a procedure that no timer has calls nothing.
  PostMessage(w.m_hWnd, WM_TIMER, 77, (LPARAM)proc);
  ui::test::PumpMessages();
  EXPECT_EQ(calls.size(), 2u);
  // This timer belongs to no window, so destroying w below would not stop it.
  KillTimer(nullptr, threadTimer);
  w.DestroyWindow();  // its timers go with it
  base::TestClock::Advance(1000);
  ui::test::PumpMessages();
  EXPECT_EQ(calls.size(), 2u);
}

// The form of pump the report library uses to keep windows alive during long work.
int CheckMessageQueue() {
  DWORD start = GetTickCount();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The WM_QUIT has been removed by the peek, so 0 is the caller's only notice of it.
    if (msg.message == WM_QUIT) return 0;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // Tested after the dispatch, so at least one waiting message is handled and the last one may
    // run past the limit. The unsigned subtraction stays right when the tick count wraps.
    if (GetTickCount() - start > 500) break;
  }
  // Reached both when the queue is empty and when time has run out, so 1 does not mean that
  // everything was handled.
  return 1;
}

TEST_F(Queue, NestedPumpStopsAtItsTimeLimitAndAtQuit) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 10, 10), WS_POPUP));
  int handled = 0;
  // Each message takes 200 ms of the driven clock.
  w.hooks[WM_USER] = [&](WPARAM, LPARAM, LRESULT&) { return ++handled, Sleep(200), true; };
  for (int i = 0; i < 5; ++i) w.PostMessage(WM_USER);
  EXPECT_EQ(CheckMessageQueue(), 1);
  // The clock reads 200, 400 and then 600 ms after the start; 600 is the first value over 500, so
  // two messages stay queued.
  EXPECT_EQ(handled, 3);
  PostQuitMessage(0);
  // The two left take 400 ms, within the limit, so the same call goes on to meet WM_QUIT.
  EXPECT_EQ(CheckMessageQueue(), 0);  // the remaining two come before WM_QUIT
  EXPECT_EQ(handled, 5);
  EXPECT_EQ(CheckMessageQueue(), 1);
}

}  // namespace
