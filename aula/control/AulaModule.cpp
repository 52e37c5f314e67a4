// The control module: its class factories, registration, the four exports and the module
// object's start.
#include "AulaCtrl.h"
#include "AulaIds.h"
#include "AulaPropPage.h"

#include <aula/AulaApp.h>

#include <com/Server.h>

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

SUITE_CONTROL_LIBRARY_EXPORTS(LIBID_AULALib)
