// VARIANT: a tagged value as automation passes it. Kinds held here: VT_EMPTY, VT_NULL, the
// signed and unsigned integers (VT_I1..VT_I8, VT_UI1..VT_UI8, VT_INT, VT_UINT), VT_R4, VT_R8,
// VT_BOOL (VARIANT_TRUE is -1), VT_BSTR, VT_DATE, VT_CY, VT_DECIMAL, VT_ERROR, VT_DISPATCH,
// VT_UNKNOWN, VT_VARIANT (behind VT_BYREF), and VT_BYREF with a pointer to any of these for [out]
// arguments. Arrays (VT_ARRAY) are not held: no caller passes one.
#pragma once

#include <base/WinTypes.h>
#include <base/Time.h>
#include <com/Bstr.h>

struct IUnknown;
struct IDispatch;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Currency: the value times 10000.
typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  };
  LONGLONG int64;
} CY, CURRENCY;

// Decimal: (Hi32 * 2^64 + Lo64) / 10^scale, negative when sign is DECIMAL_NEG.
typedef struct tagDEC {
  USHORT wReserved;  // where a VARIANT keeps its vt
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONGLONG Lo64;
} DECIMAL;
#define DECIMAL_NEG ((BYTE)0x80)

typedef struct tagVARIANT VARIANT;
struct tagVARIANT {
  union {
    struct {
      VARTYPE vt;
      WORD wReserved1, wReserved2, wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        DATE* pdate;
        CY* pcyVal;
        DECIMAL* pdecVal;
        void* byref;
      };
    };
    DECIMAL decVal;
  };
};
typedef VARIANT* LPVARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_I1(v) ((v)->cVal)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_I8(v) ((v)->llVal)
#define V_UI1(v) ((v)->bVal)
#define V_UI2(v) ((v)->uiVal)
#define V_UI4(v) ((v)->ulVal)
#define V_INT(v) ((v)->intVal)
#define V_UINT(v) ((v)->uintVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_DATE(v) ((v)->date)
#define V_CY(v) ((v)->cyVal)
#define V_DECIMAL(v) ((v)->decVal)
#define V_ERROR(v) ((v)->scode)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_BYREF(v) ((v)->byref)

// VariantChangeType flags: VARIANT_ALPHABOOL writes booleans as "True"/"False" instead of "-1"/"0".
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

void VariantInit(VARIANTARG* v);
// Frees what the variant owns (a BSTR, a reference of an interface; nothing behind VT_BYREF)
// and leaves VT_EMPTY. DISP_E_BADVARTYPE for a kind not listed above (the variant is left alone).
HRESULT VariantClear(VARIANTARG* v);
// dst is cleared, then a deep copy of src (BSTR copied, interfaces AddRef'd; a VT_BYREF keeps
// its pointer). DISP_E_BADVARTYPE for an unknown kind.
HRESULT VariantCopy(VARIANTARG* dst, const VARIANTARG* src);
// As VariantCopy, with a VT_BYREF source copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* dst, const VARIANTARG* src);
// Converts src (dst may be src) to kind vt, as automation converts arguments: numbers between
// each other with rounding half to even and DISP_E_OVERFLOW when out of range; numbers and
// booleans to and from text ("-1"/"0" or "True"/"False" with VARIANT_ALPHABOOL; "true"/"false"
// read in any case); dates as COleDateTime writes and parses them; VT_EMPTY as 0, "" or false;
// VT_DISPATCH and VT_UNKNOWN to each other by QueryInterface. Anything else (VT_NULL to a value,
// text that is no number, an interface to a value) gives DISP_E_TYPEMISMATCH, and dst is left
// as it was.
HRESULT VariantChangeType(VARIANTARG* dst, const VARIANTARG* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dst, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt);

namespace com {
// The variant's value as text (GBK) for messages and the script host: numbers as VariantChangeType
// writes them, VT_BOOL as -1/0, VT_EMPTY "", VT_NULL "NULL", interfaces "(dispatch)"/"(unknown)".
CString VariantText(const VARIANT& v);
// The kind's name without "VT_" ("I4", "BSTR|BYREF").
CString VarTypeName(VARTYPE vt);
}  // namespace com
