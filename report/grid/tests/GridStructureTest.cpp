// Rows, columns and cells of the grid: counts, fixed counts, insertion and deletion.
#include "GridTestSupport.h"

using gridtest::LabelCells;
using gridtest::StateMap;
using gridtest::Texts;

TEST(GridStructure, ConstructionMakesCellsWithDefaultSizesAndFixedBits) {
  CGridCtrl grid(3, 2, 1, 1);
  EXPECT_EQ(grid.GetRowCount(), 3);
  EXPECT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetFixedRowCount(), 1);
  EXPECT_EQ(grid.GetFixedColumnCount(), 1);
  for (int r = 0; r < 3; r++) EXPECT_EQ(grid.GetRowHeight(r), 10) << r;
  for (int c = 0; c < 2; c++) EXPECT_EQ(grid.GetColumnWidth(c), 30) << c;
  // The corner, row 0 and column 0 are headings.
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "xx|x.|x.");
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 2; c++) {
      // A cell made by the constructor is complete at once: it has the default class, points back
      // to its grid and carries the grid's font.
      CGridCellBase* cell = grid.GetCell(r, c);
      ASSERT_NE(cell, nullptr);
      EXPECT_TRUE(cell->IsKindOf(RUNTIME_CLASS(CGridCell)));
      EXPECT_EQ(cell->GetGrid(), &grid);
      // The whole structure is compared, including the bytes behind the end of the face name, so
      // both fonts must match byte for byte.
      EXPECT_EQ(memcmp(cell->GetFont(), grid.GetGridLogFont(), sizeof(LOGFONT)), 0);
    }
  // An index equal to the count is already outside, and the answer is a null pointer.
  EXPECT_EQ(grid.GetCell(3, 0), nullptr);
  EXPECT_EQ(grid.GetRowData(3), nullptr);
  EXPECT_NE(grid.GetRowData(2), nullptr);
  // The range includes both ends, so 3 rows and 2 columns end at row 2 and column 1.
  EXPECT_EQ(grid.GetCellRange(), CCellRange(0, 0, 2, 1));
}

TEST(GridStructure, DynamicCreationGivesAnEmptyGrid) {
  // Finding the class by name works because it is registered for run-time creation. The lookup
  // must give the same class record that RUNTIME_CLASS names.
  const CRuntimeClass* cls = CRuntimeClass::FromName("CGridCtrl");
  ASSERT_EQ(cls, RUNTIME_CLASS(CGridCtrl));
  CObject* obj = cls->CreateObject();
  ASSERT_NE(obj, nullptr);
  CGridCtrl* grid = DYNAMIC_DOWNCAST(CGridCtrl, obj);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetRowCount(), 0);
  EXPECT_EQ(grid->GetColumnCount(), 0);
  EXPECT_FALSE(grid->GetModified());
  // CreateObject allocates on the heap and leaves the object to the caller.
  delete grid;
}

TEST(GridStructure, RowCountShrinksAndGrowsKeepingTheRemainingCells) {
  CGridCtrl grid(4, 2, 1, 0);
  LabelCells(grid);
  // Filling in the labels counts as a change, so the flag is cleared here to see SetRowCount set
  // it again.
  grid.SetModified(FALSE);
  // An unusual height on a row that stays shows that shrinking and growing leave the remaining
  // rows' sizes alone.
  ASSERT_TRUE(grid.SetRowHeight(1, 25));

  EXPECT_TRUE(grid.SetRowCount(2));
  EXPECT_EQ(Texts(grid), "0,0 0,1|1,0 1,1");
  EXPECT_TRUE(grid.GetModified());
  EXPECT_TRUE(grid.SetRowCount(3));
  // Rows are separated by "|" and cells by a space, so the new row of two empty cells reads as a
  // single space. The texts cut off by the shrinking do not come back.
  EXPECT_EQ(Texts(grid), "0,0 0,1|1,0 1,1| ");
  EXPECT_EQ(grid.GetRowHeight(1), 25);
  EXPECT_EQ(grid.GetRowHeight(2), grid.GetDefCellHeight());
  // A new row's cells take the formats of the row above.
  ASSERT_TRUE(grid.SetItemFormat(2, 1, DT_RIGHT | DT_SINGLELINE));
  EXPECT_TRUE(grid.SetRowCount(4));
  EXPECT_EQ(grid.GetItemFormat(3, 1), (UINT)(DT_RIGHT | DT_SINGLELINE));
  EXPECT_TRUE(grid.SetRowCount(4));  // same count: nothing to do
}

TEST(GridStructure, ColumnCountShrinksAndGrowsKeepingTheRemainingCells) {
  CGridCtrl grid(2, 4, 0, 1);
  LabelCells(grid);
  EXPECT_TRUE(grid.SetColumnCount(2));
  EXPECT_EQ(Texts(grid), "0,0 0,1|1,0 1,1");
  EXPECT_TRUE(grid.SetColumnCount(3));
  EXPECT_EQ(Texts(grid), "0,0 0,1 |1,0 1,1 ");
  EXPECT_EQ(grid.GetColumnWidth(2), grid.GetDefCellWidth());
  // Column 0 is the one fixed column, so the added column 2 gets no fixed bit.
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "x..|x..");
}

TEST(GridStructure, NegativeCountsAreRefused) {
  CGridCtrl grid(2, 2, 1, 1);
  // A refused count must leave the grid as it was, so the four counts are read back at the end.
  EXPECT_FALSE(grid.SetRowCount(-1));
  EXPECT_FALSE(grid.SetColumnCount(-3));
  EXPECT_FALSE(grid.SetFixedRowCount(-1));
  EXPECT_FALSE(grid.SetFixedColumnCount(-1));
  EXPECT_EQ(grid.GetRowCount(), 2);
  EXPECT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetFixedRowCount(), 1);
  EXPECT_EQ(grid.GetFixedColumnCount(), 1);
}

TEST(GridStructure, CountsBelowTheFixedCountLowerItAndClearTheFocus) {
  // Two of the four rows are fixed, so a count of 0 must pull the fixed count down with it. The
  // column half does the same with two fixed columns cut to one. In both, the focused cell is
  // among those removed.
  CGridCtrl grid(4, 3, 2, 1);
  grid.SetFocusCell(3, 2);
  ASSERT_EQ(grid.GetFocusCell(), CCellID(3, 2));
  EXPECT_TRUE(grid.SetRowCount(0));
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));

  CGridCtrl cols(3, 4, 1, 2);
  cols.SetFocusCell(2, 3);
  EXPECT_TRUE(cols.SetColumnCount(1));
  EXPECT_EQ(cols.GetFixedColumnCount(), 1);
  EXPECT_EQ(cols.GetFocusCell(), CCellID(-1, -1));
}

TEST(GridStructure, FixedCountsAboveTheGridGrowItFirst) {
  CGridCtrl grid(2, 3, 0, 0);
  // The grid has 3 columns, so asking for 4 fixed ones makes it 4 wide. The 5 fixed rows below
  // grow it from 2 rows in the same way.
  EXPECT_TRUE(grid.SetFixedColumnCount(4));
  EXPECT_EQ(grid.GetColumnCount(), 4);
  EXPECT_TRUE(grid.SetFixedRowCount(5));
  EXPECT_EQ(grid.GetRowCount(), 5);
  EXPECT_EQ(grid.GetFixedRowCount(), 5);
}

TEST(GridStructure, FixedRowsGainAndLoseTheFixedBitAndTheirColours) {
  CGridCtrl grid(4, 3, 1, 1);
  // All cells get colours of their own, including those in the fixed row and column, to show
  // exactly which ones lose them.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) {
      grid.SetItemBkColour(r, c, RGB(1, 2, 3));
      grid.SetItemFgColour(r, c, RGB(4, 5, 6));
    }
  ASSERT_EQ(StateMap(grid, GVIS_FIXED), "xxx|x..|x..|x..");

  // Rows 1 and 2 become headings. Their cells in columns 1 and 2 gain the fixed bit and go back to
  // the default colours. Their cells in column 0 were fixed already, so nothing changes there.
  EXPECT_TRUE(grid.SetFixedRowCount(3));
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "xxx|xxx|xxx|x..");
  EXPECT_EQ(grid.GetItemBkColour(2, 2), CLR_DEFAULT);
  EXPECT_EQ(grid.GetItemFgColour(1, 1), CLR_DEFAULT);
  EXPECT_EQ(grid.GetItemBkColour(3, 2), RGB(1, 2, 3));  // still a body row
  EXPECT_EQ(grid.GetItemBkColour(1, 0), RGB(1, 2, 3));  // in the fixed column: untouched

  // Going back to one fixed row clears the bit in columns 1 and 2 but not in column 0, which is
  // still a fixed column.
  EXPECT_TRUE(grid.SetFixedRowCount(1));
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "xxx|x..|x..|x..");

  EXPECT_TRUE(grid.SetFixedColumnCount(2));
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "xxx|xx.|xx.|xx.");
  // Without fixed columns the bit stays on row 0, corner included, because that row is still
  // fixed.
  EXPECT_TRUE(grid.SetFixedColumnCount(0));
  EXPECT_EQ(StateMap(grid, GVIS_FIXED), "xxx|...|...|...");
}

TEST(GridStructure, FocusNeverRestsOnAFixedCell) {
  CGridCtrl grid(3, 3, 1, 1);
  // The corner is a heading, so the focus goes to the first cell that is neither in the fixed row
  // nor in the fixed column.
  grid.SetFocusCell(0, 0);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  EXPECT_EQ(StateMap(grid, GVIS_FOCUSED), "...|.x.|...");
  grid.SetFocusCell(-1, 5);  // invalid: kept as given, marks nothing
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, 5));
  EXPECT_EQ(StateMap(grid, GVIS_FOCUSED), "...|...|...");
}

// Shared by the column and the row tests. An expected index of -1 means that the insertion is
// refused and the texts stay as they were.
struct InsertCase {
  const char* name;
  int index;     // where to insert, -1 appends
  int expected;  // returned index
  const char* texts;
};
// GoogleTest finds this by argument lookup and shows the case's name. Without it a failure would
// print the raw bytes of the structure.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class GridInsertColumn : public ::testing::TestWithParam<InsertCase> {};

TEST_P(GridInsertColumn, ShiftsCellsAndPutsTheHeadingInRowZero) {
  const InsertCase& tc = GetParam();
  CGridCtrl grid(2, 2, 1, 0);
  LabelCells(grid);
  // The format goes to the whole new column, while the heading text goes to row 0 alone. Both are
  // checked below.
  EXPECT_EQ(grid.InsertColumn("H", DT_RIGHT, tc.index), tc.expected);
  EXPECT_EQ(Texts(grid), tc.texts);
  if (tc.expected >= 0) {
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.GetItemFormat(0, tc.expected), (UINT)DT_RIGHT);
    EXPECT_EQ(grid.GetItemFormat(1, tc.expected), (UINT)DT_RIGHT);
    // The new column is as wide as its heading text needs, not the default width.
    EXPECT_EQ(grid.GetColumnWidth(tc.expected), grid.GetTextExtent(0, tc.expected, "H").cx);
  } else {
    EXPECT_EQ(grid.GetColumnCount(), 2);
  }
}

// An index must name an existing column, or be -1 to append; with 2 columns, 2 itself is refused.
// In "Middle" the new cell in row 1 is empty, so two spaces stand between "1,0" and "1,1".
INSTANTIATE_TEST_SUITE_P(Edges, GridInsertColumn,
                         ::testing::Values(InsertCase{"Append", -1, 2, "0,0 0,1 H|1,0 1,1 "},
                                           InsertCase{"First", 0, 0, "H 0,0 0,1| 1,0 1,1"},
                                           InsertCase{"Middle", 1, 1, "0,0 H 0,1|1,0  1,1"},
                                           InsertCase{"AtCount", 2, -1, "0,0 0,1|1,0 1,1"},
                                           InsertCase{"PastCount", 7, -1, "0,0 0,1|1,0 1,1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class GridInsertRow : public ::testing::TestWithParam<InsertCase> {};

TEST_P(GridInsertRow, ShiftsRowsAndPutsTheHeadingInColumnZero) {
  const InsertCase& tc = GetParam();
  // Turned round from the column test: the fixed part is column 0, and that is where the heading
  // text of a new row goes.
  CGridCtrl grid(2, 2, 0, 1);
  LabelCells(grid);
  EXPECT_EQ(grid.InsertRow("H", tc.index), tc.expected);
  EXPECT_EQ(Texts(grid), tc.texts);
  if (tc.expected >= 0) {
    EXPECT_EQ(grid.GetRowCount(), 3);
    // The height comes from the heading text, as the width does for an inserted column.
    EXPECT_EQ(grid.GetRowHeight(tc.expected), grid.GetTextExtent(tc.expected, 0, "H").cy);
    // Column 0 is fixed, so the new row's heading cell is a fixed cell too.
    EXPECT_TRUE(grid.GetItemState(tc.expected, 0) & GVIS_FIXED);
  }
}

// A new row has its text in column 0 and an empty cell behind it, which reads as "H" and a
// trailing space.
INSTANTIATE_TEST_SUITE_P(Edges, GridInsertRow,
                         ::testing::Values(InsertCase{"Append", -1, 2, "0,0 0,1|1,0 1,1|H "},
                                           InsertCase{"First", 0, 0, "H |0,0 0,1|1,0 1,1"},
                                           InsertCase{"Middle", 1, 1, "0,0 0,1|H |1,0 1,1"},
                                           InsertCase{"AtCount", 2, -1, "0,0 0,1|1,0 1,1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridStructure, InsertColumnOnAnEmptyGridMakesTheFirstRow) {
  // There are no rows to hold the heading yet, so the insertion has to create row 0 as well as the
  // column.
  CGridCtrl grid;
  EXPECT_EQ(grid.InsertColumn("Name", DT_LEFT, -1), 0);
  EXPECT_EQ(grid.GetRowCount(), 1);
  EXPECT_EQ(grid.GetColumnCount(), 1);
  EXPECT_EQ(grid.GetItemText(0, 0), "Name");
  const CSize extent = grid.GetTextExtent(0, 0, "Name");
  EXPECT_GT(extent.cx, 6);  // the text plus two margins of 3
  EXPECT_EQ(grid.GetColumnWidth(0), extent.cx);
  EXPECT_EQ(grid.InsertColumn("Other", DT_LEFT, 1), -1);  // index equal to the count
}

TEST(GridStructure, InsertRowOnAGridWithoutColumnsMakesTheFirstColumn) {
  CGridCtrl grid;
  // Called without an index, the row is appended. The missing column is created to hold the
  // heading.
  EXPECT_EQ(grid.InsertRow("R"), 0);
  EXPECT_EQ(grid.GetColumnCount(), 1);
  EXPECT_EQ(grid.GetItemText(0, 0), "R");
}

TEST(GridStructure, InsertingClearsSelectionAndFocus) {
  CGridCtrl grid(4, 3, 1, 1);
  grid.SetFocusCell(2, 2);
  // The new bit is added to the current state, because SetItemState replaces the whole state and
  // would drop the others.
  grid.SetItemState(3, 1, grid.GetItemState(3, 1) | GVIS_SELECTED);
  ASSERT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_EQ(grid.InsertRow("x", 1), 1);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  // There are five rows in the map because the insertion succeeded, and no cell has kept either
  // mark.
  EXPECT_EQ(StateMap(grid, GVIS_FOCUSED | GVIS_SELECTED), "...|...|...|...|...");
}

// Shared by the row and the column tests. The last field is the number of fixed rows or columns
// expected afterwards, depending on the test.
struct DeleteCase {
  const char* name;
  int index;
  bool ok;
  const char* texts;
  int fixedAfter;
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class GridDeleteRow : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(GridDeleteRow, RemovesTheRowAndItsHeight) {
  const DeleteCase& tc = GetParam();
  CGridCtrl grid(3, 2, 1, 0);
  LabelCells(grid);
  // Heights of 11, 12 and 13 identify the rows, so it shows if the texts move up but the heights
  // do not.
  for (int r = 0; r < 3; r++) grid.SetRowHeight(r, 11 + r);
  EXPECT_EQ(grid.DeleteRow(tc.index), tc.ok);
  EXPECT_EQ(Texts(grid), tc.texts);
  EXPECT_EQ(grid.GetFixedRowCount(), tc.fixedAfter);
  int expectedHeight = 11;
  for (int r = 0; r < grid.GetRowCount(); r++, expectedHeight++) {
    // The expected height steps through the original ones and jumps over the deleted row. With row
    // 0 deleted it goes from 11 to 12, then 13; with row 2 deleted it gives 11 and 12. A refused
    // deletion skips nothing.
    if (tc.ok && expectedHeight == 11 + tc.index) expectedHeight++;
    EXPECT_EQ(grid.GetRowHeight(r), expectedHeight) << r;
  }
}

// Row 0 is the only fixed row, so deleting it brings the fixed count to 0, while deleting a body
// row leaves it at 1.
INSTANTIATE_TEST_SUITE_P(Edges, GridDeleteRow,
                         ::testing::Values(DeleteCase{"First", 0, true, "1,0 1,1|2,0 2,1", 0},
                                           DeleteCase{"Last", 2, true, "0,0 0,1|1,0 1,1", 1},
                                           DeleteCase{"Negative", -1, false, "0,0 0,1|1,0 1,1|2,0 2,1", 1},
                                           DeleteCase{"PastEnd", 3, false, "0,0 0,1|1,0 1,1|2,0 2,1", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class GridDeleteColumn : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(GridDeleteColumn, RemovesTheColumnFromEveryRow) {
  const DeleteCase& tc = GetParam();
  // Two rows are enough to see that the cell is taken out of both, not just out of the first.
  CGridCtrl grid(2, 3, 0, 1);
  LabelCells(grid);
  EXPECT_EQ(grid.DeleteColumn(tc.index), tc.ok);
  EXPECT_EQ(Texts(grid), tc.texts);
  EXPECT_EQ(grid.GetFixedColumnCount(), tc.fixedAfter);
}

INSTANTIATE_TEST_SUITE_P(Edges, GridDeleteColumn,
                         ::testing::Values(DeleteCase{"First", 0, true, "0,1 0,2|1,1 1,2", 0},
                                           DeleteCase{"Last", 2, true, "0,0 0,1|1,0 1,1", 1},
                                           DeleteCase{"PastEnd", 3, false, "0,0 0,1 0,2|1,0 1,1 1,2", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridStructure, DeleteNonFixedRowsLeavesTheFixedRows) {
  // Four of the five rows are body rows and all of them go. The heading keeps its texts.
  CGridCtrl grid(5, 2, 1, 0);
  LabelCells(grid);
  EXPECT_TRUE(grid.DeleteNonFixedRows());
  EXPECT_EQ(grid.GetRowCount(), 1);
  EXPECT_EQ(Texts(grid), "0,0 0,1");
}

TEST(GridStructure, DeleteAllItemsKeepsDefaultsAndSettings) {
  CGridCtrl grid(3, 3, 1, 1);
  grid.SetDefCellHeight(17);
  grid.SetTextColor(RGB(9, 8, 7));
  grid.SetGridLines(GVL_HORZ);
  // The settings above come first and the flag is cleared after them, so the later check sees the
  // deletion alone.
  grid.SetModified(FALSE);
  EXPECT_TRUE(grid.DeleteAllItems());
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
  EXPECT_EQ(grid.GetFixedColumnCount(), 0);
  // A row that doesn't exist has a height of -1.
  EXPECT_EQ(grid.GetRowHeight(0), -1);
  EXPECT_TRUE(grid.GetModified());
  EXPECT_EQ(grid.GetDefCellHeight(), 17);
  EXPECT_EQ(grid.GetTextColor(), RGB(9, 8, 7));
  EXPECT_EQ(grid.GetGridLines(), GVL_HORZ);
  // A row added to the emptied grid takes the default height of 17 that was set before the
  // deletion.
  EXPECT_TRUE(grid.SetRowCount(1));
  EXPECT_EQ(grid.GetRowHeight(0), 17);
}

TEST(GridStructure, DeletingARowClearsTheFocus) {
  CGridCtrl grid(5, 5, 1, 1);
  grid.SetFocusCell(3, 3);
  // Deleting never keeps the focus: the selection reset that starts it clears it too.
  EXPECT_TRUE(grid.DeleteRow(1));
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  // Four rows remain, and the cell that had the focus moved up without its mark.
  EXPECT_EQ(StateMap(grid, GVIS_FOCUSED), ".....|.....|.....|.....");
}

// A cell class of the test's own, to see which class the grid makes.
class CMarkedCell : public CGridCell {
  // This macro pair lets the class record create an object, which the grid needs to make cells of
  // this class.
  DECLARE_DYNCREATE(CMarkedCell)
};
IMPLEMENT_DYNCREATE(CMarkedCell, CGridCell)

// A class the grid cannot create by name.
class CFixedOnlyCell : public CGridCell {
  // This pair supports IsKindOf but not CreateObject, so the class passes as a cell class yet no
  // object can be made from its record.
  DECLARE_DYNAMIC(CFixedOnlyCell)
};
IMPLEMENT_DYNAMIC(CFixedOnlyCell, CGridCell)

TEST(GridStructure, DefaultCellTypeDecidesTheClassOfNewCells) {
  CGridCtrl grid(1, 1, 0, 0);
  // A plain CObject is not a grid cell and null names no class, so both are refused and the
  // previous default stays.
  EXPECT_FALSE(grid.SetDefaultCellType(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(grid.SetDefaultCellType(nullptr));
  EXPECT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CMarkedCell)));
  grid.SetRowCount(2);
  // The new default applies to cells made from now on. The one that was already there keeps its
  // class.
  EXPECT_FALSE(grid.GetCell(0, 0)->IsKindOf(RUNTIME_CLASS(CMarkedCell)));
  EXPECT_TRUE(grid.GetCell(1, 0)->IsKindOf(RUNTIME_CLASS(CMarkedCell)));

  // A class without creation by name leaves the new positions empty; access to them is refused.
  EXPECT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CFixedOnlyCell)));
  grid.SetRowCount(3);
  EXPECT_EQ(grid.GetCell(2, 0), nullptr);
  EXPECT_FALSE(grid.SetItemText(2, 0, "x"));
  EXPECT_EQ(grid.GetItemText(2, 0), "");
  // Removing rows must also cope with a position that holds no cell.
  EXPECT_TRUE(grid.SetRowCount(1));
}

TEST(GridStructure, SetCellTypeReplacesTheCellAndKeepsItsContents) {
  CGridCtrl grid(2, 2, 1, 0);
  grid.SetItemText(1, 1, "kept");
  grid.SetItemData(1, 1, 77);
  grid.SetItemBkColour(1, 1, RGB(3, 3, 3));
  ASSERT_TRUE(grid.GetCell(1, 1)->SetName("cell"));
  grid.GetCell(1, 1)->SetFormula("[a]+1");

  // Three refusals in turn: row 2 is outside the grid, CObject is no cell class, and the last
  // class can't be created. SetDefaultCellType accepts that last one, but here it would leave the
  // position without its cell.
  EXPECT_FALSE(grid.SetCellType(2, 0, RUNTIME_CLASS(CMarkedCell)));
  EXPECT_FALSE(grid.SetCellType(1, 1, RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(grid.SetCellType(1, 1, RUNTIME_CLASS(CFixedOnlyCell)));
  ASSERT_TRUE(grid.SetCellType(1, 1, RUNTIME_CLASS(CMarkedCell)));

  // The cell has to be fetched again, because a different object now stands at this position.
  CGridCellBase* cell = grid.GetCell(1, 1);
  EXPECT_TRUE(cell->IsKindOf(RUNTIME_CLASS(CMarkedCell)));
  EXPECT_EQ(grid.GetItemText(1, 1), "kept");
  EXPECT_EQ(grid.GetItemData(1, 1), 77);
  EXPECT_EQ(grid.GetItemBkColour(1, 1), RGB(3, 3, 3));
  // The replacement must point back to the grid just like a cell made by the constructor.
  EXPECT_EQ(cell->GetGrid(), &grid);
  // Cell to cell of the same kind: the name travels; the table item's fields do not.
  EXPECT_STREQ(cell->GetName(), "cell");
  // The formula set above is gone after the exchange, and what comes back is an empty string, not
  // a null pointer.
  EXPECT_STREQ(cell->GetFormula(), "");
}
