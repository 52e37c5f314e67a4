// The control's library: its class factory, registration and the four exports.
#include "FerryCtrl.h"

#include <com/Server.h>

namespace {

// Toolbox bitmap 1: ftp/control/res/toolbox.bmp.
COleObjectFactory g_ferryFactory(CLSID_FerryCtrl, &CFerryCtrl::Create,
                                 {"FERRY.FerryCtrl.1", "Ferry Control", "1.0", true, true,
                                  /*toolboxBitmap=*/1});

}  // namespace

SUITE_CONTROL_LIBRARY_EXPORTS(LIBID_FerryLib)
