/*
 * Paints a gdi::Surface through a DC made for it by CreateSurfaceDC and reads the pixels back from
 * the surface itself. The DC gets an origin and a clip rectangle, both in surface coordinates,
 * while the drawing calls use coordinates relative to that origin. The DC and the surface have
 * separate lifetimes, and the last case ends the surface first.
 */
#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

TEST(Surface, StartsWhiteAndResizeDropsPixels) {
  gdi::Surface s(10, 5);
  EXPECT_EQ(s.Width(), 10);
  EXPECT_EQ(s.Height(), 5);
  // (9, 4) is the last pixel of a 10 by 5 surface; one step further in x is already out of range.
  EXPECT_EQ(s.GetPixel(9, 4), RGB(255, 255, 255));
  EXPECT_EQ(s.GetPixel(10, 0), CLR_INVALID);
  EXPECT_EQ(s.GetPixel(-1, 0), CLR_INVALID);
  HDC dc = gdi::CreateSurfaceDC(&s, POINT{0, 0}, RECT{0, 0, 10, 5});
  RECT r{0, 0, 10, 5};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  EXPECT_EQ(s.GetPixel(3, 3), RGB(255, 0, 0));
  EXPECT_TRUE(gdi::ReleaseSurfaceDC(dc));
  // (3, 1) was red and lies inside both the old and the new size, so white there shows that the
  // old picture is not carried over.
  s.Resize(20, 2);
  EXPECT_EQ(s.Width(), 20);
  EXPECT_EQ(s.GetPixel(3, 1), RGB(255, 255, 255));
  DeleteObject(red);
}

TEST(Surface, DcOriginAndClipPlaceChildPainting) {
  gdi::Surface s(40, 40);
  // A child at (10, 10) whose visible part is cut at x = 20 by its parent.
  HDC dc = gdi::CreateSurfaceDC(&s, POINT{10, 10}, RECT{10, 10, 20, 30});
  // The rectangle covers 10 to 40 on the surface, and the clip cuts it to x 10 to 19 and y 10 to
  // 29.
  RECT r{0, 0, 30, 30};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &r, blue);
  EXPECT_EQ(s.GetPixel(10, 10), RGB(0, 0, 255));
  EXPECT_EQ(s.GetPixel(19, 29), RGB(0, 0, 255));
  EXPECT_EQ(s.GetPixel(20, 15), RGB(255, 255, 255));  // outside the clip
  EXPECT_EQ(s.GetPixel(9, 15), RGB(255, 255, 255));   // left of the origin
  EXPECT_EQ(s.GetPixel(15, 30), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // device (0,0) is the origin
  EXPECT_EQ(GetPixel(dc, 15, 0), CLR_INVALID);    // clipped away
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // The clip box comes back relative to the origin: 10 to 20 across becomes 0 to 10, and 10 to 30
  // down ends at 20.
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 10);
  EXPECT_EQ(box.bottom, 20);
  EXPECT_EQ(gdi::SurfaceOf(dc), &s);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(gdi::ReleaseSurfaceDC(dc));  // already gone
  DeleteObject(blue);
}

TEST(Surface, TextOutPaintsInTextColour) {
  gdi::Surface s(120, 40);
  HDC dc = gdi::CreateSurfaceDC(&s, POINT{0, 0}, RECT{0, 0, 120, 40});
  HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, gdi::kTestFontFace);
  SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkMode(dc, TRANSPARENT);
  EXPECT_TRUE(TextOut(dc, 2, 2, "HHHH", 4));
  int blue = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      COLORREF c = s.GetPixel(x, y);
      // White has full blue too, so the low red value is what tells text from background; pale
      // edge pixels are not counted.
      if (GetBValue(c) > 200 && GetRValue(c) < 60) ++blue;
    }
  EXPECT_GT(blue, 40);
  EXPECT_EQ(s.GetPixel(110, 35), RGB(255, 255, 255));
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(Surface, WritesPng) {
  gdi::Surface s(8, 8);
  std::string path = ::testing::TempDir() + "gdi_surface.png";
  ASSERT_TRUE(s.WritePng(path));
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  // A PNG signature has a non-letter byte before the three letters, so the comparison starts at
  // index 1.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  std::remove(path.c_str());
  EXPECT_FALSE(s.WritePng("/nonexistent-folder/x.png"));
}

TEST(Surface, DcOutlivingItsSurfaceDrawsNothing) {
  auto s = std::make_unique<gdi::Surface>(10, 10);
  HDC dc = gdi::CreateSurfaceDC(s.get(), POINT{0, 0}, RECT{0, 0, 10, 10});
  s.reset();
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(gdi::SurfaceOf(dc), nullptr);
  // Painting through the orphaned DC must be harmless, and TextOut still reports success although
  // no pixel can be read back.
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(TextOut(dc, 0, 0, "x", 1));
  EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
  DeleteDC(dc);
}
