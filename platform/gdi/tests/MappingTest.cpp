#include "TestCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Mapping, FixedModesScaleByTheResolutionWithYUp) {
  TestCanvas c(10, 10);  // a screen-compatible DC: 96 dpi
  struct Case {
    int mode, unitsPerInch;
  } cases[] = {
      {MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440}};
  for (const Case& k : cases) {
    SetMapMode(c.dc, k.mode);
    POINT p{k.unitsPerInch, -k.unitsPerInch};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 96) << k.mode;
    EXPECT_EQ(p.y, 96) << k.mode;  // y grows upwards in logical units
    DPtoLP(c.dc, &p, 1);
    EXPECT_NEAR(p.x, k.unitsPerInch, 1 + k.unitsPerInch / 96) << k.mode;
    // Fixed modes ignore new extents.
    SIZE old;
    EXPECT_TRUE(SetWindowExtEx(c.dc, 5, 5, &old));
    SIZE now;
    GetWindowExtEx(c.dc, &now);
    EXPECT_EQ(now.cx, old.cx);
  }
  SetMapMode(c.dc, MM_TEXT);
  POINT q{7, 9};
  LPtoDP(c.dc, &q, 1);
  EXPECT_EQ(q.x, 7);
  EXPECT_EQ(q.y, 9);
}

TEST(Mapping, AnisotropicExtentsAndOriginsCombine) {
  TestCanvas c(100, 100);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 1000, 500, nullptr);
  SetViewportExtEx(c.dc, 100, 100, nullptr);
  SetWindowOrgEx(c.dc, 100, 0, nullptr);
  SetViewportOrgEx(c.dc, 10, 20, nullptr);
  POINT p{600, 250};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 10 + (600 - 100) / 10);
  EXPECT_EQ(p.y, 20 + 250 / 5);
  // Drawing follows the mapping: a logical rectangle lands on its device pixels.
  RECT r{100, 0, 200, 50};  // device (10,20)-(20,30)
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetMapMode(c.dc, MM_TEXT);
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  SetWindowOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.At(10, 20), kBlack);
  EXPECT_EQ(c.At(19, 29), kBlack);
  EXPECT_EQ(c.At(20, 30), kWhite);
  EXPECT_EQ(c.At(9, 20), kWhite);
  // ScaleViewportExt multiplies and divides.
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetViewportExtEx(c.dc, 100, 100, nullptr);
  ScaleViewportExtEx(c.dc, 3, 2, 1, 4, nullptr);
  SIZE v;
  GetViewportExtEx(c.dc, &v);
  EXPECT_EQ(v.cx, 150);
  EXPECT_EQ(v.cy, 25);
  EXPECT_FALSE(ScaleViewportExtEx(c.dc, 1, 0, 1, 1, nullptr));
}

TEST(Mapping, IsotropicKeepsTheAspect) {
  TestCanvas c(10, 10);
  SetMapMode(c.dc, MM_ISOTROPIC);
  SetWindowExtEx(c.dc, 100, 100, nullptr);
  SetViewportExtEx(c.dc, 200, 50, nullptr);
  SIZE v;
  GetViewportExtEx(c.dc, &v);
  EXPECT_EQ(v.cx, 50);
  EXPECT_EQ(v.cy, 50);
}

TEST(Mapping, HiEnglishTextAndShapesGoDownTheScreen) {
  TestCanvas c(200, 200);
  SetMapMode(c.dc, MM_HIENGLISH);
  // One inch square below the top-left corner: logical y is negative downwards.
  RECT r{0, 0, 1000, -1000};
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HFONT f = CreateFont(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, gdi::kTestFontFace);
  SelectObject(c.dc, f);
  TEXTMETRIC tm;
  GetTextMetrics(c.dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 200 * 1.17, 30);  // logical units (thousandths of an inch)
  RECT calc{0, -1100, 2000, -1100};
  int h = DrawText(c.dc, "ab\ncd", -1, &calc, DT_CALCRECT);
  EXPECT_EQ(h, 2 * tm.tmHeight);
  EXPECT_EQ(calc.bottom, -1100 - 2 * tm.tmHeight);  // the rectangle grows downwards
  SetMapMode(c.dc, MM_TEXT);
  EXPECT_EQ(c.At(0, 0), kBlack);
  EXPECT_EQ(c.At(95, 95), kBlack);
  EXPECT_EQ(c.At(97, 97), kWhite);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Mapping, WorldTransformRotatesDrawing) {
  TestCanvas c(100, 100);
  EXPECT_FALSE(SetWorldTransform(c.dc, nullptr));
  XFORM quarter{0, 1, -1, 0, 100, 0};               // 90 degrees about the origin, moved right by 100
  EXPECT_FALSE(SetWorldTransform(c.dc, &quarter));  // only in the advanced mode
  EXPECT_EQ(SetGraphicsMode(c.dc, GM_ADVANCED), GM_COMPATIBLE);
  EXPECT_TRUE(SetWorldTransform(c.dc, &quarter));
  // (x, y) -> (100 - y, x): a bar along x at the top becomes a bar along y at the right.
  RECT bar{10, 0, 90, 10};
  FillRect(c.dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  POINT p{50, 5};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 95);
  EXPECT_EQ(p.y, 50);
  EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), 0);  // refused while a transform is on
  XFORM identity{1, 0, 0, 1, 0, 0};
  SetWorldTransform(c.dc, &identity);
  EXPECT_EQ(SetGraphicsMode(c.dc, GM_COMPATIBLE), GM_ADVANCED);
  EXPECT_EQ(c.At(95, 50), kBlack);
  EXPECT_EQ(c.At(50, 5), kWhite);
}

TEST(Mapping, TurnedDrawingFollowsAnyAngle) {
  // 30 degrees about (50, 50): filled rectangles, pictures and ellipses all turn.
  TestCanvas c(100, 100);
  SetGraphicsMode(c.dc, GM_ADVANCED);
  const float a = 30 * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
  XFORM xf{cs, sn, -sn, cs, 50 - 50 * cs + 50 * sn, 50 - 50 * cs - 50 * sn};
  SetWorldTransform(c.dc, &xf);
  RECT bar{10, 45, 90, 55};  // a horizontal bar through the centre
  FillRect(c.dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  XFORM id{1, 0, 0, 1, 0, 0};
  SetWorldTransform(c.dc, &id);
  EXPECT_EQ(c.At(50, 50), kBlack);
  // Along the turned bar, 30 pixels from the centre, and where the unturned end would be.
  EXPECT_EQ(c.At(50 + static_cast<int>(30 * cs), 50 + static_cast<int>(30 * sn)), kBlack);
  EXPECT_EQ(c.At(85, 50), kWhite);
  // A 1 x 1 red picture stretched over the same turned rectangle.
  TestCanvas d(100, 100);
  SetGraphicsMode(d.dc, GM_ADVANCED);
  SetWorldTransform(d.dc, &xf);
  unsigned char red[4] = {0, 0, 255, 0};
  BITMAPINFO bmi{};
  bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(d.dc, 10, 45, 80, 10, 0, 0, 1, 1, red, &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
  SetWorldTransform(d.dc, &id);
  EXPECT_EQ(d.At(50 + static_cast<int>(30 * cs), 50 + static_cast<int>(30 * sn)), kRed);
  EXPECT_EQ(d.At(85, 50), kWhite);
}
