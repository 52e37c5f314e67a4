#include <base/AtomicFile.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace base {

namespace {

// errno is left as the failure's, for callers that report it.
bool Fail(std::string* error, const std::string& what, int code) {
  if (error) *error = what + ": " + strerror(code);
  errno = code;
  return false;
}

// The file a link names (the link itself when it names nothing that exists).
std::string FinalPath(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A fresh file beside target, made by this call alone; -1 with errno set.
int CreateBeside(const std::string& target, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const unsigned long long seed =
      (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
      (unsigned long long)getpid();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    snprintf(suffix, sizeof suffix, ".%llx%x.tmp", seed & 0xFFFFFFFFFFull, counter.fetch_add(1));
    temp = folder + "." + name + suffix;
    // 0666 less the umask, as a file made by fopen gets.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= (size_t)n;
  }
  return true;
}

}  // namespace

std::string CreateFileBeside(const std::string& target) {
  std::string temp;
  const int fd = CreateBeside(target, temp);
  if (fd < 0) return std::string();
  close(fd);
  return temp;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
  if (path.empty()) return Fail(error, "no file name", ENOENT);
  const std::string target = FinalPath(path);
  std::string temp;
  const int fd = CreateBeside(target, temp);
  if (fd < 0) return Fail(error, "cannot create a file beside " + target, errno);
  struct stat old;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The replacement keeps what the old file allowed, and its owner where we may give it.
    fchmod(fd, old.st_mode & 07777);
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the owner's own files, or root, can give a file away; the new file stays ours.
    }
  }
  int code = 0;
  if (!WriteAll(fd, static_cast<const char*>(data), size))
    code = errno;
  else if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
    code = errno;
  if (close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && rename(temp.c_str(), target.c_str()) != 0) code = errno;
  if (code != 0) {
    unlink(temp.c_str());
    return Fail(error, "cannot write " + target, code);
  }
  // The rename itself reaches the disk with the folder.
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace base
