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
#include <vector>

namespace {

// ---- [SECTION] Tables ----

// T.81 Annex K.1 and K.2, natural (row-major) order.
const uint8_t kBaseQuant[2][64] = {
    {16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
     69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
     81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99}};

// The AAN method leaves each coefficient scaled by aan(u) * aan(v), aan(0) = 1 and
// aan(k) = cos(k pi / 16) * sqrt(2); these are the products in 14 fraction bits.
const uint16_t kAanScales[64] = {16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692,
                                 26722, 22725, 17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819,
                                 11585, 5906,  19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,  16384,
                                 22725, 21407, 19266, 16384, 12873, 8867,  4520,  12873, 17855, 16819, 15137,
                                 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426, 8867,  6967,  4799,
                                 2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

// Coding position -> natural index. The 16 extra entries keep a run that overshoots position 63 in
// damaged data inside the block.
const uint8_t kNaturalOrder[64 + 16] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
                                        63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Annex K.3 to K.6: the number of codes of each length 1..16, then the symbols in code order.
struct HuffmanDefinition {
  uint8_t counts[16];
  uint8_t symbols[162];
  int symbolCount;
};
const HuffmanDefinition kDcLuminance = {
    {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
const HuffmanDefinition kDcChrominance = {
    {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
const HuffmanDefinition kAcLuminance = {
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
const HuffmanDefinition kAcChrominance = {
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
  int32_t maxCode[18] = {};      // the largest code of each length, -1 when none; [17] ends the walk
  int32_t valOffset[17] = {};    // symbol index of a code of that length = valOffset + code
  uint8_t lookLength[256] = {};  // codes of up to 8 bits by their first 8 bits; 0 = longer
  uint8_t lookSymbol[256] = {};
  const uint8_t* symbols = nullptr;
};

const int kScaleBits = 16;
const int32_t kOneHalf = 1 << (kScaleBits - 1);
constexpr int32_t Fix(double x) { return (int32_t)(x * (1 << kScaleBits) + 0.5); }
const int32_t kCrToR = Fix(1.40200), kCbToB = Fix(1.77200), kCbToG = -Fix(0.34414), kCrToG = -Fix(0.71414);

struct SharedTables {
  EncodeTable encode[4];  // DC luminance, DC chrominance, AC luminance, AC chrominance
  DecodeTable decode[4];
  // For row r of a block and a byte whose bit c says that coefficient (r, c) is not 0: those
  // coefficients' bits at their coding positions.
  uint64_t codingBits[8][256];
};

void BuildCodes(const HuffmanDefinition& definition, EncodeTable& enc, DecodeTable& dec) {
  uint16_t codes[162];
  uint8_t sizes[162];
  int k = 0, code = 0;
  for (int length = 1; length <= 16; ++length) {
    dec.valOffset[length] = k - code;
    for (int i = 0; i < definition.counts[length - 1]; ++i) {
      sizes[k] = (uint8_t)length;
      codes[k++] = (uint16_t)code++;
    }
    dec.maxCode[length] = definition.counts[length - 1] ? code - 1 : -1;
    code <<= 1;
  }
  dec.maxCode[17] = 0x7FFFFFFF;
  dec.symbols = definition.symbols;
  for (int i = 0; i < definition.symbolCount; ++i) {
    enc.code[definition.symbols[i]] = codes[i];
    enc.size[definition.symbols[i]] = sizes[i];
    if (sizes[i] <= 8) {
      const int shift = 8 - sizes[i];
      for (int fill = 0; fill < (1 << shift); ++fill) {
        const int look = (codes[i] << shift) | fill;
        dec.lookLength[look] = sizes[i];
        dec.lookSymbol[look] = definition.symbols[i];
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
  int codingPosition[64];
  for (int k = 0; k < 64; ++k) codingPosition[kNaturalOrder[k]] = k;
  for (int r = 0; r < 8; ++r)
    for (int m = 0; m < 256; ++m) {
      uint64_t bits = 0;
      for (int c = 0; c < 8; ++c)
        if (m >> c & 1) bits |= uint64_t(1) << codingPosition[r * 8 + c];
      t.codingBits[r][m] = bits;
    }
  return t;
}

const SharedTables& Tables() {
  static const SharedTables tables = BuildSharedTables();
  return tables;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The loops over rows and blocks, made also for the x86 processors' wider vector units and picked
// by the processor at load time (same results).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CAMLET_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define CAMLET_VECTOR_CLONES
#endif

// ---- [SECTION] Fast integer transforms ----

// Constants in 8 fraction bits; products are shifted down without rounding.
const int kF0_382683433 = 98, kF0_541196100 = 139, kF0_707106781 = 181, kF1_306562965 = 334;
const int kF1_082392200 = 277, kF1_414213562 = 362, kF1_847759065 = 473, kF2_613125930 = 669;
// The forward transform's values stay far below 2^22, so its products fit 32 bits.
inline int MulForward(int v, int c) { return (v * c) >> 8; }
// The inverse transform takes whatever the data says, so (v * c) >> 8 is formed as v's high part
// times c plus its low byte's share, exact without a 64-bit product.
inline int MulInverse(int v, int c) { return (v >> 8) * c + (((v & 255) * c) >> 8); }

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
  const int z1 = MulForward(tmp12 + tmp13, kF0_707106781);
  d[2 * step] = tmp13 + z1;
  d[6 * step] = tmp13 - z1;

  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const int z5 = MulForward(tmp10 - tmp12, kF0_382683433);
  const int z2 = MulForward(tmp10, kF0_541196100) + z5;
  const int z4 = MulForward(tmp12, kF1_306562965) + z5;
  const int z3 = MulForward(tmp11, kF0_707106781);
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
  const int tmp12 = MulInverse(tmp1 - tmp3, kF1_414213562) - tmp13;
  tmp0 = tmp10 + tmp13;
  tmp3 = tmp10 - tmp13;
  tmp1 = tmp11 + tmp12;
  tmp2 = tmp11 - tmp12;

  const int tmp4 = in[step], tmp5 = in[3 * step], tmp6 = in[5 * step], tmp7 = in[7 * step];
  const int z13 = tmp6 + tmp5, z10 = tmp6 - tmp5;
  const int z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
  const int odd7 = z11 + z13;
  const int odd11 = MulInverse(z11 - z13, kF1_414213562);
  const int z5 = MulInverse(z10 + z12, kF1_847759065);
  const int odd10 = MulInverse(z12, kF1_082392200) - z5;
  const int odd12 = MulInverse(z10, -kF2_613125930) + z5;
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
// Each pass works on all eight columns (then rows) at once, with a transposition between.
CAMLET_VECTOR_CLONES void InverseDct(const int* __restrict coef, uint8_t* __restrict samples, int pitch) {
  int work[64], turned[64], values[64];
  for (int col = 0; col < 8; ++col) InversePass(coef + col, 8, work + col, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) turned[c * 8 + r] = work[r * 8 + c];
  for (int row = 0; row < 8; ++row) InversePass(turned + row, 8, values + row, 8);
  for (int i = 0; i < 8; ++i)
    for (int row = 0; row < 8; ++row) work[row * 8 + i] = values[i * 8 + row];
  for (int row = 0; row < 8; ++row)
    for (int i = 0; i < 8; ++i) samples[row * pitch + i] = (uint8_t)Clamp255((work[row * 8 + i] >> 5) + 128);
}

// ---- [SECTION] Encoder ----

class BitWriter {
 public:
  BitWriter(BYTE* out, BYTE* end) : m_out(out), m_end(end) {}
  // Appends the low `size` bits of bits (size at most 32); whole 32-bit words go out at once.
  void Put(uint32_t bits, int size) {
    m_buffer = (m_buffer << size) | bits;
    m_count += size;
    if (m_count < 32) return;
    m_count -= 32;
    const uint32_t word = (uint32_t)(m_buffer >> m_count);
    if (m_end - m_out >= 4) {
      m_out[0] = (BYTE)(word >> 24);
      m_out[1] = (BYTE)(word >> 16);
      m_out[2] = (BYTE)(word >> 8);
      m_out[3] = (BYTE)word;
      m_out += 4;
      return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) PutByte((BYTE)(word >> shift));
  }
  // The bits still held, the last partial byte padded with 0 bits.
  void Flush() {
    const int bytes = (m_count + 7) / 8;
    const uint64_t padded = m_buffer << (bytes * 8 - m_count);
    for (int i = bytes - 1; i >= 0; --i) PutByte((BYTE)(padded >> (i * 8)));
    m_count = 0;
  }
  bool Full() const { return m_full; }
  BYTE* Position() const { return m_out; }

 private:
  void PutByte(BYTE b) {
    if (m_out == m_end)
      m_full = true;
    else
      *m_out++ = b;
  }
  BYTE* m_out;
  BYTE* m_end;
  uint64_t m_buffer = 0;
  int m_count = 0;
  bool m_full = false;
};

inline int BitLength(unsigned v) { return v ? 32 - __builtin_clz(v) : 0; }

void EncodeBlock(const int coef[64], int& lastDc, const EncodeTable& dc, const EncodeTable& ac,
                 const uint64_t (&codingBits)[8][256], BitWriter& w) {
  int diff = coef[0] - lastDc;
  lastDc = coef[0];
  int bits = diff;
  if (diff < 0) {
    diff = -diff;
    --bits;  // negative values go out as value - 1 in their size
  }
  int size = BitLength((unsigned)diff);
  w.Put(((uint32_t)dc.code[size] << size) | ((uint32_t)bits & ((1u << size) - 1)), dc.size[size] + size);

  // A bit at the coding position of each coefficient that is not 0: the loop below visits only
  // those. Each row's eight 0-or-1 bytes multiplied by 0x0102040810204080 gather into the top byte,
  // bit c from byte c.
  uint8_t isSet[64];
  for (int i = 0; i < 64; ++i) isSet[i] = coef[i] != 0;
  uint64_t nonZero = 0;
  for (int r = 0; r < 8; ++r) {
    uint64_t bytes;
    std::memcpy(&bytes, isSet + r * 8, 8);
    nonZero |= codingBits[r][(bytes * 0x0102040810204080ull) >> 56];
  }
  nonZero &= ~uint64_t(1);  // the DC coefficient went above
  int last = 0;
  while (nonZero) {
    const int k = __builtin_ctzll(nonZero);
    nonZero &= nonZero - 1;
    int run = k - last - 1;
    last = k;
    while (run > 15) {
      w.Put(ac.code[0xF0], ac.size[0xF0]);
      run -= 16;
    }
    int v = coef[kNaturalOrder[k]];
    bits = v;
    if (v < 0) {
      v = -v;
      --bits;
    }
    size = BitLength((unsigned)v);
    const int symbol = (run << 4) + size;
    w.Put(((uint32_t)ac.code[symbol] << size) | ((uint32_t)bits & ((1u << size) - 1)),
          ac.size[symbol] + size);
  }
  if (last != 63) w.Put(ac.code[0], ac.size[0]);
}

// Forward transform and quantisation of one block of level-shifted samples.
CAMLET_VECTOR_CLONES void TransformAndQuantise(int block[64], const uint32_t half[64],
                                               const uint32_t multiplier[64]) {
  ForwardDct(block);
  for (int i = 0; i < 64; ++i) {
    const int v = block[i];
    const uint32_t magnitude = (uint32_t)(v < 0 ? -v : v) + half[i];
    const int q = (int)(((uint64_t)magnitude * multiplier[i]) >> CJpegCodec::kDivisorShift);
    block[i] = v < 0 ? -q : q;
  }
}

// The colour conversion of one row of the picture, level-shifted: the luminance of its first
// `count` pixels, and the chrominance of every second pixel (from the first) for `chromaCount`.
const int32_t kYR = Fix(0.29900), kYG = Fix(0.58700), kYB = Fix(0.11400);
const int32_t kCbR = -Fix(0.16874), kCbG = -Fix(0.33126), kCbB = Fix(0.50000);
const int32_t kCrR = Fix(0.50000), kCrG = -Fix(0.41869), kCrB = -Fix(0.08131);
// Just under one half, so that the largest chrominance rounds to 255 and not 256.
const int32_t kChromaRound = kOneHalf - 1;

CAMLET_VECTOR_CLONES void LumaRow(const BYTE* __restrict px, int count, int* __restrict out) {
  for (int x = 0; x < count; ++x)
    out[x] = ((kYR * px[3 * x + 2] + kYG * px[3 * x + 1] + kYB * px[3 * x] + kOneHalf) >> kScaleBits) - 128;
}
CAMLET_VECTOR_CLONES void ChromaRow(const BYTE* __restrict px, int count, int* __restrict cb,
                                    int* __restrict cr) {
  for (int x = 0; x < count; ++x) {
    const int b = px[6 * x], g = px[6 * x + 1], r = px[6 * x + 2];
    cb[x] = (kCbR * r + kCbG * g + kCbB * b + kChromaRound) >> kScaleBits;
    cr[x] = (kCrR * r + kCrG * g + kCrB * b + kChromaRound) >> kScaleBits;
  }
}

// An 8 x 8 block out of a plane of rows of `pitch` values.
inline void TakeBlock(const int* plane, int pitch, int block[64]) {
  for (int r = 0; r < 8; ++r) std::memcpy(block + r * 8, plane + r * pitch, 8 * sizeof(int));
}

// ---- [SECTION] Decoder ----

class BitReader {
 public:
  BitReader(const BYTE* data, const BYTE* end) : m_p(data), m_end(end) {}
  // Keeps at least 32 bits ready; past the end of the data the bits are 0. With 8 bytes left it
  // takes them at once: the bits below the count are then the stream's next ones, which a later
  // fill puts in the same places again.
  void Fill() {
    if (m_end - m_p >= 8) {
      uint64_t word;
      std::memcpy(&word, m_p, 8);
      m_buffer |= __builtin_bswap64(word) >> m_count;
      m_p += (63 - m_count) >> 3;
      m_count |= 56;
      return;
    }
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

// What a row of chrominance adds to the luminance of blue, green and red, for both pixels of each
// sample (2 x pairs values each).
CAMLET_VECTOR_CLONES void ChromaTerms(const uint8_t* __restrict cb, const uint8_t* __restrict cr, int pairs,
                                      int16_t* __restrict blue, int16_t* __restrict green,
                                      int16_t* __restrict red) {
  for (int j = 0; j < pairs; ++j) {
    const int u = cb[j] - 128, v = cr[j] - 128;
    const int b = (kCbToB * u + kOneHalf) >> kScaleBits;
    const int g = (kCbToG * u + kCrToG * v + kOneHalf) >> kScaleBits;
    const int r = (kCrToR * v + kOneHalf) >> kScaleBits;
    blue[2 * j] = blue[2 * j + 1] = (int16_t)b;
    green[2 * j] = green[2 * j + 1] = (int16_t)g;
    red[2 * j] = red[2 * j + 1] = (int16_t)r;
  }
}

// One row of pixels from its luminance and its chrominance terms.
CAMLET_VECTOR_CLONES void ColourRow(const uint8_t* __restrict y, const int16_t* __restrict blue,
                                    const int16_t* __restrict green, const int16_t* __restrict red, int count,
                                    BYTE* __restrict px) {
  for (int x = 0; x < count; ++x) {
    const int l = y[x];
    px[3 * x] = (BYTE)Clamp255(l + blue[x]);
    px[3 * x + 1] = (BYTE)Clamp255(l + green[x]);
    px[3 * x + 2] = (BYTE)Clamp255(l + red[x]);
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
      // d < 2^12, so rounding the reciprocal up gives the exact quotient below 2^19; the
      // transform's magnitudes stay under 2^15.
      const uint32_t d = std::max<uint32_t>(1, (uint32_t)((quant[i] * kAanScales[i] + (1 << 10)) >> 11));
      m_encoder.half[component][i] = d >> 1;
      m_encoder.multiplier[component][i] = (uint32_t)(((uint64_t(1) << kDivisorShift) + d - 1) / d);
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
  if (m_nWidth <= 0 || m_nHeight <= 0 || m_nBitCount == 0 || m_nWidth > 0xFFFF || m_nHeight > 0xFFFF)
    return 0;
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

  // One row of MCUs at a time: its 16 rows of luminance and 8 of chrominance, the picture's last
  // column and row repeated to the MCUs' edge.
  const int mcuColumns = (m_nWidth + 15) / 16, mcuRows = (m_nHeight + 15) / 16;
  const int lumaPitch = mcuColumns * 16, chromaPitch = mcuColumns * 8;
  std::vector<int> planes((size_t)lumaPitch * 16 + (size_t)chromaPitch * 16);
  int* const luma = planes.data();
  int* const cbPlane = luma + lumaPitch * 16;
  int* const crPlane = cbPlane + chromaPitch * 8;
  const int chromaColumns = (m_nWidth + 1) / 2;  // those at even columns of the picture
  int block[64];
  for (int my = 0; my < mcuRows; ++my) {
    for (int r = 0; r < 16; ++r) {
      const BYTE* line = picture + (size_t)std::min(my * 16 + r, m_nHeight - 1) * m_nStride;
      int* y = luma + r * lumaPitch;
      LumaRow(line, m_nWidth, y);
      std::fill(y + m_nWidth, y + lumaPitch, y[m_nWidth - 1]);
      if (r & 1) continue;
      int* cb = cbPlane + (r / 2) * chromaPitch;
      int* cr = crPlane + (r / 2) * chromaPitch;
      ChromaRow(line, chromaColumns, cb, cr);
      if (chromaColumns < chromaPitch) {
        int lastCb, lastCr;  // of the last column, which is odd for an even width
        ChromaRow(line + (m_nWidth - 1) * 3, 1, &lastCb, &lastCr);
        std::fill(cb + chromaColumns, cb + chromaPitch, lastCb);
        std::fill(cr + chromaColumns, cr + chromaPitch, lastCr);
      }
    }
    for (int mx = 0; mx < mcuColumns; ++mx) {
      for (int i = 0; i < 4; ++i) {
        TakeBlock(luma + (i >> 1) * 8 * lumaPitch + mx * 16 + (i & 1) * 8, lumaPitch, block);
        TransformAndQuantise(block, m_encoder.half[0], m_encoder.multiplier[0]);
        EncodeBlock(block, m_encoder.lastDc[0], t.encode[0], t.encode[2], t.codingBits, writer);
      }
      TakeBlock(cbPlane + mx * 8, chromaPitch, block);
      TransformAndQuantise(block, m_encoder.half[1], m_encoder.multiplier[1]);
      EncodeBlock(block, m_encoder.lastDc[1], t.encode[1], t.encode[3], t.codingBits, writer);
      TakeBlock(crPlane + mx * 8, chromaPitch, block);
      TransformAndQuantise(block, m_encoder.half[1], m_encoder.multiplier[1]);
      EncodeBlock(block, m_encoder.lastDc[2], t.encode[1], t.encode[3], t.codingBits, writer);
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

  // One row of MCUs at a time into planes of 16 rows of luminance and 8 of chrominance, then its
  // rows of pixels out of them.
  const int mcuColumns = (width + 15) / 16, mcuRows = (height + 15) / 16;
  const int lumaPitch = mcuColumns * 16, chromaPitch = mcuColumns * 8;
  std::vector<uint8_t> planes((size_t)lumaPitch * 16 + (size_t)chromaPitch * 16);
  uint8_t* const luma = planes.data();
  uint8_t* const cbPlane = luma + lumaPitch * 16;
  uint8_t* const crPlane = cbPlane + chromaPitch * 8;
  std::vector<int16_t> terms((size_t)lumaPitch * 3);
  int16_t* const blue = terms.data();
  int16_t* const green = blue + lumaPitch;
  int16_t* const red = green + lumaPitch;
  int coef[64];
  for (int my = 0; my < mcuRows; ++my) {
    for (int mx = 0; mx < mcuColumns; ++mx) {
      for (int i = 0; i < 4; ++i) {
        DecodeBlock(reader, m_decoder.lastDc[0], t.decode[0], t.decode[2], m_decoder.multipliers[0], coef);
        InverseDct(coef, luma + (i >> 1) * 8 * lumaPitch + mx * 16 + (i & 1) * 8, lumaPitch);
      }
      DecodeBlock(reader, m_decoder.lastDc[1], t.decode[1], t.decode[3], m_decoder.multipliers[1], coef);
      InverseDct(coef, cbPlane + mx * 8, chromaPitch);
      DecodeBlock(reader, m_decoder.lastDc[2], t.decode[1], t.decode[3], m_decoder.multipliers[1], coef);
      InverseDct(coef, crPlane + mx * 8, chromaPitch);
    }
    const int rows = std::min(16, height - my * 16);
    for (int r = 0; r < rows; ++r) {
      if (!(r & 1))
        ChromaTerms(cbPlane + (r >> 1) * chromaPitch, crPlane + (r >> 1) * chromaPitch, (width + 1) / 2, blue,
                    green, red);
      ColourRow(luma + r * lumaPitch, blue, green, red, width, out + (size_t)(my * 16 + r) * m_nStride);
    }
  }
  return m_nPictureSize;
}
