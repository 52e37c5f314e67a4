// The messages between the program's HTML views, the browser host process and the bridge
// extension inside the engine's web processes. A frame is a 32-bit little-endian length, then
// one type byte and fields, each a 32-bit length and its bytes. Texts are UTF-8. A typed value
// (script arguments and results) is one field: a kind character and its text.
//
// One host serves all the views of a program: the messages between them name the view first.
// Each page of a view (one per web process it runs in) talks to the program over a socket of its
// own: the page connects to the host, which answers with the page's origins and then hands the
// socket to the program (kPageConnected, the descriptor passed along), so that script calls and
// bridge calls go straight between the program and the page.
// Shared by the three sides, so it depends on nothing but the standard library.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <base/LittleEndian.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace browserwire {

enum Type : uint8_t {
  // program -> host; the first field is the view's id
  kCreateView = 1,    // view, width, height, origins ("\n" between them)
  kCloseView = 2,     // view
  kNavigate = 3,      // view, url, headers, post body, page state ("stale", "waits", ""), flags
  kResize = 4,        // view, width, height
  kPolicyReply = 5,   // view, navigation id, "1" go on / "0" cancel
  kFrameAck = 6,      // view
  kInput = 7,         // view, kind, x, y, button, modifier state, key value, text
  kPrint = 8,         // view, request id, PDF path, paper width and height, margin (millimetres)
  kMenuChoice = 9,    // view, menu id, chosen action ("" none)
  kDrop = 10,         // view, x, y, "files" / "text", then the paths and contents or the text
  kDialogReply = 11,  // view, dialog id, "1" OK / "0" cancel, the text typed
  kQuit = 12,         // (no view)
  kSetOrigins = 13,   // view, origins ("\n" between them), for the pages that connect from now on
  // host -> program; the first field is the view's id
  kReady = 20,          // (no view) the folder of the helper's socket for the pages
  kEvent = 21,          // view, kind, navigation id, address (a document: then its title)
  kFrame = 22,          // view, width, height, stride, pixels (Cairo ARGB32)
  kPrintResult = 23,    // view, request id, status, typed value
  kContextMenu = 24,    // view, menu id, x, y, then one field per item (action, "-": separator)
  kDialog = 25,         // view, dialog id, kind (kAlert...), message, default text
  kPageConnected = 26,  // view, the page's process id; the page's socket comes with it
  kPageEnded = 27,      // view, the navigations the view had been asked for: its web process crashed
  // page -> host, when the page connects
  kHello = 30,  // web page id, process id
  // host -> page
  kSetup = 31,  // origins ("\n" between them)
  // page -> program
  kActive = 40,        // a document was put in the page's main frame
  kBridgeCall = 41,    // call id, frame address, "window"/"body", method, typed arguments...
  kBridgeName = 42,    // call id, frame address, "window"/"body", member name
  kScriptResult = 43,  // request id, status, typed value
  // program -> page
  kScriptCall = 50,   // request id, function name, typed arguments...
  kDomQuery = 51,     // request id, operation, element id, name, value
  kBridgeReply = 52,  // call id, status, typed value (a name: "b1" / "b0")
  kPageOrigins = 53,  // origins ("\n" between them), for the page's next documents; no reply
};

// Event kinds.
const char* const kBeforeNavigate = "before";  // the main frame's navigations and the frames'
const char* const kLoadStarted = "started";    // the main frame's load
const char* const kNavigateComplete = "navigated";
const char* const kDownloadComplete = "downloaded";
const char* const kDocumentComplete = "document";
const char* const kNewWindow = "newwindow";

// Dialog kinds.
const char* const kAlert = "alert";
const char* const kConfirm = "confirm";
const char* const kPrompt = "prompt";
const char* const kLeave = "leave";  // a page asks before it is left

// Result statuses.
const char* const kOk = "ok";
const char* const kNoName = "noname";  // the page has no function of that name
const char* const kFailed = "fail";

// Typed value kinds. A date is its local year, month (1-12), day, hour, minute and second, with a
// blank between them.
const char kEmpty = 'e', kNull = 'n', kBool = 'b', kInt = 'i', kDouble = 'd', kText = 's', kDate = 't';

struct Message {
  uint8_t type = 0;
  std::vector<std::string> fields;
  const std::string& Field(size_t i) const {
    static const std::string none;
    return i < fields.size() ? fields[i] : none;
  }
};

inline std::string Encode(const Message& m) {
  std::string body(1, (char)m.type);
  for (const std::string& f : m.fields) {
    base::PutU32LE(body, (uint32_t)f.size());
    body += f;
  }
  std::string out;
  base::PutU32LE(out, (uint32_t)body.size());
  return out + body;
}

// Larger frames are refused: the biggest is a picture of a 8192 x 8192 view.
const uint32_t kMaxFrame = 8192u * 8192u * 4u + 4096u;

// Takes one whole frame off the front of `buffer`. 1: a message, 0: not complete yet,
// -1: malformed (the connection is broken off).
inline int Decode(std::string& buffer, Message* out) {
  if (buffer.size() < 4) return 0;
  uint32_t length = base::GetU32LE(buffer.data());
  if (length < 1 || length > kMaxFrame) return -1;
  if (buffer.size() < 4 + (size_t)length) return 0;
  const char* p = buffer.data() + 4;
  const char* end = p + length;
  Message m;
  m.type = (uint8_t)*p++;
  while (p < end) {
    if (end - p < 4) return -1;
    uint32_t n = base::GetU32LE(p);
    p += 4;
    if ((size_t)(end - p) < n) return -1;
    m.fields.emplace_back(p, n);
    p += n;
  }
  buffer.erase(0, 4 + (size_t)length);
  *out = std::move(m);
  return 1;
}

// Writes all of `data`; false when the peer is gone. `fd`, when given, goes along with the
// first byte.
inline bool WriteAll(int socket, const std::string& data, int fd = -1) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n;
    if (fd >= 0 && done == 0) {
      iovec iov{(void*)data.data(), data.size()};
      char control[CMSG_SPACE(sizeof(int))] = {};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      memcpy(CMSG_DATA(c), &fd, sizeof fd);
      n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    } else {
      n = ::send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A non-blocking socket whose buffer is full: wait until it drains.
      pollfd p{socket, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    done += (size_t)n;
  }
  return true;
}

inline bool Send(int socket, const Message& m, int fd = -1) { return WriteAll(socket, Encode(m), fd); }

// Reads what is there (blocking when the socket blocks) and appends it; false at the end of the
// stream or on an error. Descriptors passed along are appended to `fds` when given (and closed
// otherwise).
inline bool ReadSome(int socket, std::string& buffer, std::deque<int>* fds = nullptr) {
  char chunk[65536];
  for (;;) {
    iovec iov{chunk, sizeof chunk};
    char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (fds)
          fds->push_back(fd);
        else
          close(fd);
      }
    }
    if (n <= 0) return false;
    buffer.append(chunk, (size_t)n);
    return true;
  }
}

// Blocks until one whole message is in; false when the peer is gone, sent garbage or (timeoutMs
// >= 0) did not finish one in that time.
inline bool ReadMessage(int socket, std::string& buffer, Message* out, int timeoutMs = -1) {
  for (;;) {
    int got = Decode(buffer, out);
    if (got < 0) return false;
    if (got > 0) return true;
    if (timeoutMs >= 0) {
      pollfd p{socket, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
    }
    size_t before = buffer.size();
    if (!ReadSome(socket, buffer) || buffer.size() == before) return false;
  }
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
