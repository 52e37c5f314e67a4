// The ruler over a drawn image: its length from Pixel Spacing (Imager Pixel Spacing where only
// that is given), none without a spacing, following zoom and rotation, measured in the picture.
#include <radix/CDicomImage.h>

#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <cmath>

#include "DrawingHelpers.h"
#include "Ruler.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// A grey image never shows this colour: the ruler's pixels are exactly those that have it.
bool IsRuler(COLORREF c) { return c == RGB(255, 255, 0); }

// The ruler found in a picture: its line (the longest vertical run of ruler pixels) and the
// ticks that cross the column two pixels to its left.
struct FoundRuler {
  int column = -1, top = -1, bottom = -1, ticks = 0;
};

FoundRuler FindRuler(const Canvas& canvas, int w, int h) {
  FoundRuler found;
  int longest = 0;
  for (int x = 0; x < w; ++x)
    for (int y = 0, run = 0; y < h; ++y) {
      run = IsRuler(canvas.surface.GetPixel(x, y)) ? run + 1 : 0;
      if (run > longest) {
        longest = run;
        found.column = x;
        found.top = y - run + 1;
        found.bottom = y;
      }
    }
  if (found.column < 2) return found;
  for (int y = 1; y < h; ++y)
    found.ticks += IsRuler(canvas.surface.GetPixel(found.column - 2, y)) &&
                   !IsRuler(canvas.surface.GetPixel(found.column - 2, y - 1));
  return found;
}

TEST(RulerChoice, RoundLengthsThatFitHalfTheView) {
  struct Case {
    double mmPerPixel, room;
    double lengthMm, tickMm;
    const char* label;
  } cases[] = {
      {0.5, 150, 50, 10, "5 cm"},        // 75 mm of room
      {0.25, 150, 20, 10, "2 cm"},       // zoomed in twice
      {1.0, 150, 100, 10, "10 cm"},      // 15 cm of room
      {2.0, 150, 200, 10, "20 cm"},      // centimetres 5 pixels apart still
      {3.0, 150, 200, 50, "20 cm"},      // 3.3 pixels a centimetre: ticks every 5 cm
      {0.05, 150, 5, 1, "0.5 cm"},       // less than a centimetre fits: millimetres
      {20.0, 300, 5000, 100, "500 cm"},  // a far zoomed-out view: ticks every 10 cm
  };
  for (const Case& c : cases) {
    const radix::Ruler r = radix::ChooseRuler(c.mmPerPixel, c.room);
    EXPECT_DOUBLE_EQ(c.lengthMm, r.lengthMm) << c.mmPerPixel;
    EXPECT_DOUBLE_EQ(c.lengthMm / c.mmPerPixel, r.pixels) << c.mmPerPixel;
    EXPECT_DOUBLE_EQ(c.tickMm, r.tickMm) << c.mmPerPixel;
    EXPECT_EQ(CString(c.label), r.label) << c.mmPerPixel;
    EXPECT_LE(r.pixels, c.room);
  }
  EXPECT_EQ(0, radix::ChooseRuler(0, 150).lengthMm) << "no spacing, no ruler";
  EXPECT_EQ(0, radix::ChooseRuler(-1, 150).lengthMm);
  EXPECT_EQ(0, radix::ChooseRuler(NAN, 150).lengthMm);
  EXPECT_EQ(0, radix::ChooseRuler(1, 0).lengthMm);
  EXPECT_EQ(0, radix::ChooseRuler(0.01, 50).lengthMm) << "not even a millimetre fits";
}

class RulerDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_dir = new std::string(NewFolder("ruler")); }
  static void TearDownTestSuite() { delete s_dir; }
  static std::string* s_dir;
};
std::string* RulerDrawing::s_dir = nullptr;

TEST_F(RulerDrawing, LengthInThePictureMatchesTheSpacing) {
  const int n = 300;  // the view; the image is 256 x 256
  struct Case {
    const char* what;
    const char* pixelSpacing;  // nullptr: none
    const char* imagerSpacing;
    float scale;  // 0: fitted
    int rotate;
    double lengthMm;  // 0: no ruler
    double mmPerPixel;
  } cases[] = {
      {"pixel spacing", "0.5\\0.5", nullptr, 1, 0, 50, 0.5},
      {"zoomed in twice", "0.5\\0.5", nullptr, 2, 0, 20, 0.25},
      {"fitted to the view", "0.7\\0.7", nullptr, 0, 0, 50, 0.7 * 255 / 299},
      {"imager pixel spacing only", nullptr, "0.2\\0.2", 1, 0, 20, 0.2},
      {"pixel spacing before imager spacing", "0.5\\0.5", "0.2\\0.2", 1, 0, 50, 0.5},
      {"rows apart down the screen", "0.5\\1.0", nullptr, 1, 0, 50, 0.5},
      {"columns apart down the screen when turned", "0.5\\1.0", nullptr, 1, 1, 100, 1.0},
      {"no spacing", nullptr, nullptr, 1, 0, 0, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    ImageSpec spec = CtSlice(0, 256);
    spec.withPixelSpacing = c.pixelSpacing != nullptr;
    if (c.pixelSpacing) spec.pixelSpacing = c.pixelSpacing;
    if (c.imagerSpacing) spec.imagerPixelSpacing = c.imagerSpacing;
    const std::string path = *s_dir + "/case" + std::to_string(index++) + ".dcm";
    WriteNative(path, spec);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str())) << c.what;
    Canvas canvas(n, n);
    CImageParam param;
    param.m_fScale = c.scale;
    param.m_nCenterX = param.m_nCenterY = n / 2;
    param.m_nRotate = c.rotate;
    param.m_nShowRuler = 1;
    const CRect rect(0, 0, n, n);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &param)) << c.what;
    const FoundRuler found = FindRuler(canvas, n, n);
    if (c.lengthMm == 0) {
      EXPECT_LT(found.column, 0) << c.what << ": nothing is drawn";
      continue;
    }
    ASSERT_GE(found.column, 0) << c.what;
    // From the first tick to the last: the length over the spacing, in client pixels.
    EXPECT_NEAR(c.lengthMm / c.mmPerPixel, found.bottom - found.top, 1.0) << c.what;
    EXPECT_EQ(int(c.lengthMm / 10) + 1, found.ticks) << c.what << ": a tick every centimetre";
    EXPECT_NEAR(n / 2, (found.top + found.bottom) / 2, 1) << c.what << ": centred down the view";
    EXPECT_GT(found.column, n * 3 / 4) << c.what << ": along the right edge";
    // Light on a dark outline: black on both sides of the line.
    EXPECT_EQ(RGB(0, 0, 0), canvas.surface.GetPixel(found.column + 1, found.top + 10)) << c.what;
  }
}

TEST_F(RulerDrawing, OnlyWithTheSwitchOn) {
  ImageSpec spec = CtSlice(0, 128);
  const std::string path = *s_dir + "/switch.dcm";
  WriteNative(path, spec);
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str()));
  for (int on : {0, 1}) {
    Canvas canvas(200, 200);
    CImageParam param;
    param.m_nShowRuler = on;
    const CRect rect(0, 0, 200, 200);
    ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &param));
    EXPECT_EQ(on == 1, FindRuler(canvas, 200, 200).column >= 0) << on;
  }
}

}  // namespace
