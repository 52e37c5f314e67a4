/*
 * Opens a video file, picks its best video stream and feeds that stream's packets to a decoder
 * until a first frame comes out, which is then converted to the bottom-up BGR layout of Raster.
 * The library objects that need freeing are held by unique_ptrs with matching deleters, so an
 * early return releases whatever exists by then. The caller's raster is replaced only after a
 * complete conversion.
 */
#include "VideoFrame.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace stratum {
namespace {

// A damaged file must not keep the caller reading for ever.
constexpr int kMaxPackets = 2000;

// The library wants the address of the pointer so that it can null it; the deleter's own parameter
// serves for that.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Converts the pixel format at unchanged size; out stays as it was on failure.
bool ToRaster(const AVFrame& frame, Raster& out) {
  const int w = frame.width, h = frame.height;
  if (w <= 0 || h <= 0 || !Raster::SizeAllowed(uint64_t(w), uint64_t(h), 4)) return false;
  std::unique_ptr<SwsContext, ScalerFreer> scaler(sws_getContext(
      w, h, AVPixelFormat(frame.format), w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  Raster picture;
  if (!picture.Allocate(uint32_t(w), uint32_t(h))) return false;
  // The rows are bottom-up: the first output row is the raster's top row, each next one a stride
  // lower in memory.
  uint8_t* planes[4] = {picture.TopRow(0), nullptr, nullptr, nullptr};
  // A negative stride makes the scaler step down the picture while moving back in memory: at width
  // 5 each row starts 16 bytes before the previous one.
  int strides[4] = {-int(picture.Stride()), 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, h, planes, strides) != h) return false;
  out = std::move(picture);
  return true;
}

}  // namespace

bool DecodeVideoFrame(const std::string& path, Raster& out) {
  // This level applies to the whole process, not just to this call.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  // On failure the library frees the context itself, so ownership is taken only afterwards.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) != 0) return false;
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) return false;
  std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0)
    return false;
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!packet || !frame) return false;
  // Packets of other streams, such as sound, count towards the limit too.
  for (int read = 0; read < kMaxPackets; ++read) {
    const int got = av_read_frame(format.get(), packet.get());
    // At the end the decoder is drained of what it still holds.
    const bool ended = got < 0;
    if (!ended && packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    // A null packet switches the decoder to draining, which brings out frames held back for
    // reordering.
    const int sent = avcodec_send_packet(codec.get(), ended ? nullptr : packet.get());
    av_packet_unref(packet.get());
    // A packet the decoder rejects is skipped, so damage at the start does not rule out a later
    // frame.
    if (sent < 0 && sent != AVERROR(EAGAIN) && !ended) continue;
    if (avcodec_receive_frame(codec.get(), frame.get()) == 0) return ToRaster(*frame, out);
    if (ended) return false;
  }
  return false;
}

}  // namespace stratum
