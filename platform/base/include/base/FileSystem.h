// Win32 file and folder functions on Windows or POSIX paths (mapped by base::MapPath). Each BOOL
// function sets the last error on failure.
#pragma once

#include <base/CString.h>

#include <sys/types.h>

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002

// A read-only file cannot be deleted (ERROR_ACCESS_DENIED), as on Windows.
BOOL DeleteFile(LPCTSTR path);
// Copies content, permissions and the last-write time; failIfExists refuses an existing target.
BOOL CopyFile(LPCTSTR from, LPCTSTR to, BOOL failIfExists);
// Fails with ERROR_ALREADY_EXISTS when the target exists; moves across file systems by copying.
BOOL MoveFile(LPCTSTR from, LPCTSTR to);
BOOL MoveFileEx(LPCTSTR from, LPCTSTR to, DWORD flags);
// Fails with ERROR_ALREADY_EXISTS when the folder exists, ERROR_PATH_NOT_FOUND without its parent.
BOOL CreateDirectory(LPCTSTR path, LPSECURITY_ATTRIBUTES sa);
// Empty folders only (ERROR_DIR_NOT_EMPTY otherwise).
BOOL RemoveDirectory(LPCTSTR path);
// FILE_ATTRIBUTE_* bits, INVALID_FILE_ATTRIBUTES when the path does not exist. Files carry
// ARCHIVE, names starting with "." HIDDEN, files without write permission READONLY.
DWORD GetFileAttributes(LPCTSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect (it removes or restores write permission).
BOOL SetFileAttributes(LPCTSTR path, DWORD attributes);
// The temporary folder ($TMPDIR or /tmp) with a trailing "/". Returns the length copied, or the
// size needed (with the NUL) when size is too small.
DWORD GetTempPath(DWORD size, LPTSTR buf);
DWORD GetCurrentDirectory(DWORD size, LPTSTR buf);
BOOL SetCurrentDirectory(LPCTSTR path);
// The "Windows folder" and "system folder": $SUITE_WINDOWS_DIR (default
// $XDG_CONFIG_HOME or ~/.config, then "suite/windows") and its "system32" folder; created on demand.
UINT GetWindowsDirectory(LPTSTR buf, UINT size);
UINT GetSystemDirectory(LPTSTR buf, UINT size);
// 0 when the path exists and allows mode (0 exists, 2 write, 4 read, 6 both); -1 otherwise.
int _access(const char* path, int mode);

namespace base {
std::string WindowsFolder();
std::string SystemFolder();
// The per-user folder for named objects and the windows of all processes of the user:
// $SUITE_RUNTIME_DIR, else $XDG_RUNTIME_DIR/suite, else /tmp/suite-<uid>; made with mode 0700.
// A folder that is not a real folder owned by this user is never used: a fresh folder of this
// process alone takes its place (and nothing is shared with other processes).
std::string RuntimeFolder();
// True when folder is a directory (not a link) owned by this user with no access for others;
// group or other permission bits of our own folder are removed.
bool IsPrivateFolder(const std::string& folder);
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();
// Creates path and its missing parents (mapped POSIX path); existing folders are fine.
void MakeFolders(const std::string& path, mode_t mode = 0777);
// Copies text into a caller's buffer with the Win32 rule: the length copied, or the size needed
// (with the NUL) when size is too small.
DWORD CopyOut(const std::string& text, LPTSTR buf, DWORD size);
}  // namespace base
