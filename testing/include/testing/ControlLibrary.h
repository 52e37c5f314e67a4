// A control's library for a test program: the program's folders under the test's scratch
// folder (registry, temporary and Windows folders, set before the library loads), the library
// loaded and registered in that registry. For test programs made with com_host_program (the
// header needs the COM layer's headers).
#pragma once

#include <com/Server.h>

#include <base/Library.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>

inline void LoadAndRegisterControl(const std::filesystem::path& scratch, const char* libraryPath) {
  std::filesystem::create_directories(scratch / "tmp");
  setenv("SUITE_REGISTRY_FILE", (scratch / "registry.reg").c_str(), 1);
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (scratch / "windows").c_str(), 1);
  HMODULE library = LoadLibrary(libraryPath);
  if (!library) {
    // The loader's own account of what is missing.
    void* again = dlopen(libraryPath, RTLD_NOW);
    ASSERT_NE(nullptr, again) << dlerror();
  }
  ASSERT_NE(nullptr, library);
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  ASSERT_NE(nullptr, reg);
  ASSERT_EQ(S_OK, reg());
}
