/*
 * Describes a Raster to StretchDIBits as an uncompressed 24-bit DIB and stretches all of it into
 * the target rectangle. The pixels are passed in place, so the rows must be stored as such a DIB
 * has them: blue, green, red, each row padded to four bytes.
 */
#include "DibDraw.h"

#include <gdi/Gdi.h>

namespace stratum {

int DrawRaster(HDC hdc, const Raster& img, int x, int y, int w, int h, DWORD rop) {
  if (!hdc || img.Empty() || w == 0 || h == 0) return 0;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = static_cast<LONG>(img.width);
  bmi.bmiHeader.biHeight = static_cast<LONG>(img.height);  // bottom-up rows
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  // The device context is the caller's, so its stretch mode is put back after the call.
  const int oldMode = ::SetStretchBltMode(hdc, COLORONCOLOR);
  const int rows = ::StretchDIBits(hdc, x, y, w, h, 0, 0, static_cast<int>(img.width),
                                   static_cast<int>(img.height), img.bits.data(), &bmi, DIB_RGB_COLORS, rop);
  if (oldMode) ::SetStretchBltMode(hdc, oldMode);
  // GDI_ERROR becomes 0 to keep the one failure value that callers test for.
  return rows == static_cast<int>(GDI_ERROR) ? 0 : rows;
}

}  // namespace stratum
