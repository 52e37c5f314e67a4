/*
 * Carries Windows named pipes over Unix domain stream sockets in the runtime folder. Creating a
 * pipe finds or binds this process's listening socket for the name; connecting accepts one client
 * into the instance, on the calling thread or on a waiter thread that reports through the
 * OVERLAPPED. ConnectPipe is the client side, and ListenerFor also uses it to probe a socket file
 * that is in its way. The instances share ownership of the listener, so the socket closes when the
 * last of them goes.
 */
#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/NamedPipe.h>

#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "FileObject.h"

namespace {

// Marks OVERLAPPED.Internal while a connect is outstanding; GetOverlappedResult tests for the same
// value.
const ULONG_PTR kStatusPending = 0x103;

// A 70-character safe name becomes its first 40 characters, an underscore and a hash of all 70, so
// long names with the same beginning are told apart by the hash.
std::string SocketPath(const std::string& name) {
  std::string safe = base::SafeObjectName(name);
  // sockaddr_un holds about 100 bytes.
  if (safe.size() > 60) safe = safe.substr(0, 40) + "_" + std::to_string(std::hash<std::string>()(safe));
  return base::RuntimeFolder() + "/pipe-" + safe;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The listening socket of one pipe name, shared by the instances of this process.
class Listener {
 public:
  // ListenerFor empties path when the file belongs to someone else, which leaves this unlink
  // nothing to remove.
  ~Listener() {
    close(fd);
    unlink(path.c_str());
  }
  int fd = -1;
  std::string path;
};

std::mutex g_listenersMutex;
// Weak references keyed by socket path: the map does not keep a socket open, and an expired entry
// is overwritten by the next listener for that path.
std::map<std::string, std::weak_ptr<Listener>> g_listeners;

std::shared_ptr<Listener> ListenerFor(const std::string& name) {
  // Held from lookup to listen, so a second thread creating the same name finds the finished
  // listener instead of probing one that is bound but not yet listening.
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  const std::string path = SocketPath(name);
  if (auto existing = g_listeners[path].lock()) return existing;
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return nullptr;
  auto l = std::make_shared<Listener>();
  l->path = path;
  l->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (l->fd < 0) return nullptr;
  if (bind(l->fd, (sockaddr*)&addr, sizeof addr) != 0) {
    // A socket file left by a process that died answers no one and may be replaced.
    const int probe = base::ConnectPipe(name);
    // Relies on ConnectPipe preserving connect's errno. A probe that connects, or fails in any
    // other way, leaves the file in place.
    if (probe >= 0 || errno != ECONNREFUSED) {
      if (probe >= 0) close(probe);
      l->path.clear();  // someone else's: leave the file alone
      return nullptr;
    }
    unlink(path.c_str());
    if (bind(l->fd, (sockaddr*)&addr, sizeof addr) != 0) {
      l->path.clear();
      return nullptr;
    }
  }
  // From here clients can connect and queue in the backlog before any instance accepts them.
  if (listen(l->fd, 64) != 0) return nullptr;
  g_listeners[path] = l;
  return l;
}

class PipeInstance : public base::FileObject {
 public:
  explicit PipeInstance(std::shared_ptr<Listener> l) : FileObject(-1, true), listener(std::move(l)) {}
  ~PipeInstance() override {
    // The waiter thread uses this object through a raw pointer, so it must end before the members
    // go. It sees stop after its current poll, about 50 ms at the latest.
    stop = true;
    if (waiter.joinable()) waiter.join();
  }
  int Descriptor() override {
    // The waiter thread may be storing a newly accepted client while another thread asks. -1 means
    // no client.
    std::lock_guard<std::mutex> lock(mutex);
    return m_fd;
  }
  // One accept attempt; true when a client was taken.
  bool TryAccept() {
    // The listening socket is non-blocking, so this returns at once when nobody is queued. On
    // Linux the accepted socket does not inherit that flag and is blocking.
    const int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    // Only this user's programs, whatever the socket file's permissions have become.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      close(fd);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    m_fd = fd;
    return true;
  }
  // Accepts until a client comes or the instance is closed.
  bool AcceptBlocking() {
    while (!stop) {
      if (TryAccept()) return true;
      pollfd p{listener->fd, POLLIN, 0};
      // Wakes early for a client; the 50 ms limit is what lets the loop notice stop. Another
      // instance may take the client first, and then the loop polls again.
      poll(&p, 1, 50);
    }
    return false;
  }
  void Disconnect() {
    std::lock_guard<std::mutex> lock(mutex);
    if (m_fd >= 0) close(m_fd);
    // Back to -1, so the next ConnectNamedPipe accepts a new client; the listener stays open
    // throughout.
    m_fd = -1;
  }

  std::shared_ptr<Listener> listener;
  std::mutex mutex;
  std::thread waiter;
  std::atomic<bool> stop{false};
  std::atomic<bool> waiting{false};  // an overlapped connect is in progress
};

}  // namespace

namespace base {

bool ParsePipeName(const char* text, std::string& name) {
  if (!text) return false;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  // The tests run left to right and stop at the first mismatch, so a short text is not read past
  // its terminating zero. "\\.\pipe\log" gives "log"; an empty name after the prefix is refused.
  if (!(sep(text[0]) && sep(text[1]) && text[2] == '.' && sep(text[3]) &&
        strncasecmp(text + 4, "pipe", 4) == 0 && sep(text[8]) && text[9]))
    return false;
  name = text + 9;
  return true;
}

int ConnectPipe(const std::string& name) {
  sockaddr_un addr;
  if (!FillAddress(SocketPath(name), addr)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, (sockaddr*)&addr, sizeof addr) != 0) {
    // close may change errno, and ListenerFor decides by it whether a socket file is stale.
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace base

HANDLE CreateNamedPipe(LPCTSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                       DWORD inBufferSize, DWORD defaultTimeout, LPSECURITY_ATTRIBUTES sa) {
  (void)openMode, (void)pipeMode, (void)maxInstances, (void)outBufferSize, (void)inBufferSize,
      (void)defaultTimeout, (void)sa;
  std::string pipeName;
  if (!base::ParsePipeName(name, pipeName)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  auto listener = ListenerFor(pipeName);
  if (!listener) {
    // Every listener failure is reported this way, including a path too long for the address.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return base::AddHandle(std::make_shared<PipeInstance>(listener));
}

// TRUE comes only from a blocking accept. A client already present or queued gives FALSE with
// ERROR_PIPE_CONNECTED, and an overlapped wait gives FALSE with ERROR_IO_PENDING, so callers must
// read the last error.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
  auto inst = base::FindHandleAs<PipeInstance>(pipe);
  if (!inst) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (inst->waiter.joinable()) {
    if (inst->waiting) {  // the earlier overlapped connect is still waiting
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    // The thread has finished its accept but is still joinable; assigning a new std::thread over
    // it would terminate the program.
    inst->waiter.join();
  }
  if (inst->Descriptor() >= 0 || inst->TryAccept()) {
    if (overlapped && overlapped->hEvent) SetEvent(overlapped->hEvent);
    SetLastError(ERROR_PIPE_CONNECTED);
    return FALSE;
  }
  if (!overlapped) return inst->AcceptBlocking() ? TRUE : FALSE;
  // Pending state and event reset come before the thread starts; done later, they could erase the
  // completion of a fast accept. The OVERLAPPED must stay alive while the thread may write to it.
  __atomic_store_n(&overlapped->Internal, kStatusPending, __ATOMIC_SEQ_CST);
  if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
  PipeInstance* raw = inst.get();  // the instance joins this thread before it goes
  inst->waiting = true;
  inst->waiter = std::thread([raw, overlapped] {
    const bool connected = raw->AcceptBlocking();
    raw->waiting = false;  // before the event: whoever wakes on it may connect again at once
    if (connected) {
      // Cleared before the event is set, so a thread woken in GetOverlappedResult finds the
      // operation finished.
      __atomic_store_n(&overlapped->Internal, (ULONG_PTR)0, __ATOMIC_SEQ_CST);
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
    }
  });
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
  auto inst = base::FindHandleAs<PipeInstance>(pipe);
  if (!inst) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  inst->Disconnect();
  return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buf, DWORD size, LPDWORD read, LPDWORD available,
                   LPDWORD leftThisMessage) {
  // Zeroed first so that every failure below leaves zeros. The message count stays zero because
  // the socket is a byte stream.
  if (read) *read = 0;
  if (available) *available = 0;
  if (leftThisMessage) *leftThisMessage = 0;
  auto end = base::FindHandleAs<base::FileObject>(pipe);
  if (!end || !end->IsStream()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int fd = end->Descriptor();
  if (fd < 0) {
    SetLastError(ERROR_PIPE_LISTENING);
    return FALSE;
  }
  int pending = 0;
  if (ioctl(fd, FIONREAD, &pending) != 0) return base::FailFromErrno();
  // No bytes can mean an idle peer or a closed one. Peeking tells them apart: recv returns 0 at
  // end of stream and -1 when there is merely nothing yet. Bytes still pending are reported before
  // the break is.
  if (pending == 0) {
    pollfd p{fd, POLLIN, 0};
    char probe;
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLIN)) &&
        recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
  }
  if (available) *available = (DWORD)pending;
  if (buf && size && pending > 0) {
    // MSG_PEEK leaves the data queued for the real read. With 10 bytes pending and a size of 4,
    // available is 10 and read is 4.
    const ssize_t n = recv(fd, buf, size, MSG_PEEK | MSG_DONTWAIT);
    if (read && n > 0) *read = (DWORD)n;
  }
  return TRUE;
}

BOOL WaitNamedPipe(LPCTSTR name, DWORD timeout) {
  std::string pipeName;
  if (!base::ParsePipeName(name, pipeName)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  const std::string path = SocketPath(pipeName);
  // The file is checked before the deadline, so even a timeout of 0 gets one look. The loop
  // ignores the deadline when waiting forever.
  const ULONGLONG deadline = GetTickCount64() + (timeout == NMPWAIT_USE_DEFAULT_WAIT ? 50 : timeout);
  for (;;) {
    if (access(path.c_str(), F_OK) == 0) return TRUE;
    if (timeout != NMPWAIT_WAIT_FOREVER && GetTickCount64() >= deadline) break;
    Sleep(10);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (!overlapped || !base::FindHandle(h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (__atomic_load_n(&overlapped->Internal, __ATOMIC_SEQ_CST) == kStatusPending) {
    // Without an event there is nothing to block on, so a pending operation is reported as
    // incomplete even if wait is set.
    if (!wait || !overlapped->hEvent) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // Internal decides completion, not the event; waking while it is still pending means waiting
    // again.
    while (__atomic_load_n(&overlapped->Internal, __ATOMIC_SEQ_CST) == kStatusPending)
      if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
  }
  if (transferred) *transferred = (DWORD)overlapped->InternalHigh;
  return TRUE;
}
