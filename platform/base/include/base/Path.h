// Windows paths in stored data, mapped to this file system in one place.
//
// Rules of base::MapPath:
//   - "\" and "/" are both separators; the result uses "/".
//   - "X:\a\b" (any drive letter, also "X:/a" and "X:a"): when the environment variable
//     SUITE_DRIVE_ROOT (or SetDriveRoot) names a folder, it becomes "<root>/x/a/b" (letter in lower
//     case); otherwise the drive letter is dropped and the path is "/a/b".
//   - "\\host\share\p": "<shares root>/host/share/p", the shares root being SUITE_SHARES_ROOT
//     (or SetSharesRoot), default "/mnt/shares".
//   - Other paths (relative ones, POSIX absolute ones) keep their form with "/" separators.
//   - Names are the system's GBK texts; this file system's names are UTF-8 (unless the locale's
//     character set is a GB one). Each component the path adds to its root is converted on its
//     own (split on separators byte by byte, so a "\" after a lead byte still separates, as it
//     does everywhere else a path is split); one that is not valid GBK keeps its bytes.
//   - An existing file is found under its UTF-8 name, else under the GBK bytes of the text (a
//     name an earlier run wrote so), else with each missing component looked up in its folder
//     ignoring ASCII case (either spelling). What does not exist takes the UTF-8 spelling.
// Every file function of the layer takes either form; names coming back from the file system
// (listings, the working folder, module paths, dropped files) go through NameFromDisk.
#pragma once

#include <base/CString.h>

#include <string>
#include <unordered_map>

namespace base {

// The listings of the folders that case-ignoring look-ups have read, kept for one operation
// that writes many files into the same folders (unpacking an archive), so that each folder is
// read once rather than once per file. Files the operation creates are told with Add; changes
// made by others while it runs are not seen. One object serves one thread at a time.
class FolderListingCache {
 public:
  // The entry of `folder` whose name differs from `name` only in ASCII case (the first one the
  // folder lists); empty when there is none.
  std::string Find(const std::string& folder, const std::string& name);
  // Records an entry created at `path`, so that later look-ups in its folder find it.
  void Add(const std::string& path);
  void Clear() { m_folders.clear(); }
  // How many folder listings were read, for the tests.
  size_t ListingsRead() const { return m_listingsRead; }

 private:
  // Per folder: the lower-case name of each entry and its spelling.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_folders;
  size_t m_listingsRead = 0;
};

// ---- file names between the system's texts and the file system ----
// True when file names on disk are UTF-8 (the locale's character set is not a GB one).
bool FileNamesAreUtf8();
// A GBK name or "/" separated path in its file-system spelling: each component that is valid
// GBK becomes UTF-8; others keep their bytes.
std::string NameToDisk(const std::string& name);
// A name or "/" separated path from the file system as the system's text: each component that
// is UTF-8 GBK can hold becomes GBK; others (old GBK names among them) keep their bytes.
CString NameFromDisk(const std::string& name);

std::string MapPath(const char* path);
inline std::string MapPath(const CString& path) { return MapPath(path.GetString()); }
// The same, reading folders through `cache` (none: read them on every call).
std::string MapPath(const char* path, FolderListingCache* cache);
// Override the environment for the process (an empty text goes back to the environment).
void SetDriveRoot(const std::string& folder);
void SetSharesRoot(const std::string& folder);

// ---- paths from outside that must stay inside a folder ----
// The one check every module makes before it uses a name it was given (an archive entry, a
// description's file name, a page's address): it looks at the path the file functions would
// open, not at the text. Both are mapped by MapPath, made absolute against the working folder,
// and walked component by component as the kernel walks them: "." dropped, ".." going to the
// real parent, every link that exists along the way followed (at most 40). What does not exist
// yet is taken as written. True when `path` lies below `folder` (the folder itself is not below
// it); false for an empty folder or path.
bool PathInsideFolder(const CString& folder, const CString& path);
// `name`, a relative name from outside, joined to `folder` and mapped; empty when the name is
// empty or absolute (a leading separator, a drive letter, a share) or the joined path would not
// lie below the folder.
std::string JoinInside(const CString& folder, const CString& name);
// As PathInsideFolder, for a file its writer makes or replaces without following a link at its
// own name (O_NOFOLLOW, O_EXCL, or the name removed first): a link there is not followed, the
// folders above it are. False when the last part is empty, "." or "..".
bool FileInsideFolder(const CString& folder, const CString& path);
// The same, reading folders through `cache` (an unpacking that checks many new files).
bool FileInsideFolder(const CString& folder, const CString& path, FolderListingCache* cache);
// The absolute path the kernel would reach for a mapped path (as PathInsideFolder walks it).
std::string ResolvedPath(const std::string& mapped);

// Folder of the running program (no trailing separator).
std::string ProgramFolder();
// True when name matches a Windows wildcard pattern ("*", "?", ASCII case ignored; "*.*" matches
// every name, also names without a dot).
bool MatchWildcard(const char* pattern, const char* name);

}  // namespace base

// Shell path helpers on "\" or "/" separated texts (ANSI, buffers of MAX_PATH).
LPSTR PathFindFileName(LPCSTR path);
LPSTR PathFindExtension(LPCSTR path);
BOOL PathRemoveFileSpec(LPSTR path);
BOOL PathAppend(LPSTR path, LPCSTR more);
BOOL PathIsRelative(LPCSTR path);
BOOL PathFileExists(LPCSTR path);
BOOL PathIsDirectory(LPCSTR path);
