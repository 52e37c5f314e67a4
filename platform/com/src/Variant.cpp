// VARIANT functions. Conversions go through one of three middle forms: a 64-bit integer (exact
// integers), a double, or text; the target kind decides which.
#include <com/Dispatch.h>
#include <com/Variant.h>

#include <base/Time.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Accepts a listed kind, alone or with VT_BYREF; other flag bits, such as VT_ARRAY, make it
// unknown. VT_VARIANT is valid only by reference, since a VARIANT cannot hold another one inside
// itself.
bool KnownKind(VARTYPE vt) {
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_DECIMAL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return (vt & ~(VT_TYPEMASK | VT_BYREF)) == 0;
    case VT_VARIANT:
      return (vt & VT_BYREF) != 0;
    default:
      return false;
  }
}

bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// The value of an integer kind.
long double IntegerOf(const VARIANT& v) {
  // Each kind is read through its own member, which settles width and sign. The 64-bit kinds stay
  // exact only where long double has at least 64 bits of mantissa.
  switch (v.vt) {
    case VT_I1:
      return v.cVal;
    case VT_I2:
      return v.iVal;
    case VT_I4:
    case VT_ERROR:
      return v.lVal;
    case VT_I8:
      return v.llVal;
    case VT_INT:
      return v.intVal;
    case VT_UI1:
      return v.bVal;
    case VT_UI2:
      return v.uiVal;
    case VT_UI4:
      return v.ulVal;
    case VT_UI8:
      return v.ullVal;
    case VT_UINT:
      return v.uintVal;
    default:
      return 0;
  }
}

long double DecimalValue(const DECIMAL& d) {
  // The 96-bit magnitude is Hi32 * 2^64 + Lo64, then divided by ten once per scale step: Lo64 1250
  // with scale 2 gives 12.5.
  long double m = (long double)d.Hi32 * 18446744073709551616.0L + (long double)d.Lo64;
  for (int i = 0; i < d.scale; ++i) m /= 10;
  return d.sign & DECIMAL_NEG ? -m : m;
}

HRESULT DecimalFrom(long double x, DECIMAL& d) {
  d = DECIMAL{};
  // The limit lies just under 2^96, about 7.92e28, so the upper part is sure to fit the 32 bits of
  // Hi32.
  if (!std::isfinite((double)x) || fabsl(x) >= 7.9e28L) return DISP_E_OVERFLOW;
  if (x < 0) d.sign = DECIMAL_NEG, x = -x;
  // Up to 15 significant digits, as a double carries them, with no trailing zeros.
  int scale = 0;
  // Multiplies by ten until m is whole or has 15 digits. 12.5 becomes 125 with scale 1. 0.1, which
  // is not exact in binary, runs up to about 1e14 with scale 15, is rounded, and loses its zeros
  // again down to 1 with scale 1.
  long double m = x;
  while (scale < 28 && m < 1e14L && m != floorl(m)) m *= 10, ++scale;
  m = nearbyintl(m);
  while (scale > 0 && fmodl(m, 10) == 0) m /= 10, --scale;
  d.scale = (BYTE)scale;
  // Splits m at 2^64: the quotient goes to Hi32, the remainder to Lo64.
  d.Hi32 = (ULONG)floorl(m / 18446744073709551616.0L);
  d.Lo64 = (ULONGLONG)(m - (long double)d.Hi32 * 18446744073709551616.0L);
  return S_OK;
}

// The number a value stands for; false when it is none (text that does not read, interfaces).
bool NumberOf(const VARIANT& v, long double& x) {
  if (IsInteger(v.vt)) {
    x = IntegerOf(v);
    return true;
  }
  switch (v.vt) {
    case VT_EMPTY:
      x = 0;
      return true;
    case VT_R4:
      x = v.fltVal;
      return true;
    case VT_R8:
    case VT_DATE:
      x = v.dblVal;
      return true;
    case VT_BOOL:
      // True counts as -1, the value of VARIANT_TRUE, and the text "true" below gives the same.
      x = v.boolVal ? -1 : 0;
      return true;
    case VT_CY:
      // Currency is an integer count of ten-thousandths: 123450 stands for 12.345.
      x = (long double)v.cyVal.int64 / 10000;
      return true;
    case VT_DECIMAL:
      x = DecimalValue(v.decVal);
      return true;
    case VT_BSTR: {
      const CString text = com::BstrToAnsi(v.bstrVal);
      CString t = text;
      t.TrimLeft();
      t.TrimRight();
      if (t.CompareNoCase("true") == 0) return x = -1, true;
      if (t.CompareNoCase("false") == 0) return x = 0, true;
      // Needed because strtold would stop at once on empty text, leaving *end zero, and the text
      // would pass as the number 0.
      if (t.IsEmpty()) return false;
      char* end = nullptr;
      errno = 0;
      x = strtold(t, &end);
      // The whole text must be consumed, so "12abc" is no number; errno catches values out of
      // range.
      return end && *end == 0 && errno == 0;
    }
    default:
      return false;
  }
}

// Rounds half to even and checks the range of an integer kind.
HRESULT ToInteger(long double x, long double lo, long double hi, long double& out) {
  // The range is checked after rounding: for VT_I1, 127.4 becomes 127 and fits, while 127.5
  // becomes 128 and overflows. NaN passes both comparisons, hence its own test.
  out = nearbyintl(x);
  return out < lo || out > hi || std::isnan((double)x) ? DISP_E_OVERFLOW : S_OK;
}

CString FormatNumber(double x, int digits) {
  char buf[64];
  // %G drops trailing zeros and turns to an exponent once the number needs more digits than
  // allowed: with 15 digits 0.1 gives "0.1" and 1e15 gives "1E+15".
  snprintf(buf, sizeof buf, "%.*G", digits, x);
  return CString(buf);
}

// Callers must deal with VT_NULL, strings and interfaces beforehand; here they would reach the
// default branch and print as 0.
CString TextOf(const VARIANT& v, USHORT flags) {
  switch (v.vt) {
    case VT_EMPTY:
      return CString();
    case VT_BOOL:
      return flags & VARIANT_ALPHABOOL ? CString(v.boolVal ? "True" : "False")
                                       : CString(v.boolVal ? "-1" : "0");
    case VT_R4:
      return FormatNumber(v.fltVal, 7);
    case VT_R8:
      return FormatNumber(v.dblVal, 15);
    case VT_DATE:
      return COleDateTime(v.date).Format();
    case VT_CY:
      return FormatNumber((double)v.cyVal.int64 / 10000, 19);
    case VT_DECIMAL: {
      char buf[64];
      snprintf(buf, sizeof buf, "%.*Lf", (int)v.decVal.scale, DecimalValue(v.decVal));
      return CString(buf);
    }
    default: {
      char buf[32];
      // Unsigned kinds need their own format, as a VT_UI8 above the signed 64-bit maximum does not
      // fit long long.
      if (v.vt == VT_UI8 || v.vt == VT_UI4 || v.vt == VT_UINT || v.vt == VT_UI2 || v.vt == VT_UI1)
        snprintf(buf, sizeof buf, "%llu", (unsigned long long)IntegerOf(v));
      else
        snprintf(buf, sizeof buf, "%lld", (long long)IntegerOf(v));
      return CString(buf);
    }
  }
}

// Expects in to be free of VT_BYREF and overwrites out without clearing it, so out may be raw
// memory. On failure out stays VT_EMPTY and owns nothing.
HRESULT Convert(VARIANT& out, const VARIANT& in, USHORT flags, VARTYPE vt) {
  VariantInit(&out);
  if (in.vt == vt) return VariantCopy(&out, &in);
  // VT_NULL converts only to itself, handled above, or to VT_EMPTY, and no other kind becomes
  // VT_NULL.
  if (in.vt == VT_NULL || vt == VT_NULL) return vt == VT_EMPTY ? S_OK : DISP_E_TYPEMISMATCH;
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    // A null interface has nobody to ask, so only its kind changes.
    if (!in.punkVal) {
      out.vt = vt;
      out.punkVal = nullptr;
      return S_OK;
    }
    void* p = nullptr;
    if (FAILED(in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
      return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    // Keeps the reference QueryInterface added; in still holds its own.
    out.punkVal = (IUnknown*)p;
    return S_OK;
  }
  if (in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) {
    out.vt = VT_BSTR;
    out.bstrVal = com::AnsiToBstr(TextOf(in, flags));
    // A null string is accepted for VT_EMPTY, whose text is empty; for other kinds it means the
    // allocation failed.
    return out.bstrVal || in.vt == VT_EMPTY ? S_OK : E_OUTOFMEMORY;
  }
  // Comes before the numeric path, so text bound for VT_DATE is parsed as a date and not read as a
  // number of days.
  if (vt == VT_DATE && in.vt == VT_BSTR) {
    COleDateTime d;
    if (!d.ParseDateTime(com::BstrToAnsi(in.bstrVal))) return DISP_E_TYPEMISMATCH;
    out.vt = VT_DATE;
    out.date = (DATE)d;
    return S_OK;
  }
  long double x = 0;
  if (!NumberOf(in, x)) return DISP_E_TYPEMISMATCH;
  long double n = 0;
  HRESULT hr = S_OK;
  // The result is built in r and reaches out only after hr is checked, so an out-of-range value is
  // never handed on.
  VARIANT r;
  VariantInit(&r);
  r.vt = vt;
  switch (vt) {
    case VT_I1:
      hr = ToInteger(x, -128, 127, n), r.cVal = (CHAR)n;
      break;
    case VT_I2:
      hr = ToInteger(x, -32768, 32767, n), r.iVal = (SHORT)n;
      break;
    case VT_I4:
      hr = ToInteger(x, -2147483648.0L, 2147483647.0L, n), r.lVal = (LONG)n;
      break;
    case VT_INT:
      hr = ToInteger(x, -2147483648.0L, 2147483647.0L, n), r.intVal = (INT)n;
      break;
    case VT_ERROR:
      hr = ToInteger(x, -2147483648.0L, 2147483647.0L, n), r.scode = (SCODE)n;
      break;
    case VT_I8:
      hr = ToInteger(x, -9223372036854775808.0L, 9223372036854775807.0L, n), r.llVal = (LONGLONG)n;
      break;
    case VT_UI1:
      hr = ToInteger(x, 0, 255, n), r.bVal = (BYTE)n;
      break;
    case VT_UI2:
      hr = ToInteger(x, 0, 65535, n), r.uiVal = (USHORT)n;
      break;
    case VT_UI4:
      hr = ToInteger(x, 0, 4294967295.0L, n), r.ulVal = (ULONG)n;
      break;
    case VT_UINT:
      hr = ToInteger(x, 0, 4294967295.0L, n), r.uintVal = (UINT)n;
      break;
    case VT_UI8:
      hr = ToInteger(x, 0, 18446744073709551615.0L, n), r.ullVal = (ULONGLONG)n;
      break;
    case VT_R4:
      if (fabsl(x) > 3.402823466e38L) hr = DISP_E_OVERFLOW;
      r.fltVal = (FLOAT)x;
      break;
    case VT_R8:
    case VT_DATE:
      r.dblVal = (DOUBLE)x;
      break;
    case VT_BOOL:
      // Tests the unrounded number: 0.3 becomes true, although the same value converts to 0 as an
      // integer.
      r.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_CY:
      // Scaled before rounding, which keeps four decimals: 12.34567 gives 123456.7, stored as
      // 123457.
      hr = ToInteger(x * 10000, -9223372036854775808.0L, 9223372036854775807.0L, n);
      r.cyVal.int64 = (LONGLONG)n;
      break;
    case VT_DECIMAL: {
      DECIMAL d;
      hr = DecimalFrom(x, d);
      r.decVal = d;
      // decVal covers the whole VARIANT including vt, so the assignment above wiped the kind and
      // it must be set again. VariantCopyInd does the same.
      r.vt = VT_DECIMAL;
      break;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
  if (FAILED(hr)) return hr;
  out = r;
  return S_OK;
}

}  // namespace

// Zeroes every byte, which also makes the kind VT_EMPTY. Nothing is released, so a variant that
// owns a string or reference needs VariantClear instead.
void VariantInit(VARIANTARG* v) {
  if (!v) return;
  memset((void*)v, 0, sizeof *v);
}

// With VT_BYREF set, vt equals none of the kinds tested here, so data that is merely pointed at is
// not freed. An unknown kind is reported and left untouched.
HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!KnownKind(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) v->punkVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!KnownKind(src->vt)) return DISP_E_BADVARTYPE;
  if (dst == src) return S_OK;
  // The copy is completed before dst is touched, so a failed allocation leaves dst with its old
  // value.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    // Passing the length keeps zero characters inside the string.
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  }
  // Must precede the clearing of dst, which may hold the last reference to this same object.
  if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) src->punkVal->AddRef();
  // dst must already be initialized, because its old contents are released here.
  HRESULT hr = VariantClear(dst);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dst = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  if (!KnownKind(src->vt) || !src->byref) return DISP_E_BADVARTYPE;
  const VARTYPE kind = src->vt & VT_TYPEMASK;
  // The inner variant may itself be a reference, so the call repeats until it reaches a value.
  if (kind == VT_VARIANT) return VariantCopyInd(dst, src->pvarVal);
  // v only borrows the string or interface behind the pointer and must not be cleared; VariantCopy
  // at the end makes the owned copy.
  VARIANT v;
  VariantInit(&v);
  v.vt = kind;
  switch (kind) {
    case VT_DECIMAL:
      v.decVal = *src->pdecVal, v.vt = VT_DECIMAL;
      break;
    case VT_I1:
    case VT_UI1:
      // Kinds of equal width share one case, since only the bits are moved and vt says how to read
      // them.
      v.bVal = *src->pbVal;
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      v.iVal = *src->piVal;
      break;
    case VT_R4:
      v.fltVal = *src->pfltVal;
      break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      v.lVal = *src->plVal;
      break;
    case VT_R8:
    case VT_DATE:
      v.dblVal = *src->pdblVal;
      break;
    case VT_I8:
    case VT_UI8:
    case VT_CY:
      v.llVal = *(LONGLONG*)src->byref;
      break;
    case VT_BSTR:
      v.bstrVal = *src->pbstrVal;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      v.punkVal = *src->ppunkVal;
      break;
    default:
      break;
  }
  return VariantCopy(dst, &v);  // copies the text or reference it points at
}

HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID, USHORT flags, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  if (!KnownKind(vt) || (vt & VT_BYREF) || !KnownKind(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT plain;
  VariantInit(&plain);
  // Works on an owned copy without references, which lets dst and src be the same variant, as the
  // ChangeType methods of both wrapper classes use it.
  HRESULT hr = VariantCopyInd(&plain, src);
  if (FAILED(hr)) return hr;
  VARIANT out;
  hr = Convert(out, plain, flags, vt);
  VariantClear(&plain);
  if (FAILED(hr)) return hr;
  // Only now is the old value given up; the failure returns above leave dst unchanged.
  VariantClear(dst);
  *dst = out;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dst, src, LOCALE_USER_DEFAULT, flags, vt);
}

namespace com {

// Text for display that reports no error: a variant that cannot be copied gives "?". Kinds TextOf
// does not handle are caught first, and booleans come out as "-1" or "0" because no flags are
// passed.
CString VariantText(const VARIANT& v) {
  VARIANT plain;
  VariantInit(&plain);
  if (FAILED(VariantCopyInd(&plain, &v))) return CString("?");
  CString text;
  if (plain.vt == VT_NULL)
    text = "NULL";
  else if (plain.vt == VT_DISPATCH)
    text = "(dispatch)";
  else if (plain.vt == VT_UNKNOWN)
    text = "(unknown)";
  else if (plain.vt == VT_BSTR)
    text = BstrToAnsi(plain.bstrVal);
  else
    text = TextOf(plain, 0);
  VariantClear(&plain);
  return text;
}

CString VarTypeName(VARTYPE vt) {
  // Indexed by the kind's number, so the order must not change; "15" fills the slot of a number
  // without a kind. VT_I4 | VT_BYREF gives "I4|BYREF", and a kind past the table prints as its
  // number.
  static const char* const names[] = {
      "EMPTY",   "NULL",    "I2",      "I4", "R4", "R8",  "CY",  "DATE", "BSTR", "DISPATCH", "ERROR", "BOOL",
      "VARIANT", "UNKNOWN", "DECIMAL", "15", "I1", "UI1", "UI2", "UI4",  "I8",   "UI8",      "INT",   "UINT"};
  const VARTYPE kind = vt & VT_TYPEMASK;
  CString name;
  if (kind < _countof(names))
    name = names[kind];
  else
    name.Format("%u", kind);
  if (vt & VT_BYREF) name += "|BYREF";
  return name;
}

void ClearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  // SysFreeString ignores null, so fields that were not filled in need no test. The zeroing
  // afterwards makes a second call harmless.
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  memset((void*)info, 0, sizeof *info);
}

}  // namespace com
