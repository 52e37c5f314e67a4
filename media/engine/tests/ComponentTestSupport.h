// The codec components registered for a test: a registry file of the test's own holding the
// classes of libLemCodec.so, registered and unregistered through the library's own exports.
#pragma once

#include <com/Server.h>

#include <base/Library.h>

#include <testing/TempFolder.h>

#include <cstdlib>
#include <string>

namespace mediatest {

class RegisteredComponents {
 public:
  RegisteredComponents() : m_folder("camlet-com") {
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    m_registered = Call("DllRegisterServer") == S_OK;
  }
  ~RegisteredComponents() { unsetenv("SUITE_REGISTRY_FILE"); }
  RegisteredComponents(const RegisteredComponents&) = delete;
  RegisteredComponents& operator=(const RegisteredComponents&) = delete;

  bool Registered() const { return m_registered; }
  HRESULT Unregister() { return Call("DllUnregisterServer"); }
  HRESULT Register() { return Call("DllRegisterServer"); }

 private:
  static HRESULT Call(const char* name) {
    HMODULE m = LoadLibrary(LEMCODEC_LIBRARY);
    auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, name) : nullptr;
    const HRESULT hr = fn ? fn() : E_FAIL;
    if (m) FreeLibrary(m);
    return hr;
  }
  suitetest::TempFolder m_folder;
  bool m_registered = false;
};

}  // namespace mediatest
