// Puts a Raster on a device context through the gdi layer's DIB functions.
#pragma once

#include <base/WinTypes.h>

#include "Raster.h"

namespace stratum {

// Stretches the whole image to x, y, w x h (logical units), pixels repeated, with rop.
// Returns the rows drawn (0 on failure), as StretchDIBits does.
int DrawRaster(HDC hdc, const Raster& img, int x, int y, int w, int h, DWORD rop);

}  // namespace stratum
