/*
 * Covers tooltips, progress bars, sliders, spin buttons, tabs, image lists and the rectangle
 * tracker, and checks that the standard window classes exist without any setup. Tests set up a
 * control on the host, act on it and compare positions, notifications or pixels. For timed
 * behaviour they advance base::TestClock and then pump messages, since both steps are needed
 * before a timer takes effect. Queued entries in host.answers let the parent refuse a change.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class CommonControlsTest : public ControlsTest {
 protected:
  // A tool window on the host with a tooltip of the text, shown 10 ms after a move for 30 s.
  void MakeTip(CWnd& tool, CToolTipCtrl& tip, const char* text) {
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(tool.Create(nullptr, "tool", WS_VISIBLE, CRect(10, 10, 110, 60), &host, 1));
    ASSERT_TRUE(tip.Create(&tool));
    ASSERT_TRUE(tip.AddTool(&tool, text));
    tip.SetDelayTime(TTDT_INITIAL, 10);
    tip.SetDelayTime(TTDT_AUTOPOP, 30000);
    tip.Activate(TRUE);
  }
};

TEST_F(CommonControlsTest, TooltipShowsAfterTheDelayAndHidesOnAutoPop) {
  CWnd tool;
  CToolTipCtrl tip;
  ASSERT_NO_FATAL_FAILURE(MakeTip(tool, tip, "第一行\n第二行"));
  // A tooltip breaks its text at newlines only once a maximum width is set. At 2000 the width
  // itself forces no break.
  tip.SetMaxTipWidth(2000);
  EXPECT_EQ(30000, tip.GetDelayTime(TTDT_AUTOPOP));
  MSG move{tool.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {0, 0}};
  // Relaying the move starts the initial delay. The tip is still hidden until those 10 ms have
  // passed and the messages are pumped.
  tip.RelayEvent(&move);
  EXPECT_FALSE(tip.IsWindowVisible());
  base::TestClock::Advance(10);
  ui::test::PumpMessages();
  EXPECT_TRUE(tip.IsWindowVisible());
  CRect rc;
  tip.GetWindowRect(&rc);
  CClientDC dc(&tip);
  // Measures with the tip's own font, or the default one if it has none, so the expected height
  // fits the text really shown.
  dc.SelectObject(tip.GetFont() ? tip.GetFont() : CFont::FromHandle((HFONT)GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_GT(rc.Height(), 2 * dc.GetTextExtent("第").cy - 1);  // two lines
  base::TestClock::Advance(30000);
  ui::test::PumpMessages();
  EXPECT_FALSE(tip.IsWindowVisible());
  tip.UpdateTipText("新", &tool);
  CString text;
  tip.GetText(text, &tool);
  EXPECT_STREQ("新", text);
  // While inactive, the tip must ignore the relayed move, although 100 ms is far beyond its
  // initial delay.
  tip.Activate(FALSE);
  tip.RelayEvent(&move);
  base::TestClock::Advance(100);
  ui::test::PumpMessages();
  EXPECT_FALSE(tip.IsWindowVisible());
  tip.DelTool(&tool);
  EXPECT_EQ(0, tip.GetToolCount());
  tip.DestroyWindow();
}

TEST_F(CommonControlsTest, TooltipHidesWhenTheMouseLeavesItsTool) {
  // The tool's window relays only its own moves: a move onto its parent reaches no tooltip.
  CWnd tool;
  CToolTipCtrl tip;
  ASSERT_NO_FATAL_FAILURE(MakeTip(tool, tip, "提示"));
  // The second round proves that a tip hidden because the mouse left can be shown again.
  for (int round = 0; round < 2; ++round) {
    // The pointer is really moved as well as relayed, because the tip has to learn later where it
    // is without being told.
    ui::test::MouseMove(tool.m_hWnd, CPoint(20, 20));
    MSG move{tool.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), 0, {0, 0}};
    tip.RelayEvent(&move);
    base::TestClock::Advance(10);
    ui::test::PumpMessages();
    ASSERT_TRUE(tip.IsWindowVisible()) << round;
    // Moving within the tool keeps it.
    ui::test::MouseMove(tool.m_hWnd, CPoint(90, 40));
    // Waits twice as long as the leaving case below, so staying visible is not just a matter of
    // too little time.
    base::TestClock::Advance(200);
    ui::test::PumpMessages();
    EXPECT_TRUE(tip.IsWindowVisible()) << round;
    // This move is not relayed. The point lies outside the tool, and the tip must notice that by
    // itself within 100 ms.
    ui::test::MouseMove(host.m_hWnd, CPoint(300, 200));
    base::TestClock::Advance(100);
    ui::test::PumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible()) << round << ": the pointer left the tool";
  }
  tip.DestroyWindow();
}

TEST_F(CommonControlsTest, ProgressClampsAndStepsRoundTheRange) {
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(0, 0, 100, 20), &host, 1));
  bar.SetRange32(0, 50);
  // SetPos returns the previous position, 0, while the new one is cut from 80 to the upper limit
  // of 50.
  EXPECT_EQ(0, bar.SetPos(80));
  EXPECT_EQ(50, bar.GetPos());
  bar.SetPos(45);
  bar.SetStep(10);
  // Stepping wraps where setting clamps: 45 + 10 = 55 is 5 past the limit of 50, so the bar
  // restarts at 5.
  bar.StepIt();
  EXPECT_EQ(5, bar.GetPos());
  // Offsetting clamps like SetPos: 5 - 20 would be -15 and becomes 0.
  bar.OffsetPos(-20);
  EXPECT_EQ(0, bar.GetPos());
}

TEST_F(CommonControlsTest, SliderKeysMoveAndTellTheParent) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(0, 0, 200, 30), &host, 1));
  slider.SetRange(0, 10);
  slider.SetPos(5);
  slider.SetPageSize(3);
  slider.SetFocus();
  // Removes anything recorded while focusing, since the whole list is compared at the end.
  host.notes.clear();
  ui::test::KeyPress(VK_RIGHT);
  EXPECT_EQ(6, slider.GetPos());
  ui::test::KeyPress(VK_NEXT);
  EXPECT_EQ(9, slider.GetPos());
  ui::test::KeyPress(VK_END);
  ui::test::KeyPress(VK_END);  // already there: no move
  EXPECT_EQ(10, slider.GetPos());
  // Each key press reports its move and then the end of tracking. The second End moves nothing and
  // so adds only TB_ENDTRACK, which makes seven notes.
  const Note hs[] = {{WM_HSCROLL, 1, TB_LINEDOWN}, {WM_HSCROLL, 1, TB_ENDTRACK}, {WM_HSCROLL, 1, TB_PAGEDOWN},
                     {WM_HSCROLL, 1, TB_ENDTRACK}, {WM_HSCROLL, 1, TB_BOTTOM},   {WM_HSCROLL, 1, TB_ENDTRACK},
                     {WM_HSCROLL, 1, TB_ENDTRACK}};
  EXPECT_EQ(std::vector<Note>(std::begin(hs), std::end(hs)), host.notes);
}

TEST_F(CommonControlsTest, SpinMovesItsBuddyAndCanBeRefused) {
  CEdit buddy;
  ASSERT_TRUE(buddy.Create(WS_VISIBLE, CRect(0, 0, 60, 24), &host, 1));
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT, CRect(60, 0, 76, 24), &host, 2));
  // The buddy is attached before the position is set, so that SetPos can write "2" into it.
  spin.SetBuddy(&buddy);
  spin.SetRange32(0, 3);
  spin.SetPos(2);
  EXPECT_STREQ("2", TextOf(buddy));
  ui::test::Click(spin.m_hWnd, CPoint(5, 3));  // upper half
  EXPECT_EQ(3, spin.GetPos());
  EXPECT_STREQ("3", TextOf(buddy));
  // Spaces the clicks so that they do not count as a double-click. At the limit of 3 the position
  // stays put, as the spin button has no wrap style.
  base::TestClock::Advance(1000);
  ui::test::Click(spin.m_hWnd, CPoint(5, 3));  // at the top already
  EXPECT_EQ(3, spin.GetPos());
  // A TRUE answer to UDN_DELTAPOS refuses the step. Without it the click in the lower half would
  // go from 3 to 2.
  host.answers.push_back({UDN_DELTAPOS, TRUE});
  base::TestClock::Advance(1000);
  ui::test::Click(spin.m_hWnd, CPoint(5, 20));
  EXPECT_EQ(3, spin.GetPos());
}

TEST_F(CommonControlsTest, TabClickChangesTheSelectionUnlessRefused) {
  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(0, 0, 300, 200), &host, 9));
  tabs.InsertItem(0, "常规");
  tabs.InsertItem(1, "打印");
  // The first tab inserted becomes the selected one without any click.
  EXPECT_EQ(0, tabs.GetCurSel());
  CRect second;
  tabs.GetItemRect(1, &second);
  ui::test::Click(tabs.m_hWnd, second.CenterPoint());
  EXPECT_EQ(1, tabs.GetCurSel());
  EXPECT_EQ(1, host.CountOf(9, TCN_SELCHANGE));
  // A TRUE answer to TCN_SELCHANGING keeps the old tab, so the click on the first tab leaves the
  // selection at 1.
  host.answers.push_back({TCN_SELCHANGING, TRUE});
  CRect first;
  tabs.GetItemRect(0, &first);
  base::TestClock::Advance(1000);
  ui::test::Click(tabs.m_hWnd, first.CenterPoint());
  EXPECT_EQ(1, tabs.GetCurSel());
  EXPECT_EQ(-1, tabs.SetCurSel(5));
}

TEST_F(CommonControlsTest, ImageListAddsMaskedImagesAndDraws) {
  CImageList images;
  ASSERT_TRUE(images.Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 1));
  CClientDC screen(nullptr);
  CBitmap strip;
  // At 16 x 8 the strip holds two images of 8 x 8, which is why one Add raises the count to 2.
  ASSERT_TRUE(strip.CreateCompatibleBitmap(&screen, 16, 8));
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap* old = mem.SelectObject(&strip);
  mem.FillSolidRect(0, 0, 16, 8, RGB(255, 0, 255));  // the mask colour
  mem.FillSolidRect(2, 2, 4, 4, RGB(0, 0, 255));
  mem.FillSolidRect(8, 0, 8, 8, RGB(0, 255, 0));
  // The bitmap is taken out of the device context before the image list uses it, since a bitmap
  // can be selected into only one at a time.
  mem.SelectObject(old);
  // Add returns the index of the first new image, so the valid indexes are 0 and 1 and asking for
  // 2 fails.
  EXPECT_EQ(0, images.Add(&strip, RGB(255, 0, 255)));
  EXPECT_EQ(2, images.GetImageCount());
  IMAGEINFO info{};
  ASSERT_TRUE(images.GetImageInfo(1, &info));
  EXPECT_EQ(8, info.rcImage.right - info.rcImage.left);
  EXPECT_FALSE(images.GetImageInfo(2, &info));

  CWnd canvas;
  ASSERT_TRUE(canvas.Create(nullptr, "c", WS_VISIBLE, CRect(0, 0, 40, 40), &host, 3));
  CClientDC dc(&canvas);
  dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
  // The blue square at 2 to 5 in the image lands at 12 to 15 on the canvas, so (13, 13) is blue
  // while (10, 10) keeps the white background.
  images.Draw(&dc, 0, CPoint(10, 10), ILD_NORMAL);
  EXPECT_EQ(RGB(0, 0, 255), ui::GetWindowPixel(canvas.m_hWnd, 13, 13));
  EXPECT_EQ(RGB(255, 255, 255), ui::GetWindowPixel(canvas.m_hWnd, 10, 10));  // masked out
  EXPECT_FALSE(images.Draw(&dc, 5, CPoint(0, 0), ILD_NORMAL));
}

TEST_F(CommonControlsTest, RectTrackerHitsHandlesAndDrawsAnErasableBand) {
  // With resizeInside the handles lie within the rectangle, so points just inside its corners hit
  // them.
  CRectTracker tracker(CRect(10, 10, 60, 40), CRectTracker::solidLine | CRectTracker::resizeInside);
  EXPECT_EQ(CRectTracker::hitTopLeft, tracker.HitTest(CPoint(11, 11)));
  EXPECT_EQ(CRectTracker::hitBottomRight, tracker.HitTest(CPoint(58, 38)));
  EXPECT_EQ(CRectTracker::hitMiddle, tracker.HitTest(CPoint(30, 25)));
  EXPECT_EQ(CRectTracker::hitNothing, tracker.HitTest(CPoint(100, 100)));
  tracker.m_rect = CRect(60, 10, 10, 40);  // drawn right to left
  // Left and right are swapped in this rectangle, so the handle named left is on the right as seen
  // on screen.
  EXPECT_EQ(CRectTracker::hitTopRight, tracker.NormalizeHit(CRectTracker::hitTopLeft));

  CWnd canvas;
  ASSERT_TRUE(canvas.Create(nullptr, "c", WS_VISIBLE, CRect(0, 0, 100, 100), &host, 3));
  CClientDC dc(&canvas);
  dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
  CRect band(20, 20, 70, 60);
  tracker.DrawTrackerRect(&band, &canvas, &dc, &canvas);
  int changed = 0;
  for (int x = 20; x < 70; ++x) changed += ui::GetWindowPixel(canvas.m_hWnd, x, 20) != RGB(255, 255, 255);
  // The line may have gaps, so more than 10 changed pixels out of 50 along the top edge are
  // enough.
  EXPECT_GT(changed, 10);
  tracker.DrawTrackerRect(&band, &canvas, &dc, &canvas);  // the same band again removes it
  for (int x = 20; x < 70; ++x) ASSERT_EQ(RGB(255, 255, 255), ui::GetWindowPixel(canvas.m_hWnd, x, 20)) << x;
  tracker.m_rect.SetRectEmpty();
  tracker.Draw(&dc);  // an empty tracker draws nothing
  EXPECT_EQ(RGB(255, 255, 255), ui::GetWindowPixel(canvas.m_hWnd, 10, 10));
}

// No fixture: nothing here calls InitCommonControls or makes a control object first.
TEST(StandardClasses, ExistWithoutInitCommonControls) {
  WNDCLASS wc{};
  // No instance is given, so the lookup relies on the class being registered by the system side.
  EXPECT_TRUE(GetClassInfo(nullptr, "msctls_trackbar32", &wc));
  HWND edit = CreateWindowEx(0, "Edit", "typed", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, edit);
  char text[16] = {};
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ("typed", text);
  // The length leaves out the terminator: "typed" gives 5.
  EXPECT_EQ(5, (int)SendMessage(edit, WM_GETTEXTLENGTH, 0, 0));
  DestroyWindow(edit);
  EXPECT_EQ(nullptr,
            CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
