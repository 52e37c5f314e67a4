// What the layer's tests share: a folder of the test's own holding the registry file, and the
// exports of the test server.
#pragma once

#include <com/Server.h>

#include <base/Library.h>

#include <testing/TempFolder.h>

#include <cstdlib>
#include <string>

namespace comtest {

// A fresh folder; with useRegistry, the registry file lives in it while the object does.
class TestFolder {
 public:
  explicit TestFolder(bool useRegistry = true) : m_folder("com-test"), m_registry(useRegistry) {
    if (m_registry) setenv("SUITE_REGISTRY_FILE", RegistryFile().c_str(), 1);
  }
  ~TestFolder() {
    if (m_registry) unsetenv("SUITE_REGISTRY_FILE");
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::string& path() const { return m_folder.path(); }
  std::string RegistryFile() const { return m_folder / "registry.reg"; }

 private:
  suitetest::TempFolder m_folder;
  bool m_registry;
};

// Calls DllRegisterServer or DllUnregisterServer of the test server.
inline HRESULT CallProbeExport(const char* name) {
  HMODULE m = LoadLibrary(COM_PROBE_LIBRARY);
  auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, name) : nullptr;
  const HRESULT hr = fn ? fn() : E_FAIL;
  if (m) FreeLibrary(m);
  return hr;
}

}  // namespace comtest
