// Timers of threads and of other threads' windows: thread timer ids are unique in the process,
// any thread may kill one, and a window's timer runs on the window's thread whoever arms it.
#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace uitest;

namespace {

// Arms timers on one thread and checks which thread runs them and who can kill them. A Pump runs a
// worker thread that owns a window and dispatches its messages, while the test thread moves the
// test clock past the timers' periods. Ticks land in atomics that the test thread polls with
// Eventually, because the worker notices a due timer in real time even though the clock is driven.
std::atomic<int> g_workerTicks{0};
std::atomic<DWORD> g_tickThread{0};

void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
  ++g_workerTicks;
  g_tickThread = GetCurrentThreadId();
}

// Waits (bounded) until the condition holds.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// A thread that keeps dispatching its messages until told to stop.
struct Pump {
  std::atomic<bool> stop{false};
  std::atomic<UINT_PTR> timer{0};
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> id{0};
  std::atomic<int> windowTicks{0};
  std::thread thread;

  explicit Pump(bool threadTimer) {
    thread = std::thread([this, threadTimer] {
      WNDCLASS wc{};
      wc.lpszClassName = "TimerPumpWindow";
      wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_TIMER) {
          auto* self = (Pump*)GetWindowLongPtr(h, GWL_USERDATA);
          if (self) ++self->windowTicks;
          g_tickThread = GetCurrentThreadId();
          return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
      };
      RegisterClass(&wc);
      HWND h =
          CreateWindowEx(0, "TimerPumpWindow", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtr(h, GWL_USERDATA, (LONG_PTR)this);
      // A thread timer belongs to the thread that calls SetTimer, so it has to be armed here,
      // inside the worker.
      if (threadTimer) timer = SetTimer(nullptr, 0, 20, CountTick);
      id = GetCurrentThreadId();
      // Stored last: the constructor waits for window alone, so timer and id are already set when
      // a test reads them.
      window = h;
      while (!stop) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Only the thread that made a window can destroy it, so this cannot move to the destructor.
      DestroyWindow(h);
    });
    Eventually([this] { return window.load() != nullptr; });
  }
  ~Pump() {
    stop = true;
    thread.join();
  }
};

class ThreadTimers : public UiTest {};

}  // namespace

TEST_F(ThreadTimers, AnotherThreadKillsAThreadTimerByItsId) {
  g_workerTicks = 0;
  Pump worker(true);
  ASSERT_NE(worker.timer.load(), 0u);
  UINT_PTR mine = SetTimer(nullptr, 0, 20, CountTick);
  EXPECT_NE(mine, worker.timer.load());  // ids do not repeat between threads
  // 25 passes the period of 20 of both timers, but the test thread dispatches nothing here, so
  // only the worker's ticks are counted.
  base::TestClock::Advance(25);
  ASSERT_TRUE(Eventually([] { return g_workerTicks.load() >= 1; }));
  EXPECT_EQ(g_tickThread.load(), worker.id.load());  // fired on the thread that armed it

  EXPECT_TRUE(KillTimer(nullptr, worker.timer));
  EXPECT_FALSE(KillTimer(nullptr, worker.timer));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The sleep above lets a tick already under way finish before the count is taken. The next 100
  // would be five periods of the killed timer.
  int before = g_workerTicks;
  base::TestClock::Advance(100);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_workerTicks.load(), before);
  EXPECT_TRUE(KillTimer(nullptr, mine));
}

TEST_F(ThreadTimers, TimerOnAnotherThreadsWindowRunsOnThatThread) {
  Pump worker(false);
  HWND h = worker.window;
  EXPECT_EQ(SetTimer(h, 7, 30, nullptr), 7u);
  base::TestClock::Advance(35);
  ASSERT_TRUE(Eventually([&] { return worker.windowTicks.load() >= 1; }));
  EXPECT_EQ(g_tickThread.load(), worker.id.load());
  EXPECT_TRUE(KillTimer(h, 7));
  EXPECT_FALSE(KillTimer(h, 7));
}

TEST_F(ThreadTimers, ThreadTimerWithoutProcedureArrivesAsAWindowlessTimerMessage) {
  UINT_PTR id = SetTimer(nullptr, 0, 15, nullptr);
  ASSERT_NE(id, 0u);
  base::TestClock::Advance(20);
  MSG m{};
  // The test thread takes the message itself and dispatches nothing; the timer's id travels in
  // wParam.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, id);
  EXPECT_TRUE(KillTimer(nullptr, id));
  base::TestClock::Advance(50);
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}
