// CFile (binary file on a descriptor, 64-bit sizes) and CStdioFile (buffered text lines), with the
// MFC exceptions they throw. Open returns FALSE and fills the optional CFileException instead of
// throwing; Read, Write, Seek, SetLength and Flush throw a CFileException* (catch it and call
// Delete()). File names may be Windows paths (see base/Path.h).
#pragma once

#include <base/CString.h>
#include <base/Object.h>

#include <cstdio>
#include <functional>

class CException : public CObject {
 public:
  // Writes a description of the error into buf (at most maxLen bytes with the NUL).
  virtual BOOL GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext = nullptr) const;
  // Shows the description through the reporter installed by the window layer (stderr without one).
  virtual int ReportError(UINT type = 0, UINT messageId = 0) const;
  // Frees an exception that was thrown as a pointer.
  void Delete() { delete this; }
};

class CMemoryException : public CException {};

class CFileException : public CException {
 public:
  enum {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  BOOL GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext = nullptr) const override;
  // The cause for a POSIX errno value.
  static int ErrnoToCause(int err);
  // Throws a new CFileException* for errno value err.
  [[noreturn]] static void ThrowErrno(int err, LPCTSTR fileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // the errno value
  CString m_strFileName;
};

namespace base {
// Installed by the window layer to show exception texts in a message box; returns the button id.
void SetErrorReporter(std::function<int(const CString& text, UINT type)> reporter);
}  // namespace base

class CFile : public CObject {
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    // This layer's own: a file of a cache or temporary folder, opened by base::OpenOwnFile
    // (never through a link, only a regular file of this user, replaced when it is not).
    modeNoFollow = 0x100000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException*.
  CFile(LPCTSTR fileName, UINT openFlags);
  // Closes the file; errors while closing are ignored.
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // modeCreate truncates unless modeNoTruncate is given; without modeCreate the file must exist.
  // Folders cannot be opened. FALSE on failure, with error (if given) filled in.
  virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Bytes read; 0 at the end of the file.
  virtual UINT Read(void* buf, UINT count);
  virtual void Write(const void* buf, UINT count);
  // New position from the start.
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();

  bool IsOpen() const { return m_fd >= 0; }
  CString GetFileName() const;
  CString GetFileTitle() const;
  CString GetFilePath() const { return m_strFileName; }
  void SetFilePath(LPCTSTR path) { m_strFileName = path; }

 protected:
  [[noreturn]] void ThrowLastErrno() const;
  int m_fd = -1;
  UINT m_openFlags = 0;
  CString m_strFileName;
};

// A CFile read and written as lines. Without typeBinary, ReadString drops the CR of a CR LF ending
// as Windows text mode does; WriteString writes the text as given.
class CStdioFile : public CFile {
 public:
  CStdioFile() = default;
  CStdioFile(LPCTSTR fileName, UINT openFlags);
  ~CStdioFile() override;

  BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
  // The next line without its line end; FALSE at the end of the file.
  BOOL ReadString(CString& line);
  // Up to maxLen-1 bytes of the next line, its "\n" kept; NULL at the end of the file.
  LPTSTR ReadString(LPTSTR buf, UINT maxLen);
  void WriteString(LPCTSTR text);

  UINT Read(void* buf, UINT count) override;
  void Write(const void* buf, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG length) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  FILE* m_pStream = nullptr;

 private:
  bool TextMode() const { return !(m_openFlags & typeBinary); }
};
