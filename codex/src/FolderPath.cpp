/*
 * Makes each folder on the mapped path in turn, parents first, stopping at the first failure.
 */
#include "FolderPath.h"

#include <base/Path.h>

#include <cerrno>
#include <sys/stat.h>

int CreateDirs(const char* path) {
  std::string p = base::MapPath(path ? path : "");
  if (p.empty() || p.back() != '/') p += '/';
  for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) {
    std::string folder = p.substr(0, i);
    if (folder.back() == '/') continue;
    if (mkdir(folder.c_str(), 0777) == 0) continue;
    struct stat st;
    // EEXIST also comes for a plain file, so stat must confirm a folder.
    if (errno != EEXIST || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  }
  return 1;
}
