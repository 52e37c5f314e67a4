#include <base/Error.h>
#include <base/Library.h>
#include <base/Path.h>

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace {

void* OpenFirst(const std::vector<std::string>& files, int flags) {
  for (const std::string& f : files)
    if (void* h = dlopen(f.c_str(), flags)) return h;
  return nullptr;
}

}  // namespace

namespace base {

std::vector<std::string> LibraryCandidates(const char* name) {
  std::vector<std::string> out;
  if (!name || !*name) return out;
  // A relative name, "./X.dll" included, is taken from the program's folder: the working folder
  // may be a study disc or a downloads folder, and a library planted there must never run.
  const bool relative = PathIsRelative(name);
  std::string given = name;
  bool bare = true;  // no folder named, or only "./"
  if (relative) {
    while (given.size() > 1 && given[0] == '.' && (given[1] == '/' || given[1] == '\\')) given.erase(0, 2);
    bare = given.find_first_of("/\\") == std::string::npos;
    const std::string program = ProgramFolder();
    if (program.empty() || program[0] != '/') return out;
    given = program + "/" + given;
  }
  const std::string mapped = MapPath(given.c_str());
  const size_t slash = mapped.rfind('/');
  const std::string folder = mapped.substr(0, slash + 1);
  std::string file = mapped.substr(slash + 1);
  const std::string asGiven = file;
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0)
    file.resize(file.size() - 4);
  const std::vector<std::string> names = {"lib" + file + ".so", file + ".so", asGiven};
  for (const std::string& n : names) out.push_back(folder + n);
  // Names without a folder of their own then go to the system's library search (no slash in
  // them, so dlopen never looks in the working folder for them).
  if (relative && bare)
    for (const std::string& n : names) out.push_back(n);
  return out;
}

}  // namespace base

HMODULE LoadLibrary(LPCTSTR name) {
  void* h = OpenFirst(base::LibraryCandidates(name), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = dlsym(module, name);
  if (!sym && name[0] == '_' && strchr(name, '@')) {
    // A callee-pops name decorated as "_Name@8".
    const std::string decorated(name + 1);
    sym = dlsym(module, decorated.c_str());
    if (!sym) sym = dlsym(module, decorated.substr(0, decorated.find('@')).c_str());
  }
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0;
}

HMODULE GetModuleHandle(LPCTSTR name) {
  if (!name) return reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  void* h = OpenFirst(base::LibraryCandidates(name), RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(h);  // RTLD_NOLOAD took a reference; a module handle does not keep one
  return reinterpret_cast<HMODULE>(h);
}

DWORD GetModuleFileName(HMODULE module, LPTSTR buf, DWORD size) {
  std::string path;
  link_map* map = nullptr;
  if (module && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
    char real[4096];
    path = realpath(map->l_name, real) ? real : map->l_name;
  } else {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) path.assign(exe, (size_t)n);
  }
  path = base::NameFromDisk(path).ToStdString();  // the program's folder as the system's text
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    memcpy(buf, path.data(), size - 1);
    buf[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buf, path.c_str(), path.size() + 1);
  return (DWORD)path.size();
}
