/*
 * Two value classes each own the contents of a VARIANT and leave copying and conversion to the
 * Variant API. They differ in how they fail: COleVariant raises an OLE exception through Check,
 * while _variant_t throws _com_error through CheckCom. Constructors empty the object with
 * VariantInit before they set a kind and its payload. Casts out of a _variant_t go through
 * Converted, which works on a temporary and leaves the source as it was.
 */
#include <com/OleVariant.h>

#include <com/Dispatch.h>

namespace {
void Check(HRESULT hr) {
  if (FAILED(hr)) AfxThrowOleException(hr);
}
void CheckCom(HRESULT hr) {
  if (FAILED(hr)) throw _com_error(hr);
}
}  // namespace

COleVariant::COleVariant(const VARIANT& src) {
  // VariantCopy clears its destination before storing, so raw memory must become VT_EMPTY first,
  // or stray bits could be released as a string or an interface.
  VariantInit(this);
  Check(VariantCopy(this, &src));
}
COleVariant::COleVariant(LPCTSTR ansi) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = com::AnsiToBstr(ansi ? ansi : "");
}
COleVariant::COleVariant(BYTE b) {
  VariantInit(this);
  vt = VT_UI1;
  bVal = b;
}
COleVariant::COleVariant(short s, VARTYPE type) {
  VariantInit(this);
  vt = type == VT_BOOL ? VT_BOOL : VT_I2;
  // With VT_BOOL any nonzero s becomes VARIANT_TRUE, so 5 is stored as -1. Writing iVal is enough
  // because boolVal shares its two bytes.
  iVal = type == VT_BOOL ? (s ? VARIANT_TRUE : VARIANT_FALSE) : s;
}
COleVariant::COleVariant(long l, VARTYPE type) {
  VariantInit(this);
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = l ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = type == VT_ERROR ? VT_ERROR : VT_I4;
    lVal = (LONG)l;
  }
}
COleVariant::COleVariant(float f) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = f;
}
COleVariant::COleVariant(double d) {
  VariantInit(this);
  vt = VT_R8;
  dblVal = d;
}
COleVariant::COleVariant(const COleDateTime& date) {
  VariantInit(this);
  vt = VT_DATE;
  this->date = (DATE)date;
}
COleVariant::COleVariant(CY cy) {
  VariantInit(this);
  vt = VT_CY;
  cyVal = cy;
}

COleVariant& COleVariant::operator=(const VARIANT& src) {
  Check(VariantCopy(this, &src));
  return *this;
}
COleVariant& COleVariant::operator=(LPCTSTR ansi) { return *this = COleVariant(ansi); }
COleVariant& COleVariant::operator=(long l) { return *this = COleVariant(l); }

bool COleVariant::operator==(const VARIANT& other) const {
  if (vt != other.vt) return false;
  if (vt == VT_BSTR) return com::BstrToAnsi(bstrVal) == com::BstrToAnsi(other.bstrVal);
  if (vt == VT_DECIMAL) return memcmp((const void*)&decVal, (const void*)&other.decVal, sizeof decVal) == 0;
  // Compares all eight payload bytes whatever the kind, so a narrow value such as VT_I2 matches
  // only if its unused bytes match too; the zeroing in VariantInit provides that.
  return llVal == other.llVal;
}

void COleVariant::ChangeType(VARTYPE type, LPVARIANT src) {
  Check(VariantChangeType(this, src ? src : this, 0, type));
}

void COleVariant::Attach(VARIANT& src) {
  Clear();
  *(VARIANT*)this = src;
  // The bits were moved, not copied, so src must forget them or both variants would free the same
  // string or reference.
  VariantInit(&src);
}

VARIANT COleVariant::Detach() {
  VARIANT v = *this;
  VariantInit(this);
  return v;
}

_variant_t::_variant_t(const VARIANT& src) {
  VariantInit(this);
  CheckCom(VariantCopy(this, &src));
}
// With copy false the contents move here and src is left VT_EMPTY, so there is still a single
// owner.
_variant_t::_variant_t(VARIANT& src, bool copy) {
  VariantInit(this);
  if (copy) {
    CheckCom(VariantCopy(this, &src));
  } else {
    *(VARIANT*)this = src;
    VariantInit(&src);
  }
}
_variant_t::_variant_t(bool b) {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
_variant_t::_variant_t(short s) {
  VariantInit(this);
  vt = VT_I2;
  iVal = s;
}
_variant_t::_variant_t(long l) {
  VariantInit(this);
  vt = VT_I4;
  lVal = (LONG)l;
}
_variant_t::_variant_t(int i) : _variant_t((long)i) {}
_variant_t::_variant_t(double d) {
  VariantInit(this);
  vt = VT_R8;
  dblVal = d;
}
_variant_t::_variant_t(float f) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = f;
}
_variant_t::_variant_t(const char* ansi) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = com::AnsiToBstr(ansi ? ansi : "");
}
_variant_t::_variant_t(const _bstr_t& text) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = text.copy();
}
_variant_t::_variant_t(IDispatch* disp, bool addRef) {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = disp;
  // Without addRef the object takes over the reference the caller already holds.
  if (disp && addRef) disp->AddRef();
}
_variant_t::_variant_t(IUnknown* unk, bool addRef) {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = unk;
  if (unk && addRef) unk->AddRef();
}

_variant_t& _variant_t::operator=(const VARIANT& src) {
  CheckCom(VariantCopy(this, &src));
  return *this;
}

namespace {
_variant_t Converted(const VARIANT& v, VARTYPE vt) {
  _variant_t out;
  CheckCom(VariantChangeType(&out, &v, 0, vt));
  return out;
}
}  // namespace

_variant_t::operator long() const { return Converted(*this, VT_I4).lVal; }
_variant_t::operator short() const { return Converted(*this, VT_I2).iVal; }
_variant_t::operator double() const { return Converted(*this, VT_R8).dblVal; }
_variant_t::operator bool() const { return Converted(*this, VT_BOOL).boolVal != 0; }
// The temporary frees its string at the end of this statement, so the result has to take its own
// copy (true).
_variant_t::operator _bstr_t() const { return _bstr_t(Converted(*this, VT_BSTR).bstrVal, true); }

void _variant_t::ChangeType(VARTYPE type, const _variant_t* src) {
  CheckCom(VariantChangeType(this, src ? src : this, 0, type));
}

VARIANT _variant_t::Detach() {
  VARIANT v = *this;
  VariantInit(this);
  return v;
}
