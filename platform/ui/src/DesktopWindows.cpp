// Top-level windows of every process of the user: finding and walking them in z-order, sending
// with a time-out, registered messages, and what the window functions ask about a window of
// another process.
//
// [SECTION] settings
// [SECTION] looking windows up
// [SECTION] z-order
// [SECTION] finding
// [SECTION] sending
// [SECTION] registered messages
#include "Desktop.h"
#include "DesktopWindows.h"
#include "WindowTable.h"

#include <base/Error.h>
#include <ui/CWnd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

using namespace ui::detail;

// [SECTION] settings

namespace {
// SUITE_SEND_TIMEOUT_MS is read once, on first use; unset, not a number, zero or negative all give
// 30000 ms. The value is atomic because it may be set while other threads send.
std::atomic<DWORD>& SendBound() {
  static std::atomic<DWORD> bound{[] {
    const char* env = getenv("SUITE_SEND_TIMEOUT_MS");
    long v = env && *env ? strtol(env, nullptr, 10) : 0;
    return v > 0 ? (DWORD)v : (DWORD)30000;
  }()};
  return bound;
}

// Names and titles are GBK: a trail byte that looks like a letter is not folded.
bool SameNoCase(const char* a, const char* b) {
  while (*a && *b) {
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    // x is the lead byte of a two-byte character, so both bytes must match exactly: trail bytes
    // 0x41 and 0x61 stay different although alone they are A and a. If b ends after its lead byte,
    // its null byte differs from a[1] and the comparison stops there.
    if (x >= 0x81 && a[1]) {
      if (x != y || a[1] != b[1]) return false;
      a += 2, b += 2;
      continue;
    }
    if (std::tolower(x) != std::tolower(y)) return false;
    ++a, ++b;
  }
  return *a == *b;
}
}  // namespace

void ui::SetCrossProcessSendTimeout(DWORD ms) { SendBound() = ms ? ms : 1; }
DWORD ui::GetCrossProcessSendTimeout() { return SendBound(); }

BOOL ui::ShareChildWindow(HWND hwnd) { return DesktopShareChild(hwnd) ? TRUE : FALSE; }

// [SECTION] looking windows up

namespace ui {
namespace detail {

// A handle found in our own table is not remote, whatever the folder holds. This takes Lock()
// itself, so callers must have released it. Values above 0x7FFFFFFF are refused, since cutting
// them to 32 bits could hit another window's entry.
bool LookupRemote(HWND hwnd, DesktopEntry& e) {
  uintptr_t v = (uintptr_t)hwnd;
  if (!hwnd || hwnd == kDesktop || v > 0x7FFFFFFF) return false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Find(hwnd)) return false;
  }
  return ReadRemoteEntry((uint32_t)v, e);
}

LRESULT SendToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DesktopEntry e;
  if (!LookupRemote(hwnd, e)) return 0;
  // The text is answered from the entry, as GetWindowText answers it (pointers do not cross).
  if (msg == WM_GETTEXT) {
    char* buffer = (char*)lParam;
    if (!buffer || wParam == 0) return 0;
    // wParam counts the closing null byte: with 5 and the title "Notepad", n is 4 and the buffer
    // gets "Note". A wParam of 0 had to be refused first, as subtracting 1 would wrap around.
    size_t n = std::min(e.title.size(), (size_t)wParam - 1);
    memcpy(buffer, e.title.data(), n);
    buffer[n] = 0;
    return (LRESULT)n;
  }
  LRESULT r = 0;
  RemoteResult how = RemoteSend(e, msg, wParam, lParam, ui::GetCrossProcessSendTimeout(), &r);
  // A process that died or stopped answering leaves an entry that would hang the next sender.
  if (how == RemoteResult::kNoWindow || how == RemoteResult::kTimedOut) RemoveStaleEntry(e);
  if (how == RemoteResult::kTimedOut) SetLastError(ERROR_TIMEOUT);
  // 0 stands for a failure as well as for an answer of 0; SendMessageTimeout tells the two apart.
  return how == RemoteResult::kAnswered ? r : 0;
}

BOOL PostToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DesktopEntry e;
  if (!LookupRemote(hwnd, e)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RemotePost(e, msg, wParam, lParam) ? TRUE : FALSE;
}

// [SECTION] z-order

std::vector<HWND> DesktopTopLevels() {
  struct Item {
    HWND hwnd;
    bool topmost;
    uint64_t z;
  };
  std::vector<Item> local;
  {
    std::lock_guard<std::mutex> lock(Lock());
    for (HWND h : TopLevels())
      if (Window* w = Find(h)) local.push_back(Item{h, (w->exStyle & WS_EX_TOPMOST) != 0, 0});
  }
  // A window that is not listed keeps its place under the listed one above it.
  uint64_t above = UINT64_MAX;
  // Local windows with published numbers 9, 0 and 4 get 9, 9 and 4, so a remote window with 7 goes
  // between the second and the third. Unlisted windows at the very front get UINT64_MAX and stay
  // there.
  for (Item& i : local) {
    uint64_t z = PublishedZ(i.hwnd);
    i.z = z ? z : above;
    above = i.z;
  }
  std::vector<DesktopEntry> remote = RemoteEntries();
  std::vector<HWND> out;
  size_t a = 0, b = 0;
  // Merges two lists that are each taken to be in front-to-back order already. Topmost windows go
  // before others whatever their z, and on equal z the local window goes first.
  while (a < local.size() || b < remote.size()) {
    bool takeLocal = b == remote.size();
    if (!takeLocal && a < local.size()) {
      const Item& l = local[a];
      const DesktopEntry& r = remote[b];
      takeLocal = l.topmost != r.topmost ? l.topmost : l.z >= r.z;
    }
    out.push_back(takeLocal ? local[a++].hwnd : (HWND)(uintptr_t)remote[b++].hwnd);
  }
  return out;
}

// The list is built anew for each call, so the order can change between two steps of a walk. A
// handle that is not in it, or a step past either end, gives null.
HWND DesktopNeighbour(HWND hwnd, UINT cmd) {
  std::vector<HWND> all = DesktopTopLevels();
  if (all.empty()) return nullptr;
  if (hwnd == kDesktop) return cmd == GW_CHILD ? all.front() : nullptr;
  auto it = std::find(all.begin(), all.end(), hwnd);
  if (it == all.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return all.front();
    case GW_HWNDLAST:
      return all.back();
    case GW_HWNDNEXT:
      return it + 1 == all.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == all.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

CWnd* OtherProcessWnd(HWND hwnd) {
  DesktopEntry e;
  if (!LookupRemote(hwnd, e)) return nullptr;
  static std::mutex* mu = new std::mutex;
  static auto* objects = new std::map<HWND, CWnd*>;
  std::lock_guard<std::mutex> lock(*mu);
  // There is one object per handle, made on first request and kept, so repeated calls give the
  // same pointer. For a new handle operator[] inserts a null, which the test below fills in.
  CWnd*& wnd = (*objects)[hwnd];
  if (!wnd) {
    wnd = new CWnd;
    wnd->m_hWnd = hwnd;
  }
  return wnd;
}

}  // namespace detail
}  // namespace ui

// [SECTION] finding

namespace {

std::string ClassNameOf(LPCTSTR className) {
  if (!className) return "";
  if (!IS_INTRESOURCE(className)) return className;
  ATOM atom = (ATOM)(ULONG_PTR)className;
  std::lock_guard<std::mutex> lock(Lock());
  for (auto& kv : Classes())
    if (kv.second->atom == atom) return kv.second->name;
  return "\n";  // an atom no class has: matches nothing
}

// A null cls or title matches anything. Lock() is released before LookupRemote, which takes it
// again; holding it there would deadlock.
bool Matches(HWND h, const std::string* cls, LPCTSTR title) {
  std::string c, t;
  bool local = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(h)) {
      local = true;
      c = w->cls ? w->cls->name : "";
      t = w->text;
    }
  }
  DesktopEntry e;
  if (!local) {
    if (!LookupRemote(h, e)) return false;
    c = e.cls, t = e.title;
  }
  return (!cls || SameNoCase(c.c_str(), cls->c_str())) && (!title || SameNoCase(t.c_str(), title));
}

}  // namespace

HWND FindWindowEx(HWND parent, HWND after, LPCTSTR className, LPCTSTR windowName) {
  std::string cls = ClassNameOf(className);
  const std::string* wantClass = className ? &cls : nullptr;
  std::vector<HWND> candidates;
  if (!parent || parent == kDesktop) {
    candidates = DesktopTopLevels();
  } else {
    bool local = false;
    {
      std::lock_guard<std::mutex> lock(Lock());
      if (Window* p = Find(parent)) local = true, candidates.assign(p->children.begin(), p->children.end());
    }
    // Another process's window: only the children it shared are known.
    if (!local)
      for (const DesktopEntry& e : RemoteChildEntries((uint32_t)(uintptr_t)parent))
        candidates.push_back((HWND)(uintptr_t)e.hwnd);
  }
  auto it = candidates.begin();
  // The search goes on behind this window, so passing in the last hit finds the next one. If it is
  // no longer among the candidates, nothing is found.
  if (after) {
    it = std::find(candidates.begin(), candidates.end(), after);
    if (it == candidates.end()) return nullptr;
    ++it;
  }
  for (; it != candidates.end(); ++it)
    if (Matches(*it, wantClass, windowName)) return *it;
  return nullptr;
}

HWND FindWindow(LPCTSTR className, LPCTSTR windowName) {
  return FindWindowEx(nullptr, nullptr, className, windowName);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  // The list is a copy and Lock() is not held here while proc runs, so proc may create or destroy
  // windows. IsWindow leaves out those gone since the copy was made.
  for (HWND h : DesktopTopLevels())
    if (IsWindow(h) && !proc(h, lParam)) break;
  return TRUE;
}

// [SECTION] sending

LRESULT SendMessageTimeout(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result) {
  (void)flags;
  if (result) *result = 0;
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) {
    lock.unlock();
    DesktopEntry e;
    if (!LookupRemote(hWnd, e)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LRESULT r = 0;
    RemoteResult how = RemoteSend(e, msg, wParam, lParam, timeoutMs, &r);
    // Unlike in SendToOtherProcess, a time-out leaves the entry in place: the limit is the
    // caller's own and may be very short.
    if (how == RemoteResult::kNoWindow) RemoveStaleEntry(e);
    if (how == RemoteResult::kTimedOut) SetLastError(ERROR_TIMEOUT);
    if (how != RemoteResult::kAnswered) return 0;
    if (result) *result = (DWORD_PTR)r;
    return 1;
  }
  ThreadQueue& self = CurrentQueue();
  ThreadQueue* target = w->queue;
  // Within one thread the procedure is called directly, and the time-out does not apply. Lock() is
  // released first because the procedure may need it.
  if (target == &self) {
    lock.unlock();
    LRESULT r = CallProc(hWnd, msg, wParam, lParam);
    if (result) *result = (DWORD_PTR)r;
    return 1;
  }
  if (!target || !target->alive) return 0;
  // Another thread of this process: the message may outlive a give-up, so it lives on the heap.
  auto* s = new SentMessage;
  s->msg = MSG{hWnd, msg, wParam, lParam, Now(), CursorPosLocked()};
  s->from = &self;
  target->incoming.push_back(s);
  target->wake.notify_all();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!s->done) {
    // Messages sent to this thread are served while it waits. Without that, two threads sending to
    // each other would both stand still until the time ran out.
    if (!self.incoming.empty()) {
      ServeIncomingLocked(self, lock);
      continue;
    }
    if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout && !s->done && self.incoming.empty())
      break;
  }
  if (s->done) {
    if (result) *result = (DWORD_PTR)s->result;
    delete s;
    return 1;
  }
  // Lock() is held here, so the message cannot change hands meanwhile. If it is still queued,
  // nobody has begun to serve it and it can be deleted; if not, the serving thread is using it and
  // deletion must wait.
  auto queued = std::find(target->incoming.begin(), target->incoming.end(), s);
  if (queued != target->incoming.end()) {
    target->incoming.erase(queued);
    delete s;
  } else {
    s->from = nullptr;  // being served now: it frees itself when done
    s->onDone = [s] { delete s; };
  }
  SetLastError(ERROR_TIMEOUT);
  return 0;
}

// [SECTION] registered messages

UINT RegisterWindowMessage(LPCTSTR name) {
  if (!name || !*name) return 0;
  static std::mutex* mu = new std::mutex;
  static auto* known = new std::map<std::string, UINT, NoCaseLess>;
  static UINT localNext = 0xC000;
  std::lock_guard<std::mutex> lock(*mu);
  auto it = known->find(name);
  if (it != known->end()) return it->second;
  UINT id = 0;
  const std::string& folder = DesktopFolder();
  int fd = folder.empty()
               ? -1
               : open((folder + "/messages").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The lock covers both reading and appending; otherwise two processes could each find their name
  // missing and give the same number to different names.
  if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
    // One line per name: "<number> <name in hex>", so any bytes of a GBK name are kept.
    std::string text;
    char buf[4096];
    ssize_t got;
    off_t off = 0;
    while ((got = pread(fd, buf, sizeof buf, off)) > 0 && text.size() < (1u << 20)) {
      text.append(buf, (size_t)got);
      off += got;
    }
    static const char* hex = "0123456789abcdef";
    std::string want;
    for (const char* p = name; *p; ++p) want += hex[(unsigned char)*p >> 4], want += hex[*p & 15];
    // This is one below the first number given, so an empty file leads to 0xC000. With the single
    // line "49152 4162", which stands for "Ab", a new name "Cd" gets 49153 and adds "49153 4364".
    UINT highest = 0xBFFF;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) break;
      std::string line = text.substr(pos, nl - pos);
      pos = nl + 1;
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      UINT n = (UINT)strtoul(line.c_str(), nullptr, 10);
      if (n < 0xC000 || n > 0xFFFF) continue;
      highest = std::max(highest, n);
      std::string stored;
      for (size_t i = sp + 1; i + 1 < line.size(); i += 2)
        stored +=
            (char)((std::isdigit((unsigned char)line[i]) ? line[i] - '0' : line[i] - 'a' + 10) * 16 +
                   (std::isdigit((unsigned char)line[i + 1]) ? line[i + 1] - '0' : line[i + 1] - 'a' + 10));
      if (SameNoCase(stored.c_str(), name)) id = n;
    }
    if (!id && highest < 0xFFFF) {
      id = highest + 1;
      std::string line = std::to_string(id) + " " + want + "\n";
      if (pwrite(fd, line.data(), line.size(), off) != (ssize_t)line.size()) id = 0;
    }
    flock(fd, LOCK_UN);
  }
  if (fd >= 0) close(fd);
  // With no folder, no lock, no shared number left or a failed write, the number is this process's
  // own.
  if (!id && localNext <= 0xFFFF) id = localNext++;
  // Once remembered, the name keeps its number for the life of the process and later calls need no
  // file.
  if (id) (*known)[name] = id;
  return id;
}
