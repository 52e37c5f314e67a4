// Damaged, mislabelled and oversized picture files: each must fail cleanly.
#include <stratum/CxImage.h>
#include <stratum/CxMemFile.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "GifWriter.h"
#include "TestImages.h"

using namespace stratum_test;

namespace {

Bytes Encoded(DWORD type, int w = 40, int h = 30) {
  CxImage img = MakePattern(w, h);
  CxMemFile mem;
  if (!img.Encode(&mem, type)) ADD_FAILURE() << "encode " << type;
  return mem.Bytes();
}

// Without a transparent index no extension is written, which keeps the image descriptor directly
// after the colour table; the GIF size test relies on that.
Bytes SmallGif() { return GifOf(8, 4, std::vector<uint8_t>(32, 1), -1, false); }

// Decodes into a fresh image and checks that success and IsValid agree, so a refused file must not
// leave a half-built picture behind.
bool Decodes(const Bytes& bytes, DWORD type = CXIMAGE_FORMAT_UNKNOWN) {
  CxImage img;
  const bool ok = img.Decode(bytes.data(), static_cast<DWORD>(bytes.size()), type);
  EXPECT_EQ(ok, img.IsValid());
  return ok;
}

void Put16Le(Bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32Le(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void Put32Be(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (24 - 8 * i)) & 0xFF;
}

struct TruncCase {
  const char* name;
  DWORD type;
};
// gtest finds this by argument-dependent lookup and prints the name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const TruncCase& c, std::ostream* os) { *os << c.name; }

class CxImageTruncated : public ::testing::TestWithParam<TruncCase> {};

}  // namespace

TEST_P(CxImageTruncated, EveryCutIsRefused) {
  const TruncCase& c = GetParam();
  const Bytes whole = c.type == CXIMAGE_FORMAT_GIF ? SmallGif() : Encoded(c.type);
  ASSERT_TRUE(Decodes(whole));
  // Cuts inside the header, in the middle of the data and just before the end.
  for (size_t keep : {size_t{5}, size_t{20}, whole.size() / 2, whole.size() - 3}) {
    Bytes cut(whole.begin(), whole.begin() + keep);
    EXPECT_FALSE(Decodes(cut)) << c.name << " cut to " << keep;
    // Naming the type takes detection by the first bytes out of play, so the cut has to be refused
    // without it too.
    EXPECT_FALSE(Decodes(cut, c.type)) << c.name << " cut to " << keep;
  }
}

INSTANTIATE_TEST_SUITE_P(Cut, CxImageTruncated,
                         ::testing::Values(TruncCase{"bmp", CXIMAGE_FORMAT_BMP},
                                           TruncCase{"png", CXIMAGE_FORMAT_PNG},
                                           TruncCase{"jpg", CXIMAGE_FORMAT_JPG},
                                           TruncCase{"tif", CXIMAGE_FORMAT_TIF},
                                           TruncCase{"gif", CXIMAGE_FORMAT_GIF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CxImageHostile, WrongTypeAndNonPicturesAreRefused) {
  // A given type is binding: a sound PNG is refused when JPEG is asked for.
  EXPECT_FALSE(Decodes(Encoded(CXIMAGE_FORMAT_PNG), CXIMAGE_FORMAT_JPG));
  EXPECT_FALSE(Decodes(Encoded(CXIMAGE_FORMAT_JPG), CXIMAGE_FORMAT_BMP));
  EXPECT_FALSE(Decodes(Encoded(CXIMAGE_FORMAT_BMP), CXIMAGE_FORMAT_TIF));
  EXPECT_FALSE(Decodes(Encoded(CXIMAGE_FORMAT_PNG), CXIMAGE_FORMAT_ICO));  // no reader for the type
  const char text[] = "just some text, not a picture at all";
  EXPECT_FALSE(Decodes(Bytes(text, text + sizeof text)));
  EXPECT_FALSE(Decodes(Bytes{}));

  CxImage img;
  EXPECT_FALSE(img.Load("/nonexistent/folder/picture.png"));
  EXPECT_FALSE(img.Load("/tmp"));  // a folder
  EXPECT_FALSE(img.Load(nullptr));
  EXPECT_NE(std::string(img.GetLastError()), "");
}

TEST(CxImageHostile, FailedLoadKeepsThePreviousPicture) {
  CxImage img = MakePattern(6, 6);
  // The signature is right, but 4 bytes are less than the 14-byte BMP file header.
  const Bytes junk = {'B', 'M', 0, 0};
  EXPECT_FALSE(img.Decode(junk.data(), 4, CXIMAGE_FORMAT_BMP));
  EXPECT_TRUE(img.IsValid());
  EXPECT_EQ(img.GetWidth(), 6u);
}

TEST(CxImageHostile, BitmapDeclaringHugeOrMissingPixelsIsRefused) {
  Bytes bmp = Encoded(CXIMAGE_FORMAT_BMP, 10, 10);
  ASSERT_TRUE(Decodes(bmp));
  // Offsets 18 and 22 hold width and height. A negative height alone is legal in BMP and means
  // top-down rows; INT32_MIN has no positive counterpart in 32 bits; 100 x 100 is modest but needs
  // more pixels than the 10 x 10 file holds.
  struct {
    int32_t w, h;
  } sizes[] = {{20000, 20000}, {1000000, 1}, {1, -1000000}, {INT32_MIN, 1}, {0, 10}, {100, 100}};
  for (auto s : sizes) {
    Bytes b = bmp;
    Put32Le(b, 18, static_cast<uint32_t>(s.w));
    Put32Le(b, 22, static_cast<uint32_t>(s.h));
    EXPECT_FALSE(Decodes(b)) << s.w << " x " << s.h;
  }
  Bytes badOffset = bmp;
  Put32Le(badOffset, 10, 0xFFFFFFF0u);  // pixel data beyond the file
  EXPECT_FALSE(Decodes(badOffset));
  Bytes badDepth = bmp;
  // Offset 28 is the bit depth, and BMP defines no depth of 7.
  Put16Le(badDepth, 28, 7);
  EXPECT_FALSE(Decodes(badDepth));
  Bytes badHeader = bmp;
  Put32Le(badHeader, 14, 0x7FFFFFFF);
  EXPECT_FALSE(Decodes(badHeader));
}

TEST(CxImageHostile, PngDeclaringHugeSizeIsRefused) {
  Bytes png = Encoded(CXIMAGE_FORMAT_PNG, 10, 10);
  ASSERT_TRUE(Decodes(png));
  // IHDR data starts at 16; its CRC covers the type and data (12..29) and sits at 29.
  for (uint32_t side : {30000u, 40000u, 0x7FFFFFFFu}) {
    Bytes b = png;
    // At three bytes a pixel, a side of 30000 needs 2.7 billion bytes, beyond a signed 32-bit
    // number, and 40000 needs 4.8 billion, beyond an unsigned one, where the wrapped size would
    // look like about 505 million.
    Put32Be(b, 16, side);
    Put32Be(b, 20, side);
    // Without a new CRC over the 4 type and 13 data bytes, the file could be refused for its
    // checksum, whatever its size.
    Put32Be(b, 29, static_cast<uint32_t>(crc32(0, &b[12], 17)));
    EXPECT_FALSE(Decodes(b)) << side;
  }
}

TEST(CxImageHostile, JpegDeclaringHugeSizeIsRefused) {
  Bytes jpg = Encoded(CXIMAGE_FORMAT_JPG, 16, 16);
  ASSERT_TRUE(Decodes(jpg));
  size_t sof = 0;
  // Finds the frame header, C0 for baseline or C2 for progressive. A 2-byte length and the
  // precision follow the marker, so the height is at +5 and the width at +7, high byte first.
  for (size_t i = 2; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u);
  Bytes b = jpg;
  b[sof + 5] = 0xFF, b[sof + 6] = 0xF0;  // height 65520
  b[sof + 7] = 0xFF, b[sof + 8] = 0xF0;  // width 65520
  EXPECT_FALSE(Decodes(b));
}

TEST(CxImageHostile, TiffDeclaringHugeSizeIsRefused) {
  CxImage img = MakePattern(4, 4);
  CxMemFile mem;
  CxImage* pages[1] = {&img};
  ASSERT_TRUE(img.Encode(&mem, pages, 1, CXIMAGE_FORMAT_TIF, false));
  Bytes tif = mem.Bytes();
  ASSERT_TRUE(Decodes(tif));
  // Walk the first directory (little-endian) and enlarge width and length.
  const uint32_t ifd = tif[4] | tif[5] << 8 | tif[6] << 16 | static_cast<uint32_t>(tif[7]) << 24;
  const unsigned count = tif[ifd] | tif[ifd + 1] << 8;
  int patched = 0;
  for (unsigned i = 0; i < count; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries: tag, type, value count and, at
    // +8, the value.
    const size_t e = ifd + 2 + 12 * i;
    const unsigned tag = tif[e] | tif[e + 1] << 8, type = tif[e + 2] | tif[e + 3] << 8;
    if (tag != 256 && tag != 257) continue;
    // Tags 256 and 257 are width and length. Type 3 is a 16-bit value, which 60000 still fits;
    // otherwise 32 bits are written.
    if (type == 3)
      Put16Le(tif, e + 8, 60000);
    else
      Put32Le(tif, e + 8, 60000);
    ++patched;
  }
  ASSERT_EQ(patched, 2);
  EXPECT_FALSE(Decodes(tif));
}

TEST(CxImageHostile, GifDeclaringHugeScreenOrImageIsRefused) {
  Bytes gif = SmallGif();
  ASSERT_TRUE(Decodes(gif));
  Bytes screen = gif;
  // Offsets 6 and 8 are the screen's width and height; the image inside stays 8 x 4.
  Put16Le(screen, 6, 65535);
  Put16Le(screen, 8, 65535);
  EXPECT_FALSE(Decodes(screen));
  // The image descriptor follows the 13-byte header and the 4-colour table: ',' left top w h.
  const size_t desc = 13 + 4 * 3;
  ASSERT_EQ(gif[desc], ',');
  Bytes image = gif;
  Put16Le(image, desc + 5, 65535);
  Put16Le(image, desc + 7, 65535);
  EXPECT_FALSE(Decodes(image));
}

TEST(CxImageGif, ColoursTransparencyAndInterlaceComeOut) {
  // 3 x 10 picture: row y has index y % 4 (3 = black, or transparent).
  std::vector<uint8_t> idx(30);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) idx[y * 3 + x] = y % 4;
  // The interlaced file stores rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. A reader that kept that order
  // would show row 8, red, at y = 1, where green is expected.
  for (bool interlace : {false, true}) {
    Bytes gif = GifOf(3, 10, idx, 3, interlace);
    CxImage img;
    ASSERT_TRUE(img.Decode(gif.data(), static_cast<DWORD>(gif.size()), CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(img.GetType(), CXIMAGE_FORMAT_GIF);
    EXPECT_EQ(img.GetPixelColor(0, 0), RGB(255, 0, 0)) << interlace;
    EXPECT_EQ(img.GetPixelColor(1, 1), RGB(0, 255, 0)) << interlace;
    EXPECT_EQ(img.GetPixelColor(2, 6), RGB(0, 0, 255)) << interlace;
    EXPECT_EQ(img.GetPixelColor(0, 7), RGB(255, 255, 255)) << interlace;  // transparent over white
  }
}
