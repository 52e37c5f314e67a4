/*
 * Codes 16-bit sound to G.729 and back with bcg729. Both directions walk whole frames, write at
 * fixed steps into the caller's buffer and report the byte count. The encoder and decoder channels
 * carry state from frame to frame, so the blocks of a stream must arrive in order.
 */
#include <camlet/AudioCodec.h>

// bcg729's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstring>

namespace {
const int kSamplesPerFrame = CAudioCodec::kBlockBytes / 2;
}

CAudioCodec::CAudioCodec()
    : m_pEncoder(initBcg729EncoderChannel(0)), m_pDecoder(initBcg729DecoderChannel()) {}

// The copy opens channels of its own, without the other's coding history; shared pointers would be
// closed twice.
CAudioCodec::CAudioCodec(const CAudioCodec&) : CAudioCodec() {}

CAudioCodec::~CAudioCodec() {
  if (m_pEncoder) closeBcg729EncoderChannel(m_pEncoder);
  if (m_pDecoder) closeBcg729DecoderChannel(m_pDecoder);
}

int CAudioCodec::Compress(const BYTE* in, int inLength, BYTE* out, int* outLength) {
  if (!in || !out || !outLength || inLength < kBlockBytes || !m_pEncoder) return 0;
  const int frames = inLength / kBlockBytes;
  int16_t samples[kSamplesPerFrame];
  for (int i = 0; i < frames; ++i) {
    std::memcpy(samples, in + i * kBlockBytes, kBlockBytes);  // the caller's bytes need not be aligned
    uint8_t length = 0;
    bcg729Encoder(m_pEncoder, samples, out + i * kFrameBytes, &length);
  }
  *outLength = frames * kFrameBytes;
  return 1;
}

int CAudioCodec::UnCompress(const BYTE* in, int inLength, BYTE* out, int* outLength) {
  if (!in || !out || !outLength || inLength < kFrameBytes || !m_pDecoder) return 0;
  const int frames = inLength / kFrameBytes;
  int16_t samples[kSamplesPerFrame];
  for (int i = 0; i < frames; ++i) {
    // The three zeros say the frame was not lost, is not a silence description and is not RFC 3389
    // comfort noise.
    bcg729Decoder(m_pDecoder, in + i * kFrameBytes, kFrameBytes, 0, 0, 0, samples);
    std::memcpy(out + i * kBlockBytes, samples, kBlockBytes);
  }
  *outLength = frames * kBlockBytes;
  return 1;
}
