#include <base/CodePage.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ProfileFlush.h"

namespace {

std::mutex g_rootsMutex;
std::string g_driveRoot, g_sharesRoot;

std::string Setting(const std::string& override, const char* env, const char* fallback) {
  if (!override.empty()) return override;
  const char* v = getenv(env);
  return v && *v ? std::string(v) : std::string(fallback);
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Finds an entry of folder whose name differs from part only in ASCII case; empty when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& part) {
  std::string found;
  if (DIR* d = opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, part.c_str()) == 0) {
        found = e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

// The folder part of a path as the cache keys it: no trailing separator, "." for the current one.
std::string FolderKey(const std::string& folder) {
  std::string key = folder;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key.empty() ? "." : key;
}

// Finds the entry of done's folder for one component: its file-system spelling, then its bytes
// as written (a name an earlier run stored in GBK), then either ignoring ASCII case; empty when
// there is none.
std::string FindComponent(const std::string& done, const std::string& disk, const std::string& raw,
                          base::FolderListingCache* cache) {
  if (Exists(done + disk)) return disk;
  if (raw != disk && Exists(done + raw)) return raw;
  std::string found = cache ? cache->Find(done, disk) : FindIgnoringCase(done, disk);
  if (found.empty() && raw != disk) found = cache ? cache->Find(done, raw) : FindIgnoringCase(done, raw);
  return found;
}

// The path to use for a mapped path in its file-system spelling (`disk`) and as its bytes were
// written (`raw`, the same components): `disk` when it exists, else each component taken as
// FindComponent finds it. What exists in no spelling takes the file-system spelling, so new
// names are made in it.
std::string ResolveNames(const std::string& disk, const std::string& raw, base::FolderListingCache* cache) {
  if (disk.empty() || Exists(disk)) return disk;
  // A new name in a folder that exists as spelled (a file about to be written): every component
  // above it resolves to itself, so only the last one is looked for.
  const size_t slash = disk.rfind('/'), rawSlash = raw.rfind('/');
  if (slash != std::string::npos && slash > 0 && rawSlash != std::string::npos &&
      Exists(disk.substr(0, slash))) {
    const std::string done = disk.substr(0, slash + 1), leaf = disk.substr(slash + 1);
    const std::string found = FindComponent(done, leaf, raw.substr(rawSlash + 1), cache);
    return done + (found.empty() ? leaf : found);
  }
  std::string done = disk[0] == '/' ? "/" : "";
  bool resolving = true;
  size_t i = done.size(), k = done.size();
  while (i < disk.size()) {
    size_t j = disk.find('/', i);
    if (j == std::string::npos) j = disk.size();
    size_t m = raw.find('/', k);
    if (m == std::string::npos) m = raw.size();
    std::string part = disk.substr(i, j - i);
    if (resolving) {
      const std::string found = FindComponent(done, part, raw.substr(k, m - k), cache);
      if (found.empty())
        resolving = false;  // the rest does not exist in any spelling
      else
        part = found;
    }
    done += part;
    if (j < disk.size()) done += '/';
    i = j + 1;
    k = m + 1;
  }
  return done;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Each "/" separated component of path converted by one, the separators kept.
template <class Convert>
std::string EachComponent(const std::string& path, Convert one) {
  if (IsAscii(path)) return path;
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t j = path.find('/', i);
    out += one(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    out += '/';
    i = j + 1;
  }
  return out;
}

// The locale's character set names the encoding of file names: UTF-8 on this platform unless
// it is one of the GB sets, whose names are the system's own bytes.
bool ComputeNamesAreUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (!value) return true;
  const std::string locale = LowerAscii(value);
  for (const char* gb : {"gbk", "gb18030", "gb2312", "euccn", "cp936"})
    if (locale.find(gb) != std::string::npos) return false;
  return !(locale.compare(0, 5, "zh_cn") == 0 && locale.find('.') == std::string::npos);
}

// The components of a "/" separated path, empty ones left out.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

std::string JoinRest(std::string head, const char* rest) {
  for (const char* p = rest; *p; ++p) {
    if (IsSep(*p)) {
      if (head.empty() || head.back() != '/') head += '/';
    } else {
      head += *p;
    }
  }
  return head;
}

}  // namespace

namespace base {

std::string FolderListingCache::Find(const std::string& folder, const std::string& name) {
  const std::string key = FolderKey(folder);
  auto listing = m_folders.find(key);
  if (listing == m_folders.end()) {
    std::unordered_map<std::string, std::string> names;
    if (DIR* d = opendir(key.c_str())) {
      while (dirent* e = readdir(d))
        names.emplace(LowerAscii(e->d_name), e->d_name);  // the first spelling stays
      closedir(d);
    }
    ++m_listingsRead;
    listing = m_folders.emplace(key, std::move(names)).first;
  }
  auto found = listing->second.find(LowerAscii(name));
  return found == listing->second.end() ? std::string() : found->second;
}

void FolderListingCache::Add(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  auto listing = m_folders.find(FolderKey(folder));
  if (listing != m_folders.end() && !name.empty()) listing->second.emplace(LowerAscii(name), name);
}

void SetDriveRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  g_driveRoot = folder;
}

void SetSharesRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_rootsMutex);
  g_sharesRoot = folder;
}

std::string MapPath(const char* path) { return MapPath(path, nullptr); }

std::string MapPath(const char* path, FolderListingCache* cache) {
  if (!path || !*path) return std::string();
  std::string driveRoot, sharesRoot;
  {
    std::lock_guard<std::mutex> lock(g_rootsMutex);
    driveRoot = Setting(g_driveRoot, "SUITE_DRIVE_ROOT", "");
    sharesRoot = Setting(g_sharesRoot, "SUITE_SHARES_ROOT", "/mnt/shares");
  }
  // The roots are this system's own folders, already in its spelling; what the path adds is
  // the system's text and is converted component by component.
  std::string head;
  const char* rest = path;
  if (path[0] == '\\' && path[1] == '\\') {
    head = sharesRoot + "/";
    rest = path + 2;
  } else if (isalpha((unsigned char)path[0]) && path[1] == ':') {
    head = driveRoot.empty() ? "/" : driveRoot + "/" + (char)tolower((unsigned char)path[0]) + "/";
    rest = path + 2;
  }
  std::string mapped = JoinRest(head, rest);
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  const size_t own = std::min(head.size(), mapped.size());
  const std::string disk = mapped.substr(0, own) + NameToDisk(mapped.substr(own));
  std::string resolved = ResolveNames(disk, mapped, cache);
  if (ProfileWritesPending()) detail::FlushProfileWritesAt(resolved);
  return resolved;
}

bool FileNamesAreUtf8() {
  static const bool utf8 = ComputeNamesAreUtf8();
  return utf8;
}

std::string NameToDisk(const std::string& name) {
  if (!FileNamesAreUtf8()) return name;
  return EachComponent(name, [](const std::string& part) {
    std::string utf8;
    return IsAscii(part) || !AnsiToUtf8Exact(part, utf8) ? part : utf8;
  });
}

CString NameFromDisk(const std::string& name) {
  if (!FileNamesAreUtf8()) return CString(name);
  return CString(EachComponent(name, [](const std::string& part) {
    std::string gbk;
    return IsAscii(part) || !Utf8ToAnsiExact(part, gbk) ? part : gbk;
  }));
}

std::string ResolvedPath(const std::string& mapped) {
  if (mapped.empty()) return std::string();
  std::string todo = mapped;
  if (todo[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::string();
    todo = std::string(cwd) + "/" + todo;
  }
  std::vector<std::string> pending = Components(todo);
  std::reverse(pending.begin(), pending.end());  // taken from the back
  std::vector<std::string> done;                 // a real path, component by component
  bool existing = true;                          // `done` exists on disk
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(part);
    if (!existing) continue;
    std::string here;
    for (const std::string& d : done) here += "/" + d;
    struct stat st;
    if (lstat(here.c_str(), &st) != 0) {
      existing = false;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (++links > 40) return std::string();
    char target[PATH_MAX];
    const ssize_t n = readlink(here.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    done.pop_back();
    const std::string to(target, (size_t)n);
    if (to[0] == '/') done.clear();
    std::vector<std::string> more = Components(to);
    for (auto it = more.rbegin(); it != more.rend(); ++it) pending.push_back(*it);
  }
  std::string out;
  for (const std::string& d : done) out += "/" + d;
  return out.empty() ? "/" : out;
}

namespace {

// Both resolved; empty ones are never inside.
bool ResolvedBelow(const std::string& root, const std::string& full) {
  if (root.empty() || full.empty()) return false;
  const std::string head = root == "/" ? root : root + "/";
  return full.size() > head.size() && full.compare(0, head.size(), head) == 0;
}

}  // namespace

bool PathInsideFolder(const CString& folder, const CString& path) {
  if (folder.IsEmpty() || path.IsEmpty()) return false;
  return ResolvedBelow(ResolvedPath(MapPath(folder)), ResolvedPath(MapPath(path)));
}

bool FileInsideFolder(const CString& folder, const CString& path) {
  return FileInsideFolder(folder, path, nullptr);
}

bool FileInsideFolder(const CString& folder, const CString& path, FolderListingCache* cache) {
  if (folder.IsEmpty() || path.IsEmpty()) return false;
  const std::string mapped = MapPath(path.GetString(), cache);
  const size_t slash = mapped.rfind('/');
  const std::string leaf = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  const std::string above = slash == std::string::npos ? "." : slash == 0 ? "/" : mapped.substr(0, slash);
  const std::string resolved = ResolvedPath(above);
  if (resolved.empty()) return false;
  return ResolvedBelow(ResolvedPath(MapPath(folder)), resolved == "/" ? "/" + leaf : resolved + "/" + leaf);
}

std::string JoinInside(const CString& folder, const CString& name) {
  const char* n = name.GetString();
  if (!*n || IsSep(n[0]) || (isalpha((unsigned char)n[0]) && n[1] == ':')) return std::string();
  const std::string root = MapPath(folder);
  if (root.empty()) return std::string();
  const std::string joined = MapPath((root + "/" + n).c_str());
  return PathInsideFolder(folder, joined.c_str()) ? joined : std::string();
}

std::string ProgramFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, (size_t)n);
  const size_t slash = exe.rfind('/');
  return slash == 0 ? "/" : exe.substr(0, slash);
}

bool MatchWildcard(const char* pattern, const char* name) {
  if (strcmp(pattern, "*.*") == 0 || strcmp(pattern, "*") == 0) return true;
  // Iterative match with one backtrack point for the last '*'.
  const char *p = pattern, *n = name, *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || tolower((unsigned char)*p) == tolower((unsigned char)*n)) {
      ++p, ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // "name.*" also matches "name" as it does on Windows.
  if (p[0] == '.' && p[1] == '*' && p[2] == '\0') return true;
  return *p == '\0';
}

}  // namespace base

LPSTR PathFindFileName(LPCSTR path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if ((IsSep(*p) || *p == ':') && p[1]) name = p + 1;
  return const_cast<LPSTR>(name);
}

LPSTR PathFindExtension(LPCSTR path) {
  if (!path) return nullptr;
  const char* name = PathFindFileName(path);
  const char* dot = strrchr(name, '.');
  return const_cast<LPSTR>(dot ? dot : name + strlen(name));
}

BOOL PathRemoveFileSpec(LPSTR path) {
  if (!path || !*path) return FALSE;
  char* last = nullptr;
  for (char* p = path; *p; ++p)
    if (IsSep(*p)) last = p;
  if (!last) {
    *path = '\0';
    return TRUE;
  }
  // Keep the root separator of "\x", "C:\x" and "/x".
  if (last == path || (last == path + 2 && path[1] == ':')) {
    if (last[1] == '\0') return FALSE;
    last[1] = '\0';
    return TRUE;
  }
  *last = '\0';
  return TRUE;
}

BOOL PathAppend(LPSTR path, LPCSTR more) {
  if (!path || !more) return FALSE;
  while (IsSep(*more)) ++more;
  size_t len = strlen(path);
  const bool needSep = len > 0 && !IsSep(path[len - 1]) && *more;
  if (len + (needSep ? 1 : 0) + strlen(more) >= MAX_PATH) return FALSE;
  if (needSep) path[len++] = '\\';
  strcpy(path + len, more);
  return TRUE;
}

BOOL PathIsRelative(LPCSTR path) {
  if (!path || !*path) return TRUE;
  return !(IsSep(path[0]) || (isalpha((unsigned char)path[0]) && path[1] == ':'));
}

BOOL PathFileExists(LPCSTR path) {
  struct stat st;
  return path && stat(base::MapPath(path).c_str(), &st) == 0;
}

BOOL PathIsDirectory(LPCSTR path) {
  struct stat st;
  return path && stat(base::MapPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
