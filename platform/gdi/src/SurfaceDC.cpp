/*
 * Makes DCs that draw on a caller's Surface and keeps the process-wide screen size. A DC does not
 * own its surface, which may be destroyed first, so SurfaceOf checks IsAlive before returning the
 * pointer.
 */
#include "DcState.h"

#include <gdi/GdiApi.h>
#include <gdi/SurfaceDC.h>

#include <atomic>

namespace gdi {

namespace {
std::atomic<int> g_screenW{1920}, g_screenH{1080};
}

SIZE ScreenSize() { return SIZE{g_screenW.load(), g_screenH.load()}; }

void SetScreenSize(SIZE size) {
  // A side of zero or less keeps its old value. The sides are stored separately, not as one atomic
  // pair.
  if (size.cx > 0) g_screenW = size.cx;
  if (size.cy > 0) g_screenH = size.cy;
}

HDC CreateSurfaceDC(Surface* surface, POINT originInSurface, const RECT& clipInSurface) {
  if (!surface) return nullptr;
  auto dc = std::make_unique<DcObject>();
  dc->dcKind = DcKind::Surface;
  dc->surface = surface;
  dc->origin = originInSurface;
  dc->surfaceClip = clipInSurface;
  dc->width = surface->Width();
  dc->height = surface->Height();
  return NewDc(std::move(dc));
}

BOOL ReleaseSurfaceDC(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || dc->dcKind != DcKind::Surface) return FALSE;
  return DeleteDC(hdc);
}

Surface* SurfaceOf(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  return dc && dc->dcKind == DcKind::Surface && Surface::IsAlive(dc->surface) ? dc->surface : nullptr;
}

}  // namespace gdi
