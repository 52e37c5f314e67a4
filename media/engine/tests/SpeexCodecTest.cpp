// CSpeexCodec over the component "LemCodec.SpeexCodec": its frames in an Ogg file are decoded by
// ffmpeg's own Speex decoder like ours; the echo canceller lowers a known echo of a signal sox
// made; a missing component, and damaged packets.
#include <camlet/SpeexCodec.h>

#include "ComponentTestSupport.h"
#include "MediaTestSupport.h"

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

#include <speex/speex.h>
#include <speex/speex_header.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// 160 samples of 2 bytes, which is 20 ms at 8000 Hz.
const int kBlock = 320;  // one frame of 160 samples

class SpeexCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_components.Registered()); }
  // Brings a codec to the state the coding tests need: the filter time and the rate are set before
  // Init. It returns void because the ASSERT macros require that.
  static void Open(CSpeexCodec& codec) {
    ASSERT_EQ(codec.GetIsCreated(), 1);
    codec.SetEchoFilterTime(10);
    codec.SetRate(8000, 0);
    ASSERT_EQ(codec.Init(), 1);
  }
  mediatest::RegisteredComponents m_components;
};

// The library allocates the packet, so its bytes are copied into the string before
// speex_header_free releases it.
std::string SpeexHeaderPacket() {
  ::SpeexHeader header;
  speex_init_header(&header, 8000, 1, &speex_nb_mode);
  // Must match how the test encodes: one block per Encode call, so one frame in each packet.
  header.frames_per_packet = 1;
  int size = 0;
  char* packet = speex_header_to_packet(&header, &size);
  std::string bytes(packet, size);
  speex_header_free(packet);
  return bytes;
}

// Each frame goes to our receiver and, through the Ogg file, to ffmpeg. The two results are
// compared with each other, then ours with the original speech.
TEST_F(SpeexCodecTest, FramesAreDecodedByFfmpegsSpeexDecoderAsByOurs) {
  std::vector<int16_t> speech = mediatest::Speech8k("Speech through the component, read by another decoder.");
  ASSERT_GT(speech.size(), 8000u);
  // Dividing first drops an incomplete last block: 8100 samples make 50 blocks, or 16000 bytes,
  // and the last 100 samples are left out.
  const std::string pcm((const char*)speech.data(), speech.size() / 160 * 320);
  CSpeexCodec sender, receiver;
  Open(sender);
  Open(receiver);
  EXPECT_EQ(sender.GetFrameSize(), 160);
  std::vector<std::string> frames;
  std::string ours;
  std::vector<uint8_t> out(1000), decoded(8100);
  for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
    const int n = sender.Encode((const BYTE*)pcm.data() + at, kBlock, out.data(), (int)out.size());
    ASSERT_GT(n, 0);
    // A second has 50 frames, so 15000 bits give 300 bits or 37.5 bytes each; 60 leaves some room.
    ASSERT_LT(n, 60) << "15 kbit/s is 38 bytes a frame";
    frames.emplace_back((const char*)out.data(), n);
    // The decoder carries state from frame to frame, so one receiver takes the frames in the order
    // they were coded.
    ASSERT_EQ(receiver.Decode(out.data(), n, decoded.data(), (int)decoded.size()), kBlock);
    ours.append((const char*)decoded.data(), kBlock);
  }
  suitetest::TempFolder folder("camlet-speex");
  const std::string path = folder / "speech.ogg";
  mediatest::StreamFile stream;
  stream.muxer = "ogg";
  stream.codec = "speex";
  stream.sampleRate = 8000;
  stream.frameSamples = 160;
  stream.extradata = SpeexHeaderPacket();
  ASSERT_TRUE(mediatest::WriteStreamFile(path, stream, frames));
  EXPECT_EQ(mediatest::Probe(path, false), "speex");
  const std::vector<int16_t> byFfmpeg =
      mediatest::SamplesFromBytes(mediatest::DecodeWithFfmpeg(path, false, "speex"));
  const std::vector<int16_t> byUs = mediatest::SamplesFromBytes(ours);
  // The lengths need not agree exactly; ffmpeg may return up to a tenth fewer samples.
  ASSERT_GE(byFfmpeg.size(), byUs.size() * 9 / 10);
  EXPECT_GT(mediatest::Snr(byUs, byFfmpeg), 15.0);
  // Coding delays the signal, so a direct comparison with the speech would score badly even for
  // good output. Shifts of 0 to 200 samples, up to 25 ms, are tried and the best one counts. The
  // bound is far lower than between the two decoders because the coding itself is lossy.
  double best = -99;
  for (size_t lag = 0; lag <= 200; ++lag)
    best = std::max(best, mediatest::Snr(speech, std::vector<int16_t>(byUs.begin() + lag, byUs.end())));
  EXPECT_GT(best, 4.0);
}

TEST_F(SpeexCodecTest, EchoCancellerLowersAKnownEcho) {
  // Far end: pink noise; the microphone hears it 40 ms later at half the level.
  suitetest::TempFolder folder("camlet-echo");
  // Raw files have no header, so sox needs the format before the input as well as before the
  // output.
  const std::string raw = " -r 8000 -c 1 -b 16 -e signed-integer -t raw ";
  ASSERT_TRUE(
      mediatest::Run("sox -n" + raw + mediatest::Quote(folder / "far.raw") + " synth 8 pinknoise vol 0.3"));
  // The delay is 320 samples, exactly two blocks. The trim cuts off what the delay adds at the
  // end.
  ASSERT_TRUE(mediatest::Run("sox" + raw + mediatest::Quote(folder / "far.raw") + raw +
                             mediatest::Quote(folder / "near.raw") + " delay 0.04 vol 0.5 trim 0 8"));
  const std::string far = suitetest::ReadFile(folder / "far.raw"),
                    near = suitetest::ReadFile(folder / "near.raw");
  // Eight seconds at 16000 bytes each are 128000 bytes, of which nine tenths must be there.
  ASSERT_GE(far.size(), 8u * 16000 * 9 / 10);
  ASSERT_GE(near.size(), far.size() * 9 / 10);
  CSpeexCodec codec;
  Open(codec);
  std::string cleaned;
  std::vector<uint8_t> out(kBlock);
  const size_t blocks = std::min(far.size(), near.size()) / kBlock;
  for (size_t b = 0; b < blocks; ++b) {
    // The played block is handed over before the microphone block of the same moment, so the
    // canceller knows the far signal before it has to find its echo.
    codec.EchoPlayback((const BYTE*)far.data() + b * kBlock, kBlock);
    ASSERT_EQ(codec.EchoCancel((const BYTE*)near.data() + b * kBlock, kBlock, out.data()), kBlock);
    cleaned.append((const char*)out.data(), kBlock);
  }
  // Over the last two seconds, once the filter has learnt the path.
  const size_t tail = 2 * 8000;
  // Cut to the length of the cleaned signal, so that both tails cover the same two seconds.
  const std::vector<int16_t> heard = mediatest::SamplesFromBytes(near.substr(0, cleaned.size()));
  const std::vector<int16_t> left = mediatest::SamplesFromBytes(cleaned);
  const double before = mediatest::Rms(heard.data() + heard.size() - tail, tail);
  const double after = mediatest::Rms(left.data() + left.size() - tail, tail);
  // A quarter of the level is a reduction of about 12 dB.
  EXPECT_LT(after, before / 4) << "echo " << before << ", left " << after;

  // After a reset the path is learnt anew: the first block passes the echo nearly as it was.
  codec.EchoReset();
  codec.EchoPlayback((const BYTE*)far.data(), kBlock);
  // Block 8 and not block 0, because the 40 ms delay leaves the first two microphone blocks silent
  // and they would hold no echo to pass.
  codec.EchoCancel((const BYTE*)near.data() + 8 * kBlock, kBlock, out.data());
  const std::vector<int16_t> first =
      mediatest::SamplesFromBytes(std::string((const char*)out.data(), kBlock));
  EXPECT_GT(mediatest::Rms(first.data(), first.size()), after);
}

// The constructor already tries to create the component, so it has to be unregistered before the
// codec is declared.
TEST_F(SpeexCodecTest, WithoutTheComponentNothingIsCodedAndAFreshAttemptSaysSo) {
  ASSERT_EQ(m_components.Unregister(), S_OK);
  CSpeexCodec codec;
  EXPECT_EQ(codec.GetIsCreated(), 0);
  EXPECT_EQ(codec.CreateCodec(), 0);
  codec.SetRate(8000, 0);
  EXPECT_EQ(codec.Init(), 0);
  EXPECT_EQ(codec.GetFrameSize(), 0);
  std::vector<uint8_t> in(kBlock, 1), out(1000);
  // With no component behind it, the codec must answer 0 from each coding call, and the two echo
  // calls without a result must simply return.
  EXPECT_EQ(codec.Encode(in.data(), kBlock, out.data(), (int)out.size()), 0);
  EXPECT_EQ(codec.Decode(in.data(), 38, out.data(), (int)out.size()), 0);
  EXPECT_EQ(codec.EchoCancel(in.data(), kBlock, out.data()), 0);
  codec.EchoPlayback(in.data(), kBlock);
  codec.EchoReset();

  ASSERT_EQ(m_components.Register(), S_OK);
  // The object that failed is used again: registering does not repair it by itself, a new
  // CreateCodec call does, followed by the rate and Init.
  EXPECT_EQ(codec.CreateCodec(), 1);
  EXPECT_EQ(codec.GetIsCreated(), 1);
  codec.SetRate(8000, 0);
  EXPECT_EQ(codec.Init(), 1);
  CSpeexCodec other;
  // The component is registered again by now, so the rate is what makes Init fail.
  other.SetRate(16000, 0);
  EXPECT_EQ(other.Init(), 0) << "narrowband only";
}

TEST_F(SpeexCodecTest, DamagedPacketsDecodeToNoMoreThanTheOutputHolds) {
  CSpeexCodec sender, receiver;
  Open(sender);
  Open(receiver);
  std::vector<uint8_t> pcm(kBlock * 3);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> coded(1000);
  // 960 bytes go in with one call, so the packet holds three frames.
  const int n = sender.Encode(pcm.data(), (int)pcm.size(), coded.data(), (int)coded.size());
  ASSERT_GT(n, 0);
  // The 16 bytes past the 960 that Decode is told about are a guard: a changed 0xA5 there shows a
  // write beyond the limit.
  std::vector<uint8_t> out(kBlock * 3 + 16, 0xA5);
  EXPECT_EQ(receiver.Decode(coded.data(), n, out.data(), kBlock * 3), kBlock * 3)
      << "three frames in one packet";
  EXPECT_EQ(receiver.Decode(coded.data(), n, out.data(), kBlock * 2), kBlock * 2) << "as many as fit";
  // 319 bytes cannot hold a whole frame, and a partial one is not written.
  EXPECT_EQ(receiver.Decode(coded.data(), n, out.data(), kBlock - 1), 0);
  std::vector<std::vector<uint8_t>> damaged = {std::vector<uint8_t>(coded.begin(), coded.begin() + n / 2),
                                               std::vector<uint8_t>(500, 0xFF),
                                               std::vector<uint8_t>(1, 0x80)};
  std::vector<uint8_t> flipped(coded.begin(), coded.begin() + n);
  // Changes four bits in bytes 0, 3, 6 and so on, which keeps the length right but spoils the
  // content.
  for (size_t i = 0; i < flipped.size(); i += 3) flipped[i] ^= 0x3C;
  damaged.push_back(flipped);
  // What damaged data decodes to is left open; only 0, 320, 640 or 960 bytes are allowed. The same
  // receiver takes all four packets, so it must also stay usable after a bad one.
  for (const auto& data : damaged) {
    const int result = receiver.Decode(data.data(), (int)data.size(), out.data(), kBlock * 3);
    EXPECT_GE(result, 0);
    EXPECT_LE(result, kBlock * 3);
    EXPECT_EQ(result % kBlock, 0);
    for (size_t i = kBlock * 3; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5);
  }
  EXPECT_EQ(sender.Encode(pcm.data(), kBlock - 1, coded.data(), (int)coded.size()), 0) << "no whole frame";
  // A frame needs more than 2 bytes, and the result must be 0 rather than a shortened frame.
  EXPECT_EQ(sender.Encode(pcm.data(), kBlock, coded.data(), 2), 0) << "the frame does not fit";
}

}  // namespace
