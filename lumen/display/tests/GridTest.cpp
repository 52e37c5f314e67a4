// The view grid: layout texts, paging clamps, the big view, which parameters an operation
// changes, and the settings that report button status.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <ui/UiTest.h>

#include <string>
#include <vector>

using displaytest::GridWindow;
using displaytest::SeriesSpec;
using displaytest::StudyFixture;

namespace {

// An empty cell list means that the format must be refused with a count of 0.
struct LayoutCase {
  const char* format;
  int width, height;
  std::vector<std::vector<int>> cells;  // left, top, right, bottom, row, column
};

// STANDARD takes columns, then rows. 901 x 601 in 3,2 gives cells of 300 x 300, and the odd pixel
// stays unused. A -1 is worked out from the other number: 2 rows are 300 high, and 900 / 300 makes
// 3 columns; two -1 leave nothing to start from. ROW lists the cells of each row and COL those of
// each column. An empty number ends the list, so "1,,2" is a single row and ",1,2" has none. The
// keyword is case-sensitive and needs its backslash.
TEST(ViewGridLayout, CalculateViewerRectTable) {
  const std::vector<LayoutCase> cases = {
      {"STANDARD\\3,2", 901, 601,
       {{0, 0, 300, 300, 0, 0}, {300, 0, 600, 300, 0, 1}, {600, 0, 900, 300, 0, 2},
        {0, 300, 300, 600, 1, 0}, {300, 300, 600, 600, 1, 1}, {600, 300, 900, 600, 1, 2}}},
      {"STANDARD\\-1,2", 900, 600,
       {{0, 0, 300, 300, 0, 0}, {300, 0, 600, 300, 0, 1}, {600, 0, 900, 300, 0, 2},
        {0, 300, 300, 600, 1, 0}, {300, 300, 600, 600, 1, 1}, {600, 300, 900, 600, 1, 2}}},
      {"STANDARD\\2,-1", 900, 600, {{0, 0, 450, 600, 0, 0}, {450, 0, 900, 600, 0, 1}}},
      {"STANDARD\\-1,-1", 900, 600, {}},
      {"STANDARD\\0,2", 900, 600, {}},
      {"STANDARD\\3", 900, 600, {}},
      {"ROW\\1,2", 900, 600, {{0, 0, 900, 300, 0, 0}, {0, 300, 450, 600, 1, 0}, {450, 300, 900, 600, 1, 1}}},
      {"ROW\\1,,2", 900, 600, {{0, 0, 900, 600, 0, 0}}},
      {"ROW\\,1,2", 900, 600, {}},
      {"COL\\1,3", 900, 600,
       {{0, 0, 450, 600, 0, 0}, {450, 0, 900, 200, 0, 1}, {450, 200, 900, 400, 1, 1}, {450, 400, 900, 600, 2, 1}}},
      {"standard\\3,2", 900, 600, {}},
      {"STANDARD3,2", 900, 600, {}},
      {"\\3,2", 900, 600, {}},
  };
  for (const LayoutCase& c : cases) {
    CArray<COpticFrame::CViewRect, COpticFrame::CViewRect&> cells;
    int n = COpticFrame::CalculateViewerRect(CRect(0, 0, c.width, c.height), c.format, cells);
    // Must stop the test on a mismatch, since the loop below uses n to index the expected cells.
    ASSERT_EQ(int(c.cells.size()), n) << c.format;
    for (int i = 0; i < n; ++i) {
      const std::vector<int>& want = c.cells[size_t(i)];
      const COpticFrame::CViewRect& got = cells[i];
      EXPECT_EQ(std::vector<int>(want),
                (std::vector<int>{got.rect.left, got.rect.top, got.rect.right, got.rect.bottom, got.nRow, got.nCol}))
          << c.format << " cell " << i;
    }
  }
}

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    // Grid messages still in the queue are handled before the test clock goes away.
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
};

TEST_F(GridTest, AFormatWithoutCellsLeavesTheGridAsItWas) {
  GridWindow window(600, 400, "STANDARD\\3,2");
  EXPECT_EQ(6, window.grid.GetDisplayViewCount());
  // The empty first number yields no rows. The call returns 0 and keeps both the views and the
  // stored format.
  EXPECT_EQ(0, window.grid.SetDisplayFormat("ROW\\,1"));
  EXPECT_EQ(6, window.grid.GetDisplayViewCount());
  EXPECT_EQ(CString("STANDARD\\3,2"), window.grid.GetDisplayFormat());
  // A smaller layout hides the views it does not use; the pool keeps them.
  EXPECT_EQ(6, window.grid.SetDisplayFormat("STANDARD\\1,1"));
  // The 6 returned above is not the new number of visible cells, which is 1.
  EXPECT_EQ(1, window.grid.GetDisplayViewCount());
  EXPECT_EQ(6u, window.grid.GetViewPool().size());
  EXPECT_FALSE(window.grid.GetViewPool()[3]->IsWindowVisible());
  // This lookup counts only the cells of the current layout; the hidden views can be reached
  // through the pool.
  EXPECT_EQ(nullptr, window.grid.GetShowViewerByIndex(1));
}

// The index is that of the image in the first cell. With 10 images in 6 cells it ends at 10 - 6 =
// 4, so that the last cell shows image 9 and none stays empty.
TEST_F(GridTest, ImageModePagingClampsWithAndWithoutBigView) {
  StudyFixture data({{1, 10}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(600, 400, "STANDARD\\3,2");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  window.grid.SetShowImageIndex(8, 0, 0, 0);
  EXPECT_EQ(4, window.grid.GetShowImageIndex());
  EXPECT_EQ(data.study->GetImageAt(4), window.grid.GetShowViewerByIndex(0)->GetStoreImage());
  EXPECT_EQ(data.study->GetImageAt(9), window.grid.GetShowViewerByIndex(5)->GetStoreImage());
  window.grid.SetShowImageIndex(-3, 0, 0, 0);
  EXPECT_EQ(0, window.grid.GetShowImageIndex());

  // With a big view the limits follow that one cell instead of the whole page. Cell 2 shows image
  // index + 2, so the index may run from -2 (image 0) to 7 (image 9), and the big view can reach
  // all images.
  window.grid.SetBigView(window.grid.GetShowViewerByIndex(2));
  EXPECT_EQ(2, window.grid.GetBigViewIndex());
  EXPECT_EQ(1, window.grid.GetShowViewerByIndex(2)->GetShowBigMode());
  window.grid.SetShowImageIndex(-5, 0, 0, 0);
  EXPECT_EQ(-2, window.grid.GetShowImageIndex());
  window.grid.SetShowImageIndex(50, 0, 0, 0);
  EXPECT_EQ(7, window.grid.GetShowImageIndex());
  // The big view covers the grid; views under it are hidden, and come back when it leaves.
  EXPECT_FALSE(window.grid.GetShowViewerByIndex(0)->IsWindowVisible());
  window.grid.SetBigView(nullptr);
  EXPECT_EQ(-1, window.grid.GetBigViewIndex());
  EXPECT_EQ(0, window.grid.GetShowViewerByIndex(2)->GetShowBigMode());
  EXPECT_TRUE(window.grid.GetShowViewerByIndex(0)->IsWindowVisible());
}

// Each series takes one cell. Five series leave the sixth cell without series and image, and as
// all of them fit, the first index is held at 0.
TEST_F(GridTest, SeriesModePagingClampsAndLeavesCellsEmpty) {
  StudyFixture data({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 3}});
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(5, data.study->GetSeriesCount());
  GridWindow window(600, 400, "STANDARD\\3,2");
  window.grid.SetStoreStudy(data.study);
  EXPECT_EQ(VqViewModeSeries, window.grid.GetViewMode());
  EXPECT_EQ(0, window.grid.GetShowSeriesIndex());
  EXPECT_EQ(5, window.grid.GetViewSeriesCount());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(data.study->GetSeriesAt(i), window.grid.GetShowViewerByIndex(i)->GetStoreSeries()) << i;
  EXPECT_EQ(nullptr, window.grid.GetShowViewerByIndex(5)->GetStoreSeries());
  EXPECT_EQ(nullptr, window.grid.GetShowViewerByIndex(5)->GetStoreImage());
  window.grid.SetShowSeriesIndex(3, 0, 0, 0);
  EXPECT_EQ(0, window.grid.GetShowSeriesIndex());  // 5 slots in 6 cells: no paging

  window.grid.SetDisplayFormat("STANDARD\\2,1");
  window.grid.SetShowSeriesIndex(9, 0, 0, 0);
  // Five series in 2 cells: the first index ends at 5 - 2 = 3, which puts the last series in cell
  // 1.
  EXPECT_EQ(3, window.grid.GetShowSeriesIndex());
  EXPECT_EQ(data.study->GetSeriesAt(4), window.grid.GetShowViewerByIndex(1)->GetStoreSeries());
  // Each view writes its shown image into its slot.
  window.grid.GetShowViewerByIndex(1)->SetShowImageIndex(99);
  // The last series has 3 images, so 99 is clamped to 2. The slot number 4 is the first index 3
  // plus cell 1.
  EXPECT_EQ(2, window.grid.GetViewSeries(4)->nStartImage);
}

// Which parameter object an operation on a view changes, for each mode and target.
TEST_F(GridTest, GetOpImageParamMatrix) {
  StudyFixture data({{1, 3}, {2, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CStoreImage* image = view->GetStoreImage();
  ASSERT_NE(nullptr, image);
  CStoreSeries* series = image->GetMyStoreSeries();
  ASSERT_NE(nullptr, series);
  auto* cell = static_cast<COpticFrame::CShowView*>(view->GetMyShowView());
  // The objects are collected before the loop changes the mode, because the view then shows
  // another image and would answer for that one.
  COpticFrame::CViewSeries* slotOfSeries = window.grid.GetViewSerisByStoreSeries(series);
  auto* viewSlot = static_cast<COpticFrame::CViewSeries*>(view->GetMyViewSeries());
  ASSERT_TRUE(cell && slotOfSeries && viewSlot);

  struct Case {
    VqViewMode mode;
    int target;
    CImageParam* want;
  };
  // In series mode targets 0 and 1 change the slot of the view, 2 and 3 the series itself. Image
  // mode is finer: 0 is the cell alone, 1 the slot of the image's series, 2 the image and 3 the
  // series. The unlisted target 7 behaves like 2 there.
  const std::vector<Case> cases = {
      {VqViewModeSeries, 0, &viewSlot->param},     {VqViewModeSeries, 1, &viewSlot->param},
      {VqViewModeSeries, 2, series->GetImageParam()}, {VqViewModeSeries, 3, series->GetImageParam()},
      {VqViewModeImage, 0, &cell->param},          {VqViewModeImage, 1, &slotOfSeries->param},
      {VqViewModeImage, 2, image->GetImageParam()}, {VqViewModeImage, 3, series->GetImageParam()},
      {VqViewModeImage, 7, image->GetImageParam()},
  };
  for (const Case& c : cases) {
    window.grid.SetViewMode(c.mode);
    window.grid.SetOpTaeget(c.target);
    // The view shows another image after the mode change; the question is asked for this one.
    EXPECT_EQ(c.want, window.grid.GetOpImageParam(image, view)) << "mode " << c.mode << " target " << c.target;
  }
  // The view is required even though the image is given.
  EXPECT_EQ(nullptr, window.grid.GetOpImageParam(image, nullptr));
}

struct Reported {
  int command, sub;
  std::string value;
};
// Global because the callback is a plain function without a context argument. A test has to clear
// it before relying on indexes.
std::vector<Reported> g_reported;
int RecordStatus(CWnd*, CWnd*, int command, int sub, CString value) {
  g_reported.push_back({command, sub, value.GetString()});
  return 0;
}

TEST_F(GridTest, SettingsReportTheirButtonStatus) {
  GridWindow window(400, 200, "STANDARD\\2,1");
  g_reported.clear();
  window.grid.SetBtnStatusFun(&RecordStatus, &window);
  // Refused settings return 0 and report nothing: slots 8 and 11 are not accepted, and slot 9 does
  // not take type 5.
  EXPECT_EQ(0, window.grid.SetMouseFunction(8, 30));
  EXPECT_EQ(0, window.grid.SetMouseFunction(9, 5));
  EXPECT_EQ(0, window.grid.SetMouseFunction(11, 3));
  EXPECT_TRUE(g_reported.empty());
  EXPECT_EQ(1, window.grid.SetMouseFunction(9, 30));
  ASSERT_EQ(1u, g_reported.size());
  // The report carries the command, the slot as its sub-number and the new type as text.
  EXPECT_EQ(10, g_reported[0].command);
  EXPECT_EQ(9, g_reported[0].sub);
  EXPECT_EQ("30", g_reported[0].value);
  // Slot 1 also sets the idle operation of overlay mode, for types 2 to 5 only.
  window.grid.SetMouseFunction(1, 4);
  EXPECT_EQ(4, window.grid.GetMouseLeft());
  // Type 20 is stored for slot 1 but lies outside 2 to 5, so the idle operation keeps the earlier
  // 4.
  window.grid.SetMouseFunction(1, 20);
  EXPECT_EQ(4, window.grid.GetMouseLeft());
  EXPECT_EQ(20, window.grid.GetMouseFunction(1));
  EXPECT_EQ(0, window.grid.GetMouseFunction(11));

  g_reported.clear();
  // "-0" is no usable step and is replaced by "[T]", which is also what gets reported.
  window.grid.SetBaseImageChangeStep("-0");
  EXPECT_EQ(CString("[T]"), window.grid.GetBaseImageChangeStep());
  // The stored step becomes 2, yet the report further down carries the "-4" that was passed in.
  EXPECT_EQ(2, window.grid.SetBaseWLStep(-4));
  EXPECT_EQ(2, window.grid.GetBaseWLStep());
  // Shape 20 is limited to 9, and here the report does carry the limited value.
  window.grid.SetOverLayShape(20);
  window.grid.SetOverLayContinueDrawing(0);
  EXPECT_EQ(9, window.grid.GetOverLayShape());
  EXPECT_EQ(3, window.grid.GetOverLayMode());
  // One report per setter, in the order of the calls.
  ASSERT_EQ(4u, g_reported.size());
  EXPECT_EQ("[T]", g_reported[0].value);
  EXPECT_EQ(18, g_reported[1].command);
  EXPECT_EQ("-4", g_reported[1].value);
  EXPECT_EQ(8, g_reported[2].command);
  EXPECT_EQ("9", g_reported[2].value);
  EXPECT_EQ(9, g_reported[3].command);
  EXPECT_EQ("1", g_reported[3].value);

  EXPECT_EQ(1, window.grid.SetLimitMG(0));
  EXPECT_EQ(0, window.grid.GetLimitMG());
  // With -1 the grid moves on from its current mode and returns the name of the new one, so the
  // same call twice gives two different texts.
  EXPECT_EQ(CString("切换图片"), window.grid.SetTouchOperationMode(-1));
  EXPECT_EQ(CString("窗宽窗位"), window.grid.SetTouchOperationMode(-1));
}

}  // namespace
