// Icons: made from two bitmaps or read from .ico files, drawn over a DC with their transparent
// pixels left alone.
#include "TestCanvas.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A w x h icon of one colour whose pixels in `clear` are transparent.
HICON OneColourIcon(int w, int h, COLORREF colour, RECT clear) {
  TestCanvas c(w, h), m(w, h);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, w, h};
  FillRect(c.dc, &all, brush);
  FillRect(m.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(m.dc, &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DeleteObject(brush);
  SelectObject(c.dc, c.old);
  SelectObject(m.dc, m.old);
  ICONINFO info{TRUE, 0, 0, m.bmp, c.bmp};
  HICON icon = CreateIconIndirect(&info);
  SelectObject(c.dc, c.bmp);
  SelectObject(m.dc, m.bmp);
  return icon;
}

std::string TempPath(const char* name) { return std::string(::testing::TempDir()) + name; }

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void Put16(std::vector<unsigned char>& v, unsigned x) {
  v.push_back(x & 0xFF);
  v.push_back(x >> 8 & 0xFF);
}
void Put32(std::vector<unsigned char>& v, unsigned x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// An .ico file with one 4 x 4 24-bit picture: green, the top row transparent by the mask.
std::vector<unsigned char> GreenIco() {
  std::vector<unsigned char> f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, 1);
  const unsigned colourBytes = 4 * 12, maskBytes = 4 * 4, size = 40 + colourBytes + maskBytes;
  f.push_back(4);
  f.push_back(4);
  f.push_back(0);
  f.push_back(0);
  Put16(f, 1);
  Put16(f, 24);
  Put32(f, size);
  Put32(f, 6 + 16);
  Put32(f, 40);
  Put32(f, 4);
  Put32(f, 8);  // the colour and the mask rows
  Put16(f, 1);
  Put16(f, 24);
  for (int i = 0; i < 6; ++i) Put32(f, 0);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) {
      f.push_back(0);
      f.push_back(200);
      f.push_back(0);
    }
  for (int row = 0; row < 4; ++row) Put32(f, row == 3 ? 0xF0 : 0);  // stored bottom first
  return f;
}

cairo_status_t Append(void* out, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(out);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// An .ico file holding one 6 x 6 PNG picture: blue, its left column fully transparent and the
// next one half transparent.
std::vector<unsigned char> BluePngIco() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 6);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  cairo_rectangle(cr, 2, 0, 4, 6);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 1, 0.25);
  cairo_rectangle(cr, 1, 0, 1, 6);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(s, &Append, &png);
  cairo_surface_destroy(s);
  std::vector<unsigned char> f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, 1);
  f.push_back(6);
  f.push_back(6);
  f.push_back(0);
  f.push_back(0);
  Put16(f, 1);
  Put16(f, 32);
  Put32(f, unsigned(png.size()));
  Put32(f, 6 + 16);
  f.insert(f.end(), png.begin(), png.end());
  return f;
}

}  // namespace

TEST(Icon, DrawnAtItsOwnSizeWithTheMaskTransparent) {
  HICON icon = OneColourIcon(6, 6, kRed, RECT{0, 0, 2, 2});
  ASSERT_NE(nullptr, icon);
  TestCanvas dst(20, 20);
  EXPECT_TRUE(DrawIcon(dst.dc, 5, 5, icon));
  EXPECT_EQ(kWhite, dst.At(5, 5));  // transparent corner
  EXPECT_EQ(kWhite, dst.At(6, 6));
  EXPECT_EQ(kRed, dst.At(7, 7));
  EXPECT_EQ(kRed, dst.At(10, 10));
  EXPECT_EQ(kWhite, dst.At(11, 11));
  EXPECT_EQ(kWhite, dst.At(4, 8));
  // Stretched to 12 x 12: the corner doubles.
  TestCanvas big(20, 20);
  EXPECT_TRUE(DrawIconEx(big.dc, 0, 0, icon, 12, 12, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(kWhite, big.At(3, 3));
  EXPECT_EQ(kRed, big.At(4, 4));
  EXPECT_EQ(kRed, big.At(11, 11));
  EXPECT_EQ(kWhite, big.At(12, 12));
  // The image alone covers the corner too.
  TestCanvas plain(10, 10);
  EXPECT_TRUE(DrawIconEx(plain.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
  EXPECT_EQ(kRed, plain.At(0, 0));

  // Its bitmaps come back as new copies of the same size.
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  ASSERT_EQ(int(sizeof bm), GetObject(info.hbmColor, sizeof bm, &bm));
  EXPECT_EQ(6, bm.bmWidth);
  EXPECT_EQ(6, bm.bmHeight);
  HICON again = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  TestCanvas copy(10, 10);
  EXPECT_TRUE(DrawIcon(copy.dc, 0, 0, again));
  EXPECT_EQ(kWhite, copy.At(1, 1));
  EXPECT_EQ(kRed, copy.At(3, 3));

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DestroyIcon(again));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIcon(dst.dc, 0, 0, icon));
}

TEST(Icon, BadInputGivesNoIcon) {
  EXPECT_EQ(nullptr, CreateIconIndirect(nullptr));
  ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(nullptr, CreateIconIndirect(&none));
  // A mask smaller than the picture.
  TestCanvas c(8, 8), m(4, 4);
  SelectObject(c.dc, c.old);
  SelectObject(m.dc, m.old);
  ICONINFO small{TRUE, 0, 0, m.bmp, c.bmp};
  EXPECT_EQ(nullptr, CreateIconIndirect(&small));
  SelectObject(c.dc, c.bmp);
  SelectObject(m.dc, m.bmp);
  ICONINFO out{};
  EXPECT_FALSE(GetIconInfo(nullptr, &out));
}

TEST(Icon, IcoFileIsReadThroughLoadImage) {
  std::string path = TempPath("green.ico");
  WriteFile(path, GreenIco());
  HICON icon = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(nullptr, icon);
  TestCanvas dst(8, 8);
  EXPECT_TRUE(DrawIcon(dst.dc, 2, 2, icon));
  EXPECT_EQ(kWhite, dst.At(2, 2));  // the masked top row
  EXPECT_EQ(kWhite, dst.At(3, 2));
  EXPECT_EQ(RGB(0, 200, 0), dst.At(2, 3));
  EXPECT_EQ(RGB(0, 200, 0), dst.At(5, 5));
  EXPECT_EQ(kWhite, dst.At(6, 6));
  DestroyIcon(icon);

  // A PNG picture: pixels less than half covering are transparent, the others opaque.
  std::string pngPath = TempPath("blue.ico");
  WriteFile(pngPath, BluePngIco());
  HICON png = LoadIconFile(pngPath.c_str());
  ASSERT_NE(nullptr, png);
  TestCanvas canvas(8, 8);
  EXPECT_TRUE(DrawIcon(canvas.dc, 0, 0, png));
  EXPECT_EQ(kWhite, canvas.At(0, 3));
  EXPECT_EQ(kWhite, canvas.At(1, 3));
  EXPECT_EQ(kBlue, canvas.At(2, 3));
  EXPECT_EQ(kBlue, canvas.At(5, 5));
  EXPECT_EQ(kWhite, canvas.At(6, 5));
  DestroyIcon(png);

  // Damaged files: cut short, a wrong type, an entry pointing past the end, a giant picture.
  std::vector<unsigned char> good = GreenIco();
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"cut", std::vector<unsigned char>(good.begin(), good.begin() + 30)},
      {"type", good},
      {"offset", good},
      {"giant", good},
      {"empty", {}},
  };
  cases[1].bytes[2] = 7;
  cases[2].bytes[18] = 0xFF;
  cases[3].bytes[22 + 4] = 0x00;
  cases[3].bytes[22 + 5] = 0x10;  // 4096 pixels wide
  for (const Case& c : cases) {
    std::string bad = TempPath("bad.ico");
    WriteFile(bad, c.bytes);
    EXPECT_EQ(nullptr, LoadIconFile(bad.c_str())) << c.what;
  }
  EXPECT_EQ(nullptr, LoadIconFile(TempPath("missing.ico").c_str()));
}
