// Sorting rows by a column (texts, item data, heading clicks) and searching cells by state.
#include "GridTestSupport.h"

using namespace gridtest;

namespace {

// Makes the heading click handler and the text sort callable from the tests, and takes over the
// base constructors.
class SortGrid : public CGridCtrl {
 public:
  using CGridCtrl::CGridCtrl;
  using CGridCtrl::OnFixedRowClick;
  using CGridCtrl::SortTextItems;
};

// Column 0 of the non-fixed rows, joined by " ".
std::string Column(const CGridCtrl& grid, int col) {
  std::string out;
  // Starting below the fixed rows leaves the heading out, so the fixture's column 0 reads "b a c"
  // before a sort.
  for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); r++) {
    if (!out.empty()) out += " ";
    out += grid.GetItemText(r, col).GetString();
  }
  return out;
}

// One heading row above three body rows. Column 1 repeats column 0 in capitals and the row heights
// differ, so a sort that moved part of a row without the rest would show.
class GridSort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* keys[] = {"b", "a", "c"};
    const char* others[] = {"B", "A", "C"};
    grid.SetItemText(0, 0, "key");
    for (int i = 0; i < 3; i++) {
      grid.SetItemText(i + 1, 0, keys[i]);
      grid.SetItemText(i + 1, 1, others[i]);
      grid.SetRowHeight(i + 1, 10 + i);  // b: 10, a: 11, c: 12
    }
  }
  SortGrid grid{4, 2, 1, 0};
};

}  // namespace

TEST_F(GridSort, RowsMoveWholeAndFixedRowsStay) {
  // Focus and selection are set so that the checks below can see the sort drop them.
  grid.SetFocusCell(2, 1);
  grid.SetSelectedRange(1, 0, 2, 1);
  ASSERT_TRUE(grid.SortTextItems(0, TRUE));
  EXPECT_EQ("a b c", Column(grid, 0));
  EXPECT_EQ("A B C", Column(grid, 1));
  EXPECT_EQ("key", std::string(grid.GetItemText(0, 0)));
  // The heights travel with their rows: "a" brings its 11 to row 1 and "b" takes its 10 to row 2.
  EXPECT_EQ(11, grid.GetRowHeight(1));
  EXPECT_EQ(10, grid.GetRowHeight(2));
  EXPECT_EQ(12, grid.GetRowHeight(3));
  EXPECT_EQ(0, grid.GetSortColumn());
  EXPECT_FALSE(grid.GetFocusCell().IsValid());
  EXPECT_EQ(0, grid.GetSelectedCount());

  ASSERT_TRUE(grid.SortTextItems(0, FALSE));
  EXPECT_EQ("c b a", Column(grid, 0));
  EXPECT_EQ("C B A", Column(grid, 1));
}

TEST_F(GridSort, RefusesColumnsOutsideAndTooFewRows) {
  // The grid has columns 0 and 1, so 2 is just outside. The next call limits the sort to row 2
  // alone, which leaves nothing to order. Both must leave the rows untouched.
  EXPECT_FALSE(grid.SortTextItems(2, TRUE));
  EXPECT_FALSE(grid.SortTextItems(0, TRUE, 2, 2));
  EXPECT_EQ("b a c", Column(grid, 0));
  SortGrid one(2, 1, 1, 0);
  EXPECT_FALSE(one.SortTextItems(0, TRUE));
  EXPECT_EQ(2, one.GetRowCount());
}

TEST_F(GridSort, ManyEqualAndGbkTextsSortStably) {
  SortGrid big(41, 1, 1, 0);
  // Repeated keys and GBK texts: bytes compare as unsigned, so the Chinese texts follow ASCII.
  const char* keys[] = {"乙", "b", "甲", "a", "b"};
  // The remainder runs 1, 2, 3, 4, 0, so "b" fills 16 of the 40 rows and the other three texts 8
  // each. The checks below use strcmp, which also compares bytes as unsigned.
  for (int r = 1; r < 41; r++) big.SetItemText(r, 0, keys[r % 5]);
  ASSERT_TRUE(big.SortTextItems(0, TRUE));
  for (int r = 2; r < 41; r++) EXPECT_LE(strcmp(big.GetItemText(r - 1, 0), big.GetItemText(r, 0)), 0) << r;
  EXPECT_EQ("a", std::string(big.GetItemText(1, 0)));
  EXPECT_EQ(41, big.GetRowCount());
}

TEST_F(GridSort, ItemDataThroughTheCallersFunction) {
  for (int r = 1; r <= 3; r++) grid.SetItemData(r, 1, 40 - 10 * r);  // 30, 20, 10
  // A lambda passed as a plain function pointer can't capture locals, so the value it saw is kept
  // in a static.
  static LPARAM seen = 0;
  auto byValue = [](LPARAM a, LPARAM b, LPARAM data) -> int {
    seen = data;
    return (int)(a - b);
  };
  ASSERT_TRUE(grid.SortItems(byValue, 1, TRUE, 99));
  EXPECT_EQ(99, seen);
  // The data 30, 20, 10 belong to b, a, c, so ascending order brings the rows out as c, a, b.
  EXPECT_EQ("c a b", Column(grid, 0));
  EXPECT_EQ(10, grid.GetItemData(1, 1));
  EXPECT_FALSE(grid.SortItems(nullptr, 1, TRUE, 0));
}

TEST_F(GridSort, HeadingClicksInListModeSortAndReverse) {
  grid.SetListMode(TRUE);
  grid.SetHeaderSort(TRUE);
  CCellID heading(0, 0);
  grid.OnFixedRowClick(heading);
  EXPECT_EQ("a b c", Column(grid, 0));
  EXPECT_TRUE(grid.GetSortAscending());
  // A second click on the sorted column reverses it. The click on the other heading further down
  // then starts from ascending, although the last sort was descending.
  grid.OnFixedRowClick(heading);
  EXPECT_EQ("c b a", Column(grid, 0));
  EXPECT_FALSE(grid.GetSortAscending());
  // Another heading sorts ascending again.
  CCellID other(0, 1);
  grid.OnFixedRowClick(other);
  EXPECT_EQ("A B C", Column(grid, 1));
  EXPECT_EQ(1, grid.GetSortColumn());
  // Any edit ends the sort order, so the mark goes.
  grid.SetItemText(1, 1, "Z");
  EXPECT_EQ(-1, grid.GetSortColumn());
}

TEST_F(GridSort, HeadingClickWithoutHeaderSortDoesNothing) {
  grid.SetListMode(TRUE);
  // List mode alone is not enough for a heading click to sort.
  grid.SetHeaderSort(FALSE);
  CCellID heading(0, 0);
  grid.OnFixedRowClick(heading);
  EXPECT_EQ("b a c", Column(grid, 0));
}

TEST(GridNextItem, SearchesByStateAndDirection) {
  CGridCtrl grid(4, 4, 1, 1);
  // Two cells are selected, (2,1) and (1,3), and (3,2) is read-only. The cases below search for
  // these three, and a result of (-1,-1) means that no cell was found.
  grid.SetItemState(2, 1, GVIS_SELECTED);
  grid.SetItemState(1, 3, GVIS_SELECTED);
  grid.SetItemState(3, 2, GVIS_READONLY);
  struct Case {
    CCellID from;
    int flags;
    CCellID want;
  } cases[] = {
      {CCellID(-1, -1), GVNI_ALL | GVNI_SELECTED, CCellID(1, 3)},  // row order
      {CCellID(1, 3), GVNI_ALL | GVNI_SELECTED, CCellID(2, 1)},    // from after the cell on
      {CCellID(2, 1), GVNI_ALL | GVNI_SELECTED, CCellID(-1, -1)},
      {CCellID(-1, -1), GVNI_ALL, CCellID(-1, -1)},  // no state bit: nothing
      {CCellID(-1, -1), GVNI_AREA | GVNI_READONLY, CCellID(3, 2)},
      {CCellID(2, 2), GVNI_AREA | GVNI_SELECTED, CCellID(-1, -1)},  // only right of column 2
      {CCellID(3, 1), GVNI_ABOVE | GVNI_SELECTED, CCellID(2, 1)},
      {CCellID(2, 1), GVNI_ABOVE | GVNI_SELECTED, CCellID(-1, -1)},
      {CCellID(1, 2), GVNI_BELOW | GVNI_READONLY, CCellID(3, 2)},
      {CCellID(1, 1), GVNI_TORIGHT | GVNI_SELECTED, CCellID(1, 3)},
      {CCellID(2, 3), GVNI_TOLEFT | GVNI_SELECTED, CCellID(2, 1)},
      {CCellID(1, 1), GVNI_SELECTED, CCellID(-1, -1)},  // no direction
  };
  for (Case& c : cases) {
    const CCellID got = grid.GetNextItem(c.from, c.flags);
    EXPECT_EQ(c.want, got) << c.from.row << "," << c.from.col << " flags " << std::hex << c.flags;
  }
}
