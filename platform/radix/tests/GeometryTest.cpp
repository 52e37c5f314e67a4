// Patient geometry: points projected between an axial stack and a sagittal plane through the
// same volume, localizer lines of axial slices on a scout, the orientation letters.
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// The volume: 64 x 64 axial slices of 1 mm pixels, first pixel at (-32, -32, z), z = 5 x slice.
// The sagittal plane x = 0: rows run to posterior (+y), columns to the feet (-z), first pixel
// at (0, -32, 100).
std::string Write(const std::string& name, const std::string& position, const std::string& orientation,
                  const std::string& spacing = "1\\1") {
  ImageSpec s;
  s.rows = s.columns = 64;
  s.position = position;
  s.orientation = orientation;
  s.pixelSpacing = spacing;
  s.values.assign(64 * 64, 200);
  static const std::string dir = NewFolder("geometry");
  const std::string path = dir + "/" + name;
  WriteNative(path, s);
  return path;
}

std::string Axial(int slice) {
  return Write("axial" + std::to_string(slice) + ".dcm", "-32\\-32\\" + std::to_string(slice * 5),
               "1\\0\\0\\0\\1\\0");
}
std::string Sagittal() { return Write("sagittal.dcm", "0\\-32\\100", "0\\1\\0\\0\\0\\-1"); }

}  // namespace

TEST(PatientGeometry, ProjectPointBetweenAxialAndSagittal) {
  CDicomImage axial10, axial12, sagittal;
  ASSERT_TRUE(axial10.OpenFile(Axial(10).c_str()));
  ASSERT_TRUE(axial12.OpenFile(Axial(12).c_str()));
  ASSERT_TRUE(sagittal.OpenFile(Sagittal().c_str()));
  CPoint p;
  // Axial pixel (40, 20) at z 50 is the point (8, -12, 50): 8 mm off the sagittal plane on the
  // side its normal (-x) points away from; its foot (0, -12, 50) is sagittal pixel (20, 50).
  EXPECT_FLOAT_EQ(-8.0f, CDicomImage::ProjectPoint(&axial10, 40, 20, &sagittal, p));
  EXPECT_EQ(CPoint(20, 50), p);
  EXPECT_FLOAT_EQ(24.0f, CDicomImage::ProjectPoint(&axial10, 8, 20, &sagittal, p));
  EXPECT_EQ(CPoint(20, 50), p);
  // Back: sagittal pixel (20, 50) lies in slice 10 and 10 mm below slice 12.
  EXPECT_FLOAT_EQ(0.0f, CDicomImage::ProjectPoint(&sagittal, 20, 50, &axial10, p));
  EXPECT_EQ(CPoint(32, 20), p);
  EXPECT_FLOAT_EQ(-10.0f, CDicomImage::ProjectPoint(&sagittal, 20, 50, &axial12, p));
  EXPECT_EQ(CPoint(32, 20), p);
  // With 0.5 mm pixels the same point is twice as many pixels away from the corner.
  CDicomImage fine;
  ASSERT_TRUE(fine.OpenFile(Write("fine.dcm", "0\\-32\\100", "0\\1\\0\\0\\0\\-1", "0.5\\0.5").c_str()));
  EXPECT_FLOAT_EQ(-8.0f, CDicomImage::ProjectPoint(&axial10, 40, 20, &fine, p));
  EXPECT_EQ(CPoint(40, 100), p);
  // Without geometry there is nothing to project.
  CDicomImage bare;
  ASSERT_TRUE(bare.OpenFile(Write("bare.dcm", "", "junk").c_str()));
  EXPECT_FLOAT_EQ(999999.0f, CDicomImage::ProjectPoint(&axial10, 1, 1, &bare, p));
  EXPECT_EQ(CPoint(-1, -1), p);
}

TEST(PatientGeometry, LocalizerLinesOnAScout) {
  CDicomImage scout, a10, a15, a0;
  ASSERT_TRUE(scout.OpenFile(Sagittal().c_str()));
  ASSERT_TRUE(a10.OpenFile(Axial(10).c_str()));
  ASSERT_TRUE(a15.OpenFile(Axial(15).c_str()));
  ASSERT_TRUE(a0.OpenFile(Axial(0).c_str()));  // z 0: below the scout's lowest row (z 37)
  CPtrArray sources, views;
  CStringArray colours;
  sources.Add(&a10);
  colours.Add("FF0000");
  sources.Add(&a15);
  colours.Add("00FF00");
  sources.Add(&a0);
  colours.Add("");
  scout.BuildLocalizer(sources, colours, nullptr, views);
  std::vector<CRect> lines;
  std::vector<COLORREF> lineColours;
  ASSERT_EQ(2, scout.GetLocalizerLines(lines, lineColours));
  // z 50 is row 100 - 50, z 75 row 25, across the whole width.
  EXPECT_EQ(CRect(0, 50, 63, 50), lines[0]);
  EXPECT_EQ(RGB(255, 0, 0), lineColours[0]);
  EXPECT_EQ(CRect(0, 25, 63, 25), lines[1]);
  EXPECT_EQ(RGB(0, 255, 0), lineColours[1]);
  // The sagittal plane on an axial slice: column 32, all rows.
  CPtrArray one;
  one.Add(&scout);
  CStringArray none;
  a10.BuildLocalizer(one, none, nullptr, views);
  ASSERT_EQ(1, a10.GetLocalizerLines(lines, lineColours));
  EXPECT_EQ(32, lines[0].left);
  EXPECT_EQ(32, lines[0].right);
  EXPECT_EQ(0, std::min(lines[0].top, lines[0].bottom));
  EXPECT_EQ(63, std::max(lines[0].top, lines[0].bottom));
  EXPECT_EQ(CDicomImage::GetOverlayColor(5), lineColours[0]);
  // Parallel planes give no line.
  CPtrArray parallel;
  parallel.Add(&a15);
  a10.BuildLocalizer(parallel, none, nullptr, views);
  EXPECT_EQ(0, a10.GetLocalizerLines(lines, lineColours));

  // Drawn at the next paint when the switch is on.
  CImageParam view;
  view.m_fScale = 3;
  view.m_nCenterX = view.m_nCenterY = 96;
  view.m_nShowLocalizer = 1;
  Canvas canvas(192, 192);
  const CRect rect(0, 0, 192, 192);
  ASSERT_TRUE(scout.ShowImage(&canvas.dc, &rect, &view));
  if (getenv("RADIX_TEST_KEEP")) canvas.surface.WritePng(SharedFolder() + "/localizer.png");
  const int y50 = int(std::lround(96 + (50 - 32) * 3)), y25 = int(std::lround(96 + (25 - 32) * 3));
  int red = 0, green = 0;
  for (int x = 0; x < 192; ++x) {
    red += canvas.surface.GetPixel(x, y50) == RGB(255, 0, 0);
    green += canvas.surface.GetPixel(x, y25) == RGB(0, 255, 0);
  }
  EXPECT_GE(red, 185);
  EXPECT_GE(green, 185);
  view.m_nShowLocalizer = 0;
  Canvas off(192, 192);
  ASSERT_TRUE(scout.ShowImage(&off.dc, &rect, &view));
  EXPECT_NE(RGB(255, 0, 0), off.surface.GetPixel(96, y50));
}

TEST(PatientGeometry, OrientationLetters) {
  struct Case {
    const char* orientation;
    const char *right, *bottom, *axis;
  } cases[] = {
      {"1\\0\\0\\0\\1\\0", "L", "P", "Z"},
      {"0\\1\\0\\0\\0\\-1", "P", "F", "X-"},
      {"1\\0\\0\\0\\0\\-1", "L", "F", "Y"},
      {"-1\\0\\0\\0\\1\\0", "R", "P", "Z-"},
      {"0.866\\0.5\\0\\-0.5\\0.866\\0", "LP", "PR", "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(Write("orient.dcm", "0\\0\\0", c.orientation).c_str()));
    EXPECT_EQ(c.right, image.GetROrientation());
    EXPECT_EQ(c.bottom, image.GetBOrientation());
    EXPECT_EQ(c.axis, image.GetIOrientation());
  }
  CDicomImage axial;
  ASSERT_TRUE(axial.OpenFile(Axial(1).c_str()));
  struct Turn {
    int flip, reverse, rotate;
    const char *right, *bottom;
  } turns[] = {
      {0, 0, 0, "L", "P"}, {0, 0, 1, "A", "L"}, {0, 0, 2, "R", "A"}, {0, 0, 3, "P", "R"},
      {1, 0, 0, "R", "P"}, {0, 1, 0, "L", "A"}, {1, 0, 1, "A", "R"},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.rotate);
    CImageParam p;
    p.m_nFlip = t.flip;
    p.m_nReverse = t.reverse;
    p.m_nRotate = t.rotate;
    axial.RotatePatientOrientations(&p);
    EXPECT_EQ(t.right, axial.GetROrientation());
    EXPECT_EQ(t.bottom, axial.GetBOrientation());
  }
  axial.SetOrientation("H", "R");
  EXPECT_EQ("H", axial.GetROrientation());
  EXPECT_EQ("R", axial.GetBOrientation());
  CImageParam quarter;
  quarter.m_nRotate = 1;
  axial.RotatePatientOrientations(&quarter);
  EXPECT_EQ("L", axial.GetROrientation());  // the top: opposite of the bottom
  EXPECT_EQ("H", axial.GetBOrientation());
}
