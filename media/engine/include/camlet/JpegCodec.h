// CJpegCodec: the engine's still-frame coder. Each picture is coded on its own as baseline JPEG
// data (the fast integer transforms, Annex K tables, 4:2:0 in 16 x 16 MCUs) without markers or byte
// stuffing, behind a 6-byte header:
//   bytes 0-1 width, 2-3 height, 4-5 quality (unsigned 16-bit, little-endian), then the MCU data,
//   its last byte padded with 0 bits.
// Pictures are 24-bit blue, green, red rows of a 4-byte-aligned stride in memory order (the engine's
// bottom-up bitmaps pass through unchanged). The encoder always uses quality 30; the decoder takes
// the quality of each frame. Encoder and decoder keep separate state, so one thread may encode
// while another decodes.
#pragma once

#include <camlet/CamletApi.h>

#include <base/WinTypes.h>

#include <cstdint>

class CAMLET_API CJpegCodec {
 public:
  // The quality every encoded frame carries.
  static constexpr int kEncoderQuality = 30;
  // The header in front of the coded data.
  static constexpr int kHeaderSize = 6;

  CJpegCodec();
  ~CJpegCodec() = default;

  // Stores the picture size of the engine (pixels) and its bit count.
  void SetSize(int width, int height, int bitCount);
  // 1 when width and height are positive and the bit count is non-zero: the stride (from 24 bits
  // per pixel) and the picture size are computed and the coder is initialised; else 0.
  int Init();
  // Codes one picture of the stored size. length must hold the whole picture; the frame is written
  // to out, which holds outCapacity bytes. Returns the frame's bytes (header included), or 0 when
  // the coder is not initialised, a pointer is missing, the picture is short, or the frame would not
  // fit the output.
  int Encode(const BYTE* picture, int length, BYTE* out, int outCapacity);
  // Decodes one frame into out, which holds the engine's picture (GetPictureSize bytes). Writes only
  // the pixels of the frame's own width and height, at the engine's stride. Returns the picture size,
  // or 0 (nothing written) when the coder is not initialised, a pointer is missing, the frame is
  // shorter than its header, or its width or height is 0 or larger than the engine's picture. A
  // frame that ends early decodes as if zero bits followed, never reading past its length.
  int Decode(const BYTE* frame, int length, BYTE* out);
  // Clears the initialised flag.
  void Close();

  int GetIsInit() const { return m_bInit; }
  int GetStride() const { return m_nStride; }
  int GetPictureSize() const { return m_nPictureSize; }

  // What one 8 x 8 block needs to be coded: the quantiser divisors d of the forward transform's
  // output, as d / 2 (added before dividing) and ceil(2^31 / d), whose product with a magnitude
  // below 2^19, shifted down 31 bits, is the exact integer quotient.
  static constexpr int kDivisorShift = 31;
  struct EncoderPart {
    uint32_t half[2][64];  // luminance, chrominance; natural order
    uint32_t multiplier[2][64];
    int lastDc[3];
  };
  struct DecoderPart {
    int quality = -1;             // the quality the tables were built for
    int multipliers[2][64] = {};  // de-quantisation for the fast inverse transform; natural order
    int lastDc[3];
  };

 private:
  int m_bInit = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitCount = 0;
  int m_nStride = 0;
  int m_nPictureSize = 0;
  EncoderPart m_encoder;
  DecoderPart m_decoder;
};
