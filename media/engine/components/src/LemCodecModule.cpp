// The server library of the two codec components.
#include "LemCodecObjects.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return AfxDllGetClassObject(clsid, iid, out);
}
extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
  return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;
}
extern "C" HRESULT DllUnregisterServer() {
  return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;
}
