/*
 * Turns colour text into COLORREF values, whose lowest byte is red, so HexToColor swaps the pairs
 * before reading: "FF8000" becomes "0080ff".
 */
#include "OpticText.h"

#include <cstdio>
#include <cstring>

COLORREF HexToColor(CString text) {
  if (text.GetLength() < 6) return 0;
  CString bgr = text.Mid(4, 2) + text.Mid(2, 2) + text.Mid(0, 2);
  bgr.MakeLower();
  unsigned value = 0;
  if (sscanf(bgr, "%x", &value) != 1) return 0;
  return COLORREF(value);
}

COLORREF ColorFromText(CString text) {
  text.Replace("#", "");
  if (text.GetLength() == 6) return HexToColor(text);
  int red = 0, green = 0, blue = 0;
  // A bracket anywhere selects the bracketed format; "(1,2,3)" and "1,2,3" both give 0x030201.
  sscanf(text, text.Find('(') >= 0 ? "(%d,%d,%d)" : "%d,%d,%d", &red, &green, &blue);
  return COLORREF((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
