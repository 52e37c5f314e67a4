// The in-place editor: how the first character starts it, the keys that end it, widening, and
// the report that stores the text in the grid.
#include "GridTestSupport.h"

#include <base/Clock.h>
#include <grid/GridCellEditor.h>

namespace {

// 5 x 4 cells of 50 x 20 pixels, one fixed row and column, texts "r,c", focus on (2, 2).
class GridEditor : public gridtest::ProbeGridOnHost {
 protected:
  void SetUp() override {
    MakeGrid(CRect(0, 0, 300, 200), 50, 20);
    gridtest::LabelCells(grid);
    grid.SetModified(FALSE);
    grid.SetFocus();
    grid.SetFocusCell(2, 2);
    host.notes.clear();
  }
  CWnd* Editor() const { return grid.GetDlgItem(IDC_INPLACE_CONTROL); }
  CString EditorText() const {
    CString text;
    if (CWnd* e = Editor()) e->GetWindowText(text);
    return text;
  }
  // Types into whatever has the focus, then lets posted closes happen.
  void Finish(UINT vk) {
    ui::test::KeyPress(vk);
    ui::test::PumpMessages();
  }
};

}  // namespace

TEST_F(GridEditor, TypedLetterReplacesTheTextAndEnterStoresIt) {
  ui::test::Char('x');
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(grid.IsItemEditing(2, 2));
  EXPECT_EQ(EditorText(), "x");
  EXPECT_EQ(CWnd::GetFocus(), Editor());
  ui::test::Type("yz");
  Finish(VK_RETURN);
  EXPECT_EQ(Editor(), nullptr);  // closed itself
  EXPECT_FALSE(grid.IsItemEditing(2, 2));
  EXPECT_EQ(grid.GetItemText(2, 2), "xyz");
  EXPECT_TRUE(grid.GetModified(2, 2));
  EXPECT_EQ(grid.lastEndKey, (LPARAM)VK_RETURN);
  EXPECT_EQ(CWnd::GetFocus(), &grid);
  // Began once, ended once: the close after the report tells nothing more.
  int begins = 0, ends = 0;
  for (const auto& n : host.notes) {
    begins += n.code == (UINT)LVN_BEGINLABELEDIT;
    ends += n.code == (UINT)LVN_ENDLABELEDIT;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(GridEditor, BackspaceStartRemovesTheLastCharacter) {
  ui::test::Char(VK_BACK);
  EXPECT_EQ(EditorText(), "2,");
  Finish(VK_RETURN);
  EXPECT_EQ(grid.GetItemText(2, 2), "2,");
}

TEST_F(GridEditor, ClickStartKeepsTheTextWithTheCaretAtTheEnd) {
  ui::test::Click(grid.GetSafeHwnd(), CPoint(125, 50));  // on the focus cell
  ASSERT_NE(Editor(), nullptr);
  ui::test::Char('9');
  EXPECT_EQ(EditorText(), "2,29");
  // Started by a click, the arrows move the caret instead of ending the edit.
  ui::test::KeyPress(VK_LEFT);
  EXPECT_NE(Editor(), nullptr);
  Finish(VK_TAB);
  EXPECT_EQ(grid.GetItemText(2, 2), "2,29");
  EXPECT_EQ(grid.lastEndKey, (LPARAM)VK_TAB);
}

TEST_F(GridEditor, EscapeRestoresTheTextAndReports27) {
  ui::test::Char('q');
  Finish(VK_ESCAPE);
  EXPECT_EQ(grid.GetItemText(2, 2), "2,2");
  EXPECT_FALSE(grid.GetModified(2, 2));
  EXPECT_EQ(grid.lastEndKey, (LPARAM)VK_ESCAPE);
}

TEST_F(GridEditor, ArrowEndsTheEditAndOpensTheCellBelow) {
  ui::test::Char('z');
  Finish(VK_DOWN);
  EXPECT_EQ(grid.GetItemText(2, 2), "z");
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  EXPECT_TRUE(grid.IsItemEditing(3, 2));
  EXPECT_EQ(EditorText(), "3,2");  // opened by a movement key: all selected, nothing replaced
  Finish(VK_RETURN);
  EXPECT_EQ(grid.GetItemText(3, 2), "3,2");
  EXPECT_FALSE(grid.GetModified(3, 2));
}

TEST_F(GridEditor, TypingWidensTheEditorUpToTheGridEdge) {
  grid.SetFocusCell(2, 3);  // the last column: 150 to 199, client width 300
  ui::test::Char('M');
  ASSERT_NE(Editor(), nullptr);
  CRect start;
  Editor()->GetWindowRect(&start);
  ui::test::Type("MMMM");
  CRect wider;
  Editor()->GetWindowRect(&wider);
  EXPECT_GT(wider.Width(), start.Width());
  ui::test::Type("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
  CRect widest;
  Editor()->GetWindowRect(&widest);
  grid.ScreenToClient(&widest);
  EXPECT_EQ(widest.left, 150);
  EXPECT_EQ(widest.right, 300);
  Finish(VK_RETURN);
}

TEST_F(GridEditor, PressElsewhereEndsTheEdit) {
  ui::test::Char('k');
  ASSERT_NE(Editor(), nullptr);
  base::TestClock::Advance(2000);
  ui::test::Click(grid.GetSafeHwnd(), CPoint(75, 70));
  ui::test::PumpMessages();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(grid.GetItemText(2, 2), "k");
  EXPECT_EQ(grid.lastEndKey, 0);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
}

TEST_F(GridEditor, EndedFromTheGridItReportsOnceThoughItStillHadTheFocus) {
  ui::test::Char('k');
  ASSERT_EQ(CWnd::GetFocus(), Editor());
  host.notes.clear();
  base::TestClock::Advance(2000);
  ui::test::Click(grid.GetSafeHwnd(), CPoint(75, 70), ui::test::kRight);  // ends editing first
  ui::test::PumpMessages();  // the posted close destroys the focused editor
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(grid.GetItemText(2, 2), "k");
  int ends = 0;
  for (const auto& n : host.notes) ends += n.code == (UINT)LVN_ENDLABELEDIT;
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
}
