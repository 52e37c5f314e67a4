/*
 * Tests the gradient painting of CGradientDialog and the small button on one of its edges. The
 * first tests need no window: they check the static geometry and arrow functions, and paint into a
 * memory bitmap whose pixels are read back. The window tests create a dialog through a fixture,
 * move and click the mouse over it and read the result from its pixels and from the calls that
 * EdgeDialog records.
 */
#include <widgets/GradientDialog.h>

#include <gdi/CBitmap.h>
#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <vector>

namespace {

class EdgeDialog : public CGradientDialog {
 public:
  std::vector<std::pair<int, int>> calls;
  void OnEdgeButton(int position, int state) override { calls.emplace_back(position, state); }
};

// A white memory DC to paint into.
struct Canvas {
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(&dc, w, h);
    old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // The bitmap must leave the DC before bmp is destroyed, which happens before dc goes, as bmp is
  // declared later.
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
  CDC dc;
  CBitmap bmp;
  CBitmap* old;
};

// The button is 39 long and 13 deep. On the left edge of a 300 by 200 area it starts at (200 - 39)
// / 2 = 80, on the top edge at 130; the right one starts at 300 - 13 = 287. Positions -1 and 4
// give an empty rectangle.
TEST(GradientDialogGeometry, EdgeButtonIsCentredOnItsEdge) {
  struct Case {
    int pos;
    RECT r;
  } cases[] = {{0, {0, 80, 13, 119}},     {1, {130, 0, 169, 13}}, {2, {287, 80, 300, 119}},
               {3, {130, 187, 169, 200}}, {-1, {0, 0, 0, 0}},     {4, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    RECT r = CGradientDialog::EdgeButtonRect(c.pos, 39, 300, 200);
    EXPECT_TRUE(::EqualRect(&r, &c.r))
        << c.pos << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// In state 0 the arrow points from its edge into the dialog, in state 1 back towards the edge.
TEST(GradientDialogGeometry, ArrowPointsOutwardAtRestAndBackWhenToggled) {
  struct Case {
    int pos;
    UINT closed, open;
  } cases[] = {{0, DFCS_SCROLLRIGHT, DFCS_SCROLLLEFT},
               {1, DFCS_SCROLLDOWN, DFCS_SCROLLUP},
               {2, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT},
               {3, DFCS_SCROLLUP, DFCS_SCROLLDOWN}};
  for (const Case& c : cases) {
    EXPECT_EQ(CGradientDialog::EdgeArrowDirection(c.pos, 0), c.closed) << c.pos;
    EXPECT_EQ(CGradientDialog::EdgeArrowDirection(c.pos, 1), c.open) << c.pos;
  }
}

TEST(GradientDialogPaint, ThreeBandsWithTheEdgeColourOutside) {
  CGradientDialog dlg;
  ASSERT_NE(dlg.m_pfnGradientFill, nullptr) << "the msimg32 stand-in did not load";
  const COLORREF edge = RGB(0, 0, 0), centre = RGB(240, 240, 240);
  struct Case {
    int type;
    bool down;
  } cases[] = {{1, true}, {2, false}};
  // 90 pixels split into bands of 30: dark to light, flat centre colour, light to dark. Type 1
  // runs from top to bottom, type 2 from left to right. The ramp climbs 240 in 30 pixels, about 8
  // each, so the limit of 20 allows the outermost pixel to be a step off.
  for (const Case& c : cases) {
    Canvas cv(90, 90);
    RECT rc{0, 0, 90, 90};
    dlg.FillGradient(&cv.dc, &rc, edge, centre, c.type);
    auto at = [&](int along) { return c.down ? cv.At(45, along) : cv.At(along, 45); };
    EXPECT_LT(GetRValue(at(0)), 20) << c.type;
    EXPECT_LT(GetRValue(at(89)), 20) << c.type;
    EXPECT_EQ(at(30), centre);
    EXPECT_EQ(at(45), centre);
    EXPECT_EQ(at(59), centre);
    EXPECT_GT(GetRValue(at(15)), GetRValue(at(5)));   // rising towards the middle
    EXPECT_GT(GetRValue(at(70)), GetRValue(at(85)));  // falling towards the edge
  }
}

TEST(GradientDialogPaint, EqualColoursAndMissingEntryPoint) {
  CGradientDialog dlg;
  {
    Canvas cv(60, 60);
    RECT rc{0, 0, 60, 60};
    dlg.FillGradient(&cv.dc, &rc, RGB(9, 90, 9), RGB(9, 90, 9), 1);
    for (int y : {0, 30, 59}) EXPECT_EQ(cv.At(30, y), RGB(9, 90, 9));
  }
  {
    // Without the gradient function just the middle band, here rows 20 to 39, is filled.
    dlg.m_pfnGradientFill = nullptr;
    Canvas cv(60, 60);
    RECT rc{0, 0, 60, 60};
    dlg.FillGradient(&cv.dc, &rc, RGB(0, 0, 0), RGB(100, 100, 100), 1);
    EXPECT_EQ(cv.At(30, 5), RGB(255, 255, 255));  // outer bands left unpainted
    EXPECT_EQ(cv.At(30, 30), RGB(100, 100, 100));
    EXPECT_EQ(cv.At(30, 55), RGB(255, 255, 255));
    dlg.FillGradient(&cv.dc, &rc, RGB(0, 0, 0), RGB(1, 2, 3), 7);  // unknown type: nothing
    EXPECT_EQ(cv.At(30, 30), RGB(100, 100, 100));
  }
}

class GradientDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    dlg.m_nEdgeButtonPos = 0;
    dlg.m_crCentre = RGB(100, 100, 100);
    ASSERT_TRUE(dlg.CreateIndirect(t));
    dlg.MoveWindow(0, 0, 300, 200);
  }
  void TearDown() override { ui::test::ResetInput(); }
  EdgeDialog dlg;
};

TEST_F(GradientDialogWindow, ArrowShowsWhileTheMouseRestsAndClicksToggle) {
  EXPECT_EQ(dlg.m_rcEdgeButton.top, 80);
  EXPECT_EQ(dlg.m_rcEdgeButton.right, 13);
  EXPECT_EQ(ui::GetWindowPixel(dlg, 6, 99), RGB(100, 100, 100));
  ui::test::MouseMove(dlg, {150, 100});
  EXPECT_TRUE(dlg.m_bHover);
  EXPECT_NE(ui::GetWindowPixel(dlg, 6, 99), RGB(100, 100, 100));  // the arrow is drawn

  // Both points lie in the button rectangle (0, 80) to (13, 119); the first click reports state 1,
  // the second state 0.
  ui::test::Click(dlg, {6, 99});
  ui::test::ResetInput();
  ui::test::Click(dlg, {6, 85});
  ui::test::ResetInput();
  ui::test::Click(dlg, {150, 100});  // outside the button
  ASSERT_EQ(dlg.calls.size(), 2u);
  EXPECT_EQ(dlg.calls[0], std::make_pair(0, 1));
  EXPECT_EQ(dlg.calls[1], std::make_pair(0, 0));

  // A second window takes the mouse, which must end the hover and remove the arrow.
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100, nullptr, nullptr));
  ui::test::MouseMove(other, {10, 10});
  EXPECT_FALSE(dlg.m_bHover);
  EXPECT_FALSE(dlg.m_bTracking);
  EXPECT_EQ(ui::GetWindowPixel(dlg, 6, 99), RGB(100, 100, 100));
}

TEST_F(GradientDialogWindow, EscapeDoesNotCloseTheDialog) {
  dlg.SetFocus();
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
  EXPECT_TRUE(dlg.IsWindowVisible());
}

}  // namespace
