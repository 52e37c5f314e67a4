// CString: a byte string in the ANSI code page (GBK), as MFC's multibyte build has it.
// Lengths and positions count bytes. A byte 0x81..0xFE followed by another byte is one double-byte
// character: searches, character sets, trimming, case changes and reversing step over whole
// characters, so a trail byte (which may look like '\\', '|', 'A', ...) never matches on its own.
#pragma once

#include <base/WinTypes.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {
// True for a byte that starts a double-byte character of the ANSI code page.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// Length in bytes (1 or 2) of the character starting at s[i]; a lead byte at the end counts as 1.
inline int GbkCharLength(const char* s, int len, int i) {
  return (i + 1 < len && IsGbkLeadByte((unsigned char)s[i]) && s[i + 1] != '\0') ? 2 : 1;
}
}  // namespace base

class CString {
 public:
  CString() = default;
  CString(const char* s) : m_str(s ? s : "") {}
  CString(std::nullptr_t) {}
  CString(const unsigned char* s) : CString(reinterpret_cast<const char*>(s)) {}
  // The first `len` bytes of s (NUL bytes included).
  CString(const char* s, int len) : m_str(s && len > 0 ? std::string(s, (size_t)len) : std::string()) {}
  CString(char ch, int repeat = 1) : m_str(repeat > 0 ? (size_t)repeat : 0, ch) {}
  CString(const std::string& s) : m_str(s) {}
  CString(std::string&& s) : m_str(std::move(s)) {}
  explicit CString(std::string_view s) : m_str(s) {}

  // ---- size and bytes ----
  int GetLength() const { return (int)m_str.size(); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  // Byte at index; 0 outside the string.
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  // Writes one byte; ignored outside the string.
  void SetAt(int index, char ch);
  operator LPCTSTR() const { return m_str.c_str(); }
  LPCTSTR GetString() const { return m_str.c_str(); }
  const std::string& ToStdString() const { return m_str; }

  // ---- assignment and concatenation ----
  CString& operator=(const char* s);
  CString& operator=(char ch);
  CString& operator=(const std::string& s);
  CString& operator+=(const CString& s);
  CString& operator+=(const char* s);
  CString& operator+=(char ch);
  void Append(const char* s, int len);
  void AppendChar(char ch) { m_str.push_back(ch); }

  // ---- printf-style formatting (any length). CString and std::string arguments are passed as
  // their text, so `Format("%s", str)` works as it does with MFC. ----
  template <class... Args>
  void Format(const char* fmt, const Args&... args) {
    CString out;
    out.AppendFormatRaw(fmt, FormatArg(args)...);
    m_str.swap(out.m_str);
  }
  template <class... Args>
  void AppendFormat(const char* fmt, const Args&... args) {
    AppendFormatRaw(fmt, FormatArg(args)...);
  }
  void FormatV(const char* fmt, va_list args);
  void AppendFormatV(const char* fmt, va_list args);

  // ---- parts, clamped to the string as MFC does ----
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  // The leading run of characters that are all in / none in `set`.
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  // ---- searching: -1 when not found or start is past the end ----
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* set) const;
  // Next token delimited by characters of `set`, starting at pos; pos moves past the delimiter.
  // After the last token it returns "" and sets pos to -1.
  CString Tokenize(const char* set, int& pos) const;

  // ---- editing; each returns a count or the new length ----
  int Replace(char oldCh, char newCh);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* s);
  int Delete(int index, int count = 1);
  CString& Trim();
  CString& Trim(char ch);
  CString& Trim(const char* set);
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* set);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* set);
  // Case changes touch ASCII letters of single-byte characters only.
  CString& MakeUpper();
  CString& MakeLower();
  // Reverses the order of characters, keeping each double-byte character intact.
  CString& MakeReverse();

  // ---- comparing: <0, 0, >0, byte by byte as unsigned, over every byte of the length (zero
  // bytes included, as == compares); a C string ends at its first zero byte ----
  int Compare(const char* s) const;
  int Compare(const CString& s) const;
  int CompareNoCase(const char* s) const;
  int Collate(const char* s) const;
  int CollateNoCase(const char* s) const { return CompareNoCase(s); }

  // ---- direct buffer access; ReleaseBuffer(-1) takes the length up to the first NUL ----
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Preallocate(int length) { m_str.reserve(length > 0 ? (size_t)length : 0); }
  void FreeExtra() { m_str.shrink_to_fit(); }
  int GetAllocLength() const { return (int)m_str.capacity(); }
  void Truncate(int length);

 private:
  static const char* FormatArg(const CString& s) { return s.GetString(); }
  static const char* FormatArg(const std::string& s) { return s.c_str(); }
  template <class T>
  static const T& FormatArg(const T& v) {
    static_assert(!std::is_class<T>::value, "only CString, std::string and scalars can be formatted");
    return v;
  }
  template <class T, size_t N>
  static const T* FormatArg(const T (&a)[N]) {
    return a;
  }
  void AppendFormatRaw(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  std::string m_str;
};

typedef CString CStringA;

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

inline bool operator==(const CString& a, const CString& b) { return a.ToStdString() == b.ToStdString(); }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator==(const CString& a, char b) { return a.GetLength() == 1 && a[0] == b; }
inline bool operator==(char a, const CString& b) { return b == a; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, char b) { return !(a == b); }
inline bool operator!=(char a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
inline bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }
inline bool operator>(const char* a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, const char* b) { return a.Compare(b) <= 0; }
inline bool operator<=(const char* a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, const char* b) { return a.Compare(b) >= 0; }
inline bool operator>=(const char* a, const CString& b) { return b.Compare(a) <= 0; }

namespace std {
template <>
struct hash<CString> {
  size_t operator()(const CString& s) const { return hash<string>()(s.ToStdString()); }
};
}  // namespace std
