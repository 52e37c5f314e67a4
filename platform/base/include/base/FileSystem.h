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
// The user's temporary folder (base::TempFolder) with a trailing "/". Returns the length copied,
// or the size needed (with the NUL) when size is too small; 0 when there is no folder.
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
// `parent`/`name` made (mode 0700) and checked as a private folder. Ours but wrong (a link, a
// file) it is made again; someone else's, a fresh folder of this process ("<name>-XXXXXX", the
// same for every later call) takes its place. Empty when none can be made.
std::string PrivateFolderBelow(const std::string& parent, const std::string& name);
// True when the mapped path names a regular file of this user with no other name (not a link):
// a file of a cache or temporary folder that may be used as it is.
bool IsOwnFile(const std::string& path);
// Opens a file of a cache or temporary folder without following a link (open(2) flags, with
// O_NOFOLLOW and O_CLOEXEC added). An existing file is used only when it is a regular file of
// this user with no other name; with O_CREAT anything else there (a link, a file of someone
// else) loses its name and a new file is made exclusively, as is a missing one; O_CREAT with
// O_EXCL always makes a new file in place of what is there. The descriptor, or -1 with errno set
// (ELOOP for an entry that is not a file of ours).
int OpenOwnFile(const std::string& path, int flags, mode_t mode = 0600);
// The user's temporary folder, a folder of this user alone (every program's temporary files,
// GetTempPath): $TMPDIR when it names the user's own folder (made private), else a private
// folder "suite-temp-<uid>" in $TMPDIR when it is set (a shared folder: sticky or writable by
// others, as /tmp), else "<RuntimeFolder>/temp". Empty when none can be made.
std::string TempFolder();
// The folder of large caches (downloaded studies and packages), private as the temporary folder:
// "$XDG_CACHE_HOME/suite"; without it the temporary folder when $TMPDIR is set (caches follow a
// temporary folder set for the process), else "~/.cache/suite", else the temporary folder.
std::string CacheFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();
// Creates path and its missing parents (mapped POSIX path); existing folders are fine.
void MakeFolders(const std::string& path, mode_t mode = 0777);
// Copies text into a caller's buffer with the Win32 rule: the length copied, or the size needed
// (with the NUL) when size is too small.
DWORD CopyOut(const std::string& text, LPTSTR buf, DWORD size);
}  // namespace base
