// Per-cell access, names, the selection map, the modified flags and sizes of the grid.
#include "GridTestSupport.h"

#include <functional>

using gridtest::StateMap;

struct BadPositionCase {
  const char* name;
  int row, col;
};
// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const BadPositionCase& c, std::ostream* os) { *os << c.name; }

class GridBadPosition : public ::testing::TestWithParam<BadPositionCase> {};

// Every accessor refuses a position outside the grid with its own neutral value.
TEST_P(GridBadPosition, AccessorsRefuseWithTheirNeutralValue) {
  const BadPositionCase& tc = GetParam();
  // Valid indexes run from 0 to 2 in both directions, so 3 is the first refused one.
  CGridCtrl grid(3, 3, 1, 1);
  // The flag is cleared up front so that the last check shows that none of the refused calls
  // marked the grid.
  grid.SetModified(FALSE);
  const int r = tc.row, c = tc.col;
  EXPECT_EQ(grid.GetCell(r, c), nullptr);
  EXPECT_FALSE(grid.SetItemText(r, c, "x"));
  EXPECT_EQ(grid.GetItemText(r, c), "");
  EXPECT_FALSE(grid.SetItemData(r, c, 5));
  EXPECT_EQ(grid.GetItemData(r, c), 0);
  EXPECT_FALSE(grid.SetItemImage(r, c, 2));
  // No image is -1 because 0 is a usable image index.
  EXPECT_EQ(grid.GetItemImage(r, c), -1);
  EXPECT_FALSE(grid.SetItemState(r, c, GVIS_SELECTED));
  EXPECT_EQ(grid.GetItemState(r, c), 0u);
  EXPECT_FALSE(grid.SetItemFormat(r, c, DT_CENTER));
  EXPECT_EQ(grid.GetItemFormat(r, c), 0u);
  EXPECT_FALSE(grid.SetItemBkColour(r, c, RGB(1, 1, 1)));
  EXPECT_FALSE(grid.SetItemFgColour(r, c, RGB(1, 1, 1)));
  EXPECT_EQ(grid.GetItemBkColour(r, c), 0u);
  EXPECT_EQ(grid.GetItemFgColour(r, c), 0u);
  LOGFONT lf{};
  EXPECT_FALSE(grid.SetItemFont(r, c, &lf));
  // The font has no neutral value of its own: a bad position answers with the font of the grid.
  EXPECT_EQ(grid.GetItemFont(r, c), grid.GetGridLogFont());
  EXPECT_FALSE(grid.IsItemEditing(r, c));
  EXPECT_EQ(grid.GetTextExtent(r, c, "x"), CSize(0, 0));
  GV_ITEM item{};
  item.row = r;
  item.col = c;
  item.mask = GVIF_TEXT;
  EXPECT_FALSE(grid.SetItem(&item));
  EXPECT_FALSE(grid.GetItem(&item));
  EXPECT_FALSE(grid.SetCellType(r, c, RUNTIME_CLASS(CGridCell)));
  // The refused SetItemState above asked for GVIS_SELECTED, so this also shows that no entry for a
  // missing cell reached the selection map.
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.GetModified());
}

// Each direction is tested just below 0 and just past the end, and one case lies far beyond both.
// The lambda turns the case name into the test's suffix, so names must be plain letters or digits
// and differ from each other.
INSTANTIATE_TEST_SUITE_P(Outside, GridBadPosition,
                         ::testing::Values(BadPositionCase{"NegativeRow", -1, 1},
                                           BadPositionCase{"NegativeCol", 1, -1},
                                           BadPositionCase{"RowPastEnd", 3, 1},
                                           BadPositionCase{"ColPastEnd", 1, 3},
                                           BadPositionCase{"Huge", 1 << 30, 1 << 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridCellAccess, NullItemRecordsAreRefused) {
  CGridCtrl grid(2, 2, 0, 0);
  EXPECT_FALSE(grid.SetItem(nullptr));
  EXPECT_FALSE(grid.GetItem(nullptr));
}

// A record is written with some fields masked in and read back with a wider mask, so fields that
// were not written show their defaults.
TEST(GridCellAccess, ItemRecordAppliesOnlyTheMaskedFields) {
  CGridCtrl grid(3, 3, 1, 1);
  // The old text makes sure that "new" really replaces something.
  grid.SetItemText(1, 2, "old");
  GV_ITEM in{};
  in.row = 1;
  in.col = 2;
  in.mask = GVIF_TEXT | GVIF_PARAM | GVIF_BKCLR | GVIF_MARGIN | GVIF_FONT;
  in.strText = "new";
  in.lParam = 42;
  in.crBkClr = RGB(10, 20, 30);
  in.crFgClr = RGB(99, 99, 99);  // not in the mask
  in.nMargin = 7;
  in.lfFont = gridtest::TestFont(-20);
  ASSERT_TRUE(grid.SetItem(&in));

  GV_ITEM out{};
  out.row = 1;
  out.col = 2;
  out.mask = GVIF_TEXT | GVIF_PARAM | GVIF_BKCLR | GVIF_FGCLR | GVIF_MARGIN | GVIF_FONT | GVIF_FORMAT |
             GVIF_IMAGE | GVIF_STATE;
  ASSERT_TRUE(grid.GetItem(&out));
  EXPECT_EQ(out.strText, "new");
  EXPECT_EQ(out.lParam, 42);
  EXPECT_EQ(out.crBkClr, RGB(10, 20, 30));
  // The colour given in the record was outside the mask, so the cell still has the default.
  EXPECT_EQ(out.crFgClr, CLR_DEFAULT);
  EXPECT_EQ(out.nMargin, 7u);
  EXPECT_EQ(out.lfFont.lfHeight, -20);
  EXPECT_STREQ(out.lfFont.lfFaceName, gdi::kTestFontFace);
  EXPECT_EQ(out.nFormat, (DWORD)(DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER));
  EXPECT_EQ(out.iImage, -1);
  // Writing the text marks the cell as modified, although GVIF_STATE was not in the mask of the
  // write.
  EXPECT_EQ(out.nState, (UINT)GVIS_MODIFIED);
}

// Setting the state through a record has to do the same bookkeeping as SetItemState, or the map
// and the cell bits would drift apart.
TEST(GridCellAccess, ItemRecordStateKeepsTheSelectionMapInStep) {
  CGridCtrl grid(3, 3, 0, 0);
  GV_ITEM in{};
  in.row = 2;
  in.col = 1;
  in.mask = GVIF_STATE;
  in.nState = GVIS_SELECTED;
  ASSERT_TRUE(grid.SetItem(&in));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_TRUE(grid.IsCellInSelectionMap(2, 1));
}

TEST(GridCellAccess, SelectionMapFollowsTheSelectedBit) {
  CGridCtrl grid(3, 6, 0, 0);
  // The column sits in the upper 16 bits and the row in the lower 16. Row 2, column 5 gives
  // 0x00050002, so a row number above 65535 would run into the column part.
  EXPECT_EQ(CGridCtrl::SelectionKey(2, 5), (DWORD)((5 << 16) | 2));
  ASSERT_TRUE(grid.SetItemState(2, 5, GVIS_SELECTED));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_TRUE(grid.IsCellInSelectionMap(2, 5));
  ASSERT_TRUE(grid.SetItemState(2, 5, GVIS_SELECTED | GVIS_READONLY));  // still selected: one entry
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  // The state is replaced, not merged, so 0 drops both bits and takes the map entry away.
  ASSERT_TRUE(grid.SetItemState(2, 5, 0));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.IsCellInSelectionMap(2, 5));

  // Destroying a selected cell takes it out of the map.
  grid.SetItemState(2, 4, GVIS_SELECTED);
  grid.SetItemState(0, 0, GVIS_SELECTED);
  ASSERT_EQ(grid.GetSelectedCount(), 2);
  // Cutting to two rows destroys row 2 with the selected cell (2, 4), while (0, 0) stays. Removing
  // all columns then destroys that one too.
  EXPECT_TRUE(grid.SetRowCount(2));
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  EXPECT_TRUE(grid.SetColumnCount(0));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
}

TEST(GridCellAccess, SelectedRangeStaysInTheBodyAndReplacesTheOldSelection) {
  CGridCtrl grid(4, 4, 1, 1);
  grid.SetSelectedRange(0, 0, 1, 2);  // the fixed part is raised to row 1, column 1
  // StateMap draws one character per cell, "x" where the bit is set, with "|" between the rows.
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|.xx.|....|....");
  grid.SetSelectedRange(3, 3, 3, 3);
  EXPECT_EQ(StateMap(grid, GVIS_SELECTED), "....|....|....|...x");
  EXPECT_EQ(grid.GetSelectedCount(), 1);
  // A range of -1 values selects nothing but still clears the old selection.
  grid.SetSelectedRange(-1, -1, -1, -1);
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  // With selection switched off the call leaves the map empty even for a valid range.
  grid.EnableSelection(FALSE);
  grid.SetSelectedRange(1, 1, 2, 2);
  EXPECT_EQ(grid.GetSelectedCount(), 0);
}

TEST(GridCellAccess, NamesAreUniqueWithinTheGrid) {
  CGridCtrl grid(3, 3, 0, 0);
  CGridCellBase* a = grid.GetCell(1, 1);
  CGridCellBase* b = grid.GetCell(2, 2);
  EXPECT_TRUE(a->SetName("total"));
  EXPECT_FALSE(b->SetName("total"));
  // A refused name leaves the cell as it was, here without a name.
  EXPECT_STREQ(b->GetName(), "");
  EXPECT_FALSE(a->SetName("total"));  // its own name counts as taken
  // The empty name means unnamed, so it is exempt from the uniqueness rule and many cells may have
  // it.
  EXPECT_TRUE(b->SetName(""));
  EXPECT_TRUE(grid.GetCell(0, 0)->SetName(""));

  // A cell outside any grid takes no name.
  CGridCell loose;
  EXPECT_FALSE(loose.SetName("x"));
  EXPECT_STREQ(loose.GetName(), "");
  EXPECT_STREQ(loose.GetText(), "");
}

TEST(GridCellAccess, CellsAreFoundByName) {
  CGridCtrl grid(3, 3, 1, 1);
  grid.SetModified(FALSE);
  ASSERT_TRUE(grid.GetCell(2, 1)->SetName("体温"));
  ASSERT_TRUE(grid.GetCell(1, 2)->SetName("T"));

  // The two position outputs are optional; the lookups below also pass null for them.
  int row = -1, col = -1;
  EXPECT_EQ(grid.GetCell("体温", &row, &col), grid.GetCell(2, 1));
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(grid.GetCell("t", nullptr, nullptr), nullptr);  // names compare with case
  EXPECT_EQ(grid.GetCell("", nullptr, nullptr), nullptr);
  EXPECT_EQ(grid.GetCell(nullptr, &row, &col), nullptr);

  // Writing by name reaches the same cell as writing by position, including the modified mark. An
  // unknown name is refused on writing and gives an empty text on reading.
  EXPECT_TRUE(grid.SetItemText("体温", "36.5"));
  EXPECT_EQ(grid.GetItemText(2, 1), "36.5");
  EXPECT_EQ(grid.GetItemText("体温"), "36.5");
  EXPECT_TRUE(grid.GetModified(2, 1));
  EXPECT_FALSE(grid.SetItemText("missing", "x"));
  EXPECT_EQ(grid.GetItemText("missing"), "");
  EXPECT_EQ(grid.GetItemText(static_cast<LPCTSTR>(nullptr)), "");
}

TEST(GridCellAccess, CellDefaultsAndCopyRules) {
  CGridCell cell;
  // 0x8824 is DT_END_ELLIPSIS 0x8000, DT_NOPREFIX 0x0800, DT_SINGLELINE 0x0020 and DT_VCENTER
  // 0x0004 added up.
  EXPECT_EQ(cell.GetFormat(), (DWORD)0x8824);
  EXPECT_EQ(cell.GetMargin(), 3u);
  EXPECT_EQ(cell.GetImage(), -1);
  EXPECT_EQ(cell.GetBackClr(), CLR_DEFAULT);
  EXPECT_EQ(cell.GetTextClr(), CLR_DEFAULT);
  EXPECT_EQ(cell.GetRowSpan(), 1);
  EXPECT_EQ(cell.GetColSpan(), 1);
  EXPECT_EQ(cell.GetGrid(), nullptr);

  // From a base cell only the accessors' values come across; names and table fields stay.
  CGridCellBase base;
  base.SetState(GVIS_READONLY);
  base.SetFormula("f");
  base.SetRowSpan(3);
  cell.SetTextDefault("dflt");
  cell.SetText("t");
  // The source is seen as a base cell, so the assignment from the base type runs. State, text and
  // format are overwritten, while the formula "f" and the row span 3 stay behind.
  cell = static_cast<const CGridCellBase&>(base);
  EXPECT_EQ(cell.GetState(), (DWORD)GVIS_READONLY);
  EXPECT_STREQ(cell.GetText(), "");  // a base cell's text is NULL: taken as empty
  EXPECT_STREQ(cell.GetTextDefault(), "dflt");
  EXPECT_STREQ(cell.GetFormula(), "");
  EXPECT_EQ(cell.GetRowSpan(), 1);
  EXPECT_EQ(cell.GetImage(), -1);
  // The default 0x8824 is gone because the base cell reports a format of 0.
  EXPECT_EQ(cell.GetFormat(), 0u);

  // The base cell answers neutrally.
  EXPECT_FALSE(base.SetName("n"));
  // The base cell returns a null name where CGridCell returns an empty string, so code that
  // handles base cells must check before reading it.
  EXPECT_EQ(base.GetName(), nullptr);
  EXPECT_EQ(base.GetFont(), nullptr);
  EXPECT_EQ(base.GetTextExtent("abc"), CSize(0, 0));
  EXPECT_EQ(base.SendMessageToParent(0, 0, 1), 0);
}

TEST(GridModified, RowOrColumnZeroAddressesTheWholeGrid) {
  CGridCtrl grid(3, 6, 1, 1);
  grid.SetModified(FALSE);
  // Column 5 is valid, yet row 0 makes this a call for the grid: only the grid's flag is set.
  // GetModified(0, 5) reads the same flag, which is why it is true while the cell's own bit stays
  // clear.
  grid.SetModified(TRUE, 0, 5);
  EXPECT_TRUE(grid.GetModified());
  EXPECT_TRUE(grid.GetModified(0, 5));
  EXPECT_FALSE(grid.GetItemState(0, 5) & GVIS_MODIFIED);
  EXPECT_EQ(StateMap(grid, GVIS_MODIFIED), "......|......|......");
}

TEST(GridModified, CellBitsAndTheGridFlag) {
  CGridCtrl grid(3, 3, 1, 1);
  grid.SetModified(FALSE);
  EXPECT_TRUE(grid.SetItemText(1, 1, "a"));
  EXPECT_TRUE(grid.SetItemData(2, 2, 9));
  EXPECT_TRUE(grid.SetItemImage(1, 2, 0));
  EXPECT_TRUE(grid.SetItemFormat(2, 1, DT_CENTER));       // no mark
  EXPECT_TRUE(grid.SetItemBkColour(2, 1, RGB(1, 1, 1)));  // no mark
  // Text, data and image mark their cells (1, 1), (2, 2) and (1, 2). Cell (2, 1) had only its
  // format and colour changed and stays clear.
  EXPECT_EQ(StateMap(grid, GVIS_MODIFIED), "...|.xx|..x");
  EXPECT_TRUE(grid.GetModified());
  EXPECT_TRUE(grid.GetModified(1, 1));

  grid.SetModified(FALSE, 1, 1);  // the cell only: the grid stays modified
  EXPECT_FALSE(grid.GetModified(1, 1));
  EXPECT_TRUE(grid.GetModified());

  grid.SetModified(FALSE);  // the grid: no cell stays marked
  EXPECT_EQ(StateMap(grid, GVIS_MODIFIED), "...|...|...");
  EXPECT_FALSE(grid.GetModified());
}

TEST(GridModified, AnyChangeEndsTheSortOrder) {
  CGridCtrl grid(2, 2, 0, 0);
  EXPECT_EQ(grid.GetSortColumn(), -1);
  EXPECT_TRUE(grid.GetSortAscending());
  // Every path that marks the grid resets the sort column; seen through a derived grid.
  struct SortedGrid : CGridCtrl {
    // The derived grid can write the sort column directly, so no real sort is needed.
    SortedGrid() : CGridCtrl(2, 2, 0, 0) {}
    void PretendSorted() { m_nSortColumn = 1; }
  } sorted;
  const std::vector<std::pair<const char*, std::function<void(CGridCtrl&)>>> changes = {
      {"text", [](CGridCtrl& g) { g.SetItemText(1, 1, "x"); }},
      {"unmodify", [](CGridCtrl& g) { g.SetModified(FALSE); }},
      {"rows", [](CGridCtrl& g) { g.SetRowCount(g.GetRowCount() + 1); }},
      {"insert", [](CGridCtrl& g) { g.InsertColumn("c", DT_LEFT); }},
      {"delete", [](CGridCtrl& g) { g.DeleteRow(0); }},
  };
  // The changes run one after another on the same grid, so its size shifts along the way. The sort
  // column is set again before each change; otherwise the first reset would hide a later change
  // that does none.
  for (const auto& change : changes) {
    sorted.PretendSorted();
    change.second(sorted);
    EXPECT_EQ(sorted.GetSortColumn(), -1) << change.first;
  }
}

TEST(GridSizes, InvalidIndexesAndNegativeSizesAreRefused) {
  // One row and two columns are fixed, with the default sizes still in place.
  CGridCtrl grid(3, 3, 1, 2);
  EXPECT_EQ(grid.GetRowHeight(-1), -1);
  EXPECT_EQ(grid.GetRowHeight(3), -1);
  EXPECT_EQ(grid.GetColumnWidth(3), -1);
  EXPECT_FALSE(grid.SetColumnWidth(0, -5));
  // The refused width of -5 leaves the default of 30.
  EXPECT_EQ(grid.GetColumnWidth(0), 30);
  EXPECT_FALSE(grid.SetRowHeight(3, 5));
  EXPECT_TRUE(grid.SetColumnWidth(1, 0));  // 0 hides the column
  EXPECT_EQ(grid.GetColumnWidth(1), 0);
  EXPECT_TRUE(grid.SetRowHeight(0, 14));
  EXPECT_EQ(grid.GetFixedRowHeight(), 14);
  // Both fixed columns count: 30 + 0 for the hidden one gives 30. The third column adds 30 more
  // for the virtual width of 60.
  EXPECT_EQ(grid.GetFixedColumnWidth(), 30);
  EXPECT_EQ(grid.GetVirtualWidth(), 60L);
  // Row 0 was set to 14 and the other two have the default of 10, so 14 + 10 + 10 gives 34.
  EXPECT_EQ(grid.GetVirtualHeight(), 34L);
  // A grid without rows or columns adds up to 0 instead of reporting an error.
  CGridCtrl empty;
  EXPECT_EQ(empty.GetVirtualWidth(), 0L);
  EXPECT_EQ(empty.GetFixedRowHeight(), 0);
}

TEST(GridCellAccess, ValidityOfPositionsAndRanges) {
  CGridCtrl grid(3, 4, 1, 1);
  EXPECT_TRUE(grid.IsValid(2, 3));
  EXPECT_FALSE(grid.IsValid(3, 0));
  // A default-made position is invalid, so it can stand for no cell.
  EXPECT_FALSE(grid.IsValid(CCellID()));
  EXPECT_TRUE(grid.IsValid(CCellRange(0, 0, 2, 3)));
  EXPECT_FALSE(grid.IsValid(CCellRange(1, 1, 0, 3)));  // maximum row below the minimum
  EXPECT_FALSE(grid.IsValid(CCellRange(0, 0, 3, 3)));  // past the last row
  EXPECT_FALSE(grid.IsValid(CCellRange(-1, 0, 1, 1)));
  // One fixed index is enough: (0, 3) is fixed by its row and (2, 0) by its column. (1, 1) is the
  // first cell outside both.
  EXPECT_TRUE(grid.IsCellFixed(0, 3));
  EXPECT_TRUE(grid.IsCellFixed(2, 0));
  EXPECT_FALSE(grid.IsCellFixed(1, 1));
}
