// The control module: its class factory, registration and the four exports.
#include "PrismCtrl.h"
#include "PrismIds.h"

#include <store/StoreManager.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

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

SUITE_CONTROL_LIBRARY_EXPORTS(LIBID_PRISMLib)
