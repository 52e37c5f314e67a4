#include <gdi/ColorText.h>

#include <cstdio>
#include <cstdlib>

CRect ParseRect(const CString& strText) {
  int l = 0, t = 0, r = 0, b = 0;
  std::sscanf(strText.GetString(), "(%d,%d,%d,%d)", &l, &t, &r, &b);
  return CRect(l, t, r, b);
}

namespace {
// One hexadecimal pair; stops at the first character that is not a hex digit, as strtol does.
BYTE HexByte(const CString& strText, int at) {
  char pair[3] = {strText[at], strText[at + 1], 0};
  return (BYTE)std::strtol(pair, nullptr, 16);
}
}  // namespace

COLORREF ParseHexColor(const CString& strText) {
  if (strText.GetLength() < 6) return 0;
  return RGB(HexByte(strText, 0), HexByte(strText, 2), HexByte(strText, 4));
}

COLORREF ParseColor(CString strText) {
  strText.Remove('#');
  if (strText.GetLength() == 6) return ParseHexColor(strText);
  int r = 0, g = 0, b = 0;
  std::sscanf(strText.GetString(), "(%d,%d,%d)", &r, &g, &b);
  return RGB((BYTE)r, (BYTE)g, (BYTE)b);
}
