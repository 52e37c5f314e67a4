// The histogram window: bins and their order, the layout of the bars, painting, the mouse
// (selection, Shift runs merged or deleted, scrolling), closing; and the grid's histogram of a
// measured region and its region growing on a synthetic image of known values.
#include "DisplayTestSupport.h"
#include "GeometryStudy.h"

#include <display/HistogramWnd.h>

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <radix/CPseudoInfo.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <vector>

using displaytest::GeometrySeries;
using displaytest::GeometryStudy;
using displaytest::GridWindow;
using displaytest::HeldKeys;

namespace {

class HistogramTest : public displaytest::InputTest {};

// A histogram window whose client area is exactly 800 x 300.
class Chart : public CHistogramWnd {
 public:
  Chart() {
    CreateEx(0, AfxRegisterWndClass(0), "Histogram", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 300), nullptr,
             8880);
  }
  ~Chart() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  CPoint BarCentre(int index) {
    HistogramBin bin;
    GetBinAt(index, bin);
    const int shift = (GetLastDrawnIndex() > 0 ? GetScrollOffset() : 0) * GetBarWidth();
    return CPoint(bin.bar.left + GetBarWidth() / 2 - shift, bin.bar.bottom - 1);
  }
  void Paint() {
    Invalidate(FALSE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW);
  }
};

// A drag over the bars from one to another with keys held.
void DragBars(Chart& h, int from, int to, std::vector<UINT> keys) {
  ui::test::ResetInput();
  HeldKeys held(std::move(keys));
  ui::test::MouseDown(h.m_hWnd, h.BarCentre(from));
  ui::test::MouseMove(h.m_hWnd, h.BarCentre(to));
  ui::test::MouseUp(h.m_hWnd, h.BarCentre(to));
}

std::vector<int> Values(const CHistogramWnd& h, std::vector<unsigned>* counts = nullptr) {
  std::vector<int> out;
  for (int i = 0; i < h.GetBinCount(); ++i) {
    HistogramBin bin;
    h.GetBinAt(i, bin);
    out.push_back(bin.value);
    if (counts) counts->push_back(bin.count);
  }
  return out;
}

TEST(HistogramBins, CountedSortedAndFound) {
  CHistogramWnd h;
  EXPECT_EQ(-1, h.GetModeIndex());
  EXPECT_FLOAT_EQ(100.0f, h.GetScaleTop());
  EXPECT_EQ(0, h.m_selected.count);
  EXPECT_EQ(1, h.SetHistogramValues({5, 3, 5, 9, 3, 5}));
  std::vector<unsigned> counts;
  EXPECT_EQ((std::vector<int>{3, 5, 9}), Values(h, &counts));
  EXPECT_EQ((std::vector<unsigned>{2, 3, 1}), counts);
  EXPECT_EQ(6u, h.GetTotal());
  EXPECT_EQ(3u, h.GetLargestCount());
  EXPECT_EQ(1, h.GetModeIndex());

  struct Find {
    int value, result, index;
  };
  const Find finds[] = {{3, 0, 0}, {2, -1, 0}, {4, -1, 1}, {9, 0, 2}, {10, 1, -1}};
  for (const Find& f : finds) {
    int index = 99;
    EXPECT_EQ(f.result, h.FindBin(f.value, index)) << f.value;
    EXPECT_EQ(f.index, index) << f.value;
  }
  // A value inserted before the mode moves it; a tie keeps the earlier mode.
  EXPECT_EQ(0, h.AddHistogramValue(1));
  EXPECT_EQ(2, h.GetModeIndex());
  h.AddHistogramValue(9);
  h.AddHistogramValue(9);
  EXPECT_EQ(2, h.GetModeIndex());
  HistogramBin bin;
  EXPECT_EQ(0, h.GetBinAt(-1, bin));
  EXPECT_EQ(0, h.GetBinAt(4, bin));
  EXPECT_EQ(0, h.SetBinAt(4, bin));
  EXPECT_EQ(1, h.GetBinAt(0, bin));
  EXPECT_EQ(1, bin.value);
  EXPECT_EQ(1u, bin.count);
  EXPECT_EQ(1, bin.low);
  EXPECT_EQ(1, bin.high);
  EXPECT_TRUE(bin.bar.IsRectEmpty());
}

TEST_F(HistogramTest, LayoutOfTheBarsAndTheStatusLine) {
  Chart h;
  h.SetHistogramValues({5, 3, 5, 9, 3, 5});
  EXPECT_EQ(CRect(60, 10, 790, 220), h.GetChartRect());
  EXPECT_EQ(CRect(15, 10, 60, 220), h.GetLabelRect());
  EXPECT_EQ(CRect(60, 220, 800, 300), h.GetTextRect());
  EXPECT_FLOAT_EQ(50.0f, h.GetScaleTop());  // ceil(3 x 100 / 6)
  EXPECT_EQ(10, h.GetBarWidth());
  struct Bar {
    int left, top;
  };
  const Bar bars[] = {{60, 80}, {70, 10}, {80, 150}};  // heights 210 x count x 100 / 6 / 50
  for (int i = 0; i < 3; ++i) {
    HistogramBin bin;
    h.GetBinAt(i, bin);
    EXPECT_EQ(CRect(bars[i].left, bars[i].top, bars[i].left + 10, 220), bin.bar) << i;
  }
  EXPECT_EQ(CString("总数:6  值(5)最多，数量:3 占总数50.00%"), h.GetStatusText());

  // All values equal: one bar to the top; no values: no bars and no status.
  h.SetHistogramValues({7, 7, 7});
  EXPECT_FLOAT_EQ(100.0f, h.GetScaleTop());
  HistogramBin only;
  h.GetBinAt(0, only);
  EXPECT_EQ(CRect(60, 10, 70, 220), only.bar);
  h.SetHistogramValues({});
  EXPECT_EQ(0, h.GetBinCount());
  EXPECT_EQ(CString(""), h.GetStatusText());
  EXPECT_FLOAT_EQ(100.0f, h.GetScaleTop());
  h.Paint();
  EXPECT_EQ(RGB(240, 240, 240), displaytest::Pixel(h, 400, 100));
  EXPECT_EQ(RGB(192, 192, 192), displaytest::Pixel(h, 5, 5));
}

TEST_F(HistogramTest, ManyValuesScrollIntoView) {
  Chart h;
  std::vector<int> values;
  for (int v = 0; v < 300; ++v) values.push_back(v);
  h.SetHistogramValues(values);
  EXPECT_EQ(3, h.GetBarWidth());
  h.Paint();
  // Bars whose centre lies right of the chart are not painted and cannot be hit.
  EXPECT_EQ(242, h.GetLastDrawnIndex());
  int index = -1;
  HistogramBin bin;
  EXPECT_EQ(0, h.HitTestBin(60 + 250 * 3 + 1, 215, index, bin));
  EXPECT_EQ(1, h.HitTestBin(60 + 100 * 3 + 1, 215, index, bin));
  EXPECT_EQ(100, index);
  // A drag to the left by 300 pixels brings 100 later bars in.
  ui::test::MouseDown(h.m_hWnd, POINT{500, 100});
  ui::test::MouseUp(h.m_hWnd, POINT{200, 100});
  EXPECT_EQ(100, h.GetScrollOffset());
  h.Paint();
  EXPECT_EQ(1, h.HitTestBin(60 + 150 * 3 + 1, 215, index, bin));
  EXPECT_EQ(250, index);
  EXPECT_EQ(250, bin.value);
  // The offset stops at the last bin, and at 0.
  ui::test::ResetInput();
  ui::test::MouseDown(h.m_hWnd, POINT{790, 100});
  ui::test::MouseUp(h.m_hWnd, POINT{0, 100});
  EXPECT_EQ(299, h.GetScrollOffset());
  ui::test::ResetInput();
  ui::test::MouseDown(h.m_hWnd, POINT{0, 100});
  ui::test::MouseUp(h.m_hWnd, POINT{790, 100});
  EXPECT_EQ(299 - 790 / 3, h.GetScrollOffset());
  ui::test::ResetInput();
  ui::test::MouseDown(h.m_hWnd, POINT{0, 100});
  ui::test::MouseUp(h.m_hWnd, POINT{790, 100});
  EXPECT_EQ(0, h.GetScrollOffset());
}

TEST_F(HistogramTest, ClickSelectsAndMarksTheValueRange) {
  Chart h;
  CPseudoInfo pseudo;
  h.m_pPseudoInfo = &pseudo;
  h.SetHistogramValues({5, 3, 5, 9, 3, 5});
  h.Paint();
  CPoint bar = h.BarCentre(1);
  ui::test::MouseMove(h.m_hWnd, bar);
  EXPECT_EQ(1, h.GetHoveredIndex());
  EXPECT_EQ(CString("当前值(5)，数量:3 占总数50.00%"), h.GetCurrentText());
  ui::test::MouseDown(h.m_hWnd, bar);
  ui::test::MouseUp(h.m_hWnd, bar);
  EXPECT_EQ(1, h.GetSelectedIndex());
  EXPECT_EQ(3u, h.m_selected.count);
  EXPECT_EQ(CString("选中值(5)，数量:3 占总数50.00% 值范围：5~5"), h.GetSelectionText());
  ASSERT_EQ(1u, pseudo.m_arrItems.size());
  EXPECT_EQ(CString("5"), pseudo.m_arrItems[0].strName);
  EXPECT_EQ(5, pseudo.m_arrItems[0].nLow);
  EXPECT_EQ(5, pseudo.m_arrItems[0].nHigh);
  EXPECT_EQ(RGB(255, 0, 0), pseudo.m_arrItems[0].color);
  h.Paint();
  EXPECT_EQ(RGB(255, 0, 0), displaytest::Pixel(h, bar.x, bar.y));
  EXPECT_EQ(RGB(0, 150, 0), displaytest::Pixel(h, h.BarCentre(0).x, 215));
  EXPECT_EQ(RGB(0, 150, 0), displaytest::Pixel(h, h.BarCentre(2).x, 215));  // by the bin's parity

  // A click outside every bar keeps the selection and its text; the pointer text is cleared.
  ui::test::ResetInput();
  ui::test::MouseMove(h.m_hWnd, POINT{600, 50});
  EXPECT_EQ(CString(""), h.GetCurrentText());
  EXPECT_EQ(-1, h.GetHoveredIndex());
  ui::test::Click(h.m_hWnd, POINT{600, 50});
  EXPECT_EQ(1, h.GetSelectedIndex());
  EXPECT_EQ(CString("选中值(5)，数量:3 占总数50.00% 值范围：5~5"), h.GetSelectionText());

  // Closing hides the window and takes the marked ranges out of an image.
  CDicomImage image;
  h.m_pDicomImage = &image;
  h.SendMessage(WM_CLOSE);
  EXPECT_FALSE(h.IsWindowVisible());
  EXPECT_TRUE(h.GetSafeHwnd() != nullptr);
  EXPECT_TRUE(pseudo.m_arrItems.empty());
  // A new set of values starts from the reset state.
  h.SetHistogramValues({1, 2});
  EXPECT_EQ(-1, h.GetSelectedIndex());
  EXPECT_EQ(0u, h.m_selected.count);
  EXPECT_EQ(CString(""), h.GetSelectionText());
}

TEST_F(HistogramTest, ShiftRunsMergeAndDelete) {
  Chart h;
  CPseudoInfo pseudo;
  h.m_pPseudoInfo = &pseudo;
  // Values 10 (three times) and 11 merge into one bar of value floor(10.25 + 0.5) = 10.
  h.SetHistogramValues({10, 10, 10, 11, 20});
  h.Paint();
  {
    HeldKeys shift({VK_SHIFT});
    ui::test::MouseDown(h.m_hWnd, h.BarCentre(0));
    ui::test::MouseMove(h.m_hWnd, h.BarCentre(1));
    EXPECT_EQ(0, h.GetRangeAnchor());
    EXPECT_EQ(1, h.GetRangeEnd());
    ASSERT_EQ(1u, pseudo.m_arrItems.size());  // the run is marked while dragged
    EXPECT_EQ(10, pseudo.m_arrItems[0].nLow);
    EXPECT_EQ(11, pseudo.m_arrItems[0].nHigh);
    h.Paint();
    EXPECT_EQ(RGB(150, 0, 150), displaytest::Pixel(h, h.BarCentre(1).x, 215));
    ui::test::MouseUp(h.m_hWnd, h.BarCentre(1));
  }
  std::vector<unsigned> counts;
  EXPECT_EQ((std::vector<int>{10, 20}), Values(h, &counts));
  EXPECT_EQ((std::vector<unsigned>{4, 1}), counts);
  HistogramBin merged;
  h.GetBinAt(0, merged);
  EXPECT_EQ(10, merged.low);
  EXPECT_EQ(11, merged.high);
  EXPECT_EQ(5u, h.GetTotal());
  EXPECT_EQ(-1, h.GetRangeAnchor());
  EXPECT_EQ(-1, h.GetRangeEnd());

  // A merged bar that becomes the most frequent is named by the status line.
  h.SetHistogramValues({1, 1, 1, 5, 5, 6, 6});
  h.Paint();
  DragBars(h, 1, 2, {VK_SHIFT});
  EXPECT_EQ(1, h.GetModeIndex());
  EXPECT_EQ(CString("总数:7  值(6)最多，数量:4 占总数57.14%"), h.GetStatusText());

  // The mode follows its bar when bars before it merge.
  h.SetHistogramValues({2, 4, 6, 6, 6});
  h.Paint();
  DragBars(h, 0, 1, {VK_SHIFT});
  EXPECT_EQ((std::vector<int>{3, 6}), Values(h));
  EXPECT_EQ(CString("总数:5  值(6)最多，数量:3 占总数60.00%"), h.GetStatusText());

  // Deleting keeps the total: the remaining percentages do not change.
  h.SetHistogramValues({1, 1, 2, 3, 3, 3});
  h.Paint();
  DragBars(h, 0, 1, {VK_SHIFT, VK_CONTROL});
  EXPECT_EQ((std::vector<int>{3}), Values(h));
  EXPECT_EQ(6u, h.GetTotal());
  EXPECT_EQ(CString("总数:6  值(3)最多，数量:3 占总数50.00%"), h.GetStatusText());
  HistogramBin left;
  h.GetBinAt(0, left);
  EXPECT_EQ(10, left.bar.top);  // still half of all values: the top of a chart scaled to 50 %
  // Deleting the most frequent bar names the largest one left.
  h.SetHistogramValues({1, 1, 2, 3, 3, 3});
  h.Paint();
  DragBars(h, 2, 2, {VK_SHIFT, VK_CONTROL});
  EXPECT_EQ((std::vector<int>{1, 2}), Values(h));
  EXPECT_EQ(CString("总数:6  值(1)最多，数量:2 占总数33.33%"), h.GetStatusText());

  // Without a run nothing merges or goes.
  EXPECT_EQ(0, h.MergeRange());
  EXPECT_EQ(0, h.DeleteRange());
}

// 64 x 64 pixels of 100; a square of 500 from (20, 20) to (39, 39) with 900 from (27, 27) to (31, 31).
GeometrySeries Squares() {
  GeometrySeries s = displaytest::Axial(1, 1);
  s.values.assign(64 * 64, 100);
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 40; ++x)
      s.values[size_t(y * 64 + x)] = (x >= 27 && x <= 31 && y >= 27 && y <= 31) ? 900 : 500;
  return s;
}

TEST_F(HistogramTest, RegionStatisticsOfASyntheticImage) {
  GeometryStudy data({Squares()});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 400, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CDicomImage* image = view->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(900, image->GetPixelValue(29, 29));
  COverLayManager* manager = view->GetOverLayManager(1);
  ASSERT_NE(nullptr, manager);
  std::unique_ptr<COverLay> made = COverLay::Create(OVERLAY_REGION, 3);
  made->m_points = {CPoint(20, 20), CPoint(39, 39)};
  COverLay* rectangle = manager->Add(std::move(made));

  // Shift on a selected region: the histogram of its pixels.
  window.grid.ShowHistogram(rectangle, view, CPoint(200, 200));
  CHistogramWnd& h = window.grid.GetHistogramWnd();
  ASSERT_TRUE(h.GetSafeHwnd() != nullptr);
  EXPECT_TRUE(h.IsWindowVisible());
  std::vector<unsigned> counts;
  EXPECT_EQ((std::vector<int>{500, 900}), Values(h, &counts));
  EXPECT_EQ((std::vector<unsigned>{375, 25}), counts);
  EXPECT_EQ(CString("总数:400  值(500)最多，数量:375 占总数93.75%"), h.GetStatusText());
  CPseudoInfo* pseudo = image->GetPseudoInfo();
  ASSERT_NE(nullptr, pseudo);
  EXPECT_EQ(pseudo, h.m_pPseudoInfo);
  EXPECT_EQ(view, h.m_pView);

  // Ctrl with the bar of 900 selected grows the region of that value from the point.
  ASSERT_TRUE(h.GetBinAt(1, h.m_selected));
  const CPoint at = image->ImagePtToClientPt(CPoint(29, 29), view->GetImageParam());
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.ShowHistogram(rectangle, view, at);
  }
  EXPECT_EQ(25, pseudo->GetArea());
  EXPECT_EQ(20, pseudo->GetMaxPartPerimeter());
  EXPECT_EQ(CString("绿色区域面积:25.0点(约400.000平方毫米) 其中最大区域: 面积为25.0点(约400.000平方毫米) "
                    ",周长为20.0点(约80.000毫米)"),
            h.GetRegionText());
  // Without a selected bar the neighbourhood of the point decides: the 7 x 7 pixels around
  // (22, 22) hold 36 of 500 and 13 of 100; their mean 393 with the tolerance 107 grows over the
  // square of 500 (less the 900 inside, already grown).
  h.m_selected.count = 0;
  const CPoint corner = image->ImagePtToClientPt(CPoint(22, 22), view->GetImageParam());
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.ShowHistogram(rectangle, view, corner);
  }
  EXPECT_EQ(400, pseudo->GetArea());
  // Alt undoes one step of growing at a time.
  {
    HeldKeys alt({VK_MENU});
    window.grid.ShowHistogram(rectangle, view, corner);
  }
  EXPECT_EQ(25, pseudo->GetArea());

  // The window as a user sees it: a bar selected, another under the pointer, the region line.
  h.UpdateWindow();
  ui::test::ResetInput();
  CRect client;
  h.GetClientRect(&client);
  ASSERT_GT(client.Height(), 150);
  HistogramBin first;
  h.GetBinAt(0, first);
  ui::test::Click(h.m_hWnd, POINT{first.bar.left + 2, first.bar.bottom - 2});
  HistogramBin second;
  h.GetBinAt(1, second);
  ui::test::MouseMove(h.m_hWnd, POINT{second.bar.left + 2, second.bar.bottom - 2});
  EXPECT_EQ(CString("选中值(500)，数量:375 占总数93.75% 值范围：500~500"), h.GetSelectionText());
  EXPECT_EQ(CString("当前值(900)，数量:25 占总数6.25%"), h.GetCurrentText());
  h.Invalidate(FALSE);
  ::RedrawWindow(h.m_hWnd, nullptr, nullptr, RDW_UPDATENOW);
  ui::WriteWindowPng(h.m_hWnd, "histogram.png");
  EXPECT_TRUE(displaytest::HasColour(h, h.GetTextRect(), RGB(0, 180, 0)));
  EXPECT_TRUE(displaytest::HasColour(h, h.GetTextRect(), RGB(255, 0, 0)));

  // Once the view shows another image the histogram marks nothing in the old one.
  ASSERT_FALSE(pseudo->m_arrItems.empty());
  pseudo->m_arrItems.clear();
  view->SetStoreImage(nullptr);
  ui::test::ResetInput();
  ui::test::Click(h.m_hWnd, POINT{second.bar.left + 2, second.bar.bottom - 2});
  EXPECT_TRUE(pseudo->m_arrItems.empty());
  EXPECT_EQ(CString(""), h.GetRegionText());

  // A grid without study forgets the image.
  window.grid.SetStoreStudy(nullptr);
  EXPECT_EQ(nullptr, h.m_pPseudoInfo);
  EXPECT_EQ(nullptr, h.m_pView);
}

}  // namespace
