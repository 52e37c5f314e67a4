/*
 * Answers Win32 questions about environment variables, full and temporary path names and special
 * folders from the POSIX environment and file system. Incoming paths are mapped to disk form by
 * base::MapPath where the disk or the current folder is involved, and several results leave
 * through base::CopyOut, which gets the caller's buffer and size. Most failures are reported
 * through SetLastError, directly or from errno.
 */
#include <base/Environment.h>
#include <base/Error.h>
#include <base/FileSystem.h>
#include <base/FontCatalogue.h>
#include <base/Path.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Home() {
  const char* home = getenv("HOME");
  return home && *home ? home : "/tmp";
}

// A variable that is set but empty counts as missing, as it does in Home.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Folds "." and ".." of an absolute path.
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The <= admits one round at the very end of the path; the empty part it may find there is
  // dropped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string part = path.substr(i, j - i);
    if (part == "..") {
      // ".." at the root is ignored, so "/a/../../b/./c" becomes "/b/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

DWORD GetEnvironmentVariable(LPCTSTR name, LPTSTR buf, DWORD size) {
  const char* v = name ? getenv(name) : nullptr;
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return base::CopyOut(v, buf, size);
}

BOOL SetEnvironmentVariable(LPCTSTR name, LPCTSTR value) {
  // The environment stores name=value, so a name cannot contain "=".
  if (!name || !*name || strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null value removes the variable.
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0 ? TRUE : base::FailFromErrno();
}

DWORD GetFullPathName(LPCTSTR name, DWORD size, LPTSTR buf, LPTSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = base::MapPath(name);
  // A relative name is placed under the current folder, since Normalize expects an absolute path.
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return base::FailFromErrno();
    path = std::string(cwd) + "/" + path;
  }
  path = base::NameFromDisk(Normalize(path)).ToStdString();
  const DWORD n = base::CopyOut(path, buf, size);
  // Set only when CopyOut's count shows that the text fitted. Normalize leaves no trailing slash
  // except for the root itself, so this points at the last component.
  if (filePart && buf && n < size) *filePart = buf + path.rfind('/') + 1;
  return n;
}

UINT GetTempFileName(LPCTSTR folder, LPCTSTR prefix, UINT unique, LPTSTR buf) {
  if (!folder || !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string dir = base::MapPath(folder);
  const std::string pre = std::string(prefix ? prefix : "").substr(0, 3);
  // A caller's number is cut to 16 bits. Otherwise the upper half of a multiplied process id gives
  // a start that differs between neighbouring processes.
  UINT number = unique ? (unique & 0xFFFF) : (UINT)((DWORD)getpid() * 2654435761u >> 16);
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    // 0 is the failure result, so it cannot be used as a number.
    if (number == 0) number = 1;
    char name[64];
    snprintf(name, sizeof name, "%s%X.tmp", pre.c_str(), number);
    const std::string full = dir + "/" + name;
    if (full.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    // A number chosen by the caller only builds the name; no file is created or looked for.
    if (unique) {
      memcpy(buf, full.c_str(), full.size() + 1);
      return number;
    }
    // O_EXCL makes the test for the name and its creation one step, so two processes cannot both
    // get the same file. Only EEXIST moves on to the next number.
    const int fd = open(full.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      memcpy(buf, full.c_str(), full.size() + 1);
      return number;
    }
    if (errno != EEXIST) return base::FailFromErrno();
    number = (number + 1) & 0xFFFF;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetShortPathName(LPCTSTR longPath, LPTSTR buf, DWORD size) {
  if (!longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The long path itself serves as the short one.
  return base::CopyOut(longPath, buf, size);
}

BOOL SHGetSpecialFolderPath(HWND owner, LPSTR buf, int csidl, BOOL create) {
  (void)owner;
  if (!buf) return FALSE;
  std::string folder;
  switch (csidl) {
    case CSIDL_WINDOWS:
      folder = base::WindowsFolder();
      break;
    case CSIDL_SYSTEM:
      folder = base::SystemFolder();
      break;
    case CSIDL_FONTS:
      folder = base::FontsFolder();
      break;
    case CSIDL_APPDATA:
      folder = base::ConfigHome();
      break;
    case CSIDL_LOCAL_APPDATA:
      folder = Env("XDG_DATA_HOME", Home() + "/.local/share");
      break;
    case CSIDL_PERSONAL:
      folder = Home() + "/Documents";
      break;
    case CSIDL_DESKTOPDIRECTORY:
      folder = Home() + "/Desktop";
      break;
    case CSIDL_COMMON_APPDATA:
      folder = base::WindowsFolder() + "/ProgramData";
      break;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86:
      folder = base::WindowsFolder() + "/Program Files";
      break;
    case CSIDL_STARTMENU:
      folder = base::WindowsFolder() + "/Start Menu";
      break;
    case CSIDL_STARTUP:
      folder = base::WindowsFolder() + "/Start Menu/Programs/Startup";
      break;
    default:
      return FALSE;
  }
  // No size is passed in, so buf must have room for MAX_PATH characters, and longer folders are
  // refused before anything is created.
  if (folder.size() >= MAX_PATH) return FALSE;
  if (create) base::MakeFolders(folder);
  memcpy(buf, folder.c_str(), folder.size() + 1);
  return TRUE;
}
