// The linked behaviours of a grid: which images give localizer lines to which views in each
// localizer mode, linked paging by slice location and by index, the volume position of a
// reconstruction, hand ordering of series slots, select and print marks, the lines of
// "ImageMark.txt", and the requests to the store and the host.
#include "DisplayTestSupport.h"
#include "GeometryStudy.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using displaytest::GeometrySeries;
using displaytest::GeometryStudy;
using displaytest::GridWindow;
using displaytest::HeldKeys;

namespace {

std::vector<CString> g_commands;
int RecordCommands(CString commands, CWnd*) {
  g_commands.push_back(commands);
  return 1;
}

class LinkedViewsTest : public displaytest::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    g_commands.clear();
    COpticFrame::SetDoFunsHandler(&RecordCommands);
  }
  void TearDown() override {
    COpticFrame::SetDoFunsHandler(nullptr);
    InputTest::TearDown();
  }
};

struct Lines {
  std::vector<CRect> lines;
  std::vector<COLORREF> colours;
};

Lines LinesOf(COptic* view) {
  Lines out;
  if (CDicomImage* image = view->GetDicomImage(0)) image->GetLocalizerLines(out.lines, out.colours);
  return out;
}

int CountColour(const Lines& l, COLORREF colour) {
  int n = 0;
  for (COLORREF c : l.colours) n += c == colour;
  return n;
}

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);

TEST_F(LinkedViewsTest, LocalizerSourcesOfEachMode) {
  // An axial series of 5, a sagittal series of 5, an axial series of one slice at z = 0.
  GeometryStudy data({displaytest::Axial(1, 5), displaytest::Sagittal(2, 5), displaytest::Axial(3, 1)});
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(3, data.study->GetSeriesCount());
  GridWindow window(600, 200, "STANDARD\\3,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* axial = window.grid.GetShowViewerByIndex(0);
  COptic* sagittal = window.grid.GetShowViewerByIndex(1);
  COptic* single = window.grid.GetShowViewerByIndex(2);
  axial->SetShowImageIndex(2);  // z = 10
  window.grid.DoSetViewActive(axial);
  sagittal->GetImageParam()->m_nShowLocalizer = 1;

  struct Case {
    int mode;
    int total, red, green;
  };
  // Parallel planes (the sagittal series' own images) give no line.
  const Case cases[] = {
      {1, 2, 2, 0},  // the shown images of the two axial views
      {2, 4, 2, 2},  // and the first and last of the five; the single slice adds only itself
      {3, 6, 2, 2},  // every image: the three others of the five in the default colour
      {4, 1, 1, 0},  // only the active view's image
  };
  for (const Case& c : cases) {
    window.grid.SetLocalizerMode(c.mode);
    window.grid.SetIsNeedLocalizer(1);
    if (c.mode != 4) sagittal->GetImageParam()->m_nShowLocalizer = 1;
    EXPECT_EQ(1, COpticFrame::DoMakeLocalizer(&window.grid)) << c.mode;
    Lines l = LinesOf(sagittal);
    EXPECT_EQ(c.total, int(l.lines.size())) << c.mode;
    EXPECT_EQ(c.red, CountColour(l, kRed)) << c.mode;
    EXPECT_EQ(c.green, CountColour(l, kGreen)) << c.mode;
  }
  // Mode 4 switched the lines on for every other view and off for the active one.
  EXPECT_EQ(0, axial->GetImageParam()->m_nShowLocalizer);
  EXPECT_EQ(1, single->GetImageParam()->m_nShowLocalizer);
  EXPECT_EQ(0u, LinesOf(single).lines.size());  // parallel to the active axial slice

  // The red line of z = 10 on the sagittal slice: a row at (125 - 10) / 4 across the image.
  window.grid.SetLocalizerMode(1);
  window.grid.SetIsNeedLocalizer(1);
  COpticFrame::DoMakeLocalizer(&window.grid);
  Lines l = LinesOf(sagittal);
  bool found = false;
  for (size_t i = 0; i < l.lines.size(); ++i)
    if (l.lines[i].top == 29 && l.lines[i].bottom == 29 && l.lines[i].left == 0 && l.lines[i].right == 63)
      found = true;
  EXPECT_TRUE(found);
  axial->GetImageParam()->m_nShowLocalizer = 1;
  window.grid.SetIsNeedLocalizer(1);
  COpticFrame::DoMakeLocalizer(&window.grid);
  window.Paint();
  ui::WriteWindowPng(window.m_hWnd, "views-localizer.png");
  CRect sagittalRect;
  sagittal->GetClientRect(&sagittalRect);
  EXPECT_TRUE(displaytest::HasColour(*sagittal, sagittalRect, kRed, 40));

  // Without any view that wants lines the grid stops asking for them.
  for (COptic* v : {axial, sagittal, single}) v->GetImageParam()->m_nShowLocalizer = 0;
  window.grid.SetIsNeedLocalizer(1);
  COpticFrame::DoMakeLocalizer(&window.grid);
  EXPECT_EQ(0, window.grid.GetIsNeedLocalizer());

  // Image mode draws none.
  window.grid.SetViewMode(VqViewModeImage);
  EXPECT_EQ(0, COpticFrame::DoMakeLocalizer(&window.grid));
}

TEST_F(LinkedViewsTest, LocalizerSwitchOfTheActiveView) {
  GeometryStudy data({displaytest::Axial(1, 3), displaytest::Sagittal(2, 3)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* sagittal = window.grid.GetShowViewerByIndex(1);
  window.grid.DoSetViewActive(sagittal);
  EXPECT_EQ(0, window.grid.GetLocalizerDisplay());
  window.grid.SetLocalizerMode(1);
  window.grid.SetLocalizerDisplay(1);
  EXPECT_EQ(1, window.grid.GetLocalizerDisplay());
  EXPECT_EQ(1, int(LinesOf(sagittal).lines.size()));
  window.grid.SetLocalizerDisplay(0);  // toggles
  EXPECT_EQ(0, window.grid.GetLocalizerDisplay());
  // The switch operation of the views toggles it too and rebuilds the lines.
  window.grid.DoExecOperationFunction(IAT_ShowLocalizer, "", 0);
  EXPECT_EQ(1, window.grid.GetLocalizerDisplay());
}

// Two axial series over the same slices; the second one's positions are shifted by `shift` mm.
GeometryStudy* TwoStacks(double shift) {
  GeometrySeries first = displaytest::Axial(1, 6);
  GeometrySeries second = displaytest::Axial(2, 6);
  second.position = [shift](int i) { return "-125\\-125\\" + std::to_string(i * 5 + shift); };
  return new GeometryStudy({first, second});
}

void Page(COpticFrame& grid, COptic* view, const char* text) {
  CParamViewOperation source;
  source.pFrame = &grid;
  source.pView = view;
  source.nEvent = -1;
  CParamImageOperation record;
  record.pSource = &source;
  record.strParam = text;
  COpticFrame::OpImageChange(&record);
}

TEST_F(LinkedViewsTest, LinkedPagingByLocationAndByIndex) {
  struct Case {
    double shift;
    int mode;
    const char* step;
    int other;  // index of the second view after the first moved from 0 to 1, then by step
  };
  const Case cases[] = {
      {0, 1, "3", 4},  // same location
      {2, 1, "3", 0},  // 2 mm away: not the same location
      {2, 2, "3", 4},  // within 0.4 x 5 mm
      {0, 3, "2", 3},  // same index
      {0, 4, "2", 4},  // its own index (from 1) plus each step
      {0, 0, "3", 0},  // no linked paging
  };
  for (const Case& c : cases) {
    std::unique_ptr<GeometryStudy> data(TwoStacks(c.shift));
    ASSERT_NE(nullptr, data->study);
    GridWindow window(400, 200, "STANDARD\\2,1");
    window.grid.SetStoreStudy(data->study);
    window.Paint();
    window.grid.SetImageChangeRelateMode(c.mode);
    COptic* first = window.grid.GetShowViewerByIndex(0);
    COptic* second = window.grid.GetShowViewerByIndex(1);
    second->SetShowImageIndex(c.mode == 4 ? 1 : 0);
    Page(window.grid, first, "1");
    Page(window.grid, first, c.step);
    EXPECT_EQ(1 + atoi(c.step), first->GetShowImageIndex()) << c.mode << " " << c.shift;
    EXPECT_EQ(c.other, second->GetShowImageIndex()) << c.mode << " " << c.shift;
    EXPECT_EQ(nullptr, window.grid.GetPendingChangeView());
  }
}

TEST_F(LinkedViewsTest, LinkedPagingFollowsTheRelateMode) {
  std::unique_ptr<GeometryStudy> data(TwoStacks(0));
  ASSERT_NE(nullptr, data->study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data->study);
  window.Paint();
  window.grid.SetImageChangeRelateMode(3);
  COptic* first = window.grid.GetShowViewerByIndex(0);
  COptic* second = window.grid.GetShowViewerByIndex(1);
  window.grid.SetOpRelateMode(2);  // selected views only
  Page(window.grid, first, "2");
  EXPECT_EQ(0, second->GetShowImageIndex());
  second->SetIsVqViewSelect(1);
  Page(window.grid, first, "1");
  EXPECT_EQ(3, second->GetShowImageIndex());
  window.grid.SetOpRelateMode(4);  // same column: the other view is in another one
  Page(window.grid, first, "1");
  EXPECT_EQ(3, second->GetShowImageIndex());
  window.grid.SetOpRelateMode(3);  // same row
  Page(window.grid, first, "1");
  EXPECT_EQ(5, second->GetShowImageIndex());
}

TEST_F(LinkedViewsTest, ProjectionPointShowsTheNearestSliceOfTheOtherViews) {
  GeometryStudy data({displaytest::Axial(1, 5), displaytest::Sagittal(2, 5)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* axial = window.grid.GetShowViewerByIndex(0);
  COptic* sagittal = window.grid.GetShowViewerByIndex(1);
  CDicomImage* image = sagittal->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  // Row 27 of the sagittal slice lies at z = 125 - 4 x 27 = 17: the axial slice at 15 is nearest.
  const CPoint client = image->ImagePtToClientPt(CPoint(30, 27), sagittal->GetImageParam());
  window.grid.SetProjectPoint(sagittal, client);
  EXPECT_EQ(3, axial->GetShowImageIndex());
  CDicomImage* shown = axial->GetDicomImage(0);
  ASSERT_NE(nullptr, shown);
  // The point lands on the sagittal plane's column of the axial image (x = -85: column 10).
  const CPoint back = shown->ClientPtToImagePt(axial->GetProjectPoint(), axial->GetImageParam());
  EXPECT_NEAR(10, back.x, 1);
  // A point off the view hides it everywhere.
  window.grid.SetProjectPoint(sagittal, CPoint(-1, -1));
  EXPECT_EQ(CPoint(-1, -1), axial->GetProjectPoint());
  EXPECT_EQ(CPoint(-1, -1), sagittal->GetProjectPoint());
}

TEST_F(LinkedViewsTest, SliceOfAResliceSeriesForAVoxel) {
  GeometryStudy data({displaytest::Axial(1, 10)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CStoreSeries* series = view->GetStoreSeries();
  ASSERT_NE(nullptr, series);
  struct Case {
    const char* axis;
    int patDir;
    int index;  // shown afterwards (-1: unchanged)
    CPoint point;
  };
  // The voxel (2, 3, 4) of a volume of ten slices.
  const Case cases[] = {
      {"Z", 0, 4, CPoint(2, 3)},  {"ZZ", 1, 5, CPoint(2, 3)}, {"Z", 1, 5, CPoint(2, 3)},
      {"Y", 0, 3, CPoint(2, 4)},  {"YY", 0, 4, CPoint(2, 3)}, {"X", 0, 2, CPoint(3, 4)},
      {"XX", 0, 3, CPoint(4, 2)}, {"", 0, -1, CPoint(9, 9)},
  };
  for (const Case& c : cases) {
    series->SetAxisName(c.axis);
    series->SetPatDir(c.patDir);
    view->SetShowImageIndex(9);
    CPoint point(9, 9);
    EXPECT_EQ(0.0f, view->SetProjectPoint(2, 3, 4, point)) << c.axis;
    EXPECT_EQ(c.index < 0 ? 9 : c.index, view->GetShowImageIndex()) << c.axis;
    EXPECT_EQ(c.point, point) << c.axis;
  }
  // Slices outside the series leave the view as it is.
  series->SetAxisName("Z");
  series->SetPatDir(0);
  CPoint point;
  view->SetProjectPoint(2, 3, 40, point);
  EXPECT_EQ(9, view->GetShowImageIndex());
  series->SetAxisName("");
}

TEST_F(LinkedViewsTest, LinesAndLinkedPagingWaitForImagesStillComing) {
  std::unique_ptr<GeometryStudy> data(TwoStacks(0));
  ASSERT_NE(nullptr, data->study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data->study);
  window.Paint();
  COptic* first = window.grid.GetShowViewerByIndex(0);
  COptic* second = window.grid.GetShowViewerByIndex(1);

  // Linked paging from a view whose image is not there yet is retried by timer 100.
  window.grid.SetImageChangeRelateMode(3);
  CStoreImage* shown = first->GetStoreImage();
  first->SetStoreImage(nullptr);
  EXPECT_EQ(0, COpticFrame::DoImageChangeRelate(&window.grid, first, 0, -1));
  EXPECT_EQ(first, window.grid.GetPendingChangeView());
  first->SetStoreImage(shown);
  first->SetShowImageIndex(4);
  base::TestClock::Advance(20);  // (window timers run at 10 ms at the least)
  ui::test::PumpMessages();
  EXPECT_EQ(nullptr, window.grid.GetPendingChangeView());
  EXPECT_EQ(4, second->GetShowImageIndex());
}

TEST_F(LinkedViewsTest, LocalizerLinesWaitForAnImageStillComing) {
  GeometryStudy data({displaytest::Axial(1, 3), displaytest::Sagittal(2, 3)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* axial = window.grid.GetShowViewerByIndex(0);
  COptic* sagittal = window.grid.GetShowViewerByIndex(1);
  window.grid.SetLocalizerMode(1);
  sagittal->GetImageParam()->m_nShowLocalizer = 1;
  window.grid.SetIsNeedLocalizer(1);
  axial->SetDecodeHere(0);  // its image is not decoded yet
  EXPECT_EQ(0, COpticFrame::DoMakeLocalizer(&window.grid));
  EXPECT_EQ(0u, LinesOf(sagittal).lines.size());
  axial->SetDecodeHere(1);
  base::TestClock::Advance(100);  // timer 200 retries after 80 ms
  ui::test::PumpMessages();
  EXPECT_EQ(1u, LinesOf(sagittal).lines.size());
}

TEST(LinkedViews, VolumePositionOfAReconstruction) {
  struct Case {
    const char* axis;
    int index, count, patDir;
    int result, x, y, z;
  };
  const CPoint pt(10, 20);
  const Case cases[] = {
      {"ZZ", 7, 100, 1, 1, 92, 10, 20}, {"ZZ", 7, 100, 0, 1, 7, 10, 20}, {"Z", 7, 100, 1, 1, 10, 20, 92},
      {"AZ", 7, 100, 0, 1, 10, 20, 7},  {"Y", 7, 100, 1, 1, 10, 7, 20},  {"YY", 7, 100, 1, 1, 10, 7, 20},
      {"X", 7, 100, 1, 1, 7, 10, 20},   {"XX", 7, 100, 1, 1, 7, 10, 20}, {"I", 7, 100, 0, -1, 0, 0, 0},
      {"", 7, 100, 0, 0, 0, 0, 0},      {"W", 7, 100, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int x = 0, y = 0, z = 0;
    EXPECT_EQ(c.result, COpticFrame::GetVolumePosition(c.axis, c.index, c.count, c.patDir, pt, x, y, z))
        << c.axis;
    if (c.result == 1) {
      EXPECT_EQ(c.x, x) << c.axis;
      EXPECT_EQ(c.y, y) << c.axis;
      EXPECT_EQ(c.z, z) << c.axis;
    }
  }
  // A point above the image puts a negative third coordinate: no position.
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(0, COpticFrame::GetVolumePosition("Y", 3, 10, 0, CPoint(5, -1), x, y, z));
}

TEST_F(LinkedViewsTest, HandOrderingOfSeriesSlots) {
  std::vector<GeometrySeries> list;
  for (int s = 1; s <= 5; ++s) list.push_back(displaytest::Axial(s, 1));
  GeometryStudy data(list);
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(5, data.study->GetSeriesCount());
  GridWindow window(600, 400, "STANDARD\\3,2");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  std::vector<CStoreSeries*> before;
  for (int i = 0; i < 5; ++i) before.push_back(window.grid.GetViewSeries(i)->pSeries);

  window.grid.SetIsSeriesOrderMode(1);
  EXPECT_EQ(1, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(1, window.grid.GetIsImageSelectMode());
  EXPECT_EQ(1, window.grid.GetNextOrderNumber());
  ui::test::Click(window.grid.GetShowViewerByIndex(3)->m_hWnd, POINT{100, 60});
  ui::test::ResetInput();
  ui::test::Click(window.grid.GetShowViewerByIndex(1)->m_hWnd, POINT{100, 60});
  EXPECT_EQ(1, window.grid.GetViewSeries(3)->nOrder);
  EXPECT_EQ(2, window.grid.GetViewSeries(1)->nOrder);
  EXPECT_EQ(3, window.grid.GetNextOrderNumber());

  // A right press ends the ordering: numbered slots first, then the others in their order.
  ui::test::ResetInput();
  ui::test::Click(window.grid.GetShowViewerByIndex(0)->m_hWnd, POINT{100, 60}, ui::test::kRight);
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(0, window.grid.GetIsImageSelectMode());
  const int order[] = {3, 1, 0, 2, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(before[size_t(order[i])], window.grid.GetViewSeries(i)->pSeries) << i;
    EXPECT_EQ(-1, window.grid.GetViewSeries(i)->nOrder);
  }
  EXPECT_EQ(before[3], window.grid.GetShowViewerByIndex(0)->GetStoreSeries());
  EXPECT_NE(g_commands.end(), std::find(g_commands.begin(), g_commands.end(), CString("0,3")));

  // Ending without numbers moves nothing and tells no one.
  g_commands.clear();
  window.grid.SetIsSeriesOrderMode(1);
  window.grid.SetIsSeriesOrderMode(0);
  EXPECT_EQ(before[3], window.grid.GetViewSeries(0)->pSeries);
  EXPECT_EQ(g_commands.end(), std::find(g_commands.begin(), g_commands.end(), CString("0,3")));

  // Ctrl toggles the image select mode instead; Shift sorts at once and leaves ordering off.
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.SetIsSeriesOrderMode(1);
  }
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(1, window.grid.GetIsImageSelectMode());
  window.grid.SetIsImageSelectMode(0);
  {
    HeldKeys shift({VK_SHIFT});
    window.grid.SetIsSeriesOrderMode(1);
  }
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
}

TEST_F(LinkedViewsTest, ImageModeOrderingNeedsReportImagesOfOneSeries) {
  GeometryStudy data({displaytest::Axial(1, 3), displaytest::Axial(2, 1)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(600, 200, "STANDARD\\3,1");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  window.grid.DoSetViewActive(window.grid.GetShowViewerByIndex(0));
  // Without report images the study is sorted at once.
  window.grid.SetIsSeriesOrderMode(1);
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
  // With them a study of two series is refused.
  std::vector<CStoreStudy::stFileInfo> records(size_t(data.study->GetImageCount()));
  for (int i = 0; i < data.study->GetImageCount(); ++i)
    data.study->GetImageAt(i)->SetFileInfo(&records[size_t(i)]);
  window.grid.SetIsSeriesOrderMode(1);
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(CString("暂不支持多序列图像排序"), window.grid.GetShowViewerByIndex(0)->GetTimerText());
  for (int i = 0; i < data.study->GetImageCount(); ++i) data.study->GetImageAt(i)->SetFileInfo(nullptr);
}

TEST_F(LinkedViewsTest, HandOrderingOfReportImages) {
  GeometryStudy data({displaytest::Axial(1, 3)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(600, 200, "STANDARD\\3,1");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  std::vector<CStoreStudy::stFileInfo> records(3);
  for (int i = 0; i < 3; ++i) data.study->GetImageAt(i)->SetFileInfo(&records[size_t(i)]);
  records[1].strImgRptIndex = "5";
  COptic* views[3];
  for (int i = 0; i < 3; ++i) views[i] = window.grid.GetShowViewerByIndex(i);
  window.grid.DoSetViewActive(views[0]);

  window.grid.SetIsSeriesOrderMode(1);
  EXPECT_EQ(1, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(CString("右击结束和保存排序"), views[0]->GetTimerText());
  EXPECT_EQ(1, window.grid.GetIsImageSelectMode());
  // With image select mode a press starts moving the image.
  ui::test::MouseDown(views[2]->m_hWnd, POINT{100, 60});
  EXPECT_EQ(CString("请拖到新位置"), views[2]->GetTimerText());
  EXPECT_EQ(views[2], data.manager.GetViewerLDownOptic());
  data.manager.SetViewerLDownOptic(nullptr);  // (dropped on itself it would move the image)
  ui::test::MouseUp(views[2]->m_hWnd, POINT{100, 60});
  // Without it presses number the images; Shift restarts at the image's own order text.
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.SetIsSeriesOrderMode(1);
  }
  EXPECT_EQ(0, window.grid.GetIsImageSelectMode());
  ui::test::ResetInput();
  ui::test::Click(views[2]->m_hWnd, POINT{100, 60});
  ui::test::ResetInput();
  ui::test::Click(views[0]->m_hWnd, POINT{100, 60});
  {
    HeldKeys shift({VK_SHIFT});
    ui::test::Click(views[1]->m_hWnd, POINT{100, 60});
  }
  EXPECT_EQ(2, records[0].nValue);
  EXPECT_EQ(5, records[1].nValue);
  EXPECT_EQ(1, records[2].nValue);

  // A right press in the print box marks the image; elsewhere it ends the ordering, which
  // writes the numbers into the order texts and tells the host of each image.
  ui::test::ResetInput();
  ui::test::Click(views[1]->m_hWnd, POINT{10, 190}, ui::test::kRight);
  EXPECT_EQ(1, records[1].nIsRptImg);
  EXPECT_EQ(1, window.grid.GetIsSeriesOrderMode());
  g_commands.clear();
  ui::test::ResetInput();
  ui::test::Click(views[1]->m_hWnd, POINT{100, 60}, ui::test::kRight);
  EXPECT_EQ(0, window.grid.GetIsSeriesOrderMode());
  EXPECT_EQ(CString("2"), records[0].strImgRptIndex);
  EXPECT_EQ(CString("5"), records[1].strImgRptIndex);
  EXPECT_EQ(CString("1"), records[2].strImgRptIndex);
  for (const auto& r : records) EXPECT_EQ(-1, r.nValue);
  int told = 0;
  for (const CString& c : g_commands) told += c.Left(4) == "117,";
  EXPECT_EQ(3, told);
  for (int i = 0; i < 3; ++i) data.study->GetImageAt(i)->SetFileInfo(nullptr);
}

TEST_F(LinkedViewsTest, SelectAndPrintMarks) {
  GeometryStudy data({displaytest::Axial(1, 4)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(800, 200, "STANDARD\\4,1");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  COptic* views[4];
  for (int i = 0; i < 4; ++i) views[i] = window.grid.GetShowViewerByIndex(i);
  auto marks = [&]() {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char('0' + data.study->GetImageAt(i)->GetSelectMark());
    return out;
  };
  EXPECT_EQ(-1, window.grid.SetImageSelectMark(nullptr));

  data.study->GetImageAt(2)->SetSelectMark(1);
  window.grid.DoSetViewActive(views[0]);                   // the select anchor
  EXPECT_EQ(0, window.grid.SetImageSelectMark(views[0]));  // a plain click toggles one image
  EXPECT_EQ("1010", marks());
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.SetImageSelectMark(views[1]);  // Ctrl: this one alone
  }
  EXPECT_EQ("0100", marks());
  {
    HeldKeys shift({VK_SHIFT});
    window.grid.SetImageSelectMark(views[3]);  // from the anchor (view 0) up to here
  }
  EXPECT_EQ("1111", marks());
  {
    HeldKeys both({VK_SHIFT, VK_CONTROL});
    window.grid.SetImageSelectMark(views[0]);  // this one off, every other one the opposite
  }
  EXPECT_EQ("0111", marks());
  {
    // The anchor moved to view 3; a Shift click there is the anchor itself.
    HeldKeys shift({VK_SHIFT});
    window.grid.SetImageSelectMark(views[3]);
  }
  EXPECT_EQ("0110", marks());

  // Print marks need the host's file information.
  EXPECT_EQ(-3, window.grid.SetImagePrintMark(views[0]));
  std::vector<CStoreStudy::stFileInfo> records(4);
  for (int i = 0; i < 4; ++i) data.study->GetImageAt(i)->SetFileInfo(&records[size_t(i)]);
  records[2].nIsRptImg = 1;
  EXPECT_EQ(0, window.grid.SetImagePrintMark(views[0]));
  EXPECT_EQ(1, records[0].nIsRptImg);
  EXPECT_EQ(1, records[2].nIsRptImg);
  {
    HeldKeys ctrl({VK_CONTROL});
    window.grid.SetImagePrintMark(views[1]);
  }
  EXPECT_EQ(0, records[0].nIsRptImg);
  EXPECT_EQ(1, records[1].nIsRptImg);
  EXPECT_EQ(0, records[2].nIsRptImg);
  for (int i = 0; i < 4; ++i) data.study->GetImageAt(i)->SetFileInfo(nullptr);
  window.grid.SetStoreStudy(nullptr);
  EXPECT_EQ(-2, window.grid.SetImageSelectMark(views[0]));
}

TEST(LinkedViews, ImageMarkLines) {
  struct Case {
    const char* line;
    const char* shown;
    const char* label;
    const char* value;
  };
  const Case cases[] = {
      {"Lesion 3", "Lesion", "Lesion", "3"},
      {"Cyst", "Cyst", "Cyst", ""},
      {" Cyst", " Cyst", " Cyst", ""},
      {"", " ", "", ""},
      {"Left lower 12", "Left lower", "Left lower", "12"},
      {"Nodule ", "Nodule", "Nodule", ""},
      {"结节 2", "结节", "结节", "2"},
  };
  for (const Case& c : cases) {
    CString shown, label, value;
    COpticFrame::ParseImageMarkLine(c.line, shown, label, value);
    EXPECT_EQ(CString(c.shown), shown) << c.line;
    EXPECT_EQ(CString(c.label), label) << c.line;
    EXPECT_EQ(CString(c.value), value) << c.line;
  }
}

TEST_F(LinkedViewsTest, MarkMenuWithoutFileIsEmptyAndOpensNothing) {
  GeometryStudy data({displaytest::Axial(1, 1)});
  ASSERT_NE(nullptr, data.study);
  COpticFrame::SetModuleDir(data.folder.path().c_str());  // no ImageMark.txt there
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  COverLay mark(OVERLAY_MARK, 1);
  mark.m_nID = 1;
  window.grid.ShowMarkMenu(view, &mark, CPoint(10, 10));
  EXPECT_EQ(0u, ui::test::ShownMenus().size());
  EXPECT_EQ(-1, window.grid.GetMarkTarget());
  EXPECT_EQ(0, window.grid.OnMarkMenu(0));
  COpticFrame::SetModuleDir("");
}

TEST_F(LinkedViewsTest, BookAndComparisonRequests) {
  GeometryStudy data({displaytest::Axial(1, 3), displaytest::Axial(2, 2)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CString image, series;
  image.Format("130,%lu", (unsigned long)reinterpret_cast<uintptr_t>(view->GetStoreImage()));
  series.Format("130,0,%lu", (unsigned long)reinterpret_cast<uintptr_t>(view->GetStoreSeries()));
  EXPECT_EQ(2, COpticFrame::DoAddBookImage(&window.grid, view));
  {
    HeldKeys shift({VK_SHIFT});
    EXPECT_EQ(1, COpticFrame::DoAddBookImage(&window.grid, view));
  }
  std::vector<CString> book;
  for (const CString& c : g_commands)
    if (c.Left(4) == "130,") book.push_back(c);
  ASSERT_EQ(2u, book.size());
  EXPECT_EQ(image, book[0]);
  EXPECT_EQ(series, book[1]);
  EXPECT_EQ(0, COpticFrame::DoAddBookImage(&window.grid, nullptr));

  // A view's series goes to the store's comparison study.
  EXPECT_EQ(1, COpticFrame::DoAddCompare(&window.grid, view, nullptr, 0));
  EXPECT_EQ(1, data.manager.GetStudyCompare()->GetSeriesCount());
  // While a teaching panel runs the request is ignored.
  COpticFrame::SetTeachingPanelProbe([](CWnd*) { return 1; });
  EXPECT_EQ(0, COpticFrame::DoAddCompare(&window.grid, window.grid.GetShowViewerByIndex(1), nullptr, 0));
  COpticFrame::SetTeachingPanelProbe(nullptr);
  EXPECT_EQ(1, data.manager.GetStudyCompare()->GetSeriesCount());
}

}  // namespace
