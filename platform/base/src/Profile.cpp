#include <base/Error.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IniDocument.h"
#include "ProfileFlush.h"

namespace {

// Copies "a\0b\0" plus the final NUL with the Win32 rule for lists cut short.
DWORD CopyList(const std::vector<std::string>& items, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    memcpy(buf, all.data(), all.size());
    buf[all.size()] = '\0';
    return (DWORD)all.size();
  }
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  memcpy(buf, all.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

DWORD CopyValue(const std::string& value, LPTSTR buf, DWORD size) {
  if (!buf || size == 0) return 0;
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  memcpy(buf, value.data(), n);
  buf[n] = '\0';
  return (DWORD)n;
}

std::string DefaultText(LPCTSTR defaultValue) {
  std::string d = defaultValue ? defaultValue : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return d;
}

// Whether the texts can be written as the file's lines hold them, so that what is read back is
// what was written: no control character (a line break would start a line of the writer's
// choosing; a tab stays in its line), no "]" in a section name and no "=" in a key, where each
// would end the name early. `lines` is a "key=value\0...\0\0" list.
bool WritableTexts(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR lines = nullptr) {
  auto controls = [](const char* text) {
    for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p)
      if ((*p < 0x20 && *p != '\t') || *p == 0x7f) return true;
    return false;
  };
  if (controls(section) || controls(key) || controls(value)) return false;
  if (section && strchr(section, ']')) return false;
  if (key && strchr(key, '=')) return false;
  for (const char* p = lines; p && *p; p += strlen(p) + 1)
    if (controls(p)) return false;
  return true;
}

// ---- the files this process reads and writes ----
// Writes change the process's copy of a file at once and reach the file as one replacement per
// change set: when the message loop goes idle, before a program is started, on an explicit
// flush and at exit. Reads see the copy; a copy whose file another process has replaced since
// is read again and this process's pending changes are applied to it.

// What identifies the version of a file on disk.
struct Signature {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const Signature& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
  }
};

Signature SignatureOf(const std::string& path) {
  Signature sig;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return sig;
  sig.exists = true;
  sig.dev = st.st_dev;
  sig.ino = st.st_ino;
  sig.size = st.st_size;
  sig.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
  return sig;
}

// One change as the caller asked for it (texts copied: the caller's go away).
struct Change {
  enum Kind { kSet, kRemoveKey, kRemoveSection, kReplaceSection } kind = kSet;
  std::string section, key, value;
  std::vector<std::string> lines;
  void ApplyTo(base::IniDocument& doc) const {
    switch (kind) {
      case kSet:
        doc.Set(section, key, value);
        break;
      case kRemoveKey:
        doc.RemoveKey(section, key);
        break;
      case kRemoveSection:
        doc.RemoveSection(section);
        break;
      case kReplaceSection:
        doc.ReplaceSection(section, lines);
        break;
    }
  }
};

struct CachedFile {
  base::IniDocument doc;  // the file with the pending changes applied
  Signature loaded;       // of the file doc was read from
  bool valid = false;
  std::vector<Change> pending;
  bool failed = false;  // the last write of the pending changes failed
};

// Files read but not written are kept up to this many; written ones until they are saved.
const size_t kMaxCachedFiles = 64;

struct ProfileState {
  std::mutex lock;  // one writer at a time inside the process; the rename in Save keeps readers of other
                    // processes safe
  std::map<std::string, CachedFile> files;
  std::atomic<bool> pending{false};
  bool exitHook = false;
};

// Destroyed after the exit handler (registered once it exists) has written what is pending; a
// library that carries its own copy and is unloaded frees it with itself.
ProfileState& State() {
  static ProfileState state;
  return state;
}

// Under the lock: the copy of the file at path, read again when the file changed on disk.
CachedFile& Current(const std::string& path) {
  ProfileState& state = State();
  if (state.files.size() >= kMaxCachedFiles && !state.files.count(path)) {
    for (auto it = state.files.begin(); it != state.files.end();)
      it = it->second.pending.empty() ? state.files.erase(it) : std::next(it);
  }
  CachedFile& f = state.files[path];
  const Signature now = SignatureOf(path);
  if (!f.valid || !(now == f.loaded)) {
    f.doc = base::IniDocument();
    f.doc.Load(path);
    f.loaded = now;
    f.valid = true;
    for (const Change& c : f.pending) c.ApplyTo(f.doc);
  }
  return f;
}

// Under the lock: the file read fresh, the pending changes applied, written once.
bool SaveLocked(const std::string& path, CachedFile& f) {
  if (f.pending.empty()) return true;
  base::IniDocument fresh;
  fresh.Load(path);
  for (const Change& c : f.pending) c.ApplyTo(fresh);
  if (!fresh.Save(path)) {
    f.failed = true;
    return false;
  }
  f.doc = fresh;
  f.loaded = SignatureOf(path);
  f.valid = true;
  f.pending.clear();
  f.failed = false;
  return true;
}

// Writes the pending changes of every file (idle: not those whose last write failed; they wait
// for the next change, an explicit flush or the exit). False when one could not be written.
bool FlushAll(bool idle) {
  ProfileState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  bool ok = true, left = false;
  for (auto& entry : state.files) {
    if (entry.second.pending.empty()) continue;
    if (idle && entry.second.failed) {
      left = true;
      continue;
    }
    if (!SaveLocked(entry.first, entry.second)) {
      ok = false;
      left = true;
    }
  }
  state.pending = left;
  return ok;
}

void FlushAtExit() { FlushAll(false); }

// Set while the profile maps a path of its own.
thread_local bool t_profileMapping = false;
struct ProfileMapping {
  ProfileMapping() : previous(t_profileMapping) { t_profileMapping = true; }
  ~ProfileMapping() { t_profileMapping = previous; }
  bool previous;
};

// A change is written later; what would make its write fail now is reported now.
bool CanWrite(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return false;
  return access(path.c_str(), F_OK) != 0 || access(path.c_str(), W_OK) == 0;
}

// Under the lock: the document a read sees.
const base::IniDocument& LoadIni(LPCTSTR fileName) {
  static const base::IniDocument none;
  const std::string path = base::ProfileFilePath(fileName);
  return path.empty() ? none : Current(path).doc;
}

// Applies one change to the file's copy and keeps it for the next write (a change that leaves
// the file as it is is no change).
BOOL ChangeIni(LPCTSTR fileName, const Change& change) {
  ProfileState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  const std::string path = base::ProfileFilePath(fileName);
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CachedFile& f = Current(path);
  base::IniDocument changed = f.doc;
  change.ApplyTo(changed);
  if (changed.SameAs(f.doc) && (f.loaded.exists || !f.pending.empty())) return TRUE;
  if (!CanWrite(path)) return base::FailFromErrno();
  f.doc = changed;
  f.pending.push_back(change);
  f.failed = false;
  state.pending = true;
  if (!state.exitHook) {
    state.exitHook = true;
    std::atexit(&FlushAtExit);
  }
  return TRUE;
}

// The file exists on disk or has changes waiting for it.
bool FileExistsOrPending(const std::string& path) {
  if (!path.empty() && access(path.c_str(), F_OK) == 0) return true;
  ProfileState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  auto it = state.files.find(path);
  return it != state.files.end() && !it->second.pending.empty();
}

}  // namespace

namespace base {

std::string ProfileFilePath(LPCTSTR fileName) {
  // The profile's own mapping flushes nothing: it may run under the lock.
  const ProfileMapping mapping;
  if (!fileName || !*fileName) fileName = "win.ini";
  if (!strchr(fileName, '\\') && !strchr(fileName, '/') && !strchr(fileName, ':'))
    return MapPath(WindowsFolder() + "/" + fileName);
  return MapPath(fileName);
}

bool ProfileWritesPending() { return State().pending.load(); }

namespace detail {
void FlushProfileWritesAt(const std::string& mapped) {
  if (t_profileMapping || mapped.empty()) return;
  ProfileState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  bool left = false;
  for (auto& entry : state.files) {
    if (entry.second.pending.empty()) continue;
    const std::string& path = entry.first;
    const bool inside = path.compare(0, mapped.size(), mapped) == 0 &&
                        (path.size() == mapped.size() || path[mapped.size()] == '/');
    if (!inside || !SaveLocked(path, entry.second)) left = true;
  }
  state.pending = left;
}
}  // namespace detail

BOOL FlushProfileWrites() { return FlushAll(false) ? TRUE : FALSE; }

void FlushProfileWritesWhenIdle() {
  if (State().pending.load()) FlushAll(true);
}

CString ReadProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(State().lock);
  std::string value;
  if (section && key && LoadIni(fileName).Find(section, key, value)) return CString(value);
  return CString(DefaultText(defaultValue));
}

}  // namespace base

DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buf, DWORD size,
                              LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(State().lock);
  const base::IniDocument& doc = LoadIni(fileName);
  if (!section) return CopyList(doc.SectionNames(), buf, size);
  if (!key) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> keys;
    if (doc.Entries(section, entries))
      for (const auto& e : entries) keys.push_back(e.first);
    return CopyList(keys, buf, size);
  }
  std::string value;
  if (!doc.Find(section, key, value)) value = DefaultText(defaultValue);
  return CopyValue(value, buf, size);
}

UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName) {
  if (!section || !key) return (UINT)defaultValue;
  std::string value;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    if (!LoadIni(fileName).Find(section, key, value) || value.empty()) return (UINT)defaultValue;
  }
  const char* p = value.c_str();
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  ULONGLONG n = 0;
  while (*p >= '0' && *p <= '9') n = (n * 10 + (ULONGLONG)(*p++ - '0')) & 0xFFFFFFFFull;
  const UINT v = (UINT)n;
  return negative ? (UINT)(0u - v) : v;
}

DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buf, DWORD size, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(State().lock);
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::string> lines;
  if (section && LoadIni(fileName).Entries(section, entries))
    for (const auto& e : entries) lines.push_back(e.first + "=" + e.second);
  return CopyList(lines, buf, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR buf, DWORD size, LPCTSTR fileName) {
  std::lock_guard<std::mutex> lock(State().lock);
  return CopyList(LoadIni(fileName).SectionNames(), buf, size);
}

BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName) {
  if (!section) {
    if (!key && !value) {  // a request to flush the file's pending changes
      ProfileState& state = State();
      std::lock_guard<std::mutex> lock(state.lock);
      const std::string path = base::ProfileFilePath(fileName);
      auto it = state.files.find(path);
      if (it == state.files.end() || SaveLocked(path, it->second)) return TRUE;
      return base::FailFromErrno();
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!WritableTexts(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Deleting from a file that does not exist leaves no file behind.
  if ((!key || !value) && !FileExistsOrPending(base::ProfileFilePath(fileName))) return TRUE;
  Change change;
  change.section = section;
  if (!key) {
    change.kind = Change::kRemoveSection;
  } else if (!value) {
    change.kind = Change::kRemoveKey;
    change.key = key;
  } else {
    change.key = key;
    change.value = value;
  }
  return ChangeIni(fileName, change);
}

BOOL WritePrivateProfileSection(LPCTSTR section, LPCTSTR lines, LPCTSTR fileName) {
  if (!section || !WritableTexts(section, nullptr, nullptr, lines)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lines && !FileExistsOrPending(base::ProfileFilePath(fileName))) return TRUE;
  Change change;
  change.section = section;
  if (!lines) {
    change.kind = Change::kRemoveSection;
  } else {
    change.kind = Change::kReplaceSection;
    for (const char* p = lines; *p; p += strlen(p) + 1) change.lines.emplace_back(p);
  }
  return ChangeIni(fileName, change);
}
