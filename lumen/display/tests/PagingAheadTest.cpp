// Paging reads ahead: the wheel over a view of a series, or paging a grid through a study's
// images, has the image pool open the images ahead of the reader before any view asks for them,
// so that the next page is drawn at its first paint.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <store/ReadAhead.h>
#include <ui/UiTest.h>

#include <chrono>
#include <functional>
#include <thread>

using displaytest::GridWindow;
using displaytest::StudyFixture;

namespace {

class PagingAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CReadAhead::SetDepth(6);
    // The images on disk only, as a study is before any view shows it.
    for (int i = 1; i < data.study->GetImageCount(); ++i) data.study->GetImageAt(i)->ImageUnload();
  }
  void TearDown() override {
    ui::test::PumpMessages();
    CReadAhead::SetDepth(16);
  }
  int Status(int i) { return data.study->GetImageAt(i)->GetStatus(); }
  bool WaitOpened(int from, int to) {
    auto opened = [&] {
      for (int i = from; i <= to; ++i)
        if (Status(i) < 1000) return false;
      return true;
    };
    for (int i = 0; i < 5000 && !opened(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return opened();
  }

  StudyFixture data{{{1, 30}}, "lumen-paging-ahead"};
};

TEST_F(PagingAheadTest, WheelOverASeriesOpensTheSlicesAhead) {
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(100, Status(5));
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.Paint();
  // Shown first: the slices after the first are on their way before the reader pages.
  EXPECT_TRUE(WaitOpened(1, 6));
  EXPECT_EQ(100, Status(7)) << "no further than the depth";
  view->SetFocus();
  for (int notch = 0; notch < 3; ++notch) ui::test::Wheel(view->m_hWnd, POINT{150, 150}, -120);
  EXPECT_EQ(3, view->GetShowImageIndex());
  EXPECT_TRUE(WaitOpened(4, 9)) << "six ahead of slice 3";
  // The slice paged to was ready: the view draws it at its first paint, without waiting.
  EXPECT_NE(nullptr, view->GetDicomImage(0));
  // Paging back reads behind.
  view->SetShowImageIndex(20);
  view->SetShowImageIndex(19);
  EXPECT_TRUE(WaitOpened(13, 18));
  EXPECT_EQ(100, Status(12));
}

TEST_F(PagingAheadTest, GridInImageModeOpensTheNextPages) {
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 400, "STANDARD\\2,2");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  // Images 0-3 are shown (the views open them); 4-9 are read ahead.
  EXPECT_TRUE(WaitOpened(4, 9));
  window.grid.SetShowImageIndex(4, 0, 0, 0);
  EXPECT_TRUE(WaitOpened(8, 13)) << "ahead of the page 4-7";
  EXPECT_EQ(100, Status(14));
}

}  // namespace
