// The control module: its class factories, registration, the four exports and the module
// object's start.
#include "AulaCtrl.h"
#include "AulaIds.h"
#include "AulaPropPage.h"

#include <aula/AulaApp.h>

#include <com/Server.h>

#ifndef SELFREG_E_TYPELIB
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#endif

namespace {
COleObjectFactory g_factory(CLSID_AulaCtrl, &CAulaCtrl::Create, {AULA_PROGID, "Aula Control"});
COleObjectFactory g_pageFactory(CLSID_AulaPropPage, &CAulaPropPage::Create,
                                {AULA_PROPPAGE_PROGID, "Aula Property Page", "1.0", false, false});

struct ModuleStart {
  ModuleStart() { AulaApp().InitInstance(); }
  ~ModuleStart() { AulaApp().ExitInstance(); }
} g_moduleStart;
}  // namespace

CString AulaModulePath() { return g_factory.ModulePath().c_str(); }

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return AfxDllGetClassObject(clsid, iid, out);
}
extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }
// No type library is written here, so only the class entries can fail (SELFREG_E_CLASS).
extern "C" HRESULT DllRegisterServer() {
  if (!AfxOleRegisterTypeLib(nullptr, LIBID_AULALib)) return SELFREG_E_TYPELIB;
  return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;
}
extern "C" HRESULT DllUnregisterServer() {
  if (!AfxOleUnregisterTypeLib(LIBID_AULALib, 1, 0)) return SELFREG_E_TYPELIB;
  return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;
}
