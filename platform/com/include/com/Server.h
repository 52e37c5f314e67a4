// In-process servers and their clients. A server is a shared library exporting
//   DllGetClassObject, DllRegisterServer, DllUnregisterServer, DllCanUnloadNow
// (extern "C"); its classes are COleObjectFactory objects. Registration writes, below
// HKEY_CLASSES_ROOT of the per-user registry file (base/Registry.h):
//   CLSID\{clsid}                      @ = user type name
//   CLSID\{clsid}\InprocServer32       @ = the library's file, ThreadingModel = "Apartment" (or
//                                      the factory's own)
//   CLSID\{clsid}\ProgID               @ = ProgID;  CLSID\{clsid}\Version @ = "1.0" (unless none)
//   CLSID\{clsid}\VersionIndependentProgID  @ = that ProgID (when the factory names one)
//   CLSID\{clsid}\Control              (controls)
//   CLSID\{clsid}\ToolboxBitmap32      @ = "<library>, <bitmap resource>" (when it has one)
//   CLSID\{clsid}\Implemented Categories\{CATID_SafeForScripting} and {..SafeForInitializing}
//   <ProgID>                           @ = user type name;  <ProgID>\CLSID @ = {clsid}, for both
//                                      ProgIDs
// A server's type library, which the layer does not read or write, is recorded in the registry
// as registering one would record it (com::RegisterTypeLibRecord).
// CoCreateInstance loads the registered library by its path (once per process; libraries stay
// loaded) and asks its class object. The library is built without the platform libraries and
// takes them from the program that loads it (see com_add_server in cmake/Com.cmake).
#pragma once

#include <com/DispatchMap.h>
#include <com/Unknown.h>

#include <atomic>
#include <string>

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL 0x17
#define COINIT_APARTMENTTHREADED 0x2

// Counted per thread: S_OK for the first call of a thread, S_FALSE for the next ones.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
BOOL AfxOleInit();

// CO_E_NOTINITIALIZED on a thread without CoInitialize; REGDB_E_CLASSNOTREG for a class the
// registry does not hold; CO_E_DLLNOTFOUND when its library does not load or lacks
// DllGetClassObject; CLASS_E_NOAGGREGATION with an outer object; else the factory's result.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID reserved, REFIID iid, LPVOID* out);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out);
// The class of a registered ProgID; CO_E_CLASSSTRING when there is none.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID of a registered class (GBK); REGDB_E_CLASSNOTREG when it has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, CString* progId);

namespace com {
// The toolbox bitmap registered for a class (ToolboxBitmap32, "<library>, <number>"): the
// library's path and the bitmap's number; false when the class registered none.
bool RegisteredToolboxBitmap(REFCLSID clsid, CString& library, int& id);
// That bitmap loaded from its library, as a container's toolbox shows it; NULL when none is
// registered or it does not load. The caller deletes it.
HBITMAP LoadToolboxBitmap(REFCLSID clsid);
}  // namespace com

// The class object of one class of a server. Declare it as a static object of the library.
class COleObjectFactory : public IClassFactory {
 public:
  struct Description {
    const char* progId;                        // "PRISM.PrismCtrl.1"
    const char* userTypeName;                  // "Prism Control"
    const char* version = "1.0";               // NULL: no Version key
    bool control = true;                       // registers the Control key
    bool safeForScripting = true;              // registers both safety categories
    int toolboxBitmap = 0;                     // the bitmap resource a container shows in its toolbox; 0 none
    const char* threadingModel = "Apartment";  // InprocServer32's ThreadingModel
    const char* versionIndependentProgId = nullptr;  // "Alembic.Dicom" beside "Alembic.Dicom.1"
  };
  typedef CDispatchTarget* (*Creator)();
  COleObjectFactory(REFCLSID clsid, Creator create, const Description& description);
  ~COleObjectFactory();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT LockServer(BOOL lock) override;

  // Writes (register TRUE) or removes the class's registry entries; FALSE when the registry file
  // cannot be written.
  BOOL UpdateRegistry(BOOL reg);
  // UpdateRegistry of every factory of the library whose code calls it.
  static BOOL UpdateRegistryAll(BOOL reg);
  const CLSID& GetClassID() const { return m_clsid; }
  const std::string& ModulePath() const { return m_module; }
  // LockServer(TRUE) calls not yet undone by LockServer(FALSE), for a DllCanUnloadNow.
  LONG GetLockCount() const { return m_locks.load(); }

 private:
  CLSID m_clsid;
  Creator m_create;
  Description m_description;
  std::string m_module;
  std::atomic<LONG> m_locks{0};
};

// DllGetClassObject and DllCanUnloadNow for a library of factories.
HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out);
HRESULT AfxDllCanUnloadNow();
// There are no type libraries here; succeeds, so that a registration goes on to its classes.
BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID libId, LPCTSTR fileName = nullptr,
                           LPCTSTR helpDir = nullptr);
BOOL AfxOleUnregisterTypeLib(REFGUID libId, WORD major = 0, WORD minor = 0, LCID lcid = 0);

namespace com {
// What a server's type library tells the registry: the library and the interfaces it describes.
struct TypeLibRecord {
  struct Interface {
    const IID* iid;
    const char* name;  // "IDicom"
  };
  const GUID* libId;
  WORD major, minor;
  const char* helpText;  // "Alembic 1.0 Type Library"
  const Interface* interfaces;
  size_t interfaceCount;
};
// Writes (reg TRUE) or removes the keys registering the type library writes:
//   TypeLib\{libid}\<major>.<minor>   @ = help text
//   Interface\{iid}                   @ = name; ProxyStubClsid32 @ = the automation marshaller;
//                                     TypeLib @ = {libid}, Version = "<major>.<minor>"
// FALSE when the registry file cannot be written.
BOOL RegisterTypeLibRecord(const TypeLibRecord& record, BOOL reg);
}  // namespace com

// The four exports of a library whose classes are COleObjectFactory objects, with its type
// library's id (version 1.0); write it once at namespace scope in the library. Registration
// answers SELFREG_E_TYPELIB or SELFREG_E_CLASS for the step that failed. (The registry calls stay
// in the library's own code: UpdateRegistryAll takes the factories of the module that calls it.)
// The _STARTING form runs the statement start first in each export, for a library that starts
// its module at the first call into it.
#define SUITE_CONTROL_LIBRARY_EXPORTS_STARTING(libId, start)                      \
  extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) { \
    start;                                                                        \
    return AfxDllGetClassObject(clsid, iid, out);                                 \
  }                                                                               \
  extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }           \
  extern "C" HRESULT DllRegisterServer() {                                        \
    start;                                                                        \
    if (!AfxOleRegisterTypeLib(nullptr, libId)) return SELFREG_E_TYPELIB;         \
    return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;   \
  }                                                                               \
  extern "C" HRESULT DllUnregisterServer() {                                      \
    start;                                                                        \
    if (!AfxOleUnregisterTypeLib(libId, 1, 0)) return SELFREG_E_TYPELIB;          \
    return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;  \
  }
#define SUITE_CONTROL_LIBRARY_EXPORTS(libId) SUITE_CONTROL_LIBRARY_EXPORTS_STARTING(libId, (void)0)

// The same four exports for a library of components without a type library.
#define SUITE_SERVER_LIBRARY_EXPORTS()                                            \
  extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) { \
    return AfxDllGetClassObject(clsid, iid, out);                                 \
  }                                                                               \
  extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }           \
  extern "C" HRESULT DllRegisterServer() {                                        \
    return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;   \
  }                                                                               \
  extern "C" HRESULT DllUnregisterServer() {                                      \
    return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;  \
  }

// The four exports for a library of automation classes whose type library is recorded in the
// registry (a com::TypeLibRecord, written after the classes) and which says itself when it may
// unload (`canUnloadNow`, a function answering S_OK or S_FALSE).
#define SUITE_SERVER_LIBRARY_EXPORTS_RECORDING(typeLibRecord, canUnloadNow)             \
  extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {       \
    return AfxDllGetClassObject(clsid, iid, out);                                       \
  }                                                                                     \
  extern "C" HRESULT DllCanUnloadNow() { return canUnloadNow(); }                       \
  extern "C" HRESULT DllRegisterServer() {                                              \
    if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;            \
    return com::RegisterTypeLibRecord(typeLibRecord, TRUE) ? S_OK : SELFREG_E_TYPELIB;  \
  }                                                                                     \
  extern "C" HRESULT DllUnregisterServer() {                                            \
    if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;           \
    return com::RegisterTypeLibRecord(typeLibRecord, FALSE) ? S_OK : SELFREG_E_TYPELIB; \
  }

// Signatures of the four exports.
typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllRegisterServerFn)();
