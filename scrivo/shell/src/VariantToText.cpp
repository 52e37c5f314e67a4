/*
 * Turns one VARIANT into text by its type tag, with whole numbers, floating values, dates,
 * strings, currency and decimals each formatted on their own.
 */
#include <shell/VariantToText.h>

#include <base/Time.h>
#include <com/Bstr.h>

#include <string>

// A type without a case gives an empty text and, if pError is set, a message there. On success
// pError is left as it was, so the caller should clear it beforehand.
CString VariantToText(const VARIANT& v, CString* pError) {
  CString s;
  switch (v.vt) {
    case VT_I2:
      s.Format("%d", (int)v.iVal);
      break;
    case VT_I1:
      s.Format("%d", (int)v.cVal);
      break;
    case VT_UI1:
      s.Format("%d", (int)v.bVal);
      break;
    case VT_UI2:
      s.Format("%d", (int)v.uiVal);
      break;
    case VT_INT:
      s.Format("%d", v.intVal);
      break;
    case VT_UINT:
      s.Format("%d", (int)v.uintVal);
      break;
    case VT_UI4:
      s.Format("%d", (int)v.ulVal);
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so true prints as "-1" and not "1".
      s.Format("%d", (int)v.boolVal);
      break;
    case VT_I4:
      s.Format("%ld", (long)v.lVal);
      break;
    case VT_R4:
      s.Format("%f", (double)v.fltVal);
      break;
    case VT_R8:
      s.Format("%lf", v.dblVal);
      break;
    case VT_DATE: {
      // A zero date is taken as no date and gives an empty text.
      if (v.date == 0) break;
      COleDateTime t(v.date);
      s.Format("%#.4d-%#.2d-%#.2d %#.2d:%#.2d:%#.2d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
               t.GetMinute(), t.GetSecond());
      break;
    }
    case VT_BSTR:
      s = com::BstrToAnsi(v.bstrVal);
      break;
    case VT_CY: {
      LONGLONG n = v.cyVal.int64;
      // Adding 1 before the sign change keeps the smallest 64-bit value from overflowing. Currency
      // is stored in ten-thousandths: -12345 gives 12345 here and prints as "-1.2345".
      ULONGLONG a = n < 0 ? (ULONGLONG)(-(n + 1)) + 1 : (ULONGLONG)n;
      s.Format("%s%llu.%04llu", n < 0 ? "-" : "", a / 10000, a % 10000);
      break;
    }
    case VT_DECIMAL: {
      // (Hi32 * 2^64 + Lo64) / 10^scale; the digits of the 96-bit whole number, then the point.
      unsigned __int128 value = ((unsigned __int128)v.decVal.Hi32 << 64) | v.decVal.Lo64;
      std::string digits;
      // The body runs once even for zero, which yields the digit 0.
      do {
        digits.insert(digits.begin(), (char)('0' + (int)(value % 10)));
        value /= 10;
      } while (value);
      // Zeros are put in front until a digit is left before the point: value 5 with scale 3
      // becomes "0005" and then "0.005".
      int nScale = v.decVal.scale;
      while ((int)digits.size() <= nScale) digits.insert(digits.begin(), '0');
      if (nScale > 0) digits.insert(digits.size() - nScale, ".");
      if (v.decVal.sign & DECIMAL_NEG) digits.insert(digits.begin(), '-');
      s = digits.c_str();
      break;
    }
    default:
      if (pError) *pError = "Unknown Type!";
      break;
  }
  return s;
}
