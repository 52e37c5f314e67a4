// View status XML and the timer command queue.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <ui/UiTest.h>

using displaytest::GridWindow;
using displaytest::StudyFixture;

namespace {

// Checks that a grid can write its state as XML and restore it, and that queued commands hold back
// until the shown images are ready. Both tests build a generated study, put it in a real grid
// window and read the result back through the grid and its views. Time is a test clock, so a timer
// fires only after the clock is advanced and the messages are pumped, in that order.
class ViewStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    // Pumped before the clock goes, so messages a test left behind are still handled under the
    // test clock.
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
};

TEST_F(ViewStatusTest, WrittenStatusRestoresLayoutStartsModesAndParameters) {
  StudyFixture data({{1, 3}, {2, 3}, {3, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  window.grid.SetShowSeriesIndex(1, 0, 0, 0);
  COptic* view = window.grid.GetShowViewerByIndex(1);
  // The last of the three images, so a restore that fell back to the first one would show.
  view->SetShowImageIndex(2);
  CImageParam* p = view->GetImageParam();
  p->m_nFlip = 1;
  p->m_nWindowCenter = 33;
  p->m_nWindowWidth = -44;
  p->m_nCenterX = 90;
  p->m_fScale = 1.25f;
  window.grid.SetOpRelateMode(3);
  CString status = window.grid.GetViewStatus();
  EXPECT_NE(-1,
            status.Find("<Frame DF=\"STANDARD\\2,1\" SII=\"-1\" SSI=\"1\" VM=\"1\" OPT=\"0\" OPRM=\"3\""));
  EXPECT_NE(-1, status.Find("SP=\"2,2\""));
  EXPECT_NE(-1, status.Find("VP=\"1,1,0|0,0,1|0,1,1|(90,"));

  // Another state, then the status back.
  window.grid.SetDisplayFormat("STANDARD\\3,1");
  // Start series and relate mode now differ from the saved ones, so the matches below can only
  // come from the status.
  window.grid.SetShowSeriesIndex(0, 1, 1, 0);
  window.grid.SetOpRelateMode(1);
  EXPECT_EQ(1, window.grid.SetViewStatus(status, 0));
  EXPECT_EQ(CString("STANDARD\\2,1"), window.grid.GetDisplayFormat());
  EXPECT_EQ(1, window.grid.GetShowSeriesIndex());
  EXPECT_EQ(3, window.grid.GetOpRelateMode());
  // Fetched again because the layout has changed twice since the first pointer was taken.
  COptic* back = window.grid.GetShowViewerByIndex(1);
  EXPECT_EQ(2, back->GetShowImageIndex());
  EXPECT_EQ(1, back->GetImageParam()->m_nFlip);
  EXPECT_EQ(33, back->GetImageParam()->m_nWindowCenter);
  EXPECT_EQ(-44, back->GetImageParam()->m_nWindowWidth);
  EXPECT_EQ(90, back->GetImageParam()->m_nCenterX);
  EXPECT_FLOAT_EQ(1.25f, back->GetImageParam()->m_fScale);

  // A value of 17 numbers changes nothing; a pan outside the view keeps the pan it had.
  CString bad = status;
  // One number fewer in the first group. The flip zeroed next is the marker: it would return to 1
  // if any of the value were applied.
  bad.Replace("VP=\"1,1,0|", "VP=\"1,0|");
  back->GetImageParam()->m_nFlip = 0;
  window.grid.SetViewStatus(bad, 0);
  EXPECT_EQ(0, window.grid.GetShowViewerByIndex(1)->GetImageParam()->m_nFlip);
  CString far = status;
  // Only the pan is refused: the flip coming back to 1 shows that the rest of the same value is
  // applied.
  far.Replace("(90,", "(5000,");
  int pan = window.grid.GetShowViewerByIndex(1)->GetImageParam()->m_nCenterX;
  window.grid.SetViewStatus(far, 0);
  EXPECT_EQ(pan, window.grid.GetShowViewerByIndex(1)->GetImageParam()->m_nCenterX);
  EXPECT_EQ(1, window.grid.GetShowViewerByIndex(1)->GetImageParam()->m_nFlip);
  CString mode = status;
  mode.Replace("VM=\"1\"", "VM=\"2\"");
  window.grid.SetViewStatus(mode, 0);
  EXPECT_EQ(VqViewModeSeries, window.grid.GetViewMode()) << "a view mode other than 0 and 1 is ignored";

  // Unclosed XML gives -1; XML that parses but holds no frame gives -2.
  EXPECT_EQ(-1, window.grid.SetViewStatus("<ViewStatus", 0));
  EXPECT_EQ(-2, window.grid.SetViewStatus("<ViewStatus/>", 0));
  window.grid.SetStoreStudy(nullptr);
  // Without a study even a good status returns 0, and there is none to write.
  EXPECT_EQ(0, window.grid.SetViewStatus(status, 0));
  EXPECT_EQ(CString(""), window.grid.GetViewStatus());
}

TEST_F(ViewStatusTest, TimerCommandsWaitForTheShownImagesAndRunInOrder) {
  StudyFixture data({{1, 2}, {2, 2}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  CString status = window.grid.GetViewStatus();
  CString second = status;
  // This status asks for a single cell, so the view count falling from 2 to 1 shows that the
  // command ran.
  second.Replace("DF=\"STANDARD\\2,1\"", "DF=\"STANDARD\\1,1\"");
  // The first shown image is still coming: nothing runs.
  CStoreImage* image = window.grid.GetShowViewerByIndex(0)->GetStoreImage();
  // Unloaded as well as set to 0, so the image is neither in memory nor marked as on disk.
  image->ImageUnload();
  image->SetStatus(0);
  EXPECT_EQ(-1, window.grid.AddTimerCmds("", "x"));
  EXPECT_EQ(0, window.grid.AddTimerCmds("SetViewStatus", second));
  EXPECT_EQ(0, window.grid.AddTimerCmds("Unknown", "1"));  // the first is current: queue position 0
  EXPECT_EQ(CString("SetViewStatus"), window.grid.GetCurrentTimerCmd().Left(13));
  base::TestClock::Advance(50);
  ui::test::PumpMessages();
  EXPECT_EQ(2, window.grid.GetDisplayViewCount());
  // On disk and opened: the command runs at the next tick, the unknown one 50 ms later.
  image->SetStatus(100);
  // Opens the image again after the unload; the queue waits for this as well as for the status.
  image->GetDicomImage(1, 1);
  base::TestClock::Advance(50);
  ui::test::PumpMessages();
  EXPECT_EQ(1, window.grid.GetDisplayViewCount());
  // The finished command is cleared at once, while the next stays in the queue and does not become
  // current in the same tick.
  EXPECT_EQ(CString(""), window.grid.GetCurrentTimerCmd());
  EXPECT_EQ(1, window.grid.GetTimerCmdCount());  // the next one waits 50 ms
  base::TestClock::Advance(50);
  ui::test::PumpMessages();
  EXPECT_EQ(CString(""), window.grid.GetCurrentTimerCmd());
  EXPECT_EQ(0, window.grid.GetTimerCmdCount());
  // A command is one text with a comma after its name; without the comma it is refused.
  EXPECT_EQ(-1, window.grid.DoTimerCmd("nocomma"));
}

}  // namespace
