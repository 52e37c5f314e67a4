// The control's library: its class factory, registration and the four exports.
#include "FerryCtrl.h"

#include <com/Server.h>

namespace {

const HRESULT kTypeLibFailure = 0x80040200;  // SELFREG_E_TYPELIB
const HRESULT kClassFailure = 0x80040201;    // SELFREG_E_CLASS

// Toolbox bitmap 1: ftp/control/res/toolbox.bmp.
COleObjectFactory g_ferryFactory(CLSID_FerryCtrl, &CFerryCtrl::Create,
                                 {"FERRY.FerryCtrl.1", "Ferry Control", "1.0", true, true,
                                  /*toolboxBitmap=*/1});

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return AfxDllGetClassObject(clsid, iid, out);
}
extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
  if (!AfxOleRegisterTypeLib(nullptr, LIBID_FerryLib)) return kTypeLibFailure;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return kClassFailure;
  return S_OK;
}
extern "C" HRESULT DllUnregisterServer() {
  if (!AfxOleUnregisterTypeLib(LIBID_FerryLib, 1, 0)) return kTypeLibFailure;
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return kClassFailure;
  return S_OK;
}
