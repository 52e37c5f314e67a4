/*
 * Produces test pictures and speech by running outside programs, converts them to and from the
 * engine's bitmap layout, measures how close two signals are, and passes coded frames to ffmpeg
 * for a second opinion. Commands go through the shell with paths quoted by Quote, and results come
 * back through files in a temporary folder. WriteStreamFile makes the container that Probe and
 * DecodeWithFfmpeg can then read. Failures show up as false or an empty result, so callers have to
 * check before indexing.
 */
#include "MediaTestSupport.h"

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstring>

namespace mediatest {

// Reverses the row order and adds stride padding: at width 37 each 111-byte row lands in a
// 112-byte one, and the padding stays 0. bgr must hold at least width * height * 3 bytes.
Dib DibFromTopDown(const std::string& bgr, int width, int height) {
  Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bytes.assign((size_t)dib.Stride() * height, 0);
  for (int row = 0; row < height; ++row)
    std::memcpy(&dib.bytes[(size_t)(height - 1 - row) * dib.Stride()], bgr.data() + (size_t)row * width * 3,
                (size_t)width * 3);
  return dib;
}

// The inverse of DibFromTopDown; stride padding is dropped.
std::string TopDownFromDib(const Dib& dib) {
  std::string bgr((size_t)dib.width * dib.height * 3, '\0');
  for (int row = 0; row < dib.height; ++row)
    std::memcpy(&bgr[(size_t)row * dib.width * 3], &dib.bytes[(size_t)(dib.height - 1 - row) * dib.Stride()],
                (size_t)dib.width * 3);
  return bgr;
}

std::string Quote(const std::string& text) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool Run(const std::string& command) {
  // Starts as a failure, so a status that is never filled in does not pass for success.
  int status = -1;
  suitetest::CommandOutput(command + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::vector<Dib> TestsrcFrames(int count, int width, int height, int sourceWidth, int sourceHeight) {
  suitetest::TempFolder folder("camlet-frames");
  const std::string path = folder / "frames.bgr";
  const auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
  // A positive sourceWidth switches scaling on, and sourceHeight must then be given too, because
  // it goes into the source size unchecked.
  const std::string scale = sourceWidth > 0 ? " -vf scale=" + std::to_string(width) + ":" +
                                                  std::to_string(height) + ":flags=bicubic"
                                            : "";
  const std::string source = sourceWidth > 0 ? size(sourceWidth, sourceHeight) : size(width, height);
  if (!Run("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + source + ":rate=15" + scale +
           " -frames:v " + std::to_string(count) + " -pix_fmt bgr24 -f rawvideo -y " + Quote(path)))
    return {};
  const std::string bytes = suitetest::ReadFile(path);
  const size_t frameSize = (size_t)width * height * 3;
  std::vector<Dib> frames;
  // An incomplete last picture is dropped, so the result can be shorter than count.
  for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
    frames.push_back(DibFromTopDown(bytes.substr(at, frameSize), width, height));
  return frames;
}

std::vector<int16_t> SamplesFromBytes(const std::string& bytes) {
  // An odd last byte is ignored: 5 bytes give 2 samples. The bytes are taken in the machine's own
  // order.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<int16_t> Speech8k(const std::string& text) {
  suitetest::TempFolder folder("camlet-speech");
  const std::string wav = folder / "speech.wav", raw = folder / "speech.raw";
  // sox runs only if espeak-ng succeeded, since it reads the file written there.
  if (!Run("espeak-ng -w " + Quote(wav) + " " + Quote(text)) ||
      !Run("sox " + Quote(wav) + " -r 8000 -c 1 -b 16 -e signed-integer -t raw " + Quote(raw)))
    return {};
  return SamplesFromBytes(suitetest::ReadFile(raw));
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t size) {
  double sum = 0;
  for (size_t i = 0; i < size; ++i) {
    const double d = (double)a[i] - b[i];
    sum += d * d;
  }
  // Equal or empty input would divide by zero below. For scale, bytes that are all off by 1 have a
  // mean square error of 1 and give about 48.1 dB.
  if (sum == 0 || size == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / size));
}

double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test) {
  // Just the common length is compared, so a missing tail does not lower the result; callers who
  // care must check the sizes. A constant 1000 against 990 gives 40 dB.
  const size_t n = std::min(reference.size(), test.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    signal += (double)reference[i] * reference[i];
    const double d = (double)reference[i] - test[i];
    noise += d * d;
  }
  if (noise == 0) return 99;
  return 10 * std::log10(signal / noise);
}

double Rms(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += (double)samples[i] * samples[i];
  // Tests count first so that no samples give 0 rather than a division by zero.
  return count ? std::sqrt(sum / count) : 0;
}

bool WriteStreamFile(const std::string& path, const StreamFile& s, const std::vector<std::string>& frames) {
  const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(s.codec.c_str());
  AVFormatContext* out = nullptr;
  if (!codec || avformat_alloc_output_context2(&out, nullptr, s.muxer.c_str(), path.c_str()) < 0)
    return false;
  AVStream* st = avformat_new_stream(out, nullptr);
  bool ok = st != nullptr;
  if (ok) {
    AVCodecParameters* par = st->codecpar;
    par->codec_type = codec->type;
    par->codec_id = codec->id;
    par->codec_tag = s.tag;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
      par->width = s.width;
      par->height = s.height;
      // This is a request: the muxer may replace the time base when the header is written, so
      // packets are rescaled later.
      st->time_base = AVRational{1, 15};
    } else {
      par->sample_rate = s.sampleRate;
      av_channel_layout_default(&par->ch_layout, 1);
      par->frame_size = s.frameSamples;
      st->time_base = AVRational{1, s.sampleRate};
    }
    if (!s.extradata.empty()) {
      // libavformat frees this with the stream, so it must come from libavutil's allocator, and
      // decoders expect zeroed padding behind the data.
      par->extradata = (uint8_t*)av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE);
      std::memcpy(par->extradata, s.extradata.data(), s.extradata.size());
      par->extradata_size = (int)s.extradata.size();
    }
    // The header is written only once the file is open, and st->time_base is final only after
    // that.
    ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  }
  AVPacket* packet = av_packet_alloc();
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    ok = av_new_packet(packet, (int)frames[i].size()) >= 0;
    if (!ok) break;
    std::memcpy(packet->data, frames[i].data(), frames[i].size());
    const int64_t step = codec->type == AVMEDIA_TYPE_VIDEO ? 1 : s.frameSamples;
    // Counts in frames for video and in samples for sound: with 160 samples per frame, packet 2
    // starts at 320.
    packet->pts = packet->dts = (int64_t)i * step;
    packet->duration = step;
    packet->stream_index = 0;
    // Each sound packet can be decoded from, but for video just the first frame is marked as a key
    // frame.
    if (codec->type != AVMEDIA_TYPE_VIDEO || i == 0) packet->flags |= AV_PKT_FLAG_KEY;
    packet->time_base = st->time_base;
    // With a muxer time base of 1/90000, video frame 2 moves from 2 to 12000.
    av_packet_rescale_ts(packet,
                         codec->type == AVMEDIA_TYPE_VIDEO ? AVRational{1, 15} : AVRational{1, s.sampleRate},
                         st->time_base);
    ok = av_write_frame(out, packet) >= 0;
    // av_write_frame leaves the packet with the caller, so its data is released here whether or
    // not the write succeeded.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // A trailer is valid only after a successful header, so it is skipped on failure, while the
  // closing and freeing below run in both cases.
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

std::string Probe(const std::string& path, bool video) {
  std::string text = suitetest::CommandOutput(std::string("ffprobe -v error -select_streams ") +
                                              (video ? "v:0" : "a:0") + " -show_entries stream=codec_name" +
                                              (video ? ",width,height" : "") + " -of csv=p=0 " + Quote(path));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string DecodeWithFfmpeg(const std::string& path, bool video, const std::string& decoder) {
  suitetest::TempFolder folder("camlet-ffmpeg");
  const std::string out = folder / "decoded.raw";
  // The decoder option goes before -i in the command, because after it ffmpeg would take it as the
  // output's encoder.
  const std::string codec = decoder.empty() ? "" : (video ? " -c:v " : " -c:a ") + decoder;
  // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the frame rate, so
  // the output length reflects the frames decoded.
  const std::string format = video ? " -f rawvideo -pix_fmt bgr24 -fps_mode passthrough" : " -f s16le -ac 1";
  if (!Run("ffmpeg -nostdin -v error" + codec + " -i " + Quote(path) + format + " -y " + Quote(out)))
    return {};
  return suitetest::ReadFile(out);
}

}  // namespace mediatest
