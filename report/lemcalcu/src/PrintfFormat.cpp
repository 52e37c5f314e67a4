#include <lemcalcu/PrintfFormat.h>

#include <cstring>

namespace folio {

namespace {
// Reads at most two digits; FALSE when a third follows.
bool SkipDigits(const char*& p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (++n > 2) return false;
    ++p;
  }
  return true;
}
}  // namespace

BOOL IsSafeFormat(const CString& strFormat, FormatArg arg, int nMin, int nMax) {
  const char* p = strFormat;
  int conversions = 0;
  while (*p) {
    const unsigned char c = (unsigned char)*p;
    if (c >= 0x81 && c <= 0xFE && p[1]) {  // a GBK lead byte and its trail byte
      p += 2;
      continue;
    }
    if (c != '%') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && strchr("-+ #0", *p)) ++p;
    if (!SkipDigits(p)) return FALSE;
    if (*p == '.') {
      ++p;
      if (!SkipDigits(p)) return FALSE;
    }
    if (arg == FormatArg::Double && *p == 'l') ++p;
    if (!*p || !strchr(arg == FormatArg::Int ? "diuoxX" : "fFeEgG", *p)) return FALSE;
    ++p;
    if (++conversions > nMax) return FALSE;
  }
  return conversions >= nMin;
}

}  // namespace folio
