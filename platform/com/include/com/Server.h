// In-process servers and their clients. A server is a shared library exporting
//   DllGetClassObject, DllRegisterServer, DllUnregisterServer, DllCanUnloadNow
// (extern "C"); its classes are COleObjectFactory objects. Registration writes, below
// HKEY_CLASSES_ROOT of the per-user registry file (base/Registry.h):
//   CLSID\{clsid}                      @ = user type name
//   CLSID\{clsid}\InprocServer32       @ = the library's file, ThreadingModel = "Apartment"
//   CLSID\{clsid}\ProgID               @ = ProgID;  CLSID\{clsid}\Version @ = "1.0"
//   CLSID\{clsid}\Control              (controls)
//   CLSID\{clsid}\ToolboxBitmap32      @ = "<library>, <bitmap resource>" (when it has one)
//   CLSID\{clsid}\Implemented Categories\{CATID_SafeForScripting} and {..SafeForInitializing}
//   <ProgID>                           @ = user type name;  <ProgID>\CLSID @ = {clsid}
// CoCreateInstance loads the registered library by its path (once per process; libraries stay
// loaded) and asks its class object. The library is built without the platform libraries and
// takes them from the program that loads it (see com_add_server in cmake/Com.cmake).
#pragma once

#include <com/DispatchMap.h>
#include <com/Unknown.h>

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
    const char* progId;        // "PRISM.PrismCtrl.1"
    const char* userTypeName;  // "Prism Control"
    const char* version = "1.0";
    bool control = true;           // registers the Control key
    bool safeForScripting = true;  // registers both safety categories
    int toolboxBitmap = 0;         // the bitmap resource a container shows in its toolbox; 0 none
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

 private:
  CLSID m_clsid;
  Creator m_create;
  Description m_description;
  std::string m_module;
};

// DllGetClassObject and DllCanUnloadNow for a library of factories.
HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out);
HRESULT AfxDllCanUnloadNow();
// There are no type libraries here; succeeds, so that a registration goes on to its classes.
BOOL AfxOleRegisterTypeLib(HINSTANCE instance, REFGUID libId, LPCTSTR fileName = nullptr,
                           LPCTSTR helpDir = nullptr);
BOOL AfxOleUnregisterTypeLib(REFGUID libId, WORD major = 0, WORD minor = 0, LCID lcid = 0);

// The four exports of a library whose classes are COleObjectFactory objects, with its type
// library's id (version 1.0); write it once at namespace scope in the library. Registration
// answers SELFREG_E_TYPELIB or SELFREG_E_CLASS for the step that failed. (The registry calls stay
// in the library's own code: UpdateRegistryAll takes the factories of the module that calls it.)
#define SUITE_CONTROL_LIBRARY_EXPORTS(libId)                                      \
  extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) { \
    return AfxDllGetClassObject(clsid, iid, out);                                 \
  }                                                                               \
  extern "C" HRESULT DllCanUnloadNow() { return AfxDllCanUnloadNow(); }           \
  extern "C" HRESULT DllRegisterServer() {                                        \
    if (!AfxOleRegisterTypeLib(nullptr, libId)) return SELFREG_E_TYPELIB;         \
    return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;   \
  }                                                                               \
  extern "C" HRESULT DllUnregisterServer() {                                      \
    if (!AfxOleUnregisterTypeLib(libId, 1, 0)) return SELFREG_E_TYPELIB;          \
    return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;  \
  }

// Signatures of the four exports.
typedef HRESULT (*DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*DllRegisterServerFn)();
