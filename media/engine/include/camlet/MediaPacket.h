// The media packet the engine sends and receives, and the codec numbers it carries. Little-endian:
//   byte 0      0
//   byte 1      kind: MEDIA_AUDIO 10, MEDIA_VIDEO 20, MEDIA_CONTROL 30
//   byte 2      sound: AudioCodecType; pictures: VideoCodecType; control: the control code
//   byte 3      0
//   bytes 4-7   sound and pictures: payload length (signed 32-bit); control: the value
//   byte 8      H.264 pictures: fragment flag (0 whole, 1 first, 2 middle, 3 last piece); else 0
//   bytes 9-11  0
//   bytes 12-   payload (control packets have none: they are exactly 12 bytes)
// Control codes: 0 the receiver sends pictures or not (value 1 or 0), 1 the same for sound,
// 2 sets the receiver's echo flag.
#pragma once

#include <base/WinTypes.h>

#include <cstring>

enum VideoCodecType { VIDEO_VFW = 0, VIDEO_H264 = 1, VIDEO_JPEG = 2 };
enum AudioCodecType { AUDIO_G729 = 0, AUDIO_SPEEX = 1, AUDIO_PCM = 2 };
enum MediaKind { MEDIA_AUDIO = 10, MEDIA_VIDEO = 20, MEDIA_CONTROL = 30 };

namespace camlet {

constexpr int kPacketHeaderSize = 12;
enum ControlCode { kControlSendVideo = 0, kControlSendAudio = 1, kControlEcho = 2 };
enum FragmentFlag { kWholeFrame = 0, kFirstPiece = 1, kMiddlePiece = 2, kLastPiece = 3 };

struct PacketHeader {
  int kind = 0;
  int code = 0;
  int length = 0;  // payload length, or the control value
  int fragment = 0;
};

inline void PutInt32(BYTE* p, int value) {
  const unsigned v = (unsigned)value;
  p[0] = (BYTE)v, p[1] = (BYTE)(v >> 8), p[2] = (BYTE)(v >> 16), p[3] = (BYTE)(v >> 24);
}
inline int GetInt32(const BYTE* p) {
  return (int)((unsigned)p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24);
}

// Writes a whole 12-byte header (the unused bytes as 0).
inline void WritePacketHeader(BYTE* p, int kind, int code, int length, int fragment) {
  std::memset(p, 0, kPacketHeaderSize);
  p[1] = (BYTE)kind;
  p[2] = (BYTE)code;
  PutInt32(p + 4, length);
  p[8] = (BYTE)fragment;
}

// The header of a packet of `size` bytes; false when it is shorter than a header.
inline bool ReadPacketHeader(const BYTE* p, int size, PacketHeader* out) {
  if (!p || size < kPacketHeaderSize) return false;
  out->kind = p[1];
  out->code = p[2];
  out->length = GetInt32(p + 4);
  out->fragment = p[8];
  return true;
}

}  // namespace camlet
