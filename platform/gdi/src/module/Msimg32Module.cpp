// The library that programs load as "msimg32.dll" for its "GradientFill". The drawing itself is
// the layer's own GradientFill, found in the program that loads this library: the program links
// this library, so the linker keeps that function and exports it for us.
#include <gdi/GdiApi.h>

extern "C" __attribute__((visibility("default"))) BOOL Msimg32GradientFill(
    HDC hdc, const TRIVERTEX* vertices, ULONG count, const void* rects, ULONG rectCount,
    ULONG mode) __asm__("GradientFill");

BOOL Msimg32GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG count, const void* rects, ULONG rectCount,
                         ULONG mode) {
  return ::GradientFill(hdc, vertices, count, rects, rectCount, mode);
}
