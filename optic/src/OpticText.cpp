#include "OpticText.h"

#include <cstdio>
#include <cstring>

CString RectToString(int left, int top, int right, int bottom) {
  CString text;
  text.Format("(%d,%d,%d,%d)", left, top, right, bottom);
  return text;
}

BOOL StringToRect(const CString& text, RECT* rect) {
  int l = 0, t = 0, r = 0, b = 0;
  if (sscanf(text, "(%d,%d,%d,%d)", &l, &t, &r, &b) != 4) return FALSE;
  rect->left = l;
  rect->top = t;
  rect->right = r;
  rect->bottom = b;
  return TRUE;
}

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
  sscanf(text, text.Find('(') >= 0 ? "(%d,%d,%d)" : "%d,%d,%d", &red, &green, &blue);
  return COLORREF((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
