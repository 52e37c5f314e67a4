/*
 * Moves numbers and strings between memory and a CFile as little-endian bytes. Insertions end in
 * Write and extractions in ReadExact, which check the archive's direction and report failure by
 * throwing. Values carry no type marks, so they must be read back in the order and widths they
 * were written.
 */
#include <base/Archive.h>
#include <base/Crt.h>

#include <algorithm>
#include <cstring>
#include <string>

BOOL CArchiveException::GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buf || maxLen == 0) return FALSE;
  const char* text = m_cause == endOfFile ? "Unexpected end of archive." : "Invalid archive.";
  std::string msg = text;
  if (!m_strFileName.IsEmpty()) msg += std::string(" ") + (LPCTSTR)m_strFileName;
  // maxLen is at least 1 here, so the subtraction cannot wrap. With maxLen 8 the text is cut to
  // "Invalid" and its terminator.
  const size_t n = std::min<size_t>(msg.size(), maxLen - 1);
  std::memcpy(buf, msg.data(), n);
  buf[n] = '\0';
  return TRUE;
}

namespace {
// Throws a pointer, so handlers must catch CArchiveException* and dispose of the object.
[[noreturn]] void ThrowArchive(int cause, CFile* file) {
  throw new CArchiveException(cause, file ? (LPCTSTR)file->GetFilePath() : nullptr);
}

template <class T>
void PutLe(CArchive& ar, T v) {
  BYTE bytes[sizeof(T)];
  // The WORD 0x1234 is written as 34 12, whatever the byte order of the machine.
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = (BYTE)(v >> (8 * i));
  ar.Write(bytes, sizeof(T));
}

template <class T>
T GetLe(CArchive& ar) {
  BYTE bytes[sizeof(T)];
  ar.ReadExact(bytes, sizeof(T));
  T v = 0;
  // The byte is widened to T before shifting, because the last byte of a ULONGLONG moves by 56
  // bits.
  for (size_t i = 0; i < sizeof(T); ++i) v |= (T)((T)bytes[i] << (8 * i));
  return v;
}
}  // namespace

CArchive::CArchive(CFile* file, UINT mode) : m_file(file), m_mode(mode & load) {}

void CArchive::Write(const void* buf, UINT count) {
  if (IsLoading()) ThrowArchive(CArchiveException::readOnly, m_file);
  if (count) m_file->Write(buf, count);
}

UINT CArchive::Read(void* buf, UINT count) {
  if (IsStoring()) ThrowArchive(CArchiveException::writeOnly, m_file);
  UINT got = 0;
  // Keeps asking until count is met, since one file read may give less. A zero read means the end,
  // and the caller gets the short count.
  while (got < count) {
    const UINT n = m_file->Read(static_cast<BYTE*>(buf) + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

void CArchive::ReadExact(void* buf, UINT count) {
  // Bytes read before the throw are already consumed from the file.
  if (Read(buf, count) != count) ThrowArchive(CArchiveException::endOfFile, m_file);
}

CArchive& CArchive::operator<<(BYTE v) {
  Write(&v, 1);
  return *this;
}
CArchive& CArchive::operator<<(WORD v) {
  PutLe(*this, v);
  return *this;
}
CArchive& CArchive::operator<<(DWORD v) {
  PutLe(*this, v);
  return *this;
}
CArchive& CArchive::operator<<(ULONGLONG v) {
  PutLe(*this, v);
  return *this;
}

// The byte length comes first, in the shortest of three forms. A length of 300 is written as FF 2C
// 01. 0xFFFE is never written as a WORD length, because the reader rejects it.
CArchive& CArchive::operator<<(const CString& s) {
  const DWORD len = (DWORD)s.GetLength();
  if (len < 0xFF) {
    *this << (BYTE)len;
  } else if (len < 0xFFFE) {
    *this << (BYTE)0xFF << (WORD)len;
  } else {
    *this << (BYTE)0xFF << (WORD)0xFFFF << len;
  }
  Write((LPCTSTR)s, len);
  return *this;
}

CArchive& CArchive::operator>>(BYTE& v) {
  ReadExact(&v, 1);
  return *this;
}
CArchive& CArchive::operator>>(char& v) {
  ReadExact(&v, 1);
  return *this;
}
CArchive& CArchive::operator>>(WORD& v) {
  v = GetLe<WORD>(*this);
  return *this;
}
CArchive& CArchive::operator>>(short& v) {
  // The cast keeps the bit pattern, so FF FF reads as -1.
  v = (short)GetLe<WORD>(*this);
  return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
  v = GetLe<DWORD>(*this);
  return *this;
}
CArchive& CArchive::operator>>(LONG& v) {
  v = (LONG)GetLe<DWORD>(*this);
  return *this;
}
CArchive& CArchive::operator>>(ULONGLONG& v) {
  v = GetLe<ULONGLONG>(*this);
  return *this;
}
CArchive& CArchive::operator>>(LONGLONG& v) {
  v = (LONGLONG)GetLe<ULONGLONG>(*this);
  return *this;
}

CArchive& CArchive::operator>>(CString& s) {
  BYTE b = 0;
  *this >> b;
  DWORD len = b;
  if (b == 0xFF) {
    WORD w = 0;
    *this >> w;
    if (w == 0xFFFE) ThrowArchive(CArchiveException::genericException, m_file);
    len = w;
    if (w == 0xFFFF) *this >> len;
  }
  // The length comes from the file: read in pieces so a lying length ends at the end of the file
  // instead of allocating what it claims.
  std::string text;
  char piece[4096];
  // A length of 10000 is read as 4096, 4096 and 1808 bytes.
  while (len > 0) {
    const UINT n = len < sizeof(piece) ? (UINT)len : (UINT)sizeof(piece);
    ReadExact(piece, n);
    text.append(piece, n);
    len -= n;
  }
  // Assigned only once all bytes have arrived, so a throw leaves s as it was.
  s = CString(std::move(text));
  return *this;
}
