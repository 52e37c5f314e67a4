// Device contexts on a gdi::Surface, for the window layer's painting.
#pragma once

#include <gdi/Surface.h>

namespace gdi {

// A DC drawing on `surface` whose device (0, 0) is originInSurface, clipped to clipInSurface
// (surface pixels). It answers 96 dpi. Release it with ReleaseSurfaceDC or DeleteDC; a DC whose
// surface has been destroyed draws nothing.
HDC CreateSurfaceDC(Surface* surface, POINT originInSurface, const RECT& clipInSurface);
BOOL ReleaseSurfaceDC(HDC hdc);
// The surface a DC from CreateSurfaceDC draws on, or null (also once the surface is gone).
Surface* SurfaceOf(HDC hdc);

// The size screen DCs report (HORZRES/VERTRES), 1920 x 1080 unless changed.
SIZE ScreenSize();
void SetScreenSize(SIZE size);

}  // namespace gdi
