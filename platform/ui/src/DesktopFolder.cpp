// The runtime folder's side of the desktop: window handles and z-order from counters under a
// file lock, one entry file per listed top-level window, the foreground window, and the check
// that an entry's process is alive and ours.
//
// [SECTION] folder and counters
// [SECTION] entry files
// [SECTION] processes
// [SECTION] this process's entries
#include "Desktop.h"
#include "WindowTable.h"

#include <base/FileSystem.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>

namespace ui {
namespace detail {

namespace {

const uint64_t kFirstHandle = 0x10000;
const uint64_t kHandleBlock = 0x1000;     // handles a process takes from the counter at a time
const uint64_t kLastHandle = 0x7FFFFFFF;  // "%d" must give the handle back
const size_t kMaxEntryFile = 1u << 20;

std::string EntriesFolder() {
  // With no folder the path stays empty rather than becoming "/windows", so callers can test it to
  // learn that nothing is shared.
  const std::string& f = DesktopFolder();
  return f.empty() ? f : f + "/windows";
}

std::string EntryPath(uint32_t hwnd) { return EntriesFolder() + "/w" + std::to_string(hwnd); }

bool ReadSmallFile(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (size_t)st.st_size <= kMaxEntryFile;
  if (ok) {
    out.resize((size_t)st.st_size);
    ssize_t got = st.st_size ? pread(fd, &out[0], out.size(), 0) : 0;
    ok = got == st.st_size;
  }
  close(fd);
  return ok;
}

// Written whole under a temporary name and renamed, so a reader never sees half an entry.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  // The pid in the name keeps two processes that write the same path out of each other's temporary
  // file.
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
  close(fd);
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Titles, classes and property names are GBK bytes: only what would break a line is escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The percent sign is escaped too, or Unescape would take a literal one for the start of a
    // code: "A b%" becomes "A%20b%25". Bytes from 0x80 up pass unchanged.
    if (c <= 0x20 || c == 0x7F || c == '%') {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    char hex[3] = {s[i + 1], s[i + 2], 0};
    char* end = nullptr;
    long v = strtol(hex, &end, 16);
    if (end != hex + 2) return false;
    out += (char)v;
    i += 2;
  }
  return true;
}

// Takes decimal digits only, since strtoull alone would also accept blanks, a sign or trailing
// text. UINT64_MAX has 20 digits; a larger number of that length, such as 99999999999999999999, is
// caught through errno.
bool ParseNumber(const std::string& s, uint64_t& v) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  errno = 0;
  v = strtoull(s.c_str(), nullptr, 10);
  return errno == 0;
}

std::string Serialize(const DesktopEntry& e) {
  std::string s;
  auto line = [&s](const char* key, const std::string& value) { s += std::string(key) + " " + value + "\n"; };
  line("pid", std::to_string(e.pid));
  line("start", std::to_string(e.start));
  line("tid", std::to_string(e.tid));
  line("socket", Escape(e.socket));
  line("class", Escape(e.cls));
  line("title", Escape(e.title));
  line("visible", e.visible ? "1" : "0");
  line("topmost", e.topmost ? "1" : "0");
  line("z", std::to_string(e.z));
  line("owner", std::to_string(e.owner));
  if (e.parent) line("parent", std::to_string(e.parent));
  // The id goes through uint32_t because ParseNumber takes no minus sign: -1 is written as
  // 4294967295, and Parse casts it back to -1.
  if (e.parent && e.id) line("id", std::to_string((uint32_t)e.id));
  for (const auto& p : e.props) line("prop", Escape(p.first) + " " + std::to_string(p.second));
  return s;
}

// Anything unexpected makes the whole entry unreadable rather than half believed.
bool Parse(const std::string& text, DesktopEntry& e) {
  size_t pos = 0;
  bool havePid = false, haveSocket = false;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return false;
    std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    size_t sp = l.find(' ');
    if (sp == std::string::npos) return false;
    std::string key = l.substr(0, sp), value = l.substr(sp + 1);
    uint64_t n = 0;
    if (key == "prop") {
      size_t sp2 = value.find(' ');
      std::string name;
      if (sp2 == std::string::npos || !Unescape(value.substr(0, sp2), name) ||
          !ParseNumber(value.substr(sp2 + 1), n))
        return false;
      e.props.push_back({name, n});
    } else if (key == "socket" || key == "class" || key == "title") {
      std::string& to = key == "socket" ? e.socket : key == "class" ? e.cls : e.title;
      if (!Unescape(value, to)) return false;
      haveSocket = haveSocket || key == "socket";
    } else {
      // An unknown key is skipped as long as its value is a number, so a new numeric field does
      // not make readers that lack it drop the entry.
      if (!ParseNumber(value, n)) return false;
      if (key == "pid")
        e.pid = (pid_t)n, havePid = true;
      else if (key == "start")
        e.start = n;
      else if (key == "tid")
        e.tid = (DWORD)n;
      else if (key == "visible")
        e.visible = n != 0;
      else if (key == "topmost")
        e.topmost = n != 0;
      else if (key == "z")
        e.z = n;
      else if (key == "owner")
        e.owner = (uint32_t)n;
      else if (key == "parent")
        e.parent = (uint32_t)n;
      else if (key == "id")
        e.id = (int)(uint32_t)n;
    }
  }
  return havePid && haveSocket && e.pid > 0;
}

bool ReadEntryFile(uint32_t hwnd, DesktopEntry& e) {
  std::string text;
  if (!ReadSmallFile(EntryPath(hwnd), text)) return false;
  // Parse appends to props and leaves absent fields alone, so it needs a fresh entry. The handle
  // comes from the file name; the text does not hold it.
  e = DesktopEntry();
  e.hwnd = hwnd;
  return Parse(text, e);
}

// An entry is believed only for a live process of ours other than this one.
bool LiveForeign(const DesktopEntry& e) { return e.pid != SelfPid() && ProcessAlive(e.pid, e.start); }

}  // namespace

// DesktopSync compares with this to decide whether the file needs writing, so a new field must be
// added here as well; otherwise a change in it alone would not reach other processes.
bool DesktopEntry::operator==(const DesktopEntry& o) const {
  return hwnd == o.hwnd && pid == o.pid && start == o.start && tid == o.tid && socket == o.socket &&
         cls == o.cls && title == o.title && visible == o.visible && topmost == o.topmost && z == o.z &&
         owner == o.owner && parent == o.parent && id == o.id && props == o.props;
}

// [SECTION] folder and counters

const std::string& DesktopFolder() {
  static const std::string* folder = [] {
    std::string f = base::RuntimeFolder();
    if (!f.empty()) {
      // The result of mkdir is ignored because the folder may exist already; the check on the next
      // line decides. If that fails, the path becomes empty.
      mkdir((f + "/windows").c_str(), 0700);
      if (!base::IsPrivateFolder(f) || !base::IsPrivateFolder(f + "/windows")) f.clear();
    }
    return new std::string(f);
  }();
  return *folder;
}

// Returns the stored value and stores value + step, under an exclusive file lock. With first 65536
// and step 4096 an empty file gives 65536 and then holds 69632, which the next caller gets. Text
// that is no number, or a value under first, starts again at first. 0 means failure, so first must
// not be 0.
uint64_t NextDesktopCounter(const char* name, uint64_t first, uint64_t step) {
  const std::string& folder = DesktopFolder();
  if (folder.empty()) return 0;
  int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  uint64_t value = 0;
  // Each call opens the file anew, and flock belongs to the open file, so this also holds off
  // other threads of this process.
  if (flock(fd, LOCK_EX) == 0) {
    char buf[32] = {};
    ssize_t got = pread(fd, buf, sizeof buf - 1, 0);
    std::string text(buf, got > 0 ? (size_t)got : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!ParseNumber(text, value) || value < first) value = first;
    std::string next = std::to_string(value + step) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, next.data(), next.size(), 0) != (ssize_t)next.size()) value = 0;
    flock(fd, LOCK_UN);
  }
  close(fd);
  return value;
}

// The statics have no lock of their own, so the caller must see to it that calls do not overlap.
uintptr_t AllocateWindowHandleLocked() {
  static uint64_t next = 0, end = 0, localNext = kFirstHandle;
  static pid_t owner = 0;
  if (owner != getpid()) next = end = 0, owner = getpid();  // a forked child takes its own block
  if (next == end) {
    uint64_t block = NextDesktopCounter("handles", kFirstHandle, kHandleBlock);
    if (block && block + kHandleBlock <= kLastHandle) {
      next = block, end = block + kHandleBlock;
    } else {
      // No shared counter: the window is one of this process only.
      if (!DesktopFolder().empty() && localNext < 0x40000000) localNext = 0x40000000;
      // With no folder these numbers start at 0x10000, as nothing is shared. When the folder
      // exists but the counter gave nothing usable, they start at 0x40000000, far above the
      // counter's first blocks, to keep clear of other processes' handles.
      return (uintptr_t)localNext++;
    }
  }
  return (uintptr_t)next++;
}

// [SECTION] entry files

bool WriteEntry(const DesktopEntry& e) {
  if (EntriesFolder().empty()) return false;
  return WriteFileAtomically(EntryPath(e.hwnd), Serialize(e));
}

void RemoveEntry(uint32_t hwnd) {
  if (!EntriesFolder().empty()) unlink(EntryPath(hwnd).c_str());
}

void RemoveStaleEntry(const DesktopEntry& e) {
  RemoveEntry(e.hwnd);
  // A dead process's queue socket goes too (a live one with the same pid keeps its own).
  const std::string prefix = DesktopFolder() + "/q";
  // The path was read from a file, so it is deleted only if it names something directly in the
  // folder that begins with "q"; a further slash rules it out. ProcessStart gives 0 when the
  // process is gone.
  if (e.pid != SelfPid() && e.socket.compare(0, prefix.size(), prefix) == 0 &&
      e.socket.find('/', prefix.size()) == std::string::npos && !ProcessStart(e.pid))
    unlink(e.socket.c_str());
}

// Besides reading, this cleans up: an entry whose process is gone is deleted on the way. One with
// our pid but another start time was left by an ended process whose pid we now have, and goes too.
// out is written only on success.
bool ReadRemoteEntry(uint32_t hwnd, DesktopEntry& out) {
  if (EntriesFolder().empty() || !hwnd) return false;
  DesktopEntry e;
  if (!ReadEntryFile(hwnd, e)) return false;
  if (!LiveForeign(e)) {
    // Our own entries are known from the window table: one that is not there is left over.
    if (e.pid != SelfPid() || e.start != SelfStart()) RemoveStaleEntry(e);
    return false;
  }
  out = e;
  return true;
}

namespace {
// Queue sockets of processes that ended without closing them ("q<pid>-<thread>").
void SweepDeadSockets() {
  const std::string& folder = DesktopFolder();
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> dead;
  while (dirent* de = readdir(d)) {
    if (de->d_name[0] != 'q') continue;
    std::string name = de->d_name + 1;
    size_t dash = name.find('-');
    uint64_t pid = 0, tid = 0;
    if (dash == std::string::npos || !ParseNumber(name.substr(0, dash), pid) ||
        !ParseNumber(name.substr(dash + 1), tid))
      continue;
    if ((pid_t)pid != SelfPid() && !ProcessStart((pid_t)pid)) dead.push_back(folder + "/" + de->d_name);
  }
  closedir(d);
  for (const std::string& path : dead) unlink(path.c_str());
}
}  // namespace

namespace {
std::vector<DesktopEntry> AllRemoteEntries() {
  std::vector<DesktopEntry> out;
  std::string folder = EntriesFolder();
  if (folder.empty()) return out;
  SweepDeadSockets();
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  // Only the handles are gathered here, because ReadRemoteEntry may delete files from this folder.
  std::vector<uint32_t> handles;
  while (dirent* de = readdir(d)) {
    uint64_t h = 0;
    // A temporary such as "w65536.tmp42" is not all digits after the w and is passed over.
    if (de->d_name[0] == 'w' && ParseNumber(de->d_name + 1, h) && h <= kLastHandle)
      handles.push_back((uint32_t)h);
  }
  closedir(d);
  for (uint32_t h : handles) {
    DesktopEntry e;
    if (ReadRemoteEntry(h, e)) out.push_back(e);
  }
  return out;
}
}  // namespace

std::vector<DesktopEntry> RemoteChildEntries(uint32_t parent) {
  std::vector<DesktopEntry> out;
  for (DesktopEntry& e : AllRemoteEntries())
    if (parent && e.parent == parent) out.push_back(e);
  std::sort(out.begin(), out.end(),
            [](const DesktopEntry& a, const DesktopEntry& b) { return a.hwnd < b.hwnd; });
  return out;
}

// Topmost windows come first, then the highest z, as a later raise draws a larger number.
// DesktopTopLevels merges this list with its own and depends on this order.
std::vector<DesktopEntry> RemoteEntries() {
  std::vector<DesktopEntry> out;
  for (DesktopEntry& e : AllRemoteEntries())
    if (!e.parent) out.push_back(e);
  std::sort(out.begin(), out.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
    if (a.topmost != b.topmost) return a.topmost;
    return a.z > b.z;
  });
  return out;
}

// [SECTION] processes

uint64_t ProcessStart(pid_t pid) {
  std::string text;
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return 0;
  text.assign(buf, (size_t)got);
  // The name stands in parentheses and may itself hold spaces and ")", as in "12 (a) b) S 1", so
  // the last one is searched for. Two characters further on is the state.
  size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  // Fields after the name: state (3rd field) ... start time (22nd).
  const char* p = text.c_str() + paren + 2;
  if (*p == 'Z' || *p == 'X') return 0;  // dead, only not yet reaped
  for (int field = 3; field < 22; ++field) {
    p = strchr(p, ' ');
    if (!p) return 0;
    ++p;
  }
  // The start time is in clock ticks since boot. Together with the pid it tells a process from a
  // later one that was given the same pid.
  return strtoull(p, nullptr, 10);
}

bool ProcessAlive(pid_t pid, uint64_t start) {
  // A start of 0 is refused because ProcessStart also answers 0 for a missing process, and the two
  // would compare equal.
  if (pid <= 0 || !start) return false;
  struct stat st;
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != geteuid()) return false;
  return ProcessStart(pid) == start;
}

pid_t SelfPid() { return getpid(); }

uint64_t SelfStart() {
  static pid_t pid = 0;
  static uint64_t start = 0;
  if (pid != getpid()) pid = getpid(), start = ProcessStart(pid);
  return start;
}

// [SECTION] this process's entries

namespace {
// entries holds the state last passed to the files, sharedChildren the child windows released for
// listing, and mu guards both. Where it is held together with Lock(), Lock() is taken first; the
// other order could deadlock.
struct Published {
  std::mutex mu;
  std::map<HWND, DesktopEntry> entries;
  std::set<HWND> sharedChildren;
};
Published& P() {
  static Published* p = new Published;
  return *p;
}
}  // namespace

// Copies the window's state under Lock() and releases it before any file work, so slow disk access
// does not hold up other users of the window table. A listed window keeps its z unless raised is
// set.
void DesktopSync(HWND hwnd, bool raised) {
  DesktopEntry e;
  bool wanted;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindLive(hwnd);
    if (!w || hwnd == kDesktop || !w->queue || !w->queue->alive) return;
    if (w->parent) {
      std::lock_guard<std::mutex> plock(P().mu);
      if (!P().sharedChildren.count(hwnd)) return;
    }
    e.parent = (uint32_t)(uintptr_t)w->parent;
    e.id = w->parent ? (int)w->id : 0;
    e.hwnd = (uint32_t)(uintptr_t)hwnd;
    e.tid = w->queue->threadId;
    e.cls = w->cls ? w->cls->name : "";
    e.title = w->text;
    e.visible = (w->style & WS_VISIBLE) != 0;
    e.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    e.owner = (uint32_t)(uintptr_t)w->owner;
    for (const auto& p : w->props) e.props.push_back({p.first, (uint64_t)(uintptr_t)p.second});
    // This decides only about the first listing: a hidden top-level window with no title and no
    // properties gets no file. Once listed, it goes on being updated even when all of these are
    // gone again.
    wanted = e.visible || !e.title.empty() || !e.props.empty() || e.parent;
  }
  if (EntriesFolder().empty()) return;
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().entries.find(hwnd);
  if (it == P().entries.end() && !wanted) return;
  e.pid = SelfPid();
  e.start = SelfStart();
  e.socket = QueueSocket(e.tid);
  if (e.socket.empty()) return;
  // The counter grows, so the newest number lies on top: if two windows hold 5 and 6, raising the
  // first makes it 7.
  e.z = (it == P().entries.end() || raised) ? NextDesktopCounter("zorder", 1, 1) : it->second.z;
  if (it != P().entries.end() && it->second == e) return;
  P().entries[hwnd] = e;
  WriteEntry(e);
}

bool DesktopShareChild(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindLive(hwnd);
    if (!w || !w->parent) return false;
  }
  {
    std::lock_guard<std::mutex> lock(P().mu);
    // This must come before DesktopSync, which ignores a child that is not in the set.
    P().sharedChildren.insert(hwnd);
  }
  DesktopSync(hwnd, false);
  return true;
}

bool DesktopIsSharedChild(HWND hwnd) {
  std::lock_guard<std::mutex> lock(P().mu);
  return P().sharedChildren.count(hwnd) != 0;
}

void DesktopForget(HWND hwnd) {
  std::lock_guard<std::mutex> lock(P().mu);
  P().sharedChildren.erase(hwnd);
  if (P().entries.erase(hwnd)) RemoveEntry((uint32_t)(uintptr_t)hwnd);
}

// 0 means not listed; it is free for this because z numbers start at 1.
uint64_t PublishedZ(HWND hwnd) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().entries.find(hwnd);
  return it == P().entries.end() ? 0 : it->second.z;
}

void DesktopSetForeground(HWND hwnd) {
  const std::string& folder = DesktopFolder();
  if (!folder.empty()) WriteFileAtomically(folder + "/foreground", std::to_string((uintptr_t)hwnd) + "\n");
}

// Missing, unreadable or out-of-range content gives null. The handle is returned as stored, with
// no check that its window still exists.
HWND DesktopForeground() {
  const std::string& folder = DesktopFolder();
  std::string text;
  if (folder.empty() || !ReadSmallFile(folder + "/foreground", text)) return nullptr;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  uint64_t h = 0;
  return ParseNumber(text, h) && h <= kLastHandle ? (HWND)(uintptr_t)h : nullptr;
}

}  // namespace detail
}  // namespace ui
