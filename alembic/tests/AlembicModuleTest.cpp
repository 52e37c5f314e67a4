// The module as COM sees it: its registration and unregistration in the registry file, the
// dispatch ids and HRESULTs a script gets through IDispatch, ISupportErrorInfo, and when the
// module may unload.
#include "AlembicFixture.h"

#include <base/Library.h>

#include <fstream>
#include <iterator>

namespace alembictest {
namespace {

// A file that cannot be opened reads as an empty string, so a registry file that was never written
// shows up as failed presence checks.
std::string RegistryText(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Invokes with the arguments in the order a caller writes them.
HRESULT Invoke(IDispatch* d, DISPID id, WORD flags, std::vector<COleVariant> args, VARIANT* result) {
  // Frees what the previous call left, since the test below reuses one result for all its calls;
  // the caller must pass an initialised VARIANT.
  VariantClear(result);
  // DISPPARAMS holds its arguments last first: for ToJPG's (source, target, 10) the 10 lands in
  // rgvarg[0]. The copies are shallow, so the strings still belong to args, which outlives the
  // call.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // No argument is named, hence the null and the closing 0.
  DISPPARAMS params = {reversed.data(), nullptr, UINT(reversed.size()), 0};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

using Module = AlembicTest;

// Works on the registry file's text: SetUp has already registered the module, so the keys must be
// there at the start, and gone once the module's own unregister function has run.
TEST_F(Module, RegistersItsClassBothProgIdsAndItsInterfaceAndUnregistersThem) {
  const std::string file = Path("registry.reg");
  std::string text = RegistryText(file);
  const std::string clsid = "{17D31660-2109-4A1F-9407-4FBEF7B3A2EB}";
  // The closing bracket is left off so that the one prefix serves the class key and its subkeys;
  // each check adds the rest.
  const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid;
  EXPECT_NE(std::string::npos, text.find(key + "]\n@=\"Dicom Class\"")) << text;
  EXPECT_NE(std::string::npos, text.find(key + "\\InprocServer32]\n@=\"" + std::string(ALEMBIC_LIBRARY) +
                                         "\"\n\"ThreadingModel\"=\"both\""));
  EXPECT_NE(std::string::npos, text.find(key + "\\ProgID]\n@=\"Alembic.Dicom.1\""));
  EXPECT_NE(std::string::npos, text.find(key + "\\VersionIndependentProgID]\n@=\"Alembic.Dicom\""));
  for (const char* progId : {"Alembic.Dicom.1", "Alembic.Dicom"}) {
    // The bracket right after the ProgID keeps "Alembic.Dicom" from being satisfied by the key of
    // "Alembic.Dicom.1".
    EXPECT_NE(std::string::npos,
              text.find("[HKEY_CLASSES_ROOT\\" + std::string(progId) + "]\n@=\"Dicom Class\""))
        << progId;
    EXPECT_NE(std::string::npos,
              text.find("[HKEY_CLASSES_ROOT\\" + std::string(progId) + "\\CLSID]\n@=\"" + clsid + "\""));
  }
  // A scriptable object, not a control: no Control key, no safety categories, no Version.
  for (const char* absent : {"\\Control]", "\\Implemented Categories", "\\Version]"})
    EXPECT_EQ(std::string::npos, text.find(key + absent)) << absent;
  // One id checked in two places: as the type library's own key and as the value that ties the
  // interface to it.
  const std::string libId = "{4096F747-914F-4C43-973A-7160F3A3E581}";
  const std::string iface = "[HKEY_CLASSES_ROOT\\Interface\\{0AAB7DD1-57F7-4656-9384-45318B2D2469}";
  EXPECT_NE(std::string::npos,
            text.find("[HKEY_CLASSES_ROOT\\TypeLib\\" + libId + "\\1.0]\n@=\"Alembic 1.0 Type Library\""));
  EXPECT_NE(std::string::npos, text.find(iface + "]\n@=\"IDicom\""));
  EXPECT_NE(std::string::npos, text.find(iface + "\\TypeLib]\n@=\"" + libId + "\"\n\"Version\"=\"1.0\""));

  HMODULE module = LoadLibrary(ALEMBIC_LIBRARY);
  ASSERT_NE(nullptr, module);
  // Both entry points take nothing and return an HRESULT, so the register function's type fits
  // here too.
  auto unregister = (DllRegisterServerFn)GetProcAddress(module, "DllUnregisterServer");
  ASSERT_NE(nullptr, unregister);
  ASSERT_EQ(S_OK, unregister());
  // Read afresh, because text still holds the state before unregistration.
  text = RegistryText(file);
  // Bare fragments, so a leftover value fails as well as a leftover key. "Alembic.Dicom" covers
  // both ProgIDs, being the start of the versioned one.
  for (const std::string& gone : {clsid, libId, std::string("Alembic.Dicom"), std::string("0AAB7DD1")})
    EXPECT_EQ(std::string::npos, text.find(gone)) << gone << "\n" << text;
  CLSID found{};
  // The same lookup succeeded in SetUp, so the failure comes from the unregistration.
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Alembic.Dicom", &found));
  FreeLibrary(module);
}

// Scripts reach the members by name with ids 1 to 12 in the interface's order, and get the
// methods' S_FALSE back from Invoke itself.
TEST_F(Module, ScriptsSeeTheMembersInOrderAndTheMethodsResults) {
  IDispatch* d = nullptr;
  // Takes a second reference on the fixture's object; it must be released before TearDown, which
  // expects its own Release to return 0.
  ASSERT_EQ(S_OK, m_dicom->QueryInterface(IID_IDispatch, (void**)&d));
  const char16_t* names[] = {u"ToJPG",   u"ZipFile",     u"UnZipFile", u"ToJpeg",
                             u"DoUnZip", u"MakePrivate", u"LastError", u"ToJPG2",
                             u"ToJpeg2", u"FileMD5",     u"DicomSCU",  u"DicomSCUStatus"};
  // Ids start at 1 and the array at 0: id 9 is names[8], ToJpeg2. The Invoke calls below use bare
  // numbers that rely on this order.
  for (DISPID expected = 1; expected <= 12; ++expected) {
    LPOLESTR name = (LPOLESTR)names[expected - 1];
    DISPID id = 0;
    ASSERT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id));
    EXPECT_EQ(expected, id);
  }
  COleVariant result;
  const std::string dicom = Path("ct.dcm");
  suitetest::WriteDicom(dicom, Ramp(20, 10));
  // The file is a good one, so S_FALSE can only come from the negative width.
  EXPECT_EQ(S_FALSE, Invoke(d, 1, DISPATCH_METHOD,
                            {COleVariant(dicom.c_str()), COleVariant("x.jpg"), COleVariant(-5L)}, &result));
  EXPECT_EQ(S_OK, Invoke(d, 1, DISPATCH_METHOD,
                         {COleVariant(dicom.c_str()), COleVariant(Path("x.jpg").c_str()), COleVariant(10L)},
                         &result));
  // 20 x 10 pixels drawn 10 wide give a height of 10 * 10 / 20 = 5.
  EXPECT_EQ(5, Picture(Path("x.jpg")).height);
  EXPECT_EQ(S_FALSE,
            Invoke(d, 2, DISPATCH_METHOD,
                   {COleVariant(Path("none").c_str()), COleVariant(Path("z.zip").c_str())}, &result));
  // Properties: S_OK, the outcome in the value.
  EXPECT_EQ(S_OK, Invoke(d, 9, DISPATCH_PROPERTYGET,
                         {COleVariant(Path("none.dcm").c_str()), COleVariant("a.jpg"), COleVariant(0L),
                          COleVariant(0L), COleVariant(""), COleVariant(0L), COleVariant(0L)},
                         &result));
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(-1, result.lVal);
  // A name without a folder is refused; this must stay the last failure before LastError is read,
  // as the text expected there is its own.
  EXPECT_EQ(S_OK, Invoke(d, 5, DISPATCH_PROPERTYGET, {COleVariant("bare.zip"), COleVariant("")}, &result));
  EXPECT_EQ(-1, result.lVal);
  EXPECT_EQ(S_OK, Invoke(d, 7, DISPATCH_PROPERTYGET, {}, &result));
  // Stops the test here on another type, since bstrVal is only valid for VT_BSTR.
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_STREQ("DoUnZip::ZipFile(bare.zip) path is not correct!", com::BstrToAnsi(result.bstrVal));
  d->Release();

  ISupportErrorInfo* errors = nullptr;
  ASSERT_EQ(S_OK, m_dicom->QueryInterface(IID_ISupportErrorInfo, (void**)&errors));
  EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IDicom));
  // Only the object's own interface reports rich errors; the others answer S_FALSE although the
  // object implements them.
  EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDispatch));
  EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo));
  errors->Release();
  // It sends any file to any node: it never says it is safe for a page's scripts.
  void* safety = nullptr;
  EXPECT_EQ(E_NOINTERFACE, m_dicom->QueryInterface(IID_IObjectSafety, &safety));
  EXPECT_EQ(nullptr, safety);
}

// The module may go only when no object is alive and no server lock is held.
TEST_F(Module, MayUnloadOnlyWithoutObjectsAndLocks) {
  // A reference of the test's own keeps the code mapped while canUnload and the factory are in
  // use, even when the module says it may go.
  HMODULE module = LoadLibrary(ALEMBIC_LIBRARY);
  ASSERT_NE(nullptr, module);
  auto canUnload = (HRESULT(*)())GetProcAddress(module, "DllCanUnloadNow");
  ASSERT_NE(nullptr, canUnload);
  EXPECT_EQ(S_FALSE, canUnload());
  IDicom* second = nullptr;
  // Created before the first object is released, so the count goes 1, 2, 1, 0 and the check in
  // between shows that one remaining object is enough to hold the module.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Dicom, nullptr, CLSCTX_INPROC_SERVER, IID_IDicom, (void**)&second));
  EXPECT_EQ(0u, m_dicom->Release());
  // Keeps TearDown from releasing the object a second time.
  m_dicom = nullptr;
  EXPECT_EQ(S_FALSE, canUnload());
  EXPECT_EQ(0u, second->Release());
  EXPECT_EQ(S_OK, canUnload());

  IClassFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_Dicom, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   (void**)&factory));
  // No object is alive by now, so the lock alone must hold the module.
  factory->LockServer(TRUE);
  EXPECT_EQ(S_FALSE, canUnload());
  factory->LockServer(FALSE);
  // The factory is still referenced here: holding it without a lock does not keep the module
  // loaded.
  EXPECT_EQ(S_OK, canUnload());
  // Released before FreeLibrary, because the factory's code lives in the module.
  factory->Release();
  FreeLibrary(module);
}

}  // namespace
}  // namespace alembictest
