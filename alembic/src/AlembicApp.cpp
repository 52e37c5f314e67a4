// The module: its object, the class factory, the registration and the four exports.
#include "AlembicApp.h"

#include "AlembicDicom.h"

#include <alembic/IDicom.h>
#include <com/Server.h>
#include <radix/CDicomImage.h>

namespace {

constexpr int kDisplayBufferBytes = 0x2800000;

// No Version key and no safety categories: the class is registered as its registrar script
// writes it.
COleObjectFactory g_factory(CLSID_Dicom, &CAlembicDicom::Create,
                            {ALEMBIC_PROGID, "Dicom Class", nullptr, false, false, 0, "both",
                             ALEMBIC_PROGID_INDEPENDENT});

const com::TypeLibRecord::Interface kInterfaces[] = {{&IID_IDicom, "IDicom"}};
const com::TypeLibRecord kTypeLib = {&LIBID_ALEMBICLib, 1, 0, "Alembic 1.0 Type Library", kInterfaces, 1};

struct ModuleStart {
  ModuleStart() { AlembicApp().InitInstance(); }
  ~ModuleStart() { AlembicApp().ExitInstance(); }
} g_moduleStart;

// No object alive and no server lock held.
HRESULT AlembicCanUnloadNow() { return AlembicApp().GetLockCount() == 0 ? S_OK : S_FALSE; }

}  // namespace

CAlembicApp& AlembicApp() {
  static CAlembicApp app;
  return app;
}

BOOL CAlembicApp::InitInstance() {
  CDicomImage::SetIsRegisterCodecsInMain(1);
  CDicomImage::DoRegisterCodecs();
  CDicomImage::CreateLock();
  CDicomImage::AllocDisplayBuffer(kDisplayBufferBytes);
  return TRUE;
}

int CAlembicApp::ExitInstance() {
  CDicomImage::ReleaseDisplayBuffer();
  CDicomImage::DeleteLock();
  CDicomImage::DoUnRegisterCodecs();
  return 0;
}

LONG CAlembicApp::GetLockCount() const { return m_objects.load() + g_factory.GetLockCount(); }

CString CAlembicApp::GetModuleFolder() const {
  const std::string& path = g_factory.ModulePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? CString(".") : CString(path.substr(0, slash).c_str());
}

SUITE_SERVER_LIBRARY_EXPORTS_RECORDING(kTypeLib, AlembicCanUnloadNow)
