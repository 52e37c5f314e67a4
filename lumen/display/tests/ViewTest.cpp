// The image view: fit and reset rules, index and big-mode rules, and what its paint shows
// (the image, the status texts, the thumbnail, the main index), checked at points.
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <radix/CDicomImage.h>
#include <ui/CClientDC.h>
#include <ui/UiTest.h>

#include <algorithm>
#include <cmath>

using displaytest::GridWindow;
using displaytest::HasColour;
using displaytest::MeanGrey;
using displaytest::Pixel;
using displaytest::SeriesSpec;
using displaytest::StudyFixture;

namespace {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    ui::test::PumpMessages();
    COptic::SetThumbnailPainter(nullptr);
    COptic::SetWow64ForTest(-1);
    base::TestClock::Uninstall();
  }
};

TEST(ViewFit, SmallerRatioOfTheRectangleToTheImage) {
  CImageParam p;
  COptic::FitToRect(&p, CRect(0, 0, 401, 201), 101, 201);  // height 201/100 vs width 401/200
  EXPECT_EQ(200, p.m_nCenterX);
  EXPECT_EQ(100, p.m_nCenterY);
  EXPECT_FLOAT_EQ(2.005f, p.m_fScale);
  COptic::FitToRect(&p, CRect(10, 10, 110, 410), 65, 65);
  EXPECT_EQ(60, p.m_nCenterX);
  EXPECT_EQ(210, p.m_nCenterY);
  EXPECT_FLOAT_EQ(100.0f / 64, p.m_fScale);
}

TEST_F(ViewTest, ResetRulesForPetAndMammography) {
  StudyFixture data({{1, 1, "PT"}, {2, 1, "MG"}, {3, 1, "CT"}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(600, 200, "STANDARD\\3,1");
  window.grid.SetStoreStudy(data.study);
  for (int i = 0; i < 3; ++i) {
    COptic* view = window.grid.GetShowViewerByIndex(i);
    CImageParam* p = view->GetImageParam();
    ASSERT_NE(nullptr, p);
    CString modality = view->GetStoreImage()->GetModality();
    EXPECT_EQ(modality == "PT" ? 1 : 0, p->m_nInverse) << modality.GetString();
    EXPECT_EQ(modality == "MG" ? 0 : 1, p->m_nShowRuler) << modality.GetString();
    EXPECT_EQ(1, p->m_nShowDicomInfo);
    EXPECT_EQ(1, p->m_nWindowMode);
    EXPECT_EQ(0, p->m_nWindowWidth);
    EXPECT_TRUE(p->m_bInitialized);
    // The fit of a 64 x 64 image to the display rectangle (client less 1 pixel and the scroll bar).
    CRect display = view->GetDisplayRect();
    EXPECT_EQ(CRect(1, 1, 199 - 15, 199), display);
    EXPECT_EQ((display.left + display.right) / 2, p->m_nCenterX);
    EXPECT_FLOAT_EQ(float(display.Width()) / 63, p->m_fScale);
  }
}

// The longest vertical run of the ruler's colour in a view: the ruler's line, 0 without one.
int RulerLine(CWnd& view) {
  CRect client;
  view.GetClientRect(&client);
  int longest = 0;
  for (int x = 0; x < client.right; ++x)
    for (int y = 0, run = 0; y < client.bottom; ++y) {
      run = Pixel(view, x, y) == RGB(255, 255, 0) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return longest;
}

TEST_F(ViewTest, RulerOnEveryImageButMammographyFollowingItsSwitches) {
  StudyFixture data({{1, 1, "PT"}, {2, 1, "MG"}, {3, 1, "CT"}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(600, 200, "STANDARD\\3,1");
  window.grid.SetStoreStudy(data.study);
  window.Paint();
  // A 64 x 64 image of 0.488 mm pixels fitted to 183 pixels: 1 cm is 59.5 pixels, the longest
  // round length in half the view's height.
  const double centimetre = 10 / 0.488 * 183 / 63;
  for (int i = 0; i < 3; ++i) {
    COptic* view = window.grid.GetShowViewerByIndex(i);
    const CString modality = view->GetStoreImage()->GetModality();
    if (modality == "MG")
      EXPECT_EQ(0, RulerLine(*view)) << "a mammogram shows no ruler";
    else
      EXPECT_NEAR(centimetre + 1, RulerLine(*view), 1.0) << modality.GetString();
  }
  COptic* ct = window.grid.GetShowViewerByIndex(2);
  window.grid.DoSetViewActive(ct);
  window.grid.DoExecOperationFunction(IAT_ShowRuler, "", 0);
  window.Paint();
  EXPECT_EQ(0, RulerLine(*ct)) << "switched off";
  window.grid.DoExecOperationFunction(IAT_ShowRuler, "", 0);
  window.Paint();
  EXPECT_NEAR(centimetre + 1, RulerLine(*ct), 1.0) << "and on again";
  COptic::m_bShowDicomOverlayInfo = 0;
  ct->Invalidate();
  window.Paint();
  EXPECT_EQ(0, RulerLine(*ct)) << "without corner texts, overlays and ruler";
  COptic::m_bShowDicomOverlayInfo = 1;
}

TEST_F(ViewTest, IndexBigModeTimerTextAndParameterXml) {
  StudyFixture data({{1, 10}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(200, 200, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  EXPECT_EQ(0, view->GetShowImageIndex());
  view->SetShowImageIndex(-5);
  EXPECT_EQ(0, view->GetShowImageIndex());
  view->SetShowImageIndex(99);
  EXPECT_EQ(9, view->GetShowImageIndex());
  EXPECT_EQ(data.study->GetSeriesAt(0)->GetImageAt(9), view->GetStoreImage());
  view->SetViewMode(0);
  view->SetShowImageIndex(3);
  EXPECT_EQ(9, view->GetShowImageIndex());

  EXPECT_EQ(0, view->SetShowBigMode(0));
  EXPECT_EQ(1, view->SetShowBigMode(0));
  EXPECT_EQ(0, view->GetShowBigMode());
  view->SetShowBigMode(1);
  view->SetShowBigMode(-1);
  EXPECT_EQ(0, view->GetShowBigMode());

  view->SetTimerText("kept", 0);
  base::TestClock::Advance(60000);
  ui::test::PumpMessages();
  EXPECT_EQ(CString("kept"), view->GetTimerText());
  view->SetTimerText("gone soon", 500);
  base::TestClock::Advance(499);
  ui::test::PumpMessages();
  EXPECT_EQ(CString("gone soon"), view->GetTimerText());
  base::TestClock::Advance(2);
  ui::test::PumpMessages();
  EXPECT_EQ(CString(""), view->GetTimerText());

  CString xml = view->GetImageParamXml();
  EXPECT_NE(-1, xml.Find("<p Rect=\"(1,1,184,199)\" Scale=\""));
  EXPECT_NE(-1, xml.Find("WindowCenter=\"0\" WindowWidth=\"0\""));
  COptic bare;
  EXPECT_EQ(CString(""), bare.GetImageParamXml());
}

TEST_F(ViewTest, PaintShowsTheImageTheIndexAndTheActiveFrame) {
  StudyFixture data({{1, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(400, 200, "STANDARD\\2,1");
  window.grid.SetStoreStudy(data.study);
  COptic* left = window.grid.GetShowViewerByIndex(0);
  COptic* right = window.grid.GetShowViewerByIndex(1);
  ASSERT_EQ(nullptr, right->GetStoreImage());  // one series, two cells
  left->SetShowInMainIndex(4);
  window.grid.DoSetViewActive(left);
  window.Paint();
  // The image fills the middle of the view; the empty view is black.
  EXPECT_GT(MeanGrey(*left, CRect(60, 60, 120, 120)), 20.0);
  EXPECT_EQ(RGB(0, 0, 0), Pixel(*right, 100, 100));
  // The index in the main grid: "5" in RGB(0,192,0) in the band at the bottom.
  EXPECT_TRUE(HasColour(*left, CRect(80, 168, 120, 200), RGB(0, 192, 0), 40));
  // The active frame is orange on the window.
  EXPECT_EQ(RGB(237, 143, 19), Pixel(*left, 0, 50));
  EXPECT_EQ(RGB(0, 0, 0), Pixel(*right, 0, 50));
  ui::WriteWindowPng(window.m_hWnd, "view-paint.png");

  // A window level change darkens or lightens the picture.
  double before = MeanGrey(*left, CRect(20, 20, 160, 180));
  left->GetImageParam()->m_nWindowCenter = 600;  // relative: the image's own centre + 600
  window.Paint();
  EXPECT_LT(MeanGrey(*left, CRect(20, 20, 160, 180)), before - 10);
}

TEST_F(ViewTest, StatusTextOfAnImageStillComingAndOfAFailedOne) {
  StudyFixture data({{1, 2}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  CStoreImage* image = view->GetStoreImage();
  ASSERT_NE(nullptr, image);
  // Waiting for its download: the status text in white (the view decodes here), no image.
  image->SetStatus(0);
  view->SetTimerText("", -1);
  window.Paint();
  EXPECT_EQ(image->GetStatusText().IsEmpty(), false);
  EXPECT_TRUE(HasColour(*view, CRect(0, 120, 300, 180), RGB(255, 255, 255), 30));
  EXPECT_FALSE(HasColour(*view, CRect(0, 0, 300, 100), RGB(255, 255, 255), 200));

  // A failed image is set back to "on disk" six times, 500 ms apart, before its text stays.
  image->SetStatus(-1000);
  CClientDC screen(view);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, 300, 300);
  CBitmap* old = mem.SelectObject(&bitmap);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(0, view->PaintPicture(&mem));  // the window keeps what it shows
    EXPECT_EQ(i, view->GetRetryCount());
    EXPECT_EQ(100, image->GetStatus());
    image->SetStatus(-1000);
  }
  // The seventh time the failure stays and its text is drawn.
  EXPECT_EQ(1, view->PaintPicture(&mem));
  EXPECT_EQ(6, view->GetRetryCount());
  EXPECT_EQ(-1000, image->GetStatus());
  mem.SelectObject(old);
}

// A thumbnail drawn by whoever provides the picture: here a flat blue square.
int g_thumbs = 0;
int PaintThumb(void*, CDC* dc, const CRect* dest, int& w, int& h) {
  w = 32;
  h = 16;
  if (dest) {
    dc->FillSolidRect(dest, RGB(0, 0, 200));
    ++g_thumbs;
  }
  return 1;
}

TEST_F(ViewTest, MultiFrameImageWithoutThumbnailIsDecodedInTheView) {
  // The view stands in for a system where multi-frame images go to the outside viewer.
  COptic::SetWow64ForTest(1);
  COptic::SetThumbnailPainter(&PaintThumb);
  StudyFixture data({{1, 1, "XA", 64, 3}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  ASSERT_NE(nullptr, view->GetStoreImage());
  // Without a thumbnail the view decodes the image itself.
  window.Paint();
  EXPECT_EQ(1, view->GetDecodeHere());
}

}  // namespace
