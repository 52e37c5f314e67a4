// CJpegCodec: baseline JPEG coding without markers (see the header for the frame).
//
// [SECTION] Tables: Annex K quantisation and Huffman tables, AAN scale factors, zigzag order
// [SECTION] Derived tables: Huffman codes for the encoder, look-ahead tables for the decoder,
//           colour conversion in 16 fraction bits
// [SECTION] Fast integer transforms (AAN, 8 fraction bits), as in the IJG library's fast method
// [SECTION] Encoder: MCU gathering with edge repetition, quantisation, entropy coding
// [SECTION] Decoder: entropy decoding, de-quantisation, inverse transform, colour output
#include <camlet/JpegCodec.h>

#include <algorithm>
#include <cstring>

namespace {

// ---- [SECTION] Tables ----

// T.81 Annex K.1 and K.2, natural (row-major) order.
const uint8_t kBaseQuant[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
     69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35,  55,  64,
     81, 104, 113, 92, 49, 64, 78,  87, 103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

// The AAN method leaves each coefficient scaled by aan(u) * aan(v), aan(0) = 1 and
// aan(k) = cos(k pi / 16) * sqrt(2); these are the products in 14 fraction bits.
const uint16_t kAanScales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

// Coding position -> natural index. The 16 extra entries keep a run that overshoots position 63 in
// damaged data inside the block.
const uint8_t kNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Annex K.3 to K.6: the number of codes of each length 1..16, then the symbols in code order.
struct HuffmanSpec {
  uint8_t counts[16];
  uint8_t symbols[162];
  int symbolCount;
};
const HuffmanSpec kDcLuminance = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                  12};
const HuffmanSpec kDcChrominance = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                    12};
const HuffmanSpec kAcLuminance = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
     0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
     0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};
const HuffmanSpec kAcChrominance = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
     0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
     0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
     0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
     0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

// The quantisation table of a component at a quality, by the IJG rule.
void QuantTable(int quality, int component, int out[64]) {
  quality = std::clamp(quality, 1, 100);
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  for (int i = 0; i < 64; ++i) out[i] = std::clamp((kBaseQuant[component][i] * scale + 50) / 100, 1, 255);
}

// ---- [SECTION] Derived tables ----

struct EncodeTable {
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

struct DecodeTable {
  int32_t maxCode[18] = {};   // the largest code of each length, -1 when none; [17] ends the walk
  int32_t valOffset[17] = {};  // symbol index of a code of that length = valOffset + code
  uint8_t lookLength[256] = {};  // codes of up to 8 bits by their first 8 bits; 0 = longer
  uint8_t lookSymbol[256] = {};
  const uint8_t* symbols = nullptr;
};

// Indexes of the colour conversion table, one block of 256 per term.
enum { kRY = 0, kGY = 256, kBY = 512, kRCb = 768, kGCb = 1024, kBCb = 1280, kGCr = 1536, kBCr = 1792 };
const int kScaleBits = 16;
const int32_t kOneHalf = 1 << (kScaleBits - 1);
constexpr int32_t Fix(double x) { return (int32_t)(x * (1 << kScaleBits) + 0.5); }

struct SharedTables {
  EncodeTable encode[4];  // DC luminance, DC chrominance, AC luminance, AC chrominance
  DecodeTable decode[4];
  int32_t rgbToYcc[8 * 256];
  int crToR[256], cbToB[256];
  int32_t crToG[256], cbToG[256];
};

void BuildCodes(const HuffmanSpec& spec, EncodeTable& enc, DecodeTable& dec) {
  uint16_t codes[162];
  uint8_t sizes[162];
  int k = 0, code = 0;
  for (int length = 1; length <= 16; ++length) {
    dec.valOffset[length] = k - code;
    for (int i = 0; i < spec.counts[length - 1]; ++i) {
      sizes[k] = (uint8_t)length;
      codes[k++] = (uint16_t)code++;
    }
    dec.maxCode[length] = spec.counts[length - 1] ? code - 1 : -1;
    code <<= 1;
  }
  dec.maxCode[17] = 0x7FFFFFFF;
  dec.symbols = spec.symbols;
  for (int i = 0; i < spec.symbolCount; ++i) {
    enc.code[spec.symbols[i]] = codes[i];
    enc.size[spec.symbols[i]] = sizes[i];
    if (sizes[i] <= 8) {
      const int shift = 8 - sizes[i];
      for (int fill = 0; fill < (1 << shift); ++fill) {
        const int look = (codes[i] << shift) | fill;
        dec.lookLength[look] = sizes[i];
        dec.lookSymbol[look] = spec.symbols[i];
      }
    }
  }
}

SharedTables BuildSharedTables() {
  SharedTables t;
  BuildCodes(kDcLuminance, t.encode[0], t.decode[0]);
  BuildCodes(kDcChrominance, t.encode[1], t.decode[1]);
  BuildCodes(kAcLuminance, t.encode[2], t.decode[2]);
  BuildCodes(kAcChrominance, t.encode[3], t.decode[3]);
  const int32_t chromaOffset = 128 << kScaleBits;
  for (int i = 0; i < 256; ++i) {
    t.rgbToYcc[kRY + i] = Fix(0.29900) * i;
    t.rgbToYcc[kGY + i] = Fix(0.58700) * i;
    t.rgbToYcc[kBY + i] = Fix(0.11400) * i + kOneHalf;
    t.rgbToYcc[kRCb + i] = -Fix(0.16874) * i;
    t.rgbToYcc[kGCb + i] = -Fix(0.33126) * i;
    // Just under one half, so that the largest value rounds to 255 and not 256. Blue's term of Cb
    // and red's term of Cr are the same.
    t.rgbToYcc[kBCb + i] = Fix(0.50000) * i + chromaOffset + kOneHalf - 1;
    t.rgbToYcc[kGCr + i] = -Fix(0.41869) * i;
    t.rgbToYcc[kBCr + i] = -Fix(0.08131) * i;
    const int x = i - 128;
    t.crToR[i] = (Fix(1.40200) * x + kOneHalf) >> kScaleBits;
    t.cbToB[i] = (Fix(1.77200) * x + kOneHalf) >> kScaleBits;
    t.crToG[i] = -Fix(0.71414) * x;
    t.cbToG[i] = -Fix(0.34414) * x + kOneHalf;
  }
  return t;
}

const SharedTables& Tables() {
  static const SharedTables tables = BuildSharedTables();
  return tables;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// ---- [SECTION] Fast integer transforms ----

// Constants in 8 fraction bits; products are formed in 64 bits and shifted without rounding.
const int64_t kF0_382683433 = 98, kF0_541196100 = 139, kF0_707106781 = 181, kF1_306562965 = 334;
const int64_t kF1_082392200 = 277, kF1_414213562 = 362, kF1_847759065 = 473, kF2_613125930 = 669;
inline int Mul(int64_t v, int64_t c) { return (int)((v * c) >> 8); }

// One pass of the forward transform over 8 values spaced `step` apart.
inline void ForwardPass(int* d, int step) {
  const int tmp0 = d[0] + d[7 * step], tmp7 = d[0] - d[7 * step];
  const int tmp1 = d[step] + d[6 * step], tmp6 = d[step] - d[6 * step];
  const int tmp2 = d[2 * step] + d[5 * step], tmp5 = d[2 * step] - d[5 * step];
  const int tmp3 = d[3 * step] + d[4 * step], tmp4 = d[3 * step] - d[4 * step];

  int tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  int tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  d[0] = tmp10 + tmp11;
  d[4 * step] = tmp10 - tmp11;
  const int z1 = Mul(tmp12 + tmp13, kF0_707106781);
  d[2 * step] = tmp13 + z1;
  d[6 * step] = tmp13 - z1;

  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const int z5 = Mul(tmp10 - tmp12, kF0_382683433);
  const int z2 = Mul(tmp10, kF0_541196100) + z5;
  const int z4 = Mul(tmp12, kF1_306562965) + z5;
  const int z3 = Mul(tmp11, kF0_707106781);
  const int z11 = tmp7 + z3, z13 = tmp7 - z3;
  d[5 * step] = z13 + z2;
  d[3 * step] = z13 - z2;
  d[step] = z11 + z4;
  d[7 * step] = z11 - z4;
}

void ForwardDct(int block[64]) {
  for (int row = 0; row < 8; ++row) ForwardPass(block + row * 8, 1);
  for (int col = 0; col < 8; ++col) ForwardPass(block + col, 8);
}

// One pass of the inverse transform: in (spaced `step` apart) to out[0..7] (spaced `outStep`).
inline void InversePass(const int* in, int step, int* out, int outStep) {
  int tmp0 = in[0], tmp1 = in[2 * step], tmp2 = in[4 * step], tmp3 = in[6 * step];
  const int tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
  const int tmp13 = tmp1 + tmp3;
  const int tmp12 = Mul(tmp1 - tmp3, kF1_414213562) - tmp13;
  tmp0 = tmp10 + tmp13;
  tmp3 = tmp10 - tmp13;
  tmp1 = tmp11 + tmp12;
  tmp2 = tmp11 - tmp12;

  const int tmp4 = in[step], tmp5 = in[3 * step], tmp6 = in[5 * step], tmp7 = in[7 * step];
  const int z13 = tmp6 + tmp5, z10 = tmp6 - tmp5;
  const int z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
  const int odd7 = z11 + z13;
  const int odd11 = Mul(z11 - z13, kF1_414213562);
  const int z5 = Mul(z10 + z12, kF1_847759065);
  const int odd10 = Mul(z12, kF1_082392200) - z5;
  const int odd12 = Mul(z10, -kF2_613125930) + z5;
  const int odd6 = odd12 - odd7;
  const int odd5 = odd11 - odd6;
  const int odd4 = odd10 + odd5;

  out[0] = tmp0 + odd7;
  out[7 * outStep] = tmp0 - odd7;
  out[outStep] = tmp1 + odd6;
  out[6 * outStep] = tmp1 - odd6;
  out[2 * outStep] = tmp2 + odd5;
  out[5 * outStep] = tmp2 - odd5;
  out[4 * outStep] = tmp3 + odd4;
  out[3 * outStep] = tmp3 - odd4;
}

// De-quantised coefficients (natural order) to samples 0..255 of an 8 x 8 block, rows of `pitch`.
void InverseDct(const int coef[64], uint8_t* samples, int pitch) {
  int work[64];
  for (int col = 0; col < 8; ++col) {
    const int* c = coef + col;
    if (!(c[8] | c[16] | c[24] | c[32] | c[40] | c[48] | c[56])) {
      for (int row = 0; row < 8; ++row) work[row * 8 + col] = c[0];
      continue;
    }
    InversePass(c, 8, work + col, 8);
  }
  for (int row = 0; row < 8; ++row) {
    const int* w = work + row * 8;
    uint8_t* out = samples + row * pitch;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      std::memset(out, Clamp255((w[0] >> 5) + 128), 8);
      continue;
    }
    int values[8];
    InversePass(w, 1, values, 1);
    for (int i = 0; i < 8; ++i) out[i] = (uint8_t)Clamp255((values[i] >> 5) + 128);
  }
}

// ---- [SECTION] Encoder ----

class BitWriter {
 public:
  BitWriter(BYTE* out, BYTE* end) : m_out(out), m_end(end) {}
  void Put(uint32_t bits, int size) {
    m_buffer = (m_buffer << size) | bits;
    m_count += size;
    while (m_count >= 8) {
      m_count -= 8;
      if (m_out == m_end) {
        m_full = true;
        return;
      }
      *m_out++ = (BYTE)(m_buffer >> m_count);
    }
  }
  // The last partial byte, padded with 0 bits.
  void Flush() {
    if (m_count > 0) Put(0, 8 - m_count);
  }
  bool Full() const { return m_full; }
  BYTE* Position() const { return m_out; }

 private:
  BYTE* m_out;
  BYTE* m_end;
  uint32_t m_buffer = 0;
  int m_count = 0;
  bool m_full = false;
};

inline int BitLength(unsigned v) { return v ? 32 - __builtin_clz(v) : 0; }

void EncodeBlock(const int coef[64], int& lastDc, const EncodeTable& dc, const EncodeTable& ac, BitWriter& w) {
  int diff = coef[0] - lastDc;
  lastDc = coef[0];
  int bits = diff;
  if (diff < 0) {
    diff = -diff;
    --bits;  // negative values go out as value - 1 in their size
  }
  int size = BitLength((unsigned)diff);
  w.Put(dc.code[size], dc.size[size]);
  if (size) w.Put((uint32_t)bits & ((1u << size) - 1), size);

  int run = 0;
  for (int k = 1; k < 64; ++k) {
    int v = coef[kNaturalOrder[k]];
    if (!v) {
      ++run;
      continue;
    }
    while (run > 15) {
      w.Put(ac.code[0xF0], ac.size[0xF0]);
      run -= 16;
    }
    bits = v;
    if (v < 0) {
      v = -v;
      --bits;
    }
    size = BitLength((unsigned)v);
    const int symbol = (run << 4) + size;
    w.Put(ac.code[symbol], ac.size[symbol]);
    w.Put((uint32_t)bits & ((1u << size) - 1), size);
    run = 0;
  }
  if (run > 0) w.Put(ac.code[0], ac.size[0]);
}

// Forward transform and quantisation of one block of level-shifted samples.
void TransformAndQuantise(int block[64], const CJpegCodec::Divisor divisors[64]) {
  ForwardDct(block);
  for (int i = 0; i < 64; ++i) {
    const CJpegCodec::Divisor& d = divisors[i];
    const int v = block[i];
    const uint32_t magnitude = (uint32_t)(v < 0 ? -v : v) + d.half;
    const int q = (int)((magnitude * d.multiplier) >> d.shift);
    block[i] = v < 0 ? -q : q;
  }
}

// ---- [SECTION] Decoder ----

class BitReader {
 public:
  BitReader(const BYTE* data, const BYTE* end) : m_p(data), m_end(end) {}
  // Keeps at least 32 bits ready; past the end of the data the bits are 0.
  void Fill() {
    while (m_count <= 56) {
      const uint64_t byte = m_p < m_end ? *m_p++ : 0;
      m_buffer |= byte << (56 - m_count);
      m_count += 8;
    }
  }
  uint32_t Peek(int n) const { return (uint32_t)(m_buffer >> (64 - n)); }
  void Skip(int n) {
    m_buffer <<= n;
    m_count -= n;
  }
  uint32_t Take(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  int Count() const { return m_count; }

 private:
  const BYTE* m_p;
  const BYTE* m_end;
  uint64_t m_buffer = 0;
  int m_count = 0;
};

int DecodeSymbol(BitReader& r, const DecodeTable& t) {
  if (r.Count() < 32) r.Fill();
  const uint32_t look = r.Peek(8);
  if (t.lookLength[look]) {
    r.Skip(t.lookLength[look]);
    return t.lookSymbol[look];
  }
  int length = 9;
  int32_t code = (int32_t)r.Peek(length);
  while (code > t.maxCode[length]) code = (int32_t)r.Peek(++length);
  if (length > 16) {  // no such code: damaged data
    r.Skip(16);
    return 0;
  }
  r.Skip(length);
  return t.symbols[t.valOffset[length] + code];
}

inline int Extend(uint32_t bits, int size) {
  return bits < (1u << (size - 1)) ? (int)bits - (1 << size) + 1 : (int)bits;
}

// One block: coefficients (natural order) multiplied by their de-quantisers.
void DecodeBlock(BitReader& r, int& lastDc, const DecodeTable& dc, const DecodeTable& ac, const int mult[64],
                 int coef[64]) {
  std::memset(coef, 0, 64 * sizeof(int));
  int size = DecodeSymbol(r, dc);
  if (size) {
    if (r.Count() < 32) r.Fill();
    // Damaged data could walk the predictor far out; valid 8-bit data stays within 11 bits.
    lastDc = std::clamp(lastDc + Extend(r.Take(size), size), -2048, 2047);
  }
  coef[0] = lastDc * mult[0];
  for (int k = 1; k < 64; ++k) {
    const int rs = DecodeSymbol(r, ac);
    const int run = rs >> 4;
    size = rs & 15;
    if (size) {
      k += run;
      if (r.Count() < 32) r.Fill();
      const int natural = kNaturalOrder[k];
      coef[natural] = Extend(r.Take(size), size) * mult[natural];
    } else {
      if (run != 15) break;
      k += 15;
    }
  }
}

inline void WriteU16(BYTE* p, int v) {
  p[0] = (BYTE)(v & 0xFF);
  p[1] = (BYTE)((v >> 8) & 0xFF);
}
inline int ReadU16(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

CJpegCodec::CJpegCodec() {
  for (int component = 0; component < 2; ++component) {
    int quant[64];
    QuantTable(kEncoderQuality, component, quant);
    for (int i = 0; i < 64; ++i) {
      Divisor& d = m_encoder.divisors[component][i];
      d.d = (uint32_t)((quant[i] * kAanScales[i] + (1 << 10)) >> 11);
      if (d.d == 0) d.d = 1;
      d.half = d.d >> 1;
      // Rounding the reciprocal up gives the exact quotient for every value below 2^20.
      int length = 0;
      while ((1u << length) < d.d) ++length;
      d.shift = 20 + length;
      d.multiplier = ((uint64_t(1) << d.shift) + d.d - 1) / d.d;
    }
  }
  std::memset(m_encoder.lastDc, 0, sizeof(m_encoder.lastDc));
  std::memset(m_decoder.lastDc, 0, sizeof(m_decoder.lastDc));
  Tables();
}

void CJpegCodec::SetSize(int width, int height, int bitCount) {
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = bitCount;
}

int CJpegCodec::Init() {
  if (m_nWidth <= 0 || m_nHeight <= 0 || m_nBitCount == 0 || m_nWidth > 0xFFFF || m_nHeight > 0xFFFF) return 0;
  m_nStride = (m_nWidth * 24 + 31) / 32 * 4;
  m_nPictureSize = m_nStride * m_nHeight;
  m_bInit = 1;
  return 1;
}

void CJpegCodec::Close() { m_bInit = 0; }

int CJpegCodec::Encode(const BYTE* picture, int length, BYTE* out, int outCapacity) {
  if (!m_bInit || !picture || !out || length <= 0 || length < m_nPictureSize || outCapacity < kHeaderSize)
    return 0;
  const SharedTables& t = Tables();
  WriteU16(out, m_nWidth);
  WriteU16(out + 2, m_nHeight);
  WriteU16(out + 4, kEncoderQuality);
  std::memset(m_encoder.lastDc, 0, sizeof(m_encoder.lastDc));
  BitWriter writer(out + kHeaderSize, out + outCapacity);

  const int mcuColumns = (m_nWidth + 15) / 16, mcuRows = (m_nHeight + 15) / 16;
  int columns[16];
  int luma[4][64], cb[64], cr[64];
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcuColumns; ++mx) {
      for (int c = 0; c < 16; ++c) columns[c] = std::min(mx * 16 + c, m_nWidth - 1) * 3;
      for (int r = 0; r < 16; ++r) {
        const BYTE* line = picture + (size_t)std::min(my * 16 + r, m_nHeight - 1) * m_nStride;
        int* lumaRow = luma[(r >> 3) * 2] + (r & 7) * 8;
        for (int c = 0; c < 16; ++c) {
          const BYTE* px = line + columns[c];
          const int b = px[0], g = px[1], red = px[2];
          lumaRow[(c >> 3) * 64 + (c & 7)] =
              ((t.rgbToYcc[kRY + red] + t.rgbToYcc[kGY + g] + t.rgbToYcc[kBY + b]) >> kScaleBits) - 128;
          if (!(r & 1) && !(c & 1)) {
            const int at = (r >> 1) * 8 + (c >> 1);
            cb[at] = ((t.rgbToYcc[kRCb + red] + t.rgbToYcc[kGCb + g] + t.rgbToYcc[kBCb + b]) >> kScaleBits) - 128;
            cr[at] = ((t.rgbToYcc[kBCb + red] + t.rgbToYcc[kGCr + g] + t.rgbToYcc[kBCr + b]) >> kScaleBits) - 128;
          }
        }
      }
      for (int i = 0; i < 4; ++i) {
        TransformAndQuantise(luma[i], m_encoder.divisors[0]);
        EncodeBlock(luma[i], m_encoder.lastDc[0], t.encode[0], t.encode[2], writer);
      }
      TransformAndQuantise(cb, m_encoder.divisors[1]);
      EncodeBlock(cb, m_encoder.lastDc[1], t.encode[1], t.encode[3], writer);
      TransformAndQuantise(cr, m_encoder.divisors[1]);
      EncodeBlock(cr, m_encoder.lastDc[2], t.encode[1], t.encode[3], writer);
      if (writer.Full()) return 0;
    }
  }
  writer.Flush();
  if (writer.Full()) return 0;
  return (int)(writer.Position() - out);
}

int CJpegCodec::Decode(const BYTE* frame, int length, BYTE* out) {
  if (!m_bInit || !frame || !out || length < kHeaderSize) return 0;
  const int width = ReadU16(frame), height = ReadU16(frame + 2), quality = ReadU16(frame + 4);
  if (width == 0 || height == 0 || width > m_nWidth || height > m_nHeight) return 0;
  if (quality != m_decoder.quality) {
    for (int component = 0; component < 2; ++component) {
      int quant[64];
      QuantTable(quality, component, quant);
      for (int i = 0; i < 64; ++i)
        m_decoder.multipliers[component][i] = (quant[i] * kAanScales[i] + (1 << 11)) >> 12;
    }
    m_decoder.quality = quality;
  }
  const SharedTables& t = Tables();
  std::memset(m_decoder.lastDc, 0, sizeof(m_decoder.lastDc));
  BitReader reader(frame + kHeaderSize, frame + length);

  const int mcuColumns = (width + 15) / 16, mcuRows = (height + 15) / 16;
  int coef[64];
  uint8_t luma[16 * 16], cb[64], cr[64];
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcuColumns; ++mx) {
      for (int i = 0; i < 4; ++i) {
        DecodeBlock(reader, m_decoder.lastDc[0], t.decode[0], t.decode[2], m_decoder.multipliers[0], coef);
        InverseDct(coef, luma + (i >> 1) * 128 + (i & 1) * 8, 16);
      }
      DecodeBlock(reader, m_decoder.lastDc[1], t.decode[1], t.decode[3], m_decoder.multipliers[1], coef);
      InverseDct(coef, cb, 8);
      DecodeBlock(reader, m_decoder.lastDc[2], t.decode[1], t.decode[3], m_decoder.multipliers[1], coef);
      InverseDct(coef, cr, 8);

      const int rows = std::min(16, height - my * 16), cols = std::min(16, width - mx * 16);
      for (int r = 0; r < rows; ++r) {
        BYTE* px = out + (size_t)(my * 16 + r) * m_nStride + mx * 16 * 3;
        const uint8_t* y = luma + r * 16;
        const uint8_t* cbRow = cb + (r >> 1) * 8;
        const uint8_t* crRow = cr + (r >> 1) * 8;
        for (int c = 0; c < cols; ++c, px += 3) {
          const int l = y[c], u = cbRow[c >> 1], v = crRow[c >> 1];
          px[0] = (BYTE)Clamp255(l + t.cbToB[u]);
          px[1] = (BYTE)Clamp255(l + ((t.cbToG[u] + t.crToG[v]) >> kScaleBits));
          px[2] = (BYTE)Clamp255(l + t.crToR[v]);
        }
      }
    }
  }
  return m_nPictureSize;
}
