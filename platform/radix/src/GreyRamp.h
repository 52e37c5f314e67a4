// The linear part of a window as arithmetic on 16-bit stored values, several pixels at a time:
// grey = clamp(trunc(float(v - origin) * slope + offset), 0, 255), then XOR with flip. Used only
// where it reproduces the window table for every value of the frame's range (checked by running
// the same kernel over that range), so the pixels are those of the table.
#pragma once

#include <radix/PixelCore.h>

#include <cstddef>
#include <cstdint>

namespace radix {

// True when the processor runs a vector kernel (SSE2 everywhere on x86-64, AVX2 where present);
// elsewhere callers keep to the table.
bool GreyRampAvailable();

// Grey levels of n values into out. The values of [begin, end) of `in` are int16_t, uint16_t or
// int32_t by `kind`; int32_t values must lie within +-2^24 of origin.
enum class RampInput { Int16, Uint16, Int32 };
void GreyRampApply(const GreyRamp& ramp, RampInput kind, const void* in, uint8_t* out, size_t begin,
                   size_t end);

// One kernel by name, to check the kernels against each other; false (nothing written) when the
// processor lacks it.
enum class RampKernel { Scalar, Sse2, Avx2, Avx512 };
bool GreyRampApplyWith(RampKernel kernel, const GreyRamp& ramp, RampInput kind, const void* in, uint8_t* out,
                       size_t begin, size_t end);

}  // namespace radix
