// The control module: its class factories, registration and the four exports.
#include "BeaconCtrl.h"
#include "BeaconIds.h"
#include "BeaconPropPage.h"

#include <com/Server.h>

namespace {
COleObjectFactory g_factory(CLSID_BeaconCtrl, &CBeaconCtrl::Create, {BEACON_PROGID, "Beacon Control"});
COleObjectFactory g_pageFactory(CLSID_BeaconPropPage, &CBeaconPropPage::Create,
                                {BEACON_PROPPAGE_PROGID, "Beacon Property Page", "1.0", false, false});
}  // namespace

SUITE_CONTROL_LIBRARY_EXPORTS(LIBID_BEACONLib)
