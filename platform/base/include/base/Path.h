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
//   - Windows names ignore case: when the mapped path does not exist, each missing component is
//     looked up in its folder ignoring ASCII case, and the existing spelling is used.
// Every file function of the layer takes either form.
#pragma once

#include <base/CString.h>

#include <string>

namespace base {

std::string MapPath(const char* path);
inline std::string MapPath(const CString& path) { return MapPath(path.GetString()); }
// Override the environment for the process (an empty text goes back to the environment).
void SetDriveRoot(const std::string& folder);
void SetSharesRoot(const std::string& folder);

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
