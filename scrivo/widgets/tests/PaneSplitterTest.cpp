/*
 * Checks the splitter against real windows: how shares are computed, how panes are laid out, and
 * how mouse input on the hooked view moves or collapses a pane. The fixture builds a popup with a
 * 1000 x 600 child view. Tests attach a splitter to that view, lay it out, send input to the view
 * and then read the splitter's fields and the notify messages the view recorded. Each splitter is
 * a local of its test body, so it is gone before TearDown runs and before the windows are
 * destroyed.
 */
#include <widgets/PaneSplitter.h>

#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <utility>
#include <vector>

namespace {

// The window a splitter hooks: records the notify messages that reach its own procedure.
class ViewWnd : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> notes;
  int paints = 0;

 protected:
  // The notify message stops here and is answered with 0. Everything else, WM_PAINT included, goes
  // on to CWnd, so counting paints does not change how the window draws.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == 0x1418) {
      notes.emplace_back(wParam, lParam);
      return 0;
    }
    if (msg == WM_PAINT) paints++;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class PaneSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr));
    ASSERT_TRUE(view.Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 600), &top, 1));
  }
  void TearDown() override {
    ui::test::ResetInput();
    // A drag test that stops at a failed assertion can leave the view holding the mouse capture,
    // which would leak into the next test.
    if (::GetCapture()) ::ReleaseCapture();
  }
  // The report view's two panes: 400 fixed, then the rest, notify 0x1418.
  void AttachTwo(CPaneSplitter& s) {
    s.Attach(&view, 1, 2);
    // A size of 0 leaves the pane proportional. In 1000 pixels pane 0 takes 400, the bar 5 and
    // pane 1 the remaining 595, so pane 1 starts at 405.
    int fixed[2] = {400, 0};
    s.SetFixedSizes(fixed);
    s.m_nNotifyMsg = 0x1418;
    s.RecalcLayout(0, 0, 1000, 600);
  }
  // Members are destroyed in reverse order, so top must stay declared before view: the child then
  // goes before its parent.
  CWnd top;
  ViewWnd view;
};

TEST(PaneSplitterShares, AttachGivesEqualSharesWithTheRestToTheLastPane) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // Shares add up to 32768. For three panes 32768 / 3 = 10922.67 rounds to 10923, and the last
  // pane gets 32768 - 2 * 10923 = 10922. For seven, six times 4681 leaves 4682.
  struct Case {
    int n;
    std::vector<int> shares;
  } cases[] = {{1, {32768}},
               {2, {16384, 16384}},
               {3, {10923, 10923, 10922}},
               {7, {4681, 4681, 4681, 4681, 4681, 4681, 4682}}};
  for (const Case& c : cases) {
    CPaneSplitter s;
    s.Attach(&w, 1, c.n);
    ASSERT_EQ(s.m_nPanes, c.n);
    EXPECT_EQ(s.m_nBarWidth, 5);
    for (int k = 0; k < c.n; k++) EXPECT_EQ(s.m_nRatio[k], c.shares[k]) << c.n << " panes, pane " << k;
  }
}

TEST(PaneSplitterShares, WeightsRoundToNearestAndTheLastTakesTheRest) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // For 24 and 76 the first share is 32768 * 24 / 100 = 7864.32, rounded to 7864, and the last is
  // 32768 - 7864 = 24904. Weights that add up to 0 fall back to equal shares instead of dividing
  // by zero.
  struct Case {
    std::vector<int> weights, shares;
  } cases[] = {{{24, 76}, {7864, 24904}},
               {{1, 1, 1}, {10923, 10923, 10922}},
               {{0, 0}, {16384, 16384}},
               {{5}, {32768}}};
  for (const Case& c : cases) {
    CPaneSplitter s;
    s.Attach(&w, 1, (int)c.weights.size());
    s.SetPaneRatios(c.weights.data());
    for (size_t k = 0; k < c.shares.size(); k++) EXPECT_EQ(s.m_nRatio[k], c.shares[k]);
  }
}

TEST(PaneSplitterShares, AttachRefusesBadArgumentsAndStaysDetached) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CPaneSplitter s;
  // The same splitter is tried again after each refusal, so a refused Attach must leave no pane
  // count or view behind.
  for (int n : {0, 20, -1}) {
    s.Attach(&w, 1, n);
    EXPECT_EQ(s.m_nPanes, 0);
    EXPECT_EQ(s.m_pView, nullptr);
  }
  s.Attach(nullptr, 1, 2);
  EXPECT_EQ(s.m_nPanes, 0);
  RECT r = s.GetPaneRect(0);
  EXPECT_TRUE(r.left == 0 && r.right == 0 && r.top == 0 && r.bottom == 0);
  s.RecalcLayout(0, 0, 100, 100);  // detached: nothing
  EXPECT_EQ(s.m_rcLayout.right, 0);
}

TEST_F(PaneSplitterTest, FixedFirstPaneLaysOutAtItsWidth) {
  CPaneSplitter s;
  AttachTwo(s);
  RECT p0 = s.GetPaneRect(0), p1 = s.GetPaneRect(1);
  EXPECT_EQ(p0.left, 0);
  EXPECT_EQ(p0.right, 400);
  EXPECT_EQ(p1.left, 405);
  EXPECT_EQ(p1.right, 1000);
  EXPECT_EQ(p1.bottom, 600);
  // HitTest takes one coordinate along the split and is nonzero on the bar, which fills 400 to
  // 404.
  EXPECT_EQ(s.HitTest(399), 0);
  EXPECT_EQ(s.HitTest(400), 1);
  EXPECT_EQ(s.HitTest(404), 1);
  EXPECT_EQ(s.HitTest(405), 1);  // the bar's far edge still belongs to it
  EXPECT_EQ(s.HitTest(406), 0);
  RECT bad = s.GetPaneRect(2);
  EXPECT_EQ(bad.right, 0);
}

TEST_F(PaneSplitterTest, StackedPanesRaisePanesUnderTheMinimum) {
  CPaneSplitter s;
  // A second argument of 0 stacks the panes from top to bottom, so each spans the full width and
  // the shares divide the height.
  s.Attach(&view, 0, 3);
  // Two bars leave 590 pixels of height. A weight of 1 in 1002 is a share of 33, about 0.6 pixel,
  // so the outer panes have to be raised to the minimum of 5 at the middle pane's cost.
  int w[3] = {1, 1000, 1};
  s.SetPaneRatios(w);
  s.RecalcLayout(0, 0, 1000, 600);
  for (int k = 0; k < 3; k++) {
    RECT r = s.GetPaneRect(k);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 1000);
    EXPECT_GE(r.bottom - r.top, 5) << k;
  }
  EXPECT_EQ(s.GetPaneRect(2).bottom, 600);
}

TEST_F(PaneSplitterTest, NoRoomGivesEveryPaneSizeZero) {
  CPaneSplitter s;
  s.Attach(&view, 1, 2);
  int fixed[2] = {400, 0};
  s.SetFixedSizes(fixed);
  s.RecalcLayout(0, 0, 5, 600);  // exactly one bar
  // The layout writes back into m_nRatio: without room the shares become 0 too, and the fixed size
  // of 400 does not count.
  EXPECT_EQ(s.m_nRatio[0], 0);
  EXPECT_EQ(s.m_nRatio[1], 0);
  EXPECT_EQ(s.GetPaneRect(0).right - s.GetPaneRect(0).left, 0);
  EXPECT_EQ(s.GetPaneRect(1).right - s.GetPaneRect(1).left, 0);
  s.RecalcLayout(0, 0, 2, 600);  // narrower than the bar
  EXPECT_EQ(s.GetPaneRect(0).right - s.GetPaneRect(0).left, 0);
}

TEST_F(PaneSplitterTest, DragIsClampedAndTheFixedPaneTakesItsNewWidth) {
  CPaneSplitter s;
  AttachTwo(s);
  // The bar covers 400 to 404, so a press at 402 starts a drag. The view takes the capture to keep
  // getting moves outside itself.
  ui::test::MouseDown(view, {402, 100});
  EXPECT_TRUE(s.m_bDragging);
  EXPECT_EQ(::GetCapture(), view.GetSafeHwnd());
  ui::test::MouseMove(view, {2, 100});
  EXPECT_EQ(s.m_nDragPos, 10);  // 0 + minimum 5 + bar 5
  ui::test::MouseMove(view, {999, 100});
  EXPECT_EQ(s.m_nDragPos, 995);  // pane 1 keeps 5 pixels before 1005 - 5
  // The pane follows the pointer's travel, not its position: from 402 to 302 is 100 to the left,
  // so the width goes from 400 to 300.
  ui::test::MouseMove(view, {302, 100});
  ui::test::MouseUp(view, {302, 100});
  EXPECT_FALSE(s.m_bDragging);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(s.m_nFixed[0], 300);
  ASSERT_EQ(view.notes.size(), 1u);
  // wParam carries the splitter's address, which tells a view with several splitters which one
  // moved.
  EXPECT_EQ(view.notes[0].first, (WPARAM)&s);
  EXPECT_EQ(view.notes[0].second, (LPARAM)MAKELONG(0, 1));
  s.RecalcLayout(0, 0, 1000, 600);
  EXPECT_EQ(s.GetPaneRect(0).right, 300);
}

TEST_F(PaneSplitterTest, MovesWithoutADragAreIgnored) {
  CPaneSplitter s;
  AttachTwo(s);
  ui::test::MouseDown(view, {100, 100});  // not on a bar
  EXPECT_FALSE(s.m_bDragging);
  ui::test::MouseMove(view, {200, 100});
  ui::test::MouseUp(view, {200, 100});
  EXPECT_TRUE(view.notes.empty());
  // m_nPos[1] is where pane 1 starts, still 400 + 5.
  EXPECT_EQ(s.m_nPos[1], 405);
}

TEST_F(PaneSplitterTest, DoubleClickCollapsesAndRestores) {
  CPaneSplitter s;
  AttachTwo(s);
  ui::test::DoubleClick(view, {402, 100});
  EXPECT_EQ(s.m_nFixed[0], 0);  // a collapsed fixed pane becomes proportional
  ASSERT_FALSE(view.notes.empty());
  EXPECT_EQ(view.notes.back().second, (LPARAM)MAKELONG(0, 1));
  s.RecalcLayout(0, 0, 1000, 600);
  // The collapsed pane keeps the minimum of 5 pixels. Its bar then fills 5 to 9, pane 1 starts at
  // 10, and the next double click has to aim at 7.
  EXPECT_EQ(s.GetPaneRect(0).right, 5);
  EXPECT_EQ(s.GetPaneRect(1).left, 10);
  ui::test::ResetInput();
  ui::test::DoubleClick(view, {7, 100});
  // No RecalcLayout call stands between the double click and this check, so restoring must update
  // the positions by itself.
  EXPECT_EQ(s.m_nPos[1], 405);
  EXPECT_EQ(s.m_nSaved[1], 0);
}

TEST_F(PaneSplitterTest, SharedHookIsRestoredByTheLastSplitterAndOnDestroy) {
  // Read before any Attach, since this is the procedure that has to be back in place at the end.
  LONG_PTR own = ::GetWindowLongPtr(view, GWL_WNDPROC);
  {
    CPaneSplitter a, b;
    a.Attach(&view, 1, 2);
    b.Attach(&view, 0, 2);
    EXPECT_EQ(::GetWindowLongPtr(view, GWL_WNDPROC), (LONG_PTR)SplitterWndProc);
    // Detaching a leaves the hook, because b still needs it. A second Detach of a returns 0 and
    // must not take b's hook away. The end of the scope destroys b, and only then does the view
    // get its own procedure back.
    EXPECT_EQ(a.Detach(), 1);
    EXPECT_EQ(::GetWindowLongPtr(view, GWL_WNDPROC), (LONG_PTR)SplitterWndProc);
    EXPECT_EQ(a.Detach(), 0);
  }
  EXPECT_EQ(::GetWindowLongPtr(view, GWL_WNDPROC), own);

  CPaneSplitter c;
  c.Attach(&view, 1, 2);
  c.RecalcLayout(0, 0, 1000, 600);
  // The window goes first here. The splitter has to let go of it during the destruction, so that
  // its own destructor later finds no view to unhook.
  view.DestroyWindow();
  EXPECT_EQ(c.m_nPanes, 0);
  EXPECT_EQ(c.m_pView, nullptr);
}

TEST_F(PaneSplitterTest, BarsArePaintedInTheirColour) {
  CPaneSplitter s;
  AttachTwo(s);
  s.m_crBar = RGB(0, 0, 255);
  view.Invalidate();
  ui::UpdateWindowTree(top);
  // x = 402 lies inside the bar at 400 to 404, while x = 200 is in the middle of pane 0.
  EXPECT_EQ(ui::GetWindowPixel(view, 402, 300), RGB(0, 0, 255));
  EXPECT_NE(ui::GetWindowPixel(view, 200, 300), RGB(0, 0, 255));
  EXPECT_GT(view.paints, 0);  // the window's own procedure still sees WM_PAINT
}

}  // namespace
