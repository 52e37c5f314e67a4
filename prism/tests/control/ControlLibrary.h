// The control's library for a test program: the program's folders under the test's scratch
// folder (registry, temporary and Windows folders, set before the library loads), the library
// loaded and registered in that registry.
#pragma once

#include <com/Server.h>

#include <base/Library.h>

#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <string>

// "" when the library loaded and registered, else what failed. Suites call it from their set-up,
// whose failures gtest reports as skipped tests, and fail each test with the text instead.
inline std::string LoadAndRegisterControl(const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch / "tmp");
  setenv("SUITE_REGISTRY_FILE", (scratch / "registry.reg").c_str(), 1);
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (scratch / "windows").c_str(), 1);
  HMODULE library = LoadLibrary(PRISM_LIBRARY);
  if (!library) {
    // The loader's own account of what is missing.
    void* again = dlopen(PRISM_LIBRARY, RTLD_NOW);
    return std::string("the control's library does not load: ") +
           (again ? "LoadLibrary refused it" : dlerror());
  }
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  if (!reg) return "the control's library has no DllRegisterServer";
  const HRESULT registered = reg();
  if (registered != S_OK) return "DllRegisterServer failed: " + std::to_string(long(registered));
  return "";
}
