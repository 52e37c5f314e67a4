// CAudioCodec: G.729 speech on bcg729. 160 bytes of PCM (80 signed 16-bit samples, 10 ms at
// 8000 Hz) code as one 10-byte frame of the standard bit stream, and back.
#pragma once

#include <camlet/CamletApi.h>

#include <base/WinTypes.h>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

class CAMLET_API CAudioCodec {
 public:
  // Opens one encoder channel without voice activity detection and one decoder channel.
  CAudioCodec();
  // A copy gets channels of its own: coder state is never shared or copied.
  CAudioCodec(const CAudioCodec&);
  CAudioCodec& operator=(const CAudioCodec&) { return *this; }
  virtual ~CAudioCodec();

  // Codes every whole 160-byte block of in into one 10-byte frame, frames one after the other in
  // out; a trailing partial block is ignored. *outLength = frames x 10. 1, or 0 when a pointer is
  // missing or inLength < 160 (nothing written). out must hold inLength / 160 x 10 bytes.
  virtual int Compress(const BYTE* in, int inLength, BYTE* out, int* outLength);
  // Decodes every whole 10-byte frame of in into 80 samples (160 bytes); a trailing partial frame is
  // ignored. *outLength = frames x 160. 1, or 0 when a pointer is missing or inLength < 10. out must
  // hold inLength / 10 x 160 bytes.
  virtual int UnCompress(const BYTE* in, int inLength, BYTE* out, int* outLength);

  static constexpr int kBlockBytes = 160;
  static constexpr int kFrameBytes = 10;

 private:
  bcg729EncoderChannelContextStruct_struct* m_pEncoder;
  bcg729DecoderChannelContextStruct_struct* m_pDecoder;
};
