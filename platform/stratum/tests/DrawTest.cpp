// Pictures and images drawn into device contexts on a pixel surface.
#include <stratum/CDcmImage.h>
#include <stratum/CxImage.h>

#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <testing/DicomWriter.h>
#include "TestImages.h"

using namespace stratum_test;
using suitetest::DicomSpec;
using suitetest::WriteDicom;

namespace {

// Gives each test a fresh 60 x 40 surface and a device context that draws into it. The destructor
// releases the context while the surface still exists, since members are destroyed after its body
// has run.
class StratumDraw : public ::testing::Test {
 protected:
  StratumDraw() : m_surface(60, 40) {
    m_hdc = gdi::CreateSurfaceDC(&m_surface, POINT{0, 0}, RECT{0, 0, 60, 40});
  }
  ~StratumDraw() override { gdi::ReleaseSurfaceDC(m_hdc); }
  COLORREF At(int x, int y) const { return m_surface.GetPixel(x, y); }
  gdi::Surface m_surface;
  HDC m_hdc = nullptr;
};

// What the surface shows where nothing has been drawn.
const COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

TEST_F(StratumDraw, DrawPutsThePictureAtItsPlaceAndSize) {
  CxImage img = MakePattern(20, 10);
  ASSERT_EQ(img.Draw(m_hdc, 10, 5), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(At(10 + x, 5 + y), img.GetPixelColor(x, y)) << x << "," << y;
  // The nearest pixels outside on the left, right and below: the picture ends before x = 10 + 20
  // and y = 5 + 10.
  EXPECT_EQ(At(9, 5), kWhite);
  EXPECT_EQ(At(30, 5), kWhite);
  EXPECT_EQ(At(10, 15), kWhite);
}

TEST_F(StratumDraw, DrawScalesAndClips) {
  CxImage img = MakePattern(20, 10);
  ASSERT_EQ(img.Draw(m_hdc, 0, 0, 40, 20), 1);
  EXPECT_EQ(At(0, 0), img.GetPixelColor(0, 0));
  // At twice the size, (39, 19) comes from (19, 9) and (21, 1) from (10, 0).
  EXPECT_EQ(At(39, 19), img.GetPixelColor(19, 9));
  EXPECT_EQ(At(21, 1), img.GetPixelColor(10, 0));

  // A second, blank surface, as the first is already covered where the clip is checked.
  gdi::Surface other(60, 40);
  HDC dc = gdi::CreateSurfaceDC(&other, POINT{0, 0}, RECT{0, 0, 60, 40});
  RECT clip{0, 0, 10, 40};
  // A width and height of -1 keep the picture's own size.
  ASSERT_EQ(img.Draw(dc, 0, 0, -1, -1, &clip), 1);
  EXPECT_EQ(other.GetPixel(5, 5), img.GetPixelColor(5, 5));
  EXPECT_EQ(other.GetPixel(15, 5), kWhite);
  // The clip ends with the call.
  ASSERT_EQ(img.Draw(dc, 0, 20), 1);
  // x = 15 lies outside the earlier clip, which ended at 10.
  EXPECT_EQ(other.GetPixel(15, 25), img.GetPixelColor(15, 5));
  gdi::ReleaseSurfaceDC(dc);

  CxImage empty;
  EXPECT_EQ(empty.Draw(m_hdc, 0, 0), 0);
  EXPECT_EQ(img.Draw(nullptr, 0, 0), 0);
}

TEST_F(StratumDraw, StretchFillsTheRectangle) {
  CxImage img = MakePattern(4, 4);
  ASSERT_EQ(img.Stretch(m_hdc, RECT{0, 0, 60, 40}), 1);
  // Each source pixel covers 15 x 10 here, and the checks stay inside the corner blocks, clear of
  // their edges.
  EXPECT_EQ(At(1, 1), img.GetPixelColor(0, 0));
  EXPECT_EQ(At(58, 38), img.GetPixelColor(3, 3));
}

TEST_F(StratumDraw, ShowImageFitsKeepingTheAspectRatio) {
  TempFolder dir;
  ASSERT_TRUE(MakePattern(40, 20).Save((dir / "p.png").c_str(), CXIMAGE_FORMAT_PNG));
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile((dir / "p.png").c_str()));
  CDC* dc = CDC::FromHandle(m_hdc);
  // A 40 x 20 picture in a 40 x 40 box at (10, 0): drawn 40 x 20 at (10, 10).
  ASSERT_TRUE(img.ShowImage(dc, CRect(10, 0, 50, 40), 0));
  // y = 5 and y = 35 are in the box but in the 10-row bands left above and below the picture.
  EXPECT_EQ(At(15, 5), kWhite);
  EXPECT_EQ(At(15, 35), kWhite);
  EXPECT_EQ(At(12, 12), RGB(PatternAt(2, 2, 40, 20).r, PatternAt(2, 2, 40, 20).g, PatternAt(2, 2, 40, 20).b));
  EXPECT_EQ(At(5, 20), kWhite);  // left of the box
  CDcmImage none;
  EXPECT_FALSE(none.ShowImage(dc, CRect(0, 0, 10, 10), 0));
  EXPECT_FALSE(img.ShowImage(dc, CRect(0, 0, 0, 10), 0));
}

TEST_F(StratumDraw, ShowImageDrawsDicomGreysAfterUnload) {
  TempFolder dir;
  DicomSpec s;
  s.rows = 2;
  s.columns = 2;
  s.bitsAllocated = 8;
  s.values = {0, 255, 255, 0};
  // The window spans the whole range from 0 to 255, so 0 stays black and 255 stays white.
  s.windowCenter = 127.5;
  s.windowWidth = 256;
  WriteDicom(dir / "x.dcm", s);
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile((dir / "x.dcm").c_str()));
  // Drops the pixels before drawing; ShowImage must still produce the picture.
  img.PixelUnload(0);
  // The checks expect pure black and white blocks of 20 x 20, which smoothing between pixels could
  // turn grey.
  img.SetInterpolation(0);
  ASSERT_TRUE(img.ShowImage(CDC::FromHandle(m_hdc), CRect(0, 0, 40, 40), 0));
  EXPECT_EQ(At(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(At(35, 5), kWhite);
  EXPECT_EQ(At(5, 35), kWhite);
  EXPECT_EQ(At(35, 35), RGB(0, 0, 0));
}
