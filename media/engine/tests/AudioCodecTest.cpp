// G.729 through CAudioCodec: espeak-ng speech coded by the adapter is read by ffmpeg's own G.729
// decoder and by bcg729 alone to the same samples within a bound; the block rules of the adapter.
#include <camlet/AudioCodec.h>

#include "MediaTestSupport.h"

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <gtest/gtest.h>

extern "C" {
#include <bcg729/decoder.h>
}

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::vector<int16_t>& samples) {
  return std::string((const char*)samples.data(), samples.size() * 2);
}

std::string Compress(CAudioCodec& codec, const std::string& pcm) {
  std::string out(pcm.size() / 16 + 10, '\0');
  int length = -1;
  EXPECT_EQ(codec.Compress((const BYTE*)pcm.data(), (int)pcm.size(), (BYTE*)&out[0], &length), 1);
  out.resize(length > 0 ? length : 0);
  return out;
}

TEST(AudioCodecTest, SpeechCodedByUsIsDecodedByFfmpegAndByBcg729Alike) {
  std::vector<int16_t> speech = mediatest::Speech8k("The quick brown fox jumps over the lazy dog, twice.");
  ASSERT_GT(speech.size(), 8000u) << "espeak-ng and sox made no speech";
  speech.resize(speech.size() / 80 * 80);
  CAudioCodec codec;
  const std::string bits = Compress(codec, Bytes(speech));
  ASSERT_EQ(bits.size(), speech.size() / 80 * 10);

  // bcg729 alone, one frame at a time as a peer on the line would.
  bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
  std::vector<int16_t> byBcg729(speech.size());
  for (size_t f = 0; f < bits.size() / 10; ++f)
    bcg729Decoder(decoder, (const uint8_t*)bits.data() + f * 10, 10, 0, 0, 0, &byBcg729[f * 80]);
  closeBcg729DecoderChannel(decoder);

  suitetest::TempFolder folder("camlet-g729");
  suitetest::WriteFile(folder / "speech.g729", bits);
  ASSERT_TRUE(mediatest::Run("ffmpeg -nostdin -v error -f g729 -i " +
                             mediatest::Quote(folder / "speech.g729") + " -f s16le -ar 8000 -ac 1 -y " +
                             mediatest::Quote(folder / "ffmpeg.raw")));
  const std::vector<int16_t> byFfmpeg =
      mediatest::SamplesFromBytes(suitetest::ReadFile(folder / "ffmpeg.raw"));
  ASSERT_GE(byFfmpeg.size(), speech.size() * 9 / 10);

  // Our own decoding is bcg729's, sample for sample.
  CAudioCodec receiver;
  std::string decoded(speech.size() * 2, '\0');
  int length = 0;
  ASSERT_EQ(receiver.UnCompress((const BYTE*)bits.data(), (int)bits.size(), (BYTE*)&decoded[0], &length), 1);
  ASSERT_EQ(length, (int)decoded.size());
  EXPECT_EQ(mediatest::SamplesFromBytes(decoded), byBcg729);

  // Two independent decoders of the standard bit stream differ only in their post-processing.
  EXPECT_GT(mediatest::Snr(byBcg729, byFfmpeg), 15.0);
  // And what comes out is the speech that went in, behind the coder's delay (G.729 keeps the sound,
  // not the waveform exactly).
  double best = -99;
  for (size_t lag = 0; lag <= 160; ++lag) {
    const std::vector<int16_t> aligned(byBcg729.begin() + lag, byBcg729.end());
    best = std::max(best, mediatest::Snr(speech, aligned));
  }
  EXPECT_GT(best, 4.0);
  EXPECT_GT(mediatest::Rms(byBcg729.data(), byBcg729.size()),
            mediatest::Rms(speech.data(), speech.size()) / 2);
}

TEST(AudioCodecTest, WholeBlocksAreCodedAndPartialOnesIgnored) {
  CAudioCodec codec;
  const std::string pcm(400, '\x11');
  struct Case {
    int in;
    int result;
    int out;
  };
  const Case compress[] = {{319, 1, 10}, {320, 1, 20}, {160, 1, 10}, {159, 0, -1}, {0, 0, -1}};
  for (const Case& c : compress) {
    SCOPED_TRACE(c.in);
    std::string out(40, '\0');
    int length = -1;
    EXPECT_EQ(codec.Compress((const BYTE*)pcm.data(), c.in, (BYTE*)&out[0], &length), c.result);
    EXPECT_EQ(length, c.out);
  }
  const std::string bits = Compress(codec, pcm.substr(0, 320));
  const Case uncompress[] = {{25, 1, 320}, {10, 1, 160}, {9, 0, -1}};
  for (const Case& c : uncompress) {
    SCOPED_TRACE(c.in);
    std::string frames = bits + bits;
    std::string out(480, '\0');
    int length = -1;
    EXPECT_EQ(codec.UnCompress((const BYTE*)frames.data(), c.in, (BYTE*)&out[0], &length), c.result);
    EXPECT_EQ(length, c.out);
  }
  int length = 0;
  std::string out(40, '\0');
  EXPECT_EQ(codec.Compress(nullptr, 320, (BYTE*)&out[0], &length), 0);
  EXPECT_EQ(codec.Compress((const BYTE*)pcm.data(), 320, nullptr, &length), 0);
  EXPECT_EQ(codec.UnCompress(nullptr, 10, (BYTE*)&out[0], &length), 0);
  EXPECT_EQ(codec.UnCompress((const BYTE*)bits.data(), 10, (BYTE*)&out[0], nullptr), 0);
}

TEST(AudioCodecTest, CopyCodesWithChannelsOfItsOwn) {
  std::vector<int16_t> speech = mediatest::Speech8k("Hello there.");
  ASSERT_GT(speech.size(), 1600u);
  const std::string pcm = Bytes(speech).substr(0, 3200);
  CAudioCodec used;
  const std::string first = Compress(used, pcm);
  CAudioCodec copy(used);
  CAudioCodec fresh;
  // A copy starts from a fresh encoder state, not from the state the original has reached.
  EXPECT_EQ(Compress(copy, pcm), Compress(fresh, pcm));
  EXPECT_NE(Compress(used, pcm), first) << "the original's encoder state moved on";
  CAudioCodec assigned;
  assigned = used;
  EXPECT_EQ(Compress(assigned, pcm), first) << "assignment copies nothing";
}

}  // namespace
