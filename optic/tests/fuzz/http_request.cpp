// Fuzz target: the bytes a client of the viewer's local HTTP server sends, read as the server
// reads them (ParseHttpRequest), with the client still sending and after it ended. What the
// parser says must fit the bytes: a whole request lies within them, more bytes are asked for
// only while the client may still send, a refusal has a status, and the query and body of a
// whole request are decoded.
#include "LocalHttpServer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const HttpRequestParts& parts) {
  std::fprintf(stderr, "%s: state %d head %zu body %zu status '%s'\n", what, int(parts.state),
               parts.headLength, parts.bodyLength, parts.status.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t max = size_t(CLocalHttpServer::kMaxRequest);
  const size_t taken = std::min(size, max);
  for (bool ended : {false, true}) {
    const HttpRequestParts parts = ParseHttpRequest(bytes, size, max, ended);
    switch (parts.state) {
      case HttpRequestParts::kIncomplete:
        if (ended) Fail("more bytes asked for after the client ended", parts);
        if (taken >= max) Fail("more bytes asked for beyond the bound", parts);
        break;
      case HttpRequestParts::kComplete: {
        if (parts.headLength > taken) Fail("a head longer than the bytes", parts);
        if (!ended && parts.headLength + parts.bodyLength > taken) Fail("a body beyond the bytes", parts);
        if (parts.target.empty() || parts.method < 0 || parts.method > 2) Fail("no request line", parts);
        const size_t question = parts.target.find('?');
        if (question != std::string::npos) UrlDecode(CString(parts.target.substr(question + 1)), TRUE);
        const size_t body = std::min(parts.bodyLength, taken - parts.headLength);
        UrlDecode(CString(std::string(bytes + parts.headLength, body)), TRUE);
        break;
      }
      case HttpRequestParts::kRefused:
      case HttpRequestParts::kAnswered:
        if (parts.status.empty()) Fail("a refusal without a status", parts);
        break;
    }
  }
  return 0;
}
