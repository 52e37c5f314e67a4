/*
 * Tests CDcmImage from the outside: each test writes or encodes a small picture with known pixels,
 * opens it, renders it through SaveAs and compares single pixels with values worked out by hand.
 * The first group covers DICOM files, with their grey windows, colours, frames, unloading and
 * refusal of damaged input. The second covers ordinary picture formats from files and from memory,
 * and the last the sizes, fitting and marks that SaveAs produces. Files go to temporary folders
 * owned by the test or its fixture.
 */
#include <stratum/CDcmImage.h>
#include <stratum/CxImage.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <testing/DicomWriter.h>
#include "TestImages.h"

using namespace stratum_test;
using suitetest::DicomSpec;
using suitetest::WriteDicom;

namespace {

// The image at its own size, as SaveAs renders it.
CxImage Rendered(CDcmImage& img, int frame = 0) {
  // The empty path with a target image keeps the result in memory, and zero width and height ask
  // for the picture's own size. EXPECT is used because googletest's ASSERT macros need a function
  // returning void.
  CxImage out;
  EXPECT_EQ(img.SaveAs("", 0, 0, frame, 0, nullptr, 0, &out), 1);
  return out;
}

// Also checks that the three channels agree, so a colour cast in a grey picture fails here.
int Grey(const CxImage& img, int x, int y) {
  const COLORREF c = img.GetPixelColor(x, y);
  EXPECT_EQ(GetRValue(c), GetGValue(c));
  EXPECT_EQ(GetRValue(c), GetBValue(c));
  return GetRValue(c);
}

// Values rise by 10 in reading order, so pixel (x, y) holds (y * columns + x) * 10; a 4 x 4 ramp
// runs from 0 to 150.
DicomSpec Ramp16(int rows, int columns) {
  DicomSpec s;
  s.rows = rows;
  s.columns = columns;
  for (int i = 0; i < rows * columns; ++i) s.values.push_back(i * 10);
  return s;
}

class CDcmImageDicom : public ::testing::Test {
 protected:
  // Calls that leave out the name share one path, so tests needing several files side by side pass
  // their own names.
  std::string Write(const DicomSpec& spec, const std::string& name = "image.dcm") {
    const std::string path = m_dir / name;
    WriteDicom(path, spec);
    return path;
  }
  TempFolder m_dir;
};

}  // namespace

TEST_F(CDcmImageDicom, MonochromeUsesTheWindowStoredInTheFile) {
  DicomSpec s;
  s.rows = 1;
  s.columns = 4;
  // Centre 100 and width 200 cover about 0 to 200: 0 is black, 100 falls at half scale, 200
  // reaches white and 4000 is clipped to it. The tolerance of 1 below leaves the rounding of 127.5
  // open.
  s.values = {0, 100, 200, 4000};
  s.windowCenter = 100;
  s.windowWidth = 200;
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(Write(s).c_str()));
  EXPECT_TRUE(img.IsDicom());
  EXPECT_EQ(img.GetWidth(), 4);
  EXPECT_EQ(img.GetHeight(), 1);
  EXPECT_DOUBLE_EQ(img.GetWindowCenter(), 100);
  EXPECT_DOUBLE_EQ(img.GetWindowWidth(), 200);
  CxImage out = Rendered(img);
  EXPECT_EQ(Grey(out, 0, 0), 0);
  EXPECT_NEAR(Grey(out, 1, 0), 128, 1);
  EXPECT_EQ(Grey(out, 2, 0), 255);
  EXPECT_EQ(Grey(out, 3, 0), 255);
}

// With no window in the file, the smallest and largest stored values must become the two ends of
// the grey scale.
TEST_F(CDcmImageDicom, WithoutWindowTheValueRangeIsShown) {
  struct Case {
    const char* name;
    uint16_t bits;
    bool isSigned;
    const char* photometric;
    std::vector<int> values;
    int first, last;  // expected grey of the first and the last pixel
  } cases[] = {
      {"16-bit", 16, false, "MONOCHROME2", {500, 1000, 1500, 2000}, 0, 255},
      {"8-bit", 8, false, "MONOCHROME2", {10, 20, 30, 40}, 0, 255},
      {"signed", 16, true, "MONOCHROME2", {-1000, -10, 10, 1000}, 0, 255},
      {"inverted", 16, false, "MONOCHROME1", {0, 1, 2, 3}, 255, 0},
  };
  for (const Case& c : cases) {
    DicomSpec s;
    s.rows = 2;
    s.columns = 2;
    s.bitsAllocated = c.bits;
    s.signedPixels = c.isSigned;
    s.photometric = c.photometric;
    s.values = c.values;
    CDcmImage img;
    ASSERT_TRUE(img.OpenFile(Write(s).c_str())) << c.name;
    CxImage out = Rendered(img);
    EXPECT_EQ(Grey(out, 0, 0), c.first) << c.name;
    EXPECT_EQ(Grey(out, 1, 1), c.last) << c.name;
    // The second value lies strictly between the extremes, so it must come out as a real grey:
    // 1000 in 500 to 2000 is a third of the way, about 85. This catches a rendering that knows
    // only black and white.
    const int mid = Grey(out, 1, 0);
    EXPECT_TRUE(mid > 0 && mid < 255) << c.name << " " << mid;
  }
}

TEST_F(CDcmImageDicom, RgbKeepsItsColours) {
  DicomSpec s;
  s.rows = 1;
  s.columns = 3;
  s.bitsAllocated = 8;
  s.samples = 3;
  s.photometric = "RGB";
  // Three samples per pixel. The last pixel has three different channels, so swapping red and blue
  // would show as 30, 20, 10.
  s.values = {255, 0, 0, 0, 255, 0, 10, 20, 30};
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(Write(s).c_str()));
  CxImage out = Rendered(img);
  EXPECT_EQ(out.GetPixelColor(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(out.GetPixelColor(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(out.GetPixelColor(2, 0), RGB(10, 20, 30));
}

TEST_F(CDcmImageDicom, JpegCompressedPixelsAreDecoded) {
  DicomSpec s;
  s.rows = 16;
  s.columns = 16;
  s.bitsAllocated = 8;
  // This window covers the full 8-bit range, so stored values come out nearly unchanged and can be
  // compared directly.
  s.windowCenter = 127.5;
  s.windowWidth = 256;
  for (int i = 0; i < 256; ++i) s.values.push_back((i % 16) * 16);  // columns 0, 16, ... 240
  s.jpeg = true;
  const std::string path = Write(s);
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(path.c_str()));
  EXPECT_EQ(img.GetWidth(), 16);
  CxImage out = Rendered(img);
  // Samples columns 0, 5, 10 and 15, expecting 0, 80, 160 and 240. The tolerance of 8 is half the
  // step between neighbouring columns and leaves room for compression loss.
  for (int x = 0; x < 16; x += 5) EXPECT_NEAR(Grey(out, x, 8), x * 16, 8) << x;
  // A compressed file cut short fails.
  Bytes whole = ReadFile(path);
  // The first two thirds keep the start of the file intact, so the failure has to come from the
  // incomplete compressed data.
  WriteFile(m_dir / "cut.dcm", Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));
  EXPECT_FALSE(img.OpenFile((m_dir / "cut.dcm").c_str()));
}

TEST_F(CDcmImageDicom, FramesAreRenderedOneByOne) {
  DicomSpec s;
  s.rows = 1;
  s.columns = 2;
  s.bitsAllocated = 8;
  s.frames = 3;
  s.windowCenter = 127.5;
  s.windowWidth = 256;
  // Two pixels per frame, each frame of one grey, so the grey tells which frame was rendered.
  s.values = {0, 0, 128, 128, 255, 255};
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(Write(s).c_str()));
  EXPECT_EQ(img.GetFrameCount(), 3);
  EXPECT_EQ(Grey(Rendered(img, 0), 0, 0), 0);
  EXPECT_NEAR(Grey(Rendered(img, 1), 0, 0), 128, 1);
  EXPECT_EQ(Grey(Rendered(img, 2), 1, 0), 255);
  CxImage none;
  // Frames count from 0, so 3 is the first index past the end; it must be refused, not clamped to
  // the last frame, and so must -1.
  EXPECT_EQ(img.SaveAs("", 0, 0, 3, 0, nullptr, 0, &none), 0);
  EXPECT_EQ(img.SaveAs("", 0, 0, -1, 0, nullptr, 0, &none), 0);
}

TEST_F(CDcmImageDicom, UnloadedPixelsComeBackWithTheirWindow) {
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(Write(Ramp16(4, 4)).c_str()));
  // The width comes first and the centre second, as the check of the centre further down shows.
  // The window then spans about 40 to 60.
  ASSERT_TRUE(img.AdjustBoth(20, 50));
  const CxImage before = Rendered(img);
  img.PixelUnload(0);
  // Unloading drops only the pixels: the object stays valid and still knows its size.
  EXPECT_FALSE(img.IsPixelLoaded());
  EXPECT_TRUE(img.IsValid());
  EXPECT_EQ(img.GetWidth(), 4);
  // Rendering has to bring the pixels back by itself; no call in between reloads them.
  const CxImage after = Rendered(img);
  EXPECT_TRUE(img.IsPixelLoaded());
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(after.GetPixelColor(i % 4, i / 4), before.GetPixelColor(i % 4, i / 4));
  EXPECT_DOUBLE_EQ(img.GetWindowCenter(), 50);
  // Values 0..150 at centre 50, width 20: 0..30 black, 70 and up white.
  EXPECT_EQ(Grey(after, 3, 0), 0);
  // Pixel (3, 1) is the eighth value, 70. Had the reload fallen back to the full range of 0 to
  // 150, the 30 checked just before would be grey 51 instead of black.
  EXPECT_EQ(Grey(after, 3, 1), 255);
  // A window of zero width is refused.
  EXPECT_FALSE(img.AdjustBoth(0, 50));
}

// Each file here must make OpenFile return false; the table cases also require an invalid object
// of width 0 afterwards.
TEST_F(CDcmImageDicom, DamagedOrOversizedFilesAreRefused) {
  const std::string good = Write(Ramp16(8, 8), "good.dcm");
  const Bytes whole = ReadFile(good);
  const char text[] = "not a DICOM file, only some words in it";
  struct Case {
    std::string name;
    Bytes bytes;
  } cases[] = {
      {"half", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
      {"last bytes missing", Bytes(whole.begin(), whole.end() - 10)},
      {"header only", Bytes(whole.begin(), whole.begin() + 140)},
      {"text", Bytes(text, text + sizeof text)},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    const std::string path = m_dir / "bad.dcm";
    // The cases reuse one path, each overwriting the file before it, while the image object is new
    // each time.
    WriteFile(path, c.bytes);
    CDcmImage img;
    EXPECT_FALSE(img.OpenFile(path.c_str())) << c.name;
    EXPECT_FALSE(img.IsValid()) << c.name;
    EXPECT_EQ(img.GetWidth(), 0) << c.name;
  }

  // Declared sizes far beyond the pixels stored.
  DicomSpec huge = Ramp16(2, 2);
  // Only the declared size changes; the file still stores four values, where 30000 x 30000 would
  // need 900 million.
  huge.declaredRows = 30000;
  huge.declaredColumns = 30000;
  DicomSpec lying = Ramp16(2, 2);
  lying.pixelBytes = 4;  // half the pixels
  // A pixel data length far beyond the end of the file.
  Bytes longPixels = whole;
  const uint8_t pixelTag[] = {0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0};
  auto at = std::search(longPixels.begin(), longPixels.end(), std::begin(pixelTag), std::end(pixelTag));
  // Stops the test if the header is not found, since the writes below would otherwise land outside
  // the buffer.
  ASSERT_NE(at, longPixels.end());
  // The pattern is 8 bytes long and the length field follows it directly.
  const size_t len = static_cast<size_t>(at - longPixels.begin()) + 8;
  // Stored low byte first, this reads 0x7FFFFFF0, just under 2 GiB and still positive as a signed
  // 32-bit number.
  longPixels[len] = 0xF0, longPixels[len + 1] = 0xFF, longPixels[len + 2] = 0xFF, longPixels[len + 3] = 0x7F;
  WriteFile(m_dir / "long.dcm", longPixels);

  // One object takes all the failing opens in turn, so a refusal must not disturb the next
  // attempt.
  CDcmImage img;
  EXPECT_FALSE(img.OpenFile(Write(huge, "huge.dcm").c_str()));
  EXPECT_FALSE(img.OpenFile(Write(lying, "short.dcm").c_str()));
  EXPECT_FALSE(img.OpenFile((m_dir / "long.dcm").c_str()));
  EXPECT_FALSE(img.OpenFile((m_dir / "missing.dcm").c_str()));
  EXPECT_FALSE(img.OpenFile(""));
}

namespace {

// tolerance is the largest accepted pixel error: 0 for the formats that must return the pixels
// exactly, 12 for JPEG.
struct PictureCase {
  const char* ext;
  DWORD type;
  int tolerance;
};
// googletest finds this by argument lookup and prints the extension in messages instead of the raw
// bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.ext; }

class CDcmImageFile : public ::testing::TestWithParam<PictureCase> {
 protected:
  TempFolder m_dir;
};

bool IsWhite(COLORREF c) { return c == RGB(255, 255, 255); }

}  // namespace

// Ordinary pictures go through the same OpenFile as DICOM files, but must report IsDicom false and
// a single frame.
TEST_P(CDcmImageFile, OpensAsAnImageWithItsPixels) {
  const PictureCase& c = GetParam();
  const std::string path = m_dir / (std::string("picture.") + c.ext);
  ASSERT_TRUE(MakePattern(30, 16).Save(path.c_str(), c.type));
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(path.c_str()));
  EXPECT_FALSE(img.IsDicom());
  EXPECT_EQ(img.GetWidth(), 30);
  EXPECT_EQ(img.GetHeight(), 16);
  EXPECT_EQ(img.GetFrameCount(), 1);
  EXPECT_EQ(std::string(img.GetFilePath()), path);
  EXPECT_LE(MaxPatternError(Rendered(img), c.tolerance ? 4 : 0), c.tolerance);
}

// The lambda names each instance after its extension, so a failure reads
// Picture/CDcmImageFile.OpensAsAnImageWithItsPixels/png.
INSTANTIATE_TEST_SUITE_P(Picture, CDcmImageFile,
                         ::testing::Values(PictureCase{"bmp", CXIMAGE_FORMAT_BMP, 0},
                                           PictureCase{"png", CXIMAGE_FORMAT_PNG, 0},
                                           PictureCase{"tif", CXIMAGE_FORMAT_TIF, 0},
                                           PictureCase{"jpg", CXIMAGE_FORMAT_JPG, 12}),
                         [](const auto& info) { return std::string(info.param.ext); });

TEST(CDcmImagePicture, WindowsStylePathsAreMapped) {
  TempFolder dir;
  const std::string path = dir / "Pic.png";
  ASSERT_TRUE(MakePattern(8, 8).Save(path.c_str(), CXIMAGE_FORMAT_PNG));
  std::string windows = path;
  // Turns every separator round, including the leading one, so the whole path has to be mapped
  // back before the file can be found.
  for (char& ch : windows)
    if (ch == '/') ch = '\\';
  CDcmImage img;
  EXPECT_TRUE(img.OpenFile(windows.c_str()));
  EXPECT_EQ(img.GetWidth(), 8);
}

TEST(CDcmImagePicture, MemoryImagesReloadAfterUnload) {
  Bytes png = PngOfPattern(12, 6);
  CDcmImage img;
  ASSERT_TRUE(img.OpenMemory(png.data(), png.size()));
  EXPECT_EQ(std::string(img.GetFilePath()), "");
  // There is no file path to reload from, so the next rendering depends on the encoded bytes. png
  // stays alive throughout, so the test does not settle who must own them.
  img.PixelUnload(0);
  EXPECT_EQ(MaxPatternError(Rendered(img)), 0);
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  // The object held a good picture until now; a failed open must leave it invalid instead of
  // keeping the old one.
  EXPECT_FALSE(img.OpenMemory(junk, sizeof junk));
  EXPECT_FALSE(img.IsValid());
  EXPECT_FALSE(img.OpenMemory(nullptr, 10));
}

TEST(CDcmImageSave, SizesFollowTheArguments) {
  TempFolder dir;
  const std::string src = dir / "src.png";
  ASSERT_TRUE(MakePattern(40, 20).Save(src.c_str(), CXIMAGE_FORMAT_PNG));
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile(src.c_str()));
  // A zero side follows from the other by the 40 x 20 aspect: width 80 gives height 40, height 10
  // gives width 20. Two given sides are taken as they are. The names also try an upper-case
  // extension and the long form of tif.
  struct Case {
    int w, h;
    const char* name;
    DWORD type;
    DWORD expectW, expectH;
  } cases[] = {
      {0, 0, "own.jpg", CXIMAGE_FORMAT_JPG, 40, 20},      {80, 0, "wide.JPG", CXIMAGE_FORMAT_JPG, 80, 40},
      {0, 10, "half.bmp", CXIMAGE_FORMAT_BMP, 20, 10},    {33, 17, "fixed.png", CXIMAGE_FORMAT_PNG, 33, 17},
      {25, 25, "multi.tiff", CXIMAGE_FORMAT_TIF, 25, 25},
  };
  for (const Case& c : cases) {
    const std::string out = dir / c.name;
    // No target image is passed, so the file is the only result, and loading it back checks both
    // its format and its size.
    ASSERT_EQ(img.SaveAs(out.c_str(), c.w, c.h, 0, 1, nullptr, 0, nullptr), 1) << c.name;
    CxImage back;
    ASSERT_TRUE(back.Load(out.c_str())) << c.name;
    EXPECT_EQ(back.GetType(), c.type) << c.name;
    EXPECT_EQ(back.GetWidth(), c.expectW) << c.name;
    EXPECT_EQ(back.GetHeight(), c.expectH) << c.name;
  }
  EXPECT_EQ(img.SaveAs((dir / "unknown.xyz").c_str(), 0, 0, 0, 1, nullptr, 0, nullptr), 0);
  // A refused extension must not leave a file with content behind.
  EXPECT_EQ(ReadFile(dir / "unknown.xyz").size(), 0u);
  // With neither a path nor a target image there is nowhere to put the result.
  EXPECT_EQ(img.SaveAs("", 10, 10, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(img.SaveAs((dir / "neg.png").c_str(), -5, 10, 0, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(img.SaveAs((dir / "huge.png").c_str(), 100000, 100000, 0, 0, nullptr, 0, nullptr), 0);
  CDcmImage none;
  CxImage out;
  // Nothing has been opened in this object, so even valid arguments must fail.
  EXPECT_EQ(none.SaveAs("", 10, 10, 0, 0, nullptr, 0, &out), 0);
}

TEST(CDcmImageSave, FitKeepsAspectOnWhiteAndStretchFills) {
  CxImage pattern = MakePattern(40, 20);
  TempFolder dir;
  ASSERT_TRUE(pattern.Save((dir / "p.bmp").c_str(), CXIMAGE_FORMAT_BMP));
  CDcmImage img;
  ASSERT_TRUE(img.OpenFile((dir / "p.bmp").c_str()));
  CxImage fit, stretched;
  // The two calls differ only in the fifth argument: 0 fits the picture inside the box, 1
  // stretches it to fill it.
  ASSERT_EQ(img.SaveAs("", 40, 40, 0, 0, nullptr, 0, &fit), 1);
  ASSERT_EQ(img.SaveAs("", 40, 40, 0, 1, nullptr, 0, &stretched), 1);
  ASSERT_EQ(fit.GetHeight(), 40u);
  // Fitted: the 40 x 20 picture sits in rows 10..29, white above and below.
  EXPECT_TRUE(IsWhite(fit.GetPixelColor(5, 5)));
  EXPECT_TRUE(IsWhite(fit.GetPixelColor(35, 35)));
  // The picture starts (40 - 20) / 2 = 10 rows down, so output row 12 is source row 2. The scale
  // is 1, hence the exact comparison.
  EXPECT_EQ(fit.GetPixelColor(5, 12), pattern.GetPixelColor(5, 2));
  // Stretched: red reaches the top.
  EXPECT_GT(GetRValue(stretched.GetPixelColor(5, 0)), 190);
  // White would also pass the red check above; the low green value rules it out.
  EXPECT_LT(GetGValue(stretched.GetPixelColor(5, 0)), 40);
}

TEST(CDcmImageSave, ViewRectLaysTheImageOutAsTheWindowShowsItWithItsMark) {
  Bytes png = PngOfPattern(100, 100);
  CDcmImage img;
  ASSERT_TRUE(img.OpenMemory(png.data(), png.size()));
  // Marks are given in thousandths of the picture, not in pixels, so they hold at any output size.
  img.m_nMarkX = 250;
  img.m_nMarkY = 750;
  CRect view(0, 0, 200, 100);
  CxImage out, plain;
  // The seventh argument turns the mark on; the second rendering leaves it off for comparison.
  ASSERT_EQ(img.SaveAs("", 200, 100, 0, 1, &view, 1, &out), 1);
  ASSERT_EQ(img.SaveAs("", 200, 100, 0, 1, &view, 0, &plain), 1);
  // The square image fills the middle 100 x 100 of the 200 x 100 view.
  EXPECT_TRUE(IsWhite(out.GetPixelColor(20, 50)));
  EXPECT_TRUE(IsWhite(out.GetPixelColor(180, 50)));
  // The mark at a quarter of the width, three quarters of the height: x 75, y 75.
  EXPECT_EQ(out.GetPixelColor(75, 75), RGB(255, 0, 0));
  // Three pixels to the right is still red, so the mark has an extent and is not a single dot.
  EXPECT_EQ(out.GetPixelColor(75 + 3, 75), RGB(255, 0, 0));
  EXPECT_NE(plain.GetPixelColor(75 + 3, 75), RGB(255, 0, 0));  // blue quadrant without the mark
  // Fifteen pixels away on both axes the picture must show through, which bounds the mark.
  EXPECT_NE(out.GetPixelColor(90, 90), RGB(255, 0, 0));
  // A view half the size, saved at full size, is scaled up.
  CRect small(0, 0, 100, 50);
  CxImage scaled;
  // In the 100 x 50 view the square covers x 25 to 74; doubled, that is 50 to 149, so x 20 stays
  // white.
  ASSERT_EQ(img.SaveAs("", 200, 100, 0, 1, &small, 1, &scaled), 1);
  EXPECT_EQ(scaled.GetWidth(), 200u);
  EXPECT_TRUE(IsWhite(scaled.GetPixelColor(20, 50)));
}
