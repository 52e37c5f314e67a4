// Reading ahead of a reader who pages: the images ahead in its direction are queued on the image
// pool behind what views wait for, nearest first, within the free-memory gate; a turn or a jump
// takes back what still waits; a view asking for a queued image moves it first.
#include <store/ReadAhead.h>
#include <store/StoreImage.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

namespace {

using storetest::MemoryProbe;
using storetest::WaitFor;

// A work item that does nothing.
struct IdleItem : CVqNetBase {
  void DoWork() override {}
};

// A study of 40 small files on disk, its images handed the image pool as the store does.
class ReadAheadTest : public ::testing::Test {
 protected:
  static constexpr int kImages = 40;
  void SetUp() override {
    CReadAhead::SetDepth(8);
    pool.Start(1);
    for (int i = 0; i < kImages; ++i) {
      radix_test::ImageSpec spec = radix_test::CtSlice(i, 32);
      const std::string path = folder / ("ct" + std::to_string(i) + ".dcm");
      radix_test::WriteNative(path, spec);
      CStoreImage* image = new CStoreImage;
      image->SetLocalFilePath(path.c_str());
      study.AddImage(image, 0, 0);
      image->SetNetManagerImage(&pool);
      image->SetStatus(100);
    }
  }
  void TearDown() override {
    SetEvent(gate);
    pool.RemoveWork(reinterpret_cast<unsigned long>(&study));
    study.Clear();
    pool.Stop();
    CloseHandle(gate);
    CReadAhead::SetDepth(16);
  }
  CStoreImage* At(int i) { return study.GetImageAt(i); }
  void Follow(int first, int last = -1) {
    reader.Follow(&study, first, last < 0 ? first : last, kImages, [this](int i) { return At(i); });
  }
  // Holds the pool's worker, so that what is queued stays queued until Release.
  void Hold() { pool.AddWork(&holder, 1, 0); }
  void Release() { SetEvent(gate); }
  std::vector<int> Statuses(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(At(i)->GetStatus());
    return out;
  }

  suitetest::TempFolder folder{"lumen-read-ahead"};
  CVqNetManager pool;
  CStoreStudy study;
  CReadAhead reader;
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  storetest::HoldingItem holder{gate};
};

TEST_F(ReadAheadTest, PagingOpensTheImagesAheadWithoutAViewAsking) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Follow(0);
  ASSERT_TRUE(WaitFor([&] { return At(8)->GetStatus() == 1000; }));
  EXPECT_EQ(std::vector<int>(8, 1000), Statuses(1, 8)) << "the next eight are opened";
  EXPECT_EQ(100, At(9)->GetStatus()) << "nothing beyond the depth";
  EXPECT_EQ(100, At(0)->GetStatus()) << "the shown image is the view's to open";
  Follow(1);
  EXPECT_TRUE(WaitFor([&] { return At(9)->GetStatus() == 1000; })) << "one more at each step";
  EXPECT_EQ(100, At(10)->GetStatus());
}

TEST_F(ReadAheadTest, BehindWhatAViewWaitsForAndFirstOnceAViewAsks) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Hold();
  // A second holder at the head of the queue of reading ahead marks where it begins.
  HANDLE aheadGate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  storetest::HoldingItem aheadHolder(aheadGate);
  pool.AddWork(&aheadHolder, 1, 1);
  Follow(0);
  EXPECT_EQ(std::vector<int>(8, 200), Statuses(1, 8));
  // A view waits for image 30, and another reaches image 5 while it is queued ahead.
  EXPECT_EQ(nullptr, At(30)->GetDicomImage(0, 1));
  EXPECT_EQ(nullptr, At(5)->GetDicomImage(0, 1));
  Release();
  // Both run before anything read ahead: the worker is now held at the second holder.
  ASSERT_TRUE(WaitFor([&] { return At(30)->GetStatus() == 1000 && At(5)->GetStatus() == 1000; }));
  ASSERT_TRUE(WaitFor([&] { return aheadHolder.m_pWorkItem == nullptr; }));
  EXPECT_EQ((std::vector<int>{200, 200, 200, 200, 1000, 200, 200, 200}), Statuses(1, 8));
  SetEvent(aheadGate);
  ASSERT_TRUE(WaitFor([&] { return pool.GetPendingCount() == 0; }));
  EXPECT_EQ(std::vector<int>(8, 1000), Statuses(1, 8));
  CloseHandle(aheadGate);
}

TEST_F(ReadAheadTest, TurningOrJumpingTakesBackWhatStillWaits) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Hold();
  Follow(20);
  EXPECT_EQ(std::vector<int>(8, 200), Statuses(21, 28));
  EXPECT_EQ(9, pool.GetPendingCount()) << "the holder and eight opens";
  // The reader turns back: the images behind it now come, those it left go back to disk.
  Follow(19);
  EXPECT_EQ(std::vector<int>(8, 200), Statuses(11, 18));
  EXPECT_EQ(std::vector<int>(8, 100), Statuses(21, 28));
  EXPECT_EQ(9, pool.GetPendingCount());
  // A jump forward to the last image: nothing lies ahead of it, and what lay behind goes back.
  Follow(39);
  EXPECT_EQ(std::vector<int>(8, 100), Statuses(11, 18)) << "behind the jump, taken back";
  EXPECT_EQ(100, At(39)->GetStatus());
  Follow(38);
  EXPECT_EQ(std::vector<int>(8, 200), Statuses(30, 37)) << "paging back from the end";
  Release();
  ASSERT_TRUE(WaitFor([&] { return pool.GetPendingCount() == 0; }));
  EXPECT_EQ(std::vector<int>(8, 1000), Statuses(30, 37));
  EXPECT_EQ(std::vector<int>(8, 100), Statuses(11, 18)) << "taken back, never opened";
}

TEST_F(ReadAheadTest, FreeMemoryGateAndDepthZero) {
  {
    MemoryProbe probe(67108864);
    Hold();
    Follow(0);
    EXPECT_EQ(std::vector<int>(8, 100), Statuses(1, 8)) << "at 64 MiB free nothing is read ahead";
    EXPECT_EQ(1, pool.GetPendingCount());
  }
  MemoryProbe probe(ULONGLONG(1) << 32);
  CReadAhead::SetDepth(0);
  Follow(1);
  EXPECT_EQ(std::vector<int>(8, 100), Statuses(2, 9)) << "depth 0 turns it off";
  CReadAhead::SetDepth(3);
  Follow(2);
  EXPECT_EQ((std::vector<int>{200, 200, 200, 100}), Statuses(3, 6));
}

TEST_F(ReadAheadTest, ImagesNotOnDiskAreSkippedNotWaitedFor) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Hold();
  At(2)->SetStatus(0);      // still downloading
  At(3)->SetStatus(-1000);  // failed to open
  Follow(0);
  EXPECT_EQ((std::vector<int>{200, 0, -1000, 200, 200}), Statuses(1, 5));
}

TEST_F(ReadAheadTest, OpenNowTakesAQueuedImageBack) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Hold();
  Follow(0);
  ASSERT_EQ(200, At(4)->GetStatus());
  // Saving or any other open-now request opens it on the spot instead of waiting.
  ASSERT_NE(nullptr, At(4)->GetDicomImage(1, 1));
  EXPECT_EQ(1000, At(4)->GetStatus());
  EXPECT_EQ(8, pool.GetPendingCount()) << "its queued open is gone";
  Release();
  ASSERT_TRUE(WaitFor([&] { return pool.GetPendingCount() == 0; }));
  EXPECT_EQ(1000, At(4)->GetStatus());
}

TEST_F(ReadAheadTest, RemovingTheStudyDropsItsReadAhead) {
  MemoryProbe probe(ULONGLONG(1) << 32);
  Hold();
  Follow(0);
  EXPECT_EQ(9, pool.GetPendingCount());
  // The pool never runs an open of a deleted image.
  study.RemoveAllImage();
  EXPECT_EQ(1, pool.GetPendingCount());
  Release();
  EXPECT_TRUE(WaitFor([&] { return pool.GetPendingCount() == 0; }));
}

TEST(VqNetManagerQueued, RemoveQueuedTakesOnlyAWaitingEntry) {
  CVqNetManager pool;
  pool.Start(1);
  HANDLE gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  storetest::HoldingItem holder(gate);
  IdleItem waiting;
  EXPECT_EQ(0, pool.RemoveQueued(&waiting)) << "not queued";
  pool.AddWork(&holder, 1, 0);
  // A worker that takes an entry clears the item's reference to it.
  ASSERT_TRUE(WaitFor([&] { return holder.m_pWorkItem == nullptr; }));
  EXPECT_EQ(0, pool.RemoveQueued(&holder)) << "a worker runs it";
  EXPECT_EQ(1, pool.GetPendingCount());
  pool.AddWork(&waiting, 1, 1);
  EXPECT_EQ(2, pool.GetPendingCount());
  EXPECT_EQ(1, pool.RemoveQueued(&waiting));
  EXPECT_EQ(1, pool.GetPendingCount());
  EXPECT_EQ(0, pool.RemoveQueued(&waiting));
  SetEvent(gate);
  EXPECT_TRUE(WaitFor([&] { return pool.GetPendingCount() == 0; }));
  pool.Stop();
  CloseHandle(gate);
}

}  // namespace
