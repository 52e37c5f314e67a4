// Apartments, class objects found through the registry, and the factories of server libraries.
#include <com/Server.h>

#include <base/CodePage.h>
#include <base/Library.h>
#include <base/Registry.h>
#include <base/Resources.h>
#include <gdi/GdiApi.h>

#include <dlfcn.h>

#include "Apartment.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Counted per thread: a thread that has not initialized gets CO_E_NOTINITIALIZED from
// CoGetClassObject, whatever other threads did.
thread_local int t_initCount = 0;

// Function-local statics, here and in Factories, exist from the first call on, so a factory that
// is itself a static object can register during start-up, whatever the order in which libraries
// are initialized.
std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}
std::vector<COleObjectFactory*>& Factories() {
  static std::vector<COleObjectFactory*> list;
  return list;
}

// Gives the path of the loaded library that contains the address, or an empty string when dladdr
// finds none.
std::string ModuleOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname ? std::string(info.dli_fname) : std::string();
}

// The default value of HKEY_CLASSES_ROOT\key, or false.
bool ReadDefault(const CString& key, CString& value) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  char buf[4096];
  DWORD size = sizeof buf, type = 0;
  // A null value name means the key's default value. Data longer than buf makes the query fail, so
  // it is reported as missing and not cut short.
  const LSTATUS s = RegQueryValueEx(k, nullptr, nullptr, &type, (LPBYTE)buf, &size);
  RegCloseKey(k);
  if (s != ERROR_SUCCESS || type != REG_SZ) return false;
  value = buf;
  return true;
}

// A null value only creates the key, for entries whose mere presence is the information. Text is
// stored with its terminating zero, hence the + 1.
bool WriteValue(const CString& key, const char* name, const char* value) {
  HKEY k = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS s =
      value ? RegSetValueEx(k, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1) : 0;
  RegCloseKey(k);
  return s == ERROR_SUCCESS;
}

}  // namespace

bool com::RegisteredToolboxBitmap(REFCLSID clsid, CString& library, int& id) {
  CString value;
  if (!ReadDefault("CLSID\\" + com::GuidToString(clsid) + "\\ToolboxBitmap32", value)) return false;
  // The value reads "path, id". Searching from the right keeps commas inside the path: "/a,b.so,
  // 7" gives "/a,b.so" and 7, as atoi skips the blank. A missing comma (-1) or an empty path (0)
  // is refused.
  const int comma = value.ReverseFind(',');
  if (comma <= 0) return false;
  library = value.Left(comma);
  id = atoi(value.Mid(comma + 1));
  return id > 0;
}

HBITMAP com::LoadToolboxBitmap(REFCLSID clsid) {
  CString library;
  int id = 0;
  if (!RegisteredToolboxBitmap(clsid, library, id)) return nullptr;
  HMODULE module = LoadLibrary(library);
  if (!module) return nullptr;
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(id));
  FreeLibrary(module);
  return bitmap;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
HRESULT CoInitializeEx(LPVOID, DWORD) {
  // Nested calls answer S_FALSE but still count, so each of them needs its own CoUninitialize;
  // only the first enters the apartment.
  if (t_initCount++ > 0) return S_FALSE;
  com::detail::EnterApartment();
  return S_OK;
}
void CoUninitialize() {
  // The apartment is left when the count returns to zero; surplus calls do nothing and cannot
  // drive it negative.
  if (t_initCount > 0 && --t_initCount == 0) com::detail::LeaveApartment();
}
HRESULT OleInitialize(LPVOID reserved) { return CoInitialize(reserved); }
void OleUninitialize() { CoUninitialize(); }
BOOL AfxOleInit() { return SUCCEEDED(CoInitialize(nullptr)); }

// Finds the library path under the class's InprocServer32 key, loads the library once per path and
// asks its DllGetClassObject for the class object. Only in-process contexts are served; a request
// without either in-process flag gets REGDB_E_CLASSNOTREG.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (t_initCount == 0) return CO_E_NOTINITIALIZED;
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  CString path;
  if (!ReadDefault("CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32", path))
    return REGDB_E_CLASSNOTREG;
  static std::mutex lock;
  static std::map<std::string, HMODULE> loaded;  // a library stays loaded: its objects may live anywhere
  HMODULE module = nullptr;
  {
    std::lock_guard<std::mutex> g(lock);
    // The reference points into the map, so a successful load is remembered for later calls. A
    // failed load leaves null there and is tried again next time.
    HMODULE& m = loaded[(LPCTSTR)path];
    if (!m) m = LoadLibrary(path);
    module = m;
  }
  // Runs after the lock is released: the library's own code may call CoGetClassObject again, and
  // this mutex cannot be taken twice by one thread.
  auto get = module ? (DllGetClassObjectFn)GetProcAddress(module, "DllGetClassObject") : nullptr;
  if (!get) return CO_E_DLLNOTFOUND;
  return get(clsid, iid, out);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, (LPVOID*)&factory);
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, out);
  // The factory is needed only for this one call; the new object carries its own reference in out.
  factory->Release();
  return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  const CString name = base::WideToAnsi(progId);
  CString text;
  // A backslash would turn the name into a path to some deeper key, so such names are refused
  // along with empty ones.
  if (name.IsEmpty() || name.Find('\\') >= 0 || !ReadDefault(name + "\\CLSID", text)) return CO_E_CLASSSTRING;
  return com::GuidFromString(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, CString* progId) {
  if (!progId) return E_INVALIDARG;
  return ReadDefault("CLSID\\" + com::GuidToString(clsid) + "\\ProgID", *progId) ? S_OK : REGDB_E_CLASSNOTREG;
}

// ---- factories ----

COleObjectFactory::COleObjectFactory(REFCLSID clsid, Creator create, const Description& description)
    : m_clsid(clsid), m_create(create), m_description(description), m_module(ModuleOf((const void*)create)) {
  // Registration lasts as long as the factory. m_module was taken from the address of the create
  // function, so it names the library that holds the creator, and UpdateRegistryAll later selects
  // by it.
  std::lock_guard<std::mutex> g(FactoryLock());
  Factories().push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
  std::lock_guard<std::mutex> g(FactoryLock());
  auto& list = Factories();
  // Keeps the list free of pointers to destroyed factories, which AfxDllGetClassObject would
  // otherwise call.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Hands out the pointer without AddRef, since the reference counts of this class are constants.
HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
  return *out ? S_OK : E_NOINTERFACE;
}
// A static object of its library: references do not decide its life.
ULONG COleObjectFactory::AddRef() { return 2; }
ULONG COleObjectFactory::Release() { return 1; }
HRESULT COleObjectFactory::LockServer(BOOL lock) {
  if (lock)
    ++m_locks;
  else if (m_locks.load() > 0)
    --m_locks;
  return S_OK;
}

// The creator returns an object holding one reference and QueryInterface adds the caller's.
// Aggregation is refused before anything is created.
HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CDispatchTarget* object = m_create ? m_create() : nullptr;
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();  // the creator's reference; the caller's stays, or the object goes
  return hr;
}

// Writes or removes the keys the lookup functions above read. Registering stops at the first
// failed write and leaves the earlier keys in place; removing ignores the results of the deletions
// and returns TRUE.
BOOL COleObjectFactory::UpdateRegistry(BOOL reg) {
  const CString clsid = com::GuidToString(m_clsid);
  const CString key = "CLSID\\" + clsid;
  const CString progId = m_description.progId ? m_description.progId : "";
  const CString independent =
      m_description.versionIndependentProgId ? m_description.versionIndependentProgId : "";
  if (!reg) {
    RegDeleteTree(HKEY_CLASSES_ROOT, key);
    if (!progId.IsEmpty()) RegDeleteTree(HKEY_CLASSES_ROOT, progId);
    if (!independent.IsEmpty()) RegDeleteTree(HKEY_CLASSES_ROOT, independent);
    return TRUE;
  }
  const char* name = m_description.userTypeName ? m_description.userTypeName : "";
  bool ok = WriteValue(key, "", name) && WriteValue(key + "\\InprocServer32", "", m_module.c_str()) &&
            WriteValue(key + "\\InprocServer32", "ThreadingModel",
                       m_description.threadingModel ? m_description.threadingModel : "Apartment");
  if (ok && m_description.version) ok = WriteValue(key + "\\Version", "", m_description.version);
  // The link is stored in both directions: ProgIDFromCLSID reads the ProgID key under the class,
  // CLSIDFromProgID reads the CLSID key under the name.
  if (ok && !progId.IsEmpty())
    ok = WriteValue(key + "\\ProgID", "", progId) && WriteValue(progId, "", name) &&
         WriteValue(progId + "\\CLSID", "", clsid);
  if (ok && !independent.IsEmpty())
    ok = WriteValue(key + "\\VersionIndependentProgID", "", independent) &&
         WriteValue(independent, "", name) && WriteValue(independent + "\\CLSID", "", clsid);
  if (ok && m_description.control) ok = WriteValue(key + "\\Control", "", nullptr);
  if (ok && m_description.toolboxBitmap > 0) {
    CString bitmap;
    // Must keep the "path, id" form that RegisteredToolboxBitmap takes apart.
    bitmap.Format("%s, %d", m_module.c_str(), m_description.toolboxBitmap);
    ok = WriteValue(key + "\\ToolboxBitmap32", "", bitmap);
  }
  if (ok && m_description.safeForScripting) {
    const CString categories = key + "\\Implemented Categories\\";
    ok = WriteValue(categories + com::GuidToString(CATID_SafeForScripting), "", nullptr) &&
         WriteValue(categories + com::GuidToString(CATID_SafeForInitializing), "", nullptr);
  }
  return ok ? TRUE : FALSE;
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL reg) {
  // The return address lies in the library that called, so only that library's factories are
  // picked. The call must come straight from that library; through a helper in another one, the
  // helper's library would be matched instead.
  const std::string caller = ModuleOf(__builtin_return_address(0));
  std::vector<COleObjectFactory*> mine;
  {
    std::lock_guard<std::mutex> g(FactoryLock());
    for (COleObjectFactory* f : Factories())
      if (f->m_module == caller) mine.push_back(f);
  }
  BOOL ok = TRUE;
  // UpdateRegistry stands left of && so that it runs for the remaining factories even after one
  // has failed.
  for (COleObjectFactory* f : mine) ok = f->UpdateRegistry(reg) && ok;
  return ok;
}

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Held through the search, so no factory can be added or removed while the list is walked.
  std::lock_guard<std::mutex> g(FactoryLock());
  for (COleObjectFactory* f : Factories())
    if (f->GetClassID() == clsid) return f->QueryInterface(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AfxDllCanUnloadNow() { return S_FALSE; }  // libraries stay loaded

BOOL com::RegisterTypeLibRecord(const TypeLibRecord& record, BOOL reg) {
  if (!record.libId) return FALSE;
  const CString libId = com::GuidToString(*record.libId);
  CString version;
  version.Format("%u.%u", unsigned(record.major), unsigned(record.minor));
  if (!reg) {
    // Deletes the library's whole key, with whatever versions lie below it, while registering
    // writes just the one version, such as "1.0" for major 1 and minor 0.
    RegDeleteTree(HKEY_CLASSES_ROOT, "TypeLib\\" + libId);
    for (size_t i = 0; i < record.interfaceCount; ++i)
      RegDeleteTree(HKEY_CLASSES_ROOT, "Interface\\" + com::GuidToString(*record.interfaces[i].iid));
    return TRUE;
  }
  bool ok = WriteValue("TypeLib\\" + libId + "\\" + version, "", record.helpText ? record.helpText : "");
  // The ok in the condition ends the loop at the first interface that could not be written.
  for (size_t i = 0; ok && i < record.interfaceCount; ++i) {
    const CString key = "Interface\\" + com::GuidToString(*record.interfaces[i].iid);
    ok = WriteValue(key, "", record.interfaces[i].name) &&
         WriteValue(key + "\\ProxyStubClsid32", "", com::GuidToString(CLSID_PSOAInterface)) &&
         WriteValue(key + "\\TypeLib", "", libId) && WriteValue(key + "\\TypeLib", "Version", version);
  }
  return ok ? TRUE : FALSE;
}

BOOL AfxOleRegisterTypeLib(HINSTANCE, REFGUID, LPCTSTR, LPCTSTR) { return TRUE; }
BOOL AfxOleUnregisterTypeLib(REFGUID, WORD, WORD, LCID) { return TRUE; }
