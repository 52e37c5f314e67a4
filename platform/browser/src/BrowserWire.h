// The messages between the program's HTML view, the browser host process and the bridge
// extension inside the engine's web process. A frame is a 32-bit little-endian length, then
// one type byte and fields, each a 32-bit length and its bytes. Texts are UTF-8. A typed value
// (script arguments and results) is one field: a kind character and its text.
// Shared by the three sides, so it depends on nothing but the standard library.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace browserwire {

enum Type : uint8_t {
  // program -> host
  kNavigate = 1,     // url, headers, post body
  kResize = 2,       // width, height
  kScriptCall = 3,   // request id, function name, typed arguments...   (relayed to the page)
  kDomQuery = 4,     // request id, operation, element id, name, value  (relayed to the page)
  kBridgeReply = 5,  // call id, status, typed value                    (relayed to the page)
  kPolicyReply = 6,  // navigation id, "1" go on / "0" cancel
  kFrameAck = 7,
  kInput = 8,        // kind, x, y, button, modifier state, key value, text
  kQuit = 9,
  kPrint = 10,       // request id, PDF path, paper width and height, margin (millimetres)
  kMenuChoice = 11,  // menu id, chosen action ("" none)
  kDrop = 12,        // x, y, "files" / "text", then the paths (each a field) or the text
  // host -> program
  kEvent = 20,         // kind, navigation id, address
  kFrame = 21,         // width, height, stride, pixels (Cairo ARGB32)
  kBridgeCall = 22,    // call id, frame address, "window"/"body", method, typed arguments...
  kScriptResult = 23,  // request id, status, typed value                    (from the page)
  kReady = 24,
  kContextMenu = 25,   // menu id, x, y, then one field per item: action, tab, label ("-": separator)
  // page -> host
  kHello = 30,  // web page id
};

// Event kinds.
const char* const kBeforeNavigate = "before";
const char* const kNavigateComplete = "navigated";
const char* const kDownloadComplete = "downloaded";
const char* const kDocumentComplete = "document";
const char* const kNewWindow = "newwindow";

// Result statuses.
const char* const kOk = "ok";
const char* const kNoName = "noname";  // the page has no function of that name
const char* const kFailed = "fail";

// Typed value kinds.
const char kEmpty = 'e', kNull = 'n', kBool = 'b', kInt = 'i', kDouble = 'd', kText = 's';

struct Message {
  uint8_t type = 0;
  std::vector<std::string> fields;
  const std::string& Field(size_t i) const {
    static const std::string none;
    return i < fields.size() ? fields[i] : none;
  }
};

inline void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((char)((v >> (8 * i)) & 0xff));
}
inline uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)(uint8_t)p[i] << (8 * i);
  return v;
}

inline std::string Encode(const Message& m) {
  std::string body(1, (char)m.type);
  for (const std::string& f : m.fields) {
    PutU32(body, (uint32_t)f.size());
    body += f;
  }
  std::string out;
  PutU32(out, (uint32_t)body.size());
  return out + body;
}

// Larger frames are refused: the biggest is a picture of a 8192 x 8192 view.
const uint32_t kMaxFrame = 8192u * 8192u * 4u + 4096u;

// Takes one whole frame off the front of `buffer`. 1: a message, 0: not complete yet,
// -1: malformed (the connection is broken off).
inline int Decode(std::string& buffer, Message* out) {
  if (buffer.size() < 4) return 0;
  uint32_t length = GetU32(buffer.data());
  if (length < 1 || length > kMaxFrame) return -1;
  if (buffer.size() < 4 + (size_t)length) return 0;
  const char* p = buffer.data() + 4;
  const char* end = p + length;
  Message m;
  m.type = (uint8_t)*p++;
  while (p < end) {
    if (end - p < 4) return -1;
    uint32_t n = GetU32(p);
    p += 4;
    if ((size_t)(end - p) < n) return -1;
    m.fields.emplace_back(p, n);
    p += n;
  }
  buffer.erase(0, 4 + (size_t)length);
  *out = std::move(m);
  return 1;
}

// Writes all of `data`; false when the peer is gone.
inline bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A non-blocking socket whose buffer is full: wait until it drains.
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd, &set);
      select(fd + 1, nullptr, &set, nullptr, nullptr);
      continue;
    }
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

inline bool Send(int fd, const Message& m) { return WriteAll(fd, Encode(m)); }

// Reads what is there (blocking when the socket blocks) and appends it; false at the end of the
// stream or on an error.
inline bool ReadSome(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    buffer.append(chunk, (size_t)n);
    return true;
  }
}

// Blocks until one whole message is in; false when the peer is gone or sent garbage.
inline bool ReadMessage(int fd, std::string& buffer, Message* out) {
  for (;;) {
    int got = Decode(buffer, out);
    if (got < 0) return false;
    if (got > 0) return true;
    size_t before = buffer.size();
    if (!ReadSome(fd, buffer) || buffer.size() == before) return false;
  }
}

// Whether a page at `url` may reach the program's script bridge: its address must begin with
// one of the allowed origins, and end there or go on with a path, query or fragment, so that
// "http://his:8080" allows "http://his:8080/a.htm" but not "http://his:80801/" nor
// "http://his:8080.evil/". A "file:///folder/" origin allows the files below that folder.
inline bool OriginAllowed(const std::string& url, const std::vector<std::string>& origins) {
  auto lower = [](std::string s) {
    for (char& c : s) c = (char)((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return s;
  };
  if (url.find("..") != std::string::npos) return false;  // no way out of an allowed folder
  for (const std::string& origin : origins) {
    if (origin.empty()) continue;
    // Scheme and host compare without regard to case, file paths exactly.
    bool isFile = lower(origin.substr(0, 5)) == "file:";
    std::string o = isFile ? origin : lower(origin);
    std::string u = isFile ? url : lower(url);
    if (u.compare(0, o.size(), o) != 0) continue;
    if (u.size() == o.size() || o.back() == '/') return true;
    char next = u[o.size()];
    if (next == '/' || next == '?' || next == '#') return true;
  }
  return false;
}

inline std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace browserwire
