// The magnifying glass and the value picker every image window shares.
#include <radix/CDicomImage.h>
#include <radix/ViewTools.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// Checks the view computed for the magnifier and the text of the value picker on a small CT slice,
// which SetUp writes and opens anew for each test. The tests fill a CImageParam, pass it with the
// image and the 200 by 160 display rectangle to a radix function, and compare the answer with
// values taken from the same image. Points are plain client coordinates, so no window is needed.
class ViewTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = NewFolder("view-tools") + "/ct.dcm";
    ImageSpec ct = CtSlice(0, 64);
    WriteNative(path, ct);
    ASSERT_TRUE(m_image.OpenFile(path.c_str())) << m_image.GetErrorText().GetString();
  }
  CDicomImage m_image;
  const CRect m_display{0, 0, 200, 160};
};

TEST_F(ViewTools, TheGlassMagnifiesAroundThePointUnderIt) {
  struct Case {
    float scale;
    int centerX, centerY;
    CPoint point;
    float factor;
  };
  // A scaled view, a fitted one (scale 0) and a shrinking glass.
  const Case cases[] = {{2, 100, 80, {130, 50}, 2}, {0, 0, 0, {70, 100}, 3}, {3, 90, 90, {100, 100}, 0.5f}};
  for (const Case& c : cases) {
    CImageParam view;
    view.m_fScale = c.scale;
    view.m_nCenterX = c.centerX;
    view.m_nCenterY = c.centerY;
    view.m_nShowOverlay = view.m_nShowRuler = 1;
    // The same client point is mapped through both views and must hit the same image pixel, give
    // or take one for rounding.
    const CPoint before = m_image.ClientPtToImagePt(c.point, &view, &m_display);
    CImageParam glass = radix::MagnifierParam(m_image, view, m_display, c.point, c.factor);
    const CPoint after = m_image.ClientPtToImagePt(c.point, &glass, &m_display);
    EXPECT_LE(std::abs(after.x - before.x), 1) << c.scale;
    EXPECT_LE(std::abs(after.y - before.y), 1) << c.scale;
    // Counted in steps between pixels, 159 over 63 or about 2.524; the height decides, as the
    // width would allow 199 over 63. With factor 3 the glass must come to about 7.571.
    const float fit = 159.0f / 63;  // the fitted scale: 160 rows of client for 64 image rows
    EXPECT_NEAR(glass.m_fScale, (c.scale > 0 ? c.scale : fit) * c.factor, 1e-3) << c.scale;
    EXPECT_EQ(glass.m_nShowOverlay, 0);
    EXPECT_EQ(glass.m_nShowRuler, 0);
  }
}

TEST_F(ViewTools, ARelativeWindowBecomesAbsoluteInTheGlass) {
  CImageParam view;
  view.m_fScale = 1;
  view.m_nCenterX = view.m_nCenterY = 32;
  // In mode 1 centre and width are offsets to the image's own window: on a window of 40 and 400
  // these would give 50 and 300.
  view.m_nWindowMode = 1;
  view.m_nWindowCenter = 10;
  view.m_nWindowWidth = -100;
  const CImageParam glass = radix::MagnifierParam(m_image, view, m_display, CPoint(32, 32), 2);
  EXPECT_EQ(glass.m_nWindowMode, 0);
  EXPECT_EQ(glass.m_nWindowCenter, int(m_image.GetWindowCenter()) + 10);
  EXPECT_EQ(glass.m_nWindowWidth, int(m_image.GetWindowWidth()) - 100);
}

TEST_F(ViewTools, TheValuePickerNamesThePixelItsModalityAndValue) {
  CImageParam view;
  view.m_fScale = 2;
  view.m_nCenterX = 64;
  view.m_nCenterY = 64;
  // Client (64, 64) is the middle pixel (32, 32); two client pixels further one image pixel.
  const int value = m_image.GetPixelValue(33, 31);
  CString expected;
  expected.Format("X:33,Y:31,CT值:%d", value);
  EXPECT_EQ(radix::PixelValueText(m_image, view, m_display, CPoint(66, 62)), expected);
}

}  // namespace
