/*
 * Checks that PNG and JPEG data turn into packed 24-bit bitmaps, first through ImageToDib directly
 * and then through RTF loading and saving. The samples are encoded in memory, so the expected
 * pixels are known. PNG pixels are compared exactly, JPEG pixels within a tolerance because that
 * format is lossy. For RTF the bytes are written as hex text, and picture streaming has to be
 * enabled before the document is loaded.
 */
#include "PictureSamples.h"

#include <richedit/DocumentStream.h>
#include <richedit/PictureObject.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kHeader = 40;  // BITMAPINFOHEADER

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Reading bytes as unsigned keeps values above 127 from becoming negative indexes.
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Blue, green, red of a pixel of a bottom-up 24-bit packed DIB.
uint32_t Pixel(const std::string& dib, int x, int yFromTop) {
  int32_t width = 0, height = 0;
  memcpy(&width, &dib[4], 4);
  memcpy(&height, &dib[8], 4);
  // DIB rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12.
  size_t row = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  // The bottom row is stored first. In a picture 2 high, the top row is stored row 1, so pixel (0,
  // 0) at width 3 starts at 40 + 12 = 52.
  size_t at = kHeader + static_cast<size_t>(height - 1 - yFromTop) * row + static_cast<size_t>(x) * 3;
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(dib[at + i])); };
  return b(2) << 16 | b(1) << 8 | b(0);
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    // Each channel is compared on its own and may differ by up to 24.
    int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d > 24 || d < -24) return false;
  }
  return true;
}

}  // namespace

TEST(PictureFormats, PngAndJpegBecomeBitmaps) {
  const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00, 0x0000FF};
  std::string dib;
  ASSERT_TRUE(richedit::ImageToDib(MakePng(3, 2, pixels), dib));
  EXPECT_EQ(Pixel(dib, 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(dib, 1, 0), 0x00FF00u);
  EXPECT_EQ(Pixel(dib, 2, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(dib, 0, 1), 0xFF0000u);

  std::vector<uint32_t> block(16 * 16, 0x2040C0);
  for (int i = 0; i < 16 * 8; ++i) block[static_cast<size_t>(i)] = 0xE0E0E0;  // light top half
  ASSERT_TRUE(richedit::ImageToDib(MakeJpeg(16, 16, block), dib));
  // Both samples lie well away from the edge at row 8, where compression blends the two colours.
  EXPECT_TRUE(Near(Pixel(dib, 3, 2), 0xE0E0E0)) << std::hex << Pixel(dib, 3, 2);
  EXPECT_TRUE(Near(Pixel(dib, 12, 13), 0x2040C0)) << std::hex << Pixel(dib, 12, 13);

  // Damaged, cut or unknown data gives no bitmap.
  std::string png = MakePng(3, 2, pixels);
  std::string jpeg = MakeJpeg(16, 16, block);
  for (const std::string& bad :
       {png.substr(0, png.size() / 2), jpeg.substr(0, 20), std::string("GIF89a"), std::string()}) {
    // dib still holds the JPEG's bitmap on the first pass, so a failed call must also clear the
    // output.
    EXPECT_FALSE(richedit::ImageToDib(bad, dib));
    EXPECT_TRUE(dib.empty());
  }
}

TEST(PictureFormats, RtfPicturesOfOtherFormatsStandWhereTheyWere) {
  richedit::EnablePictureStreaming();
  const std::string png = MakePng(3, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF});
  const std::string jpeg = MakeJpeg(8, 4, std::vector<uint32_t>(32, 0x00FF00));
  const std::string rtf =
      "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn wzDescription}{\\sv abc}}}\\pngblip " + Hex(png) +
      "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b{\\pict\\jpegblip\\picw8\\pich4 " + Hex(jpeg) +
      "}c{\\pict\\pngblip " + Hex(png.substr(0, 30)) + "}d}";
  richedit::TextDocument d;
  // Seven positions: four letters, two pictures and the blank for the damaged one. The \nonshppict
  // copy adds none.
  ASSERT_EQ(richedit::DocumentStream::Load(d, SF_RTF, rtf), 7);
  EXPECT_EQ(d.GetText(), "a b c d");
  const richedit::EmbeddedObject* first = d.Object(d.At(1).obj);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Extent().cx, 3);
  EXPECT_EQ(first->Extent().cy, 2);
  const richedit::EmbeddedObject* second = d.Object(d.At(3).obj);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Extent().cx, 8);
  EXPECT_EQ(d.At(5).obj, 0u);  // the damaged one keeps its place as a blank
  // Written again, they go as the bitmaps the control keeps.
  std::string again = richedit::DocumentStream::Save(d, SF_RTF);
  EXPECT_NE(again.find("\\pict\\dibitmap0\\picw3\\pich2"), std::string::npos);
  EXPECT_NE(again.find("\\pict\\dibitmap0\\picw8\\pich4"), std::string::npos);
}
