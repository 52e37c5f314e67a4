/*
 * Tests how CxImage loads, saves, encodes, decodes and resamples pictures, and how CxMemFile
 * behaves as the file beneath it. Most pictures come from a known pattern or from bytes built by
 * hand, pass through CxImage, and are then compared by pixel, with libpng and libtiff as outside
 * readers for some output. Two row orders meet here: GetPixelColor counts y from the top, while
 * GetBits(0) is the bottom row. Tests that touch the disk work in their own TempFolder.
 */
#include <stratum/CxImage.h>
#include <stratum/CxMemFile.h>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <random>
#include <vector>
#include <sys/stat.h>

#include "TestImages.h"

using namespace stratum_test;

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One writable format. The name serves as file extension, as test name suffix and as the text
// printed on failure, so it must be unique and alphanumeric.
struct FormatCase {
  const char* name;
  DWORD type;
  int tolerance;  // per channel, away from the quadrant borders
  int margin;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// FormatCase; without it a failure would print raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CxImageFormat : public ::testing::TestWithParam<FormatCase> {};

}  // namespace

TEST_P(CxImageFormat, SaveThenLoadKeepsSizeOrientationAndColours) {
  const FormatCase& c = GetParam();
  TempFolder dir;
  const std::string path = dir / (std::string("picture.") + c.name);
  // 37 pixels take 111 bytes, padded to 112. The unequal sides also reveal a swapped width and
  // height.
  CxImage original = MakePattern(37, 22);  // odd width: rows carry padding
  ASSERT_TRUE(original.Save(path.c_str(), c.type));
  CxImage loaded;
  // No type is passed here, so the next check shows that loading settles on the right one.
  ASSERT_TRUE(loaded.Load(path.c_str())) << loaded.GetLastError();
  EXPECT_EQ(loaded.GetType(), c.type);
  EXPECT_EQ(loaded.GetWidth(), 37u);
  EXPECT_EQ(loaded.GetHeight(), 22u);
  EXPECT_EQ(loaded.GetBpp(), 24);
  EXPECT_LE(MaxPatternError(loaded, c.margin), c.tolerance);
}

// The lossless formats must return the exact colours. JPEG may be off by 12 per channel and is
// compared with a margin of 4, as its compression blurs hard edges.
INSTANTIATE_TEST_SUITE_P(Writable, CxImageFormat,
                         ::testing::Values(FormatCase{"bmp", CXIMAGE_FORMAT_BMP, 0, 0},
                                           FormatCase{"png", CXIMAGE_FORMAT_PNG, 0, 0},
                                           FormatCase{"tif", CXIMAGE_FORMAT_TIF, 0, 0},
                                           FormatCase{"jpg", CXIMAGE_FORMAT_JPG, 12, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save and load round trip can't reveal a mistake that both sides share, so these pictures come
// from outside CxImage. The PNG must be recognised from its bytes alone, while the JPEG's type is
// given.
TEST(CxImageFiles, ReadsPicturesWrittenByTheLibrariesThemselves) {
  CxImage png;
  Bytes pngBytes = PngOfPattern(30, 20);
  ASSERT_TRUE(png.Decode(pngBytes.data(), static_cast<DWORD>(pngBytes.size()), CXIMAGE_FORMAT_UNKNOWN));
  EXPECT_EQ(png.GetType(), CXIMAGE_FORMAT_PNG);
  EXPECT_EQ(MaxPatternError(png), 0);

  CxImage jpg;
  Bytes jpgBytes = JpegOfPattern(32, 24);
  ASSERT_TRUE(jpg.Decode(jpgBytes.data(), static_cast<DWORD>(jpgBytes.size()), CXIMAGE_FORMAT_JPG));
  EXPECT_EQ(jpg.GetWidth(), 32u);
  EXPECT_LE(MaxPatternError(jpg, 4), 12);
}

TEST(CxImageFiles, ReadsPaletteAndTopDownBitmaps) {
  // 3 x 2, 8-bit palette, bottom-up: bottom row indices 0 1 2, top row 2 1 0.
  Bytes bmp(14 + 40 + 3 * 4 + 2 * 4, 0);
  // Stores a value low byte first whatever the host's byte order; -2 becomes FE FF FF FF.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = (v >> (8 * i)) & 0xFF;
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  // Pixels start at byte 66, after the two headers and three palette entries; the copies to 54 and
  // 66 below must agree with this.
  put32(10, 14 + 40 + 12);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  bmp[26] = 1, bmp[28] = 8;
  // The colour count has to be set: zero would mean a full palette of 256 entries at this depth.
  put32(46, 3);
  const uint8_t palette[3][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};  // red, green, blue (BGR0)
  std::memcpy(&bmp[54], palette, sizeof palette);
  // Each row is three indices and one padding byte, bottom row first.
  const uint8_t pixels[8] = {0, 1, 2, 0, 2, 1, 0, 0};
  std::memcpy(&bmp[66], pixels, sizeof pixels);

  CxImage img;
  ASSERT_TRUE(img.Decode(bmp.data(), static_cast<DWORD>(bmp.size()), CXIMAGE_FORMAT_BMP));
  // Index 0 of the bottom row is red, and the bottom row is y = 1 in a picture two rows high.
  EXPECT_EQ(img.GetPixelColor(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(img.GetPixelColor(2, 1), RGB(0, 0, 255));
  EXPECT_EQ(img.GetPixelColor(0, 0), RGB(0, 0, 255));

  // The same picture declared top-down (negative height) swaps the rows.
  put32(22, static_cast<uint32_t>(-2));
  CxImage flipped;
  ASSERT_TRUE(flipped.Decode(bmp.data(), static_cast<DWORD>(bmp.size()), CXIMAGE_FORMAT_BMP));
  EXPECT_EQ(flipped.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(flipped.GetPixelColor(0, 1), RGB(0, 0, 255));
}

// A refused save must not leave an empty or partial file behind, so both the result and the disk
// are checked.
TEST(CxImageFiles, UnwritableTypesFailAndWriteNothing) {
  TempFolder dir;
  CxImage img = MakePattern(8, 8);
  const DWORD types[] = {CXIMAGE_FORMAT_UNKNOWN, CXIMAGE_FORMAT_GIF, CXIMAGE_FORMAT_ICO,
                         CXIMAGE_FORMAT_TGA,     CXIMAGE_FORMAT_RAS, 99};
  for (DWORD type : types) {
    // The type number in the name gives every case its own path, so one case's leftover can't
    // affect another.
    const std::string path = dir / ("out" + std::to_string(type));
    EXPECT_FALSE(img.Save(path.c_str(), type)) << type;
    EXPECT_FALSE(FileExists(path)) << type;
  }
  CxImage empty;
  EXPECT_FALSE(empty.Save((dir / "empty.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  EXPECT_FALSE(FileExists(dir / "empty.bmp"));
}

TEST(CxImageFiles, MultiPageTiffHoldsEveryPageInOrder) {
  TempFolder dir;
  const std::string path = dir / "pages.tif";
  // The three pages differ in size, so a page out of order shows up in its width and height.
  CxImage a = MakePattern(20, 10), b, c;
  ASSERT_TRUE(b.Create(12, 30));
  ASSERT_TRUE(c.Create(7, 7));
  // Fill page b white and page c with the pattern scaled.
  std::memset(b.GetBits(0), 0xFF, b.GetEffWidth() * b.GetHeight());
  // Resample writes into c and leaves a as it is, so a can still serve as the first page.
  ASSERT_TRUE(a.Resample(7, 7, 0, &c));
  CxImage* pages[3] = {&a, &b, &c};
  FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(a.Encode(f, pages, 3, CXIMAGE_FORMAT_TIF, true));
  std::fclose(f);

  // libtiff reads the file first, so the page count and the size of page b don't rest on CxImage's
  // own reader.
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
  uint32_t w = 0, h = 0;
  // Directories count from 0, so 1 is page b.
  ASSERT_TRUE(TIFFSetDirectory(tif, 1));
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  EXPECT_EQ(w, 12u);
  EXPECT_EQ(h, 30u);
  TIFFClose(tif);

  CxImage page;
  // The frame must be chosen before Load, which reads just that page but still reports the total
  // number.
  page.SetFrame(1);
  ASSERT_TRUE(page.Load(path.c_str(), CXIMAGE_FORMAT_TIF));
  EXPECT_EQ(page.GetNumFrames(), 3);
  EXPECT_EQ(page.GetPixelColor(5, 5), RGB(255, 255, 255));
  page.SetFrame(2);
  ASSERT_TRUE(page.Load(path.c_str()));
  EXPECT_EQ(page.GetWidth(), 7u);
  EXPECT_EQ(page.GetPixelColor(0, 0), c.GetPixelColor(0, 0));
  // Valid frames are 0 to 2; one past the end must fail, not fall back to another page.
  page.SetFrame(3);
  EXPECT_FALSE(page.Load(path.c_str()));
}

// Each call has one reason to fail: an empty page, a null page, a type other than TIFF, or a count
// of zero. The size check at the end shows that the good first page isn't written before a bad
// second one is noticed.
TEST(CxImageFiles, MultiPageEncodeRefusesMissingPagesAndOtherTypes) {
  CxImage a = MakePattern(4, 4), empty;
  CxImage* withEmpty[2] = {&a, &empty};
  CxImage* withNull[2] = {&a, nullptr};
  CxMemFile mem;
  EXPECT_FALSE(a.Encode(&mem, withEmpty, 2, CXIMAGE_FORMAT_TIF));
  EXPECT_FALSE(a.Encode(&mem, withNull, 2, CXIMAGE_FORMAT_TIF));
  // The count of 1 leaves out the empty page, so the JPEG type is the only thing wrong.
  EXPECT_FALSE(a.Encode(&mem, withEmpty, 1, CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(a.Encode(&mem, withEmpty, 0, CXIMAGE_FORMAT_TIF));
  EXPECT_EQ(mem.Size(), 0);
}

TEST(CxImagePixels, ArrayRowsAreBottomUpUnlessFlipped) {
  // Two rows of a 5-pixel picture, each padded to 16 bytes: first row red, second blue.
  Bytes rows(32, 0);
  // Five pixels take 15 bytes, so the second row starts at 16. Channels are stored blue, green,
  // red, which puts red at offset 2.
  for (int x = 0; x < 5; ++x) {
    rows[x * 3 + 2] = 255;       // first row: red
    rows[16 + x * 3 + 0] = 255;  // second row: blue
  }
  CxImage dib;
  ASSERT_TRUE(dib.CreateFromArray(rows.data(), 5, 2, 24, 16, false));
  EXPECT_EQ(dib.GetEffWidth(), 16u);
  EXPECT_EQ(dib.GetPixelColor(0, 1), RGB(255, 0, 0));  // first array row is the bottom
  // Compares the 15 pixel bytes only; the 16th is padding.
  EXPECT_EQ(std::memcmp(dib.GetBits(0), rows.data(), 15), 0);
  EXPECT_EQ(dib.GetBits(1), dib.GetBits(0) + 16);
  // Row 2 is one past the last, and GetBits answers with null instead of a pointer beyond the
  // pixels.
  EXPECT_EQ(dib.GetBits(2), nullptr);

  CxImage topDown;
  ASSERT_TRUE(topDown.CreateFromArray(rows.data(), 5, 2, 24, 16, true));
  EXPECT_EQ(topDown.GetPixelColor(0, 0), RGB(255, 0, 0));

  EXPECT_FALSE(dib.CreateFromArray(rows.data(), 5, 2, 24, 14, false));  // rows shorter than pixels
  EXPECT_FALSE(dib.CreateFromArray(rows.data(), 5, 2, 16, 16, false));
  EXPECT_FALSE(dib.CreateFromArray(nullptr, 5, 2, 24, 16, false));
  // dib held a good picture before the refused calls, so a failed CreateFromArray doesn't keep the
  // old one.
  EXPECT_FALSE(dib.IsValid());
}

TEST(CxImagePixels, GreyAndBgraArraysBecomeBgr) {
  // Two pixels and two padding bytes. The grey 200 must appear in all three channels.
  const uint8_t grey[4] = {10, 200, 0, 0};
  CxImage g;
  ASSERT_TRUE(g.CreateFromArray(grey, 2, 1, 8, 4, false));
  EXPECT_EQ(g.GetPixelColor(1, 0), RGB(200, 200, 200));
  // The second pixel is 5, 6, 7, 8: blue 5, green 6, red 7, and the fourth byte is dropped.
  const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CxImage c;
  ASSERT_TRUE(c.CreateFromArray(bgra, 2, 1, 32, 8, false));
  EXPECT_EQ(c.GetPixelColor(1, 0), RGB(7, 6, 5));
}

TEST(CxImagePixels, ResampleScalesIntoTheTargetOrInPlace) {
  CxImage img = MakePattern(40, 20);
  CxImage half;
  ASSERT_TRUE(img.Resample(20, 10, 1, &half));
  EXPECT_EQ(img.GetWidth(), 40u);  // the source stays as it was
  EXPECT_EQ(half.GetWidth(), 20u);
  EXPECT_EQ(half.GetHeight(), 10u);
  EXPECT_LE(MaxPatternError(half, 2), 6);

  // A one-pixel checkerboard shrunk smoothly averages to grey; nearest keeps pure values.
  Bytes board(8 * 8 * 3);
  // Row plus column decides the colour. A row takes 24 bytes, already a multiple of four, so the
  // array needs no padding.
  for (int i = 0; i < 64; ++i) std::memset(&board[i * 3], ((i / 8 + i % 8) % 2) ? 255 : 0, 3);
  CxImage checker;
  ASSERT_TRUE(checker.CreateFromArray(board.data(), 8, 8, 24, 24, false));
  // Resample without a target changes the picture itself, so each mode gets its own copy.
  CxImage smooth(checker), nearest(checker);
  ASSERT_TRUE(smooth.Resample(2, 2, 1));
  ASSERT_TRUE(nearest.Resample(2, 2, 0));
  // The mean of 0 and 255 is 127.5; the allowance of 20 leaves room for uneven filter weights.
  EXPECT_NEAR(GetRValue(smooth.GetPixelColor(1, 1)), 128, 20);
  const int n = GetRValue(nearest.GetPixelColor(1, 1));
  EXPECT_TRUE(n == 0 || n == 255) << n;

  CxImage big;
  ASSERT_TRUE(img.Resample(80, 40, 0, &big));
  EXPECT_EQ(big.GetPixelColor(0, 0), img.GetPixelColor(0, 0));
  // Doubling maps the last pixel (79, 39) back to (39, 19), so an error of one at the far edge
  // would show.
  EXPECT_EQ(big.GetPixelColor(79, 39), img.GetPixelColor(39, 19));

  EXPECT_FALSE(img.Resample(0, 10));
  // At 3 bytes a pixel this would need 30,000,000,000 bytes, more than 32 bits can count. The
  // width check below shows that a refused resize leaves the picture alone.
  EXPECT_FALSE(img.Resample(100000, 100000));
  EXPECT_EQ(img.GetWidth(), 40u);
}

TEST(CxImageFiles, MemoryFileCarriesAnEncodedPicture) {
  CxImage img = MakePattern(16, 9);
  CxMemFile mem;
  ASSERT_TRUE(img.Encode(&mem, CXIMAGE_FORMAT_PNG));
  EXPECT_GT(mem.Size(), 8);
  EXPECT_EQ(std::memcmp(mem.GetBuffer(), "\x89PNG", 4), 0);
  // Encoding leaves the position behind the written bytes, and reading starts at the current
  // position, so rewind first.
  mem.Seek(0, SEEK_SET);
  CxImage back;
  ASSERT_TRUE(back.Decode(&mem, CXIMAGE_FORMAT_UNKNOWN));
  EXPECT_EQ(MaxPatternError(back), 0);
  EXPECT_TRUE(mem.Eof());
}

TEST(CxMemFileTest, ReadsWritesAndSeeksLikeAStdioFile) {
  CxMemFile f;
  // Write returns whole items, here 3 of 2 bytes, while Size counts bytes.
  EXPECT_EQ(f.Write("abcdef", 2, 3), 3u);
  EXPECT_EQ(f.Size(), 6);
  // Four back from the end of 6 is offset 2, the "c". Seek returns true on success, unlike fseek,
  // which returns 0.
  EXPECT_TRUE(f.Seek(-4, SEEK_END));
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 3, 2), 1u);  // "cdef" holds one whole item of 3 bytes
  // buf starts zeroed, so this also checks that the left-over "f" isn't copied.
  EXPECT_STREQ(buf, "cde");
  EXPECT_FALSE(f.Seek(-100, SEEK_CUR));
  EXPECT_TRUE(f.Seek(8, SEEK_SET));
  EXPECT_EQ(f.Write("z", 1, 1), 1u);  // writing past the end fills the gap with zeros
  EXPECT_EQ(f.Size(), 9);
  EXPECT_EQ(f.GetBuffer()[7], 0);
  // Seeking far out is allowed; the write is what gets refused, and the size stays at 9. The shift
  // needs a 64-bit 1, as 40 is too far for a 32-bit int.
  EXPECT_TRUE(f.Seek(int64_t{1} << 40, SEEK_SET));
  EXPECT_EQ(f.Write("z", 1, 1), 0u);  // but never grows without bound
  EXPECT_EQ(f.Size(), 9);
}

namespace {

// A bitmap file of the given depth: 40-byte header, then masks (bit fields) or a palette, then
// rows (bottom-up) of `rowBytes` each, padded here to 4 bytes.
Bytes BitmapFile(int w, int h, int bpp, uint32_t compression, const std::vector<uint32_t>& table,
                 const std::vector<Bytes>& rowsBottomUp) {
  // Rounds the row up to whole 32-bit words: 2 pixels take 4 bytes at 1 bit each and 8 bytes at 32
  // bits each.
  const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
  const size_t offset = 14 + 40 + table.size() * 4;
  Bytes b(offset + stride * h, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, static_cast<uint32_t>(offset), 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, bpp, 2);
  put(30, compression, 4);
  // At these depths the table is a palette and its length belongs in the header; for bit fields it
  // holds masks, which aren't counted as colours.
  if (bpp <= 8) put(46, static_cast<uint32_t>(table.size()), 4);
  for (size_t i = 0; i < table.size(); ++i) put(54 + 4 * i, table[i], 4);
  // There must be h rows, none longer than stride. Shorter ones keep the zeros already there as
  // padding.
  for (int y = 0; y < h; ++y)
    std::copy(rowsBottomUp[y].begin(), rowsBottomUp[y].end(), b.begin() + offset + stride * y);
  return b;
}

}  // namespace

TEST(CxImageFiles, ReadsEveryBitmapDepth) {
  // Each case is 2 x 1: left pixel red, right pixel blue (or the nearest the depth holds).
  const uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF;  // palette entries are 0x00RRGGBB
  // Below 8 bits the left pixel sits in the high bits: 0x40 holds indices 0 and 1, and 0x21 holds
  // 2 and 1. The 16-bit values are stored low byte first, and a full 5-bit channel of 31 must
  // widen to 255.
  struct Case {
    const char* name;
    Bytes file;
    COLORREF left, right;
  } cases[] = {
      {"1-bit", BitmapFile(2, 1, 1, 0, {kRed, kBlue}, {{0x40}}), RGB(255, 0, 0), RGB(0, 0, 255)},
      {"4-bit", BitmapFile(2, 1, 4, 0, {0, kBlue, kRed}, {{0x21}}), RGB(255, 0, 0), RGB(0, 0, 255)},
      // 16-bit 5-5-5: red 0x7C00, blue 0x001F.
      {"16-bit", BitmapFile(2, 1, 16, 0, {}, {{0x00, 0x7C, 0x1F, 0x00}}), RGB(255, 0, 0), RGB(0, 0, 255)},
      // 16-bit 5-6-5 bit fields.
      {"16-bit 565", BitmapFile(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {{0x00, 0xF8, 0x1F, 0x00}}),
       RGB(255, 0, 0), RGB(0, 0, 255)},
      {"32-bit", BitmapFile(2, 1, 32, 0, {}, {{0, 0, 255, 0, 255, 0, 0, 0}}), RGB(255, 0, 0), RGB(0, 0, 255)},
  };
  for (const Case& c : cases) {
    CxImage img;
    ASSERT_TRUE(img.Decode(c.file.data(), static_cast<DWORD>(c.file.size()), CXIMAGE_FORMAT_BMP)) << c.name;
    EXPECT_EQ(img.GetPixelColor(0, 0), c.left) << c.name;
    EXPECT_EQ(img.GetPixelColor(1, 0), c.right) << c.name;
  }
  // A palette index beyond the colours in the table reads as black, not past the table.
  Bytes shortTable = BitmapFile(2, 1, 4, 0, {kRed}, {{0x0F}});
  CxImage img;
  ASSERT_TRUE(img.Decode(shortTable.data(), static_cast<DWORD>(shortTable.size()), CXIMAGE_FORMAT_BMP));
  // 0x0F is index 0, then index 15 in a table of one colour.
  EXPECT_EQ(img.GetPixelColor(1, 0), RGB(0, 0, 0));
}

// Pages are written as PNG for speed (unfiltered rows, deflated as runs): the file must still
// be one another reader takes, every pixel as drawn, for flat, busy and odd-sized pictures.
TEST(CxImageFiles, PngOfFlatAndBusyPicturesReadsBackExactlyElsewhere) {
  // 803 pixels take 2409 bytes, so these rows need padding, as do those of the other two sizes.
  const struct { DWORD w, h; } sizes[] = {{1, 1}, {37, 22}, {803, 40}};
  for (const auto& s : sizes) {
    CxImage img;
    ASSERT_TRUE(img.Create(s.w, s.h, 24));
    // Seeded from the size, so a failure repeats with the same bytes.
    std::mt19937 rng(s.w * 131 + s.h);
    for (DWORD y = 0; y < s.h; ++y) {
      BYTE* row = img.GetBits(y);
      // The first half of a row is flat 255. The rest counts upwards in every fifth row and is
      // random in the others; the 1 x 1 picture gets 255, 1, 2.
      for (DWORD i = 0; i < s.w * 3; ++i)
        row[i] = i < s.w * 3 / 2 ? 255 : (y % 5 == 0 ? static_cast<BYTE>(i) : static_cast<BYTE>(rng()));
    }
    CxMemFile mem;
    ASSERT_TRUE(img.Encode(&mem, CXIMAGE_FORMAT_PNG));
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    // libpng wants the struct zeroed and the version set before the read begins.
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, mem.GetBuffer(), static_cast<size_t>(mem.Size())))
        << pi.message;
    ASSERT_EQ(pi.width, s.w);
    ASSERT_EQ(pi.height, s.h);
    // Set only after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    pi.format = PNG_FORMAT_BGR;
    std::vector<BYTE> out(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, out.data(), 0, nullptr)) << pi.message;
    // Counts differing rows, so a bad picture gives one failure with a number. Only the w * 3
    // pixel bytes are compared, as the rows in out have no padding.
    int differ = 0;
    for (DWORD y = 0; y < s.h; ++y)  // the reader's rows top down, the picture's from the bottom
      differ += std::memcmp(&out[static_cast<size_t>(y) * s.w * 3], img.GetBits(s.h - 1 - y), s.w * 3) != 0;
    EXPECT_EQ(differ, 0) << s.w << " x " << s.h;
  }
}
