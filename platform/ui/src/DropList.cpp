// File-drop lists, and files dropped on the program's windows from the display.
#include <ui/DropList.h>

#include "DisplayBridge.h"

#include <base/Path.h>

#include <unistd.h>

#include <strings.h>

#include <cstring>

namespace ui {

// Builds the memory block behind an HDROP and turns a text/uri-list from the display into such a
// block for a window that accepts files. A drop runs through FilePathsFromUriList, which keeps the
// local files, then a conversion of the names, then MakeDropList, and ends as a posted
// WM_DROPFILES. The caller of MakeDropList owns the returned block until it hands it on; NULL
// means the memory could not be had.
HDROP MakeDropList(const std::vector<std::string>& paths, POINT point) {
  // Each path takes its length plus a zero, and one more zero ends the list: "a" and "bc" need the
  // header plus 6 bytes.
  SIZE_T size = sizeof(DROPFILES) + 1;
  for (const std::string& path : paths) size += path.size() + 1;
  // GHND zero-fills the block, so the terminators are already there and are never written below.
  HGLOBAL mem = GlobalAlloc(GHND | GMEM_DDESHARE, size);
  char* bytes = mem ? (char*)GlobalLock(mem) : nullptr;
  if (!bytes) {
    if (mem) GlobalFree(mem);
    return nullptr;
  }
  DROPFILES head{};
  // Offset of the first path from the start of the block. The other fields stay zero, which marks
  // the paths as 8-bit text and the point as client coordinates.
  head.pFiles = sizeof(DROPFILES);
  head.pt = point;
  memcpy(bytes, &head, sizeof head);
  SIZE_T at = sizeof(DROPFILES);
  for (const std::string& path : paths) {
    // A zero byte inside a path would end the list early.
    const size_t length = strnlen(path.c_str(), path.size());
    memcpy(bytes + at, path.data(), length);
    at += length + 1;
  }
  GlobalUnlock(mem);
  return (HDROP)mem;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must exist before they are read, so a "%4" at the end is refused. "%41" gives 4
    // * 16 + 1 = 65, the letter A.
    const int hi = i + 2 < in.size() ? HexValue(in[i + 1]) : -1, lo = hi >= 0 ? HexValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    const char c = (char)(hi * 16 + lo);
    // An encoded zero would cut the path short, so the whole entry is refused.
    if (c == 0) return false;
    out += c;
    i += 2;
  }
  return true;
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

bool IsThisHost(const std::string& host) {
  if (host.empty() || SameText(host, "localhost")) return true;
  char name[256] = "";
  // One byte less than the buffer is offered, so the zero at its end survives even a name that
  // fills the rest.
  return gethostname(name, sizeof name - 1) == 0 && SameText(host, name);
}

}  // namespace

std::vector<std::string> FilePathsFromUriList(const std::string& list) {
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    // Lines may end in CR LF or in LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments, blank lines and other schemes are skipped; one unusable entry does not spoil the
    // rest of the list.
    if (line.empty() || line[0] == '#' || line.size() < 5 || strncasecmp(line.c_str(), "file:", 5) != 0) continue;
    std::string rest = line.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
      // The host lies between the two slashes and the next one: "///tmp/a" has an empty host and
      // leaves "/tmp/a". Without "//", as in "file:/tmp/a", the path follows at once.
      const size_t slash = rest.find('/', 2);
      if (slash == std::string::npos || !IsThisHost(rest.substr(2, slash - 2))) continue;
      rest = rest.substr(slash);
    }
    std::string path;
    if (rest.empty() || rest[0] != '/' || !Unescape(rest, path)) continue;
    paths.push_back(path);
  }
  return paths;
}

}  // namespace ui

namespace ui {
namespace detail {

HWND DropTargetFromDisplay(POINT screen) {
  for (HWND w = ::WindowFromPoint(screen); w; w = ::GetParent(w))
    if (::GetWindowLong(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return w;
  return nullptr;
}

bool DropFilesFromDisplay(HWND target, POINT screen, const std::string& uriList) {
  // Asked again at the drop, since the window may have gone or stopped accepting files after it
  // was chosen as target.
  if (!target || !::IsWindow(target) || !(::GetWindowLong(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
  // Names go as the system's texts (GBK); every file function finds them again on disk.
  std::vector<std::string> paths = FilePathsFromUriList(uriList);
  for (std::string& path : paths) path = base::NameFromDisk(path).ToStdString();
  if (paths.empty()) return false;
  POINT client = screen;
  ::ScreenToClient(target, &client);
  HDROP drop = MakeDropList(paths, client);
  if (!drop) return false;
  // Posted, as the desktop's drops are: the window takes it in its own time and frees it.
  if (!::PostMessage(target, WM_DROPFILES, (WPARAM)drop, 0)) {
    // A message that was not queued has no receiver to free the block, so it is still ours.
    GlobalFree((HGLOBAL)drop);
    return false;
  }
  return true;
}

}  // namespace detail
}  // namespace ui
