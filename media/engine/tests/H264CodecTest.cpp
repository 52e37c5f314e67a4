// CH264Codec over the component "LemCodec.H264Code": the stream it writes is identified by ffprobe
// (h264, 176 x 144) and decoded by ffmpeg to pictures within a PSNR bound of ours; a missing
// component and damaged data.
#include <camlet/H264Codec.h>

#include "ComponentTestSupport.h"
#include "MediaTestSupport.h"

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mediatest::Dib;

const int kPictureSize = 176 * 3 * 144;

// Registration is per test, because one test removes the component and the next must find it
// again.
class H264CodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_components.Registered()); }
  // The size and the quantiser have to be set before Init, which takes them up.
  static void Open(CH264Codec& codec, int qp = 26) {
    ASSERT_EQ(codec.GetIsCreated(), 1);
    codec.SetSize(176, 144, qp);
    ASSERT_EQ(codec.Init(), 1);
  }
  mediatest::RegisteredComponents m_components;
};

TEST_F(H264CodecTest, StreamIsReadByFfprobeAndFfmpegAsOursIs) {
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(30, 176, 144);
  ASSERT_EQ(pictures.size(), 30u);
  CH264Codec sender, receiver;
  // Both ends keep state from frame to frame, so one pair serves the whole sequence and the frames
  // are decoded in the order they were encoded.
  Open(sender);
  Open(receiver);
  EXPECT_EQ(sender.Init(), 1) << "already initialised";
  std::string stream, ours;
  std::vector<uint8_t> out(kPictureSize + 100), picture(kPictureSize);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Without B-frames or look-ahead every picture gives its frame at once.
    const int n = sender.Encode(pictures[i].bytes.data(), kPictureSize, out.data(), (int)out.size());
    ASSERT_GT(n, 0) << "frame " << i;
    const std::string frame((const char*)out.data(), n);
    if (i == 0) {
      // The length 5 is given because the text starts with zero bytes. The first four bytes are a
      // start code, and 0x67 is the header of a sequence parameter set (0x67 & 0x1F = 7).
      EXPECT_EQ(frame.substr(0, 5), std::string("\0\0\0\x01\x67", 5))
          << "the stream opens with its parameter sets";
      // libx264 states its settings in the stream.
      EXPECT_NE(frame.find("rc=cqp"), std::string::npos);
      EXPECT_NE(frame.find(" qp=26"), std::string::npos);
      EXPECT_NE(frame.find(" bframes=0"), std::string::npos);
    }
    stream += frame;
    ASSERT_EQ(receiver.Decode((const BYTE*)frame.data(), n, picture.data(), (int)picture.size()),
              kPictureSize);
    Dib decoded = pictures[i];
    decoded.bytes = picture;
    // Against the source the bound is set by 4:2:0 on the test source's saturated bars.
    EXPECT_GT(mediatest::Psnr(picture.data(), pictures[i].bytes.data(), picture.size()), 21.0);
    // DIB rows run from the bottom up, so ours are turned round before they are compared with
    // ffmpeg's output.
    ours += mediatest::TopDownFromDib(decoded);
  }
  suitetest::TempFolder folder("camlet-h264");
  const std::string path = folder / "stream.h264";
  ASSERT_TRUE(suitetest::WriteFile(path, stream));
  EXPECT_EQ(mediatest::Probe(path, true), "h264,176,144");
  const std::string theirs = mediatest::DecodeWithFfmpeg(path, true);
  // Psnr takes one length for both buffers, so equal sizes must be certain before it is called.
  ASSERT_EQ(theirs.size(), ours.size());
  // Both sides decode the same stream, so the coding loss cancels out and the bound can be far
  // tighter than the 21 against the source.
  EXPECT_GT(mediatest::Psnr((const uint8_t*)theirs.data(), (const uint8_t*)ours.data(), ours.size()), 40.0);
  sender.Close();
  EXPECT_EQ(sender.GetIsInit(), 0);
  EXPECT_EQ(sender.Encode(pictures[0].bytes.data(), kPictureSize, out.data(), (int)out.size()), 0);
}

TEST_F(H264CodecTest, WithoutTheComponentEveryOperationGivesNothing) {
  // The component is looked up when a codec is constructed, so it has to be gone before that.
  ASSERT_EQ(m_components.Unregister(), S_OK);
  CH264Codec codec;
  EXPECT_EQ(codec.GetIsCreated(), 0);
  codec.SetSize(176, 144, 26);
  EXPECT_EQ(codec.Init(), 0);
  std::vector<uint8_t> in(kPictureSize, 128), out(kPictureSize + 100);
  EXPECT_EQ(codec.Encode(in.data(), kPictureSize, out.data(), (int)out.size()), 0);
  EXPECT_EQ(codec.Decode(in.data(), 100, out.data(), (int)out.size()), 0);
  codec.Close();
}

TEST_F(H264CodecTest, SettingsTheCoderCannotTakeLeaveItUninitialised) {
  // H.264 quantisers for 8-bit pictures run from 0 to 51, so 52 and -1 are the nearest values
  // outside.
  const struct {
    int width, height, qp;
  } cases[] = {{0, 144, 26}, {176, 0, 26}, {176, 144, 52}, {176, 144, -1}};
  for (const auto& c : cases) {
    CH264Codec codec;
    // Shows that the component is present, so the failing Init below is due to the settings alone.
    ASSERT_EQ(codec.GetIsCreated(), 1);
    codec.SetSize(c.width, c.height, c.qp);
    EXPECT_EQ(codec.Init(), 0) << c.width << "x" << c.height << " qp " << c.qp;
  }
}

TEST_F(H264CodecTest, ShortPicturesAndDamagedFramesStayInsideTheBuffers) {
  const std::vector<Dib> pictures = mediatest::TestsrcFrames(2, 176, 144);
  ASSERT_EQ(pictures.size(), 2u);
  CH264Codec sender, receiver;
  Open(sender);
  Open(receiver);
  std::vector<uint8_t> out(kPictureSize + 100);
  EXPECT_EQ(sender.Encode(pictures[0].bytes.data(), kPictureSize - 1, out.data(), (int)out.size()), 0);
  EXPECT_EQ(sender.Encode(pictures[0].bytes.data(), kPictureSize, out.data(), 10), 0)
      << "the frame does not fit";
  // The same picture is accepted after the two refusals, so a refused call does not spoil the
  // coder for later ones.
  const int n = sender.Encode(pictures[0].bytes.data(), kPictureSize, out.data(), (int)out.size());
  ASSERT_GT(n, 0);
  const std::string frame((const char*)out.data(), n);

  // A picture buffer one byte short is refused; with a guard behind a full one, nothing is written
  // past it.
  std::vector<uint8_t> picture(kPictureSize + 16, 0xA5);
  EXPECT_EQ(receiver.Decode((const BYTE*)frame.data(), n, picture.data(), kPictureSize - 1), 0);
  std::string damaged = frame;
  // The first 40 bytes stay intact so that the decoder still recognises the start of the stream,
  // and the damage falls further in. XOR with a value other than 0 changes every byte it touches.
  for (size_t i = 40; i < damaged.size(); i += 5) damaged[i] = (char)(damaged[i] ^ 0x5A);
  for (const std::string& data :
       {frame.substr(0, n / 2), damaged, std::string(300, '\xFF'), frame.substr(0, 5)}) {
    std::vector<uint8_t> exact(data.begin(), data.end());  // a read past it is caught
    const int result = receiver.Decode(exact.data(), (int)exact.size(), picture.data(), kPictureSize);
    // Damaged data may still decode, so either result will do, but a size in between would mean a
    // partly delivered picture.
    EXPECT_TRUE(result == 0 || result == kPictureSize) << result;
    for (int i = kPictureSize; i < kPictureSize + 16; ++i) ASSERT_EQ(picture[i], 0xA5);
  }
}

}  // namespace
