// Fuzz target: the bytes a client of the viewer's local HTTP server sends, read as the server
// reads them: whether the request is whole, its request line, the file below the root it names,
// and the query and body decoded. A file request never names a file outside the root.
#include "LocalHttpServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char kRoot[] = "/srv/optic-root";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpRequest request;
  // The server takes in at most kMaxRequest bytes.
  request.request.assign(reinterpret_cast<const char*>(data), size < size_t(CLocalHttpServer::kMaxRequest)
                                                                  ? size
                                                                  : size_t(CLocalHttpServer::kMaxRequest));
  const long whole = HttpRequestLength(request.request);
  if (whole < 0) return 0;
  if (!ParseHttpRequest(&request, kRoot)) return 0;
  const std::string normal = std::filesystem::path(request.filePath).lexically_normal().string();
  if (normal.compare(0, sizeof kRoot, std::string(kRoot) + "/") != 0) {
    std::fprintf(stderr, "the request names a file outside the root: %s\n", request.filePath.c_str());
    std::abort();
  }
  const std::string& text = request.request;
  const size_t question = request.target.find('?');
  UrlDecode(CString(question == std::string::npos ? std::string() : request.target.substr(question + 1)),
            TRUE);
  const int blank = FindBytes(text.data(), int(text.size()), "\r\n\r\n", 4, 0);
  if (blank >= 0) UrlDecode(CString(text.c_str() + blank + 4), TRUE);
  return 0;
}
