// Region growing on a synthetic image with parts of known area and perimeter, steps undone,
// growing kept inside an overlay's region, and the marked value ranges drawn over the picture.
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <radix/CPseudoInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DrawingHelpers.h"
#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// 64 x 64, rows 0.5 mm and columns 0.25 mm apart, value 100; value 500 in a 20 x 10 rectangle
// (x 10..29, y 20..29), in a 3 x 3 blob (x, y 50..52), and in pixel (30, 30), which touches the
// rectangle only at a corner.
std::string Phantom() {
  ImageSpec s;
  s.rows = s.columns = 64;
  s.pixelSpacing = "0.5\\0.25";
  s.values.assign(64 * 64, 100);
  for (int y = 20; y < 30; ++y)
    for (int x = 10; x < 30; ++x) s.values[size_t(y * 64 + x)] = 500;
  for (int y = 50; y < 53; ++y)
    for (int x = 50; x < 53; ++x) s.values[size_t(y * 64 + x)] = 505;
  s.values[30 * 64 + 30] = 500;
  const std::string path = NewFolder("pseudo") + "/phantom.dcm";
  WriteNative(path, s);
  return path;
}

}  // namespace

TEST(PseudoInfo, RegionAreasPerimetersAndContours) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(Phantom().c_str()));
  CPseudoInfo& p = *image.GetPseudoInfo();
  EXPECT_FALSE(p.HasRegion());
  // Outside the value range nothing grows.
  EXPECT_EQ(0, p.DoRegionGrow(&image, CPoint(2, 2), 500, 10));
  EXPECT_EQ(0, p.DoRegionGrow(&image, CPoint(-1, 2), 500, 10));
  EXPECT_EQ(0, p.DoRegionGrow(&image, CPoint(64, 2), 500, 10));

  // The rectangle alone: 4-connected, so the corner pixel stays out.
  EXPECT_EQ(200, p.DoRegionGrow(&image, CPoint(15, 25), 500, 10));
  p.FindContours();
  EXPECT_TRUE(p.HasRegion());
  EXPECT_EQ(200, p.GetArea());
  EXPECT_DOUBLE_EQ(25.0, p.GetAreaMM());  // 200 x 0.5 x 0.25
  EXPECT_EQ(200, p.GetMaxPartArea());
  EXPECT_EQ(60, p.GetMaxPartPerimeter());
  // 40 edges along rows of 0.25 mm, 20 along columns of 0.5 mm.
  EXPECT_DOUBLE_EQ(20.0, p.GetMaxPartPerimeterMM());
  ASSERT_EQ(1u, p.GetContours().size());
  const auto& c = p.GetContours()[0];
  EXPECT_EQ(60u, c.size());
  const auto xs = std::minmax_element(c.begin(), c.end(), [](CPoint a, CPoint b) { return a.x < b.x; });
  const auto ys = std::minmax_element(c.begin(), c.end(), [](CPoint a, CPoint b) { return a.y < b.y; });
  EXPECT_EQ(10, xs.first->x);
  EXPECT_EQ(30, xs.second->x);
  EXPECT_EQ(20, ys.first->y);
  EXPECT_EQ(30, ys.second->y);

  // A second step adds the blob and the corner pixel; the largest part is still the rectangle.
  EXPECT_EQ(9, p.DoRegionGrow(&image, CPoint(51, 51), 502, 5));
  EXPECT_EQ(1, p.DoRegionGrow(&image, CPoint(30, 30), 500, 0));
  p.FindContours();
  EXPECT_EQ(210, p.GetArea());
  EXPECT_DOUBLE_EQ(26.25, p.GetAreaMM());
  EXPECT_EQ(200, p.GetMaxPartArea());
  EXPECT_DOUBLE_EQ(25.0, p.GetMaxPartAreaMM());
  ASSERT_EQ(3u, p.GetContours().size());
  EXPECT_EQ(60u, p.GetContours()[0].size());
  EXPECT_EQ(12u, p.GetContours()[1].size());
  EXPECT_EQ(4u, p.GetContours()[2].size());
  // Pixels already in the region do not grow again.
  EXPECT_EQ(0, p.DoRegionGrow(&image, CPoint(15, 25), 500, 10));

  // Undone step by step.
  EXPECT_EQ(1, p.DoBack());
  EXPECT_EQ(209, p.GetArea());
  EXPECT_EQ(1, p.DoBack());
  EXPECT_EQ(200, p.GetArea());
  EXPECT_EQ(1u, p.GetContours().size());
  EXPECT_EQ(1, p.DoBack());
  EXPECT_FALSE(p.HasRegion());
  EXPECT_EQ(0, p.DoBack());
}

TEST(PseudoInfo, GrowingStaysInsideTheOverlaysRegion) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(Phantom().c_str()));
  COverLayManager* m = image.CreateOverLayManager();
  auto box = COverLay::Create(OVERLAY_REGION, 3);
  box->m_points = {CPoint(0, 0), CPoint(19, 40)};
  COverLay* o = m->Add(std::move(box));
  CPseudoInfo& p = *image.GetPseudoInfo();
  p.ClearRect();
  p.SetRegion(o, &image);
  EXPECT_EQ(OVERLAY_REGION, p.m_nKind);
  EXPECT_EQ(CRect(0, 0, 20, 41), p.GetRect());
  EXPECT_EQ(100, p.DoRegionGrow(&image, CPoint(15, 25), 500, 10));
  EXPECT_EQ(40, p.GetMaxPartPerimeter());
  EXPECT_DOUBLE_EQ(12.5, p.GetAreaMM());
  p.CleanData();
  EXPECT_FALSE(p.HasRegion());
  EXPECT_TRUE(p.GetRect().IsRectEmpty());
  EXPECT_EQ(200, p.DoRegionGrow(&image, CPoint(15, 25), 500, 10));
}

TEST(PseudoInfo, RangesAndOutlinesAreDrawnOverThePicture) {
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(Phantom().c_str()));
  CPseudoInfo& p = *image.GetPseudoInfo();
  CPseudoItem item;
  item.strName = "bright";
  item.nLow = 450;
  item.nHigh = 502;
  item.color = RGB(255, 0, 0);
  p.m_arrItems.push_back(item);
  ASSERT_EQ(9, p.DoRegionGrow(&image, CPoint(51, 51), 505, 0));
  p.FindContours();
  CImageParam view;
  view.m_fScale = 3;
  view.m_nCenterX = view.m_nCenterY = 96;
  view.m_nWindowCenter = 300;
  view.m_nWindowWidth = 800;
  Canvas canvas(192, 192);
  const CRect rect(0, 0, 192, 192);
  ASSERT_TRUE(image.ShowImage(&canvas.dc, &rect, &view));
  if (getenv("RADIX_TEST_KEEP")) canvas.surface.WritePng(SharedFolder() + "/pseudo.png");
  const auto client = [](double i) { return int(std::lround(96 + (i - 32) * 3)); };
  // Inside the rectangle the range's colour; the blob (505) is outside the range but outlined.
  EXPECT_EQ(RGB(255, 0, 0), canvas.surface.GetPixel(client(15), client(25)));
  EXPECT_NE(RGB(255, 0, 0), canvas.surface.GetPixel(client(51), client(51)));
  EXPECT_EQ(CDicomImage::GetOverlayColor(6), canvas.surface.GetPixel(client(49.5), client(51)));
}
