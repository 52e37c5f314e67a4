// The image operations of a grid: the window, zoom and pan maths (drags with their modifier
// keys, parameter texts, relative and absolute replays), the image-change parameter grammar, the
// switches on views without image, and the overlay flows that end a drawing or open the mark
// menu.
#include "DisplayTestSupport.h"
#include "GeometryStudy.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <base/File.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <ui/UiTest.h>

#include <string>
#include <vector>

using displaytest::GeometrySeries;
using displaytest::GeometryStudy;
using displaytest::GridWindow;
using displaytest::HeldKeys;

namespace {

// Tests call the static COpticFrame operations directly with a hand-built record, or send mouse
// events to a view's window and let the grid dispatch them. In both cases the results are read
// back from the view's CImageParam, the grid's show indices, the overlay manager or the record
// itself. Each test declares its study before its window, so the grid is destroyed before the
// study it shows. Tests that set window, zoom or pan values paint once first, because the first
// paint fits the parameters.
class OperationsTest : public displaytest::InputTest {};

// One input of the view as the dispatch hands it to an operation.
struct Input {
  // The record points at this member, so a copied Input would still refer to the view of the
  // object it was copied from. Both have to stay alive while an operation runs.
  CParamViewOperation view;
  CParamImageOperation record;
  Input(COpticFrame* frame, COptic* target, int phase, int dx = 0, int dy = 0, CString parameter = "") {
    view.pFrame = frame;
    view.pView = target;
    view.nEvent = -1;
    record.pSource = &view;
    // The tests use phase 1 for a press or a parameter text, 2 for a drag, 3 for a release, 0 for
    // the wheel and image-change texts, and -1 for a replay.
    record.nPhase = phase;
    record.dx = dx;
    record.dy = dy;
    record.strParam = parameter;
  }
};

// One series of 512 x 512 images whose values run from 0 to 4095.
GeometrySeries WideRange(int series, int slices, uint16_t size) {
  GeometrySeries s = displaytest::Axial(series, slices);
  s.size = size;
  s.values.assign(size_t(size) * size, 0);
  // Values wrap after 4096 samples: a 64 x 64 image holds each value from 0 to 4095 once, a 512 x
  // 512 image 64 times. A side below 64 would not reach 4095, and the range would shrink.
  for (size_t i = 0; i < s.values.size(); ++i) s.values[i] = int32_t(i % 4096);
  return s;
}

// Without a key, 10 pixels right at step 2 add 20 to the width and 5 pixels up add 10 to the
// centre. Ctrl doubles both amounts, Shift halves them, and the two together multiply them by
// eight, giving 160 and 80.
TEST_F(OperationsTest, WindowDragStepsAndModifierKeys) {
  GeometryStudy data({WideRange(1, 1, 64), WideRange(2, 1, 64)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(512, 256, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  ASSERT_NE(nullptr, view->GetImageParam());
  window.Paint();  // the first paint fits the new parameters
  struct Case {
    std::vector<UINT> keys;
    int width, centre;
  };
  // 10 right and 5 up with step 2.
  const Case cases[] = {
      {{}, 20, 10},    {{VK_CONTROL}, 40, 20}, {{VK_SHIFT}, 10, 5}, {{VK_SHIFT, VK_CONTROL}, 160, 80},
      {{0x5B}, 0, 10},  // the left Windows key keeps the width
      {{0x5C}, 20, 0},  // the right one keeps the centre
  };
  // A fixed step keeps the expected numbers independent of the image. With 0 the step would come
  // from the pixel range, as the next test shows.
  window.grid.SetBaseWLStep(2);
  for (const Case& c : cases) {
    CImageParam* p = view->GetImageParam();
    // Each row starts again from centre 100 and width 300, since the checks below add the row's
    // amounts to those values.
    p->m_nWindowMode = 0;
    p->m_nWindowCenter = 100;
    p->m_nWindowWidth = 300;
    // Declared before the call and local to the loop body, so the keys of one row do not reach the
    // next.
    HeldKeys held(c.keys);
    Input in(&window.grid, view, 2, 10, -5);
    EXPECT_EQ(1, COpticFrame::OpImageWLAdjust(&in.record));
    EXPECT_EQ(300 + c.width, p->m_nWindowWidth) << c.keys.size();
    EXPECT_EQ(100 + c.centre, p->m_nWindowCenter) << c.keys.size();
  }
  // A press or a release changes nothing.
  Input press(&window.grid, view, 1, 10, -5);
  EXPECT_EQ(0, COpticFrame::OpImageWLAdjust(&press.record));

  // In the second layer the drag moves the second window and is replayed as such.
  CImageParam* p = view->GetImageParam();
  // From centre 40 and width 80 the same drag at step 2 gives 40 + 10 = 50 and 80 + 20 = 100.
  p->m_nSecondLayer = 1;
  p->m_nSecondCenter = 40;
  p->m_nSecondWidth = 80;
  Input second(&window.grid, view, 2, 10, -5);
  EXPECT_EQ(1, COpticFrame::OpImageWLAdjust(&second.record));
  EXPECT_EQ(1, second.record.nWindowMode);
  EXPECT_EQ(50, p->m_nSecondCenter);
  EXPECT_EQ(100, p->m_nSecondWidth);
  // The last table row left this centre at 100, so the 0 expected here means that a second-layer
  // drag clears the first window's centre rather than leaving it as it was.
  EXPECT_EQ(0, p->m_nWindowCenter);
}

TEST_F(OperationsTest, WindowStepFollowsTheImageRangeWhenNoneIsSet) {
  GeometryStudy data({WideRange(1, 1, 512)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(512, 512, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CDicomImage* image = view->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  // The expected step rests on a range of 4095 and a width of 512. These asserts stop the test
  // early if the generated image or the layout no longer provides them.
  ASSERT_EQ(0, int(image->GetMinPixelValue()));
  ASSERT_EQ(4095, int(image->GetMaxPixelValue()));
  CRect client;
  view->GetClientRect(&client);
  ASSERT_EQ(512, client.Width());
  window.grid.SetBaseWLStep(0);
  // The paint comes before the assignments below, because the fit it makes could otherwise replace
  // them.
  window.Paint();
  CImageParam* p = view->GetImageParam();
  p->m_nWindowMode = 0;
  p->m_nWindowCenter = 1000;
  p->m_nWindowWidth = 2000;
  Input in(&window.grid, view, 2, 1, 0);
  EXPECT_EQ(1, COpticFrame::OpImageWLAdjust(&in.record));
  // The division drops its fraction: 4095 / 512 is just under 8 but counts as 7, so one pixel to
  // the right turns 2000 into 2007.
  EXPECT_EQ(2007, p->m_nWindowWidth);  // 4095 / 512 = 7 per pixel
}

TEST_F(OperationsTest, WindowAndZoomParameterTexts) {
  GeometryStudy data({displaytest::Axial(1, 1), displaytest::Axial(2, 1)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* left = window.grid.GetShowViewerByIndex(0);
  COptic* right = window.grid.GetShowViewerByIndex(1);
  window.grid.DoSetViewActive(left);
  window.Paint();
  for (COptic* v : {left, right}) v->GetImageParam()->m_nWindowMode = 0;

  // A text is "centre,width". The rows run in order without a reset: after "-50,80" is accepted,
  // each refused text must leave exactly those values, whether its width is zero, a part is
  // missing or it holds no number.
  struct WindowCase {
    const char* text;
    int result, centre, width;
  };
  const WindowCase windows[] = {
      {"400,1500", 1, 400, 1500}, {"-50,80", 1, -50, 80}, {"400,0", 0, -50, 80},
      {"400", 0, -50, 80},        {",400", 0, -50, 80},   {"abc", 0, -50, 80},
  };
  for (const WindowCase& c : windows) {
    // Phase 1 alone would do nothing, as the press in the drag test shows. Here the text is what
    // makes the operation act.
    Input in(&window.grid, left, 1, 0, 0, c.text);
    EXPECT_EQ(c.result, COpticFrame::OpImageWLAdjust(&in.record)) << c.text;
    EXPECT_EQ(c.centre, left->GetImageParam()->m_nWindowCenter) << c.text;
    EXPECT_EQ(c.width, left->GetImageParam()->m_nWindowWidth) << c.text;
  }
  // Through the grid the related view gets the same window.
  window.grid.DoExecOperationFunction(IAT_WLAdjust, "400,1500", 0);
  EXPECT_EQ(400, right->GetImageParam()->m_nWindowCenter);
  EXPECT_EQ(1500, right->GetImageParam()->m_nWindowWidth);

  // A plain number sets the scale, while a leading R adds to it: from 1.5, "R0.5" gives 2.0 and
  // "R-0.25" gives 1.25. A zero, a zero change or a negative scale returns 0 and leaves 1.5 in
  // place.
  struct ZoomCase {
    const char* text;
    float before;
    int result;
    float after;
  };
  const ZoomCase zooms[] = {
      {"2", 1.5f, 1, 2.0f}, {"R0.5", 1.5f, 1, 2.0f}, {"R-0.25", 1.5f, 1, 1.25f},
      {"0", 1.5f, 0, 1.5f}, {"R0", 1.5f, 0, 1.5f},   {"-2", 1.5f, 0, 1.5f},
  };
  for (const ZoomCase& c : zooms) {
    left->GetImageParam()->m_fScale = c.before;
    Input in(&window.grid, left, 1, 0, 0, c.text);
    EXPECT_EQ(c.result, COpticFrame::OpImageZoom(&in.record)) << c.text;
    EXPECT_FLOAT_EQ(c.after, left->GetImageParam()->m_fScale) << c.text;
  }
  // The number 1 also ends a second-layer zoom.
  left->GetImageParam()->m_nSecondLayer = 1;
  left->GetImageParam()->m_fSecondScale = 0.75f;
  Input one(&window.grid, left, 1, 0, 0, "1");
  EXPECT_EQ(1, COpticFrame::OpImageZoom(&one.record));
  // The second scale goes from 0.75 to 0, not to the 1 given in the text.
  EXPECT_FLOAT_EQ(0.0f, left->GetImageParam()->m_fSecondScale);
}

TEST_F(OperationsTest, ZoomAndPanDrags) {
  GeometrySeries big = displaytest::Axial(1, 1);
  big.size = 512;
  GeometryStudy data({big});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.Paint();
  CImageParam* p = view->GetImageParam();
  ASSERT_NE(nullptr, p);
  struct Case {
    int dx, dy;
    float change;
  };
  // Both directions add up before the division: 10 right and 10 up cancel to no change, yet the
  // operation still returns 1. The divisor 512 equals the image size set above, not the 300 pixels
  // of the window.
  const Case cases[] = {{0, 20, 20.0f / 512}, {10, -10, 0.0f}, {-30, 0, -30.0f / 512}};
  for (const Case& c : cases) {
    p->m_fScale = 1.0f;
    p->m_nSecondLayer = 0;
    Input in(&window.grid, view, 2, c.dx, c.dy);
    EXPECT_EQ(1, COpticFrame::OpImageZoom(&in.record));
    EXPECT_FLOAT_EQ(1.0f + c.change, p->m_fScale) << c.dx << "," << c.dy;
  }
  // Pure arithmetic without an operation: 20 / 512 is 0.0390625, which a float holds exactly.
  EXPECT_FLOAT_EQ(1.0390625f, 1.0f + 20.0f / 512);
  Input release(&window.grid, view, 3, 0, 20);
  EXPECT_EQ(0, COpticFrame::OpImageZoom(&release.record));

  // Pan: the record keeps the new centre, replayed on another view as the same centre.
  p->m_nCenterX = 150;
  p->m_nCenterY = 140;
  Input pan(&window.grid, view, 2, 7, -3);
  EXPECT_EQ(1, COpticFrame::OpImageMove(&pan.record));
  EXPECT_EQ(157, p->m_nCenterX);
  EXPECT_EQ(137, p->m_nCenterY);
  // The record holds the resulting centre, 150 + 7, and not the distance of 7.
  EXPECT_EQ(157, pan.record.nPanX);
  Input panPress(&window.grid, view, 1, 7, -3);
  EXPECT_EQ(0, COpticFrame::OpImageMove(&panPress.record));
}

TEST_F(OperationsTest, ImageChangeParameterGrammar) {
  // Three series of 4, 3 and 5 images.
  GeometryStudy data({displaytest::Axial(1, 4), displaytest::Axial(2, 3), displaytest::Axial(3, 5)});
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(12, data.study->GetImageCount());
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetViewMode(VqViewModeImage);
  window.grid.SetStoreStudy(data.study);
  COptic* first = window.grid.GetShowViewerByIndex(0);
  // The series start at images 0, 4 and 7 of the 12. With two cells the last start index that
  // fills the grid is 10.
  struct Case {
    int start;
    const char* text;
    int expected;
  };
  // Image mode: [P] is the cell count (2), [S] the start of the next or previous series of the
  // first view's image.
  const Case images[] = {
      {0, "1", 1},    {3, "-1", 2},  {0, "[P]", 2}, {4, "-[P]", 2}, {0, "[S]", 4}, {5, "[S]", 7},
      {5, "-[S]", 0}, {8, "[S]", 9}, {0, "0", 0},   {0, "x", 0},    {9, "5", 10},
  };
  // From 5, "-[S]" goes to 0, the start of the previous series, and not to 4, the start of its
  // own. From 8 there is no later series and "[S]" moves a single image to 9. From 9, "5" would
  // reach 14 and is held at 10. A text without a number moves nothing.
  for (const Case& c : images) {
    window.grid.SetShowImageIndex(c.start, 0, 0, 0);
    Input in(&window.grid, first, 0, 0, 0, c.text);
    // The result is 0 even when the index moves, unlike the 1 of the window and zoom operations,
    // so the outcome has to be read from the grid.
    EXPECT_EQ(0, COpticFrame::OpImageChange(&in.record));
    EXPECT_EQ(c.expected, window.grid.GetShowImageIndex()) << c.start << " " << c.text;
  }

  // Series mode: "S" pages the series slots, [P] is the image count of the view's series.
  window.grid.SetViewMode(VqViewModeSeries);
  window.grid.SetShowSeriesIndex(0, 1, 0, 0);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  Input slots(&window.grid, view, 0, 0, 0, "S1");
  COpticFrame::OpImageChange(&slots.record);
  // Three series in two cells leave 1 as the last start that fills both cells.
  EXPECT_EQ(1, window.grid.GetShowSeriesIndex());
  EXPECT_EQ(1, slots.record.nStep);
  Input back(&window.grid, view, 0, 0, 0, "S-[S]");
  COpticFrame::OpImageChange(&back.record);
  EXPECT_EQ(0, window.grid.GetShowSeriesIndex());

  // Holds because the step back above returned the first cell to the first series, the one with 4
  // images.
  ASSERT_EQ(4, view->GetStoreSeries()->GetImageCount());
  const Case series[] = {{0, "1", 1},   {0, "[P]", 3}, {3, "-[P]", 0},
                         {1, "[S]", 2}, {1, "[T]", 2}, {2, "-2", 0}};
  // Moves stop at the ends of the series: "[P]" from 0 would reach 4 and is held at 3, and "-[P]"
  // from 3 would reach -1 and is held at 0. In this mode "[S]" and "[T]" both move one image.
  for (const Case& c : series) {
    view->SetShowImageIndex(c.start);
    Input in(&window.grid, view, 0, 0, 0, c.text);
    COpticFrame::OpImageChange(&in.record);
    EXPECT_EQ(c.expected, view->GetShowImageIndex()) << c.start << " " << c.text;
  }

  // Without a text: one image per move, backwards when the pointer goes up or the wheel away.
  view->SetShowImageIndex(1);
  // The 4 pixels of this move count as one image, not four. The inputs from here on build on each
  // other: 1, 2, 1, 0.
  Input down(&window.grid, view, 2, 0, 4);
  COpticFrame::OpImageChange(&down.record);
  EXPECT_EQ(2, view->GetShowImageIndex());
  Input up(&window.grid, view, 2, 0, -4);
  COpticFrame::OpImageChange(&up.record);
  EXPECT_EQ(1, view->GetShowImageIndex());
  Input wheel(&window.grid, view, 0);
  wheel.view.zDelta = 120;
  COpticFrame::OpImageChange(&wheel.record);
  EXPECT_EQ(0, view->GetShowImageIndex());
  Input press(&window.grid, view, 1);
  COpticFrame::OpImageChange(&press.record);
  EXPECT_EQ(0, view->GetShowImageIndex());
}

TEST_F(OperationsTest, SwitchesWithoutImageAreStillKeptAndReplayed) {
  GeometryStudy data({displaytest::Axial(1, 1)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* empty = window.grid.GetShowViewerByIndex(1);  // one series: the second cell shows nothing
  COptic* full = window.grid.GetShowViewerByIndex(0);
  // Declared after the window and therefore destroyed before it, so the view is given a null
  // parameter again at the end of the test.
  CImageParam param;
  empty->SetImageParam(&param);
  // A plain function pointer fits because these operations are static members.
  typedef int (*Op)(CParamImageOperation*);
  const Op ops[] = {&COpticFrame::OpImageFlip, &COpticFrame::OpImageReverse, &COpticFrame::OpImageRotateLeft,
                    &COpticFrame::OpImageInverse};
  for (Op op : ops) {
    Input in(&window.grid, empty, 1);
    EXPECT_EQ(1, op(&in.record));  // kept for the related views
    // The copy carries whatever the operation recorded on the empty view. Clearing the source and
    // setting a target view with phase -1 turns it into a replay.
    CParamImageOperation replay = in.record;
    replay.pSource = nullptr;
    replay.pView = full;
    replay.nPhase = -1;
    EXPECT_EQ(1, op(&replay));
  }
  // The empty view's own parameters stay untouched. Only the replays on the view with an image
  // change anything.
  EXPECT_EQ(0, param.m_nFlip);
  EXPECT_EQ(0, param.m_nReverse);
  EXPECT_EQ(0, param.m_nRotate);
  EXPECT_EQ(0, param.m_nInverse);
  EXPECT_EQ(1, full->GetImageParam()->m_nFlip);
  EXPECT_EQ(1, full->GetImageParam()->m_nReverse);
  // One turn to the left is stored as 3, not as -1.
  EXPECT_EQ(3, full->GetImageParam()->m_nRotate);
  EXPECT_EQ(1, full->GetImageParam()->m_nInverse);
  empty->SetImageParam(nullptr);
}

TEST_F(OperationsTest, FinishedOverlaysReturnToSelectAndAClickOpensTheMarkMenu) {
  GeometryStudy data({displaytest::Axial(1, 1)});
  ASSERT_NE(nullptr, data.study);
  suitetest::TempFolder module("lumen-marks");
  {
    // The inner block closes the file before the menu needs its lines.
    CFile file;
    ASSERT_TRUE(file.Open((module / "ImageMark.txt").c_str(), CFile::modeCreate | CFile::modeWrite));
    const char text[] = "Lesion 3\r\nCyst\r\n";
    // One byte less than the array, so the terminating zero is not written to the file.
    file.Write(text, sizeof text - 1);
  }
  COpticFrame::SetModuleDir(module.path().c_str());
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.grid.DoSetViewActive(view);
  window.grid.SetOverLayContinueDrawing(0);
  // The callback below captures nothing, so it can only reach a variable with static storage.
  // Static contents outlive the test, hence the clear.
  static std::vector<CString> reported;
  reported.clear();
  window.grid.SetBtnStatusFun(
      [](CWnd*, CWnd*, int command, int sub, CString value) {
        CString t;
        t.Format("(%d,%d,%s)", command, sub, value.GetString());
        reported.push_back(t);
        return 1;
      },
      &window);

  // Draw a mark (shape 1) with the left button: the mark menu opens at once; picking its first
  // line labels the mark.
  window.grid.SetOverLayShape(1);
  window.grid.SetMouseFunction(1, IAT_Overlay);
  // Set up before the click, because the menu opens while the click is being handled.
  ui::test::ChooseMenuItem(2000);
  ui::test::Click(view->m_hWnd, POINT{150, 150});
  ui::test::PumpMessages();
  EXPECT_EQ(9, window.grid.GetOverLayShape());  // continuous drawing off: back to select
  ASSERT_FALSE(reported.empty());
  // The last value is the new shape, the same 9 that the grid returns for select.
  EXPECT_EQ(CString("(8,-1,9)"), reported.back());
  COverLayManager* manager = view->GetOverLayManager(0);
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(1, manager->GetCount());
  COverLay* mark = manager->GetOverLayAtIndex(0);
  ASSERT_EQ(OVERLAY_MARK, mark->m_nKind);
  std::vector<ui::test::ShownMenu> menus = ui::test::ShownMenus();
  ASSERT_EQ(1u, menus.size());
  ASSERT_EQ(2u, menus[0].items.size());
  EXPECT_EQ(CString("Lesion"), menus[0].items[0].text);
  EXPECT_EQ(2000u, menus[0].items[0].id);
  EXPECT_EQ(CString("Cyst"), menus[0].items[1].text);
  // "Lesion 3" is split: the word becomes the menu text and the label, the number the mark's
  // value. Command ids count up from 2000, one for each line.
  EXPECT_EQ(CString("Lesion"), mark->m_strMarkLabel);
  EXPECT_EQ(CString("3"), mark->m_strMarkValue);

  // A click on the selected mark opens the menu again; a drag does not.
  ui::test::ResetModal();
  ui::test::ChooseMenuItem(2001);
  ui::test::ResetInput();
  ui::test::Click(view->m_hWnd, POINT{150, 150});
  ui::test::PumpMessages();
  ASSERT_EQ(1u, ui::test::ShownMenus().size());
  EXPECT_EQ(CString("Cyst"), mark->m_strMarkLabel);
  // "Cyst" has no number, so the value 3 from the first choice is emptied and not kept.
  EXPECT_EQ(CString(""), mark->m_strMarkValue);
  ui::test::ResetModal();
  ui::test::ResetInput();
  ui::test::MouseDown(view->m_hWnd, POINT{150, 150});
  ui::test::MouseMove(view->m_hWnd, POINT{170, 160});
  ui::test::MouseUp(view->m_hWnd, POINT{170, 160});
  ui::test::PumpMessages();
  EXPECT_EQ(0u, ui::test::ShownMenus().size());
  // The module directory is static and would otherwise still name this test's folder in later
  // tests.
  COpticFrame::SetModuleDir("");
}

TEST_F(OperationsTest, ShiftOnASelectedRegionShowsItsHistogramAndCtrlRemovesIt) {
  GeometryStudy data({displaytest::Axial(1, 1)});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.grid.SetOverLayContinueDrawing(0);
  window.grid.SetOverLayShape(3);
  window.grid.SetMouseFunction(1, IAT_Overlay);
  ui::test::MouseDown(view->m_hWnd, POINT{100, 100});
  // The drag spans 100 to 200 both ways, so the clicks at (100, 150) below fall halfway down the
  // region's left edge.
  ui::test::MouseMove(view->m_hWnd, POINT{150, 150});
  ui::test::MouseMove(view->m_hWnd, POINT{200, 200});
  ui::test::MouseUp(view->m_hWnd, POINT{200, 200});
  COverLayManager* manager = view->GetOverLayManager(0);
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(1, manager->GetCount());
  ASSERT_EQ(OVERLAY_REGION, manager->GetOverLayAtIndex(0)->m_nKind);
  // Drawing has to be back at select here, or the next click would draw instead of picking the
  // region.
  EXPECT_EQ(9, window.grid.GetOverLayShape());

  ui::test::ResetInput();
  {
    // The block ends Shift before the Ctrl click. Both held together could mean something else, as
    // they do for the window drag.
    HeldKeys shift({VK_SHIFT});
    ui::test::Click(view->m_hWnd, POINT{100, 150});
  }
  CHistogramWnd& histogram = window.grid.GetHistogramWnd();
  ASSERT_TRUE(histogram.GetSafeHwnd() != nullptr);
  EXPECT_TRUE(histogram.IsWindowVisible());
  EXPECT_EQ(unsigned(manager->GetOverLayAtIndex(0)->GetPixelValues().size()), histogram.GetTotal());
  // Rules out a match of two empty counts in the line above.
  EXPECT_GT(histogram.GetTotal(), 0u);
  EXPECT_EQ(view, histogram.m_pView);

  ui::test::ResetInput();
  {
    HeldKeys ctrl({VK_CONTROL});
    ui::test::Click(view->m_hWnd, POINT{100, 150});
  }
  // The region was the only overlay, so removing it leaves the manager empty but still present.
  EXPECT_EQ(0, manager->GetCount());
}

}  // namespace
