#include "TestCanvas.h"

#include <gdi/Surface.h>
#include <gdi/SurfaceDC.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

BITMAPINFO Header24(int w, int h) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

}  // namespace

TEST(Blit, BitBltCopiesAndRasterOperationsCombine) {
  TestCanvas src(10, 10), dst(20, 20);
  RECT half{0, 0, 5, 10};
  FillRect(src.dc, &half, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(BitBlt(dst.dc, 10, 10, 10, 10, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.At(10, 10), kBlack);
  EXPECT_EQ(dst.At(16, 10), kWhite);
  EXPECT_EQ(dst.At(9, 10), kWhite);
  // SRCINVERT twice gives the destination back; SRCAND keeps black; NOTSRCCOPY inverts.
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 10, 10};
  FillRect(dst.dc, &all, red);
  BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(dst.At(1, 1), kRed);              // xor black keeps red
  EXPECT_EQ(dst.At(7, 1), RGB(0, 255, 255));  // xor white inverts it
  BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(dst.At(7, 1), kRed);
  BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, SRCAND);
  EXPECT_EQ(dst.At(1, 1), kBlack);
  EXPECT_EQ(dst.At(7, 1), kRed);
  BitBlt(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, NOTSRCCOPY);
  EXPECT_EQ(dst.At(1, 1), kWhite);
  EXPECT_EQ(dst.At(7, 1), kBlack);
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, WHITENESS));
  EXPECT_EQ(dst.At(1, 1), kWhite);
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, DSTINVERT));
  EXPECT_EQ(dst.At(1, 1), kBlack);
  DeleteObject(red);
}

TEST(Blit, BitBltOntoItselfMovesPixels) {
  TestCanvas c(20, 4);
  SetPixel(c.dc, 0, 0, kRed);
  SetPixel(c.dc, 1, 0, kBlue);
  BitBlt(c.dc, 1, 0, 10, 1, c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(1, 0), kRed);
  EXPECT_EQ(c.At(2, 0), kBlue);
}

TEST(Blit, StretchBltScalesWithNearestPixels) {
  TestCanvas src(2, 2), dst(8, 8);
  SetPixel(src.dc, 0, 0, kRed);
  SetPixel(src.dc, 1, 1, kBlue);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(3, 3), kRed);
  EXPECT_EQ(dst.At(4, 4), kBlue);
  EXPECT_EQ(dst.At(7, 0), kWhite);
  // A negative width mirrors; (7, -8) covers columns 0 to 7.
  StretchBlt(dst.dc, 7, 0, -8, 8, src.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(7, 0), kRed);
  EXPECT_EQ(dst.At(0, 7), kBlue);
}

TEST(Dib, SectionBitsAreBottomUpBgrRowsPaddedToFourBytes) {
  BITMAPINFO bmi = Header24(3, 2);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, kRed);   // top-left: the last stored row
  SetPixel(dc, 2, 1, kBlue);  // bottom-right: the first stored row
  const unsigned char* b = static_cast<const unsigned char*>(bits);
  const int stride = 12;          // ((3 * 24 + 31) / 32) * 4
  EXPECT_EQ(b[stride + 0], 0);    // blue
  EXPECT_EQ(b[stride + 2], 255);  // red
  EXPECT_EQ(b[2 * 3 + 0], 255);   // blue of (2, 1)
  EXPECT_EQ(b[2 * 3 + 2], 0);
  // Writing the bits changes what the DC sees.
  unsigned char* w = static_cast<unsigned char*>(bits);
  w[stride + 3] = 0, w[stride + 4] = 255, w[stride + 5] = 0;  // (1, 0) green
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  BITMAP bm{};
  GetObject(dib, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidthBytes, stride);
  EXPECT_EQ(bm.bmBits, bits);
  EXPECT_FALSE(DeleteObject(dib));  // still selected
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(dib));
  DeleteDC(dc);
  bmi.bmiHeader.biBitCount = 7;
  EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(Dib, StretchDibitsDrawsBottomUpPicturesUpright) {
  // 2 x 2 picture, bottom row first: bottom = red, blue; top = white, black.
  unsigned char bits[2 * 8] = {0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
  BITMAPINFO bmi = Header24(2, 2);
  TestCanvas c(4, 4);
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(3, 0), kBlack);
  EXPECT_EQ(c.At(0, 3), kRed);
  EXPECT_EQ(c.At(3, 3), kBlue);
  TestCanvas d(2, 2);
  EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.At(1, 1), kBlue);
  EXPECT_EQ(d.At(1, 0), kBlack);
  // An 8-bit grey picture with a colour table.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD table[256];
  } grey{};
  grey.h = bmi.bmiHeader;
  grey.h.biBitCount = 8;
  for (int i = 0; i < 256; ++i) grey.table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  unsigned char g[8] = {10, 20, 0, 0, 200, 250, 0, 0};
  StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 2, 2, g, reinterpret_cast<BITMAPINFO*>(&grey), DIB_RGB_COLORS,
                SRCCOPY);
  EXPECT_EQ(d.At(0, 1), RGB(10, 10, 10));
  EXPECT_EQ(d.At(1, 0), RGB(250, 250, 250));
  // Nonsense headers are refused.
  grey.h.biWidth = -5;
  EXPECT_EQ(StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 2, 2, g, reinterpret_cast<BITMAPINFO*>(&grey), 0, SRCCOPY),
            0);
}

TEST(Dib, GetDibitsReadsBackAndBmpFilesLoad) {
  TestCanvas c(3, 2);
  SetPixel(c.dc, 0, 1, kRed);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, nullptr, &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bmi.bmiHeader.biWidth, 3);
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biHeight = 2;
  std::vector<unsigned char> rows(24);
  SelectObject(c.dc, c.old);  // Windows wants the bitmap out of the DC
  ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, 2, rows.data(), &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[2], 255);  // bottom-left red, first row
  EXPECT_EQ(rows[0], 0);
  c.old = SelectObject(c.dc, c.bmp);
  // The same rows written as a BMP file load back.
  std::string path = ::testing::TempDir() + "gdi_test.bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(14 + 40 + rows.size()), 0, 0, 54};
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&bmi.bmiHeader, 40, 1, f);
  std::fwrite(rows.data(), rows.size(), 1, f);
  std::fclose(f);
  HBITMAP loaded = LoadBitmapFile(path.c_str());
  ASSERT_NE(loaded, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, loaded);
  EXPECT_EQ(GetPixel(dc, 0, 1), kRed);
  EXPECT_EQ(GetPixel(dc, 2, 0), kWhite);
  SelectObject(dc, old);
  DeleteObject(loaded);
  DeleteDC(dc);
  // A truncated file is refused.
  f = std::fopen(path.c_str(), "wb");
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&bmi.bmiHeader, 40, 1, f);
  std::fclose(f);
  EXPECT_EQ(LoadBitmapFile(path.c_str()), nullptr);
  EXPECT_EQ(LoadBitmapFile("/no/such/file.bmp"), nullptr);
  std::remove(path.c_str());
}

TEST(Brushes, HatchAndPatternBrushesRepeat) {
  TestCanvas c(16, 16);
  HBRUSH h = CreateHatchBrush(HS_HORIZONTAL, kBlack);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc, &r, h);
  EXPECT_EQ(c.At(3, 7), kBlack);
  EXPECT_EQ(c.At(3, 15), kBlack);
  EXPECT_EQ(c.At(3, 6), kWhite);
  HBITMAP tile = CreateBitmap(2, 1, 1, 32, nullptr);
  HDC t = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(t, tile);
  SetPixel(t, 0, 0, kRed);
  SetPixel(t, 1, 0, kBlue);
  SelectObject(t, old);
  HBRUSH p = CreatePatternBrush(tile);
  FillRect(c.dc, &r, p);
  EXPECT_EQ(c.At(4, 3), kRed);
  EXPECT_EQ(c.At(5, 9), kBlue);
  DeleteObject(p);
  DeleteObject(h);
  DeleteObject(tile);
  DeleteDC(t);
}

TEST(Blit, TransparentBltSkipsTheKeyColour) {
  TestCanvas src(2, 1), dst(4, 2);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 255));  // the key colour
  SetPixel(src.dc, 1, 0, kBlue);
  RECT all{0, 0, 4, 2};
  FillRect(dst.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, RGB(255, 0, 255)));
  EXPECT_EQ(dst.At(0, 0), kBlack);
  EXPECT_EQ(dst.At(1, 1), kBlack);
  EXPECT_EQ(dst.At(2, 0), kBlue);
  EXPECT_EQ(dst.At(3, 1), kBlue);
}

TEST(Blit, GradientFillRunsBetweenTheVertexColours) {
  TestCanvas c(101, 4);
  TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {101, 4, 0, 0, 0xFF00, 0}};
  GRADIENT_RECT r{0, 1};
  EXPECT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_GT(GetRValue(c.At(0, 0)), 250);
  EXPECT_GT(GetBValue(c.At(100, 3)), 250);
  EXPECT_NEAR(GetRValue(c.At(50, 2)), 128, 4);
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(GradientFill(c.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
}

TEST(Arithmetic, MulDivRoundsLikeWindows) {
  struct {
    int a, b, c, r;
  } cases[] = {{10, 3, 4, 8},    {-10, 3, 4, -8}, {5, 1, 2, 3},           {-5, 1, 2, -3},
               {12, 96, 72, 16}, {1, 1, 0, -1},   {0x7FFFFFFF, 4, 2, -1}, {0x7FFFFFFF, 2, 2, 0x7FFFFFFF}};
  for (const auto& k : cases) EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.r) << k.a << "*" << k.b << "/" << k.c;
}

namespace {

// One scene of fills, shapes and text, drawn alike on any DC; `poke` writes one pixel the way
// the DC's owner can (a DIB section's bits are written directly between drawings).
void DrawScene(HDC dc, const std::function<void(int, int, COLORREF)>& poke) {
  RECT all{0, 0, 160, 100}, band{10, 5, 150, 30}, off{-20, 60, 40, 140};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  poke(3, 3, kRed);
  poke(150, 95, kBlue);
  HBRUSH solid = CreateSolidBrush(RGB(20, 200, 90)), hatch = CreateHatchBrush(HS_DIAGCROSS, kBlue);
  FillRect(dc, &band, solid);
  FillRect(dc, &off, hatch);
  SetBkColor(dc, RGB(250, 240, 10));
  RECT opaque{60, 40, 130, 58};
  ExtTextOut(dc, 62, 41, ETO_OPAQUE | ETO_CLIPPED, &opaque, "Opaque text", 11, nullptr);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 12, 8, "\xBC\xEC\xB2\xE9 CT 8mm", 11);  // GBK text over the band
  HPEN thick = CreatePen(PS_SOLID, 3, kRed), dashed = CreatePen(PS_DASH, 1, kBlack);
  HGDIOBJ oldPen = SelectObject(dc, thick);
  MoveToEx(dc, 5, 95, nullptr);
  LineTo(dc, 155, 35);
  SelectObject(dc, dashed);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 100, 10, 158, 90);
  RoundRect(dc, 2, 2, 50, 50, 12, 12);
  SelectObject(dc, solid);
  POINT tri[3] = {{70, 60}, {95, 98}, {45, 98}};
  Polygon(dc, tri, 3);
  SetROP2(dc, R2_NOT);
  MoveToEx(dc, 0, 50, nullptr);
  LineTo(dc, 160, 50);
  SetROP2(dc, R2_COPYPEN);
  poke(80, 70, kBlue);
  // Inside a clip region a fill spares the rest of its rectangle.
  HRGN clip = CreateEllipticRgn(20, 20, 90, 80);
  SelectClipRgn(dc, clip);
  RECT inClip{0, 0, 160, 100};
  FillRect(dc, &inClip, hatch);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  FillRect(dc, &opaque, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  SetPixel(dc, 159, 0, kRed);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(thick);
  DeleteObject(dashed);
  DeleteObject(solid);
  DeleteObject(hatch);
}

}  // namespace

// A DIB section copies only what a drawing reaches, and a solid fill goes to its bits directly:
// the same scene on a plain bitmap, with the same direct writes, gives the same pixels.
TEST(Dib, SectionDrawsLikeAPlainBitmap) {
  for (int depth : {24, 32}) {
    TestCanvas plain(160, 100);
    DrawScene(plain.dc, [&](int x, int y, COLORREF c) { SetPixel(plain.dc, x, y, c); });
    BITMAPINFO bmi = Header24(160, 100);
    bmi.bmiHeader.biBitCount = static_cast<WORD>(depth);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    const int step = depth / 8, stride = (160 * depth + 31) / 32 * 4;
    DrawScene(dc, [&](int x, int y, COLORREF c) {
      unsigned char* p = static_cast<unsigned char*>(bits) + (99 - y) * stride + x * step;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    });
    int differ = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 160; ++x) {
        const unsigned char* p = static_cast<const unsigned char*>(bits) + (99 - y) * stride + x * step;
        const bool sampled = x % 16 == 0 && y % 10 == 0;  // the DC's view of the bits too, here and there
        if (RGB(p[2], p[1], p[0]) != plain.At(x, y) || (sampled && GetPixel(dc, x, y) != plain.At(x, y))) {
          if (differ++ < 5) ADD_FAILURE() << depth << "-bit, pixel " << x << "," << y;
        }
      }
    EXPECT_EQ(differ, 0) << depth << "-bit";
    if (depth == 32) {
      const unsigned char* p = static_cast<const unsigned char*>(bits) + 99 * stride + 20 * step;  // (20, 0)
      EXPECT_EQ(p[3], 0);  // the fourth byte stays 0, as the section's other writes leave it
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
  }
}

namespace {

// Every pixel of a w x h DC.
std::vector<COLORREF> Pixels(HDC dc, int w, int h) {
  std::vector<COLORREF> all;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) all.push_back(GetPixel(dc, x, y));
  return all;
}

}  // namespace

// 32-bit rows at 1:1 are copied straight into the target; 24-bit rows take the general path. The
// same picture in both depths gives the same pixels for every band, source offset, clip region,
// row order, mapping and kind of target (plain bitmap, DIB section, window surface).
TEST(Dib, SetDibitsToDeviceCopiesBandsLikeTheGeneralPath) {
  const int W = 37, H = 23;  // odd sizes: 24-bit rows carry padding
  std::vector<unsigned char> rows32(size_t(W) * H * 4), rows24(size_t((W * 3 + 3) / 4 * 4) * H);
  for (int r = 0; r < H; ++r)
    for (int x = 0; x < W; ++x) {
      const unsigned char b = static_cast<unsigned char>(x * 7 + r), g = static_cast<unsigned char>(r * 11),
                          red = static_cast<unsigned char>(x * r + 3);
      unsigned char* p = &rows32[(size_t(r) * W + x) * 4];
      p[0] = b, p[1] = g, p[2] = red, p[3] = static_cast<unsigned char>(x);  // the fourth byte is ignored
      unsigned char* q = &rows24[size_t(r) * ((W * 3 + 3) / 4 * 4) + x * 3];
      q[0] = b, q[1] = g, q[2] = red;
    }
  struct Case {
    const char* what;
    bool topDown;
    int x, y, w, h, xs, ys, start, lines;
    bool clip, scaled;
  };
  const Case cases[] = {
      {"whole picture", false, 0, 0, W, H, 0, 0, 0, H, false, false},
      {"whole picture, top-down", true, 0, 0, W, H, 0, 0, 0, H, false, false},
      {"part, offset", false, 5, 3, 20, 10, 4, 6, 0, H, false, false},
      {"part, top-down, offset", true, 5, 3, 20, 10, 4, 6, 0, H, false, false},
      {"band of rows", false, 2, 1, W, 8, 0, 4, 4, 8, false, false},
      {"band of rows, top-down", true, 2, 1, W, 8, 0, 4, 4, 8, false, false},
      {"band shorter than the rectangle", false, 0, 0, W, H, 0, 0, 3, 5, false, false},
      {"past the target's edges", false, -6, -4, W, H, 0, 0, 0, H, false, false},
      {"clipped to two rectangles", false, 1, 1, W, H, 0, 0, 0, H, true, false},
      {"clipped, top-down band", true, 1, 1, 30, 9, 3, 2, 2, 12, true, false},
      {"doubled by the map mode", false, 0, 0, 12, 9, 1, 1, 0, H, false, true},
  };
  for (const Case& c : cases) {
    for (int target = 0; target < 3; ++target) {
      std::vector<COLORREF> got[2];
      for (int depth : {24, 32}) {
        const int cw = 48, ch = 32;
        BITMAPINFO dibInfo = Header24(cw, ch);
        void* dibBits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = target == 1 ? CreateDIBSection(nullptr, &dibInfo, DIB_RGB_COLORS, &dibBits, nullptr, 0)
                                  : CreateCompatibleBitmap(dc, cw, ch);
        HGDIOBJ old = SelectObject(dc, bmp);
        gdi::Surface surface(cw, ch);
        HDC surfaceDc = gdi::CreateSurfaceDC(&surface, POINT{0, 0}, RECT{0, 0, cw, ch});
        HDC draw = target == 2 ? surfaceDc : dc;
        RECT all{0, 0, cw, ch};
        FillRect(draw, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (c.clip) {
          HRGN a = CreateRectRgn(3, 2, 20, 15), b = CreateRectRgn(25, 10, 40, 30);
          CombineRgn(a, a, b, RGN_OR);
          SelectClipRgn(draw, a);
          DeleteObject(a);
          DeleteObject(b);
        }
        if (c.scaled) {
          SetMapMode(draw, MM_ANISOTROPIC);
          SetWindowExtEx(draw, 1, 1, nullptr);
          SetViewportExtEx(draw, 2, 2, nullptr);
        }
        BITMAPINFO bmi = Header24(W, c.topDown ? -H : H);
        bmi.bmiHeader.biBitCount = static_cast<WORD>(depth);
        const std::vector<unsigned char>& rows = depth == 32 ? rows32 : rows24;
        const size_t stride = rows.size() / H;
        // The band's first stored row.
        const unsigned char* band = rows.data() + size_t(c.start) * stride;
        EXPECT_EQ(SetDIBitsToDevice(draw, c.x, c.y, DWORD(c.w), DWORD(c.h), c.xs, c.ys, UINT(c.start),
                                    UINT(c.lines), band, &bmi, DIB_RGB_COLORS),
                  c.lines)
            << c.what;
        SetMapMode(draw, MM_TEXT);
        SelectClipRgn(draw, nullptr);
        got[depth == 32] = Pixels(draw, cw, ch);
        gdi::ReleaseSurfaceDC(surfaceDc);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
      }
      EXPECT_EQ(got[1], got[0]) << c.what << ", target " << target;
    }
  }
}

// GetDIBits writes the rows asked for straight into the caller's buffer: a band of rows equals
// the same rows of the whole picture, in either row order and depth, padding bytes zero, and the
// bytes after the band untouched.
TEST(Dib, GetDibitsReadsABandOfRows) {
  const int W = 5, H = 7;  // 5 x 3 bytes: a row carries one byte of padding at 24 bits
  TestCanvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) SetPixel(c.dc, x, y, RGB(x * 40, y * 30, x * y));
  SelectObject(c.dc, c.old);
  for (int depth : {24, 32})
    for (bool topDown : {false, true}) {
      BITMAPINFO bmi = Header24(W, topDown ? -H : H);
      bmi.bmiHeader.biBitCount = static_cast<WORD>(depth);
      const size_t stride = size_t((W * depth + 31) / 32 * 4);
      std::vector<unsigned char> whole(stride * H, 0xEE), band(stride * 3 + 4, 0xEE);
      ASSERT_EQ(GetDIBits(c.dc, c.bmp, 0, H, whole.data(), &bmi, DIB_RGB_COLORS), H);
      ASSERT_EQ(GetDIBits(c.dc, c.bmp, 2, 3, band.data(), &bmi, DIB_RGB_COLORS), 3);
      EXPECT_TRUE(std::equal(band.begin(), band.begin() + long(stride * 3), whole.begin() + long(stride * 2)))
          << depth << "-bit, top-down " << topDown;
      EXPECT_EQ(band[stride * 3], 0xEE);  // nothing written past the band
      for (int r = 0; r < H; ++r) {
        const unsigned char* row = whole.data() + stride * size_t(r);
        const int y = topDown ? r : H - 1 - r;
        EXPECT_EQ(row[3 * (depth / 8) + 1], y * 30) << depth << "-bit row " << r;  // green of x = 3
        if (depth == 24) {
          EXPECT_EQ(row[stride - 1], 0);  // padding
        } else {
          EXPECT_EQ(row[4 * 2 + 3], 0);  // the fourth byte
        }
      }
      // Rows past the bitmap's height are not written.
      EXPECT_EQ(GetDIBits(c.dc, c.bmp, H - 1, 3, band.data(), &bmi, DIB_RGB_COLORS), 1);
    }
  c.old = SelectObject(c.dc, c.bmp);
}
