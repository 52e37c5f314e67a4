/*
 * Passes PCM through libspeex one frame at a time, copying each frame between the caller's byte
 * buffers and int16_t vectors sized by Open, so those buffers need no alignment. Open must succeed
 * before anything is coded; Close undoes it and also cleans up after a failed codec start. Encode
 * and Decode take no lock, so neither may overlap Open or Close. The echo calls share m_echo and
 * its vectors under m_echoLock and tolerate a null m_echo.
 */
#include <camlet/coders/SpeexCoder.h>

#include <speex/speex.h>
#include <speex/speex_echo.h>

#include <cstring>

namespace camlet {

bool SpeexCoder::Open(int samplesPerSecond, int echoFilterFrames) {
  Close();
  if (samplesPerSecond != kSampleRate) return false;
  m_encoder = speex_encoder_init(&speex_nb_mode);
  m_decoder = speex_decoder_init(&speex_nb_mode);
  if (!m_encoder || !m_decoder) {
    Close();
    return false;
  }
  int quality = 8;  // 15 kbit/s
  speex_encoder_ctl(m_encoder, SPEEX_SET_QUALITY, &quality);
  speex_encoder_ctl(m_encoder, SPEEX_GET_FRAME_SIZE, &m_frameSize);
  m_encodeBits = new SpeexBits;
  m_decodeBits = new SpeexBits;
  speex_bits_init(m_encodeBits);
  speex_bits_init(m_decodeBits);
  m_encodeSamples.assign(m_frameSize, 0);
  m_decodeSamples.assign(m_frameSize, 0);

  // Taken only now because Close, called above, locks the same non-recursive mutex; holding it
  // from the start would deadlock.
  std::lock_guard<std::mutex> g(m_echoLock);
  // The tail length is in samples: 10 frames give 1600, or 200 ms. Values below 1 count as 1.
  m_echo = speex_echo_state_init(m_frameSize, m_frameSize * (echoFilterFrames > 0 ? echoFilterFrames : 1));
  int rate = samplesPerSecond;
  speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  m_recorded.assign(m_frameSize, 0);
  m_played.assign(m_frameSize, 0);
  m_cleaned.assign(m_frameSize, 0);
  return true;
}

void SpeexCoder::Close() {
  if (m_encoder) speex_encoder_destroy(m_encoder);
  if (m_decoder) speex_decoder_destroy(m_decoder);
  m_encoder = m_decoder = nullptr;
  if (m_encodeBits) speex_bits_destroy(m_encodeBits);
  if (m_decodeBits) speex_bits_destroy(m_decodeBits);
  delete m_encodeBits;
  delete m_decodeBits;
  m_encodeBits = m_decodeBits = nullptr;
  // Waits for an echo call in progress; later ones find m_echo null.
  std::lock_guard<std::mutex> g(m_echoLock);
  if (m_echo) speex_echo_state_destroy(m_echo);
  m_echo = nullptr;
}

int SpeexCoder::Encode(const uint8_t* pcm, int length, uint8_t* out, int capacity) {
  if (!m_encoder || !pcm || !out || length < 0) return -1;
  const int frameBytes = m_frameSize * 2;
  const int frames = length / frameBytes;
  if (frames == 0) return 0;
  // All frames of the block go back to back into one bit packet: two 300-bit frames take 75 bytes,
  // with no padding between them.
  speex_bits_reset(m_encodeBits);
  for (int i = 0; i < frames; ++i) {
    std::memcpy(m_encodeSamples.data(), pcm + i * frameBytes, frameBytes);
    speex_encode_int(m_encoder, m_encodeSamples.data(), m_encodeBits);
  }
  // speex_bits_write would silently cut the packet to capacity, so the size is checked first.
  if (speex_bits_nbytes(m_encodeBits) > capacity) return -1;
  return speex_bits_write(m_encodeBits, (char*)out, capacity);
}

int SpeexCoder::Decode(const uint8_t* data, int length, uint8_t* pcm, int capacity) {
  if (!m_decoder || !data || length <= 0 || !pcm) return 0;
  const int frameBytes = m_frameSize * 2;
  speex_bits_read_from(m_decodeBits, (const char*)data, length);
  int written = 0;
  // Room is checked before decoding, so no frame is decoded that could not be delivered: 700 bytes
  // take two 320-byte frames.
  while (written + frameBytes <= capacity && speex_bits_remaining(m_decodeBits) > 0) {
    if (speex_decode_int(m_decoder, m_decodeBits, m_decodeSamples.data()) != 0) break;  // end or damage
    if (speex_bits_remaining(m_decodeBits) < 0) break;  // the frame ran past the packet
    std::memcpy(pcm + written, m_decodeSamples.data(), frameBytes);
    written += frameBytes;
  }
  return written;
}

int SpeexCoder::EchoCancel(const uint8_t* recorded, int length, uint8_t* out) {
  if (!recorded || !out || length <= 0) return 0;
  std::lock_guard<std::mutex> g(m_echoLock);
  const int frameBytes = m_frameSize * 2;
  int at = 0;
  if (m_echo) {
    for (; at + frameBytes <= length; at += frameBytes) {
      std::memcpy(m_recorded.data(), recorded + at, frameBytes);
      speex_echo_capture(m_echo, m_recorded.data(), m_cleaned.data());
      std::memcpy(out + at, m_cleaned.data(), frameBytes);
    }
  }
  // Without a canceller at is still 0 and the whole block is copied. memmove allows overlapping
  // buffers.
  if (at < length && out != recorded) std::memmove(out + at, recorded + at, length - at);
  return length;
}

void SpeexCoder::EchoPlayback(const uint8_t* played, int length) {
  if (!played || length <= 0) return;
  std::lock_guard<std::mutex> g(m_echoLock);
  if (!m_echo) return;
  const int frameBytes = m_frameSize * 2;
  // A partial frame at the end is dropped, not kept for the next call.
  for (int at = 0; at + frameBytes <= length; at += frameBytes) {
    std::memcpy(m_played.data(), played + at, frameBytes);
    speex_echo_playback(m_echo, m_played.data());
  }
}

void SpeexCoder::EchoReset() {
  std::lock_guard<std::mutex> g(m_echoLock);
  if (m_echo) speex_echo_state_reset(m_echo);
}

}  // namespace camlet
