// The header of an uncompressed DIB of the gdi layer.
#pragma once

#include <gdi/Gdi.h>

namespace radix {

// w x h pixels of `bits` (24 or 32) bits; negative h: rows top-down.
inline BITMAPINFO DibHeader(int w, int h, int bits) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = WORD(bits);
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

}  // namespace radix
