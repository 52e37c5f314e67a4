/*
 * Lists the entries of a folder that match a wildcard pattern, and offers the result through
 * CFileFind and through the FindFirstFile family. Both rest on FindMatches, which reads the whole
 * folder at once, so a search walks a sorted snapshot and does not see later changes on disk.
 * CFileFind moves an index over that list, and its getters describe the entry the index stands on.
 * The handle functions keep the same kind of list in a heap object that lives until FindClose.
 */
#include <base/Error.h>
#include <base/FileFind.h>
#include <base/Path.h>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

FILETIME ToFileTime(const timespec& ts) { return base::UnixToFileTime(ts.tv_sec, ts.tv_nsec); }

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The separator a path text uses, so that joined paths keep the caller's form.
char SeparatorOf(const std::string& text) { return text.find('\\') != std::string::npos ? '\\' : '/'; }

}  // namespace

namespace base {

// Splits the pattern after its last separator or drive colon and matches the rest against the
// folder's names: "C:\logs\*.txt" gives the prefix "C:\logs\" and the mask "*.txt", "C:*.txt" the
// prefix "C:". A null or empty pattern means "*.*". A folder that cannot be opened gives an empty
// list, like one without matches.
std::vector<FoundFile> FindMatches(const char* pattern, std::string& prefix) {
  std::vector<FoundFile> found;
  const std::string text = pattern && *pattern ? pattern : "*.*";
  size_t cut = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i)
    if (IsSep(text[i]) || (i == 1 && text[1] == ':')) cut = i;
  prefix = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  const std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
  // A pattern that ends in a separator names no entries.
  if (mask.empty()) return found;
  std::string folder = prefix.empty() ? "." : MapPath(prefix.c_str());
  if (folder.empty()) folder = "/";
  DIR* d = opendir(folder.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    // The caller's pattern and the names it gets are the system's texts.
    const std::string name = NameFromDisk(e->d_name).ToStdString();
    if (!MatchWildcard(mask.c_str(), name.c_str())) continue;
    struct stat st;
    // The path uses the raw d_name, since the converted name may differ from the bytes on disk.
    // When stat fails, as for a link with a missing target, lstat describes the link itself so
    // that it is still listed.
    if (stat((folder + "/" + e->d_name).c_str(), &st) != 0 &&
        lstat((folder + "/" + e->d_name).c_str(), &st) != 0)
      continue;
    FoundFile f;
    f.name = name;
    f.attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Read-only is judged by the owner's write bit alone, the bit SetFileAttributes changes.
    if (!(st.st_mode & S_IWUSR)) f.attributes |= FILE_ATTRIBUTE_READONLY;
    if (f.name[0] == '.' && f.name != "." && f.name != "..") f.attributes |= FILE_ATTRIBUTE_HIDDEN;
    f.size = S_ISDIR(st.st_mode) ? 0 : (ULONGLONG)st.st_size;
    f.created = ToFileTime(st.st_ctim);
    f.accessed = ToFileTime(st.st_atim);
    f.written = ToFileTime(st.st_mtim);
    found.push_back(f);
  }
  closedir(d);
  // readdir gives no fixed order. Names are sorted without regard to case, and those equal that
  // way by their bytes, so "A" comes before "a" on each run.
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    const int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return found;
}

}  // namespace base

// Only gathers the matches; FindNextFile must be called once before the getters describe an entry.
BOOL CFileFind::FindFile(LPCTSTR pattern, DWORD flags) {
  (void)flags;
  Close();
  m_found = base::FindMatches(pattern, m_prefix);
  // A pattern without a folder was searched in the working directory, which is stored so that
  // GetFilePath still gives a full path after a later change of directory.
  if (m_prefix.empty()) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) m_prefix = base::NameFromDisk(cwd).ToStdString() + "/";
  }
  if (m_found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

// Steps to the next entry and tells whether another follows it, so FALSE comes together with the
// last valid entry. With two matches the first call returns TRUE and the second FALSE, both with
// an entry to read. Further calls stay on the last one.
BOOL CFileFind::FindNextFile() {
  if (m_next < (int)m_found.size()) ++m_next;
  return m_next < (int)m_found.size();
}

void CFileFind::Close() {
  m_found.clear();
  m_prefix.clear();
  m_next = 0;
}

// m_next counts from 1 and 0 means not started, hence the minus one. The pointer is valid until
// Close or the next FindFile.
const base::FoundFile* CFileFind::Current() const {
  return m_next >= 1 && m_next <= (int)m_found.size() ? &m_found[(size_t)m_next - 1] : nullptr;
}

CString CFileFind::GetFileName() const { return Current() ? CString(Current()->name) : CString(); }

CString CFileFind::GetFilePath() const {
  if (!Current()) return CString();
  std::string prefix = m_prefix;
  // No separator goes after a drive colon: "C:" and "a.txt" give "C:a.txt", as "C:\a.txt" would
  // name another place.
  if (!prefix.empty() && !IsSep(prefix.back()) && prefix.back() != ':') prefix += SeparatorOf(prefix);
  return CString(prefix + Current()->name);
}

CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileFind::GetRoot() const {
  std::string root = m_prefix;
  // The last separator is dropped except where it is the root itself: "C:\logs\" gives "C:\logs",
  // while "C:\" and "/" stay.
  if (root.size() > 1 && IsSep(root.back()) && root[root.size() - 2] != ':') root.pop_back();
  return CString(root);
}

ULONGLONG CFileFind::GetLength() const { return Current() ? Current()->size : 0; }

BOOL CFileFind::IsDots() const { return Current() && (Current()->name == "." || Current()->name == ".."); }

// One common bit is enough.
BOOL CFileFind::MatchesMask(DWORD mask) const { return Current() && (Current()->attributes & mask) != 0; }

BOOL CFileFind::GetLastWriteTime(CTime& t) const {
  if (!Current()) return FALSE;
  t = CTime(Current()->written);
  return TRUE;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* t) const {
  if (!Current() || !t) return FALSE;
  *t = Current()->written;
  return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& t) const {
  if (!Current()) return FALSE;
  t = CTime(Current()->created);
  return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& t) const {
  if (!Current()) return FALSE;
  t = CTime(Current()->accessed);
  return TRUE;
}

// ---- FindFirstFile ----

namespace {

struct FindState {
  std::vector<base::FoundFile> found;
  size_t next = 0;
};

// Copies the next entry into data and moves on; false means the list is used up.
bool Fill(FindState* s, LPWIN32_FIND_DATA data) {
  // Names too long for the record are skipped rather than cut.
  while (s->next < s->found.size() && s->found[s->next].name.size() >= MAX_PATH) ++s->next;
  if (s->next >= s->found.size()) return false;
  const base::FoundFile& f = s->found[s->next++];
  memset(data, 0, sizeof *data);
  data->dwFileAttributes = f.attributes;
  data->ftCreationTime = f.created;
  data->ftLastAccessTime = f.accessed;
  data->ftLastWriteTime = f.written;
  // The 64-bit size is split in two: 5368709120 bytes (5 GiB) give high 1 and low 1073741824.
  data->nFileSizeHigh = (DWORD)(f.size >> 32);
  data->nFileSizeLow = (DWORD)f.size;
  memcpy(data->cFileName, f.name.c_str(), f.name.size() + 1);
  return true;
}

}  // namespace

// The handle is the FindState pointer itself, so it must go to FindClose exactly once and to no
// other close function. A missing folder and a folder without matches both give
// ERROR_FILE_NOT_FOUND.
HANDLE FindFirstFile(LPCTSTR pattern, LPWIN32_FIND_DATA data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* s = new FindState;
  std::string prefix;
  s->found = base::FindMatches(pattern, prefix);
  if (!Fill(s, data)) {
    delete s;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return s;
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Running out does not free the state; the caller still owes FindClose.
  if (!Fill(static_cast<FindState*>(find), data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<FindState*>(find);
  return TRUE;
}
