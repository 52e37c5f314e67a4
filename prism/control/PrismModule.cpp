// The control module: its class factory, registration and the four exports.
#include "PrismCtrl.h"
#include "PrismIds.h"

#include <store/StoreManager.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#ifndef SELFREG_E_TYPELIB
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#endif

namespace {
// Toolbox bitmap 1: prism/control/res/toolbox.bmp.
COleObjectFactory g_factory(CLSID_PrismCtrl, &CPrismCtrl::Create,
                            {PRISM_PROGID, "Prism Control", "1.0", true, true, /*toolboxBitmap=*/1});

// The codecs are registered when the module loads and removed when it goes. The decoder lists
// live in DCMTK's libraries, which came with this module and go before the program's end.
struct CodecRegistration {
  CodecRegistration() { CStoreManager::DoRegisterCodecs(); }
  ~CodecRegistration() {
    PrismApp().WriteLog("CPrismApp::ExitInstance:DoUnRegisterCodecs");
    CStoreManager::DoUnRegisterCodecs();
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
  }
} g_codecs;
}  // namespace

CString PrismModulePath() { return g_factory.ModulePath().c_str(); }

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return AfxDllGetClassObject(clsid, iid, out);
}
extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
extern "C" HRESULT DllRegisterServer() {
  if (!AfxOleRegisterTypeLib(nullptr, LIBID_PRISMLib)) return SELFREG_E_TYPELIB;
  return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;
}
extern "C" HRESULT DllUnregisterServer() {
  if (!AfxOleUnregisterTypeLib(LIBID_PRISMLib, 1, 0)) return SELFREG_E_TYPELIB;
  return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;
}
