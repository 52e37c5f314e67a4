/*
 * Checks face lookup, text measuring, TextOut and DrawText on memory DCs. Several tests measure a
 * string first and then use that extent to say where ink may and may not appear, which keeps them
 * free of exact glyph shapes. FontCanvas supplies a white bitmap with a font selected, and
 * DibCanvas a bitmap whose bits the test reaches directly. The last two tests compare whole
 * pictures pixel by pixel: a DIB section against a plain bitmap, and one text before and after
 * unrelated drawing.
 */
#include "TestCanvas.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A memory DC with the fixed test font at the given height selected.
struct FontCanvas : TestCanvas {
  FontCanvas(int w, int h, int height, LPCSTR face = gdi::kTestFontFace, int weight = FW_NORMAL)
      : TestCanvas(w, h) {
    font = CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    SelectObject(dc, font);
  }
  // Runs before the TestCanvas destructor, so the DC still exists here. The stock font takes the
  // place of font, which must not be selected in a DC when it is deleted.
  ~FontCanvas() {
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  // The length passed on is in bytes, so a double-byte character counts as two.
  SIZE Extent(const std::string& s) {
    SIZE sz{};
    GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz;
  }
  // Counts the pixels that differ from bg, faint edge pixels included; r and b are exclusive. Keep
  // the range inside the bitmap, since a point outside reads as CLR_INVALID and would count as
  // ink.
  int CountInk(int l, int t, int r, int b, COLORREF bg = kWhite) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += At(x, y) != bg;
    return n;
  }
  HFONT font;
};

const char kChinese[] = "中文报告";  // four double-byte characters (GBK at run time)

}  // namespace

TEST(Fonts, WindowsFacesMapToInstalledFamilies) {
  // The three Chinese faces share one family, while the Latin ones go by kind: sans, serif and
  // fixed width. An unknown face falls back to the sans family.
  EXPECT_EQ(gdi::ResolvedFamily("宋体"), "WenQuanYi Micro Hei");
  EXPECT_EQ(gdi::ResolvedFamily("黑体"), "WenQuanYi Micro Hei");
  EXPECT_EQ(gdi::ResolvedFamily("楷体_GB2312"), "WenQuanYi Micro Hei");
  EXPECT_EQ(gdi::ResolvedFamily("Arial"), "DejaVu Sans");
  EXPECT_EQ(gdi::ResolvedFamily("Times New Roman"), "DejaVu Serif");
  EXPECT_EQ(gdi::ResolvedFamily("Courier New"), "DejaVu Sans Mono");
  EXPECT_EQ(gdi::ResolvedFamily(gdi::kTestFontFace), "DejaVu Sans Mono");
  EXPECT_EQ(gdi::ResolvedFamily("No Such Face Anywhere"), "DejaVu Sans");
  EXPECT_NE(gdi::FindFontFile("宋体").find("wqy"), std::string::npos);
}

TEST(TextMeasure, FixedFontIsMonospacedAndHeightFollowsLogfont) {
  FontCanvas c(10, 10, -20);
  SIZE one = c.Extent("a"), three = c.Extent("abc"), caps = c.Extent("WWW");
  EXPECT_GT(one.cx, 5);
  EXPECT_EQ(three.cx, 3 * one.cx);
  EXPECT_EQ(caps.cx, three.cx);
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, one.cy);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_GE(tm.tmHeight, 20);  // the em is 20, the cell a little more
  EXPECT_LT(tm.tmHeight, 28);
  // Internal leading is the part of the cell beyond the em: a cell of 24 with an em of 20 gives 4.
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20);
  EXPECT_EQ(tm.tmAveCharWidth, one.cx);
  // A positive height asks for the cell height.
  FontCanvas cell(10, 10, 24);
  TEXTMETRIC tc{};
  GetTextMetrics(cell.dc, &tc);
  EXPECT_NEAR(tc.tmHeight, 24, 1);
  EXPECT_EQ(c.Extent("").cx, 0);
}

TEST(TextMeasure, ChineseIsWiderThanAsciiOfTheSameCount) {
  FontCanvas c(10, 10, -16, "宋体");
  SIZE cjk = c.Extent(kChinese), ascii = c.Extent("abcd");
  EXPECT_GT(cjk.cx, 0);
  EXPECT_GT(cjk.cx, ascii.cx);
  EXPECT_NEAR(cjk.cx, 4 * 16, 4);  // full-width characters: one em each
  int fit = 0, dx[8] = {};
  SIZE total{};
  // The limit is half the width. With a total of 64 it is 32, which holds two characters of 16,
  // and fit reports them as four bytes.
  ASSERT_TRUE(GetTextExtentExPoint(c.dc, kChinese, 8, cjk.cx / 2, &fit, dx, &total));
  EXPECT_EQ(fit, 4);  // two characters, four bytes
  // dx has one running width per byte. Both bytes of a character carry the same value, and the
  // last entry is the width of the whole string.
  EXPECT_EQ(dx[0], dx[1]);
  EXPECT_EQ(dx[7], cjk.cx);
}

TEST(TextOut, DrawsChineseAndOpaqueBackground) {
  FontCanvas c(100, 30, -16, "宋体");
  SetBkColor(c.dc, kBlue);
  SetBkMode(c.dc, OPAQUE);
  // sizeof counts the terminating zero, which must not be drawn.
  TextOut(c.dc, 0, 0, kChinese, static_cast<int>(sizeof kChinese - 1));
  SIZE sz = c.Extent(kChinese);
  EXPECT_EQ(c.At(1, 1), kBlue);  // the cell behind the text
  // The opaque background ends with the text's extent, so two pixels further on the canvas is
  // still white.
  EXPECT_EQ(c.At(sz.cx + 2, 5), kWhite);
  int ink = 0;
  for (int x = 0; x < sz.cx; ++x)
    for (int y = 0; y < sz.cy; ++y) ink += c.At(x, y) != kBlue;
  EXPECT_GT(ink, 30);
}

TEST(TextOut, AlignmentMovesTheReferencePoint) {
  FontCanvas c(200, 40, -20);
  SetBkMode(c.dc, TRANSPARENT);
  SIZE sz = c.Extent("MMMM");
  // With TA_RIGHT the x of 150 is the right edge of the text, so the ink lies between 150 - sz.cx
  // and 150.
  SetTextAlign(c.dc, TA_RIGHT | TA_TOP);
  TextOut(c.dc, 150, 5, "MMMM", 4);
  EXPECT_EQ(c.CountInk(150, 0, 200, 40), 0);
  EXPECT_GT(c.CountInk(150 - sz.cx, 0, 150, 40), 20);
  // TA_UPDATECP draws from the current position and moves it.
  SetTextAlign(c.dc, TA_UPDATECP);
  MoveToEx(c.dc, 10, 10, nullptr);
  // The coordinates passed here are ignored under TA_UPDATECP; the text starts at the (10, 10) set
  // by MoveToEx.
  TextOut(c.dc, 0, 0, "MM", 2);
  POINT cur;
  GetCurrentPositionEx(c.dc, &cur);
  EXPECT_EQ(cur.x, 10 + c.Extent("MM").cx);
}

TEST(DrawText, CalcRectWrapsAtWordsOnTheFixedFont) {
  FontCanvas c(10, 10, -20);
  int w = c.Extent("a").cx, lineH = c.Extent("a").cy;
  // Widths are in characters of the fixed font and heights in lines. In the first case "aaaa bbbb"
  // takes 9 of 10 columns and the space at the break is not counted, so rightChars is 9. With
  // DT_EDITCONTROL ten letters in 4 columns split into 4, 4 and 2, which makes 3 lines. Under
  // DT_SINGLELINE the "\r\n" takes no width, so "one" and "two" give 6.
  struct Case {
    const char* text;
    int widthChars;
    UINT format;
    int lines;
    int rightChars;
  } cases[] = {
      {"aaaa bbbb cccc", 10, DT_WORDBREAK, 2, 9},  // "aaaa bbbb" / "cccc"
      {"aaaa bbbb cccc", 4, DT_WORDBREAK, 3, 4},
      {"aaaa bbbb cccc", 100, DT_WORDBREAK, 1, 14},
      {"aaaaaaaaaa bb", 4, DT_WORDBREAK, 2, 10},  // a long word stays whole and widens the rect
      {"aaaaaaaaaa", 4, DT_WORDBREAK | DT_EDITCONTROL, 3, 4},
      {"one\r\ntwo\nthree", 100, 0, 3, 5},
      {"one\r\ntwo", 100, DT_SINGLELINE, 1, 6},
      {"a&&b&c", 100, DT_SINGLELINE, 1, 4},  // "a&bc"
      {"a&&b&c", 100, DT_SINGLELINE | DT_NOPREFIX, 1, 6},
      {"a\tb", 100, DT_SINGLELINE | DT_EXPANDTABS, 1, 9},  // the tab runs to column 8
      {"", 100, 0, 0, 0},
  };
  for (const Case& k : cases) {
    // The corner at (5, 7) shows that the size is added to the rectangle's own position. The
    // bottom of 8 is less than a line high and gets replaced by the calculated one.
    RECT r{5, 7, 5 + k.widthChars * w, 8};
    // DT_CALCRECT draws nothing and writes the needed size into r; a length of -1 means the text
    // ends at its zero byte.
    int h = DrawText(c.dc, k.text, -1, &r, k.format | DT_CALCRECT);
    EXPECT_EQ(h, k.lines * lineH) << k.text << " " << k.widthChars;
    // Empty text has zero lines, so here the bottom moves back up to 7 and the right edge to the
    // left one.
    EXPECT_EQ(r.bottom, 7 + k.lines * lineH) << k.text;
    EXPECT_EQ(r.right - r.left, k.rightChars * w) << k.text << " " << k.widthChars;
    EXPECT_EQ(r.left, 5);
  }
}

TEST(DrawText, ChineseBreaksBetweenCharacters) {
  FontCanvas c(10, 10, -16, "宋体");
  SIZE one = c.Extent("中");
  // Room for two characters and one spare pixel: the third does not fit, so four characters
  // without a space make two lines. The calculated width drops the spare pixel.
  RECT r{0, 0, one.cx * 2 + 1, 0};
  int h = DrawText(c.dc, kChinese, -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(h, 2 * one.cy);
  EXPECT_EQ(r.right, 2 * one.cx);
}

TEST(DrawText, AlignsAndCentresInTheRectangle) {
  FontCanvas c(200, 60, -20);
  SetBkMode(c.dc, TRANSPARENT);
  int w = c.Extent("MM").cx, lineH = c.Extent("MM").cy;
  RECT r{0, 0, 200, 60};
  DrawText(c.dc, "MM", 2, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The free space is halved on both axes: text 24 wide in 200 starts at 88. The checks around it
  // leave one pixel of slack for rounding.
  int l = (200 - w) / 2, t = (60 - lineH) / 2;
  EXPECT_EQ(c.CountInk(0, 0, l - 1, 60), 0);
  EXPECT_EQ(c.CountInk(l + w + 1, 0, 200, 60), 0);
  EXPECT_EQ(c.CountInk(0, 0, 200, t - 1), 0);
  EXPECT_GT(c.CountInk(l, t, l + w, t + lineH), 20);
  RECT right{0, 0, 200, 60};
  // A fresh canvas, so that the ink of the centred text does not disturb the counts.
  FontCanvas d(200, 60, -20);
  SetBkMode(d.dc, TRANSPARENT);
  DrawText(d.dc, "MM", 2, &right, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  EXPECT_EQ(d.CountInk(0, 0, 200 - w - 1, 60), 0);
  EXPECT_GT(d.CountInk(200 - w, 60 - lineH, 200, 60), 20);
}

TEST(DrawText, EndEllipsisShortensTooLongLinesAndClips) {
  FontCanvas c(300, 30, -20);
  SetBkMode(c.dc, TRANSPARENT);
  int w = c.Extent("a").cx;
  RECT r{0, 0, 8 * w, 30};
  // DT_CALCRECT overwrites its rectangle, so it works on a copy and r keeps its 8 columns for the
  // real drawing.
  RECT calc = r;
  DrawText(c.dc, "abcdefghijklmnop", -1, &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_EQ(calc.right, 8 * w);  // five letters and "..."
  DrawText(c.dc, "abcdefghijklmnop", -1, &r, DT_SINGLELINE);
  EXPECT_EQ(c.CountInk(8 * w, 0, 300, 30), 0);  // clipped to the rectangle
  // The same text and rectangle with DT_NOCLIP must run past the edge, which shows that the empty
  // area above came from clipping and not from short text.
  FontCanvas n(300, 30, -20);
  SetBkMode(n.dc, TRANSPARENT);
  DrawText(n.dc, "abcdefghijklmnop", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(n.CountInk(8 * w, 0, 300, 30), 20);
}

TEST(TextOut, EscapementTurnsTheTextUpwards) {
  TestCanvas c(60, 120);
  // Escapement and orientation are in tenths of a degree, counterclockwise, so 900 turns the
  // baseline to point straight up.
  HFONT up = CreateFont(-20, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, gdi::kTestFontFace);
  SelectObject(c.dc, up);
  SetBkMode(c.dc, TRANSPARENT);
  TextOut(c.dc, 10, 110, "MMMMMM", 6);
  int above = 0, right = 0, below = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 60; ++x) {
      if (c.At(x, y) == kWhite) continue;
      if (y < 110)
        ++above;
      else
        ++below;
      // After the turn the height of the line runs along x from 10. Unturned, six letters would
      // reach well past 35.
      if (x > 35) ++right;
    }
  EXPECT_GT(above, 50);  // the run goes up the page from the reference point
  EXPECT_EQ(below, 0);
  EXPECT_EQ(right, 0);  // and is one line high across
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(up);
}

TEST(Fonts, BoldAndUnderlineChangeThePicture) {
  FontCanvas normal(80, 30, -20), bold(80, 30, -20, gdi::kTestFontFace, FW_BOLD);
  // Goes through pointers, because a copied canvas would delete the same GDI handles a second
  // time.
  for (FontCanvas* c : {&normal, &bold}) {
    SetBkMode(c->dc, TRANSPARENT);
    TextOut(c->dc, 0, 0, "IIII", 4);
  }
  EXPECT_GT(bold.CountInk(0, 0, 80, 30), normal.CountInk(0, 0, 80, 30));
  TestCanvas u(80, 30);
  LOGFONT lf{};
  lf.lfHeight = -20;
  lf.lfUnderline = TRUE;
  std::strcpy(lf.lfFaceName, gdi::kTestFontFace);
  HFONT uf = CreateFontIndirect(&lf);
  SelectObject(u.dc, uf);
  SetBkMode(u.dc, TRANSPARENT);
  TextOut(u.dc, 0, 0, "    ", 4);  // only the underline has ink
  int ink = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) ink += u.At(x, y) != kWhite;
  EXPECT_GT(ink, 10);
  // This canvas is a plain TestCanvas and does not know about uf, so the test selects it out
  // before deleting it.
  SelectObject(u.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(uf);
}

namespace {

// A DIB section of 24 or 32 bits, bottom-up or top-down, selected into a memory DC, with the
// program's own access to its pixels.
struct DibCanvas {
  DibCanvas(int w, int h, int bpp, bool topDown) : width(w), height(h), bpp(bpp), topDown(topDown) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = w;
    // In a bitmap header a positive height means that the bottom row is stored first, a negative
    // one the top row.
    bmi.bmiHeader.biHeight = topDown ? -h : h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    bmi.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    // CreateDIBSection sets bits to the pixel memory, which belongs to dib and goes away with it.
    // On failure bits is null, so test it before using Pixel.
    dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, dib);
  }
  ~DibCanvas() {
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
  }
  // Finds the first byte of a pixel, with y counted from the top in both row orders. Rows are
  // padded to four bytes: 5 pixels of 24 bits need 15 bytes and take 16. In a bottom-up bitmap 120
  // high, y = 0 is stored row 119. The coordinates are not checked.
  unsigned char* Pixel(int x, int y) const {
    const int stride = ((width * bpp + 31) / 32) * 4;
    return static_cast<unsigned char*>(bits) + static_cast<size_t>(topDown ? y : height - 1 - y) * stride +
           x * (bpp / 8);
  }
  COLORREF Read(int x, int y) const {
    const unsigned char* p = Pixel(x, y);
    // The bytes are stored as blue, green, red. A fourth byte at 32 bits is left out of the
    // colour, and Write does not touch it either.
    return RGB(p[2], p[1], p[0]);
  }
  void Write(int x, int y, COLORREF c) const {
    unsigned char* p = Pixel(x, y);
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  }
  int width, height, bpp;
  bool topDown;
  HDC dc;
  HBITMAP dib;
  HGDIOBJ old;
  void* bits = nullptr;
};

}  // namespace

// Text on a DIB section touches only the bits it draws on: what the program wrote into the bits
// before, near the text and far from it, is kept, and the glyphs come out as on any bitmap,
// turned ones too.
TEST(TextOut, OnADibSectionMeetsTheBitsTheProgramWrote) {
  const COLORREF kGreen = RGB(0, 200, 0);
  struct Case {
    int bpp;
    bool topDown;
    int escapement;
  } cases[] = {{24, false, 0}, {32, false, 0}, {24, true, 0}, {32, true, 900}, {24, false, 450}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.bpp << " bits, top-down " << k.topDown << ", turned "
                                    << k.escapement);
    const int w = 160, h = 120;
    DibCanvas d(w, h, k.bpp, k.topDown);
    ASSERT_NE(d.bits, nullptr);
    // The reference picture: it gets the same pixels and text through GDI calls alone, while d has
    // its pixels written straight into memory.
    TestCanvas plain(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        d.Write(x, y, kGreen);
        SetPixel(plain.dc, x, y, kGreen);
      }
    HFONT font =
        CreateFont(-18, 0, k.escapement, k.escapement, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, gdi::kTestFontFace);
    for (HDC dc : {d.dc, plain.dc}) {
      SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      TextOut(dc, 40, 90, "Wg\xD6\xD0", 4);
    }
    // Written by the program between two drawings, and read by the next one.
    d.Write(150, 5, kRed);
    SetPixel(plain.dc, 150, 5, kRed);
    // (120, 100) lies inside the cell of the dot drawn next at (118, 98), but away from its ink. A
    // drawing that put back an older copy of that area would lose the blue pixel.
    d.Write(120, 100, kBlue);
    SetPixel(plain.dc, 120, 100, kBlue);
    for (HDC dc : {d.dc, plain.dc}) TextOut(dc, 118, 98, ".", 1);
    int ink = 0, differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ink += plain.At(x, y) != kGreen;
        // Compares the whole picture, so a stray change far from the text counts as well.
        differ += d.Read(x, y) != plain.At(x, y);
      }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(d.Read(150, 5), kRed);
    EXPECT_EQ(d.Read(120, 100), kBlue);
    EXPECT_EQ(d.Read(0, 0), kGreen);
    // Both DCs still hold the font, and it has to leave both before it is deleted.
    for (HDC dc : {d.dc, plain.dc}) SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
}

// Text measured and laid out once is kept: drawing it again, after turned text and other fonts
// changed the drawing context, gives the picture of the first time, character by character as
// the rich text prints it or as one run.
TEST(TextOut, KeptLayoutsDrawAsTheFirstTimeAfterOtherTextChangedTheContext) {
  const std::string line = std::string("CT 8mm ") + kChinese + " ok";
  // Draws the line twice: as one run at y = 4, and below it at y = 30 character by character,
  // moving x on by the measured width of each one.
  auto draw = [&](FontCanvas& c) {
    TextOut(c.dc, 4, 4, line.c_str(), static_cast<int>(line.size()));
    int x = 4;
    for (size_t i = 0; i < line.size();) {
      // A byte of 0x80 or more starts a two-byte character. The cast is needed because char may be
      // signed, which would make such bytes negative and split the character.
      const int n = static_cast<unsigned char>(line[i]) >= 0x80 ? 2 : 1;
      TextOut(c.dc, x, 30, line.c_str() + i, n);
      x += c.Extent(line.substr(i, n)).cx;
      i += n;
    }
  };
  FontCanvas first(300, 60, 16);
  draw(first);
  {
    FontCanvas other(300, 300, 16);
    // Differs from the first font in size, weight, slant, underline and angle, with a turn of 45
    // degrees.
    HFONT turned =
        CreateFont(22, 0, 450, 450, FW_BOLD, 1, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, gdi::kTestFontFace);
    HGDIOBJ old = SelectObject(other.dc, turned);
    TextOut(other.dc, 50, 250, line.c_str(), static_cast<int>(line.size()));
    // The window and viewport extents scale x by 1.5 and y by 1.2, so the text at (10, 10) lands
    // on device point (15, 12).
    SetMapMode(other.dc, MM_ANISOTROPIC);
    SetWindowExtEx(other.dc, 100, 100, nullptr);
    SetViewportExtEx(other.dc, 150, 120, nullptr);
    TextOut(other.dc, 10, 10, line.c_str(), static_cast<int>(line.size()));
    // Puts back the canvas's own font, so that turned can be deleted.
    SelectObject(other.dc, old);
    DeleteObject(turned);
    EXPECT_GT(other.CountInk(0, 0, 300, 300), 0);
  }
  // A new canvas with the same size and font, so a difference from first can come only from state
  // kept outside the canvas.
  FontCanvas again(300, 60, 16);
  draw(again);
  int differ = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x) differ += first.At(x, y) != again.At(x, y);
  EXPECT_EQ(differ, 0);
  // Row 28 parts the two lines: the run starts at y = 4 and the single characters at y = 30. Their
  // ink may differ by a tenth.
  EXPECT_GT(first.CountInk(0, 0, 300, 60), 100);
  // Each character where the run puts it: both lines carry the same ink.
  EXPECT_NEAR(first.CountInk(0, 0, 300, 28), first.CountInk(0, 28, 300, 60),
              first.CountInk(0, 0, 300, 28) / 10);
}
