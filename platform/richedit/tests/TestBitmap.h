// A 32-bit bitmap of given pixels for picture tests (rows from the top, 0x00RRGGBB).
#pragma once

#include <gdi/GdiApi.h>

#include <cstring>
#include <vector>

inline HBITMAP MakeTestBitmap(int width, int height, const std::vector<DWORD>& pixels) {
  BITMAPINFO bmi;
  memset(&bmi, 0, sizeof bmi);
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits)
    for (size_t i = 0; i < pixels.size() && i < static_cast<size_t>(width * height); ++i)
      static_cast<DWORD*>(bits)[i] = pixels[i];
  return bitmap;
}
