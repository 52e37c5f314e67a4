// Fuzz target: the lines of a LIST reply from a server, in every listing format.
#include "FTPClient/ListingParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fixed clock (2026-06-01) keeps the year guesses repeatable.
  nsFTP::CListingParser parser([] { return 1780272000LL; });
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    nsFTP::CRemoteEntry entry;
    parser.Parse(entry, line);
    start = end + 1;
  }
  return 0;
}
