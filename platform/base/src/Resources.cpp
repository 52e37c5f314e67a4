/*
 * Keeps a process-wide list of resource tables and looks up a resource's bytes by kind and number.
 * A table enters the list in its constructor, tagged with the module that contains its entries,
 * and leaves it in its destructor. Lookups walk the list under the same mutex, limited to one
 * module or, without one, through the program first and the libraries after it. The bytes found
 * are handed out as pointers into the entries, not as copies.
 */
#include <base/Library.h>
#include <base/Resources.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registered {
  const base::ResourceTable* table;
  HMODULE module;
  const base::ResourceTable::Entry* entries;
  size_t count;
};

// Created on first use, as is the list below, so a table constructed during another source file's
// static initialization finds both ready.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::vector<Registered>& Tables() {
  static std::vector<Registered> t;
  return t;
}

// A module handle is the loader's record of the module (what dlopen returns), which dladdr1
// gives for any address inside the module.
HMODULE ModuleOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  // RTLD_DL_LINKMAP makes dladdr1 store the loader's record in map. An address outside the loaded
  // modules gives null.
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
  return reinterpret_cast<HMODULE>(map);
}

}  // namespace

HINSTANCE AfxGetResourceHandle() { return GetModuleHandle(nullptr); }
HINSTANCE AfxGetInstanceHandle() { return GetModuleHandle(nullptr); }

namespace base {

ResourceTable::ResourceTable(const Entry* entries, size_t count) {
  // The address of the entries decides the owner, so a table belongs to the program or library
  // whose data they are. Only the pointer is stored, so the entries must outlive the table.
  const HMODULE module = ModuleOf(entries);
  std::lock_guard<std::mutex> g(Lock());
  Tables().push_back(Registered{this, module, entries, count});
}

ResourceTable::~ResourceTable() {
  std::lock_guard<std::mutex> g(Lock());
  auto& tables = Tables();
  tables.erase(
      std::remove_if(tables.begin(), tables.end(), [this](const Registered& r) { return r.table == this; }),
      tables.end());
}

// Returns the first match in list order, so of duplicates the earliest registered wins. On failure
// bytes and size are left as they were.
bool FindResourceBytes(HMODULE module, int kind, int id, const unsigned char*& bytes, size_t& size) {
  const HMODULE program = GetModuleHandle(nullptr);
  std::lock_guard<std::mutex> g(Lock());
  // The program's own tables first, then the libraries' in the order they came.
  for (int pass = 0; pass < (module ? 1 : 2); ++pass)
    for (const Registered& r : Tables()) {
      // With a module given there is one pass over its tables. With null, pass 0 skips tables that
      // are not the program's and pass 1 skips the program's.
      if (module ? r.module != module : (r.module == program) != (pass == 0)) continue;
      for (size_t i = 0; i < r.count; ++i)
        if (r.entries[i].kind == kind && r.entries[i].id == id) {
          bytes = r.entries[i].bytes;
          size = r.entries[i].size;
          return true;
        }
    }
  return false;
}

bool FindResourceBytes(HMODULE module, int kind, LPCSTR name, const unsigned char*& bytes, size_t& size) {
  // IS_INTRESOURCE holds for a number up to 65535 packed into the pointer, so 101 cast to a name
  // is looked up as id 101. A real string name finds nothing and is not dereferenced.
  return name && IS_INTRESOURCE(name) &&
         FindResourceBytes(module, kind, int(reinterpret_cast<ULONG_PTR>(name)), bytes, size);
}

}  // namespace base
