// Vector kernels of the window's linear part; see GreyRamp.h.
#include "GreyRamp.h"

#if defined(__x86_64__)
// GCC 12 warns inside its own AVX-512 headers (their "undefined" source operands).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
// Switches on the vector kernels and the run-time choice between them; without it Tail does all
// the work.
#define RADIX_RAMP_X86 1
#endif

namespace radix {
namespace {

template <typename T>
int32_t Value(const void* in, size_t i) {
  return int32_t(static_cast<const T*>(in)[i]);
}

// One value the way the vector lanes compute it: the same single-precision operations in the
// same order, so lanes and the scalar ends agree.
inline uint8_t One(const GreyRamp& r, int32_t v) {
  // The origin is taken off in integers, before the conversion, so large stored values lose no
  // digits to single precision. With origin 40, slope 0.639 and offset 128.32, v = 140 gives
  // 192.22, so 192.
  float y = float(v - r.origin) * r.slope;
  y = y + r.offset;
  // Written so that a NaN turns into 0, as the vector maximum does with its operands in this
  // order.
  y = y > 0.f ? y : 0.f;
  y = y < 255.f ? y : 255.f;
  // The cast truncates because the rounding half is already in the offset. XOR with 0xFF equals
  // 255 - y: 192 becomes 63.
  return uint8_t(int32_t(y)) ^ r.flip;
}

// Serves as the whole scalar kernel and also finishes what the vector loops leave over; an empty
// range writes nothing.
size_t Tail(const GreyRamp& r, RampInput kind, const void* in, uint8_t* out, size_t i, size_t end) {
  for (; i < end; ++i) {
    const int32_t v = kind == RampInput::Int16    ? Value<int16_t>(in, i)
                      : kind == RampInput::Uint16 ? Value<uint16_t>(in, i)
                                                  : Value<int32_t>(in, i);
    out[i] = One(r, v);
  }
  return i;
}

#ifdef RADIX_RAMP_X86

// Four 32-bit values to grey levels in 32-bit lanes.
inline __m128i Grey4(__m128i v, __m128i origin, __m128 slope, __m128 offset) {
  __m128 y = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(v, origin)), slope);
  y = _mm_add_ps(y, offset);
  // The operand order matters: the maximum returns its second operand when y is NaN, here 0. The
  // clamp comes before the conversion, which could not represent very large values.
  y = _mm_min_ps(_mm_max_ps(y, _mm_setzero_ps()), _mm_set1_ps(255.f));
  return _mm_cvttps_epi32(y);
}

template <RampInput kind>
void Sse2(const GreyRamp& r, const void* in, uint8_t* out, size_t begin, size_t end) {
  const __m128i origin = _mm_set1_epi32(r.origin), flip = _mm_set1_epi8(char(r.flip));
  const __m128 slope = _mm_set1_ps(r.slope), offset = _mm_set1_ps(r.offset);
  size_t i = begin;
  for (; i + 16 <= end; i += 16) {
    __m128i q[4];
    // Whatever the input type, q ends up with sixteen 32-bit values in order, so the steps after
    // it are shared.
    if constexpr (kind == RampInput::Int32) {
      for (int k = 0; k < 4; ++k)
        q[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const int32_t*>(in) + i + 4 * k));
    } else {
      // Signed samples are loaded through this pointer too; the bits are the same, and the
      // widening below decides about the sign.
      const auto* p = static_cast<const uint16_t*>(in) + i;
      for (int k = 0; k < 2; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k));
        if (kind == RampInput::Int16) {
          // Unpacking v with itself puts the sample in the upper half of its lane, and the
          // arithmetic shift brings it down with its sign: FFFE becomes FFFEFFFE, then -2. The
          // unsigned branch fills with zeros instead and gets 65534.
          q[2 * k] = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
          q[2 * k + 1] = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        } else {
          q[2 * k] = _mm_unpacklo_epi16(v, _mm_setzero_si128());
          q[2 * k + 1] = _mm_unpackhi_epi16(v, _mm_setzero_si128());
        }
      }
    }
    for (__m128i& v : q) v = Grey4(v, origin, slope, offset);
    // The levels are already 0 to 255, so neither pack saturates and the order of the sixteen
    // values is kept.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(bytes, flip));
  }
  Tail(r, kind, in, out, i, end);
}

// The target attribute compiles this for AVX2 even if the rest of the build does not assume it. It
// may therefore run only after Has has confirmed the processor, as must Avx2 below.
__attribute__((target("avx2"))) inline __m256i Grey8(__m256i v, __m256i origin, __m256 slope, __m256 offset) {
  __m256 y = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(v, origin)), slope);
  y = _mm256_add_ps(y, offset);
  y = _mm256_min_ps(_mm256_max_ps(y, _mm256_setzero_ps()), _mm256_set1_ps(255.f));
  return _mm256_cvttps_epi32(y);
}

template <RampInput kind>
__attribute__((target("avx2"))) void Avx2(const GreyRamp& r, const void* in, uint8_t* out, size_t begin,
                                          size_t end) {
  const __m256i origin = _mm256_set1_epi32(r.origin);
  const __m128i flip = _mm_set1_epi8(char(r.flip));
  const __m256 slope = _mm256_set1_ps(r.slope), offset = _mm256_set1_ps(r.offset);
  size_t i = begin;
  for (; i + 32 <= end; i += 32) {
    __m256i q[4];
    if constexpr (kind == RampInput::Int32) {
      for (int k = 0; k < 4; ++k)
        q[k] =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(static_cast<const int32_t*>(in) + i + 8 * k));
    } else {
      const auto* p = static_cast<const uint16_t*>(in) + i;
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * k));
        // These conversions widen eight samples over the full register in order, so the lanes need
        // no repair before the packs.
        q[k] = kind == RampInput::Int16 ? _mm256_cvtepi16_epi32(v) : _mm256_cvtepu16_epi32(v);
      }
    }
    for (__m256i& v : q) v = Grey8(v, origin, slope, offset);
    // The packs work within 128-bit lanes: words come out as 0-3 8-11 4-7 12-15, put right by
    // the permute, then bytes as 0-7 16-23 8-15 24-31, put right by the second.
    const __m256i words0 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);
    // 0xD8 picks the 64-bit quarters in the order 0, 2, 1, 3, that is, it swaps the middle two.
    const __m256i words1 = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[2], q[3]), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words0, words1), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_xor_si256(bytes, _mm256_broadcastsi128_si256(flip)));
  }
  // The rest goes down in steps: of 55 values 32 are done here, 16 in Sse2 and 7 in Tail.
  Sse2<kind>(r, in, out, i, end);
}

// 16 lanes a register, packed to bytes with saturation in one step.
template <RampInput kind>
__attribute__((target("avx512f,avx512bw"))) void Avx512(const GreyRamp& r, const void* in, uint8_t* out,
                                                        size_t begin, size_t end) {
  const __m512i origin = _mm512_set1_epi32(r.origin);
  const __m512 slope = _mm512_set1_ps(r.slope), offset = _mm512_set1_ps(r.offset);
  const __m512 top = _mm512_set1_ps(255.f), zero = _mm512_setzero_ps();
  const __m128i flip = _mm_set1_epi8(char(r.flip));
  size_t i = begin;
  // Two registers of sixteen per turn, each storing its own sixteen bytes; up to 31 values are
  // left for Sse2.
  for (; i + 32 <= end; i += 32) {
    for (int k = 0; k < 2; ++k) {
      __m512i v;
      if constexpr (kind == RampInput::Int32) {
        v = _mm512_loadu_si512(static_cast<const int32_t*>(in) + i + 16 * k);
      } else {
        const __m256i w = _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(static_cast<const uint16_t*>(in) + i + 16 * k));
        v = kind == RampInput::Int16 ? _mm512_cvtepi16_epi32(w) : _mm512_cvtepu16_epi32(w);
      }
      __m512 y = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_sub_epi32(v, origin)), slope);
      y = _mm512_add_ps(y, offset);
      // The clamp has to stand before the narrowing below, which keeps just the low byte of each
      // lane: an unclamped 256 would come out as 0. That narrowing also keeps the lane order, so
      // no permute is needed.
      y = _mm512_min_ps(_mm512_max_ps(y, zero), top);
      const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(y));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * k), _mm_xor_si128(bytes, flip));
    }
  }
  Sse2<kind>(r, in, out, i, end);
}

bool Has(RampKernel k) {
  switch (k) {
    case RampKernel::Avx512:
      // Both features are asked for because the kernel is compiled for both; a processor may have
      // the first without the second.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case RampKernel::Avx2:
      return __builtin_cpu_supports("avx2");
    default:
      // Sse2 and Scalar need no test, as SSE2 belongs to every x86-64 processor.
      return true;
  }
}

RampKernel Best() {
  // Worked out on the first call and kept; the initialisation of a local static is thread-safe, so
  // parallel callers may arrive together.
  static const RampKernel best = Has(RampKernel::Avx512) ? RampKernel::Avx512
                                 : Has(RampKernel::Avx2) ? RampKernel::Avx2
                                                         : RampKernel::Sse2;
  return best;
}

template <RampInput kind>
void Run(RampKernel k, const GreyRamp& r, const void* in, uint8_t* out, size_t begin, size_t end) {
  switch (k) {
    case RampKernel::Avx512:
      return Avx512<kind>(r, in, out, begin, end);
    case RampKernel::Avx2:
      return Avx2<kind>(r, in, out, begin, end);
    case RampKernel::Sse2:
      return Sse2<kind>(r, in, out, begin, end);
    case RampKernel::Scalar:
      Tail(r, kind, in, out, begin, end);
      return;
  }
}

// Turns the run-time kind into a template argument, so the vector loops are compiled separately
// for each input type and need not test it per block.
void RunAny(RampKernel k, const GreyRamp& r, RampInput kind, const void* in, uint8_t* out, size_t begin,
            size_t end) {
  switch (kind) {
    case RampInput::Int16:
      return Run<RampInput::Int16>(k, r, in, out, begin, end);
    case RampInput::Uint16:
      return Run<RampInput::Uint16>(k, r, in, out, begin, end);
    case RampInput::Int32:
      return Run<RampInput::Int32>(k, r, in, out, begin, end);
  }
}

#endif

}  // namespace

bool GreyRampAvailable() {
#ifdef RADIX_RAMP_X86
  return true;
#else
  // PrepareRamp then keeps to the table, although GreyRampApply would still work through the
  // scalar code.
  return false;
#endif
}

// `in` and `out` point at element 0, not at `begin`, and both are indexed alike. Threads can
// therefore share the pointers and take separate ranges, as GreyLut::Apply does.
void GreyRampApply(const GreyRamp& ramp, RampInput kind, const void* in, uint8_t* out, size_t begin,
                   size_t end) {
#ifdef RADIX_RAMP_X86
  RunAny(Best(), ramp, kind, in, out, begin, end);
#else
  Tail(ramp, kind, in, out, begin, end);
#endif
}

bool GreyRampApplyWith(RampKernel kernel, const GreyRamp& ramp, RampInput kind, const void* in, uint8_t* out,
                       size_t begin, size_t end) {
#ifdef RADIX_RAMP_X86
  // A kernel the processor lacks is refused before anything is written, so `out` stays as it was.
  if (!Has(kernel)) return false;
  RunAny(kernel, ramp, kind, in, out, begin, end);
  return true;
#else
  if (kernel != RampKernel::Scalar) return false;
  Tail(ramp, kind, in, out, begin, end);
  return true;
#endif
}

}  // namespace radix
