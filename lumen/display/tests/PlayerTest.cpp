// The in-view player: speed texts and periods, layout and hit test, show modes, and cine on the
// driven clock.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <ui/CClientDC.h>
#include <ui/UiTest.h>

using displaytest::GridWindow;
using displaytest::StudyFixture;

namespace {

// The speed is kept in tenths of a frame per second, and the step period in milliseconds is 10000
// / speed. The untouched player's text 8 and period 125 fit a speed of 80.
TEST(Player, SpeedTextsAndPeriods) {
  CPlayerCtrl p;
  EXPECT_EQ(CString("8"), p.GetSpeedText());
  EXPECT_EQ(125, p.GetPeriod());
  p.m_nSpeed = 90;
  // A whole number drops its decimal: 90 reads as 9, while 81 reads as 8.1.
  EXPECT_EQ(CString("9"), p.GetSpeedText());
  p.m_nSpeed = 81;
  EXPECT_EQ(CString("8.1"), p.GetSpeedText());
  p.m_nSpeed = 85;
  EXPECT_EQ(CString("8.5"), p.GetSpeedText());
  p.m_nSpeed = 300;
  // 10000 / 300 is 33.3, cut to 33 by integer division.
  EXPECT_EQ(33, p.GetPeriod());
  p.m_nSpeed = 1;
  EXPECT_EQ(CString("0.1"), p.GetSpeedText());
  EXPECT_EQ(10000, p.GetPeriod());
  p.m_nSpeed = 80;
  p.m_nDirection = -1;
  // The direction shows as the sign of the text; m_nSpeed itself stays positive.
  EXPECT_EQ(CString("-8"), p.GetSpeedText());
  p.m_nPos = 3;
  p.m_nTotal = 12;
  p.m_nSuffixKind = 1;
  // The counter prints m_nPos as it stands, without adding one. Suffix kind 1 adds F, kind 2 adds
  // S, and looping adds a dot at the end.
  EXPECT_EQ(CString("3/12F"), p.GetCounterText());
  p.m_nSuffixKind = 2;
  p.m_bLoop = 1;
  EXPECT_EQ(CString("3/12S."), p.GetCounterText());
}

int g_commands[4];
int g_count = 0;
// Stands in for the owner's command handler. The first four commands are kept, but g_count goes on
// counting past the array, so an extra command still shows up in the count.
int Record(CWnd*, int command) {
  if (g_count < 4) g_commands[g_count] = command;
  ++g_count;
  return 1;
}

class PlayerLayout : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override { base::TestClock::Uninstall(); }
};

TEST_F(PlayerLayout, ButtonsInARowAndTheirHitCodes) {
  GridWindow window(400, 400, "STANDARD\\1,1");
  COptic* owner = window.grid.GetShowViewerByIndex(0);
  CClientDC dc(owner);
  CPlayerCtrl p;
  p.SetCallback(&Record, owner);
  p.SetArea(0, 0, 400, 400);
  p.SetPos(10, 300, 20, 0);
  // Without an application object there is no profile and the anchor is not placed.
  EXPECT_EQ(0, p.m_nBarX);
  p.m_nBarX = 10;
  p.m_nBarY = 300;
  // The anchor was written straight into the fields, so the layout is marked dirty by hand before
  // RecalcLayout.
  p.m_bLayoutDirty = 1;
  p.m_nShowMode = 2;
  CFont font;
  font.CreateFont(20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, FF_SWISS, "Arial");
  // The button size comes from text measured in the selected font, so the layout and the expected
  // size below must use the same one. The old font goes back before this one is destroyed.
  CFont* old = dc.SelectObject(&font);
  p.RecalcLayout(&dc);
  CSize box = dc.GetTextExtent("〓");
  int s = box.cx > box.cy ? box.cx : box.cy;
  dc.SelectObject(old);
  CRect show = p.GetButtonRect(CPlayerCtrl::rcShowMode);
  // The buttons are squares of side s, standing half a side above the anchor. With s = 20 the
  // first one spans x 10 to 30 and y 270 to 290.
  EXPECT_EQ(CRect(10, 300 - s / 2 - s, 10 + s, 300 - s / 2), show);
  for (int i = 1; i < 9; ++i) {
    EXPECT_EQ(p.GetButtonRect(i - 1).right, p.GetButtonRect(i).left) << i;
    EXPECT_EQ(show.top, p.GetButtonRect(i).top) << i;
  }
  // The scroll bar takes the rightmost 15 pixels over the full height of the area.
  EXPECT_EQ(CRect(385, 0, 400, 400), p.GetScrollRect());
  EXPECT_EQ(show.left, p.GetProgressRect().left);
  EXPECT_EQ(p.GetButtonRect(CPlayerCtrl::rcStop).right, p.GetProgressRect().right);

  // A hidden player hit-tests nothing; a shown one gives the code of the button under the point.
  CPoint play = p.GetButtonRect(CPlayerCtrl::rcPlay).CenterPoint();
  EXPECT_EQ(0, p.HitTest(play.x, play.y, nullptr, 0));
  p.SetVisible(1, 1);
  // Listed by rectangle index, which the codes do not follow: index 0 gives 88, index 6 gives 7
  // and index 7 gives 5.
  const int codes[9] = {88, 1, 2, 99, 3, 4, 7, 5, 6};
  for (int i = 0; i < 9; ++i) {
    CPoint c = p.GetButtonRect(i).CenterPoint();
    RECT out;
    EXPECT_EQ(codes[i], p.HitTest(c.x, c.y, &out, 0)) << i;
    EXPECT_EQ(p.GetButtonRect(i), CRect(out));
  }
  // In show mode 0 the play button is not hit, even though the player is visible.
  p.m_nShowMode = 0;
  EXPECT_EQ(0, p.HitTest(play.x, play.y, nullptr, 0));
  // The scroll bar seeks: position = total x (y - top) / (height - width).
  p.m_nTotal = 10;
  EXPECT_EQ(9, p.HitTest(390, 77, nullptr, 1));
  // The bar is 400 high and 15 wide, so the divisor is 385 and 10 * 77 / 385 gives position 2.
  EXPECT_EQ(10 * 77 / 385, p.m_nPos);

  // Clicks: the show-mode button cycles 0..3 itself; the counter switches loop; others go out.
  CPoint mode = show.CenterPoint();
  // The mode is 0 from above, so the first click gives 1. The button must still take clicks in
  // mode 0, where play does not, or there would be no way back.
  for (int expected : {1, 2, 3, 0}) {
    EXPECT_EQ(1, p.OnMouse(0, mode.x, mode.y));
    EXPECT_EQ(expected, p.m_nShowMode);
  }
  // The cycle ended in mode 0; mode 1 makes the other buttons clickable again.
  p.m_nShowMode = 1;
  CPoint counter = p.GetButtonRect(CPlayerCtrl::rcCounter).CenterPoint();
  EXPECT_EQ(1, p.OnMouse(0, counter.x, counter.y));
  EXPECT_EQ(1, p.m_bLoop);
  EXPECT_EQ(1, p.m_bMoving);
  // Cleared so that the play click alone is counted. The command sent out is the button's hit
  // code, 1.
  g_count = 0;
  EXPECT_EQ(1, p.OnMouse(0, play.x, play.y));
  EXPECT_EQ(1, g_count);
  EXPECT_EQ(1, g_commands[0]);
  EXPECT_EQ(1, p.OnMouse(MK_SHIFT, mode.x, mode.y));
  EXPECT_EQ(0, p.m_bShowScroll);
}

class CineTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    // Pending messages are handled while the driven clock is still installed.
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
  void Advance(int ms) {
    base::TestClock::Advance(ULONGLONG(ms));
    // Moving the clock is not enough: the pump lets the timers that came due run.
    ui::test::PumpMessages();
  }
};

TEST_F(CineTest, SeriesPlaySpeedDirectionAndLoop) {
  StudyFixture data({{1, 4}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  ASSERT_EQ(1, view->GetShowSeriesPlay());
  CPlayerCtrl& p = view->GetPlayer();
  view->DnPlayerCtrl(CPlayerCtrl::kPlay);  // the first step is taken at once
  EXPECT_EQ(1, p.m_bPlaying);
  EXPECT_EQ(1, view->GetShowImageIndex());
  // One millisecond short of the 125 ms period nothing moves; the next millisecond brings the
  // step.
  Advance(124);
  EXPECT_EQ(1, view->GetShowImageIndex());
  Advance(1);
  EXPECT_EQ(2, view->GetShowImageIndex());
  Advance(125);
  EXPECT_EQ(3, view->GetShowImageIndex());
  // The end without loop stops cine.
  Advance(125);
  EXPECT_EQ(3, view->GetShowImageIndex());
  EXPECT_EQ(0, p.m_bPlaying);
  // Play again from the last image: the first step wraps.
  view->DnPlayerCtrl(CPlayerCtrl::kPlay);
  EXPECT_EQ(0, view->GetShowImageIndex());
  // kPlay is a toggle: sent while playing, it pauses.
  view->DnPlayerCtrl(CPlayerCtrl::kPlay);  // pause
  EXPECT_EQ(0, p.m_bPlaying);
  // Faster to 9 fps (111 ms); reverse the direction; play steps back.
  view->DnPlayerCtrl(CPlayerCtrl::kFaster);
  // One kFaster step adds a whole frame per second, 80 to 90, and 10000 / 90 gives the 111 ms used
  // below.
  EXPECT_EQ(CString("9"), p.GetSpeedText());
  view->DnPlayerCtrl(CPlayerCtrl::kSpeed);
  EXPECT_EQ(CString("-9"), p.GetSpeedText());
  p.m_bLoop = 1;
  view->DnPlayerCtrl(CPlayerCtrl::kPlay);
  EXPECT_EQ(3, view->GetShowImageIndex());  // back from 0 wraps with looping
  Advance(111);
  EXPECT_EQ(2, view->GetShowImageIndex());
  // Forty steps would pass 30 frames per second by far, so this checks the upper limit. The clock
  // stands still meanwhile, and the image stays at 2.
  for (int i = 0; i < 40; ++i) view->DnPlayerCtrl(CPlayerCtrl::kFaster);
  EXPECT_EQ(CString("-30"), p.GetSpeedText());
  view->DnPlayerCtrl(CPlayerCtrl::kStop);
  EXPECT_EQ(0, p.m_bPlaying);
  Advance(1000);
  EXPECT_EQ(2, view->GetShowImageIndex());
  // Steps and seeks.
  view->DnPlayerCtrl(CPlayerCtrl::kStepForward);
  EXPECT_EQ(3, view->GetShowImageIndex());
  view->DnPlayerCtrl(CPlayerCtrl::kStepBack);
  EXPECT_EQ(2, view->GetShowImageIndex());
  // kScroll shows the image at m_nPos, so the position has to be set before the command, as a hit
  // on the scroll bar does.
  p.m_nPos = 0;
  view->DnPlayerCtrl(CPlayerCtrl::kScroll);
  EXPECT_EQ(0, view->GetShowImageIndex());
}

TEST_F(CineTest, FramesOfAMultiFrameImage) {
  StudyFixture data({{1, 1, "XA", 32, 5}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CDicomImage* image = view->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(5, image->GetFrameCount());
  // Series play is off here, so play steps through the frames of the one image and not from image
  // to image.
  EXPECT_EQ(0, view->GetShowSeriesPlay());
  window.Paint();
  EXPECT_EQ(1, view->GetPlayer().IsVisible());
  EXPECT_EQ(CString("1/5F"), view->GetPlayer().GetCounterText());
  view->DnPlayerCtrl(CPlayerCtrl::kPlay);
  EXPECT_EQ(1, image->GetCurrentFrame());
  for (int frame = 2; frame <= 4; ++frame) {
    Advance(125);
    EXPECT_EQ(frame, image->GetCurrentFrame());
  }
  // Frame 4 is the last of five. Without looping, the next period stops cine and leaves that frame
  // showing.
  Advance(125);
  EXPECT_EQ(4, image->GetCurrentFrame());
  EXPECT_EQ(0, view->GetPlayer().m_bPlaying);
  // The counter is read after a fresh paint. Current frame 4 counts from zero, while the text
  // counts from one.
  window.Paint();
  EXPECT_EQ(CString("5/5F"), view->GetPlayer().GetCounterText());
}

}  // namespace
