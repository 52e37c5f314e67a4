// Where cells lie: rectangles, spans, hit tests, the visible ranges and visibility.
#include "GridTestSupport.h"

#include <gdi/Gdi.h>
#include <controls/CImageList.h>

using gridtest::HostWnd;
using gridtest::ProbeGrid;
using gridtest::TestFont;

namespace {

// A borderless grid of 4 x 4 cells, one fixed row and column, widths 30, 40, 50, 60 and
// heights 10, 20, 30, 40, on a host.
class GridGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    Make(CRect(0, 0, 400, 300));
  }
  // Apart from SetUp so that a test can rebuild the grid with another client area. Such a test
  // resets the old grid first, because the new window reuses its parent and child id.
  void Make(const CRect& rc) {
    grid.reset(new ProbeGrid(4, 4, 1, 1));
    ASSERT_TRUE(grid->Create(rc, &host, 5, WS_CHILD | WS_VISIBLE));
    // The columns start at x = 0, 30, 70 and 120 and end before 180; the rows start at y = 0, 10,
    // 30 and 60 and end before 100. The expected coordinates of the tests that keep these sizes
    // follow from these sums.
    const int widths[] = {30, 40, 50, 60}, heights[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; i++) {
      grid->SetColumnWidth(i, widths[i]);
      grid->SetRowHeight(i, heights[i]);
    }
  }
  void TearDown() override {
    // Deleted while the host window still exists, since the grid is its child.
    grid.reset();
    host.DestroyWindow();
  }
  HostWnd host;
  std::unique_ptr<ProbeGrid> grid;
};

// One expected result of GetCellRect. The rectangle is compared only where ok is TRUE, so the
// failing cases leave it empty.
struct RectCase {
  int row, col;
  BOOL ok;
  CRect rect;
};

}  // namespace

// Right and bottom are the last pixel inside the cell, not one past it. Cell (3, 1) starts at x =
// 30 and is 40 wide, so its right is 30 + 40 - 1 = 69.
TEST_F(GridGeometry, CellRectanglesIncludeTheirLastPixel) {
  const RectCase cases[] = {
      {0, 0, TRUE, CRect(0, 0, 29, 9)},
      {0, 3, TRUE, CRect(120, 0, 179, 9)},
      {2, 3, TRUE, CRect(120, 30, 179, 59)},
      {3, 1, TRUE, CRect(30, 60, 69, 99)},
      {4, 0, FALSE, CRect()},
      {0, -1, FALSE, CRect()},
  };
  for (const RectCase& c : cases) {
    // No case expects these values, so a successful call that left the rectangle unwritten would
    // be noticed.
    CRect rc(-7, -7, -7, -7);
    EXPECT_EQ(grid->GetCellRect(c.row, c.col, &rc), c.ok) << c.row << "," << c.col;
    if (c.ok) {
      EXPECT_EQ(rc, c.rect) << c.row << "," << c.col;
    }
  }
  CRect range;
  ASSERT_TRUE(grid->GetCellRangeRect(CCellRange(1, 1, 2, 2), &range));
  // The top left corner comes from (1, 1) and the bottom right from (2, 2): 70 + 50 - 1 = 119 and
  // 30 + 30 - 1 = 59.
  EXPECT_EQ(range, CRect(30, 10, 119, 59));
  EXPECT_FALSE(grid->GetCellRangeRect(CCellRange(1, 1, 5, 2), &range));
}

TEST_F(GridGeometry, SpanRectanglesReachTheLastCoveredCell) {
  CRect rc;
  // The last two numbers are counts of rows and columns, not an end cell: 2 rows and 3 columns
  // from (1, 1) end at (2, 3).
  ASSERT_TRUE(grid->GetCellRectSpan(1, 1, 2, 3, &rc));
  EXPECT_EQ(rc, CRect(30, 10, 179, 59));  // from the origin of (1, 1) to the corner of (2, 3)
  ASSERT_TRUE(grid->GetCellRectSpan(1, 1, 1, 1, &rc));
  EXPECT_EQ(rc, CRect(30, 10, 69, 29));
  // A covered cell's spans give an empty rectangle, and that is no failure.
  ASSERT_TRUE(grid->GetCellRectSpan(2, 2, 0, 3, &rc));
  EXPECT_EQ(rc, CRect(0, 0, 0, 0));
  // A negative span is treated like zero, and one such span is enough even though the other is
  // valid.
  ASSERT_TRUE(grid->GetCellRectSpan(2, 2, 2, -1, &rc));
  EXPECT_EQ(rc, CRect(0, 0, 0, 0));
  // An area running past the grid has no rectangle.
  EXPECT_FALSE(grid->GetCellRectSpan(3, 3, 2, 2, &rc));
}

TEST_F(GridGeometry, PointsFindTheirCells) {
  // Row and column are found separately, so a miss on one axis leaves the other usable. At (180,
  // 50) the row is still 2 while the column is -1.
  struct {
    CPoint pt;
    BOOL allowFixed;
    CCellID cell;
  } cases[] = {
      {CPoint(5, 5), TRUE, CCellID(0, 0)},  // the fixed corner
      {CPoint(5, 5), FALSE, CCellID(-1, -1)},
      {CPoint(29, 9), TRUE, CCellID(0, 0)},  // last pixel of the corner
      {CPoint(30, 10), TRUE, CCellID(1, 1)},
      {CPoint(179, 99), TRUE, CCellID(3, 3)},
      {CPoint(180, 50), TRUE, CCellID(2, -1)},  // right of the last column
      {CPoint(50, 100), TRUE, CCellID(-1, 1)},  // below the last row
      {CPoint(-1, 15), TRUE, CCellID(1, -1)},
      {CPoint(50, 5), FALSE, CCellID(-1, 1)},  // a heading, fixed cells not allowed
      {CPoint(50, 5), TRUE, CCellID(0, 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grid->GetCellFromPt(c.pt, c.allowFixed), c.cell)
        << c.pt.x << "," << c.pt.y << " " << c.allowFixed;
}

TEST_F(GridGeometry, GridWithOnlyFixedRowsHasNoCellUnderAnyPoint) {
  // All four rows become fixed, so no body is left. The points lie on drawn cells and still give
  // no cell.
  grid->SetFixedRowCount(4);
  for (CPoint pt : {CPoint(5, 5), CPoint(50, 30), CPoint(150, 90)})
    EXPECT_EQ(grid->GetCellFromPt(pt), CCellID(-1, -1)) << pt.x << "," << pt.y;
}

TEST_F(GridGeometry, HiddenColumnIsNeverHitAndItsNeighboursTouch) {
  // With no fixed cells left, columns 0 to 2 are all ordinary body columns.
  grid->SetFixedColumnCount(0);
  grid->SetFixedRowCount(0);
  grid->SetColumnCount(3);
  grid->SetColumnWidth(0, 30);
  grid->SetColumnWidth(1, 0);
  grid->SetColumnWidth(2, 30);
  for (int x = 0; x < 60; x++) EXPECT_NE(grid->GetCellFromPt(CPoint(x, 5)).col, 1) << x;
  EXPECT_EQ(grid->GetCellFromPt(CPoint(29, 5)).col, 0);
  // The hidden column 1 and column 2 both start at x = 30; the hit has to go to the one that has a
  // width.
  EXPECT_EQ(grid->GetCellFromPt(CPoint(30, 5)).col, 2);
  CRect left, right;
  ASSERT_TRUE(grid->GetCellRect(0, 0, &left));
  ASSERT_TRUE(grid->GetCellRect(0, 2, &right));
  EXPECT_EQ(left.right + 1, right.left);
}

TEST_F(GridGeometry, VisibleRangeCountsAPartRowAndUnobstructedDoesNot) {
  // The old window must be gone before Make creates another under the same host and id.
  grid.reset();
  Make(CRect(0, 0, 100, 50));
  grid->SetRowCount(5);
  grid->SetFixedRowCount(0);
  grid->SetFixedColumnCount(0);
  // Columns now start at 0, 40, 80 and 120, rows at 0, 20, 40, 60 and 80. In a 100 x 50 client,
  // column 2 (80 to 119) and row 2 (40 to 59) are cut, which decides the two ranges below.
  gridtest::SetUniformSizes(*grid, 40, 20);

  CRect area;
  const CCellRange visible = grid->GetVisibleNonFixedCellRange(&area);
  EXPECT_EQ(visible, CCellRange(0, 0, 2, 2));  // the third row and column are cut
  // The area is clipped to the client; the full cells would reach 120 x 60.
  EXPECT_EQ(area, CRect(0, 0, 100, 50));
  EXPECT_EQ(grid->GetUnobstructedNonFixedCellRange(), CCellRange(0, 0, 1, 1));
  EXPECT_EQ(grid->GetTopleftNonFixedCell(), CCellID(0, 0));
}

TEST_F(GridGeometry, CellIsVisibleWhenItsTopLeftCornerIsInside) {
  grid.reset();
  Make(CRect(0, 0, 100, 50));
  gridtest::SetUniformSizes(*grid, 40, 20);
  EXPECT_TRUE(grid->IsCellVisible(2, 2));   // left 80, top 40: clipped but visible
  EXPECT_FALSE(grid->IsCellVisible(1, 3));  // left 120
  EXPECT_FALSE(grid->IsCellVisible(3, 1));  // top 60
  // A row outside the grid is answered with FALSE.
  EXPECT_FALSE(grid->IsCellVisible(9, 1));

  // Its cell (1, 1) exists but no window was created, so nothing can be visible.
  ProbeGrid windowless(4, 4, 1, 1);
  EXPECT_FALSE(windowless.IsCellVisible(1, 1));
}

TEST_F(GridGeometry, TextRectangleLeavesRoomForTheImage) {
  CImageList images;
  ASSERT_TRUE(images.Create(16, 12, ILC_COLOR24, 1, 1));
  CBitmap bitmap;
  CDC* dc = grid->GetDC();
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(dc, 16, 12));
  grid->ReleaseDC(dc);
  // Add returns the index of the first new image, and that 0 is the number given to SetItemImage
  // below.
  ASSERT_EQ(images.Add(&bitmap, (CBitmap*)nullptr), 0);

  CRect plain, withImage;
  ASSERT_TRUE(grid->GetTextRect(1, 1, &plain));
  EXPECT_EQ(plain, CRect(30, 10, 69, 29));  // no image list yet
  grid->SetImageList(&images);
  grid->SetItemImage(1, 1, 0);
  ASSERT_TRUE(grid->GetTextRect(1, 1, &withImage));
  EXPECT_EQ(withImage.left, 30 + 3 + 16 + 1);  // margin, image, one pixel
  EXPECT_EQ(withImage.right, 69);
  // The image list is a local that dies before TearDown deletes the grid, so it is detached here.
  grid->SetImageList(nullptr);
  EXPECT_FALSE(grid->GetTextRect(7, 1, &plain));
}

TEST_F(GridGeometry, CellExtentMeasuresTextMarginsAndLines) {
  const LOGFONT lf = TestFont(16);
  grid->SetItemFont(1, 1, &lf);
  // The heading gets the same font as the body cell, so a difference in width can only come from
  // the weight used for measuring.
  grid->SetItemFont(0, 1, &lf);
  CDC* dc = grid->GetDC();
  CFont font, bold;
  font.CreateFontIndirect(&lf);
  LOGFONT lfBold = lf;
  lfBold.lfWeight = 600;
  bold.CreateFontIndirect(&lfBold);

  CFont* old = dc->SelectObject(&font);
  const CSize abcd = dc->GetTextExtent("abcd", 4);
  const CSize ab = dc->GetTextExtent("ab", 2);
  // The earlier font goes back in after each measurement, so the local fonts are not left selected
  // in the DC when they are destroyed.
  dc->SelectObject(old);

  grid->SetItemText(1, 1, "abcd");
  CGridCellBase* cell = grid->GetCell(1, 1);
  CSize extent = cell->GetCellExtent(dc, 0);
  // The margin is 3 pixels; a cell adds four of them to the text width and two to its height, 12
  // and 6 pixels.
  EXPECT_EQ(extent, CSize(abcd.cx + 4 * 3, abcd.cy + 2 * 3));

  // Word-broken text with no width wanted takes the widest line.
  grid->SetItemText(1, 1, "ab\nabcd");
  grid->SetItemFormat(1, 1, DT_WORDBREAK | DT_LEFT);
  extent = cell->GetCellExtent(dc, 0);
  EXPECT_EQ(extent.cx, abcd.cx + 4 * 3);
  // Two lines of text count twice the height of one, but the margins are added once.
  EXPECT_EQ(extent.cy, 2 * ab.cy + 2 * 3);

  // Headings measure semi-bold.
  grid->SetItemText(0, 1, "abcd");
  old = dc->SelectObject(&bold);
  const CSize boldExtent = dc->GetTextExtent("abcd", 4);
  dc->SelectObject(old);
  EXPECT_EQ(grid->GetCell(0, 1)->GetCellExtent(dc, 0).cx, boldExtent.cx + 4 * 3);
  grid->ReleaseDC(dc);
}

TEST(GridCellPdf, RectanglesAreScaledTruncatedThenMoved) {
  // Left is 10 * 0.5 + 100 = 105 and bottom is 40 * 0.5 + 200 = 220. Only the left and top of the
  // second rectangle move the result; its right and bottom are 0 here.
  EXPECT_EQ(CGridCellBase::ToPDFRect(CRect(10, 20, 30, 40), CRect(100, 200, 0, 0), 0.5f),
            CRect(105, 210, 115, 220));
  // Truncated toward zero, negative coordinates included.
  EXPECT_EQ(CGridCellBase::ToPDFRect(CRect(-3, 3, 5, 7), CRect(0, 0, 0, 0), 0.5f), CRect(-1, 1, 2, 3));
}
