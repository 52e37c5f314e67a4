// Video coding on libavcodec for the engine's pictures: 24-bit blue, green, red rows of a
// 4-byte-aligned stride, bottom-up, converted by libswscale to and from the coder's planes.
// One encoder or decoder per object; an object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace camlet {

// Bytes of one row of a 24-bit picture, rounded up to 4.
inline int DibStride(int width) { return (width * 24 + 31) / 32 * 4; }

struct VideoEncoderSettings {
  std::string encoder;        // libavcodec's encoder name: "h263", "mpeg4", "libx264", ...
  uint32_t codecTag = 0;      // the FOURCC the stream is labelled with, 0 for the codec's own
  int width = 0, height = 0;  // pixels
  int framesPerSecond = 15;   // the time base rate control works in
  int keyFrameInterval = 0;   // 0 for the coder's default
  int64_t bitRate = 0;        // bits per second; 0 for none
  int qMin = 0, qMax = 0;     // quantiser range, 0 for the coder's default
  int64_t maxRate = 0;        // bits per second the rate buffer drains at; 0 for none
  int bufferBits = 0;         // rate buffer size in bits; 0 for none
  std::vector<std::pair<std::string, std::string>> options;  // the coder's own options
};

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder() { Close(); }
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Opens the coder; false (and closed) when it does not exist or refuses the settings.
  bool Open(const VideoEncoderSettings& settings);
  void Close();
  bool IsOpen() const { return m_context != nullptr; }

  // Codes one picture of the opened size (DibStride(width) x height bytes) into out, which holds
  // capacity bytes. Returns the coded bytes, 0 when the coder gave nothing for this picture, -1 on
  // failure or when the coded frame is larger than capacity (it is then dropped). *keyFrame tells
  // whether the frame can be decoded on its own.
  int Encode(const uint8_t* picture, uint8_t* out, int capacity, bool* keyFrame);

 private:
  AVCodecContext* m_context = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_toPlanes = nullptr;
  int64_t m_nextPts = 0;
};

class VideoDecoder {
 public:
  VideoDecoder() = default;
  ~VideoDecoder() { Close(); }
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens libavcodec's decoder of that name for pictures of width x height; false when it cannot.
  bool Open(const std::string& decoder, uint32_t codecTag, int width, int height);
  void Close();
  bool IsOpen() const { return m_context != nullptr; }

  // Decodes one coded frame (length bytes; never read beyond) into picture, which holds capacity
  // bytes. Returns the picture size DibStride(width) x height when a picture of the opened size came
  // out, else 0 (damaged data, no picture yet, another size, or a picture larger than capacity).
  int Decode(const uint8_t* data, int length, uint8_t* picture, int capacity);

 private:
  AVCodecContext* m_context = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_toPicture = nullptr;
  std::vector<uint8_t> m_input;  // the coded frame with the zeroed padding the decoders read ahead into
  int m_width = 0, m_height = 0;
};

}  // namespace camlet
