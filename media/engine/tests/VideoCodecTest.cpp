// CVideoCodec against ffprobe and ffmpeg: the frames of each compressor of the table, written out,
// are identified (codec, 176 x 144) and decoded by ffmpeg to pictures within a PSNR bound of ours.
// The table rules, the frame ceiling and the copy that starts closed.
#include <camlet/VideoCodec.h>

#include "MediaTestSupport.h"

#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using mediatest::Dib;

// On the heap: a copy would start closed.
std::unique_ptr<CVideoCodec> OpenCodec(int type) {
  auto codec = std::make_unique<CVideoCodec>();
  EXPECT_EQ(codec->SetCodecType(type), 1);
  codec->SetSize(176, 144);
  EXPECT_EQ(codec->Init(), 1) << "type " << type;
  return codec;
}

struct Table {
  int type;
  const char* fourcc;
  const char* muxer;  // a container ffprobe reads the stream from
  uint32_t tag;       // the FOURCC the container labels it with (0: the muxer's own)
  const char* codec;  // what ffprobe must call it
};

uint32_t Fourcc(const char* f) {
  return (uint32_t)f[0] | (uint32_t)f[1] << 8 | (uint32_t)f[2] << 16 | (uint32_t)f[3] << 24;
}

TEST(VideoCodecTest, EachCompressorsFramesAreReadByFfprobeAndFfmpeg) {
  // ffmpeg knows "M261" and "MPG4" as other codecs' labels (MPG4 is Microsoft's first variant, which
  // it cannot code), so those two streams go into raw stream files.
  const Table table[] = {
      {0, "M261", "h261", 0, "h261"},
      {1, "M263", "avi", Fourcc("M263"), "h263"},
      {2, "DIVX", "avi", Fourcc("DIVX"), "mpeg4"},
      {3, "MPG4", "m4v", 0, "mpeg4"},
      {4, "MP42", "avi", Fourcc("MP42"), "msmpeg4v2"},
      {5, "MP43", "avi", Fourcc("MP43"), "msmpeg4v3"},
      {6, "XVID", "avi", Fourcc("XVID"), "mpeg4"},
  };
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(20, 176, 144);
  ASSERT_EQ(pictures.size(), 20u);
  suitetest::TempFolder folder("camlet-vfw");
  for (const Table& t : table) {
    SCOPED_TRACE(t.fourcc);
    auto sender = OpenCodec(t.type), receiver = OpenCodec(t.type);
    std::vector<std::string> frames;
    std::string ours;
    for (size_t i = 0; i < pictures.size(); ++i) {
      std::string coded(CVideoCodec::kMaxFrameBytes, '\0');
      int length = 0;
      BOOL key = FALSE;
      ASSERT_EQ(sender->EncodeVideoData(pictures[i].bytes.data(), (int)pictures[i].bytes.size(),
                                        (BYTE*)&coded[0], &length, &key),
                1)
          << "frame " << i;
      ASSERT_GT(length, 0);
      ASSERT_LE(length, CVideoCodec::kMaxFrameBytes);
      EXPECT_EQ(key != FALSE, i % 10 == 0) << "frame " << i;  // a key frame every 10 frames
      coded.resize(length);
      frames.push_back(coded);
      Dib decoded = pictures[i];
      int outLength = 0;
      ASSERT_EQ(
          receiver->DecodeVideoData((const BYTE*)coded.data(), length, decoded.bytes.data(), &outLength, 0),
          1);
      EXPECT_EQ(outLength, (int)sender->GetImageSize());
      EXPECT_GT(mediatest::Psnr(decoded.bytes.data(), pictures[i].bytes.data(), decoded.bytes.size()), 16.0);
      ours += mediatest::TopDownFromDib(decoded);
    }
    const std::string path = folder / (std::string(t.fourcc) + "." + t.muxer);
    mediatest::StreamFile stream;
    stream.muxer = t.muxer;
    stream.codec = t.codec;
    stream.tag = t.tag;
    stream.width = 176;
    stream.height = 144;
    ASSERT_TRUE(mediatest::WriteStreamFile(path, stream, frames));
    EXPECT_EQ(mediatest::Probe(path, true), std::string(t.codec) + ",176,144");
    const std::string theirs = mediatest::DecodeWithFfmpeg(path, true);
    ASSERT_EQ(theirs.size(), ours.size());
    // The same decoding; only the conversion to blue, green, red may differ.
    EXPECT_GT(mediatest::Psnr((const uint8_t*)theirs.data(), (const uint8_t*)ours.data(), ours.size()), 40.0);
  }
}

TEST(VideoCodecTest, TypesOutsideTheTableAreRefused) {
  CVideoCodec fresh;
  EXPECT_EQ(fresh.SetCodecType(7), 0);
  EXPECT_EQ(fresh.GetCodecType(), -1);
  EXPECT_EQ(fresh.Init(), 0) << "no type chosen";
  EXPECT_EQ(fresh.SetCodecType(1), 1);
  EXPECT_EQ(fresh.SetCodecType(7), 0);
  EXPECT_EQ(fresh.SetCodecType(-1), 0);
  EXPECT_EQ(fresh.GetCodecType(), 1);
  EXPECT_EQ(fresh.GetIsInit(), 0);
}

TEST(VideoCodecTest, PicturesOfAnotherSizeAndFramesOverTheCeilingGiveNothing) {
  auto codec = OpenCodec(1);
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(1, 176, 144);
  ASSERT_EQ(pictures.size(), 1u);
  std::vector<uint8_t> out(CVideoCodec::kMaxFrameBytes);
  int length = 0;
  const int size = (int)pictures[0].bytes.size();
  EXPECT_EQ(codec->EncodeVideoData(pictures[0].bytes.data(), size - 1, out.data(), &length, nullptr), 0);
  EXPECT_EQ(codec->EncodeVideoData(pictures[0].bytes.data(), size + 1, out.data(), &length, nullptr), 0);
  EXPECT_EQ(codec->EncodeVideoData(nullptr, size, out.data(), &length, nullptr), 0);
  EXPECT_EQ(codec->EncodeVideoData(pictures[0].bytes.data(), size, nullptr, &length, nullptr), 0);

  // Noise cannot be coded in 2000 bytes at any quantiser: the frame is refused, not cut.
  std::vector<uint8_t> noise(size);
  unsigned seed = 3;
  for (auto& b : noise) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
  length = -1;
  EXPECT_EQ(codec->EncodeVideoData(noise.data(), size, out.data(), &length, nullptr), 0);
  EXPECT_EQ(length, -1);

  CVideoCodec closed;
  closed.SetCodecType(1);
  EXPECT_EQ(closed.EncodeVideoData(pictures[0].bytes.data(), size, out.data(), &length, nullptr), 0);
  EXPECT_EQ(closed.DecodeVideoData(out.data(), 100, noise.data(), &length, 0), 0);
}

TEST(VideoCodecTest, DamagedFramesDecodeToNothingOrToAPictureOfTheOwnSize) {
  auto codec = OpenCodec(1);
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(2, 176, 144);
  ASSERT_EQ(pictures.size(), 2u);
  std::string coded(CVideoCodec::kMaxFrameBytes, '\0');
  int length = 0;
  ASSERT_EQ(codec->EncodeVideoData(pictures[0].bytes.data(), (int)pictures[0].bytes.size(), (BYTE*)&coded[0],
                                   &length, nullptr),
            1);
  auto receiver = OpenCodec(1);
  std::vector<uint8_t> out(codec->GetImageSize());
  for (int cut : {1, 7, length / 2}) {
    std::vector<uint8_t> exact(coded.begin(), coded.begin() + cut);  // a read past it is caught
    int outLength = 0;
    const int result = receiver->DecodeVideoData(exact.data(), cut, out.data(), &outLength, 0);
    if (result) {
      EXPECT_EQ(outLength, (int)codec->GetImageSize());
    }
  }
  std::string flipped = coded.substr(0, length);
  for (size_t i = 10; i < flipped.size(); i += 7) flipped[i] = (char)~flipped[i];
  int outLength = 0;
  receiver->DecodeVideoData((const BYTE*)flipped.data(), (int)flipped.size(), out.data(), &outLength, 0);
  EXPECT_EQ(receiver->DecodeVideoData((const BYTE*)coded.data(), 0, out.data(), &outLength, 0), 0);
}

TEST(VideoCodecTest, CopyStartsClosedAndLeavesTheOriginalsCompressorAlone) {
  auto original = OpenCodec(1);
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(2, 176, 144);
  ASSERT_EQ(pictures.size(), 2u);
  std::vector<uint8_t> out(CVideoCodec::kMaxFrameBytes);
  int length = 0;
  {
    CVideoCodec copy(*original);
    EXPECT_EQ(copy.GetIsInit(), 0);
    EXPECT_EQ(copy.GetCodecType(), 1);
    EXPECT_EQ(copy.GetImageSize(), original->GetImageSize());
    EXPECT_EQ(copy.EncodeVideoData(pictures[0].bytes.data(), (int)pictures[0].bytes.size(), out.data(),
                                   &length, nullptr),
              0);
    CVideoCodec assigned;
    assigned = *original;
    EXPECT_EQ(assigned.GetIsInit(), 0);
    EXPECT_EQ(assigned.Init(), 1) << "a copy opens a compressor of its own";
  }  // the copies go; the original's compressor stays open
  EXPECT_EQ(original->GetIsInit(), 1);
  EXPECT_EQ(original->EncodeVideoData(pictures[1].bytes.data(), (int)pictures[1].bytes.size(), out.data(),
                                      &length, nullptr),
            1);
  EXPECT_GT(length, 0);
}

}  // namespace
