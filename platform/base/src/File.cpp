/*
 * Gives MFC-style file access on POSIX descriptors and turns failures into exceptions thrown by
 * pointer. CFile works straight on a descriptor, while CStdioFile lets CFile::Open do the opening
 * and then hands the descriptor to a buffered stdio stream, which it uses from then on. An errno
 * becomes a cause, and the cause with the file name becomes the text shown to the user, sent to a
 * process-wide reporter or to stderr. On a closed file, block reads, writes and seeks throw EBADF,
 * whereas Flush and Close do nothing.
 */
#include <base/Error.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// Guards g_reporter, which one thread may replace while another reports an error.
std::mutex g_reporterMutex;
std::function<int(const CString&, UINT)> g_reporter;

// Causes without a case here, such as invalidFile and hardIO, get the general text. An empty name
// is worded as "an unnamed file" so that the sentence still reads whole.
CString FileCauseText(int cause, const CString& name) {
  const CString file = name.IsEmpty() ? CString("an unnamed file") : name;
  CString text;
  switch (cause) {
    case CFileException::fileNotFound:
      text.Format("%s was not found.", file);
      break;
    case CFileException::badPath:
      text.Format("%s contains an invalid path.", file);
      break;
    case CFileException::accessDenied:
      text.Format("Access to %s was denied.", file);
      break;
    case CFileException::tooManyOpenFiles:
      text.Format("Too many files are open to open %s.", file);
      break;
    case CFileException::diskFull:
      text.Format("The disk is full while writing %s.", file);
      break;
    case CFileException::badSeek:
      text.Format("An error occurred while seeking in %s.", file);
      break;
    case CFileException::endOfFile:
      text.Format("The end of %s was reached.", file);
      break;
    case CFileException::sharingViolation:
      text.Format("%s is in use.", file);
      break;
    default:
      text.Format("An error occurred while accessing %s.", file);
      break;
  }
  return text;
}

}  // namespace

namespace base {
// Passing an empty function removes the reporter, and ReportError goes back to stderr.
void SetErrorReporter(std::function<int(const CString& text, UINT type)> reporter) {
  std::lock_guard<std::mutex> lock(g_reporterMutex);
  g_reporter = std::move(reporter);
}
}  // namespace base

BOOL CException::GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buf || maxLen == 0) return FALSE;
  snprintf(buf, maxLen, "%s", "An unknown error has occurred.");
  return TRUE;
}

// Returns the reporter's own answer, or 1 when the text went to stderr. The fixed buffer cuts the
// text at 1023 characters.
int CException::ReportError(UINT type, UINT messageId) const {
  (void)messageId;
  char text[1024];
  if (!GetErrorMessage(text, sizeof text))
    snprintf(text, sizeof text, "%s", "An unknown error has occurred.");
  std::function<int(const CString&, UINT)> reporter;
  {
    // The reporter is copied under the lock but called after its release. A reporter that reports
    // another error or calls SetErrorReporter would otherwise lock the same std::mutex twice and
    // hang.
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    reporter = g_reporter;
  }
  if (reporter) return reporter(CString(text), type);
  fprintf(stderr, "%s\n", text);
  return 1;
}

// Fails only when there is no room to write to; a text longer than maxLen - 1 is cut and still
// ends in a zero.
BOOL CFileException::GetErrorMessage(LPTSTR buf, UINT maxLen, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buf || maxLen == 0) return FALSE;
  snprintf(buf, maxLen, "%s", FileCauseText(m_cause, m_strFileName).GetString());
  return TRUE;
}

// Several errno values share one cause (EACCES, EPERM, EROFS and EISDIR all give accessDenied), so
// callers keep the errno beside it.
int CFileException::ErrnoToCause(int err) {
  switch (err) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case ENOSPC:
    case EDQUOT:
      return diskFull;
    case ESPIPE:
    case EOVERFLOW:
      return badSeek;
    case EIO:
      return hardIO;
    case EBUSY:
    case ETXTBSY:
      return sharingViolation;
    // lseek answers EINVAL for a position before the start of the file, hence a seek error.
    case EINVAL:
      return badSeek;
    default:
      return genericException;
  }
}

// The exception lives on the heap and is caught as a pointer, so the handler that ends it must
// also release it.
void CFileException::ThrowErrno(int err, LPCTSTR fileName) {
  throw new CFileException(ErrnoToCause(err), err, fileName);
}

CFile::CFile(LPCTSTR fileName, UINT openFlags) {
  CFileException error;
  // The destructor does not run after a throw from here, so Open must leave no descriptor behind
  // when it fails.
  if (!Open(fileName, openFlags, &error)) throw new CFileException(error);
}

CFile::~CFile() {
  if (m_fd >= 0) ::close(m_fd);
}

// Failure is told through the return value, the thread's last error and, if given, the error
// object; nothing is thrown from the checks here. A file still open in this object is closed
// first, without reporting errors from that close.
BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
  if (m_fd >= 0) Abort();
  m_strFileName = fileName;
  m_openFlags = openFlags;
  int flags = O_CLOEXEC;
  // The low two bits hold the access mode; a value other than modeRead or modeWrite opens for
  // both.
  switch (openFlags & 3) {
    case modeRead:
      flags |= O_RDONLY;
      break;
    case modeWrite:
      flags |= O_WRONLY;
      break;
    default:
      flags |= O_RDWR;
      break;
  }
  // An existing file is emptied only with modeCreate and without modeNoTruncate.
  if (openFlags & modeCreate) flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
  int err = 0;
  if (!fileName || !*fileName) {
    err = ENOENT;
  } else {
    const std::string path = base::MapPath(fileName);
    struct stat st;
    // A folder is not a file here, as on Windows.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      err = EACCES;
    } else {
      // With modeNoFollow an existing file must be a regular one of this user with a single name,
      // and a new one is readable by its owner alone.
      m_fd = (openFlags & modeNoFollow) ? base::OpenOwnFile(path, flags, 0600)
                                        : ::open(path.c_str(), flags, 0666);
      if (m_fd < 0) err = errno;
    }
  }
  if (err) {
    SetLastError(base::ErrnoToWin32(err));
    if (error) {
      error->m_cause = CFileException::ErrnoToCause(err);
      error->m_lOsError = err;
      error->m_strFileName = fileName;
    }
    return FALSE;
  }
  return TRUE;
}

// Without an errno, EBADF stands in, because 0 would be reported as the cause "none".
void CFile::ThrowLastErrno() const { CFileException::ThrowErrno(errno ? errno : EBADF, m_strFileName); }

// Repeats short reads until count bytes have arrived, so a smaller result means the end of the
// file. A signal (EINTR) only restarts the read.
UINT CFile::Read(void* buf, UINT count) {
  if (m_fd < 0) CFileException::ThrowErrno(EBADF, m_strFileName);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_fd, (char*)buf + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowLastErrno();
    if (n == 0) break;
    done += (size_t)n;
  }
  return (UINT)done;
}

// The kernel may take part of a block: after 300 of 1000 bytes the next round writes the other 700
// from buf + 300.
void CFile::Write(const void* buf, UINT count) {
  if (m_fd < 0) CFileException::ThrowErrno(EBADF, m_strFileName);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, (const char*)buf + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowLastErrno();
    done += (size_t)n;
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (m_fd < 0) CFileException::ThrowErrno(EBADF, m_strFileName);
  // A value other than begin or current counts from the end.
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  const off_t pos = lseek(m_fd, (off_t)offset, whence);
  if (pos < 0) ThrowLastErrno();
  return (ULONGLONG)pos;
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) CFileException::ThrowErrno(EBADF, m_strFileName);
  const off_t pos = lseek(m_fd, 0, SEEK_CUR);
  if (pos < 0) ThrowLastErrno();
  return (ULONGLONG)pos;
}

ULONGLONG CFile::GetLength() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) CFileException::ThrowErrno(m_fd < 0 ? EBADF : errno, m_strFileName);
  return (ULONGLONG)st.st_size;
}

// The file position stays where it was, even when it now lies past the end.
void CFile::SetLength(ULONGLONG length) {
  if (m_fd < 0 || ftruncate(m_fd, (off_t)length) != 0)
    CFileException::ThrowErrno(m_fd < 0 ? EBADF : errno, m_strFileName);
}

void CFile::Flush() {
  // EINVAL and EROFS come from targets that cannot be synced, which does not count as a failure.
  if (m_fd >= 0 && fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowLastErrno();
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  // Cleared before the close so that the object counts as closed even if the next line throws, and
  // the destructor does not close the number again.
  m_fd = -1;
  if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

CString CFile::GetFileName() const { return CString(PathFindFileName(m_strFileName)); }

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  // Only the last dot counts, and not one at the start: "a.tar.gz" gives "a.tar" and ".profile"
  // stays whole.
  const int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

// ---- CStdioFile ----

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw new CFileException(error);
}

CStdioFile::~CStdioFile() {
  if (m_pStream) fclose(m_pStream);
  m_pStream = nullptr;
}

BOOL CStdioFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
  if (m_pStream) Abort();
  if (!CFile::Open(fileName, openFlags, error)) return FALSE;
  // Must agree with the access mode CFile::Open used, or fdopen refuses. Unlike fopen, fdopen does
  // not truncate on "w", so modeNoTruncate still holds.
  const char* mode = (openFlags & 3) == modeRead ? "r" : (openFlags & 3) == modeWrite ? "w" : "r+";
  m_pStream = fdopen(m_fd, mode);
  if (!m_pStream) {
    // Kept before Abort, whose close may change errno.
    const int err = errno;
    CFile::Abort();
    if (error) *error = CFileException(CFileException::ErrnoToCause(err), err, fileName);
    return FALSE;
  }
  // With the CFile part holding no descriptor, its destructor cannot close the same number a
  // second time after fclose.
  m_fd = -1;  // the stream owns the descriptor now
  return TRUE;
}

// Returns the line without its newline, and FALSE only when nothing at all was left. An empty line
// gives TRUE with an empty text, and a last line without a newline is still returned.
BOOL CStdioFile::ReadString(CString& line) {
  line.Empty();
  if (!m_pStream) return FALSE;
  std::string text;
  int c;
  bool any = false;
  while ((c = getc(m_pStream)) != EOF) {
    any = true;
    if (c == '\n') break;
    text += (char)c;
  }
  if (ferror(m_pStream)) ThrowLastErrno();
  if (!any) return FALSE;
  // In text mode "ab\r\n" gives "ab"; a '\r' not followed by a newline is kept.
  if (TextMode() && c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
  line = text;
  return TRUE;
}

// Like fgets, keeps the newline and returns null when no character was read.
LPTSTR CStdioFile::ReadString(LPTSTR buf, UINT maxLen) {
  if (!m_pStream || !buf || maxLen == 0) return nullptr;
  UINT n = 0;
  int c = EOF;
  // One place is held back for the closing zero: maxLen 4 takes three characters at most.
  while (n + 1 < maxLen && (c = getc(m_pStream)) != EOF) {
    buf[n++] = (char)c;
    if (c == '\n') break;
  }
  if (ferror(m_pStream)) ThrowLastErrno();
  buf[n] = '\0';
  if (n == 0) return nullptr;
  // Folds the pair in place, so "ab\r\n" becomes "ab\n".
  if (TextMode() && n >= 2 && buf[n - 1] == '\n' && buf[n - 2] == '\r') {
    buf[n - 2] = '\n';
    buf[n - 1] = '\0';
  }
  return buf;
}

void CStdioFile::WriteString(LPCTSTR text) {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  if (text && fputs(text, m_pStream) == EOF) ThrowLastErrno();
}

UINT CStdioFile::Read(void* buf, UINT count) {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  const size_t n = fread(buf, 1, count, m_pStream);
  // A short count without a stream error is simply the end of the file.
  if (n < count && ferror(m_pStream)) ThrowLastErrno();
  return (UINT)n;
}

void CStdioFile::Write(const void* buf, UINT count) {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  if (fwrite(buf, 1, count, m_pStream) != count) ThrowLastErrno();
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  if (fseeko(m_pStream, (off_t)offset, whence) != 0) ThrowLastErrno();
  return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  const off_t pos = ftello(m_pStream);
  if (pos < 0) ThrowLastErrno();
  return (ULONGLONG)pos;
}

ULONGLONG CStdioFile::GetLength() const {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  // Buffered writes must reach the descriptor first, or fstat would miss them.
  fflush(m_pStream);
  struct stat st;
  if (fstat(fileno(m_pStream), &st) != 0) ThrowLastErrno();
  return (ULONGLONG)st.st_size;
}

void CStdioFile::SetLength(ULONGLONG length) {
  if (!m_pStream) CFileException::ThrowErrno(EBADF, m_strFileName);
  // Flushed first so that pending data is not written after the cut and does not lengthen the file
  // again.
  fflush(m_pStream);
  if (ftruncate(fileno(m_pStream), (off_t)length) != 0) ThrowLastErrno();
}

void CStdioFile::Flush() {
  if (m_pStream && fflush(m_pStream) != 0) ThrowLastErrno();
}

void CStdioFile::Close() {
  if (!m_pStream) return;
  FILE* f = m_pStream;
  // Cleared first, because fclose releases the stream even when it fails and it must not be closed
  // twice.
  m_pStream = nullptr;
  if (fclose(f) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Abort() {
  if (m_pStream) fclose(m_pStream);
  m_pStream = nullptr;
}
