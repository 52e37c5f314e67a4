// Page coordinates, scroll bars, scrolling by bars, wheel and timers, placement and painting.
#include "CanvasFixture.h"

namespace canvastest {
namespace {

// Measures where pages, items and scroll positions end up after a canvas is opened, scrolled or
// given other paper, and reads pixels back to check the painting. Pages stack in bands of kBand =
// 1112 + 2 * 10 = 1132, so page 2 starts 1132 below page 1. Scroll limits are worked out from the
// live client size, because scroll bars take room from it. The timer tests advance base::TestClock
// and then pump messages, in that order, since a due timer is delivered only while messages are
// pumped.
constexpr int kBand = 1112 + 2 * 10;  // default paper height and two borders

int ClientWidth(CWnd* wnd) {
  CRect rc;
  wnd->GetClientRect(&rc);
  return rc.Width();
}

int ClientHeight(CWnd* wnd) {
  CRect rc;
  wnd->GetClientRect(&rc);
  return rc.Height();
}

TEST_F(CanvasTest, AWideWindowCentresThePaper) {
  Open(1000, 700);
  EXPECT_EQ(0u, canvas->GetStyle() & WS_HSCROLL);
  EXPECT_NE(0u, canvas->GetStyle() & WS_VSCROLL);
  // The sheet with both borders is 766 + 20 = 786 wide. ClientWidth is used in place of 1000
  // because the vertical bar narrows the client area.
  EXPECT_EQ((ClientWidth(canvas.get()) - 766 - 20) / 2, canvas->m_nOffsetX);
  EXPECT_GT(canvas->m_nOffsetX, 10);
  EXPECT_EQ(10, canvas->m_nOffsetY);
}

TEST_F(CanvasTest, ANarrowWindowStartsThePaperAtTheBorderAndScrollsSideways) {
  Open(600, 700);
  EXPECT_EQ(10, canvas->m_nOffsetX);
  EXPECT_NE(0u, canvas->GetStyle() & WS_HSCROLL);
  int low = 0, high = 0;
  canvas->GetScrollRange(SB_HORZ, &low, &high);
  EXPECT_EQ(0, low);
  EXPECT_EQ(786 + 10, high);
  // Right by a page, then beyond the end: clamped to the maximum less the client width less 10.
  canvas->ScrollH(SB_PAGERIGHT);
  EXPECT_EQ(50, canvas->m_nScrollX);
  canvas->ScrollH(SB_THUMBTRACK, 5000);
  // The range ends at 786 + 10 = 796 and the view counts as client width less 10, so a client 580
  // wide could scroll to 796 - 570 = 226.
  EXPECT_EQ(796 - (ClientWidth(canvas.get()) - 10), canvas->m_nScrollX);
  canvas->ScrollH(SB_LINELEFT);
  canvas->ScrollH(SB_THUMBTRACK, 0);
  canvas->ScrollH(SB_LINELEFT);
  EXPECT_EQ(0, canvas->m_nScrollX);
}

TEST_F(CanvasTest, AWindowTallerThanThePagesHasNoScrollBars) {
  Open(1000, 1200);
  EXPECT_EQ(0u, canvas->GetStyle() & (WS_VSCROLL | WS_HSCROLL));
  // One band of 1132 fits into 1200, so no bar takes width and the offset is (1000 - 786) / 2 =
  // 107.
  EXPECT_EQ((1000 - 786) / 2, canvas->m_nOffsetX);
}

TEST_F(CanvasTest, ThreePagesStackBandAfterBand) {
  Open(1000, 700);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  EXPECT_EQ(CRect(0, 0, 786, 3 * kBand), canvas->m_rcTotal);
  EXPECT_EQ(3396, canvas->m_rcTotal.Height());
  EXPECT_EQ(CPoint(canvas->m_nOffsetX, 10 + kBand), canvas->GetPageOrigin(2));
  EXPECT_EQ(CRect(5, 0, 15, 10), canvas->ToDisplayRect(CRect(0, 0, 10, 10), CPoint(5, 0)));
  // Scrolled by 40, display rectangles move up by 40, while ToPrintRect ignores the scroll
  // position.
  canvas->m_nScrollY = 40;
  EXPECT_EQ(CRect(5, -40, 15, -30), canvas->ToDisplayRect(CRect(0, 0, 10, 10), CPoint(5, 0)));
  EXPECT_EQ(CRect(5, 0, 15, 10), canvas->ToPrintRect(CRect(0, 0, 10, 10), CPoint(5, 0)));
  // The overlap of both rectangles: the larger left and top, 5 and 5, with the smaller right and
  // bottom, 8 and 10.
  EXPECT_EQ(CRect(5, 5, 8, 10), CReportCtrl::ToDrawRect(CRect(0, 5, 8, 20), CRect(5, 0, 20, 10)));
  // An empty overlap is not corrected.
  EXPECT_EQ(CRect(30, 0, 10, 10), CReportCtrl::ToDrawRect(CRect(0, 0, 10, 10), CRect(30, 0, 40, 10)));
}

TEST_F(CanvasTest, AnItemOfPageTwoShowsOneBandLower) {
  // Two bands need 2 * 1132 + 10 = 2274, so at 2400 nothing scrolls and the item lies at 50 + 10 +
  // 1132 = 1192.
  Open(1000, 2400);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 2, RGB(255, 255, 255), RGB(138, 138, 138));
  CReportItem* item = Add("p2", itLabel, CRect(100, 50, 200, 80), 2);
  CRect rc;
  item->m_pWnd->GetWindowRect(&rc);
  canvas->ScreenToClient(&rc);
  EXPECT_EQ(CPoint(100 + canvas->m_nOffsetX, 50 + 10 + kBand), rc.TopLeft());
}

TEST_F(CanvasTest, VerticalScrollingIsClampedToTheLastPage) {
  Open(1000, 700);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  const int h = ClientHeight(canvas.get());
  const int max = 3 * kBand + 10;
  canvas->Scroll(SB_LINEUP);
  EXPECT_EQ(0, canvas->m_nScrollY);
  canvas->Scroll(SB_LINEDOWN);
  EXPECT_EQ(10, canvas->m_nScrollY);
  canvas->Scroll(SB_PAGEDOWN);
  EXPECT_EQ(60, canvas->m_nScrollY);
  // A page step is 50, so the first step goes from 60 to 10 and the second is stopped at 0 instead
  // of -40.
  canvas->Scroll(SB_PAGEUP);
  canvas->Scroll(SB_PAGEUP);
  EXPECT_EQ(0, canvas->m_nScrollY);
  canvas->Scroll(SB_THUMBTRACK, 99999);
  EXPECT_EQ(max - h, canvas->m_nScrollY);
  EXPECT_EQ(max - h, canvas->GetScrollPos(SB_VERT));
  canvas->Scroll(SB_LINEDOWN);
  canvas->Scroll(SB_PAGEDOWN);
  EXPECT_EQ(max - h, canvas->m_nScrollY);
  for (UINT ignored : {SB_THUMBPOSITION, SB_TOP, SB_BOTTOM, SB_ENDSCROLL}) {
    canvas->Scroll(ignored, 5);
    EXPECT_EQ(max - h, canvas->m_nScrollY) << ignored;
  }
}

TEST_F(CanvasTest, TheWheelScrollsAPageUnlessCtrlIsHeld) {
  Open(1000, 700);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  canvas->SetFocus();
  ui::test::Wheel(canvas->m_hWnd, CPoint(300, 300), -WHEEL_DELTA);
  EXPECT_EQ(50, canvas->m_nScrollY);
  ui::test::Wheel(canvas->m_hWnd, CPoint(300, 300), WHEEL_DELTA);
  EXPECT_EQ(0, canvas->m_nScrollY);
  ui::test::KeyDown(VK_CONTROL);
  ui::test::Wheel(canvas->m_hWnd, CPoint(300, 300), -WHEEL_DELTA);
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(0, canvas->m_nScrollY);
}

TEST_F(CanvasTest, FewerPagesScrollBackOnTheFirstTimer) {
  Open(1000, 700);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  canvas->Scroll(SB_THUMBTRACK, 99999);
  const int end = canvas->m_nScrollY;
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 1, RGB(255, 255, 255), RGB(138, 138, 138));
  ui::test::PumpMessages();
  EXPECT_EQ(end, canvas->m_nScrollY);
  // The smaller page count leaves the old position in place at first. 499 ms is one short of the
  // 500 ms timer, which then moves the view to the last position for one page, 1142 less the
  // client height.
  base::TestClock::Advance(499);
  ui::test::PumpMessages();
  EXPECT_EQ(end, canvas->m_nScrollY);
  base::TestClock::Advance(1);
  ui::test::PumpMessages();
  const int last = kBand + 10 - ClientHeight(canvas.get());
  EXPECT_EQ(last, canvas->m_nScrollY);
  // The timer was killed when it fired.
  base::TestClock::Advance(2000);
  ui::test::PumpMessages();
  EXPECT_EQ(last, canvas->m_nScrollY);
}

TEST_F(CanvasTest, TheSecondTimerScrollsToTheTarget) {
  Open(1000, 700);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  canvas->m_nScrollTarget = 300;
  canvas->SetTimer(2, 10, nullptr);
  base::TestClock::Advance(9);
  ui::test::PumpMessages();
  EXPECT_EQ(0, canvas->m_nScrollY);
  base::TestClock::Advance(1);
  ui::test::PumpMessages();
  EXPECT_EQ(300, canvas->m_nScrollY);
  // A new target and time for ten more ticks of 10 ms change nothing, so the timer must have
  // stopped after its first tick.
  canvas->m_nScrollTarget = 0;
  base::TestClock::Advance(100);
  ui::test::PumpMessages();
  EXPECT_EQ(300, canvas->m_nScrollY);
}

TEST_F(CanvasTest, ItemsOutOfViewAreHiddenButPicturesAndGroupsStay) {
  Open(1000, 700);
  CReportItem* label = Add("low", itLabel, CRect(100, 900, 300, 930));
  CReportItem* picture = Add("pic", itPicture, CRect(100, 900, 300, 1000));
  CReportItem* grouped = Item("grouped", itEdit, CRect(100, 900, 300, 930));
  grouped->m_nGroupIndex = 0;
  canvas->AddItem(grouped, 1);
  // At scroll 200 this label runs from 0 + 10 - 200 = -190 to 1100 + 10 - 200 = 910. Neither edge
  // is in view, so visibility has to be decided by overlap, not by edges.
  CReportItem* tall = Add("tall", itLabel, CRect(50, 0, 60, 1100));
  canvas->Scroll(SB_THUMBTRACK, 200);
  EXPECT_TRUE(tall->m_pWnd->IsWindowVisible());  // reaches from above the view to below it
  canvas->Scroll(SB_THUMBTRACK, 0);
  EXPECT_FALSE(label->m_pWnd->IsWindowVisible());
  EXPECT_TRUE(picture->m_pWnd->IsWindowVisible());
  EXPECT_TRUE(grouped->m_pWnd->IsWindowVisible());
  canvas->Scroll(SB_THUMBTRACK, 400);
  EXPECT_TRUE(label->m_pWnd->IsWindowVisible());
  CRect rc;
  label->m_pWnd->GetWindowRect(&rc);
  canvas->ScreenToClient(&rc);
  EXPECT_EQ(CPoint(100 + canvas->m_nOffsetX, 900 + 10 - 400), rc.TopLeft());
}

TEST_F(CanvasTest, DesignModeSizesWindowsAndNeverHidesThem) {
  Open(1000, 700, TRUE);
  CReportItem* label = Add("low", itLabel, CRect(100, 900, 300, 930));
  EXPECT_TRUE(label->m_pWnd->IsWindowVisible());
  // Changing the field alone does not touch the window; RepositionCtrl applies it, and in design
  // mode also gives the window its new size of 300 by 60.
  label->m_rcPos = CRect(100, 100, 400, 160);
  canvas->RepositionCtrl(1);
  CRect rc;
  label->m_pWnd->GetWindowRect(&rc);
  canvas->ScreenToClient(&rc);
  EXPECT_EQ(CRect(100 + canvas->m_nOffsetX, 110, 400 + canvas->m_nOffsetX, 170), rc);
}

// One matching pixel from x0 up to but not including x1 is enough, so gaps in a grid line do not
// fail the check.
bool RowHasColour(HWND hwnd, int y, int x0, int x1, COLORREF colour) {
  for (int x = x0; x < x1; ++x)
    if (ui::GetWindowPixel(hwnd, x, y) == colour) return true;
  return false;
}

bool ColumnHasColour(HWND hwnd, int x, int y0, int y1, COLORREF colour) {
  for (int y = y0; y < y1; ++y)
    if (ui::GetWindowPixel(hwnd, x, y) == colour) return true;
  return false;
}

TEST_F(CanvasTest, PaintsTheDeskTwoPagesAndTheReferenceGrid) {
  Open(1000, 2300);
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 2, RGB(255, 255, 255), RGB(138, 138, 138));
  canvas->SetRefLine(1, 1);
  canvas->Invalidate();
  ASSERT_TRUE(ui::WriteWindowPng(canvas->m_hWnd, "canvas_two_pages.png"));
  const HWND h = canvas->m_hWnd;
  const int left = canvas->m_nOffsetX;
  const COLORREF desk = RGB(138, 138, 138), white = RGB(255, 255, 255);
  const COLORREF major = RGB(255, 128, 128), minor = RGB(128, 128, 128);
  EXPECT_EQ(desk, ui::GetWindowPixel(h, 5, 5));
  EXPECT_EQ(desk, ui::GetWindowPixel(h, left - 3, 300));
  EXPECT_EQ(desk, ui::GetWindowPixel(h, left + 300, 10 + 1112 + 5));  // between the pages
  for (int page = 0; page < 2; ++page) {
    const int top = 10 + page * kBand;
    EXPECT_EQ(white, ui::GetWindowPixel(h, left + 20, top + 20)) << page;
    EXPECT_EQ(RGB(0, 0, 0), ui::GetWindowPixel(h, left + 763, top + 20)) << page;  // framed outline
    const int step = (int)(1110 * 0.03367003367003367);
    EXPECT_TRUE(RowHasColour(h, top + 5 * step, left + 2, left + 200, major)) << page;
    EXPECT_TRUE(RowHasColour(h, top + 1 * step, left + 2, left + 200, minor)) << page;
    // The range stops at 30 because the first vertical line, at 764 / 21 = 36, would bring the
    // minor colour in.
    EXPECT_FALSE(RowHasColour(h, top + 1 * step + 3, left + 2, left + 30, minor)) << page;
    EXPECT_TRUE(ColumnHasColour(h, left + 764 / 21, top + 2, top + 200, minor)) << page;
    EXPECT_TRUE(ColumnHasColour(h, left + 5 * (764 / 21), top + 2, top + 200, major)) << page;
  }
}

TEST_F(CanvasTest, PlainViewHasNoBlackOutline) {
  Open(1000, 1200);
  canvas->SetViewMode(1);
  canvas->SetViewMode(7);  // ignored
  canvas->Invalidate();
  // Invalidate only marks the window; painting must be forced before pixels are read.
  ui::UpdateWindowTree(canvas->m_hWnd);
  EXPECT_EQ(RGB(138, 138, 138), ui::GetWindowPixel(canvas->m_hWnd, canvas->m_nOffsetX, 30));
  EXPECT_EQ(RGB(255, 255, 255), ui::GetWindowPixel(canvas->m_hWnd, canvas->m_nOffsetX - 5, 30));
}

}  // namespace
}  // namespace canvastest
