// View input: mouse slots, operation areas and their adjust types, a window-level drag through
// the grid's dispatch and its relate step, the value picker, orientation and uptake values.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <gdi/Gdi.h>
#include <ui/CClientDC.h>
#include <ui/UiTest.h>

#include <algorithm>
#include <cmath>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

using displaytest::GridWindow;
using displaytest::SeriesSpec;
using displaytest::StudyFixture;

namespace {

// One drag by a button; the presses of two drags are never a double click.
void Drag(HWND hwnd, POINT from, POINT to, ui::test::MouseButton button = ui::test::kLeft) {
  ui::test::ResetInput();
  ui::test::MouseDown(hwnd, from, button);
  ui::test::MouseMove(hwnd, to);
  ui::test::MouseUp(hwnd, to, button);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::TestClock::Install(100000);
    ui::test::ResetInput();
  }
  void TearDown() override {
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
};

TEST(ViewMouseSlots, ActiveSlotFromTheButtonFlags) {
  COptic view;
  struct Case {
    int l, m, r, ldb, mdb, rdb, slot;
  };
  const Case cases[] = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 2}, {1, 1, 0, 0, 0, 0, 3},
                        {0, 0, 1, 0, 0, 0, 4}, {1, 0, 1, 0, 0, 0, 5}, {0, 1, 1, 0, 0, 0, 6}, {1, 1, 1, 0, 0, 0, 7},
                        {1, 1, 1, 1, 1, 1, 8}, {0, 0, 1, 0, 1, 1, 9}, {0, 0, 0, 0, 0, 1, 10}};
  for (const Case& c : cases) {
    view.SetIsMouseLBDown(c.l);
    view.SetIsMouseMBDown(c.m);
    view.SetIsMouseRBDown(c.r);
    view.SetIsMouseLDBDown(c.ldb);
    view.SetIsMouseMDBDown(c.mdb);
    view.SetIsMouseRDBDown(c.rdb);
    EXPECT_EQ(c.slot, view.GetActiveMouseIndex());
    EXPECT_EQ(view.GetMouseParam(c.slot), view.GetMouseParam(-1));
  }
  EXPECT_EQ(nullptr, view.GetMouseParam(11));
}

TEST_F(InputTest, OperationAreasAndTheirAdjustTypes) {
  GridWindow window(1000, 400, "STANDARD\\1,1");
  COptic* view = window.grid.GetShowViewerByIndex(0);
  view->CaluOpRect();
  // 1000 x 400: k = 50 (5 % of the width), strip from 800, band from 320, middle boxes 100 high.
  EXPECT_EQ(CRect(0, 0, 50, 50), view->GetOpRect(kAreaTopLeft));
  EXPECT_EQ(CRect(949, 0, 999, 50), view->GetOpRect(kAreaTopRight));
  EXPECT_EQ(CRect(949, 350, 999, 400), view->GetOpRect(kAreaBottomRight));
  EXPECT_EQ(CRect(1, 349, 50, 399), view->GetOpRect(kAreaBottomLeft));
  EXPECT_EQ(CRect(800, 0, 1000, 400), view->GetOpRect(kAreaRightStrip));
  EXPECT_EQ(CRect(800, 150, 1000, 250), view->GetOpRect(kAreaRightMiddle));
  EXPECT_EQ(CRect(0, 150, 200, 250), view->GetOpRect(kAreaLeftMiddle));
  EXPECT_EQ(CRect(0, 320, 800, 400), view->GetOpRect(kAreaBottomBand));
  EXPECT_EQ(CRect(0, 0, 800, 320), view->GetOpRect(kAreaMain));

  struct Case {
    int x, y, phase;
    int type;
    const char* parameter;
  };
  const Case cases[] = {
      {10, 10, 1, 0, ""},   {900, 200, 1, 5, "1"}, {100, 200, 1, 5, "-1"}, {960, 380, 1, 32, ""},
      {400, 100, 1, 3, ""}, {400, 350, 1, 2, ""},  {900, 50, 1, 5, ""},    {10, 10, 2, 0, ""},
      {960, 380, 2, 30, ""}, {400, 100, 2, 3, ""}, {400, 350, 2, 2, ""},   {900, 200, 2, 5, ""},
  };
  for (const Case& c : cases) {
    CString parameter;
    EXPECT_EQ(c.type, view->TestImageAdjustType(CPoint(c.x, c.y), c.phase, parameter)) << c.x << "," << c.y;
    EXPECT_EQ(CString(c.parameter), parameter) << c.x << "," << c.y;
  }
  view->SetOpRectLevel(1);
  CString parameter;
  EXPECT_EQ(1, view->TestImageAdjustType(CPoint(10, 10), 1, parameter));

  // A small view keeps the 40-pixel boxes.
  window.grid.SetDisplayFormat("STANDARD\\4,1");
  COptic* small = window.grid.GetShowViewerByIndex(0);
  small->CaluOpRect();
  EXPECT_EQ(CRect(0, 0, 40, 40), small->GetOpRect(kAreaTopLeft));
}

TEST_F(InputTest, WindowLevelDragAndItsRelateStep) {
  StudyFixture data({{1, 2}, {2, 2}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* left = window.grid.GetShowViewerByIndex(0);
  COptic* right = window.grid.GetShowViewerByIndex(1);
  ASSERT_NE(left->GetImageParam(), right->GetImageParam());
  // The right button drags the window: 10 right and 5 up with step 2 widens by 20, raises by 10.
  ui::test::MouseDown(left->m_hWnd, POINT{100, 100}, ui::test::kRight);
  ui::test::MouseMove(left->m_hWnd, POINT{110, 95});
  EXPECT_EQ(20, left->GetImageParam()->m_nWindowWidth);
  EXPECT_EQ(10, left->GetImageParam()->m_nWindowCenter);
  EXPECT_EQ(0, right->GetImageParam()->m_nWindowWidth);  // related views follow at the release
  ui::test::MouseUp(left->m_hWnd, POINT{110, 95}, ui::test::kRight);
  EXPECT_EQ(20, right->GetImageParam()->m_nWindowWidth);
  EXPECT_EQ(10, right->GetImageParam()->m_nWindowCenter);
  EXPECT_EQ(nullptr, left->GetLastOperationFun());

  // Relate mode 0: nothing is repeated.
  window.grid.SetOpRelateMode(0);
  Drag(left->m_hWnd, POINT{100, 100}, POINT{100, 110}, ui::test::kRight);
  EXPECT_EQ(-10, left->GetImageParam()->m_nWindowCenter);
  EXPECT_EQ(10, right->GetImageParam()->m_nWindowCenter);

  // A named window from a command is absolute: the relative parameters keep its offset.
  window.grid.SetOpRelateMode(1);
  window.grid.DoSetViewActive(left);
  window.grid.DoExecOperationFunction(IAT_WLAdjust, "400,1500", 0);
  CDicomImage* image = left->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(400, left->GetImageParam()->m_nWindowCenter + int(image->GetWindowCenter()));
  EXPECT_EQ(1500, left->GetImageParam()->m_nWindowWidth + int(image->GetWindowWidth()));
  EXPECT_EQ(left->GetImageParam()->m_nWindowWidth, right->GetImageParam()->m_nWindowWidth);
  EXPECT_EQ(0, window.grid.DoExecOperationFunction(IAT_WLAdjust, "400", 0));

  // Zoom drag: 20 pixels down on a 64-row image adds 20 / 64; pan by the left button.
  float scale = left->GetImageParam()->m_fScale;
  window.grid.SetMouseFunction(1, IAT_Zoom);
  Drag(left->m_hWnd, POINT{100, 50}, POINT{100, 70});
  EXPECT_FLOAT_EQ(scale + 20.0f / 64, left->GetImageParam()->m_fScale);
  window.grid.SetMouseFunction(1, IAT_Move);
  int cx = left->GetImageParam()->m_nCenterX;
  Drag(left->m_hWnd, POINT{100, 50}, POINT{107, 50});
  EXPECT_EQ(cx + 7, left->GetImageParam()->m_nCenterX);
  EXPECT_EQ(cx + 7, right->GetImageParam()->m_nCenterX);

  // A relative zoom is repeated as relative on the related views.
  float rightScale = right->GetImageParam()->m_fScale;
  window.grid.DoExecOperationFunction(IAT_Zoom, "R0.5", 0);
  EXPECT_FLOAT_EQ(rightScale + 0.5f, right->GetImageParam()->m_fScale);
}

TEST_F(InputTest, OperationAreasSwitchTheLeftButtonToDragByArea) {
  StudyFixture data({{1, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 400, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  view->CaluOpRect();
  view->SetOpRectLevel(1);
  ui::test::Click(view->m_hWnd, POINT{10, 10});  // the top-left box: slot 1 becomes area mode
  EXPECT_EQ(IAT_OpArea, window.grid.GetMouseFunction(1));
  // A drag that starts in the bottom band zooms.
  float scale = view->GetImageParam()->m_fScale;
  Drag(view->m_hWnd, POINT{100, 350}, POINT{100, 366});
  EXPECT_FLOAT_EQ(scale + 16.0f / 64, view->GetImageParam()->m_fScale);
  // A press on the right middle box goes one image forward.
  ui::test::ResetInput();
  ui::test::Click(view->m_hWnd, POINT{360, 200});
  EXPECT_EQ(1, view->GetShowImageIndex());
}

TEST_F(InputTest, ValuePickerTextAndModes) {
  StudyFixture data({{1, 1}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(200, 200, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CDicomImage* image = view->GetDicomImage(0);
  ASSERT_NE(nullptr, image);
  view->SetValuePickerPoint(CPoint(92, 100));
  CRect display = view->GetDisplayRect();
  CPoint ip = image->ClientPtToImagePt(CPoint(92, 100), view->GetImageParam(), &display);
  CClientDC dc(view);
  CPoint pos;
  CString text = view->GetValuePickerText(image, pos, &dc, CRect(0, 0, 200, 200));
  CString want;
  want.Format("X:%d,Y:%d,CT值:%d", ip.x, ip.y, image->GetPixelValue(ip.x, ip.y));
  EXPECT_EQ(want, text);
  // Mode 4 (the default) centres the text at the top; Ctrl steps the modes, 5 back to 0.
  EXPECT_EQ(4, view->GetValuePickerMode());
  EXPECT_EQ(5, pos.y);
  view->SetFocus();
  view->SetValuePickerMode(5);
  view->SendMessage(WM_KEYDOWN, VK_CONTROL, 0);
  EXPECT_EQ(0, view->GetValuePickerMode());
  view->GetValuePickerText(image, pos, &dc, CRect(0, 0, 200, 200));
  CSize size = dc.GetTextExtent(text);
  EXPECT_EQ(std::min(92 + 22, 200 - int(size.cx)), pos.x);
}

TEST_F(InputTest, LineMeasurementAndTheMagnifier) {
  StudyFixture data({{1, 1, "CT", 128}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  // Left and right together draw overlays (slot 5); with the line shape a drag measures.
  window.grid.SetMouseFunction(1, IAT_Overlay);
  window.grid.SetOverLayShape(4);
  Drag(view->m_hWnd, POINT{60, 150}, POINT{200, 150});
  COverLayManager* manager = view->GetOverLayManager(0);
  ASSERT_NE(nullptr, manager);
  ASSERT_EQ(1, manager->GetCount());
  COverLay* line = manager->GetOverLayAtIndex(0);
  EXPECT_EQ(OVERLAY_LINE, line->m_nKind);
  EXPECT_FALSE(line->m_strText.IsEmpty());
  // Continuous drawing keeps the shape; without it the grid goes back to selecting.
  EXPECT_EQ(4, window.grid.GetOverLayShape());
  window.grid.SetOverLayContinueDrawing(0);
  Drag(view->m_hWnd, POINT{60, 100}, POINT{120, 60});
  EXPECT_EQ(2, manager->GetCount());
  EXPECT_EQ(9, window.grid.GetOverLayShape());
  window.grid.DoExecOperationFunction(IAT_ClearOverlay, "", 0);
  EXPECT_EQ(0, manager->GetCount());

  // The magnifier (shape 15) follows the pointer while the button is held, framed in green.
  window.grid.SetOverLayShape(15);
  ui::test::ResetInput();
  ui::test::MouseDown(view->m_hWnd, POINT{150, 150});
  ui::test::MouseMove(view->m_hWnd, POINT{140, 150});
  EXPECT_EQ(CPoint(140, 150), view->GetGlassPoint());
  view->SetGlassSize(40);
  window.Paint();
  EXPECT_EQ(RGB(0, 255, 0), displaytest::Pixel(*view, 140 - 41, 150));
  EXPECT_EQ(RGB(0, 255, 0), displaytest::Pixel(*view, 140 + 40, 150));
  ui::test::MouseUp(view->m_hWnd, POINT{140, 150});
  EXPECT_EQ(CPoint(-1, -1), view->GetGlassPoint());
  window.Paint();
  EXPECT_NE(RGB(0, 255, 0), displaytest::Pixel(*view, 140 - 41, 150));
}

TEST(ViewTools, StandardUptakeValue) {
  StudyFixture data({{1, 1, "PT"}});
  ASSERT_NE(nullptr, data.study);
  COptic view;
  CStoreImage* image = data.study->GetImageAt(0);
  view.SetStoreImage(image);
  CDicomImage* dicom = view.GetDicomImage(0);
  ASSERT_NE(nullptr, dicom);
  // Without the radiopharmaceutical data the value cannot be computed.
  EXPECT_EQ(CString(""), view.ToSuvValue(dicom, 1000));
  EXPECT_EQ(CString(""), view.ToSuvValue(nullptr, 1000));
  view.SetStoreImage(nullptr);

  // The same image with weight, times (the fraction digits 5 are 5 microseconds), half life, dose.
  std::string path = data.folder / "1_1_v.dcm";
  {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    file.loadAllDataIntoMemory();  // the file is written over
    DcmDataset* ds = file.getDataset();
    ds->putAndInsertString(DCM_PatientWeight, "70");
    ds->putAndInsertString(DCM_AcquisitionDate, "20200101");
    ds->putAndInsertString(DCM_AcquisitionTime, "093000.5");
    ds->putAndInsertString(DCM_RadiopharmaceuticalStartDateTime, "20200101090000");
    ds->putAndInsertString(DCM_RadionuclideHalfLife, "6586.2");
    ds->putAndInsertString(DCM_RadionuclideTotalDose, "370000000");
    ASSERT_TRUE(file.saveFile(path.c_str()).good());
  }
  image->ImageUnload();
  ASSERT_NE(nullptr, image->GetDicomImage(1, 1)) << image->GetStatus();
  view.SetStoreImage(image);
  double t = 1800.0 * 1000000 + 5;
  double decay = std::exp(-0.693 * t / (6586.2 * 1000000));
  CString want;
  want.Format("%.4f", 1000 / (decay * 370000000 / (70 * 1000.0)));
  EXPECT_EQ(want, view.ToSuvValue(view.GetDicomImage(0), 1000));
  view.SetStoreImage(nullptr);
}

TEST(ViewTools, OrientationTestAndGlassLimits) {
  EXPECT_EQ(1, COptic::IsSameImageOrientation("1\\0\\0\\0\\1\\0", "1.0\\0\\0\\0\\1.000\\0", 0));
  EXPECT_EQ(0, COptic::IsSameImageOrientation("1\\0\\0\\0\\1\\0", "1.0000001\\0\\0\\0\\1\\0", 0));
  EXPECT_EQ(1, COptic::IsSameImageOrientation("1\\0\\0\\0\\1\\0", "1.0000001\\0\\0\\0\\1\\0", 0.5));
  EXPECT_EQ(0, COptic::IsSameImageOrientation("1\\0\\0\\0\\1", "1\\0\\0\\0\\1", 0));
  COptic view;
  EXPECT_EQ(0, view.SetGlassSize(9));
  EXPECT_EQ(100, view.GetGlassSize());
  EXPECT_EQ(1, view.SetGlassSize(10));
  EXPECT_EQ(10, view.GetGlassSize());
}

}  // namespace
