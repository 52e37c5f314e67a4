/*
 * Implements BSTRs as malloc blocks with a 32-bit byte count in front of the text, and the members
 * of _bstr_t that own one. Allocation ends in SysAllocStringByteLen; freeing and measuring step
 * back over the count, so they accept only pointers made here. A null BSTR reads as an empty
 * string.
 */
#include <com/Bstr.h>

#include <base/CodePage.h>

#include <cstdlib>
#include <cstring>

BSTR SysAllocStringByteLen(LPCSTR data, UINT bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // Two characters take 4 + 4 + 2 + 1 = 11 bytes, and the caller gets the address at offset 4. The
  // extra zero byte completes a wide terminator when the byte count is odd.
  auto* block = (char*)malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR) + 1);
  if (!block) return nullptr;
  const uint32_t size = bytes;
  memcpy(block, &size, sizeof size);
  char* text = block + sizeof size;
  if (data)
    memcpy(text, data, bytes);
  else
    memset(text, 0, bytes);
  memset(text + bytes, 0, sizeof(OLECHAR) + 1);
  return (BSTR)(void*)text;
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT len) {
  // Keeps the doubling below from overflowing: the largest length gives 0x7FFFFFE0 bytes.
  if (len > 0x3FFFFFF0u) return nullptr;
  return SysAllocStringByteLen((LPCSTR)(const void*)text, len * (UINT)sizeof(OLECHAR));
}

BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, (UINT)std::char_traits<char16_t>::length(text));
}

INT SysReAllocString(BSTR* old, LPCOLESTR text) {
  if (!old) return FALSE;
  // The copy is made before the old string is freed, so text may point into *old, and a failed
  // allocation leaves *old untouched.
  BSTR fresh = SysAllocString(text);
  if (text && !fresh) return FALSE;
  SysFreeString(*old);
  *old = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) free((char*)(void*)text - sizeof(uint32_t));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t size;
  memcpy(&size, (const char*)(const void*)text - sizeof size, sizeof size);
  return size;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / (UINT)sizeof(OLECHAR); }

namespace com {

BSTR WideToBstr(const std::u16string& wide) { return SysAllocStringLen(wide.data(), (UINT)wide.size()); }
BSTR AnsiToBstr(const char* ansi) { return ansi ? WideToBstr(base::AnsiToWide(CString(ansi))) : nullptr; }
BSTR AnsiToBstr(const CString& ansi) { return WideToBstr(base::AnsiToWide(ansi)); }
CString BstrToAnsi(BSTR text) {
  return base::WideToAnsi(std::u16string_view(text ? text : u"", SysStringLen(text)));
}
BSTR Utf8ToBstr(const std::string& utf8) { return WideToBstr(base::Utf8ToWide(utf8)); }
std::string BstrToUtf8(BSTR text) {
  return base::WideToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text)));
}

}  // namespace com

_bstr_t& _bstr_t::operator=(const _bstr_t& other) {
  if (this != &other) Attach(other.copy());
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept {
  if (this != &other) Attach(other.Detach());
  return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other) {
  std::u16string joined(m_bstr ? m_bstr : u"", length());
  joined.append(other.m_bstr ? other.m_bstr : u"", other.length());
  Attach(com::WideToBstr(joined));
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const {
  _bstr_t sum(*this);
  sum += other;
  return sum;
}

bool _bstr_t::operator==(const _bstr_t& other) const {
  // Testing the length first makes null equal to empty and keeps memcmp away from null pointers.
  return length() == other.length() &&
         (length() == 0 || memcmp(m_bstr, other.m_bstr, SysStringByteLen(m_bstr)) == 0);
}

_bstr_t::operator const char*() const {
  // The pointer returned lives in m_ansi and lasts only until the next conversion of this object.
  m_ansi = com::BstrToAnsi(m_bstr);
  return m_ansi;
}

BSTR* _bstr_t::GetAddress() {
  // Frees the current text, since a callee writing through the address would otherwise leak it.
  Attach(nullptr);
  return &m_bstr;
}

void _bstr_t::Attach(BSTR text) {
  SysFreeString(m_bstr);
  m_bstr = text;
}

BSTR _bstr_t::Detach() {
  BSTR b = m_bstr;
  m_bstr = nullptr;
  return b;
}
