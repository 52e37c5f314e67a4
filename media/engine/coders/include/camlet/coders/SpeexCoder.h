// Speech coding on libspeex (narrowband, 8000 Hz, frames of 160 samples) and echo cancellation on
// libspeexdsp. PCM is signed 16-bit, mono, in the machine's byte order. The encoder, the decoder
// and the echo canceller keep separate state: one thread may encode while another decodes; the
// echo canceller takes recorded blocks and played blocks from two threads under a lock of its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct SpeexBits;
struct SpeexEchoState_;

namespace camlet {

class SpeexCoder {
 public:
  static constexpr int kSampleRate = 8000;

  SpeexCoder() = default;
  ~SpeexCoder() { Close(); }
  SpeexCoder(const SpeexCoder&) = delete;
  SpeexCoder& operator=(const SpeexCoder&) = delete;

  // Opens encoder, decoder and echo canceller for samplesPerSecond, which must be 8000. The echo
  // canceller models an echo tail of echoFilterFrames frames (each 20 ms); at least 1.
  bool Open(int samplesPerSecond, int echoFilterFrames);
  void Close();
  bool IsOpen() const { return m_encoder != nullptr; }
  // Samples per frame (160).
  int FrameSize() const { return m_frameSize; }

  // Codes every whole frame of pcm (length bytes) into out (capacity bytes). Returns the coded
  // bytes, 0 when pcm holds no whole frame, -1 when the result would not fit.
  int Encode(const uint8_t* pcm, int length, uint8_t* out, int capacity);
  // Decodes the frames of one coded packet into pcm (capacity bytes), as many as fit. Returns the
  // bytes of PCM written, 0 when no frame could be decoded.
  int Decode(const uint8_t* data, int length, uint8_t* pcm, int capacity);

  // Removes the echo of what was played from a recorded block into out (same length); whole frames
  // are cleaned, a trailing partial frame is copied as it was. Returns length.
  int EchoCancel(const uint8_t* recorded, int length, uint8_t* out);
  // Gives the canceller a block that went to the speaker.
  void EchoPlayback(const uint8_t* played, int length);
  // Forgets the echo path learnt so far.
  void EchoReset();

 private:
  void* m_encoder = nullptr;
  void* m_decoder = nullptr;
  SpeexBits* m_encodeBits = nullptr;
  SpeexBits* m_decodeBits = nullptr;
  int m_frameSize = 0;
  std::mutex m_echoLock;
  SpeexEchoState_* m_echo = nullptr;
  std::vector<int16_t> m_encodeSamples, m_decodeSamples, m_recorded, m_played, m_cleaned;
};

}  // namespace camlet
