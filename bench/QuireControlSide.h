// The report control's side of its benchmarks: this process takes its runtime, temporary and
// registry files from a folder of its own (FOLDER/run, FOLDER/tmp, FOLDER/registry.reg), and the
// control's library, linked into FOLDER/bin (its settings lie beside the library), is loaded and
// registered there.
#pragma once

#include <com/Server.h>

#include <base/Library.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace bench {

// Takes the folder (which holds run/, tmp/ and bin/) and the built library's path; false, with the
// reason on stderr, when the library cannot be linked, loaded or registered.
inline bool LoadQuireControl(const std::string& folder, const char* builtLibrary) {
  setenv("SUITE_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
  setenv("SUITE_REGISTRY_FILE", (folder + "/registry.reg").c_str(), 1);
  const std::string library = folder + "/bin/libQuire.so";
  if (symlink(builtLibrary, library.c_str()) != 0) return fprintf(stderr, "cannot link the library\n"), false;
  HMODULE module = LoadLibrary(library.c_str());
  if (!module) {
    void* again = dlopen(library.c_str(), RTLD_NOW);
    return fprintf(stderr, "the control does not load: %s\n", again ? "?" : dlerror()), false;
  }
  auto reg = (DllRegisterServerFn)GetProcAddress(module, "DllRegisterServer");
  const HRESULT registered = reg ? reg() : E_FAIL;
  if (registered != S_OK)
    return fprintf(stderr, "the control does not register (0x%08X)\n", (unsigned)registered), false;
  return true;
}

}  // namespace bench
