// The test server registered into a registry file of the test's own, created by ProgID and by
// CLSID, called by name and by id with each kind of value, then unregistered.
#include <com/Server.h>

#include "ComTestSupport.h"
#include "probe/ProbeDual.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>
#include <string>

namespace {

// The fixture initialises COM and registers the probe library into a registry file of the test's
// own; the tests then create objects with CoCreateInstance and drive them through IDispatch. Call
// and IdOf hide the details of Invoke and GetIDsOfNames, so a test reads as member, arguments and
// expected HRESULT. Where a test ends by expecting Release to return 0, every other reference,
// also one held in a variant, must be given up first. Registration is checked both through the
// lookup functions and in the text of the file.
const CLSID kProbe = com::MakeGuid("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}");

// Shared by the tests of both classes in the library, the plain probe and the dual one.
class ServerTest : public ::testing::Test {
 protected:
  // m_folder already exists here, so the registration is written to its file.
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(comtest::CallProbeExport("DllRegisterServer"), S_OK);
  }
  // Undoes exactly one CoInitialize, so a test that uninitialises COM itself has to initialise it
  // again. The registration is left in the file.
  void TearDown() override { CoUninitialize(); }
  // The caller owns the reference returned. A failure is recorded but does not stop the test, so
  // callers assert that the pointer is not null.
  IDispatch* Create() {
    IDispatch* d = nullptr;
    EXPECT_EQ(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&d), S_OK);
    return d;
  }
  // Invokes with the arguments in the order a caller writes them.
  HRESULT Call(IDispatch* d, DISPID id, std::vector<COleVariant> args, VARIANT* result,
               WORD flags = DISPATCH_METHOD, EXCEPINFO* info = nullptr, UINT* argErr = nullptr) {
    if (result) VariantClear(result);  // Invoke writes over it
    // DISPPARAMS holds the arguments last first. These are plain copies that share strings and
    // pointers with args, which keeps owning them until the call is over, so they must not be
    // cleared here.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put has to pass its value as a named argument with this id; a method call or a
    // get has no named arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                         (UINT)reversed.size(), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, info, argErr);
  }
  comtest::TestFolder m_folder;
};

// Gives DISPID_UNKNOWN for a name the object does not have, so a wrong name fails in the Invoke
// that follows. The cast is needed because the interface takes non-const strings.
DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {(LPOLESTR)name};
  DISPID id = 0;
  return d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id) == S_OK ? id : DISPID_UNKNOWN;
}

// Header and value are searched as one string, so a value found under another key does not count.
TEST_F(ServerTest, RegistrationWritesClassProgIdVersionAndSafety) {
  std::ifstream in(m_folder.RegistryFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}";
  EXPECT_NE(text.find(key + "\\InprocServer32]\n@=\"" + std::string(COM_PROBE_LIBRARY) + "\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(key + "\\Version]\n@=\"1.0\""), std::string::npos);
  EXPECT_NE(text.find(key + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}]"),
            std::string::npos);
  // The class id is compared only up to its first group; the lookup by class below checks the pair
  // in the other direction.
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\SUITETEST.Probe.1\\CLSID]\n@=\"{6B1E2F0A"), std::string::npos);
  CString progId;
  ASSERT_EQ(ProgIDFromCLSID(kProbe, &progId), S_OK);
  EXPECT_STREQ(progId, "SUITETEST.Probe.1");
}

TEST_F(ServerTest, CreatedByProgIdAndByClsidAndReleasedToZero) {
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"SUITETEST.Probe.1", &clsid), S_OK);
  EXPECT_TRUE(clsid == kProbe);
  // A ProgID that was never registered has its own error, different from the one for an
  // unregistered class id.
  EXPECT_EQ(CLSIDFromProgID(u"SUITETEST.Nothing.1", &clsid), CO_E_CLASSSTRING);
  IDispatch* d = Create();
  ASSERT_TRUE(d);
  IUnknown* unk = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IUnknown, (void**)&unk), S_OK);
  void* none = nullptr;
  // A refused interface adds no reference, so the counts below are those of d and unk alone: 1
  // after the first release, 0 after the second.
  EXPECT_EQ(d->QueryInterface(IID_IConnectionPoint, &none), E_NOINTERFACE);
  EXPECT_EQ(unk->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);  // the object is gone; the leak check sees nothing left
}

TEST_F(ServerTest, MethodsByNameAndByIdWithEachKind) {
  IDispatch* d = Create();
  ASSERT_TRUE(d);
  COleVariant r;
  // Found in lower case here and as Add in the next call, so names are matched without regard to
  // case.
  EXPECT_EQ(IdOf(d, u"add"), 2);
  // The string "2" is converted to the number the parameter needs: 40 + 2 = 42.
  ASSERT_EQ(Call(d, IdOf(d, u"Add"), {COleVariant(40L), COleVariant("2")}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 42);
  // The float is widened to a double: 1.5 * 2.0 = 3.0.
  ASSERT_EQ(Call(d, 3, {COleVariant(1.5), COleVariant(2.0f)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_R8);
  EXPECT_DOUBLE_EQ(r.dblVal, 3.0);
  ASSERT_EQ(Call(d, 4, {COleVariant((short)1, VT_BOOL)}, &r), S_OK);  // TRUE arrives as TRUE, not -1
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(d, 5, {COleVariant("abc报告")}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BSTR);
  EXPECT_STREQ(com::BstrToAnsi(r.bstrVal), "ABC报告！");
  // The result has the member's own type, a short, whatever was passed in: -3 * 7 = -21.
  ASSERT_EQ(Call(d, 9, {COleVariant((short)-3), COleVariant((BYTE)7)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I2);
  EXPECT_EQ(r.iVal, -21);
  // Echo hands back every kind unchanged.
  CY cy;
  cy.int64 = 123456;
  // Made from a string and then converted, which gives a decimal holding exactly 12.5.
  COleVariant decimal("12.5");
  decimal.ChangeType(VT_DECIMAL);
  // Holds a further reference to the object under test, and so do the copies made of it below.
  _variant_t disp(d);
  std::vector<COleVariant> kinds = {COleVariant(),          COleVariant((BYTE)200),
                                    COleVariant((short)-5), COleVariant(7L),
                                    COleVariant(0.25f),     COleVariant(2.5),
                                    COleVariant("文本"),    COleVariant(COleDateTime(2020, 1, 2, 3, 4, 5)),
                                    COleVariant(cy),        decimal,
                                    COleVariant(disp)};
  COleVariant nul;
  // VT_NULL carries no value, so setting the tag is all it takes.
  nul.vt = VT_NULL;
  kinds.push_back(nul);
  for (COleVariant& k : kinds) {
    ASSERT_EQ(Call(d, 6, {k}, &r), S_OK) << com::VarTypeName(k.vt);
    EXPECT_EQ(r.vt, k.vt);
    EXPECT_TRUE(r == k) << com::VarTypeName(k.vt);
  }
  // The result, the list and disp can each still hold the object. All are cleared so that the last
  // Release can reach 0.
  r.Clear();
  kinds.clear();
  disp.Clear();
  // [out] arguments passed by reference.
  LONG number = 5;
  BSTR text = com::AnsiToBstr("77");
  COleVariant byNumber, byText;
  // The variants point at the locals, and the server writes its answers through those pointers.
  byNumber.vt = VT_BYREF | VT_I4;
  byNumber.plVal = &number;
  byText.vt = VT_BYREF | VT_BSTR;
  byText.pbstrVal = &text;
  // Each value goes into the other argument: the text "77" becomes the number 77, and the number 5
  // the text "5".
  ASSERT_EQ(Call(d, 7, {byNumber, byText}, &r), S_OK);
  EXPECT_EQ(number, 77);
  EXPECT_STREQ(com::BstrToAnsi(text), "5");
  // Frees the string the server put in place of the one passed in; the caller owns whatever the
  // variable holds after the call.
  SysFreeString(text);
  // The variants still point at the freed string, so they are emptied before their destructors
  // run.
  byNumber.vt = byText.vt = VT_EMPTY;
  EXPECT_EQ(d->Release(), 0u);
}

TEST_F(ServerTest, PropertiesGetAndPut) {
  IDispatch* d = Create();
  ASSERT_TRUE(d);
  COleVariant r;
  ASSERT_EQ(Call(d, 1, {}, &r, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_STREQ(com::BstrToAnsi(r.bstrVal), "1.0");
  // A put returns no value, so no result is passed.
  ASSERT_EQ(Call(d, 1, {COleVariant("2.5")}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  ASSERT_EQ(Call(d, IdOf(d, u"VERSION"), {}, &r, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_STREQ(com::BstrToAnsi(r.bstrVal), "2.5");
  // Member 2 exists but is a method, and putting to it is answered as if there were no such
  // member.
  EXPECT_EQ(Call(d, 2, {COleVariant(1L)}, nullptr, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
  d->Release();
}

TEST_F(ServerTest, DocumentedErrors) {
  IDispatch* d = Create();
  ASSERT_TRUE(d);
  LPOLESTR unknown[] = {(LPOLESTR)u"GetRemotoXML"};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_SYSTEM_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  // The id was 0 before the call, so the failing lookup has written it.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  COleVariant r;
  EXPECT_EQ(Call(d, 2, {COleVariant(1L)}, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(d, 2, {COleVariant(1L), COleVariant(1L), COleVariant(1L)}, &r), DISP_E_BADPARAMCOUNT);
  // No argument has this index, so a value of 0 or 1 afterwards must come from Invoke.
  UINT argErr = 99;
  EXPECT_EQ(Call(d, 2, {COleVariant(1L), COleVariant("two")}, &r, DISPATCH_METHOD, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // the last argument is rgvarg[0]
  EXPECT_EQ(Call(d, 2, {COleVariant("one"), COleVariant(2L)}, &r, DISPATCH_METHOD, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
  // 300 is more than the second parameter can hold, which is reported as an overflow and not as a
  // type mismatch.
  EXPECT_EQ(Call(d, 9, {COleVariant(1L), COleVariant(300L)}, &r, DISPATCH_METHOD, nullptr, &argErr),
            DISP_E_OVERFLOW);
  LONG n = 1;
  // Member 7 writes back through its arguments, so plain values are refused even though their
  // types would fit.
  COleVariant notByRef(1L), text("x");
  EXPECT_EQ(Call(d, 7, {notByRef, text}, &r), DISP_E_TYPEMISMATCH);
  (void)n;
  EXPECT_EQ(Call(d, 1234, {}, &r), DISP_E_MEMBERNOTFOUND);
  // Zeroed because the caller owns the strings Invoke puts in; ClearExcepInfo frees them below.
  EXCEPINFO info{};
  EXPECT_EQ(Call(d, 8, {COleVariant("磁盘已满")}, &r, DISPATCH_METHOD, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.wCode, 7);
  EXPECT_STREQ(com::BstrToAnsi(info.bstrDescription), "磁盘已满");
  EXPECT_STREQ(com::BstrToAnsi(info.bstrSource), "SUITETEST.Probe.1");
  com::ClearExcepInfo(&info);
  EXPECT_EQ(d->Release(), 0u);
}

// Reads the file anew on each call, so a change made by unregistering is seen. A file that cannot
// be opened gives an empty string.
std::string RegistryText(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ServerTest, DualClassRegistersItsThreadingBothProgIdsAndItsTypeLibrary) {
  std::string text = RegistryText(m_folder.RegistryFile());
  const std::string clsid = "{8C2D4E70-1A3B-4C5D-9E7F-0A1B2C3D4E5F}";
  const std::string key = "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid;
  // The threading model has to come right after the path, in the same section, to match.
  EXPECT_NE(text.find(key + "\\InprocServer32]\n@=\"" + std::string(COM_PROBE_LIBRARY) +
                      "\"\n\"ThreadingModel\"=\"Both\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(key + "\\ProgID]\n@=\"SUITETEST.ProbeDual.1\""), std::string::npos);
  EXPECT_NE(text.find(key + "\\VersionIndependentProgID]\n@=\"SUITETEST.ProbeDual\""), std::string::npos);
  EXPECT_EQ(text.find(key + "\\Version]"), std::string::npos);  // the factory names no version
  EXPECT_EQ(text.find(key + "\\Implemented Categories"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\SUITETEST.ProbeDual\\CLSID]\n@=\"" + clsid + "\""),
            std::string::npos);
  const std::string libId = "{8C2D4E71-1A3B-4C5D-9E7F-0A1B2C3D4E5F}";
  const std::string iface = "[HKEY_CLASSES_ROOT\\Interface\\{8C2D4E6F-1A3B-4C5D-9E7F-0A1B2C3D4E5F}";
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\TypeLib\\" + libId + "\\1.0]\n@=\"Probe 1.0 Type Library\""),
            std::string::npos);
  EXPECT_NE(text.find(iface + "]\n@=\"IProbeDual\""), std::string::npos);
  EXPECT_NE(text.find(iface + "\\ProxyStubClsid32]\n@=\"{00020424-0000-0000-C000-000000000046}\""),
            std::string::npos);
  EXPECT_NE(text.find(iface + "\\TypeLib]\n@=\"" + libId + "\"\n\"Version\"=\"1.0\""), std::string::npos);
  CLSID byIndependent;
  // The name without a version number leads to the same class as the numbered one.
  ASSERT_EQ(CLSIDFromProgID(u"SUITETEST.ProbeDual", &byIndependent), S_OK);
  EXPECT_TRUE(byIndependent == CLSID_ProbeDual);

  // Unregistration takes every key away again.
  ASSERT_EQ(comtest::CallProbeExport("DllUnregisterServer"), S_OK);
  text = RegistryText(m_folder.RegistryFile());
  // The name without its version is also the beginning of the numbered one, so one search covers
  // both ProgIDs.
  for (const std::string& gone :
       {clsid, libId, std::string("SUITETEST.ProbeDual"), std::string("Interface\\{8C2D4E6F")})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
}

TEST_F(ServerTest, DualMembersAnswerTheirHResultThroughInvokeAndTheInterface) {
  IDispatch* d = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ProbeDual, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&d),
            S_OK);
  COleVariant r;
  // A success code other than S_OK comes back from Invoke with the result.
  EXPECT_EQ(Call(d, 1, {COleVariant(21L)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 42);
  // A method also answers to the property-get flag. For a negative number Double succeeds with
  // S_FALSE and still delivers the result, -8.
  EXPECT_EQ(Call(d, IdOf(d, u"double"), {COleVariant(-4L)}, &r, DISPATCH_PROPERTYGET), S_FALSE);
  EXPECT_EQ(r.lVal, -8);
  // Member 2 has no return value, so the result stays empty whichever success code comes back.
  EXPECT_EQ(Call(d, 2, {COleVariant("")}, &r), S_FALSE);
  EXPECT_EQ(r.vt, VT_EMPTY);
  EXPECT_EQ(Call(d, 2, {COleVariant("影像")}, &r), S_OK);
  // Reads back what the previous call stored, which ties the two members to the same object state.
  ASSERT_EQ(Call(d, 3, {}, &r, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(r.vt, VT_BSTR);
  EXPECT_STREQ(com::BstrToAnsi(r.bstrVal), "影像");
  // A failure is an exception carrying the code.
  EXCEPINFO info{};
  EXPECT_EQ(Call(d, 1, {COleVariant(0L)}, &r, DISPATCH_METHOD, &info), DISP_E_EXCEPTION);
  // The failure is carried in scode, so wCode stays 0; the plain probe above reports through wCode
  // instead.
  EXPECT_EQ(info.wCode, 0);
  EXPECT_EQ(info.scode, E_INVALIDARG);
  com::ClearExcepInfo(&info);
  EXPECT_EQ(Call(d, 1, {}, &r), DISP_E_BADPARAMCOUNT);

  // The same members through the interface itself, which is the same object.
  IProbeDual* dual = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IProbeDual, (void**)&dual), S_OK);
  LONG doubled = 0;
  EXPECT_EQ(dual->Double(-1, &doubled), S_FALSE);
  EXPECT_EQ(doubled, -2);
  BSTR text = nullptr;
  // The caller owns the string returned and frees it below.
  ASSERT_EQ(dual->LastText(&text), S_OK);
  EXPECT_STREQ(com::BstrToAnsi(text), "影像");
  SysFreeString(text);
  // Missing parameters count as none, which is too few for a member that takes one.
  ASSERT_EQ(dual->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // COM requires the same IUnknown pointer from every interface of an object, so comparing the two
  // shows that dual and d are one object.
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(dual->QueryInterface(IID_IUnknown, (void**)&a), S_OK);
  ASSERT_EQ(d->QueryInterface(IID_IUnknown, (void**)&b), S_OK);
  EXPECT_EQ(a, b);
  a->Release();
  b->Release();
  ISupportErrorInfo* errors = nullptr;
  ASSERT_EQ(dual->QueryInterface(IID_ISupportErrorInfo, (void**)&errors), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IProbeDual), S_OK);
  // Only the dual interface reports rich errors; any other is answered with S_FALSE, which is not
  // a failure.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  errors->Release();
  // The other interfaces have been released, so dual and d hold the last two references.
  EXPECT_EQ(dual->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);
}

TEST_F(ServerTest, LockServerIsCountedUntilUndone) {
  // The module is already known to the process once the class is in use, so loading it here
  // reaches the same lock counter as the factory.
  HMODULE m = LoadLibrary(COM_PROBE_LIBRARY);
  ASSERT_TRUE(m);
  auto locks = (LONG(*)())GetProcAddress(m, "ProbeDualLockCount");
  ASSERT_TRUE(locks);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(
      CoGetClassObject(CLSID_ProbeDual, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, (void**)&factory),
      S_OK);
  // Holding a factory does not count as a lock by itself.
  EXPECT_EQ(locks(), 0);
  factory->LockServer(TRUE);
  factory->LockServer(TRUE);
  EXPECT_EQ(locks(), 2);
  factory->LockServer(FALSE);
  factory->LockServer(FALSE);
  factory->LockServer(FALSE);  // one too many leaves none, not fewer
  EXPECT_EQ(locks(), 0);
  // The factory's code lives in the library, so it is released before this reference to the module
  // is given up.
  factory->Release();
  FreeLibrary(m);
}

TEST_F(ServerTest, UnregisteredOrUninitialisedCreationFails) {
  ASSERT_EQ(comtest::CallProbeExport("DllUnregisterServer"), S_OK);
  IDispatch* d = nullptr;
  EXPECT_EQ(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&d),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(d, nullptr);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"SUITETEST.Probe.1", &clsid), CO_E_CLASSSTRING);
  // Registered again, so that the next failure can only be due to COM being uninitialised.
  ASSERT_EQ(comtest::CallProbeExport("DllRegisterServer"), S_OK);
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&d),
            CO_E_NOTINITIALIZED);
  // Restores the one initialisation that TearDown undoes, and lets the next call get as far as the
  // check for an outer object.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // A non-null outer asks for aggregation. The fixture is no real IUnknown, so the request has to
  // be refused before anything is called on it.
  EXPECT_EQ(CoCreateInstance(kProbe, (IUnknown*)this, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&d),
            CLASS_E_NOAGGREGATION);
}

}  // namespace
