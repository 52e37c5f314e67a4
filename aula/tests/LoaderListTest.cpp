// The loader threads of one control: started, kept while they run, stopped and waited for by
// their own list only.
#include <aula/LoaderList.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A loader that runs until its list stops, as the grids' loaders do.
struct Loader {
  CLoaderList* list = nullptr;
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> release{false};  // ends without a stop (a load that finished)
};

UINT LoaderProc(LPVOID param) {
  Loader* loader = static_cast<Loader*>(param);
  loader->started = true;
  while (!loader->list->IsStopping() && !loader->release)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  loader->ended = true;
  return 0;
}

bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 5000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

TEST(LoaderList, RemovingFinishedKeepsRunningLoaders) {
  CLoaderList list;
  Loader running, finished;
  running.list = finished.list = &list;
  ASSERT_TRUE(list.Start(LoaderProc, &running));
  ASSERT_TRUE(list.Start(LoaderProc, &finished));
  ASSERT_TRUE(WaitFor(running.started));
  finished.release = true;
  ASSERT_TRUE(WaitFor(finished.ended));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // its thread returns
  list.RemoveFinished();
  EXPECT_EQ(list.GetCount(), 1) << "the running loader is still waited for";
  EXPECT_FALSE(running.ended);
  list.StopAndJoin();
  EXPECT_TRUE(running.ended);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(LoaderList, OneListStoppingLeavesAnotherRunning) {
  Loader a, b;
  CLoaderList second;
  {
    CLoaderList first;
    a.list = &first;
    b.list = &second;
    ASSERT_TRUE(first.Start(LoaderProc, &a));
    ASSERT_TRUE(second.Start(LoaderProc, &b));
    ASSERT_TRUE(WaitFor(a.started));
    ASSERT_TRUE(WaitFor(b.started));
    const auto start = std::chrono::steady_clock::now();
    first.StopAndJoin();
    // Waiting is all it does: no pause after each loader.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(a.ended);
  }
  EXPECT_FALSE(second.IsStopping());
  EXPECT_FALSE(b.ended);
  second.StopAndJoin();
  EXPECT_TRUE(b.ended);
}

TEST(LoaderList, NoLoaderStartsOnceStopped) {
  CLoaderList list;
  list.StopAndJoin();
  Loader loader;
  loader.list = &list;
  EXPECT_FALSE(list.Start(LoaderProc, &loader));
  EXPECT_EQ(list.GetCount(), 0);
}

// A loader that, once stopped, still needs an answer from the waiting thread (as a window
// message sent to it would) before it can end.
std::atomic<bool> g_answered{false};
UINT AskingLoaderProc(LPVOID param) {
  Loader* loader = static_cast<Loader*>(param);
  loader->started = true;
  while (!loader->list->IsStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (!g_answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  loader->ended = true;
  return 0;
}

TEST(LoaderList, TheWaitingThreadAnswersItsLoaders) {
  CLoaderList list;
  Loader loader;
  loader.list = &list;
  ASSERT_TRUE(list.Start(AskingLoaderProc, &loader));
  ASSERT_TRUE(WaitFor(loader.started));
  list.StopAndJoin([] { g_answered = true; });
  EXPECT_TRUE(loader.ended);
}

}  // namespace
