// The title tip: shown only for cut-off texts, hidden when the pointer leaves the cell, and
// passing presses on to the grid (two quick ones as a double click).
#include "GridTestSupport.h"

#include <base/Clock.h>

namespace {

CPoint At(int row, int col) { return CPoint(col * 50 + 25, row * 20 + 10); }

class GridTitleTip : public gridtest::ProbeGridOnHost {
 protected:
  void SetUp() override {
    MakeGrid(CRect(0, 0, 300, 200), 50, 20);
    gridtest::LabelCells(grid);
    grid.SetItemText(2, 2, "a text far too long for its cell");
    grid.SetFocus();
    tip = grid.TipHwnd();
    ASSERT_NE(tip, nullptr);
    host.notes.clear();
  }
  HWND tip = nullptr;
};

}  // namespace

TEST_F(GridTitleTip, TextThatFitsShowsNoTip) {
  WNDCLASS wc{};
  ASSERT_TRUE(::GetClassInfo(nullptr, "ZTitleTip", &wc));
  EXPECT_EQ(wc.style, (UINT)CS_SAVEBITS);
  EXPECT_EQ(wc.hbrBackground, (HBRUSH)(UINT_PTR)(COLOR_INFOBK + 1));
  EXPECT_FALSE(::IsWindowVisible(tip));
  ui::test::MouseMove(grid.GetSafeHwnd(), At(1, 1));
  EXPECT_FALSE(::IsWindowVisible(tip));
}

TEST_F(GridTitleTip, CutTextShowsOverItsCellUntilThePointerLeaves) {
  ui::test::MouseMove(grid.GetSafeHwnd(), At(2, 2));
  ASSERT_TRUE(::IsWindowVisible(tip));
  CRect tipRect;
  ::GetWindowRect(tip, &tipRect);
  CPoint cellCorner(100, 40);
  grid.ClientToScreen(&cellCorner);
  EXPECT_EQ(tipRect.TopLeft(), cellCorner);
  EXPECT_GT(tipRect.Width(), 50);
  EXPECT_EQ(tipRect.Height(), 19);
  EXPECT_EQ(::GetCapture(), tip);

  // Still inside the cell: the tip stays. Outside: it hides and the grid gets the move.
  ui::test::MouseMove(grid.GetSafeHwnd(), CPoint(At(2, 2).x + 10, At(2, 2).y));
  EXPECT_TRUE(::IsWindowVisible(tip));
  const int moves = grid.mouseMoves;
  ui::test::MouseMove(grid.GetSafeHwnd(), At(3, 1));
  EXPECT_FALSE(::IsWindowVisible(tip));
  EXPECT_EQ(grid.mouseMoves, moves + 1);
  EXPECT_NE(::GetCapture(), tip);
}

TEST_F(GridTitleTip, TwoQuickPressesOnTheTipReachTheGridAsADoubleClick) {
  ui::test::MouseMove(grid.GetSafeHwnd(), At(2, 2));
  ASSERT_TRUE(::IsWindowVisible(tip));
  ui::test::MouseDown(grid.GetSafeHwnd(), At(2, 2));
  EXPECT_FALSE(::IsWindowVisible(tip));
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 2));  // the press reached the grid
  ui::test::MouseUp(grid.GetSafeHwnd(), At(2, 2));
  ui::test::MouseMove(grid.GetSafeHwnd(), CPoint(At(2, 2).x + 1, At(2, 2).y));
  ASSERT_TRUE(::IsWindowVisible(tip));
  ui::test::MouseDown(grid.GetSafeHwnd(), CPoint(At(2, 2).x + 1, At(2, 2).y));
  bool doubleClicked = false;
  for (const auto& n : host.notes) doubleClicked |= n.code == (UINT)NM_DBLCLK && n.row == 2 && n.col == 2;
  EXPECT_TRUE(doubleClicked);
  EXPECT_TRUE(grid.IsItemEditing(2, 2));
}

TEST_F(GridTitleTip, OpeningTheEditorHidesTheTip) {
  grid.SetFocusCell(2, 2);
  ui::test::MouseMove(grid.GetSafeHwnd(), At(2, 2));
  ASSERT_TRUE(::IsWindowVisible(tip));
  ui::test::Char('x');  // the grid keeps the keyboard focus while the tip shows
  EXPECT_FALSE(::IsWindowVisible(tip));
  EXPECT_TRUE(grid.IsItemEditing(2, 2));
}
