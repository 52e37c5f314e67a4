/*
 * Implements a string of bytes holding GBK text, where a character takes one or two bytes. Lengths
 * and indexes count bytes, but searching, trimming, replacing and case changes step from character
 * to character, so the second byte of a pair is not mistaken for a plain character such as a
 * backslash. Mid, Insert, Delete and SetAt work on raw byte offsets, and callers must keep those
 * on character boundaries. The predicates passed to the two run helpers decide what the Trim and
 * Span methods match.
 */
#include <base/CString.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Length in bytes of the character at s[i].
int CharLen(const std::string& s, size_t i) { return base::GbkCharLength(s.data(), (int)s.size(), (int)i); }

// True when the character s[i..i+len) is one of the characters of `set` (also read character-wise).
bool InSet(const char* set, const char* ch, int len) {
  // A null set matches nothing, so SpanExcluding(nullptr) returns the whole string and
  // SpanIncluding(nullptr) an empty one.
  if (!set) return false;
  const int setLen = (int)strlen(set);
  for (int j = 0; j < setLen;) {
    const int n = base::GbkCharLength(set, setLen, j);
    // Lengths must agree too, so a single byte cannot match half of a two-byte member of the set.
    if (n == len && memcmp(set + j, ch, (size_t)len) == 0) return true;
    j += n;
  }
  return false;
}

// strchr also finds the terminator, so without the NUL test an embedded NUL would count as blank.
bool IsBlank(const char* ch, int len) { return len == 1 && *ch != '\0' && strchr(" \t\r\n\v\f", *ch); }

// Where the trailing run of characters matching `pred` begins.
template <class Pred>
size_t TrailingRunStart(const std::string& s, Pred pred) {
  // Scans from the front, because character boundaries cannot be told reliably from the back. In
  // "a b  " the run opens at 1, is dropped at 'b' and opens again at 3, which is returned. A start
  // equal to the size means no run is open.
  size_t start = s.size();
  for (size_t i = 0; i < s.size();) {
    const int n = CharLen(s, i);
    if (pred(s.data() + i, n)) {
      if (start == s.size()) start = i;
    } else {
      start = s.size();
    }
    i += n;
  }
  return start;
}

// Length of the leading run of characters matching `pred`.
template <class Pred>
size_t LeadingRunLength(const std::string& s, Pred pred) {
  size_t i = 0;
  while (i < s.size()) {
    const int n = CharLen(s, i);
    if (!pred(s.data() + i, n)) break;
    i += n;
  }
  return i;
}

void AppendFormatted(std::string& out, const char* fmt, va_list args) {
  if (!fmt) return;
  va_list probe;
  // vsnprintf uses up its va_list, so the measuring pass works on a copy and leaves args for the
  // real one.
  va_copy(probe, args);
  const int need = vsnprintf(nullptr, 0, fmt, probe);
  va_end(probe);
  // A formatting error and an empty result both append nothing.
  if (need <= 0) return;
  const size_t old = out.size();
  // One extra byte holds the terminator vsnprintf writes, and the last resize drops it. For "42"
  // the string grows by 3, then shrinks by 1.
  out.resize(old + (size_t)need + 1);
  vsnprintf(&out[old], (size_t)need + 1, fmt, args);
  out.resize(old + (size_t)need);
}

}  // namespace

char CString::GetAt(int index) const {
  // An index outside the text, including one equal to the length, gives NUL.
  return index >= 0 && index < GetLength() ? m_str[(size_t)index] : '\0';
}

void CString::SetAt(int index, char ch) {
  // Writes outside the text are ignored; the string never grows here.
  if (index >= 0 && index < GetLength()) m_str[(size_t)index] = ch;
}

CString& CString::operator=(const char* s) {
  m_str = s ? s : "";
  return *this;
}

CString& CString::operator=(char ch) {
  m_str.assign(1, ch);
  return *this;
}

CString& CString::operator=(const std::string& s) {
  m_str = s;
  return *this;
}

CString& CString::operator+=(const CString& s) {
  m_str += s.m_str;
  return *this;
}

CString& CString::operator+=(const char* s) {
  if (s) m_str += s;
  return *this;
}

CString& CString::operator+=(char ch) {
  m_str.push_back(ch);
  return *this;
}

void CString::Append(const char* s, int len) {
  if (s && len > 0) m_str.append(s, (size_t)len);
}

// Formatting goes through a separate buffer so that arguments may point into this string.
void CString::AppendFormatRaw(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  AppendFormatV(fmt, args);
  va_end(args);
}

void CString::FormatV(const char* fmt, va_list args) {
  std::string out;
  AppendFormatted(out, fmt, args);
  // A null format or a formatting error leaves the string empty, whereas AppendFormatV leaves it
  // unchanged.
  m_str.swap(out);
}

void CString::AppendFormatV(const char* fmt, va_list args) {
  std::string out;
  AppendFormatted(out, fmt, args);
  m_str += out;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  const int len = GetLength();
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (first >= len) return CString();
  // Limited by subtraction, since first + count could overflow. On "hello", Mid(3, 10) gives "lo".
  // A negative first becomes 0 without shortening count.
  count = std::min(count, len - first);
  return CString(m_str.substr((size_t)first, (size_t)count));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Too large a count returns the whole string, a negative one an empty string.
  count = std::min(std::max(count, 0), GetLength());
  return CString(m_str.substr(m_str.size() - (size_t)count));
}

CString CString::SpanIncluding(const char* set) const {
  return Left((int)LeadingRunLength(m_str, [set](const char* c, int n) { return InSet(set, c, n); }));
}

CString CString::SpanExcluding(const char* set) const {
  return Left((int)LeadingRunLength(m_str, [set](const char* c, int n) { return !InSet(set, c, n); }));
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  // start must lie on a character boundary, or the walk may take the second byte of a pair for a
  // character.
  for (size_t i = (size_t)start; i < m_str.size();) {
    const int n = CharLen(m_str, i);
    if (n == 1 && m_str[i] == ch) return (int)i;
    i += n;
  }
  return -1;
}

int CString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  if (start < 0) start = 0;
  // A start equal to the length is allowed, so an empty sub is found there and the length is
  // returned.
  if (start > GetLength()) return -1;
  const size_t subLen = strlen(sub);
  // Advances by whole characters, so a match can only begin where a character does.
  for (size_t i = (size_t)start; i + subLen <= m_str.size(); i += CharLen(m_str, i)) {
    if (memcmp(m_str.data() + i, sub, subLen) == 0) return (int)i;
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  int found = -1;
  // Walks forward and remembers the last hit, since boundaries are known only when counted from
  // the front.
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i))
    if (CharLen(m_str, i) == 1 && m_str[i] == ch) found = (int)i;
  return found;
}

int CString::FindOneOf(const char* set) const {
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i))
    if (InSet(set, m_str.data() + i, CharLen(m_str, i))) return (int)i;
  return -1;
}

// Start with pos at 0 and call until pos is -1. For "a,,b" split at ",", the first call returns
// "a" with pos 2, the second skips the extra comma and returns "b" with pos 5, and the third sets
// -1. Empty tokens are therefore never returned.
CString CString::Tokenize(const char* set, int& pos) const {
  const int len = GetLength();
  if (pos >= 0 && pos < len) {
    if (!set || !*set) {
      // No delimiters: the rest is one token, and the next call ends the walk.
      CString rest = Mid(pos);
      pos = len;
      return rest;
    }
    const CString tail = Mid(pos);
    const int skip = tail.SpanIncluding(set).GetLength();
    if (skip < tail.GetLength()) {
      const int tokenLen = tail.Mid(skip).SpanExcluding(set).GetLength();
      const int from = pos + skip;
      pos = from + tokenLen + 1;
      return Mid(from, tokenLen);
    }
  }
  pos = -1;
  return CString();
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i)) {
    if (CharLen(m_str, i) == 1 && m_str[i] == oldCh) {
      m_str[i] = newCh;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* oldText, const char* newText) {
  // An empty search text would match everywhere without advancing, so it is refused.
  if (!oldText || !*oldText) return 0;
  if (!newText) newText = "";
  const size_t oldLen = strlen(oldText);
  std::string out;
  int count = 0;
  for (size_t i = 0; i < m_str.size();) {
    if (m_str.compare(i, oldLen, oldText) == 0) {
      // Inserted text is not searched again: replacing "a" with "aa" in "aba" gives "aabaa" and a
      // count of 2.
      out += newText;
      i += oldLen;
      ++count;
    } else {
      const int n = CharLen(m_str, i);
      out.append(m_str, i, (size_t)n);
      i += n;
    }
  }
  if (count) m_str.swap(out);
  return count;
}

int CString::Remove(char ch) {
  std::string out;
  int count = 0;
  for (size_t i = 0; i < m_str.size();) {
    const int n = CharLen(m_str, i);
    if (n == 1 && m_str[i] == ch)
      ++count;
    else
      out.append(m_str, i, (size_t)n);
    i += n;
  }
  m_str.swap(out);
  return count;
}

int CString::Insert(int index, char ch) {
  index = std::min(std::max(index, 0), GetLength());
  m_str.insert((size_t)index, 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  index = std::min(std::max(index, 0), GetLength());
  // The temporary copy lets s point into this very string.
  if (s) m_str.insert((size_t)index, std::string(s));
  return GetLength();
}

int CString::Delete(int index, int count) {
  index = std::max(index, 0);
  // A count past the end deletes up to the end. Using the remaining length avoids overflow with a
  // huge count.
  if (count > 0 && index < GetLength())
    m_str.erase((size_t)index, (size_t)std::min(count, GetLength() - index));
  return GetLength();
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const char* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft() {
  m_str.erase(0, LeadingRunLength(m_str, IsBlank));
  return *this;
}

CString& CString::TrimLeft(char ch) {
  m_str.erase(0, LeadingRunLength(m_str, [ch](const char* c, int n) { return n == 1 && *c == ch; }));
  return *this;
}

CString& CString::TrimLeft(const char* set) {
  m_str.erase(0, LeadingRunLength(m_str, [set](const char* c, int n) { return InSet(set, c, n); }));
  return *this;
}

CString& CString::TrimRight() {
  m_str.resize(TrailingRunStart(m_str, IsBlank));
  return *this;
}

CString& CString::TrimRight(char ch) {
  m_str.resize(TrailingRunStart(m_str, [ch](const char* c, int n) { return n == 1 && *c == ch; }));
  return *this;
}

CString& CString::TrimRight(const char* set) {
  m_str.resize(TrailingRunStart(m_str, [set](const char* c, int n) { return InSet(set, c, n); }));
  return *this;
}

CString& CString::MakeUpper() {
  // Only ASCII letters change. Second bytes that look like letters are stepped over, which keeps
  // two-byte characters intact.
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i))
    if (m_str[i] >= 'a' && m_str[i] <= 'z' && CharLen(m_str, i) == 1) m_str[i] = (char)(m_str[i] - 'a' + 'A');
  return *this;
}

CString& CString::MakeLower() {
  for (size_t i = 0; i < m_str.size(); i += CharLen(m_str, i))
    if (m_str[i] >= 'A' && m_str[i] <= 'Z' && CharLen(m_str, i) == 1) m_str[i] = (char)(m_str[i] - 'A' + 'a');
  return *this;
}

CString& CString::MakeReverse() {
  std::string out(m_str.size(), '\0');
  size_t end = m_str.size();
  for (size_t i = 0; i < m_str.size();) {
    const int n = CharLen(m_str, i);
    // Fills the result from its end. The order of characters is reversed, but the two bytes of a
    // pair keep theirs.
    end -= (size_t)n;
    memcpy(&out[end], m_str.data() + i, (size_t)n);
    i += n;
  }
  m_str.swap(out);
  return *this;
}

int CString::Compare(const char* s) const {
  // Bytes are compared as unsigned values, so GBK characters sort after ASCII. Null compares as
  // empty, and the result is reduced to -1, 0 or 1.
  const int r = m_str.compare(std::string_view(s ? s : ""));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::Compare(const CString& s) const {
  const int r = m_str.compare(s.m_str);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(const char* s) const {
  // Both sides are copied because MakeLower changes its object.
  CString a(*this), b(s);
  return a.MakeLower().Compare(b.MakeLower());
}

// Uses plain byte order and ignores the locale.
int CString::Collate(const char* s) const { return Compare(s); }

char* CString::GetBuffer(int minLength) {
  // Growing pads with NULs and changes GetLength at once, so ReleaseBuffer is needed after
  // writing. GetBuffer(260), then writing "abc" and calling ReleaseBuffer(-1), leaves a length of
  // 3.
  if (minLength > GetLength()) m_str.resize((size_t)minLength);
  return &m_str[0];
}

char* CString::GetBufferSetLength(int length) {
  m_str.resize((size_t)std::max(length, 0));
  return &m_str[0];
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means up to the first NUL; strnlen stops at the string's size if there is
  // none.
  if (newLength < 0) newLength = (int)strnlen(m_str.c_str(), m_str.size());
  // Can only shorten; a length beyond the current one is ignored.
  if (newLength < GetLength()) m_str.resize((size_t)newLength);
}

void CString::Truncate(int length) {
  if (length >= 0 && length < GetLength()) m_str.resize((size_t)length);
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, const char* b) {
  CString r(a);
  // A null b adds nothing, because += skips it.
  r += b;
  return r;
}

CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(char a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
