#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <internet/UrlMon.h>

#include <base/FileSystem.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {
constexpr long kOk = 0;
constexpr long kFail = static_cast<long>(0x80004005u);
}  // namespace

long URLDownloadToFile(void*, const char* url, const char* file, unsigned long, void*) {
  if (!url || !file || !*url || !*file) return kFail;
  CInternetSession session;
  std::unique_ptr<CHttpFile> answer(
      session.OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD));
  uint32_t status = 0;
  if (!answer || !answer->QueryInfoStatusCode(status) || status != HTTP_STATUS_OK) return kFail;
  // Written where the caller keeps its files: never through a link planted at that name.
  const int fd = base::OpenOwnFile(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    if (fd >= 0) close(fd);
    return kFail;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    long n = answer->Read(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || fwrite(buffer, 1, size_t(n), out) != size_t(n)) {
      ok = false;
      break;
    }
  }
  uint64_t length = 0;
  long written = ftell(out);
  // A body shorter than the length the server announced is a broken transfer, not a file.
  if (ok && answer->QueryInfoContentLength(length) && uint64_t(written) != length) ok = false;
  if (fclose(out) != 0) ok = false;
  if (!ok) remove(file);
  return ok ? kOk : kFail;
}
