/*
 * Checks the work pool's order of service, its refusals, its removal calls and its notice that all
 * work is done. Most tests first post a holder item that blocks the only worker at a gate, then
 * fill the queues, open the gate and compare the journal with the expected order. The worker
 * writes the journal and the test reads it, so both go through its mutex. The items are locals of
 * the tests and the pool works with their addresses, so each test must drain or stop the pool
 * before they go out of scope.
 */
#include <store/VqNetManager.h>

#include <base/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Items that record the order they ran in; a gate holds the single worker so that a test can
// lay out the queues before anything runs.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::string> finished;
  void Add(std::vector<std::string>& to, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    to.push_back(name);
  }
};

class RecordingItem : public CVqNetBase {
 public:
  RecordingItem(Journal& journal, std::string name, HANDLE gate = nullptr)
      : m_journal(journal), m_name(std::move(name)), m_gate(gate) {}
  void DoWork() override {
    // The wait ends after 10 seconds at the latest, so a test that never opens the gate cannot
    // hang for good. The name is recorded after the wait, which makes the journal show the order
    // in which items got through.
    if (m_gate) WaitForSingleObject(m_gate, 10000);
    m_journal.Add(m_journal.ran, m_name);
  }
  void AllFinished() override { m_journal.Add(m_journal.finished, m_name); }

 private:
  Journal& m_journal;
  std::string m_name;
  HANDLE m_gate;
};

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event is of the manual reset kind and starts closed: once set it stays open, and later
    // waits pass at once.
    gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    pool.Start(1);
  }
  void TearDown() override {
    // The gate opens first, because a worker still held there would keep Stop waiting. The handle
    // is closed last, when no item can wait on it any more.
    SetEvent(gate);
    pool.Stop();
    CloseHandle(gate);
  }
  void Release() { SetEvent(gate); }
  // Waits up to 2500 rounds of 2 ms for the queues to empty. The pending count leaves out an item
  // that is already running, so the short sleep at the end gives the last one time to finish.
  void Drain() {
    for (int i = 0; i < 2500 && pool.GetPendingCount() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> Ran() {
    std::lock_guard<std::mutex> lock(journal.mutex);
    return journal.ran;
  }

  // The owner key must not be 0, which the pool refuses.
  static constexpr unsigned long kKey = 0x1000;
  Journal journal;
  HANDLE gate = nullptr;
  CVqNetManager pool;
};

TEST_F(PoolTest, QueuesAreServedInOrderZeroOneTwo) {
  RecordingItem holder(journal, "holder", gate);
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker takes the holder
  // The names carry the queue number. Queue 0 holds b0 and d0, queue 1 holds c1 and queue 2 holds
  // a2 and e2; a lower queue is emptied first, and within a queue the order of posting counts.
  RecordingItem a2(journal, "a2"), b0(journal, "b0"), c1(journal, "c1"), d0(journal, "d0"), e2(journal, "e2");
  ASSERT_EQ(1, pool.AddWork(&a2, kKey, 2));
  ASSERT_EQ(1, pool.AddWork(&b0, kKey, 0));
  ASSERT_EQ(1, pool.AddWork(&c1, kKey, 1));
  ASSERT_EQ(1, pool.AddWork(&d0, kKey, 0));
  ASSERT_EQ(1, pool.AddWork(&e2, kKey, 2));
  Release();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"holder", "b0", "d0", "c1", "a2", "e2"}), Ran());
}

TEST_F(PoolTest, HeadPostsAndPromotionGoFirst) {
  RecordingItem holder(journal, "holder", gate);
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RecordingItem a(journal, "a"), b(journal, "b"), late(journal, "late"), zero(journal, "zero");
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 1));
  // Within queue 1 this puts b before a, though a was posted earlier.
  ASSERT_EQ(1, pool.AddWorkHead(&b, kKey, 1));
  EXPECT_EQ(0, b.m_nQueue) << "AddWorkHead leaves the queue number as it was";
  ASSERT_EQ(1, pool.AddWork(&late, kKey, 2));
  ASSERT_EQ(1, pool.AddWork(&zero, kKey, 0));
  // The promoted item passes even zero, which waits in queue 0, so the order becomes late, zero,
  // b, a.
  EXPECT_EQ(1, pool.MoveHead(&late));
  EXPECT_EQ(0, pool.MoveHead(&late)) << "the item no longer names a queued entry";
  EXPECT_EQ(0, pool.MoveHead(&zero)) << "items posted to queue 0 are not moved";
  EXPECT_EQ(0, pool.MoveHead(nullptr));
  Release();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"holder", "late", "zero", "b", "a"}), Ran());
}

TEST_F(PoolTest, RefusedPosts) {
  RecordingItem a(journal, "a");
  // Refused are an owner key of 0, queue numbers outside 0 to 2 and a null item. A refused post
  // leaves nothing queued, which the empty journal at the end confirms.
  EXPECT_EQ(0, pool.AddWork(&a, 0, 0));
  EXPECT_EQ(0, pool.AddWork(&a, kKey, 3));
  EXPECT_EQ(0, pool.AddWork(&a, kKey, -1));
  EXPECT_EQ(0, pool.AddWork(nullptr, kKey, 0));
  EXPECT_EQ(0, pool.AddWorkHead(&a, 0, 0));
  CVqNetManager stopped;
  EXPECT_EQ(0, stopped.AddWork(&a, kKey, 0));
  EXPECT_EQ(0, stopped.RemoveWork(kKey));
  // The post itself is accepted here; the marker is looked at only when the worker takes the item.
  a.m_nValid = 0;
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 0));
  Drain();
  EXPECT_TRUE(Ran().empty()) << "an item without its marker is not run";
}

TEST_F(PoolTest, RemoveWorkDropsOneOwnerAndWaitsForTheRunningItem) {
  RecordingItem holder(journal, "holder", gate);
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RecordingItem mine1(journal, "mine1"), mine2(journal, "mine2"), other(journal, "other");
  ASSERT_EQ(1, pool.AddWork(&mine1, 0x2000, 1));
  ASSERT_EQ(1, pool.AddWork(&other, 0x3000, 2));
  ASSERT_EQ(1, pool.AddWork(&mine2, 0x2000, 0));
  std::atomic<bool> returned{false};
  std::atomic<int> removed{-1};
  // RemoveWork blocks until the running item is done, even though the holder has another owner. It
  // therefore needs its own thread, or the test could never get to Release.
  std::thread remover([&] {
    // The count is stored before the flag, so whoever sees the flag set also sees the count.
    removed = pool.RemoveWork(0x2000);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "RemoveWork waits while the holder runs";
  Release();
  remover.join();
  // Both entries of this owner are found, though they wait in different queues.
  EXPECT_EQ(2, removed);
  EXPECT_EQ(nullptr, mine1.m_pWorkItem) << "a removed item names no freed entry";
  EXPECT_EQ(0, pool.MoveHead(&mine1));
  Drain();
  EXPECT_EQ((std::vector<std::string>{"holder", "other"}), Ran());
  EXPECT_EQ(0, pool.RemoveWork(0x9999)) << "no match: 0, and it still returns once idle";
}

TEST_F(PoolTest, AllFinishedOnceWhenTheLastEntryHasRun) {
  RecordingItem holder(journal, "holder", gate);
  RecordingItem a(journal, "a"), b(journal, "b");
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 1));
  ASSERT_EQ(1, pool.AddWork(&b, kKey, 2));
  Release();
  Drain();
  {
    std::lock_guard<std::mutex> lock(journal.mutex);
    // Only b is told, since it waits in queue 2 and so runs last; holder and a finish without the
    // call.
    EXPECT_EQ(std::vector<std::string>{"b"}, journal.finished);
  }
  // A second batch drains again: told once more, with its own last item.
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 0));
  Drain();
  std::lock_guard<std::mutex> lock(journal.mutex);
  EXPECT_EQ((std::vector<std::string>{"b", "a"}), journal.finished);
}

TEST_F(PoolTest, RemoveAllWorkAndStopFreeQueuedEntries) {
  RecordingItem holder(journal, "holder", gate);
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RecordingItem a(journal, "a"), b(journal, "b");
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 1));
  ASSERT_EQ(1, pool.AddWork(&b, kKey, 1));
  // Only waiting entries are dropped. The holder already runs and stays, yet the pending count is
  // 0.
  pool.RemoveAllWork();
  EXPECT_EQ(0, pool.GetPendingCount());
  EXPECT_EQ(nullptr, a.m_pWorkItem);
  ASSERT_EQ(1, pool.AddWork(&b, kKey, 1));
  Release();
  pool.Stop();
  EXPECT_FALSE(pool.IsStarted());
  EXPECT_EQ(1, pool.Start(1)) << "a stopped pool starts again";
  EXPECT_EQ(1, pool.Start(1)) << "starting a running pool changes nothing";
  ASSERT_EQ(1, pool.AddWork(&a, kKey, 0));
  Drain();
  // Whether b still ran depends on how far the worker got before Stop, so only the first and the
  // last name are checked.
  std::vector<std::string> ran = Ran();
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ("holder", ran.front());
  EXPECT_EQ("a", ran.back());
}

TEST_F(PoolTest, RemoveItemDropsOneItemAndWaitsWhileItRuns) {
  RecordingItem holder(journal, "holder", gate);
  ASSERT_EQ(1, pool.AddWork(&holder, kKey, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RecordingItem twice(journal, "twice"), other(journal, "other");
  ASSERT_EQ(1, pool.AddWork(&twice, kKey, 0));
  ASSERT_EQ(1, pool.AddWork(&other, kKey, 1));
  ASSERT_EQ(1, pool.AddWork(&twice, kKey, 2));
  // The same item waits in queue 0 and in queue 2, and one call drops both entries.
  EXPECT_EQ(2, pool.RemoveItem(&twice));
  std::atomic<bool> returned{false};
  std::thread remover([&] {
    // The holder is no longer queued, so nothing is left to drop and the call only waits for it to
    // finish.
    pool.RemoveItem(&holder);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_FALSE(returned) << "the running item is waited for";
  Release();
  remover.join();
  Drain();
  EXPECT_EQ((std::vector<std::string>{"holder", "other"}), Ran());
}

TEST(PoolWorkers, ManyWorkersRunEveryEntryOnce) {
  CVqNetManager pool;
  pool.Start(8);
  Journal journal;
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::unique_ptr<RecordingItem>> items;
  // Eight held items keep the pool from draining while the rest is posted.
  for (int i = 0; i < 8; ++i) items.emplace_back(new RecordingItem(journal, "held", gate));
  for (int i = 0; i < 400; ++i) items.emplace_back(new RecordingItem(journal, std::to_string(i)));
  // The keys run from 1 to 3, never 0, and the entries spread over all three queues.
  for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(1, pool.AddWork(items[i].get(), 1 + i % 3, int(i % 3)));
  SetEvent(gate);
  for (int i = 0; i < 5000 && pool.GetPendingCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Stop has to come before the end of the test: the pool is declared before the items and would
  // otherwise outlive them. The journal is read without its lock below, which also relies on the
  // workers having ended.
  pool.Stop();
  CloseHandle(gate);
  EXPECT_EQ(408u, journal.ran.size());
  EXPECT_EQ(1u, journal.finished.size()) << "one drain, one call";
}

TEST(ThumbnailPath, FolderNameAndSeparator) {
  CString thumb, folder;
  ASSERT_EQ(1, CVqNetBase::GetThumbnailPath("C:\\s\\1.dcm", '\\', thumb, &folder));
  EXPECT_EQ(CString("C:\\s\\Thumbnail\\1.dcm.jpg"), thumb);
  EXPECT_EQ(CString("C:\\s\\Thumbnail"), folder);
  ASSERT_EQ(1, CVqNetBase::GetThumbnailPath("http://h/s/a.dcm", '/', thumb));
  EXPECT_EQ(CString("http://h/s/Thumbnail/a.dcm.jpg"), thumb);
  // A path without a separator has no folder to put the Thumbnail folder into, so the call returns
  // 0.
  EXPECT_EQ(0, CVqNetBase::GetThumbnailPath("1.dcm", '\\', thumb));
}

}  // namespace
