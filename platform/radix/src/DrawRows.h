// The row kernels of the drawing, several pixels at a time where the processor has vectors
// (SSE2 on x86-64), and the choice between the two ways ShowImage draws: row by row through these
// kernels (the default) or each pixel on its own (the reference the rows must equal).
#pragma once

#include <cstddef>
#include <cstdint>

namespace radix {

// Blend of two samples by the weight w of the second (0..256), as the drawing rounds it.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w + 128) >> 8; }

enum class RowKernel { Scalar, Sse2 };

// True when the processor runs the kernel (Scalar always).
bool RowKernelAvailable(RowKernel kernel);

// out[i] = Mix(a[i], b[i], w) for n bytes.
void BlendBytes(RowKernel kernel, const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* out, size_t n);
// out[i] = opaque grey pixel (0xFF, g, g, g) of Mix(a[i], b[i], w) for n pixels.
void BlendGreyPixels(RowKernel kernel, const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t* out,
                     size_t n);

// out[i] = Mix(s[c[i]], s[c[i] + 1], w[i]) for n bytes: each blended with its right-hand
// neighbour (which must be there to read).
void BlendPairs(RowKernel kernel, const uint8_t* s, const int32_t* c, const uint16_t* w, uint8_t* out,
                size_t n);

// The kernels ShowImage uses: the fastest the processor runs.
RowKernel BestRowKernel();

// How ShowImage draws a smoothed or colour picture: PerPixel blends each pixel from its four
// source samples on its own, Rows blends source rows once and then output rows from them.
// Both give the same pixels; PerPixel is there to check that. Process-wide, for tests.
enum class DrawPath { Rows, PerPixel };
void SetDrawPath(DrawPath path);
DrawPath CurrentDrawPath();

}  // namespace radix
