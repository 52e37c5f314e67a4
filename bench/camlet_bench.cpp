// Camlet's coders beside the libraries doing the same work in the same run, taking turns:
//   - H.264: 600 moving test pictures of 176 x 144 coded through the engine's adapter and the
//     "LemCodec.H264Code" component at QP 26, beside libavcodec's libx264 opened in the program with
//     the same options (goal: at most 1.1 times its time); then those frames decoded back to 24-bit
//     pictures, beside libavcodec's h264 decoder with libswscale.
//   - JPEG: the same pictures coded and decoded by CJpegCodec, beside libjpeg-turbo with the same
//     choices (quality 30, fast integer transforms, 4:2:0, blue-green-red rows, no smoothing on
//     decode) (goal: at most 1.5 times its time each way), at 176 x 144 and 352 x 288.
//   - G.729: 60 s of voice-like sound coded and decoded in 10 ms blocks by CAudioCodec, beside
//     bcg729 alone (goal: at most 1.05 times its time).
// CAMLET_BENCH_FRAMES (600) and CAMLET_BENCH_ROUNDS (5) change the amounts; each figure is the
// median of the rounds. The components are registered in a registry file of the bench's own.
#include "BenchSupport.h"
#include "camlet_bench_libjpeg.h"

#include <camlet/AudioCodec.h>
#include <camlet/H264Codec.h>
#include <camlet/JpegCodec.h>

#include <com/Server.h>

#include <base/Library.h>

#include <testing/TempFolder.h>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Clock;

// One 24-bit bottom-up picture, rows of a 4-byte-aligned stride.
struct Picture {
  int width = 0, height = 0, stride = 0;
  // Row 0 is the bottom of the picture, so the top row starts at (height - 1) * stride.
  std::vector<uint8_t> bytes;
};

// count pictures of ffmpeg's moving test pattern, made at the given size.
std::vector<Picture> TestPictures(int count, int width, int height) {
  // ffmpeg writes its rows top-down and without padding to standard output, which the loop below
  // turns into the bottom-up, padded form. popen succeeds even when the shell can't find ffmpeg;
  // the first fread then comes up short and the list stays empty.
  const std::string command = "ffmpeg -v error -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + ":rate=30 -frames:v " + std::to_string(count) +
                              " -pix_fmt bgr24 -f rawvideo -";
  std::vector<Picture> pictures;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return pictures;
  std::vector<uint8_t> row((size_t)width * 3);
  for (int n = 0; n < count; ++n) {
    Picture p;
    p.width = width;
    p.height = height;
    // Rounds the row up to a multiple of 4: a width of 175 gives 525 bytes and a stride of 528,
    // while 176 gives 528 as it is.
    p.stride = (width * 3 + 3) & ~3;
    p.bytes.assign((size_t)p.stride * height, 0);
    bool whole = true;
    for (int y = 0; y < height && whole; ++y) {
      whole = std::fread(row.data(), 1, row.size(), pipe) == row.size();
      // Flips the picture: at 176 x 144, row y = 0 from the pipe goes to row 143, at byte 143 *
      // 528 = 75504.
      std::memcpy(&p.bytes[(size_t)(height - 1 - y) * p.stride], row.data(), row.size());
    }
    // A picture cut short is dropped, so the list holds whole pictures and the caller learns of a
    // failure from its size.
    if (!whole) break;
    pictures.push_back(std::move(p));
  }
  pclose(pipe);
  return pictures;
}

// 60 s of 8 kHz sound with a voice's shape: a gliding pitch with its harmonics, syllables of
// changing loudness, some breath noise.
std::vector<int16_t> VoiceLike(int seconds) {
  std::vector<int16_t> samples((size_t)seconds * 8000);
  double phase = 0;
  // The fixed seed gives the same noise, and so the same sound, in every run.
  unsigned noise = 12345;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = (double)i / 8000;
    const double pitch = 120 + 40 * std::sin(2 * M_PI * 0.7 * t);
    // The phase is summed step by step because the pitch moves between 80 and 160 Hz; computing it
    // as pitch * t would bend the glide.
    phase += 2 * M_PI * pitch / 8000;
    const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t);
    double v = 0;
    // The highest harmonic reaches 12 * 160 = 1920 Hz, below the 4000 Hz that 8 kHz sampling can
    // carry.
    for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
    // Unsigned arithmetic wraps by definition, which this generator relies on; a signed type would
    // overflow.
    noise = noise * 1103515245u + 12345u;
    const double breath = ((int)(noise >> 16 & 0x7fff) - 16384) / 16384.0;
    // The harmonics sum to at most 1 + 1/2 + ... + 1/12, about 3.1, so the peak stays near 6000 *
    // 3.1 + 300 = 18900 and fits 16 bits without clipping.
    samples[i] = (int16_t)std::lround(envelope * 6000 * v + 300 * breath);
  }
  return samples;
}

// The rounds' median time of each of two runs that take turns, in ms.
struct Pair {
  double ours = 0, reference = 0;
};
// Alternating the two runs inside each round spreads slow changes in the machine's speed over
// both, where running one after the other would charge them to one side. The callables return
// their own time, so their setup can stay outside it. Whatever they write through captured
// references is left from the last round.
Pair TakeTurns(int rounds, const std::function<double()>& ours, const std::function<double()>& reference) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    a.push_back(ours());
    b.push_back(reference());
  }
  return {bench::Median(a), bench::Median(b)};
}

// A goal of 0 means there is none and prints no verdict. The last figure is for our side alone:
// 300 ms over 600 frames is 300 * 1000 / 600 = 500 us per frame.
void Report(const char* what, const char* reference, const Pair& p, double goal, size_t units,
            const char* unit) {
  const double ratio = p.reference > 0 ? p.ours / p.reference : 0;
  std::printf("%-34s ours %8.1f ms  %-22s %8.1f ms  %.2fx", what, p.ours, reference, p.reference, ratio);
  if (goal > 0) std::printf("  (goal <= %.2fx: %s)", goal, ratio <= goal ? "met" : "NOT met");
  std::printf("  %.1f us per %s\n", p.ours * 1000 / (double)units, unit);
}

// ---- H.264 ----------------------------------------------------------------------------------------

// The component's registration in a registry file of the bench's own, for the life of the object.
class Components {
 public:
  Components() : m_folder("camlet-bench") {
    // Must come before the library is loaded and registered, so that the entries go to the file in
    // the temporary folder.
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    HMODULE m = LoadLibrary(LEMCODEC_LIBRARY);
    auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, "DllRegisterServer") : nullptr;
    m_ok = fn && fn() == S_OK;
    // Released only after the call above, since fn points into the library.
    if (m) FreeLibrary(m);
  }
  // The body runs before m_folder is destroyed, so the variable is gone before the folder it
  // points into.
  ~Components() { unsetenv("SUITE_REGISTRY_FILE"); }
  bool Ok() const { return m_ok; }

 private:
  suitetest::TempFolder m_folder;
  bool m_ok = false;
};

// Shared by our coder and libx264, so both quantise alike and their times and stream sizes can be
// compared.
const int kQp = 26;

// Every picture through the coder's Encode (the engine's adapters share its form); the frames are
// kept. Returns the ms.
template <class Coder>
double EncodeAll(Coder& codec, const std::vector<Picture>& pictures,
                 std::vector<std::vector<uint8_t>>* frames) {
  // Room for twice the raw picture plus 4096 bytes, allocated before the clock starts and reused
  // for each picture.
  std::vector<uint8_t> out(pictures[0].bytes.size() * 2 + 4096);
  // Each round starts afresh, so the frames left for the decode runs are those of one round and
  // not of all of them.
  frames->clear();
  const auto start = Clock::now();
  for (const Picture& p : pictures) {
    const int n = codec.Encode(p.bytes.data(), (int)p.bytes.size(), out.data(), (int)out.size());
    // The copy is inside the timed part; ReferenceEncode likewise keeps its frames while the clock
    // runs, so neither side is favoured.
    frames->emplace_back(out.begin(), out.begin() + n);
  }
  return bench::MsSince(start);
}

// The engine's path: a fresh adapter, then every picture through Encode.
double OursEncode(const std::vector<Picture>& pictures, std::vector<std::vector<uint8_t>>* frames) {
  CH264Codec codec;
  // The size comes before Init, and both happen before EncodeAll starts its clock, so opening the
  // coder isn't measured.
  codec.SetSize(pictures[0].width, pictures[0].height, kQp);
  return codec.Init() ? EncodeAll(codec, pictures, frames) : 0;
}

// The pointers are passed by value, so the free functions clear only these copies; the caller must
// not use its own afterwards. Each of the four calls accepts null, which lets the callers come
// here after a partial setup.
void FreeCoder(AVCodecContext* c, AVFrame* frame, AVPacket* packet, SwsContext* sws) {
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
}

// The same coder opened here: libx264 with the component's options, bottom-up 24-bit rows turned
// into 4:2:0 planes by libswscale.
double ReferenceEncode(const std::vector<Picture>& pictures, std::vector<std::vector<uint8_t>>* frames) {
  const int w = pictures[0].width, h = pictures[0].height;
  // Asking by name rather than by codec id makes sure that libx264 itself is measured and not
  // another H.264 encoder in the build.
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c) return 0;
  c->width = w;
  c->height = h;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, 30};
  c->framerate = AVRational{30, 1};
  // Without B-frames, and with the zerolatency tuning below, each picture yields its packet at
  // once, so frames keeps one entry per picture.
  c->max_b_frames = 0;
  c->thread_count = 1;
  // A key picture at least every 30 pictures, so 600 pictures hold 20 or more.
  c->gop_size = 30;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "tune", "zerolatency", 0);
  av_dict_set(&options, "qp", std::to_string(kQp).c_str(), 0);
  const int opened = avcodec_open2(c, codec, &options);
  // avcodec_open2 leaves the options it didn't recognise in the dictionary, so it is freed whether
  // or not the opening succeeded.
  av_dict_free(&options);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // av_frame_get_buffer reads the format and size to work out its allocation, so they are set
  // before that call.
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = w;
  frame->height = h;
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                   nullptr, nullptr);
  double ms = 0;
  // A failed opening is checked here rather than returned from earlier, so that every path after
  // the allocations reaches FreeCoder.
  if (opened >= 0 && sws && av_frame_get_buffer(frame, 0) >= 0) {
    frames->clear();
    int64_t pts = 0;
    const auto start = Clock::now();
    for (const Picture& p : pictures) {
      // The encoder may still hold a reference to the last picture's buffer; this gives the frame
      // a buffer of its own in that case, so sws_scale doesn't write over it.
      av_frame_make_writable(frame);
      // Starts at the last row in memory, the top of the picture, and walks back with a negative
      // stride, so libswscale flips the picture without an extra copy.
      const uint8_t* planes[4] = {p.bytes.data() + (size_t)(h - 1) * p.stride, nullptr, nullptr, nullptr};
      const int strides[4] = {-p.stride, 0, 0, 0};
      sws_scale(sws, planes, strides, 0, h, frame->data, frame->linesize);
      // Counted in units of time_base, 1/30 s, and must rise from picture to picture.
      frame->pts = pts++;
      avcodec_send_frame(c, frame);
      std::vector<uint8_t> coded;
      // Drains the encoder until it asks for more input; the packets of one picture are joined
      // into one entry.
      while (avcodec_receive_packet(c, packet) == 0) {
        coded.insert(coded.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
      }
      frames->push_back(std::move(coded));
    }
    ms = bench::MsSince(start);
  }
  FreeCoder(c, frame, packet, sws);
  return ms;
}

// The picture serves only for its dimensions and buffer size; its pixels aren't read. Each frame
// is decoded over the last one in the same buffer. The frames must be given in coding order, as
// later ones build on earlier ones.
double OursDecode(const Picture& size, const std::vector<std::vector<uint8_t>>& frames) {
  CH264Codec codec;
  codec.SetSize(size.width, size.height, kQp);
  if (!codec.Init()) return 0;
  std::vector<uint8_t> out(size.bytes.size());
  const auto start = Clock::now();
  for (const auto& f : frames) codec.Decode(f.data(), (int)f.size(), out.data(), (int)out.size());
  return bench::MsSince(start);
}

double ReferenceDecode(const Picture& size, const std::vector<std::vector<uint8_t>>& frames) {
  const int w = size.width, h = size.height;
  const AVCodec* codec = avcodec_find_decoder_by_name("h264");
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c) return 0;
  // One thread, as in the encoder; frame threading would spread the work over cores and delay the
  // pictures.
  c->thread_count = 1;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> out(size.bytes.size());
  double ms = 0;
  if (avcodec_open2(c, codec, nullptr) >= 0) {
    const auto start = Clock::now();
    for (const auto& f : frames) {
      // av_new_packet adds the padding after the data that libavcodec's bitstream readers may run
      // into, which a pointer to f.data() wouldn't have.
      av_new_packet(packet, (int)f.size());
      std::memcpy(packet->data, f.data(), f.size());
      avcodec_send_packet(c, packet);
      // The decoder keeps its own reference to the data if it needs one, so the packet can be
      // emptied and used again.
      av_packet_unref(packet);
      while (avcodec_receive_frame(c, frame) == 0) {
        // The decoder's pixel format is known only once a picture is out, so the converter is made
        // here; later calls return the same one while size and format stay the same.
        sws = sws_getCachedContext(sws, frame->width, frame->height, (AVPixelFormat)frame->format, w, h,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {out.data() + (size_t)(h - 1) * size.stride, nullptr, nullptr, nullptr};
        const int strides[4] = {-size.stride, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        av_frame_unref(frame);
      }
    }
    ms = bench::MsSince(start);
  }
  FreeCoder(c, frame, packet, sws);
  return ms;
}

size_t TotalBytes(const std::vector<std::vector<uint8_t>>& frames) {
  size_t n = 0;
  for (const auto& f : frames) n += f.size();
  return n;
}

// The list must not be empty, as the size is taken from its first picture. The decode runs use the
// frames that the encode runs leave in ours, so encoding has to come first.
void H264(const std::vector<Picture>& pictures, int rounds) {
  // Declared first so that the registration stays in place through all the encode and decode
  // rounds.
  Components components;
  if (!components.Ok()) {
    std::printf("H.264: the component could not be registered\n");
    return;
  }
  std::vector<std::vector<uint8_t>> ours, reference;
  const Pair encode = TakeTurns(
      rounds, [&] { return OursEncode(pictures, &ours); },
      [&] { return ReferenceEncode(pictures, &reference); });
  std::printf("H.264 streams: ours %zu bytes, libx264 %zu bytes\n", TotalBytes(ours), TotalBytes(reference));
  Report("H.264 encode 176x144 QP 26", "libavcodec libx264", encode, 1.1, pictures.size(), "frame");
  // Both decoders get our stream, so they do the same work whatever libx264 produced.
  const Pair decode = TakeTurns(
      rounds, [&] { return OursDecode(pictures[0], ours); },
      [&] { return ReferenceDecode(pictures[0], ours); });
  Report("H.264 decode 176x144", "libavcodec h264", decode, 0, pictures.size(), "frame");
}

// ---- JPEG ----------------------------------------------------------------------------------------

double OursJpegEncode(const std::vector<Picture>& pictures, std::vector<std::vector<uint8_t>>* frames) {
  CJpegCodec codec;
  codec.SetSize(pictures[0].width, pictures[0].height, 24);
  return codec.Init() ? EncodeAll(codec, pictures, frames) : 0;
}

double OursJpegDecode(const Picture& size, const std::vector<std::vector<uint8_t>>& frames) {
  CJpegCodec codec;
  codec.SetSize(size.width, size.height, 24);
  codec.Init();
  // This Decode isn't told the buffer's size, so the buffer is made for a whole picture
  // beforehand.
  std::vector<uint8_t> out(size.bytes.size());
  const auto start = Clock::now();
  for (const auto& f : frames) codec.Decode(f.data(), (int)f.size(), out.data());
  return bench::MsSince(start);
}

void Jpeg(const std::vector<Picture>& pictures, int rounds) {
  const std::string size = std::to_string(pictures[0].width) + "x" + std::to_string(pictures[0].height);
  std::vector<std::vector<uint8_t>> ours, reference;
  // LibjpegEncode knows nothing of Picture and takes bare pointers; they borrow from pictures,
  // which must outlive the runs.
  std::vector<const uint8_t*> bytes;
  for (const Picture& p : pictures) bytes.push_back(p.bytes.data());
  const int w = pictures[0].width, h = pictures[0].height, stride = pictures[0].stride;
  const Pair encode = TakeTurns(
      rounds, [&] { return OursJpegEncode(pictures, &ours); },
      [&] { return LibjpegEncode(bytes, w, h, stride, CJpegCodec::kEncoderQuality, &reference); });
  std::printf("JPEG %s frames: ours %zu bytes, libjpeg-turbo %zu bytes\n", size.c_str(), TotalBytes(ours),
              TotalBytes(reference));
  Report(("JPEG encode " + size).c_str(), "libjpeg-turbo", encode, 1.5, pictures.size(), "frame");
  // Unlike the H.264 part, each decoder reads the frames of its own side's coder.
  const Pair decode = TakeTurns(
      rounds, [&] { return OursJpegDecode(pictures[0], ours); },
      [&] { return LibjpegDecode(w, h, stride, reference); });
  Report(("JPEG decode " + size).c_str(), "libjpeg-turbo", decode, 1.5, pictures.size(), "frame");
}

// ---- G.729 ---------------------------------------------------------------------------------------

void G729(int rounds) {
  const std::vector<int16_t> sound = VoiceLike(60);
  // A 10 ms block is 80 samples, or 160 bytes: 60 s give 480000 / 80 = 6000 blocks, coded into 10
  // bytes each.
  const int blocks = (int)sound.size() / 80;
  const BYTE* pcm = reinterpret_cast<const BYTE*>(sound.data());
  std::vector<uint8_t> coded((size_t)blocks * 10), back(sound.size() * 2);
  const Pair encode = TakeTurns(
      rounds,
      [&] {
        CAudioCodec codec;
        const auto start = Clock::now();
        int length = 0;
        // Offsets here are in bytes, so block i starts at i * 160; the bcg729 calls index samples
        // and use i * 80 for the same place.
        for (int i = 0; i < blocks; ++i) codec.Compress(pcm + i * 160, 160, &coded[(size_t)i * 10], &length);
        return bench::MsSince(start);
      },
      [&] {
        // The 0 turns voice activity detection off, so quiet blocks are coded in full too.
        bcg729EncoderChannelContextStruct* e = initBcg729EncoderChannel(0);
        // The reference writes to a buffer of its own, leaving coded with our blocks for both
        // decoders.
        std::vector<uint8_t> out((size_t)blocks * 10);
        const auto start = Clock::now();
        uint8_t length = 0;
        for (int i = 0; i < blocks; ++i)
          bcg729Encoder(e, &sound[(size_t)i * 80], &out[(size_t)i * 10], &length);
        // Read before the channel is closed, so that teardown isn't counted.
        const double ms = bench::MsSince(start);
        closeBcg729EncoderChannel(e);
        return ms;
      });
  Report("G.729 encode 60 s", "bcg729", encode, 1.05, (size_t)blocks, "10 ms");
  const Pair decode = TakeTurns(
      rounds,
      [&] {
        CAudioCodec codec;
        const auto start = Clock::now();
        int length = 0;
        for (int i = 0; i < blocks; ++i)
          codec.UnCompress(&coded[(size_t)i * 10], 10, &back[(size_t)i * 160], &length);
        return bench::MsSince(start);
      },
      [&] {
        bcg729DecoderChannelContextStruct* d = initBcg729DecoderChannel();
        std::vector<int16_t> out(sound.size());
        const auto start = Clock::now();
        // The three zeros mark the block as received, as ordinary speech and not a silence
        // description, and as not in the RFC 3389 form.
        for (int i = 0; i < blocks; ++i)
          bcg729Decoder(d, &coded[(size_t)i * 10], 10, 0, 0, 0, &out[(size_t)i * 80]);
        const double ms = bench::MsSince(start);
        closeBcg729DecoderChannel(d);
        return ms;
      });
  Report("G.729 decode 60 s", "bcg729", decode, 1.05, (size_t)blocks, "10 ms");
}

}  // namespace

// The optional argument picks one part: h264, jpeg or g729. Any other word runs none of them,
// though the small pictures are still made first.
int main(int argc, char** argv) {
  const int count = bench::EnvInt("CAMLET_BENCH_FRAMES", 600);
  const int rounds = bench::EnvInt("CAMLET_BENCH_ROUNDS", 5);
  const std::string only = argc > 1 ? argv[1] : "";
  av_log_set_level(AV_LOG_ERROR);  // libx264's greeting, for ours and the reference alike
  const std::vector<Picture> qcif = TestPictures(count, 176, 144);
  // Stops before anything is measured if ffmpeg is absent or ended early.
  if ((int)qcif.size() != count) {
    std::fprintf(stderr, "ffmpeg gave %zu of %d test pictures\n", qcif.size(), count);
    return 1;
  }
  std::printf("%d pictures, median of %d rounds taking turns\n", count, rounds);
  if (only.empty() || only == "h264") H264(qcif, rounds);
  if (only.empty() || only == "jpeg") {
    Jpeg(qcif, rounds);
    // Made only when the JPEG part runs, as 600 of these take about 180 MB. A short list is still
    // used, because Jpeg divides by the number it was given.
    const std::vector<Picture> cif = TestPictures(count, 352, 288);
    if (!cif.empty()) Jpeg(cif, rounds);
  }
  if (only.empty() || only == "g729") G729(rounds);
  return 0;
}
