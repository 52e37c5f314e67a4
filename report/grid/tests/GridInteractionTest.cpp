// The user at the grid: keyboard navigation and selection, mouse selection, sizing and clicks,
// the wheel, the auto-scroll timer, opening and ending edits, and the notifications in order.
#include "GridTestSupport.h"

#include <base/Clock.h>
#include <gdi/Gdi.h>

using gridtest::StateMap;

namespace {

// What the grid passed to one Edit call: the cell, the control id for the editor and the character
// or key that started it. The tests compare these values to tell a typed start from a click, F2 or
// movement key.
struct EditCall {
  int row, col;
  UINT id, nChar;
};
// Global because the grid creates the cells itself from their run-time class, which leaves a test
// no way to hand them a place to record into. SetUp empties it, and a test clears it again between
// its own steps.
std::vector<EditCall> g_edits;

// A cell that records where the grid opens its editor instead of opening one.
class EditRecordingCell : public CGridCell {
  // Gives the class the run-time creation that SetDefaultCellType and SetCellType rely on.
  DECLARE_DYNCREATE(EditRecordingCell)

 public:
  // Answers TRUE as if an editor had opened, yet creates no window. The keyboard focus therefore
  // stays on the grid, and the next key of a test reaches the grid again.
  BOOL Edit(int nRow, int nCol, CRect, CPoint, UINT nID, UINT nChar) override {
    g_edits.push_back({nRow, nCol, nID, nChar});
    return TRUE;
  }
};
IMPLEMENT_DYNCREATE(EditRecordingCell, CGridCell)

const int kWidth = 50, kHeight = 20;

// The centre of a cell of the fixture's grid.
CPoint At(int row, int col) { return CPoint(col * kWidth + kWidth / 2, row * kHeight + kHeight / 2); }

// 5 rows by 4 columns, one fixed row and column, 50 x 20 pixel cells of the recording kind, on a
// host; the grid has the keyboard focus.
class GridInput : public gridtest::ProbeGridOnHost {
 protected:
  void SetUp() override {
    // The default covers cells the grid creates from now on; the loop below converts those that
    // exist already.
    grid.SetDefaultCellType(RUNTIME_CLASS(EditRecordingCell));
    for (int r = 0; r < grid.GetRowCount(); r++)
      for (int c = 0; c < grid.GetColumnCount(); c++)
        grid.SetCellType(r, c, RUNTIME_CLASS(EditRecordingCell));
    MakeGrid(CRect(0, 0, 400, 300), kWidth, kHeight);
    gridtest::LabelCells(grid);
    // Called after labelling, so that a TRUE from GetModified in a test comes from that test's own
    // action.
    grid.SetModified(FALSE);
    grid.SetFocus();
    // Cleared last, so that notifications caused by the preparation do not appear in what a test
    // counts.
    host.notes.clear();
    g_edits.clear();
  }
  HWND Hwnd() const { return grid.GetSafeHwnd(); }
  void Click(CPoint pt, ui::test::MouseButton button = ui::test::kLeft) {
    // Moves the test clock well past the previous click, so that two clicks on the same cell are
    // not taken for a double click.
    base::TestClock::Advance(2000);
    ui::test::Click(Hwnd(), pt, button);
  }
  // The modifiers are held around the key and released in reverse order, so none stays down for
  // the next key.
  void Key(UINT vk, bool shift = false, bool ctrl = false) {
    if (shift) ui::test::KeyDown(VK_SHIFT);
    if (ctrl) ui::test::KeyDown(VK_CONTROL);
    ui::test::KeyPress(vk);
    if (ctrl) ui::test::KeyUp(VK_CONTROL);
    if (shift) ui::test::KeyUp(VK_SHIFT);
  }
  // The notification codes in order of arrival, for comparing a whole sequence at once.
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const auto& n : host.notes) codes.push_back(n.code);
    return codes;
  }
};

// One row of the key table: where the focus starts, what is pressed and where it must end. The
// name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct KeyCase {
  const char* name;
  CCellID from;
  UINT vk;
  bool shift, ctrl;
  CCellID to;
};

class GridKeys : public GridInput, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

TEST_P(GridKeys, MoveTheFocus) {
  const KeyCase& c = GetParam();
  grid.SetFocusCell(c.from);
  Key(c.vk, c.shift, c.ctrl);
  EXPECT_EQ(grid.GetFocusCell(), c.to);
}

// The body is rows 1 to 4 and columns 1 to 3, and no key leads into the fixed cells. Tab after
// column 3 continues at column 1 of the next row, and Shift+Tab does the reverse. All rows, 100
// pixels together, fit in the 300 pixel window, so a page reaches the first or last body row. Ctrl
// makes Home and End change the row as well.
INSTANTIATE_TEST_SUITE_P(
    Table, GridKeys,
    ::testing::Values(KeyCase{"TabNext", CCellID(2, 1), VK_TAB, false, false, CCellID(2, 2)},
                      KeyCase{"TabChangesLine", CCellID(2, 3), VK_TAB, false, false, CCellID(3, 1)},
                      KeyCase{"TabInTheLastCell", CCellID(4, 3), VK_TAB, false, false, CCellID(4, 3)},
                      KeyCase{"ShiftTabChangesLine", CCellID(2, 1), VK_TAB, true, false, CCellID(1, 3)},
                      KeyCase{"ShiftTabInTheFirstCell", CCellID(1, 1), VK_TAB, true, false, CCellID(1, 1)},
                      KeyCase{"RightAtTheEdge", CCellID(1, 3), VK_RIGHT, false, false, CCellID(1, 3)},
                      KeyCase{"UpStopsAtTheBody", CCellID(1, 2), VK_UP, false, false, CCellID(1, 2)},
                      KeyCase{"LeftStopsAtTheBody", CCellID(2, 1), VK_LEFT, false, false, CCellID(2, 1)},
                      KeyCase{"PageUp", CCellID(3, 2), VK_PRIOR, false, false, CCellID(1, 2)},
                      KeyCase{"PageDown", CCellID(2, 2), VK_NEXT, false, false, CCellID(4, 2)},
                      KeyCase{"Home", CCellID(3, 3), VK_HOME, false, false, CCellID(3, 1)},
                      KeyCase{"CtrlHome", CCellID(3, 3), VK_HOME, false, true, CCellID(1, 1)},
                      KeyCase{"End", CCellID(2, 1), VK_END, false, false, CCellID(2, 3)},
                      KeyCase{"CtrlEnd", CCellID(1, 1), VK_END, false, true, CCellID(4, 3)}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(GridInput, ArrowsAndEndStepOverHiddenRowsAndColumns) {
  // A height or width of zero hides the line. Row 2 then lies between the start and the next
  // visible row, and column 2 becomes the last visible column.
  grid.SetRowHeight(2, 0);
  grid.SetColumnWidth(3, 0);
  grid.SetFocusCell(1, 1);
  Key(VK_DOWN);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
  Key(VK_UP);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  Key(VK_END);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 2));  // the last column is hidden
  Key(VK_RIGHT);
  // Only the hidden column lies to the right, so the focus stays where it is.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 2));
}

TEST_F(GridInput, ShiftExtendsTheSelectionAndAPlainMoveReplacesIt) {
  Click(At(1, 1));
  // The map has one character per cell, x where the state is set, and a bar between rows. Its
  // first group is the heading row.
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.x..|....|....|....");
  // The clicked cell stays the anchor. Shift moves only the other corner, to (2, 1) and then (2,
  // 2), which gives the box of two by two.
  Key(VK_DOWN, true);
  Key(VK_RIGHT, true);
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xx.|.xx.|....|....");
  EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 1, 2, 2));
  // Moves on from the focus at (2, 2), not from the anchor, and leaves only the new cell selected.
  Key(VK_DOWN);
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|....|....|..x.|....");
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  // Selects the whole body and leaves the fixed row and column out.
  Key('A', false, true);
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xxx|.xxx|.xxx|.xxx");
}

TEST_F(GridInput, DeleteEmptiesAnEditableFocusCell) {
  grid.SetFocusCell(2, 2);
  // Moving the focus sends notifications too; they are dropped so that only those of the Delete
  // key remain.
  host.notes.clear();
  Key(VK_DELETE);
  EXPECT_EQ(grid.GetItemText(2, 2), "");
  EXPECT_TRUE(grid.GetModified(2, 2));
  // No editor opens, yet the host is told of a complete edit, beginning and end, just as for typed
  // text.
  ASSERT_EQ(Codes(), (std::vector<UINT>{(UINT)LVN_BEGINLABELEDIT, (UINT)LVN_ENDLABELEDIT}));
  EXPECT_EQ(host.notes[0].row, 2);
  EXPECT_EQ(host.notes[1].col, 2);

  grid.SetFocusCell(3, 2);
  // The flag is added to the state already there, so the focus and selection bits are kept.
  grid.SetItemState(3, 2, grid.GetItemState(3, 2) | GVIS_READONLY);
  host.notes.clear();
  Key(VK_DELETE);
  EXPECT_EQ(grid.GetItemText(3, 2), "3,2");
  // A read-only cell refuses before anything is announced, so the host does not even see a
  // beginning.
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(GridInput, TypedCharacterOpensTheEditorWithIt) {
  grid.SetFocusCell(2, 2);
  host.notes.clear();
  ui::test::Char('a');
  ASSERT_EQ(g_edits.size(), 1u);
  EXPECT_EQ(g_edits[0].row, 2);
  EXPECT_EQ(g_edits[0].col, 2);
  EXPECT_EQ(g_edits[0].id, (UINT)IDC_INPLACE_CONTROL);
  EXPECT_EQ(g_edits[0].nChar, (UINT)'a');
  // There is a beginning without an end because the recording cell never reports back.
  EXPECT_EQ(Codes(), std::vector<UINT>{(UINT)LVN_BEGINLABELEDIT});

  g_edits.clear();
  // Control characters that must not start an edit, although they arrive as characters like any
  // letter.
  ui::test::Char(VK_ESCAPE);
  ui::test::Char(VK_TAB);  // the grid handles Tab itself
  EXPECT_TRUE(g_edits.empty());

  Key(VK_F2);
  ASSERT_EQ(g_edits.size(), 1u);
  // F2 passes the same code as a click on the focus cell, so the editor starts as it does for the
  // mouse.
  EXPECT_EQ(g_edits[0].nChar, (UINT)VK_LBUTTON);

  g_edits.clear();
  // Two separate locks, the whole grid and the single cell. The first is lifted before the second
  // is set, so each is tested alone.
  grid.SetIsReadOnly(TRUE);
  ui::test::Char('b');
  grid.SetIsReadOnly(FALSE);
  grid.SetItemState(2, 2, grid.GetItemState(2, 2) | GVIS_READONLY);
  ui::test::Char('c');
  EXPECT_TRUE(g_edits.empty());
}

TEST_F(GridInput, HeadingClicksSelectColumnsRowsOrAll) {
  Click(At(0, 2));
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|..x.|..x.|..x.|..x.");
  // A column heading cannot take the focus itself; it goes to the first body cell of that column.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 2));
  Click(At(3, 0));
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|....|....|.xxx|....");
  Click(At(0, 0));
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xxx|.xxx|.xxx|.xxx");
}

TEST_F(GridInput, DraggingSelectsABoxAndTheReleaseIsReported) {
  ui::test::MouseDown(Hwnd(), At(1, 1));
  ui::test::MouseMove(Hwnd(), At(2, 2));
  // The box is always drawn from the pressed cell (1, 1) to the cell under the pointer, so each
  // move replaces the former box and takes the focus along.
  ui::test::MouseMove(Hwnd(), At(3, 2));
  ui::test::MouseUp(Hwnd(), At(3, 2));
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xx.|.xx.|.xx.|....");
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().code, (UINT)NM_CLICK);
  EXPECT_EQ(host.notes.back().row, 1);  // the cell pressed on
  // The WM_COMMAND is posted: it arrives with the release's dispatch.
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].first, MAKEWPARAM(77, 0));
  // The parameter carries the grid's window handle, which tells the host which control sent the
  // command.
  EXPECT_EQ(host.commands[0].second, (LPARAM)Hwnd());
  // The release has to end the selection mode, or later moves without a button would go on
  // selecting.
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_NOTHING);
}

TEST_F(GridInput, CtrlClickOnASelectedCellDeselectsAndFocusesIt) {
  grid.SetSelectedRange(1, 1, 2, 2);
  // Held for the whole click, so that both press and release see the key down.
  ui::test::KeyDown(VK_CONTROL);
  Click(At(2, 2));
  ui::test::KeyUp(VK_CONTROL);
  // Only the clicked corner leaves the two by two selection; a click without Ctrl would have
  // replaced it.
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xx.|.x..|....|....");
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 2));
}

TEST_F(GridInput, PressOnTheFocusCellEditsUnlessThePointerMoves) {
  Click(At(2, 2));
  ASSERT_EQ(grid.GetFocusCell(), CCellID(2, 2));
  // The first click only brings the focus. An edit needs a press on a cell that has the focus
  // already, which is why the same click is repeated.
  EXPECT_TRUE(g_edits.empty());
  Click(At(2, 2));
  ASSERT_EQ(g_edits.size(), 1u);
  EXPECT_EQ(g_edits[0].row, 2);
  EXPECT_EQ(g_edits[0].nChar, (UINT)VK_LBUTTON);

  g_edits.clear();
  host.notes.clear();
  base::TestClock::Advance(2000);
  ui::test::MouseDown(Hwnd(), At(2, 2));
  // Five pixels to the side, still inside the cell. The movement turns the waiting edit into a
  // possible drag, so the release no longer opens the editor.
  ui::test::MouseMove(Hwnd(), CPoint(At(2, 2).x + 5, At(2, 2).y));
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_PREPARE_DRAG);
  ui::test::MouseUp(Hwnd(), CPoint(At(2, 2).x + 5, At(2, 2).y));
  EXPECT_TRUE(g_edits.empty());
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().code, (UINT)LVN_ITEMCHANGING);  // the selection reset dropped the focus
  EXPECT_NE(std::find(Codes().begin(), Codes().end(), (UINT)NM_CLICK), Codes().end());
  // A drag that never got going ends by clearing the selection and the focus, so no cell is
  // current afterwards.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
}

TEST_F(GridInput, ColumnDividerDragSizesTheColumn) {
  // Column 1 covers x = 50 to 99, so 99 is its last pixel.
  const CPoint divider(2 * kWidth - 1, 10);  // the right edge of column 1, in the heading row
  ui::test::MouseMove(Hwnd(), divider);
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_OVER_COL_DIVIDE);
  ui::test::MouseDown(Hwnd(), divider);
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_SIZING_COL);
  // The pointer is held right of the column's left edge.
  CRect clip;
  ASSERT_TRUE(::GetClipCursor(&clip));
  // The clip rectangle is in screen coordinates, so the column's left edge has to be converted
  // before comparing.
  CPoint left(kWidth, 0);
  grid.ClientToScreen(&left);
  EXPECT_EQ(clip.left, left.x);
  ui::test::MouseMove(Hwnd(), CPoint(120, 10));
  ui::test::MouseUp(Hwnd(), CPoint(120, 10));
  // The width is the release position minus the column's left edge: 120 - 50 = 70. Adding the
  // distance dragged, 120 - 99 = 21, to the old width would give 71.
  EXPECT_EQ(grid.GetColumnWidth(1), 120 - kWidth);
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_NOTHING);

  // Released where it was pressed: nothing changes.
  base::TestClock::Advance(2000);
  const CPoint newDivider(kWidth + 70 - 1, 10);
  ui::test::MouseMove(Hwnd(), newDivider);
  ui::test::MouseDown(Hwnd(), newDivider);
  ui::test::MouseUp(Hwnd(), newDivider);
  // The divider now lies at 119, and position minus left edge would give 69. The width stays at 70
  // because a release at the place of the press is not a resize.
  EXPECT_EQ(grid.GetColumnWidth(1), 70);
}

TEST_F(GridInput, RightClickMovesTheFocusOrReportsNoCell) {
  grid.SetFocusCell(1, 1);
  host.notes.clear();
  // The cells end at x = 200 and y = 100, well short of this point.
  Click(CPoint(350, 250), ui::test::kRight);  // outside every cell
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].code, (UINT)NM_RCLICK);
  EXPECT_EQ(host.notes[0].row, -1);
  EXPECT_EQ(host.notes[0].col, -1);
  // A click on empty space is reported but leaves the focus where it was.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));

  host.notes.clear();
  Click(At(3, 2), ui::test::kRight);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  ASSERT_FALSE(host.notes.empty());
  // Checked as the last entry because the change of focus sends its own notifications before the
  // click is reported.
  EXPECT_EQ(host.notes.back().code, (UINT)NM_RCLICK);
  EXPECT_EQ(host.notes.back().row, 3);
}

TEST_F(GridInput, DoubleClickOnABodyCellEditsAndIsReported) {
  base::TestClock::Advance(2000);
  ui::test::DoubleClick(Hwnd(), At(3, 3));
  ASSERT_FALSE(g_edits.empty());
  EXPECT_EQ(g_edits.back().row, 3);
  EXPECT_EQ(g_edits.back().col, 3);
  const std::vector<UINT> codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), (UINT)NM_DBLCLK), codes.end());
}

TEST_F(GridInput, WheelPostsOneScrollPerRow) {
  // The counts below depend on this setting of three lines per notch.
  ASSERT_EQ(grid.GetMouseScrollLines(), 3);
  ui::test::Wheel(Hwnd(), At(2, 2), 120);
  EXPECT_EQ(grid.vscrolls, std::vector<UINT>(3, SB_LINEUP));
  grid.vscrolls.clear();
  // One notch is 120, so -240 is two notches down: 2 * 3 = 6 line scrolls.
  ui::test::Wheel(Hwnd(), At(2, 2), -240);
  EXPECT_EQ(grid.vscrolls, std::vector<UINT>(6, SB_LINEDOWN));
}

TEST_F(GridInput, AutoScrollTimerWalksTheSelectionWhileThePointerIsOutside) {
  // Rows taller than the window, so that its bottom edge lies on a cell.
  for (int r = 1; r < 5; r++) grid.SetRowHeight(r, 80);
  // The press lands in row 1. The second point is below the 300 pixel window, where only the timer
  // can move the selection.
  const CPoint press(75, 60), below(75, 350);
  ui::test::MouseDown(Hwnd(), press);
  ui::test::MouseMove(Hwnd(), below);  // outside: the move itself is ignored
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  // Advancing the test clock and pumping messages lets the timer fire once, and each time the
  // focus goes down one row.
  base::TestClock::Advance(25);
  ui::test::PumpMessages();
  EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 1));
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.x..|.x..|.x..|.x..");  // to the cell on the bottom edge
  base::TestClock::Advance(25);
  ui::test::PumpMessages();
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
  ui::test::MouseUp(Hwnd(), below);
  // Longer than both earlier steps together, so a timer still running would have moved the focus
  // again.
  base::TestClock::Advance(100);
  ui::test::PumpMessages();
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));  // the timer is gone
}

TEST_F(GridInput, EndOfAnEditStoresTheTextAndMovesOn) {
  grid.SetFocusCell(2, 2);
  host.notes.clear();
  // Imitates the report an editor sends when it closes, so the storing side is tested without an
  // editor window.
  GV_DISPINFO info{};
  info.hdr.hwndFrom = nullptr;
  info.hdr.idFrom = IDC_INPLACE_CONTROL;
  info.hdr.code = (UINT)LVN_ENDLABELEDIT;
  info.item.row = 2;
  info.item.col = 2;
  info.item.mask = GVIF_TEXT | GVIF_PARAM;
  info.item.strText = "2,2";  // unchanged
  // The key that ended the edit. Return leaves the focus alone, while an arrow makes the grid move
  // on.
  info.item.lParam = VK_RETURN;
  grid.SendMessage(WM_NOTIFY, IDC_INPLACE_CONTROL, (LPARAM)&info);
  // The same text again is not stored as a change, yet the end of the edit is still passed on to
  // the host.
  EXPECT_FALSE(grid.GetModified(2, 2));
  EXPECT_EQ(Codes(), std::vector<UINT>{(UINT)LVN_ENDLABELEDIT});
  EXPECT_TRUE(g_edits.empty());

  info.item.strText = "new";
  info.item.lParam = VK_DOWN;
  grid.SendMessage(WM_NOTIFY, IDC_INPLACE_CONTROL, (LPARAM)&info);
  EXPECT_EQ(grid.GetItemText(2, 2), "new");
  EXPECT_TRUE(grid.GetModified(2, 2));
  // The order matters: the text goes into the old cell (2, 2) first, and only then does the focus
  // move down.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  ASSERT_EQ(g_edits.size(), 1u);
  EXPECT_EQ(g_edits[0].row, 3);
  // The next cell opens with the arrow itself as the starting key, which lets an editor tell this
  // from typed text.
  EXPECT_EQ(g_edits[0].nChar, (UINT)VK_DOWN);
}

TEST_F(GridInput, ListModeSelectsWholeRows) {
  grid.SetListMode(TRUE);
  Click(At(2, 2));
  // The click was on column 2, but the selection takes every body cell of row 2 and leaves the
  // fixed one out.
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|....|.xxx|....|....");
  // In this mode a movement key replaces the whole selected row, not a single cell.
  Key(VK_DOWN);
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|....|....|.xxx|....");
  // A focus change leaves the row mode on: typing does not open the editor until the mouse
  // moves again.
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_SELECT_ROW);
  ui::test::Char('a');
  EXPECT_TRUE(g_edits.empty());
  ui::test::MouseMove(Hwnd(), At(4, 3));
  EXPECT_EQ(grid.GetMouseMode(), MOUSE_NOTHING);
  ui::test::Char('a');
  EXPECT_EQ(g_edits.size(), 1u);
}

TEST_F(GridInput, DialogCodeAsksForArrowsCharactersAndTabWhenHandled) {
  EXPECT_EQ(grid.SendMessage(WM_GETDLGCODE), (LRESULT)(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB));
  // The grid then no longer asks for Tab, so a dialog can use it to move between controls.
  grid.SetHandleTabKey(FALSE);
  EXPECT_EQ(grid.SendMessage(WM_GETDLGCODE), (LRESULT)(DLGC_WANTARROWS | DLGC_WANTCHARS));
}
