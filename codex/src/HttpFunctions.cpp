// Exports: HTTP fetch through the library's network server object.
#include "Export.h"
#include "ResultText.h"
#include "VqNetServer.h"

#include <codex/Codex.h>

#include <type_traits>

namespace {
constexpr int kDefaultMaxBytes = 40960;
}

extern "C" {

// Each call uses its own server object, and exceptions end here as 0 because callers bind through
// a C interface.
CODEX_EXPORT int GetHttpFile(const char* url, const char* localPath) {
  if (!url || !localPath) return 0;
  try {
    CVqNetServer server;
    return server.GetHttpFile(url, localPath);
  } catch (...) {
    return 0;
  }
}

CODEX_EXPORT int GetHttpText(const char* url, int maxBytes, char* out) {
  if (!url || !*url) return 0;
  // Zero and negative limits both take the default, so the conversion to unsigned below sees
  // positive values only.
  if (maxBytes <= 0) maxBytes = kDefaultMaxBytes;
  try {
    CVqNetServer server;
    return PutResultText(server.GetHttpText(url, unsigned(maxBytes)), out);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

// Loaders look up names without types, so a signature drifting from the public header must stop
// the build.
static_assert(std::is_same_v<decltype(&GetHttpFile), CODEX_GetHttpFile>);
static_assert(std::is_same_v<decltype(&GetHttpText), CODEX_GetHttpText>);
