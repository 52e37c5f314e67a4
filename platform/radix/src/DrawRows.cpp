// Row kernels of the drawing; see DrawRows.h.
#include "DrawRows.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
// Guards both the vector kernels and every branch that calls them, so a build without SSE2 holds
// the scalar code alone.
#define RADIX_ROWS_SSE2 1
#endif

namespace radix {
namespace {

// Atomic, so a thread may read the path while another sets it; the reader gets the old or the new
// value.
std::atomic<DrawPath> g_path{DrawPath::Rows};

// Starts at `from` so that a vector kernel can hand over the pixels left after its last full
// block; from == n does nothing. With a = 100, b = 200, w = 64: (100 * 192 + 200 * 64 + 128) >> 8
// = 125.
void BlendBytesScalar(const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* out, size_t from, size_t n) {
  for (size_t i = from; i < n; ++i) out[i] = uint8_t(Mix(a[i], b[i], w));
}

void BlendGreyPixelsScalar(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t* out, size_t from,
                           size_t n) {
  // The multiplication copies the grey into the three low bytes: 0x7D gives 0x007D7D7D, then
  // 0xFF7D7D7D with the opaque top byte. A blend is at most 255, so nothing carries into that
  // byte.
  for (size_t i = from; i < n; ++i) out[i] = 0xFF000000u | 0x010101u * Mix(a[i], b[i], w);
}

void BlendPairsScalar(const uint8_t* s, const int32_t* c, const uint16_t* w, uint8_t* out, size_t from,
                      size_t n) {
  // The neighbour is read even where w[i] is 0, so c[i] + 1 must be a valid index for a pixel on
  // the right edge too.
  for (size_t i = from; i < n; ++i) out[i] = uint8_t(Mix(s[c[i]], s[c[i] + 1], w[i]));
}

#ifdef RADIX_ROWS_SSE2

// Sixteen blends in 16-bit lanes: a * (256 - w) + b * w + 128 is at most 255 * 256 + 128, which
// 16 bits hold, so the lanes neither overflow nor round otherwise than the scalar code.
inline __m128i Blend16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  // The shift must be the logical one: a sum such as 255 * 256 + 128 = 65408 has its top bit set,
  // and an arithmetic shift would take it for negative.
  const __m128i lo =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
                                   half),
                     8);
  const __m128i hi =
      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
                                   half),
                     8);
  // Both halves hold values up to 255, so the pack does not saturate, and it restores the byte
  // order that the unpacking split.
  return _mm_packus_epi16(lo, hi);
}

void BlendBytesSse2(const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* out, size_t n) {
  const __m128i wa = _mm_set1_epi16(short(256 - w)), wb = _mm_set1_epi16(short(w));
  size_t i = 0;
  // Written as i + 16 <= n because n - 16 would wrap round for short rows. For n = 37 two turns do
  // 32 bytes and the scalar call below does the last 5.
  for (; i + 16 <= n; i += 16) {
    const __m128i g = Blend16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), wa, wb);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), g);
  }
  BlendBytesScalar(a, b, w, out, i, n);
}

void BlendGreyPixelsSse2(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t* out, size_t n) {
  const __m128i wa = _mm_set1_epi16(short(256 - w)), wb = _mm_set1_epi16(short(w));
  const __m128i opaque = _mm_set1_epi8(char(0xFF));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i g = Blend16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), wa, wb);
    // Bytes g g g FF of each pixel: (g, g) and (g, FF) pairs interleaved.
    const __m128i gg0 = _mm_unpacklo_epi8(g, g), gg1 = _mm_unpackhi_epi8(g, g);
    const __m128i ga0 = _mm_unpacklo_epi8(g, opaque), ga1 = _mm_unpackhi_epi8(g, opaque);
    auto* d = reinterpret_cast<__m128i*>(out + i);
    // Interleaving the (g, g) with the (g, FF) pairs gives g g g FF in memory, which a
    // little-endian load reads as 0xFFgggggg, the scalar result. The four stores take the pixels
    // in order, four at a time.
    _mm_storeu_si128(d, _mm_unpacklo_epi16(gg0, ga0));
    _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(gg0, ga0));
    _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(gg1, ga1));
    _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(gg1, ga1));
  }
  BlendGreyPixelsScalar(a, b, w, out, i, n);
}

// Eight pixels at a time: each pair of neighbours comes in one 16-bit load, and the multiply-add
// of 16-bit lanes forms a * (256 - w) + b * w for four pixels per instruction.
void BlendPairsSse2(const uint8_t* s, const int32_t* c, const uint16_t* w, uint8_t* out, size_t n) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), half = _mm_set1_epi32(128);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint16_t pair[8];
    // memcpy because s + c[i] may be an odd address. The low byte of the pair is the sample
    // itself, the high byte its right-hand neighbour.
    for (int k = 0; k < 8; ++k) std::memcpy(&pair[k], s + c[i + size_t(k)], 2);
    const __m128i ab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
    const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    // Holds for weights of 0 to 256; a larger one would make the first weight negative.
    const __m128i wa = _mm_sub_epi16(full, wb);
    // Samples and weights are interleaved alike, (s, neighbour) against (256 - w, w), so one
    // multiply-add sums both products of a pixel. The sums are 32 bits wide and cannot overflow.
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), _mm_unpacklo_epi16(wa, wb));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(ab, zero), _mm_unpackhi_epi16(wa, wb));
    const __m128i g = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(lo, half), 8),
                                      _mm_srli_epi32(_mm_add_epi32(hi, half), 8));
    // Stores just the low eight bytes, since the upper half of the pack is zeros; a full store
    // would write past the block.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(g, zero));
  }
  BlendPairsScalar(s, c, w, out, i, n);
}

#endif

}  // namespace

bool RowKernelAvailable(RowKernel kernel) {
#ifdef RADIX_ROWS_SSE2
  (void)kernel;
  // Decided when compiling: if the compiler may use SSE2 here, the whole program already needs a
  // processor that has it, so nothing is asked at run time.
  return true;
#else
  return kernel == RowKernel::Scalar;
#endif
}

RowKernel BestRowKernel() {
#ifdef RADIX_ROWS_SSE2
  return RowKernel::Sse2;
#else
  return RowKernel::Scalar;
#endif
}

void BlendBytes(RowKernel kernel, const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* out, size_t n) {
#ifdef RADIX_ROWS_SSE2
  // Without SSE2 in the build a request for Sse2 falls through to the scalar code instead of
  // failing. BlendGreyPixels and BlendPairs do the same.
  if (kernel == RowKernel::Sse2) return BlendBytesSse2(a, b, w, out, n);
#endif
  (void)kernel;
  BlendBytesScalar(a, b, w, out, 0, n);
}

void BlendGreyPixels(RowKernel kernel, const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t* out,
                     size_t n) {
#ifdef RADIX_ROWS_SSE2
  if (kernel == RowKernel::Sse2) return BlendGreyPixelsSse2(a, b, w, out, n);
#endif
  (void)kernel;
  BlendGreyPixelsScalar(a, b, w, out, 0, n);
}

void BlendPairs(RowKernel kernel, const uint8_t* s, const int32_t* c, const uint16_t* w, uint8_t* out,
                size_t n) {
#ifdef RADIX_ROWS_SSE2
  if (kernel == RowKernel::Sse2) return BlendPairsSse2(s, c, w, out, n);
#endif
  (void)kernel;
  BlendPairsScalar(s, c, w, out, 0, n);
}

void SetDrawPath(DrawPath path) { g_path = path; }
DrawPath CurrentDrawPath() { return g_path.load(); }

}  // namespace radix
