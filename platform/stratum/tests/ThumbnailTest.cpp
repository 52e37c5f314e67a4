// Thumbnails as the viewer shows them: a JPEG loaded with the default type and drawn stretched
// and smoothed into a view.
#include <stratum/CxImage.h>

#include <gdi/Gdi.h>
#include <gdi/SurfaceDC.h>
#include <gtest/gtest.h>

#include <testing/Jpeg.h>
#include <testing/TempFolder.h>

TEST(Thumbnail, JpegLoadedAndDrawnSmoothlyStretched) {
  suitetest::TempFolder dir("thumbnail");
  // 32 x 16: the left half black, the right half white.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) rgb.insert(rgb.end(), 3, uint8_t(x < 16 ? 0 : 255));
  const std::string path = dir.Write("image.dcm.jpg", suitetest::EncodeJpeg(32, 16, rgb, 95));
  CxImage thumb;
  ASSERT_TRUE(thumb.Load(path.c_str())) << thumb.GetLastError();
  EXPECT_EQ(32u, thumb.GetWidth());
  EXPECT_EQ(16u, thumb.GetHeight());
  EXPECT_EQ(DWORD(CXIMAGE_FORMAT_JPG), thumb.GetType());

  // Four times its size: smoothed, the edge between the halves passes through greys.
  gdi::Surface surface(128, 64);
  HDC hdc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, 128, 64});
  const RECT target{0, 0, 128, 64};
  ASSERT_EQ(1, thumb.Draw(hdc, target, nullptr, true));
  EXPECT_LT(GetRValue(surface.GetPixel(10, 32)), 20);
  EXPECT_GT(GetRValue(surface.GetPixel(118, 32)), 235);
  int greys = 0;
  for (int x = 56; x < 72; ++x) {
    const int v = GetRValue(surface.GetPixel(x, 32));
    greys += v > 40 && v < 215;
  }
  EXPECT_GE(greys, 2);
  // Not smoothed, every target pixel repeats a source pixel: no greys away from the JPEG's own.
  ASSERT_EQ(1, thumb.Draw(hdc, target, nullptr, false));
  EXPECT_LT(GetRValue(surface.GetPixel(60, 32)), 40);
  gdi::ReleaseSurfaceDC(hdc);
  // A thumbnail that is not there.
  CxImage missing;
  EXPECT_FALSE(missing.Load((dir / "none.jpg").c_str()));
  EXPECT_FALSE(missing.IsValid());
}
