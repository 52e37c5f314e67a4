/*
 * Implements the Win32 calls on file handles over POSIX descriptors. CreateFile opens a file or
 * connects to a named pipe and registers a FileObject that owns the descriptor. The other calls
 * look the object up through FdOf, hold a reference to it while they work, and report failures
 * through SetLastError. Pipe ends are marked as streams, for which offsets are ignored and a read
 * of zero bytes means the other side is gone.
 */
#include <base/Clock.h>
#include <base/FileHandle.h>
#include <base/Path.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileObject.h"

namespace base {
// The descriptor closes when the last reference goes, which may be one held by a call still
// running after the handle was closed.
FileObject::~FileObject() {
  if (m_fd >= 0) close(m_fd);
}
}  // namespace base

namespace {

using base::FileObject;

// The descriptor of a file or pipe handle, or -1 with ERROR_INVALID_HANDLE (ERROR_PIPE_LISTENING
// for a pipe end still waiting for its client).
int FdOf(HANDLE h, std::shared_ptr<FileObject>& keep) {
  // The caller's keep must outlive its use of the returned number: without that reference another
  // thread could close the handle, and the number might be reused for another file.
  keep = base::FindHandleAs<FileObject>(h);
  if (!keep) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  const int fd = keep->Descriptor();
  if (fd < 0) SetLastError(536 /* ERROR_PIPE_LISTENING */);
  return fd;
}

FILETIME ToFileTime(const timespec& ts) { return base::UnixToFileTime(ts.tv_sec, ts.tv_nsec); }

// The halves are joined as unsigned values: OffsetHigh 1 and Offset 16 give 4294967312.
off_t OffsetOf(const OVERLAPPED* o) { return (off_t)(((ULONGLONG)o->u.s.OffsetHigh << 32) | o->u.s.Offset); }

}  // namespace

// The share mode, security attributes, flags and template are ignored, so opening a file here does
// not lock others out.
HANDLE CreateFile(LPCTSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                  DWORD flags, HANDLE templateFile) {
  (void)shareMode, (void)sa, (void)flags, (void)templateFile;
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string pipeName;
  // Pipe names are tested before MapPath, since they do not name anything on disk.
  if (base::ParsePipeName(name, pipeName)) {
    const int fd = base::ConnectPipe(pipeName);
    if (fd < 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return base::AddHandle(std::make_shared<FileObject>(fd, true));
  }
  const std::string path = base::MapPath(name);
  // Without GENERIC_WRITE the file is opened for reading, also when access is 0.
  int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  struct stat st;
  // Must be asked before open, because O_CREAT would make the file and hide whether it was there.
  const bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes the check and the creation one step, so of two callers only one succeeds.
      mode |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      mode |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      mode |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      mode |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  const int fd = open(path.c_str(), mode | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : base::ErrnoToWin32(errno));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = base::AddHandle(std::make_shared<FileObject>(fd));
  const bool reports = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
  // Set on success as well: after OPEN_ALWAYS or CREATE_ALWAYS callers learn from
  // ERROR_ALREADY_EXISTS that the file was there before.
  SetLastError(reports && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Makes one read, so fewer bytes than asked are normal. An OVERLAPPED only supplies the offset:
// the call finishes before it returns, and pread leaves the file position alone.
BOOL ReadFile(HANDLE file, LPVOID buf, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  if (read) *read = 0;
  if (fd < 0) return FALSE;
  const bool stream = keep->IsStream();
  ssize_t n;
  do {
    n = overlapped && !stream ? pread(fd, buf, count, OffsetOf(overlapped)) : ::read(fd, buf, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return base::FailFromErrno();
  // On a file, zero bytes is the end and returns TRUE with a count of 0; on a stream it means the
  // peer has closed. A request for zero bytes is not taken for that.
  if (n == 0 && stream && count > 0) {
    SetLastError(ERROR_BROKEN_PIPE);
    return FALSE;
  }
  if (read) *read = (DWORD)n;
  return TRUE;
}

// Repeats partial writes until everything is out; on failure written holds the bytes that did go.
// With an OVERLAPPED offset of 100, a first write of 40 bytes makes the next one start at 140.
// Streams use send, so their descriptors must be sockets.
BOOL WriteFile(HANDLE file, LPCVOID buf, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  if (written) *written = 0;
  if (fd < 0) return FALSE;
  const bool stream = keep->IsStream();
  DWORD done = 0;
  while (done < count) {
    const char* from = (const char*)buf + done;
    // A pipe whose reader is gone reports an error instead of raising SIGPIPE.
    const ssize_t n = stream       ? send(fd, from, count - done, MSG_NOSIGNAL)
                      : overlapped ? pwrite(fd, from, count - done, OffsetOf(overlapped) + done)
                                   : ::write(fd, from, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      return base::FailFromErrno();
    }
    done += (DWORD)n;
  }
  if (written) *written = done;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  struct stat st;
  if (fd < 0 || !size) return FALSE;
  if (fstat(fd, &st) != 0) return base::FailFromErrno();
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (high) *high = (DWORD)((ULONGLONG)size.QuadPart >> 32);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so the last error is cleared to let callers
  // tell such a size from a failure.
  SetLastError(ERROR_SUCCESS);
  return (DWORD)size.QuadPart;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  if (fd < 0) return FALSE;
  const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t pos = lseek(fd, (off_t)distance.QuadPart, whence);
  if (pos < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

// Without distanceHigh the distance is a signed 32-bit value, so -10 moves back. With it the low
// half counts as unsigned: high 0 and low -1 mean 4294967295 forward, high -1 and low -10 mean 10
// back.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  LARGE_INTEGER d, pos{};
  d.QuadPart =
      distanceHigh ? (LONGLONG)(((ULONGLONG)(DWORD)*distanceHigh << 32) | (DWORD)distance) : distance;
  if (!SetFilePointerEx(file, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = (LONG)(pos.QuadPart >> 32);
  // As in GetFileSize, a valid low half may look like the error value.
  SetLastError(ERROR_SUCCESS);
  return (DWORD)pos.QuadPart;
}

// Cuts or extends the file at its current position, so callers seek first; an added part reads as
// zeros.
BOOL SetEndOfFile(HANDLE file) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  if (fd < 0) return FALSE;
  const off_t pos = lseek(fd, 0, SEEK_CUR);
  return pos >= 0 && ftruncate(fd, pos) == 0 ? TRUE : base::FailFromErrno();
}

BOOL FlushFileBuffers(HANDLE file) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  if (fd < 0) return FALSE;
  // EINVAL means that the descriptor, such as a pipe end, has nothing to sync.
  return fsync(fd) == 0 || errno == EINVAL ? TRUE : base::FailFromErrno();
}

// Each of the three results may be null if it is not wanted.
BOOL GetFileTime(HANDLE file, LPFILETIME created, LPFILETIME accessed, LPFILETIME written) {
  std::shared_ptr<FileObject> keep;
  const int fd = FdOf(file, keep);
  struct stat st;
  if (fd < 0) return FALSE;
  if (fstat(fd, &st) != 0) return base::FailFromErrno();
  if (created) *created = ToFileTime(st.st_ctim);
  if (accessed) *accessed = ToFileTime(st.st_atim);
  if (written) *written = ToFileTime(st.st_mtim);
  return TRUE;
}
