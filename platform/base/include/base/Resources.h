// Resources a module carries: the bitmaps and icons built into a program or a library at build
// time (suite_add_resources in cmake/Suite.cmake turns image files into a table compiled into
// the module), found by module, kind and numeric id as the Windows resource loaders find them.
//
// A bitmap resource holds a whole BMP file, an icon resource a whole ICO file. A module's table
// is registered while the module is loaded (a static object of the generated source) and
// withdrawn when it is unloaded. A lookup with a module handle searches that module only; with
// NULL it searches every module, the program first and then the libraries in the order they
// registered, as the class library's resource chain does for an extension library.
#pragma once

#include <base/WinTypes.h>

#include <cstddef>

#define MAKEINTRESOURCE(i) ((LPTSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// The module whose resources the program uses: the program itself.
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();

namespace base {

enum ResourceKind { kResourceBitmap = 2, kResourceIcon = 14 };

// One module's resources; the generated source of the module holds one as a static object.
class ResourceTable {
 public:
  struct Entry {
    int kind;
    int id;
    const unsigned char* bytes;
    size_t size;
  };
  // The module is the one whose image holds `entries`.
  ResourceTable(const Entry* entries, size_t count);
  ~ResourceTable();
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
};

// The bytes of the resource of that kind and id in the module (NULL: every module, the program
// first); false when no such resource is loaded.
bool FindResourceBytes(HMODULE module, int kind, int id, const unsigned char*& bytes, size_t& size);
// The same for a name as the loaders take it: MAKEINTRESOURCE(id); false for a name in letters.
bool FindResourceBytes(HMODULE module, int kind, LPCSTR name, const unsigned char*& bytes, size_t& size);

}  // namespace base
