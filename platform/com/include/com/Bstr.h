// BSTR: UTF-16 text allocated by the Sys* functions, its byte length in the 4 bytes before the
// first character and a NUL after the last (so it may hold NULs of its own). NULL is the empty
// text for every function here. Programs hold GBK text; the conversions at the edge are
// com::AnsiToBstr and com::BstrToAnsi, and _bstr_t does both.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <string>

BSTR SysAllocString(LPCOLESTR text);
// len characters of text (text NULL: uninitialised, zeroed here); NULL when out of memory.
BSTR SysAllocStringLen(LPCOLESTR text, UINT len);
// bytes bytes of data (NULL: zeroed) as the BSTR's content, with a NUL after them.
BSTR SysAllocStringByteLen(LPCSTR data, UINT bytes);
// Frees *old and puts a copy of text there; FALSE when out of memory (*old kept).
INT SysReAllocString(BSTR* old, LPCOLESTR text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);  // characters, not counting the NUL
UINT SysStringByteLen(BSTR text);

namespace com {
// GBK text (NULL: NULL) to a new BSTR, and back (NULL gives "").
BSTR AnsiToBstr(const char* ansi);
BSTR AnsiToBstr(const CString& ansi);
CString BstrToAnsi(BSTR text);
BSTR Utf8ToBstr(const std::string& utf8);
std::string BstrToUtf8(BSTR text);
BSTR WideToBstr(const std::u16string& wide);
}  // namespace com

// The owning BSTR class callers use: copies on copy, converts from and to GBK text.
class _bstr_t {
 public:
  _bstr_t() = default;
  _bstr_t(const char* ansi) : m_bstr(com::AnsiToBstr(ansi)) {}
  _bstr_t(const CString& ansi) : m_bstr(com::AnsiToBstr(ansi)) {}
  _bstr_t(const WCHAR* wide) : m_bstr(SysAllocString(wide)) {}
  // copy false takes ownership of text.
  _bstr_t(BSTR text, bool copy) : m_bstr(copy ? SysAllocStringLen(text, SysStringLen(text)) : text) {}
  _bstr_t(const _bstr_t& other) : m_bstr(other.copy()) {}
  _bstr_t(_bstr_t&& other) noexcept : m_bstr(other.Detach()) {}
  ~_bstr_t() { SysFreeString(m_bstr); }
  _bstr_t& operator=(const _bstr_t& other);
  _bstr_t& operator=(_bstr_t&& other) noexcept;
  _bstr_t& operator+=(const _bstr_t& other);
  _bstr_t operator+(const _bstr_t& other) const;
  bool operator==(const _bstr_t& other) const;
  bool operator!=(const _bstr_t& other) const { return !(*this == other); }

  // The GBK form (valid until the next change of this object).
  operator const char*() const;
  operator const WCHAR*() const { return m_bstr; }
  BSTR GetBSTR() const { return m_bstr; }
  BSTR* GetAddress();  // frees the current text first
  unsigned length() const { return SysStringLen(m_bstr); }
  BSTR copy() const { return m_bstr ? SysAllocStringLen(m_bstr, SysStringLen(m_bstr)) : nullptr; }
  void Attach(BSTR text);
  BSTR Detach();

 private:
  BSTR m_bstr = nullptr;
  mutable CString m_ansi;
};
