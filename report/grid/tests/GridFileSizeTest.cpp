// Saving and loading the grid as comma-separated text, and sizing rows and columns to their
// contents or to the window.
#include "GridTestSupport.h"

#include <ui/CClientDC.h>
#include <ui/UiTest.h>

#include <filesystem>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace gridtest;

namespace {

namespace fs = std::filesystem;

// Each test runs one grid, a child of a real host window, against a fresh temporary folder. Text
// goes in through Write and Load and comes out through Save and Read, so the file side is compared
// byte for byte and the grid side as joined cell texts. The sizing tests use the same window
// because client width and font measurement need one. The grid starts with no rows or columns, so
// a test sets its own counts unless Load or AutoFill makes them.
class GridFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    ASSERT_TRUE(grid.Create(CRect(0, 0, 400, 300), &host, 3, WS_CHILD | WS_VISIBLE));
  }
  void TearDown() override {
    // The child goes before its host, so the grid is still attached to a live parent while it
    // shuts down.
    grid.DestroyWindow();
    host.DestroyWindow();
    ui::test::ResetModal();
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  void Write(const char* name, const std::string& bytes) const { suitetest::WriteFile(Path(name), bytes); }
  std::string Read(const char* name) const { return suitetest::ReadFile(Path(name)); }
  suitetest::TempFolder temp{"grid-file"};
  // Initialised from temp, so it has to stay declared after it.
  fs::path dir = temp.path();
  HostWnd host;
  CGridCtrl grid{0, 0, 0, 0};
};

}  // namespace

TEST_F(GridFile, SaveWritesEachRowOnceAndQuotesOnlyWhatNeedsIt) {
  grid.SetRowCount(3);
  grid.SetColumnCount(2);
  grid.SetItemText(0, 0, "A");
  grid.SetItemText(0, 1, "B");
  grid.SetItemText(1, 0, "1");
  grid.SetItemText(1, 1, "2");
  grid.SetItemText(2, 0, "影像,科");
  grid.SetItemText(2, 1, "say \"hi\"");
  ASSERT_TRUE(grid.Save(Path("out.csv").c_str()));
  // Only the comma and the quotes force quoting, and an inner quote is doubled. The last row ends
  // in CRLF like the others.
  EXPECT_EQ("A,B\r\n1,2\r\n\"影像,科\",\"say \"\"hi\"\"\"\r\n", Read("out.csv"));
}

TEST_F(GridFile, LoadMakesHeadingsAndRowsAndPadsShortLines) {
  Write("in.csv", "A,B\r\n1,2\r\n3\r\n4,5,6\r\n");
  ASSERT_TRUE(grid.Load(Path("in.csv").c_str()));
  // Cells are joined by a space and rows by a bar. The line "3" gets an empty second cell, hence
  // "3 |", and the 6 is dropped because the grid has only the two columns of the heading line.
  EXPECT_EQ("A B|1 2|3 |4 5", Texts(grid));
  EXPECT_GT(grid.GetColumnWidth(0), 0);
}

TEST_F(GridFile, RoundTripKeepsGbkCommasQuotesLineBreaksAndLongLines) {
  const std::string longText(2000, 'x');
  // The empty first cell of the last row must come back as a cell and not shift its neighbours to
  // the left.
  const char* texts[3][3] = {{"姓名", "检查", "备注"},
                             {"张三", "CT,增强", "“引号” and \"quotes\""},
                             {"", "two\nlines", longText.c_str()}};
  grid.SetRowCount(3);
  grid.SetColumnCount(3);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) grid.SetItemText(r, c, texts[r][c]);
  const std::string before = Texts(grid);
  ASSERT_TRUE(grid.Save(Path("trip.csv").c_str()));

  // Never given a window, so Load has to work on a bare grid object too.
  CGridCtrl loaded(0, 0, 0, 0);
  ASSERT_TRUE(loaded.Load(Path("trip.csv").c_str()));
  EXPECT_EQ(before, Texts(loaded));
  // The cell with the line break spreads one row over two lines of the file; a reader that split
  // there would give four rows.
  EXPECT_EQ(3, loaded.GetRowCount());
}

TEST_F(GridFile, FilesThatCannotBeOpenedAreReportedAndKeepTheGrid) {
  grid.SetRowCount(2);
  grid.SetColumnCount(1);
  grid.SetItemText(1, 0, "keep");
  EXPECT_FALSE(grid.Load(Path("missing.csv").c_str()));
  // The text before the bar is the empty row 0, so both rows survived the failed load.
  EXPECT_EQ("|keep", Texts(grid));
  // The parent folders do not exist, so the file cannot be created.
  EXPECT_FALSE(grid.Save((dir / "no" / "such" / "x.csv").string().c_str()));
  EXPECT_FALSE(grid.Load(nullptr));
}

TEST_F(GridFile, AWriteFailureIsShownAndGivesFalse) {
  grid.SetRowCount(1);
  grid.SetColumnCount(1);
  grid.SetItemText(0, 0, std::string(70000, 'x').c_str());
  ui::test::ResetModal();
  // This device opens normally and fails on writing with "no space left", which takes Save past
  // its open check and into the write error.
  EXPECT_FALSE(grid.Save("/dev/full"));
  bool shown = false;
  for (const ui::test::ShownMessageBox& box : ui::test::ShownMessageBoxes())
    shown = shown || box.text == "Unable to save grid list";
  EXPECT_TRUE(shown);
}

// ---- sizing ----

TEST_F(GridFile, AutoSizeFitsTheWidestAndTallestCellAndKeepsHiddenOnes) {
  grid.SetRowCount(3);
  grid.SetColumnCount(3);
  LOGFONT lf = TestFont(-12);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) grid.SetItemFont(r, c, &lf);
  grid.SetItemText(1, 0, "short");
  grid.SetItemText(2, 0, "a much longer text");
  // A size of zero is how a column or row is hidden; AutoSize must not bring it back.
  grid.SetColumnWidth(2, 0);
  grid.SetRowHeight(1, 0);
  grid.AutoSize();
  CClientDC dc(&grid);
  // Measured with the cell's own method instead of a fixed pixel count, so the test does not
  // depend on which font the system picks.
  const int widest = (int)grid.GetCell(2, 0)->GetCellExtent(&dc, 0).cx;
  EXPECT_EQ(widest, grid.GetColumnWidth(0));
  EXPECT_EQ(0, grid.GetColumnWidth(2));
  EXPECT_EQ(0, grid.GetRowHeight(1));
  EXPECT_EQ((int)grid.GetCell(2, 0)->GetCellExtent(&dc, 0).cy, grid.GetRowHeight(2));

  grid.SetColumnWidth(0, 5);
  grid.AutoSizeColumns();
  EXPECT_EQ(widest, grid.GetColumnWidth(0));
}

TEST_F(GridFile, ExpandToFitSpreadsTheDifferenceOverEveryColumn) {
  grid.SetRowCount(2);
  grid.SetColumnCount(3);
  CRect client;
  grid.GetClientRect(&client);
  // 7 pixels too wide: the first loses one more than the others.
  const int base = client.Width() / 3;
  // With a client width of 400, base is 133 and the widths are 136, 135 and 136, together 407.
  // Taking off 3, 2 and 2 leaves 133, 133 and 134, exactly 400.
  grid.SetColumnWidth(0, base + 3);
  grid.SetColumnWidth(1, base + 2);
  grid.SetColumnWidth(2, client.Width() - 3 * base + base + 2);
  const int w0 = grid.GetColumnWidth(0), w1 = grid.GetColumnWidth(1), w2 = grid.GetColumnWidth(2);
  ASSERT_EQ(client.Width() + 7, w0 + w1 + w2);
  grid.ExpandColumnsToFit();
  EXPECT_EQ(w0 - 3, grid.GetColumnWidth(0));
  EXPECT_EQ(w1 - 2, grid.GetColumnWidth(1));
  EXPECT_EQ(w2 - 2, grid.GetColumnWidth(2));

  // The columns fit already, so this call has only the row heights left to change.
  grid.ExpandToFit();
  EXPECT_EQ(client.Width(), (int)grid.GetVirtualWidth());
  EXPECT_EQ(client.Height(), (int)grid.GetVirtualHeight());
}

TEST_F(GridFile, AutoFillCoversTheClientArea) {
  grid.AutoFill();
  CRect client;
  grid.GetClientRect(&client);
  // One more than the whole cells that fit, so that a remainder is covered as well. For example, a
  // width of 400 with default cells of 90 gives 4 + 1 columns.
  EXPECT_EQ(client.Width() / grid.GetDefCellWidth() + 1, grid.GetColumnCount());
  EXPECT_EQ(client.Height() / grid.GetDefCellHeight() + 1, grid.GetRowCount());
  EXPECT_EQ(1, grid.GetFixedRowCount());
  EXPECT_EQ(1, grid.GetFixedColumnCount());
  // The additional column would overhang at default widths, so equality here shows that the
  // columns were also fitted to the window.
  EXPECT_EQ(client.Width(), (int)grid.GetVirtualWidth());
}
