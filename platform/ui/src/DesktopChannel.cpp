// Messages between processes: every thread with a listed window has a listening socket in the
// runtime folder; one connection carries one request (send, post, activate) and its reply. One
// thread of the process does all the socket reading; requests become sent or posted messages of
// the window's queue, so the window procedure runs on the window's own thread, and a waiting
// sender is woken like one waiting for another thread.
//
// Frame: magic u32 "SDW1", kind u16, flags u16, body length u32, then the body (little-endian).
//   request body: hwnd u32, msg u32, wParam i64, lParam i64, payload u8
//     payload 0: numbers only; 1: COPYDATASTRUCT: dwData u64, cbData u32, cbData bytes;
//     2: COPYDATASTRUCT whose lpData is NULL: dwData u64, cbData u32.
//   reply body: status u8 (0 answered, 1 no such window, 2 refused), result i64.
//
// [SECTION] frames
// [SECTION] the socket thread
// [SECTION] serving requests
// [SECTION] sending
#include "Desktop.h"
#include "WindowTable.h"

#include <base/Error.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

namespace ui {
namespace detail {

namespace {

const uint32_t kMagic = 0x31574453;  // "SDW1"
const uint16_t kSend = 1, kPost = 2, kActivate = 3, kReply = 0x81;
const size_t kHeaderSize = 12;
const size_t kRequestFixed = 4 + 4 + 8 + 8 + 1;
const size_t kCopyFixed = 8 + 4;
const size_t kReplySize = 1 + 8;
const uint8_t kAnswered = 0, kNoWindow = 1, kRefused = 2;

// [SECTION] frames

void Put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

std::vector<uint8_t> Frame(uint16_t kind, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> f;
  f.reserve(kHeaderSize + body.size());
  Put(f, kMagic, 4);
  Put(f, kind, 2);
  Put(f, 0, 2);
  Put(f, body.size(), 4);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

struct Request {
  uint16_t kind = 0;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
  uint8_t payload = 0;
  uint64_t dwData = 0;
  uint32_t cbData = 0;
  std::vector<uint8_t> data;
};

// Exact sizes only: a body that is short, long or names an impossible payload is malformed.
bool ParseRequest(uint16_t kind, const uint8_t* p, size_t n, Request& r) {
  if (kind != kSend && kind != kPost && kind != kActivate) return false;
  if (n < kRequestFixed) return false;
  r.kind = kind;
  r.hwnd = (uint32_t)Get(p, 4);
  r.msg = (uint32_t)Get(p + 4, 4);
  r.wParam = (int64_t)Get(p + 8, 8);
  r.lParam = (int64_t)Get(p + 16, 8);
  r.payload = p[24];
  p += kRequestFixed;
  n -= kRequestFixed;
  if (r.payload == 0) return n == 0;
  if (r.payload > 2 || r.msg != WM_COPYDATA || n < kCopyFixed) return false;
  r.dwData = Get(p, 8);
  r.cbData = (uint32_t)Get(p + 8, 4);
  n -= kCopyFixed;
  if (r.payload == 2) return n == 0;
  if (r.cbData > kMaxCopyData || n != r.cbData) return false;
  r.data.assign(p + kCopyFixed, p + kCopyFixed + n);
  return true;
}

// [SECTION] the socket thread

struct PendingCall {
  bool done = false;
  RemoteResult status = RemoteResult::kNoWindow;
  LRESULT result = 0;
  ThreadQueue* waiter = nullptr;  // woken when done (window table lock)
};

struct Conn {
  int fd = -1;
  bool client = false;  // we asked; the reply comes back here
  std::shared_ptr<PendingCall> call;
  std::vector<uint8_t> in;
  bool busy = false;  // a request is being served: read nothing more meanwhile
  bool closed = false;
  std::mutex writeMu;  // replies are written by the serving threads
};

struct Listener {
  int fd = -1;
  std::string path;
};

struct Channel {
  std::mutex mu;
  std::map<DWORD, Listener> listeners;
  std::vector<int> listenersToClose;
  std::vector<std::shared_ptr<Conn>> added;
  std::vector<std::shared_ptr<Conn>> dropped;
  int wake[2] = {-1, -1};
  bool started = false;
};

Channel& C() {
  static Channel* c = new Channel;
  return *c;
}

void Wake() {
  char b = 1;
  if (C().wake[1] >= 0) (void)!write(C().wake[1], &b, 1);
}

bool PeerIsOurs(int fd, pid_t expectPid) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid() && (expectPid == 0 || cred.pid == expectPid);
}

void CloseConn(Conn& c) {
  std::lock_guard<std::mutex> lock(c.writeMu);
  if (!c.closed) {
    close(c.fd);
    c.closed = true;
  }
}

// Replies are tiny; the socket takes them without waiting.
void WriteReply(Conn& c, uint8_t status, LRESULT result) {
  std::vector<uint8_t> body;
  Put(body, status, 1);
  Put(body, (uint64_t)result, 8);
  std::vector<uint8_t> f = Frame(kReply, body);
  {
    std::lock_guard<std::mutex> lock(c.writeMu);
    if (!c.closed) (void)!send(c.fd, f.data(), f.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    c.busy = false;
  }
  Wake();
}

void ServeRequest(const std::shared_ptr<Conn>& conn, Request& r);

// Takes the frames that are complete; false when the connection must close.
bool ReadFrames(const std::shared_ptr<Conn>& conn) {
  Conn& c = *conn;
  uint8_t buf[65536];
  for (;;) {
    ssize_t got = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return false;
    }
    c.in.insert(c.in.end(), buf, buf + got);
    if (c.in.size() >= kHeaderSize) {
      // Checked before the body is waited for, so a huge length is never read into memory.
      uint64_t length = Get(&c.in[8], 4);
      uint16_t kind = (uint16_t)Get(&c.in[4], 2);
      if (Get(&c.in[0], 4) != kMagic || length > kMaxCopyData + kRequestFixed + kCopyFixed) return false;
      if (c.client ? kind != kReply || length != kReplySize : kind == kReply) return false;
    }
    if (c.in.size() >= kHeaderSize && c.in.size() >= kHeaderSize + Get(&c.in[8], 4)) break;
  }
  if (c.in.size() < kHeaderSize) return true;
  size_t length = (size_t)Get(&c.in[8], 4);
  if (c.in.size() < kHeaderSize + length) return true;
  if (c.in.size() > kHeaderSize + length) return false;  // one request at a time per connection
  uint16_t kind = (uint16_t)Get(&c.in[4], 2);
  if (c.client) {
    const uint8_t* p = &c.in[kHeaderSize];
    uint8_t status = p[0];
    std::lock_guard<std::mutex> lock(Lock());
    c.call->status = status == kAnswered  ? RemoteResult::kAnswered
                     : status == kRefused ? RemoteResult::kRefused
                                          : RemoteResult::kNoWindow;
    c.call->result = (LRESULT)Get(p + 1, 8);
    c.call->done = true;
    if (c.call->waiter) c.call->waiter->wake.notify_all();
    return false;  // answered: this connection has done its work
  }
  Request r;
  if (!ParseRequest(kind, &c.in[kHeaderSize], length, r)) return false;
  c.in.clear();
  c.busy = true;
  ServeRequest(conn, r);
  return true;
}

void FailCall(Conn& c) {
  if (!c.client || !c.call) return;
  std::lock_guard<std::mutex> lock(Lock());
  if (c.call->done) return;
  c.call->status = RemoteResult::kNoWindow;
  c.call->done = true;
  if (c.call->waiter) c.call->waiter->wake.notify_all();
}

void Run() {
  std::vector<std::shared_ptr<Conn>> conns;
  for (;;) {
    std::vector<int> listenFds;
    {
      std::lock_guard<std::mutex> lock(C().mu);
      for (int fd : C().listenersToClose) close(fd);
      C().listenersToClose.clear();
      for (auto& kv : C().listeners) listenFds.push_back(kv.second.fd);
      for (auto& c : C().added) conns.push_back(c);
      C().added.clear();
      for (auto& d : C().dropped) {
        auto it = std::find(conns.begin(), conns.end(), d);
        if (it != conns.end()) {
          CloseConn(**it);
          conns.erase(it);
        }
      }
      C().dropped.clear();
    }
    std::vector<pollfd> fds;
    fds.push_back(pollfd{C().wake[0], POLLIN, 0});
    for (int fd : listenFds) fds.push_back(pollfd{fd, POLLIN, 0});
    for (auto& c : conns) {
      bool busy;
      {
        std::lock_guard<std::mutex> lock(c->writeMu);
        busy = c->busy;
      }
      fds.push_back(pollfd{c->fd, (short)(busy ? 0 : POLLIN), 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char buf[256];
      while (read(C().wake[0], buf, sizeof buf) > 0) {
      }
    }
    for (size_t i = 0; i < listenFds.size(); ++i) {
      if (!(fds[1 + i].revents & POLLIN)) continue;
      int fd = accept4(listenFds[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      if (!PeerIsOurs(fd, 0)) {
        close(fd);  // another user's process: not a word
        continue;
      }
      auto c = std::make_shared<Conn>();
      c->fd = fd;
      conns.push_back(c);
    }
    size_t base = 1 + listenFds.size();
    std::vector<std::shared_ptr<Conn>> keep;
    for (size_t i = 0; i < conns.size(); ++i) {
      auto& c = conns[i];
      bool open = true;
      if (i < fds.size() - base) {
        short ev = fds[base + i].revents;
        if (ev & POLLIN)
          open = ReadFrames(c);
        else if (ev & (POLLHUP | POLLERR | POLLNVAL))
          open = false;
      }
      if (open) {
        keep.push_back(c);
      } else {
        FailCall(*c);
        CloseConn(*c);
      }
    }
    conns.swap(keep);
  }
}

void StartLocked() {
  if (C().started) return;
  if (pipe2(C().wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  C().started = true;
  std::thread(Run).detach();
}

void Hand(const std::shared_ptr<Conn>& c) {
  {
    std::lock_guard<std::mutex> lock(C().mu);
    StartLocked();
    C().added.push_back(c);
  }
  Wake();
}

void Drop(const std::shared_ptr<Conn>& c) {
  {
    std::lock_guard<std::mutex> lock(C().mu);
    C().dropped.push_back(c);
  }
  Wake();
}

// [SECTION] serving requests

// A request of another process, held until the window's thread has answered it.
struct RemoteCall {
  SentMessage sent;
  COPYDATASTRUCT cds{};
  std::vector<uint8_t> data;
  std::shared_ptr<Conn> conn;
};

void ServeRequest(const std::shared_ptr<Conn>& conn, Request& r) {
  HWND hwnd = (HWND)(uintptr_t)r.hwnd;
  if (r.kind != kActivate && !CrossProcessMessage(r.msg)) {
    WriteReply(*conn, kRefused, 0);
    return;
  }
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = FindLive(hwnd);
  if (!w || (w->parent && !DesktopIsSharedChild(hwnd)) || !w->queue || !w->queue->alive) {
    lock.unlock();
    WriteReply(*conn, kNoWindow, 0);
    return;
  }
  if (r.kind == kPost) {
    // WM_COPYDATA only goes synchronously: its data lives as long as the call.
    bool ok = r.msg != WM_COPYDATA;
    if (ok)
      PostLocked(*w->queue, MSG{hwnd, r.msg, (WPARAM)r.wParam, (LPARAM)r.lParam, Now(), CursorPosLocked(),
                                kPostedByOtherProcess});
    lock.unlock();
    WriteReply(*conn, ok ? kAnswered : kRefused, ok ? 1 : 0);
    return;
  }
  auto* rc = new RemoteCall;
  rc->conn = conn;
  rc->data.swap(r.data);
  LPARAM lParam = (LPARAM)r.lParam;
  if (r.msg == WM_COPYDATA) {
    lParam = 0;
    if (r.payload) {
      rc->cds.dwData = (ULONG_PTR)r.dwData;
      rc->cds.cbData = r.cbData;
      rc->cds.lpData = r.payload == 1 ? (PVOID)(rc->data.empty() ? (uint8_t*)"" : rc->data.data()) : nullptr;
      lParam = (LPARAM)&rc->cds;
    }
  }
  rc->sent.msg = MSG{hwnd, r.msg, (WPARAM)r.wParam, lParam, Now(), CursorPosLocked()};
  rc->sent.fromOtherProcess = true;
  if (r.kind == kActivate) rc->sent.call = [hwnd] { return (LRESULT)SetForegroundWindow(hwnd); };
  rc->sent.onDone = [rc] {
    WriteReply(*rc->conn, kAnswered, rc->sent.result);
    delete rc;
  };
  w->queue->incoming.push_back(&rc->sent);
  w->queue->wake.notify_all();
}

// [SECTION] sending

int Connect(const DesktopEntry& e, std::chrono::steady_clock::time_point deadline, bool& refused) {
  refused = false;
  const std::string& folder = DesktopFolder();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Only sockets in our own folder: an entry cannot point us anywhere else.
  if (folder.empty() || e.socket.compare(0, folder.size() + 1, folder + "/") != 0 ||
      e.socket.find("/..") != std::string::npos || e.socket.size() >= sizeof addr.sun_path) {
    refused = true;
    return -1;
  }
  memcpy(addr.sun_path, e.socket.c_str(), e.socket.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  for (;;) {
    if (connect(fd, (sockaddr*)&addr, sizeof addr) == 0) break;
    // A full backlog: the other side is slow, not gone.
    if ((errno == EAGAIN || errno == EINTR) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    close(fd);
    return -1;
  }
  if (!PeerIsOurs(fd, e.pid)) {
    close(fd);
    refused = true;
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::vector<uint8_t>& f, std::chrono::steady_clock::time_point deadline) {
  size_t off = 0;
  while (off < f.size()) {
    ssize_t n = send(fd, f.data() + off, f.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, (int)std::min<long long>(left.count(), 1000));
      continue;
    }
    return false;
  }
  return true;
}

RemoteResult Call(const DesktopEntry& e, uint16_t kind, UINT msg, WPARAM wParam, LPARAM lParam,
                  DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> body;
  Put(body, e.hwnd, 4);
  Put(body, msg, 4);
  Put(body, (uint64_t)wParam, 8);
  const COPYDATASTRUCT* cds = msg == WM_COPYDATA ? (const COPYDATASTRUCT*)lParam : nullptr;
  Put(body, cds ? 0 : (uint64_t)lParam, 8);
  if (cds) {
    if (cds->cbData > kMaxCopyData) return RemoteResult::kRefused;
    Put(body, cds->lpData ? 1 : 2, 1);
    Put(body, (uint64_t)cds->dwData, 8);
    Put(body, cds->cbData, 4);
    if (cds->lpData)
      body.insert(body.end(), (const uint8_t*)cds->lpData, (const uint8_t*)cds->lpData + cds->cbData);
  } else {
    Put(body, 0, 1);
  }
  bool refused = false;
  int fd = Connect(e, deadline, refused);
  if (fd < 0) return refused ? RemoteResult::kRefused : RemoteResult::kNoWindow;
  if (!WriteAll(fd, Frame(kind, body), deadline)) {
    close(fd);
    return std::chrono::steady_clock::now() >= deadline ? RemoteResult::kTimedOut : RemoteResult::kNoWindow;
  }
  auto conn = std::make_shared<Conn>();
  conn->fd = fd;
  conn->client = true;
  conn->call = std::make_shared<PendingCall>();
  std::shared_ptr<PendingCall> call = conn->call;
  std::unique_lock<std::mutex> lock(Lock());
  ThreadQueue& self = CurrentQueue();
  call->waiter = &self;
  lock.unlock();
  Hand(conn);
  lock.lock();
  bool timedOut = false;
  // Messages sent to this thread meanwhile (the receiver calling back) are served.
  while (!call->done) {
    if (!self.incoming.empty()) {
      ServeIncomingLocked(self, lock);
      continue;
    }
    if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout && !call->done &&
        self.incoming.empty()) {
      timedOut = true;
      break;
    }
  }
  call->waiter = nullptr;
  RemoteResult status = timedOut ? RemoteResult::kTimedOut : call->status;
  *result = timedOut ? 0 : call->result;
  lock.unlock();
  if (timedOut) Drop(conn);
  return status;
}

}  // namespace

std::string QueueSocket(DWORD threadId) {
  std::lock_guard<std::mutex> lock(C().mu);
  auto it = C().listeners.find(threadId);
  if (it != C().listeners.end()) return it->second.path;
  const std::string& folder = DesktopFolder();
  if (folder.empty()) return "";
  std::string path = folder + "/q" + std::to_string(getpid()) + "-" + std::to_string(threadId);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return "";
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return "";
  unlink(path.c_str());
  if (bind(fd, (sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return "";
  }
  StartLocked();
  C().listeners[threadId] = Listener{fd, path};
  Wake();
  return path;
}

void QueueEnded(DWORD threadId) {
  {
    std::lock_guard<std::mutex> lock(C().mu);
    auto it = C().listeners.find(threadId);
    if (it == C().listeners.end()) return;
    unlink(it->second.path.c_str());
    C().listenersToClose.push_back(it->second.fd);
    C().listeners.erase(it);
  }
  Wake();
}

bool CrossProcessMessage(UINT msg) {
  if (msg >= WM_USER) return msg <= 0xFFFF;
  switch (msg) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_COPYDATA:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_GETTEXTLENGTH:
    case 0x030D:  // WM_CHANGECBCHAIN (window handles as numbers)
    case 0x0308:  // WM_DRAWCLIPBOARD
      return true;
  }
  return false;
}

RemoteResult RemoteSend(const DesktopEntry& e, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result) {
  *result = 0;
  if (!CrossProcessMessage(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return RemoteResult::kRefused;
  }
  return Call(e, kSend, msg, wParam, lParam, timeoutMs, result);
}

bool RemotePost(const DesktopEntry& e, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!CrossProcessMessage(msg) || msg == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return false;
  }
  // Posting does not wait for the window, only for its queue to take the message.
  LRESULT r = 0;
  return Call(e, kPost, msg, wParam, lParam, GetCrossProcessSendTimeout(), &r) == RemoteResult::kAnswered &&
         r;
}

bool RemoteActivate(const DesktopEntry& e) {
  LRESULT r = 0;
  return Call(e, kActivate, 0, 0, 0, GetCrossProcessSendTimeout(), &r) == RemoteResult::kAnswered;
}

}  // namespace detail
}  // namespace ui
