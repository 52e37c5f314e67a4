/*
 * Carries out the Win32 file and folder calls on POSIX, and picks the folders the program uses for
 * settings, caches, temporary and runtime data. The Win32-style calls turn the caller's path into
 * a disk path with MapPath and mostly report failure through the last error. The cache, temporary
 * and runtime folders come from environment variables and must be real directories that belong to
 * the effective user and are closed to others. CacheFolder falls back to TempFolder, and that in
 * turn to RuntimeFolder. Texts reach callers through CopyOut, which follows the Win32 length
 * rules.
 */
#include <base/Error.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

bool StatPath(LPCTSTR path, struct stat& st) { return path && stat(base::MapPath(path).c_str(), &st) == 0; }

// Copies content, permission bits and times between disk paths. CopyFile rules out equal source
// and target first, since opening the target empties it.
BOOL CopyMapped(const std::string& from, const std::string& to, bool failIfExists) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return base::FailFromErrno();
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EACCES : errno;
    ::close(in);
    SetLastError(base::ErrnoToWin32(err));
    return FALSE;
  }
  // With failIfExists, O_EXCL lets the kernel refuse an existing target, so no other process can
  // slip one in between a check and the open.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0),
                         st.st_mode & 0777);
  if (out < 0) {
    const int err = errno == EEXIST ? EEXIST : errno;
    ::close(in);
    SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : base::ErrnoToWin32(err));
    return FALSE;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // write may take only part of the block, so the rest is sent again from where it stopped.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
    if (!ok) break;
  }
  // Saved here because futimens, close and unlink can each change errno.
  const int err = errno;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // Comes after the last write, which would otherwise set the modification time to now.
  futimens(out, times);
  ::close(in);
  // Some file systems report a failed write only at close, so this counts as a failed copy too and
  // the target is removed.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    unlink(to.c_str());
    SetLastError(base::ErrnoToWin32(err));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL DeleteFile(LPCTSTR path) {
  struct stat st;
  if (!StatPath(path, st)) return base::FailFromErrno();
  // unlink asks for write permission on the folder, not on the file, so the read-only rule of
  // Windows has to be checked here.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return unlink(base::MapPath(path).c_str()) == 0 ? TRUE : base::FailFromErrno();
}

BOOL CopyFile(LPCTSTR from, LPCTSTR to, BOOL failIfExists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string src = base::MapPath(from), dst = base::MapPath(to);
  struct stat a, b;
  // Device and inode are compared rather than the texts, which also catches links and two
  // spellings of one path.
  if (stat(src.c_str(), &a) == 0 && stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    // Copying a file onto itself would truncate it first.
    SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return CopyMapped(src, dst, failIfExists != FALSE);
}

// Renames where it can, and copies and deletes when source and target lie on different file
// systems. A folder is not moved across file systems. Of the flags, only MOVEFILE_REPLACE_EXISTING
// is looked at.
BOOL MoveFileEx(LPCTSTR from, LPCTSTR to, DWORD flags) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string src = base::MapPath(from), dst = base::MapPath(to);
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return base::FailFromErrno();
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  if (replace) {
    if (rename(src.c_str(), dst.c_str()) == 0) return TRUE;
  } else {
    // RENAME_NOREPLACE makes the test for an existing target part of the rename, so a target that
    // appears meanwhile is not overwritten.
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  // Still reads the errno of the failed rename, so no call that may change it can go in between.
  if (errno != EXDEV || S_ISDIR(st.st_mode)) return base::FailFromErrno();
  // Another file system: copy, then remove the original.
  if (!CopyMapped(src, dst, !replace)) {
    // A rename onto an existing target gives ERROR_ALREADY_EXISTS, and the copy route is made to
    // report the same.
    if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // The source goes only after a complete copy; if it cannot be removed, both files remain and the
  // call fails.
  return unlink(src.c_str()) == 0 ? TRUE : base::FailFromErrno();
}

BOOL MoveFile(LPCTSTR from, LPCTSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CreateDirectory(LPCTSTR path, LPSECURITY_ATTRIBUTES sa) {
  (void)sa;
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(base::MapPath(path).c_str(), 0777) == 0) return TRUE;
  // mkdir makes only the last folder, so ENOENT means a missing parent, which has its own code.
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : base::ErrnoToWin32(errno));
  return FALSE;
}

BOOL RemoveDirectory(LPCTSTR path) {
  if (!path) return FALSE;
  return rmdir(base::MapPath(path).c_str()) == 0 ? TRUE : base::FailFromErrno();
}

DWORD GetFileAttributes(LPCTSTR path) {
  struct stat st;
  if (!StatPath(path, st)) {
    base::FailFromErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  const char* name = PathFindFileName(path);
  // A leading dot stands for the hidden attribute, by the same rule as in FindMatches; keep the
  // two in step.
  if (name && name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
    attrs |= FILE_ATTRIBUTE_HIDDEN;
  return attrs;
}

// Only the read-only attribute is stored, as write bits; the others are dropped. Setting it takes
// write permission from everyone, clearing it gives it back to the owner alone: 0664 becomes 0444
// and then 0644.
BOOL SetFileAttributes(LPCTSTR path, DWORD attributes) {
  struct stat st;
  if (!StatPath(path, st)) return base::FailFromErrno();
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= (mode_t) ~(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return chmod(base::MapPath(path).c_str(), mode) == 0 ? TRUE : base::FailFromErrno();
}

DWORD GetTempPath(DWORD size, LPTSTR buf) {
  const std::string folder = base::TempFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return base::CopyOut(folder + "/", buf, size);
}

DWORD GetCurrentDirectory(DWORD size, LPTSTR buf) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) {
    base::FailFromErrno();
    return 0;
  }
  return base::CopyOut(base::NameFromDisk(cwd).ToStdString(), buf, size);
}

BOOL SetCurrentDirectory(LPCTSTR path) {
  if (!path) return FALSE;
  // The working directory belongs to the whole process, so relative paths in other threads change
  // with it.
  return chdir(base::MapPath(path).c_str()) == 0 ? TRUE : base::FailFromErrno();
}

UINT GetWindowsDirectory(LPTSTR buf, UINT size) { return base::CopyOut(base::WindowsFolder(), buf, size); }
UINT GetSystemDirectory(LPTSTR buf, UINT size) { return base::CopyOut(base::SystemFolder(), buf, size); }

int _access(const char* path, int mode) {
  if (!path) return -1;
  // Bit 2 asks for writing and bit 4 for reading, so 6 needs both; 0 only asks whether the path
  // exists.
  const int how = mode == 0 ? F_OK : ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
  return access(base::MapPath(path).c_str(), how) == 0 ? 0 : -1;
}

namespace base {

std::string ConfigHome() {
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return xdg;
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

// Makes each level in turn: "/a/b" makes "/a" and then "/a/b". Results are ignored because levels
// often exist already, so a caller that depends on the folder must check it.
void MakeFolders(const std::string& path, mode_t mode) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), mode);
}

// lstat keeps a link from passing as the folder it points to. The check also repairs: an own
// folder with mode 0755 is set to 0700, so do not call it on one that others should reach.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// Returns parent/name once it is private to this user, or a replacement beside it, or an empty
// text when neither can be had.
std::string PrivateFolderBelow(const std::string& parent, const std::string& name) {
  if (parent.empty()) return std::string();
  const std::string folder = parent + "/" + name;
  // The result does not matter, as the folder may exist already; the check on the next line
  // decides.
  mkdir(folder.c_str(), 0700);
  if (IsPrivateFolder(folder)) return folder;
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return std::string();  // cannot be made there
  // Ours, but a link or a file where the folder belongs: made again.
  if (st.st_uid == geteuid() && !S_ISDIR(st.st_mode) && unlink(folder.c_str()) == 0 &&
      mkdir(folder.c_str(), 0700) == 0 && IsPrivateFolder(folder))
    return folder;
  // Someone else's (a shared folder where another user was first): a folder of this process
  // alone takes its place, the same one for every later call.
  static std::mutex lock;
  // Maps each refused folder to its replacement; the mutex covers the map and the making of the
  // folder, so two threads get the same one.
  static std::map<std::string, std::string> replaced;
  std::lock_guard<std::mutex> hold(lock);
  std::string& own = replaced[folder];
  // Checked on each call, so a replacement that has been deleted, or could not be made before, is
  // tried again.
  if (own.empty() || !IsPrivateFolder(own)) {
    std::string pattern = folder + "-XXXXXX";
    // mkdtemp writes the chosen name into its argument, hence a writable copy with a closing zero.
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back(0);
    own = mkdtemp(made.data()) ? std::string(made.data()) : std::string();
    fprintf(stderr, "folder %s is not private to this user; using %s\n", folder.c_str(),
            own.empty() ? "nothing" : own.c_str());
  }
  return own;
}

bool IsOwnFile(const std::string& path) {
  struct stat st;
  // A link count of 1 rules out a hard link, through which the same file would also be reachable
  // under another name.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// Opens a regular file that belongs to this user and has one name, or with O_CREAT puts a new one
// in the place of whatever else is there. Without O_CREAT a foreign entry is left alone and the
// call fails with ELOOP.
int OpenOwnFile(const std::string& path, int flags, mode_t mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  const bool create = (flags & O_CREAT) != 0;
  // An existing entry is opened as it is (never through a link, never waiting on a pipe) and
  // then checked.
  int fd = ::open(path.c_str(), (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NONBLOCK);
  // O_NONBLOCK was only meant for the opening, so it is taken off unless the caller asked for it.
  if (fd >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd >= 0) {
    struct stat st;
    // The opened descriptor is examined, not the path, so the entry cannot be exchanged between
    // check and use. O_TRUNC was held back until now so that a file that fails the check is not
    // emptied. With O_CREAT and O_EXCL even an own file is turned down here and replaced below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ((flags & O_EXCL) && create)) {
      ::close(fd);
      fd = -1;
      errno = ELOOP;
    } else if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (fd >= 0) return fd;
  }
  // ELOOP comes from open for a link or from the check above. Other errors, such as a denied
  // access, are no reason to remove anything.
  if (!create || (errno != ENOENT && errno != ELOOP && errno != EEXIST)) return -1;
  // A link or a file not of ours where the file belongs: its name goes, a new file is made.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && unlink(path.c_str()) != 0) return -1;
  // O_EXCL makes the open fail if another process has put something under the name since the
  // unlink.
  return ::open(path.c_str(), (flags & ~O_TRUNC) | O_EXCL, mode);
}

std::string TempFolder() {
  const char* tmp = getenv("TMPDIR");
  if (tmp && *tmp) {
    std::string folder = tmp;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The user's own folder is the user's temporary folder (closed to others); a shared one
    // (/tmp, even when this user owns it) holds a private folder of theirs.
    struct stat st;
    // Must be known before IsPrivateFolder is called: for a shared folder owned by this user, such
    // as /tmp for root, that call would close it to everyone else. Mode 1777 counts as shared
    // because of its sticky and write bits.
    const bool shared = lstat(folder.c_str(), &st) != 0 || (st.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH));
    if (!shared && IsPrivateFolder(folder)) return folder;
    const std::string below = PrivateFolderBelow(folder, "suite-temp-" + std::to_string(geteuid()));
    if (!below.empty()) return below;
  }
  return PrivateFolderBelow(RuntimeFolder(), "temp");
}

// Uses "suite" below XDG_CACHE_HOME, or below ~/.cache if that is unset or not absolute. A set
// TMPDIR takes precedence over the home folder, and then, as when no private folder can be made,
// the cache goes to TempFolder.
std::string CacheFolder() {
  const char* xdg = getenv("XDG_CACHE_HOME");
  const char* tmp = getenv("TMPDIR");
  const char* home = getenv("HOME");
  std::string parent;
  if (xdg && *xdg == '/')
    parent = xdg;
  else if (!(tmp && *tmp) && home && *home == '/')
    parent = std::string(home) + "/.cache";
  if (!parent.empty()) {
    MakeFolders(parent, 0700);
    const std::string folder = PrivateFolderBelow(parent, "suite");
    if (!folder.empty()) return folder;
  }
  return TempFolder();
}

// SUITE_RUNTIME_DIR is taken as it is, XDG_RUNTIME_DIR gets "/suite" added, and without both it is
// "/tmp/suite-1000" for user 1000. The result can be empty if even the replacement folder fails.
std::string RuntimeFolder() {
  const char* env = getenv("SUITE_RUNTIME_DIR");
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  std::string folder = env && *env   ? std::string(env)
                       : xdg && *xdg ? std::string(xdg) + "/suite"
                                     : "/tmp/suite-" + std::to_string(geteuid());
  mkdir(folder.c_str(), 0700);
  if (IsPrivateFolder(folder)) return folder;
  // Someone else's folder (or a link) in a shared place: sockets and locks there could be
  // theirs. A folder of this process alone keeps working, shared with no one.
  static std::string own = [&folder] {
    std::string pattern = "/tmp/suite-" + std::to_string(geteuid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const char* made = mkdtemp(buf.data());
    fprintf(stderr, "runtime folder %s is not private to this user; using %s\n", folder.c_str(),
            made ? made : "nothing");
    return std::string(made ? made : "");
  }();
  return own;
}

// The folder is made on each call, but the path is returned whether or not that worked.
std::string WindowsFolder() {
  const char* env = getenv("SUITE_WINDOWS_DIR");
  std::string folder = env && *env ? std::string(env) : ConfigHome() + "/suite/windows";
  MakeFolders(folder);
  return folder;
}

std::string SystemFolder() {
  std::string folder = WindowsFolder() + "/system32";
  MakeFolders(folder);
  return folder;
}

// Returns the length without the closing zero when the text fits, otherwise the size needed with
// it, leaving buf untouched. For "abc", size 4 copies and returns 3, while size 3 returns 4.
// Callers can pass a null buf to ask for the size.
DWORD CopyOut(const std::string& text, LPTSTR buf, DWORD size) {
  if (!buf || size <= text.size()) return (DWORD)text.size() + 1;
  memcpy(buf, text.c_str(), text.size() + 1);
  return (DWORD)text.size();
}

}  // namespace base
