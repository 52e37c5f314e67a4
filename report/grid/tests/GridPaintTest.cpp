// Painting: the background areas, grid lines, cell looks by state, merged cells, redrawing single
// cells and the redraw switch, checked at pixels of the window's picture.
#include "GridTestSupport.h"

#include <gdi/Gdi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using gridtest::TestFont;

namespace {

const COLORREF kGridLine = RGB(0, 0, 255);
const COLORREF kCellBack = RGB(255, 255, 255);
const COLORREF kOutside = RGB(0, 128, 0);
const COLORREF kHeadingBack = RGB(200, 200, 200);
const COLORREF kEditable = RGB(245, 245, 245);
const COLORREF kRed = RGB(255, 0, 0);

// A borderless 300 x 200 grid of 5 rows by 4 columns (one fixed row and column), every column
// 40 pixels wide and every row 20 high, with colours that tell the areas apart.
class GridPaint : public gridtest::ProbeGridOnHost {
 protected:
  void SetUp() override {
    MakeGrid(CRect(0, 0, 300, 200), 40, 20);
    grid.SetGridColor(kGridLine);
    grid.SetTextBkColor(kCellBack);
    grid.SetTextColor(RGB(0, 0, 0));
    grid.SetBkColor(kOutside);
    grid.SetFixedBkColor(kHeadingBack);
  }
  // Paints what is pending and reads a client pixel (the grid has no border).
  COLORREF Pixel(int x, int y) {
    grid.UpdateWindow();
    return ui::GetWindowPixel(grid.GetSafeHwnd(), x, y);
  }
  void Repaint() {
    grid.Invalidate();
    grid.UpdateWindow();
  }
  void MakeReadOnly(int row, int col) {
    grid.SetItemState(row, col, grid.GetItemState(row, col) | GVIS_READONLY);
  }
};

}  // namespace

TEST_F(GridPaint, AreasLinesAndCellLooks) {
  MakeReadOnly(2, 1);  // read-only, no colour: the cell background shows
  MakeReadOnly(2, 2);
  grid.SetItemBkColour(2, 2, kRed);  // read-only with a colour of its own
  grid.SetSelectedRange(3, 1, 3, 1);
  grid.SetFocusCell(4, 2);
  Repaint();

  struct {
    int x, y;
    COLORREF colour;
    const char* what;
  } expected[] = {
      {60, 30, kEditable, "editable cell"},
      {79, 30, kGridLine, "vertical line on the right pixel of column 1"},
      {60, 39, kGridLine, "horizontal line on the bottom pixel of row 1"},
      {60, 50, kCellBack, "read-only cell"},
      {100, 50, kRed, "cell colour"},
      {60, 70, ::GetSysColor(COLOR_HIGHLIGHT), "selected cell"},
      {80, 90, RGB(0, 0, 0), "focus frame in the text colour"},
      {100, 90, kCellBack, "inside the focus frame"},
      {200, 50, kOutside, "right of the cells"},
      {60, 150, kOutside, "below the cells"},
      {60, 0, ::GetSysColor(COLOR_BTNHIGHLIGHT), "heading: light top edge"},
      {79, 10, ::GetSysColor(COLOR_3DDKSHADOW), "heading: dark right edge"},
  };
  for (const auto& e : expected)
    EXPECT_EQ(Pixel(e.x, e.y), e.colour) << e.what << " at " << e.x << "," << e.y;

  const std::string png = ::testing::TempDir() + "grid_paint.png";
  EXPECT_TRUE(ui::WriteWindowPng(grid.GetSafeHwnd(), png.c_str()));
  FILE* f = fopen(png.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  if (!getenv("GRID_KEEP_PNG")) std::remove(png.c_str());
}

TEST_F(GridPaint, HeadingsOfTheFocusRowAndColumnLookPressed) {
  grid.SetFocusCell(1, 1);
  Repaint();
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_NE(Pixel(0, 20), light);  // row 1's heading is sunken
  EXPECT_EQ(Pixel(0, 40), light);  // row 2's is raised
  // Moving the focus down redraws both headings at once, without a repaint.
  grid.SetFocusCell(2, 1);
  EXPECT_EQ(ui::GetWindowPixel(grid.GetSafeHwnd(), 0, 20), light);
  EXPECT_NE(ui::GetWindowPixel(grid.GetSafeHwnd(), 0, 40), light);
}

TEST_F(GridPaint, TextIsDrawnInTheCellAndCentredVertically) {
  const LOGFONT lf = TestFont(12);
  MakeReadOnly(1, 1);
  grid.SetItemFont(1, 1, &lf);
  grid.SetItemText(1, 1, "MMM");
  Repaint();
  int top = 100, bottom = -1, dark = 0;
  for (int y = 20; y < 39; y++)
    for (int x = 40; x < 79; x++) {
      const COLORREF c = Pixel(x, y);
      if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) {
        dark++;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  ASSERT_GT(dark, 10);
  EXPECT_NEAR((top + bottom) / 2.0, 29.5, 3.0);
  // Nothing is written left of the margin.
  for (int y = 20; y < 39; y++)
    for (int x = 40; x < 43; x++) EXPECT_EQ(Pixel(x, y), kCellBack) << x << "," << y;
}

TEST_F(GridPaint, PartialRepaintsLandWhereTheCellIs) {
  MakeReadOnly(2, 2);
  MakeReadOnly(2, 3);
  Repaint();
  grid.SetItemBkColour(2, 2, kRed);
  grid.SetItemBkColour(2, 3, kRed);
  EXPECT_TRUE(grid.InvalidateCellRect(CCellID(2, 2)));  // only this one is painted
  EXPECT_EQ(Pixel(100, 50), kRed);
  EXPECT_EQ(Pixel(140, 50), kCellBack);

  // Painting straight to the window gives the same picture.
  grid.SetDoubleBuffering(FALSE);
  Repaint();
  EXPECT_EQ(Pixel(100, 50), kRed);
  EXPECT_EQ(Pixel(140, 50), kRed);
  EXPECT_EQ(Pixel(79, 30), kGridLine);
  EXPECT_EQ(Pixel(200, 50), kOutside);
}

TEST_F(GridPaint, NothingIsPaintedWhileRedrawIsOff) {
  MakeReadOnly(1, 1);
  Repaint();
  ASSERT_EQ(Pixel(60, 30), kCellBack);
  grid.SetRedraw(FALSE);
  grid.SetItemBkColour(1, 1, kRed);
  EXPECT_FALSE(grid.RedrawCell(1, 1));
  EXPECT_FALSE(grid.InvalidateCellRect(CCellID(1, 1)));
  Repaint();
  EXPECT_EQ(Pixel(60, 30), kCellBack);
  grid.SetRedraw(TRUE);  // invalidates the window
  EXPECT_EQ(Pixel(60, 30), kRed);
  EXPECT_TRUE(grid.RedrawCell(1, 1));
}

TEST_F(GridPaint, MergedAreaIsDrawnByItsAnchor) {
  // (1, 1) anchors 2 x 2 cells; the covered ones hold the offsets back to it.
  grid.GetCell(1, 1)->SetRowSpan(2);
  grid.GetCell(1, 1)->SetColSpan(2);
  const int offsets[][4] = {{1, 2, 0, -1}, {2, 1, -1, 0}, {2, 2, -1, -1}};
  for (const auto& o : offsets) {
    grid.GetCell(o[0], o[1])->SetRowSpan(o[2]);
    grid.GetCell(o[0], o[1])->SetColSpan(o[3]);
  }
  MakeReadOnly(1, 1);
  grid.SetItemBkColour(1, 1, kRed);
  Repaint();
  EXPECT_EQ(Pixel(79, 30), kRed) << "no line inside the area";
  EXPECT_EQ(Pixel(100, 50), kRed) << "a covered cell's place";
  EXPECT_EQ(Pixel(140, 50), kEditable) << "the cell beside the area";

  // Redrawing a covered cell redraws the anchor, lines round the whole area.
  const COLORREF yellow = RGB(255, 255, 0);
  grid.SetItemBkColour(1, 1, yellow);
  EXPECT_TRUE(grid.RedrawCell(2, 2));
  const HWND hwnd = grid.GetSafeHwnd();
  EXPECT_EQ(ui::GetWindowPixel(hwnd, 60, 30), yellow);
  EXPECT_EQ(ui::GetWindowPixel(hwnd, 100, 50), yellow);
  EXPECT_EQ(ui::GetWindowPixel(hwnd, 100, 58), kGridLine);
  EXPECT_EQ(ui::GetWindowPixel(hwnd, 118, 30), kGridLine);

  // A covered cell draws nothing by itself.
  CDC* dc = grid.GetDC();
  CRect drawn(1, 2, 3, 4);
  EXPECT_FALSE(grid.GetCell(2, 2)->Draw(dc, 2, 2, CRect(80, 40, 119, 59), TRUE, &drawn));
  EXPECT_EQ(drawn, CRect(0, 0, 0, 0));
  grid.ReleaseDC(dc);
}
