/*
 * Decides whether a page's address falls under one of a list of allowed origins. OriginAllowed
 * compares file addresses as decoded folder paths, which FileUrlPath supplies, and other addresses
 * as lower-cased text prefixes. An empty result from FileUrlPath means no usable local path, and
 * such an address matches nothing.
 */
#include <browser/PageOrigins.h>

#include <base/Path.h>

namespace browserwire {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = (char)((c >= 'A' && c <= 'Z') ? c + 32 : c);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileUrlPath(const std::string& url) {
  if (Lower(url.substr(0, 7)) != "file://") return std::string();
  std::string rest = url.substr(7);
  // The query and fragment go before decoding, so an escaped %3F or %23 stays part of the file
  // name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::string();
  const std::string host = Lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return std::string();  // another machine's file
  std::string path;
  for (size_t i = slash; i < rest.size(); ++i) {
    const int high = rest[i] == '%' && i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(rest[i + 2]) : -1;
    // A % without two hex digits after it is kept as it stands; %2E becomes a dot.
    if (low < 0) {
      path += rest[i];
      continue;
    }
    const char c = (char)(high * 16 + low);
    // A NUL would end the path early in OriginAllowed's c_str() calls.
    if (c == '\0') return std::string();
    path += c;
    i += 2;
  }
  return path;
}

bool OriginAllowed(const std::string& url, const std::vector<std::string>& origins) {
  const std::string file = FileUrlPath(url);
  const bool isFile = Lower(url.substr(0, 5)) == "file:";
  for (const std::string& origin : origins) {
    if (origin.empty()) continue;
    if (Lower(origin.substr(0, 5)) == "file:") {
      const std::string folder = FileUrlPath(origin);
      if (isFile && !file.empty() && !folder.empty() &&
          base::PathInsideFolder(CString(folder.c_str()), CString(file.c_str())))
        return true;
      continue;
    }
    if (isFile) continue;
    const std::string o = Lower(origin), u = Lower(url);
    if (u.compare(0, o.size(), o) != 0) continue;
    if (u.size() == o.size() || o.back() == '/') return true;
    // The prefix must end at a boundary: an origin ending in host:80 takes host:80/x but not
    // host:8080/x.
    const char next = u[o.size()];
    if (next == '/' || next == '?' || next == '#') return true;
  }
  return false;
}

}  // namespace browserwire
