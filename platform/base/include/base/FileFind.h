// CFileFind and FindFirstFile/FindNextFile: the entries of one folder whose names match a Windows
// wildcard pattern ("C:\data\*.dcm", "\\host\share\*.*", "/tmp/x/a?.txt"), ASCII case ignored,
// "." and ".." included, in name order (case ignored) so that walks are repeatable.
#pragma once

#include <base/CString.h>
#include <base/FileSystem.h>
#include <base/Object.h>
#include <base/Time.h>

#include <vector>

namespace base {
struct FoundFile {
  std::string name;
  DWORD attributes = 0;
  ULONGLONG size = 0;
  FILETIME created{}, accessed{}, written{};
};
// Entries matching pattern; prefix receives the pattern's folder part with its separator
// ("C:\data\" for "C:\data\*.*", "" for "*.txt").
std::vector<FoundFile> FindMatches(const char* pattern, std::string& prefix);
}  // namespace base

class CFileFind : public CObject {
 public:
  CFileFind() = default;
  ~CFileFind() override = default;

  // pattern NULL means "*.*" in the current folder. FALSE (ERROR_FILE_NOT_FOUND) when nothing matches.
  BOOL FindFile(LPCTSTR pattern = nullptr, DWORD flags = 0);
  // Moves to the next entry; returns FALSE when the entry it moved to is the last one.
  BOOL FindNextFile();
  void Close();

  CString GetFileName() const;
  // The pattern's folder part joined with the name ("C:\data\a.dcm"); the current folder for a
  // pattern without a folder.
  CString GetFilePath() const;
  CString GetFileTitle() const;
  CString GetRoot() const;
  ULONGLONG GetLength() const;
  BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
  BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
  BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
  BOOL IsDots() const;
  BOOL MatchesMask(DWORD mask) const;
  BOOL GetLastWriteTime(CTime& t) const;
  BOOL GetLastWriteTime(FILETIME* t) const;
  BOOL GetCreationTime(CTime& t) const;
  BOOL GetLastAccessTime(CTime& t) const;

 private:
  const base::FoundFile* Current() const;
  std::vector<base::FoundFile> m_found;
  std::string m_prefix;
  int m_next = 0;  // entries handed out so far
};

typedef struct _WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATA, *LPWIN32_FIND_DATA, WIN32_FIND_DATAA;

// INVALID_HANDLE_VALUE (ERROR_FILE_NOT_FOUND) when nothing matches; close with FindClose.
HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);
