// The VARIANT classes callers use: MFC's COleVariant (failures throw COleException) and
// _variant_t (failures throw _com_error). Both own what they hold and clear it when destroyed.
#pragma once

#include <base/Time.h>
#include <com/ComError.h>
#include <com/Variant.h>

class COleVariant : public tagVARIANT {
 public:
  COleVariant() { VariantInit(this); }
  COleVariant(const VARIANT& src);
  COleVariant(const COleVariant& src) : COleVariant((const VARIANT&)src) {}
  COleVariant(LPCTSTR ansi);  // VT_BSTR from GBK text
  COleVariant(const CString& ansi) : COleVariant((LPCTSTR)ansi) {}
  COleVariant(BYTE b);
  // vt VT_I2 or VT_BOOL (non-zero is VARIANT_TRUE).
  COleVariant(short s, VARTYPE vt = VT_I2);
  // vt VT_I4, VT_ERROR or VT_BOOL.
  COleVariant(long l, VARTYPE vt = VT_I4);
  COleVariant(int i) : COleVariant((long)i) {}
  COleVariant(float f);
  COleVariant(double d);
  COleVariant(const COleDateTime& date);
  COleVariant(CY cy);
  ~COleVariant() { VariantClear(this); }

  COleVariant& operator=(const VARIANT& src);
  COleVariant& operator=(const COleVariant& src) { return *this = (const VARIANT&)src; }
  COleVariant& operator=(LPCTSTR ansi);
  COleVariant& operator=(long l);
  bool operator==(const VARIANT& other) const;

  void Clear() { VariantClear(this); }
  // Converts in place, or from src; throws COleException on failure.
  void ChangeType(VARTYPE vt, LPVARIANT src = nullptr);
  void Attach(VARIANT& src);  // takes src's value, leaving src empty
  VARIANT Detach();           // hands the value over, leaving this empty
  operator LPVARIANT() { return this; }
  operator const VARIANT*() const { return this; }
};

class _variant_t : public tagVARIANT {
 public:
  _variant_t() { VariantInit(this); }
  _variant_t(const VARIANT& src);
  _variant_t(const _variant_t& src) : _variant_t((const VARIANT&)src) {}
  _variant_t(VARIANT& src, bool copy);  // copy false takes src's value
  _variant_t(bool b);
  _variant_t(short s);
  _variant_t(long l);
  _variant_t(int i);  // VT_I4
  _variant_t(double d);
  _variant_t(float f);
  _variant_t(const char* ansi);
  _variant_t(const _bstr_t& text);
  _variant_t(IDispatch* disp, bool addRef = true);
  _variant_t(IUnknown* unk, bool addRef = true);
  ~_variant_t() { VariantClear(this); }

  _variant_t& operator=(const VARIANT& src);
  _variant_t& operator=(const _variant_t& src) { return *this = (const VARIANT&)src; }

  // Conversions through VariantChangeType; throw _com_error when it fails.
  operator long() const;
  operator short() const;
  operator double() const;
  operator bool() const;
  operator _bstr_t() const;
  void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
  void Clear() { VariantClear(this); }
  VARIANT Detach();
};
