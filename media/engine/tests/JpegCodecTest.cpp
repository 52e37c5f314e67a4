// The still-frame coder against libjpeg: our frames wrapped with markers and byte stuffing are
// decoded by libjpeg (fast integer transform, no fancy upsampling) to the same pixels as by our
// decoder, and libjpeg's own encoder at quality 30 writes the same entropy-coded bits as ours for
// pictures whose 2 x 2 groups are uniform (where averaging and taking the even pixel agree).
#include <camlet/JpegCodec.h>

#include "LibjpegPeer.h"
#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mediatest::Dib;
using namespace libjpegpeer;

// The helpers are static and the fixture keeps no state, so a test can hold codecs of several
// sizes at once. A comparison encodes with one codec and decodes with a fresh one, which lets
// nothing but the frame itself carry information across.
class JpegCodecTest : public ::testing::Test {
 protected:
  static CJpegCodec Codec(int width, int height) {
    CJpegCodec codec;
    // The size has to be set before Init, which returns 0 on a codec without one. A failure here
    // is reported with EXPECT because gtest's ASSERT macros need a function returning void.
    codec.SetSize(width, height, 24);
    EXPECT_EQ(codec.Init(), 1);
    return codec;
  }
  static std::string Encode(CJpegCodec& codec, const Dib& dib) {
    std::string out(dib.bytes.size() + 1000, '\0');
    const int n = codec.Encode(dib.bytes.data(), (int)dib.bytes.size(), (BYTE*)&out[0], (int)out.size());
    EXPECT_GT(n, CJpegCodec::kHeaderSize);
    // A refused picture gives 0 and so an empty string, which also keeps a negative count from
    // becoming a huge size.
    out.resize(n > 0 ? n : 0);
    return out;
  }
  // Each 2 x 2 group of the bigger picture takes one pixel of the smaller.
  static Dib Doubled(const Dib& small) {
    Dib big;
    big.width = small.width * 2;
    big.height = small.height * 2;
    big.bytes.assign((size_t)big.Stride() * big.height, 0);
    // Rows are paired in memory order, so the groups start at the first stored row: pixel (5, 3)
    // of the big picture copies pixel (2, 1) of the small one. Stride padding stays 0.
    for (int y = 0; y < big.height; ++y)
      for (int x = 0; x < big.width; ++x)
        for (int c = 0; c < 3; ++c)
          big.bytes[(size_t)y * big.Stride() + x * 3 + c] =
              small.bytes[(size_t)(y / 2) * small.Stride() + (x / 2) * 3 + c];
    return big;
  }
  static Dib Noise(int width, int height, unsigned seed) {
    Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bytes.assign((size_t)dib.Stride() * height, 0);
    // The seed wraps modulo 2^32 and bits 16 to 23 are taken, since the low bits of such a
    // generator repeat quickly. The same seed gives the same picture, so a failure can be
    // repeated. Padding bytes are filled too.
    for (auto& b : dib.bytes) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    return dib;
  }
  // The picture in a camera's range, 32 to 223. libjpeg-turbo's fast transform keeps its sums in
  // 16 bits and overflows on fully saturated edges (the test source's blue beside yellow), where ours
  // keeps every bit; within this range neither overflows.
  static Dib CameraRange(Dib dib) {
    // The product is computed as int, so it does not wrap at 8 bits: 255 * 3 / 4 is 191, and
    // adding 32 gives 223, while 0 gives 32.
    for (auto& b : dib.bytes) b = (uint8_t)(32 + b * 3 / 4);
    return dib;
  }
  // Our decoder and libjpeg give the same pixels for the frame.
  static void ExpectLibjpegAgrees(const std::string& frame, int width, int height) {
    CJpegCodec codec = Codec(width, height);
    std::vector<uint8_t> ours(codec.GetPictureSize(), 0);
    ASSERT_EQ(codec.Decode((const BYTE*)frame.data(), (int)frame.size(), ours.data()),
              codec.GetPictureSize());
    int w = 0, h = 0;
    const std::vector<std::string> rows = DecodeWithLibjpeg(WrapWithMarkers(frame), &w, &h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    // Both sides hold rows in coding order, so no flip is needed. Just width * 3 bytes are
    // compared because libjpeg's rows have no padding: at width 37 a row has 111 bytes and our
    // stride is 112. The height check above keeps the index into rows valid.
    for (int row = 0; row < height; ++row)
      ASSERT_EQ(0, memcmp(rows[row].data(), &ours[(size_t)row * codec.GetStride()], (size_t)width * 3))
          << "row " << row;
  }
};

TEST_F(JpegCodecTest, QcifFrameStartsWithItsSizeAndQuality30) {
  const std::vector<Dib> frames = mediatest::TestsrcFrames(1, 176, 144);
  ASSERT_EQ(frames.size(), 1u);
  CJpegCodec codec = Codec(176, 144);
  const std::string frame = Encode(codec, frames[0]);
  ASSERT_GE(frame.size(), 6u);
  // Width, height and quality are little-endian 16-bit values: 176 is B0 00, 144 is 90 00 and 30
  // is 1E 00. The explicit length is needed because the literal contains zero bytes.
  EXPECT_EQ(frame.substr(0, 6), std::string("\xB0\x00\x90\x00\x1E\x00", 6));
}

TEST_F(JpegCodecTest, GreyPictureCodesZeroDcDifferencesAndImmediateEndsOfBlock) {
  Dib grey;
  grey.width = 176;
  grey.height = 144;
  grey.bytes.assign((size_t)grey.Stride() * grey.height, 128);
  CJpegCodec codec = Codec(176, 144);
  const std::string frame = Encode(codec, grey);
  // Per MCU: four luminance blocks of DC "00" and EOB "1010", two chrominance blocks of "00" "00":
  // 32 bits; 11 x 9 MCUs.
  std::string expected("\xB0\x00\x90\x00\x1E\x00", 6);
  // Four times 001010 is 00101000 10100010 10001010, or 28 A2 8A, and the chrominance bits make
  // the 00. Each MCU fills whole bytes, so the pattern repeats without shifting and the frame ends
  // without padding.
  for (int i = 0; i < 11 * 9; ++i) expected += std::string("\x28\xA2\x8A\x00", 4);
  EXPECT_EQ(frame, expected);
  std::vector<uint8_t> decoded(codec.GetPictureSize(), 0);
  ASSERT_EQ(codec.Decode((const BYTE*)frame.data(), (int)frame.size(), decoded.data()),
            codec.GetPictureSize());
  // The whole buffers can be compared because 176 * 3 = 528 is already a multiple of 4, so there
  // is no stride padding to differ.
  EXPECT_EQ(decoded, grey.bytes);
}

TEST_F(JpegCodecTest, LibjpegDecodesOurFramesToOurPixels) {
  struct Case {
    const char* what;
    Dib picture;
  };
  std::vector<Dib> testsrc = mediatest::TestsrcFrames(1, 176, 144);
  std::vector<Dib> odd = mediatest::TestsrcFrames(1, 37, 21);
  ASSERT_EQ(testsrc.size(), 1u);
  ASSERT_EQ(odd.size(), 1u);
  // The sizes cover whole and partial MCUs of 16 x 16 pixels: 176 x 144 is exactly 11 x 9 of them,
  // while 37 x 21 is padded to 48 x 32 and 50 x 30 to 64 x 32.
  const Case cases[] = {
      {"test source 176x144", CameraRange(testsrc[0])},
      {"test source 37x21 (padded MCUs)", CameraRange(odd[0])},
      {"noise 176x144", Noise(176, 144, 7)},
      {"noise 50x30", Noise(50, 30, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CJpegCodec codec = Codec(c.picture.width, c.picture.height);
    ExpectLibjpegAgrees(Encode(codec, c.picture), c.picture.width, c.picture.height);
  }
}

TEST_F(JpegCodecTest, FramesOfQuality50And100DecodeWithLibjpegsTablesForThem) {
  // Quality 50 is Annex K unchanged and 100 makes every entry 1, as libjpeg's own tables show.
  const LibjpegTables fifty = TablesOfLibjpeg(50), hundred = TablesOfLibjpeg(100);
  // These are the first rows of the luminance and chrominance tables in natural order, which also
  // shows that TablesOfLibjpeg does not return zigzag order.
  const unsigned annexK1[8] = {16, 11, 10, 16, 24, 40, 51, 61}, annexK2[8] = {17, 18, 24, 47, 99, 99, 99, 99};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fifty.quant[0][i], annexK1[i]);
    EXPECT_EQ(fifty.quant[1][i], annexK2[i]);
  }
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < 64; ++i) EXPECT_EQ(hundred.quant[q][i], 1u);

  const std::vector<Dib> frames = mediatest::TestsrcFrames(1, 176, 144);
  ASSERT_EQ(frames.size(), 1u);
  CJpegCodec codec = Codec(176, 144);
  std::string frame = Encode(codec, CameraRange(frames[0]));
  for (int quality : {50, 100}) {
    SCOPED_TRACE(quality);
    // Only the low byte of the quality field changes; the coefficients are still those quantised
    // at 30. Both decoders therefore scale them by the wrong steps and the picture is no longer
    // the source, but they must still agree on each pixel.
    frame[4] = (char)quality;
    ExpectLibjpegAgrees(frame, 176, 144);
  }
}

TEST_F(JpegCodecTest, LibjpegEncodesTheSameBitsForUniformTwoByTwoGroups) {
  // Sizes of whole MCUs: where a picture ends inside an MCU libjpeg codes dummy blocks, while ours
  // repeats the edge pixels.
  const std::vector<Dib> qcif = mediatest::TestsrcFrames(1, 88, 72),
                         small = mediatest::TestsrcFrames(1, 32, 24);
  ASSERT_EQ(qcif.size(), 1u);
  ASSERT_EQ(small.size(), 1u);
  // Doubling gives 176 x 144 and 64 x 48, which are 11 x 9 and 4 x 3 whole MCUs.
  for (const Dib& picture : {Doubled(qcif[0]), Doubled(small[0])}) {
    SCOPED_TRACE(picture.width);
    CJpegCodec codec = Codec(picture.width, picture.height);
    // Both strings are now bare entropy data: our header is cut off here, and EntropyData drops
    // libjpeg's markers and stuffed zeros.
    const std::string ours = Encode(codec, picture).substr(CJpegCodec::kHeaderSize);
    const std::string theirs = EntropyData(EncodeWithLibjpeg(picture));
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.substr(0, ours.size() - 1), theirs.substr(0, theirs.size() - 1));
    // The last byte: ours is padded with 0 bits, libjpeg's with 1 bits.
    const uint8_t a = ours.back(), b = theirs.back();
    // The differing bits must be the padding. If ours ends in 10100000 and libjpeg's in 10111111,
    // the XOR is 00011111; adding 1 gives 00100000, which shares no bit with it, so the run is
    // unbroken from bit 0. A full last byte gives 0 and passes as well.
    const uint8_t padding = a ^ b;
    EXPECT_EQ(a & padding, 0);
    EXPECT_EQ(padding & (padding + 1), 0) << "padding is not a run of low bits";
  }
}

TEST_F(JpegCodecTest, RoundTripIsAsFaithfulAndAsSmallAsLibjpegsAtQuality30) {
  const std::vector<Dib> frames = mediatest::TestsrcFrames(3, 176, 144);
  ASSERT_EQ(frames.size(), 3u);
  CJpegCodec codec = Codec(176, 144);
  for (const Dib& picture : frames) {
    const std::string frame = Encode(codec, picture);
    std::vector<uint8_t> decoded(codec.GetPictureSize(), 0);
    ASSERT_EQ(codec.Decode((const BYTE*)frame.data(), (int)frame.size(), decoded.data()),
              codec.GetPictureSize());
    const double ours = mediatest::Psnr(decoded.data(), picture.bytes.data(), decoded.size());

    const std::string file = EncodeWithLibjpeg(picture);
    int w = 0, h = 0;
    const std::vector<std::string> rows = DecodeWithLibjpeg(file, &w, &h);
    ASSERT_EQ(h, 144);
    std::string theirs;
    // Joined rows match the layout of picture.bytes because width 176 needs no stride padding;
    // another width could shift the bytes against each other.
    for (const std::string& row : rows) theirs += row;
    const double reference =
        mediatest::Psnr((const uint8_t*)theirs.data(), picture.bytes.data(), theirs.size());
    // libjpeg averages each 2 x 2 group's chroma where ours takes the even pixel.
    EXPECT_GT(ours, reference - 1.5) << "ours " << ours << " dB, libjpeg " << reference << " dB";
    // Allows a fifth more entropy data than libjpeg plus our header. Stuffing is removed from
    // libjpeg's side because our frames carry none.
    EXPECT_LT(frame.size(), EntropyData(file).size() * 6 / 5 + CJpegCodec::kHeaderSize);
  }
}

TEST_F(JpegCodecTest, RefusedInputWritesNothing) {
  CJpegCodec codec = Codec(176, 144);
  Dib grey;
  grey.width = 176;
  grey.height = 144;
  grey.bytes.assign((size_t)grey.Stride() * 144, 128);
  const std::string frame = Encode(codec, grey);
  // The grey frame decodes to 128, so any pixel written by a refused call would stand out against
  // 0x5A.
  std::vector<uint8_t> out(codec.GetPictureSize(), 0x5A);
  const std::vector<uint8_t> untouched = out;

  // Patches the little-endian size fields and leaves the entropy data alone, so the size is the
  // sole reason for a refusal: 177 becomes B1 00.
  auto withSize = [&](int width, int height) {
    std::string f = frame;
    f[0] = (char)(width & 0xFF), f[1] = (char)(width >> 8), f[2] = (char)(height & 0xFF),
    f[3] = (char)(height >> 8);
    return f;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"width 0", withSize(0, 144)},
      {"height 0", withSize(176, 0)},
      {"wider than the engine's picture", withSize(177, 144)},
      {"taller than the engine's picture", withSize(176, 145)},
      {"shorter than its header", frame.substr(0, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codec.Decode((const BYTE*)c.bytes.data(), (int)c.bytes.size(), out.data()), 0);
    EXPECT_EQ(out, untouched);
  }
  EXPECT_EQ(codec.Decode(nullptr, (int)frame.size(), out.data()), 0);
  EXPECT_EQ(codec.Decode((const BYTE*)frame.data(), (int)frame.size(), nullptr), 0);
  EXPECT_EQ(codec.Decode((const BYTE*)frame.data(), 0, out.data()), 0);

  std::vector<uint8_t> coded(grey.bytes.size());
  EXPECT_EQ(codec.Encode(grey.bytes.data(), (int)grey.bytes.size() - 1, coded.data(), (int)coded.size()), 0)
      << "a picture shorter than the engine's";
  // The grey frame takes 6 + 99 * 4 = 402 bytes, so 100 bytes run out partway through the entropy
  // data.
  EXPECT_EQ(codec.Encode(grey.bytes.data(), (int)grey.bytes.size(), coded.data(), 100), 0)
      << "a frame larger than the output";
  EXPECT_EQ(codec.Encode(nullptr, (int)grey.bytes.size(), coded.data(), (int)coded.size()), 0);
  // After Close the same valid arguments must be refused in both directions.
  codec.Close();
  EXPECT_EQ(codec.GetIsInit(), 0);
  EXPECT_EQ(codec.Encode(grey.bytes.data(), (int)grey.bytes.size(), coded.data(), (int)coded.size()), 0);
  EXPECT_EQ(codec.Decode((const BYTE*)frame.data(), (int)frame.size(), out.data()), 0);

  CJpegCodec unsized;
  EXPECT_EQ(unsized.Init(), 0);
  unsized.SetSize(176, 144, 0);
  EXPECT_EQ(unsized.Init(), 0) << "bit count 0";
}

TEST_F(JpegCodecTest, TruncatedFramesDecodeWithoutReadingPastTheirEnd) {
  const std::vector<Dib> frames = mediatest::TestsrcFrames(1, 176, 144);
  ASSERT_EQ(frames.size(), 1u);
  CJpegCodec codec = Codec(176, 144);
  const std::string frame = Encode(codec, frames[0]);
  std::vector<uint8_t> out(codec.GetPictureSize());
  // The lengths cover a bare header, a single entropy byte, a cut in mid-picture and a missing
  // last byte. A header alone is enough for Decode to report the full picture size.
  for (size_t length : {(size_t)6, (size_t)7, frame.size() / 3, frame.size() - 1}) {
    SCOPED_TRACE(length);
    // An allocation of exactly the bytes given, so that a read past them is caught.
    std::vector<uint8_t> exact(frame.begin(), frame.begin() + length);
    EXPECT_EQ(codec.Decode(exact.data(), (int)exact.size(), out.data()), codec.GetPictureSize());
  }
}

TEST_F(JpegCodecTest, SmallerFrameFillsOnlyItsCornerOfTheEnginePicture) {
  const std::vector<Dib> frames = mediatest::TestsrcFrames(1, 64, 48);
  ASSERT_EQ(frames.size(), 1u);
  CJpegCodec small = Codec(64, 48);
  const std::string frame = Encode(small, frames[0]);
  std::vector<uint8_t> own(small.GetPictureSize());
  ASSERT_GT(small.Decode((const BYTE*)frame.data(), (int)frame.size(), own.data()), 0);

  CJpegCodec engine = Codec(176, 144);
  std::vector<uint8_t> out(engine.GetPictureSize(), 0x5A);
  // The return value is the size of the engine's picture, not of the smaller frame.
  ASSERT_EQ(engine.Decode((const BYTE*)frame.data(), (int)frame.size(), out.data()), engine.GetPictureSize());
  for (int row = 0; row < 144; ++row) {
    const uint8_t* line = &out[(size_t)row * engine.GetStride()];
    // The frame fills the first 48 stored rows, which are the bottom of a bottom-up image. The
    // strides differ, 192 against 528 bytes, so rows are compared one at a time, and byte 192 is
    // the first one right of the frame that must keep its old value.
    if (row < 48) {
      ASSERT_EQ(0, memcmp(line, &own[(size_t)row * small.GetStride()], 64 * 3)) << row;
      ASSERT_EQ(line[64 * 3], 0x5A) << row;
    } else {
      ASSERT_EQ(line[0], 0x5A) << row;
    }
  }
}

}  // namespace
