// CArchive: MFC's binary serialisation over a CFile, and the DECLARE_SERIAL / IMPLEMENT_SERIAL
// macros of serializable classes. Values are written little-endian, a CString as MFC writes it:
// a 1-byte length below 255, else 0xFF and a 16-bit length below 0xFFFE, else 0xFF, 0xFFFF and a
// 32-bit length, then the GBK bytes. A read past the end of the file, or a malformed length,
// throws a CArchiveException* (catch it and call Delete()).
#pragma once

#include <base/File.h>

class CArchiveException : public CException {
 public:
  enum { none = 0, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = none, LPCTSTR fileName = nullptr)
      : m_cause(cause), m_strFileName(fileName) {}
  BOOL GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext = nullptr) const override;
  int m_cause;
  CString m_strFileName;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // The archive reads from or writes to file, which must stay open while the archive lives.
  CArchive(CFile* file, UINT mode);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsStoring() const { return m_mode == store; }
  BOOL IsLoading() const { return m_mode == load; }
  CFile* GetFile() const { return m_file; }

  // Writes count bytes; throws CArchiveException* on a loading archive.
  void Write(const void* buf, UINT count);
  // Reads up to count bytes and returns how many were there (fewer only at the end of the file).
  UINT Read(void* buf, UINT count);
  // Reads exactly count bytes or throws CArchiveException* (endOfFile).
  void ReadExact(void* buf, UINT count);
  // Nothing is buffered: both only exist for callers written against MFC.
  void Flush() {}
  void Close() {}

  CArchive& operator<<(BYTE v);
  CArchive& operator<<(char v) { return *this << (BYTE)v; }
  CArchive& operator<<(WORD v);
  CArchive& operator<<(short v) { return *this << (WORD)v; }
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(LONG v) { return *this << (DWORD)v; }
  CArchive& operator<<(ULONGLONG v);
  CArchive& operator<<(LONGLONG v) { return *this << (ULONGLONG)v; }
  CArchive& operator<<(const CString& s);

  CArchive& operator>>(BYTE& v);
  CArchive& operator>>(char& v);
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(short& v);
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(LONG& v);
  CArchive& operator>>(ULONGLONG& v);
  CArchive& operator>>(LONGLONG& v);
  // Reads a CString of the MFC form; a length of 0xFFFE (MFC's wide-text marker) throws.
  CArchive& operator>>(CString& s);

 private:
  CFile* m_file;
  UINT m_mode;
};

// A class that an archive can create by name, with the schema number of its stored form.
#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  static const UINT serialSchema##class_name;

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema) \
  IMPLEMENT_DYNCREATE(class_name, base_class_name)            \
  const UINT class_name::serialSchema##class_name = (schema);
