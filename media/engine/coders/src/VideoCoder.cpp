/*
 * Converts bottom-up BGR24 pictures to coded frames and back, one picture per call. Each Open
 * builds a codec context plus one frame and one packet that all later calls reuse; each coding
 * call sends its input to libavcodec and then drains whatever output is ready. Close frees
 * everything and is also the way out of a failed Open, so a non-null m_context means the object is
 * usable. Codec state carries over between calls, so frames must be decoded in the order they were
 * coded.
 */
#include <camlet/coders/VideoCoder.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace camlet {

namespace {

// The planes of a bottom-up picture read from its last row upwards, so that the coder sees the
// image the right way up and the orientation survives the round trip.
void BottomUp(uint8_t* picture, int width, int height, uint8_t* planes[4], int strides[4]) {
  // For width 3 and height 2 the stride is (72 + 31) / 32 * 4 = 12, so reading starts at byte 12
  // and steps by -12 to byte 0. The size_t cast keeps the offset from overflowing int.
  const int stride = DibStride(width);
  planes[0] = picture + (size_t)(height - 1) * stride;
  strides[0] = -stride;
  planes[1] = planes[2] = planes[3] = nullptr;
  strides[1] = strides[2] = strides[3] = 0;
}

// Frees what a coder holds and clears the pointers.
void FreeCoder(AVCodecContext** context, AVFrame** frame, AVPacket** packet, SwsContext** scaler) {
  avcodec_free_context(context);
  av_frame_free(frame);
  av_packet_free(packet);
  // The calls above null the caller's pointers themselves and accept null ones; sws_freeContext
  // gets the pointer by value, so it is cleared by hand. Close can therefore run twice or on a
  // half-opened object.
  sws_freeContext(*scaler);
  *scaler = nullptr;
}

}  // namespace

bool VideoEncoder::Open(const VideoEncoderSettings& s) {
  Close();
  const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder.c_str());
  if (!codec || s.width <= 0 || s.height <= 0) return false;
  m_context = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_context || !m_frame || !m_packet) {
    Close();
    return false;
  }
  AVCodecContext* c = m_context;
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One pts step is one picture: at 15 pictures per second, 1/15 s. Encode counts m_nextPts in
  // this unit.
  c->time_base = AVRational{1, s.framesPerSecond};
  c->framerate = AVRational{s.framesPerSecond, 1};
  c->codec_tag = s.codecTag;
  c->max_b_frames = 0;  // every picture comes out as soon as it goes in
  c->thread_count = 1;
  // From here on, a zero or negative setting leaves the value avcodec_alloc_context3 chose.
  if (s.keyFrameInterval > 0) c->gop_size = s.keyFrameInterval;
  if (s.bitRate > 0) c->bit_rate = s.bitRate;
  if (s.qMin > 0) c->qmin = s.qMin;
  if (s.qMax > 0) c->qmax = s.qMax;
  if (s.maxRate > 0) c->rc_max_rate = s.maxRate;
  if (s.bufferBits > 0) c->rc_buffer_size = s.bufferBits;
  AVDictionary* options = nullptr;
  // avcodec_open2 leaves options it does not recognise in the dictionary, so an unknown name does
  // not fail Open. The dictionary is freed whether or not opening worked.
  for (const auto& option : s.options) av_dict_set(&options, option.first.c_str(), option.second.c_str(), 0);
  const int opened = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  // av_frame_get_buffer sizes its planes from these three fields, so they must be set before it
  // runs.
  m_frame->format = c->pix_fmt;
  m_frame->width = c->width;
  m_frame->height = c->height;
  m_toPlanes = opened < 0 ? nullptr
                          : sws_getContext(s.width, s.height, AV_PIX_FMT_BGR24, s.width, s.height, c->pix_fmt,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (opened < 0 || !m_toPlanes || av_frame_get_buffer(m_frame, 0) < 0) {
    Close();
    return false;
  }
  m_nextPts = 0;
  return true;
}

void VideoEncoder::Close() { FreeCoder(&m_context, &m_frame, &m_packet, &m_toPlanes); }

int VideoEncoder::Encode(const uint8_t* picture, uint8_t* out, int capacity, bool* keyFrame) {
  if (keyFrame) *keyFrame = false;
  if (!m_context || !picture || !out) return -1;
  // The encoder may still hold a reference to the buffer sent last time; this gives the frame a
  // buffer of its own before it is overwritten.
  if (av_frame_make_writable(m_frame) < 0) return -1;
  uint8_t* planes[4];
  int strides[4];
  // The cast only suits BottomUp, which serves both directions; sws_scale just reads its source.
  BottomUp(const_cast<uint8_t*>(picture), m_context->width, m_context->height, planes, strides);
  sws_scale(m_toPlanes, planes, strides, 0, m_context->height, m_frame->data, m_frame->linesize);
  m_frame->pts = m_nextPts++;
  if (avcodec_send_frame(m_context, m_frame) < 0) return -1;
  int written = 0;
  // EAGAIN is the normal end: the encoder wants the next picture. Several packets would be joined
  // in out.
  for (;;) {
    const int got = avcodec_receive_packet(m_context, m_packet);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
    if (got < 0) return -1;
    // Compared with the space left: with capacity 1000 and 600 written, a packet of 500 does not
    // fit. The packet is released before the return either way.
    const bool fits = m_packet->size <= capacity - written;
    if (fits) {
      std::memcpy(out + written, m_packet->data, m_packet->size);
      written += m_packet->size;
      if (keyFrame && (m_packet->flags & AV_PKT_FLAG_KEY)) *keyFrame = true;
    }
    av_packet_unref(m_packet);
    if (!fits) return -1;
  }
  return written;
}

bool VideoDecoder::Open(const std::string& decoder, uint32_t codecTag, int width, int height) {
  Close();
  const AVCodec* codec = avcodec_find_decoder_by_name(decoder.c_str());
  if (!codec || width <= 0 || height <= 0) return false;
  m_context = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_packet = av_packet_alloc();
  if (!m_context || !m_frame || !m_packet) {
    Close();
    return false;
  }
  // The size is only a starting value, since the stream's headers can change it; Decode compares
  // each picture with m_width and m_height.
  m_context->codec_tag = codecTag;
  m_context->width = width;
  m_context->height = height;
  m_context->thread_count = 1;  // a picture comes out for the frame that went in
  m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Damaged headers may announce any size; pictures far beyond ours are refused before allocation.
  m_context->max_pixels = (int64_t)width * height * 4;
  if (avcodec_open2(m_context, codec, nullptr) < 0) {
    Close();
    return false;
  }
  m_width = width;
  m_height = height;
  return true;
}

void VideoDecoder::Close() { FreeCoder(&m_context, &m_frame, &m_packet, &m_toPicture); }

int VideoDecoder::Decode(const uint8_t* data, int length, uint8_t* picture, int capacity) {
  // 352 x 288 gives a stride of 1056 and a size of 304128. Checking capacity here lets the
  // conversion below write a full picture.
  const int size = DibStride(m_width) * m_height;
  if (!m_context || !data || length <= 0 || !picture || capacity < size) return 0;
  m_input.assign(data, data + length);
  // assign has cut the vector back to length, so the padding is zeroed anew on each call. The
  // packet size below leaves it out.
  m_input.resize((size_t)length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  m_packet->data = m_input.data();
  m_packet->size = length;
  const int sent = avcodec_send_packet(m_context, m_packet);
  // The packet only borrows m_input, which the next call refills, so no pointer to it is kept.
  m_packet->data = nullptr;
  m_packet->size = 0;
  // EAGAIN means decoded pictures are waiting, so the loop below still runs.
  if (sent < 0 && sent != AVERROR(EAGAIN)) return 0;
  int result = 0;
  // Should several pictures come out, each overwrites the one before and the last remains.
  while (avcodec_receive_frame(m_context, m_frame) >= 0) {
    if (m_frame->width == m_width && m_frame->height == m_height) {
      // The pixel format is known only once a picture is decoded; the scaler is rebuilt only when
      // it changes.
      m_toPicture =
          sws_getCachedContext(m_toPicture, m_width, m_height, (AVPixelFormat)m_frame->format, m_width,
                               m_height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (m_toPicture) {
        uint8_t* planes[4];
        int strides[4];
        BottomUp(picture, m_width, m_height, planes, strides);
        sws_scale(m_toPicture, m_frame->data, m_frame->linesize, 0, m_height, planes, strides);
        result = size;
      }
    }
    av_frame_unref(m_frame);
  }
  return result;
}

}  // namespace camlet
