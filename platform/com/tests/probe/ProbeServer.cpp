// The in-process server of the layer's tests: one automation class whose members take and
// return each kind of value.
#include <com/Server.h>

#include <cstdlib>

#include "ProbeDual.h"

namespace {

// Must stay above g_factory, which uses it during static initialization.
const CLSID CLSID_Probe = com::MakeGuid("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}");

// Callers reach these members by id through the dispatch map below, which converts arguments and
// results between VARIANTs and the C++ types.
class CProbe : public CDispatchTarget {
 public:
  static CDispatchTarget* Create() { return new CProbe; }
  DECLARE_DISPATCH_MAP()

  CString GetVersion() { return m_version; }
  void SetVersion(LPCTSTR v) { m_version = v; }
  long Add(long a, long b) { return a + b; }
  // The float is widened before multiplying, so its rounding shows: a factor of 0.1f acts as about
  // 0.10000000149.
  double Scale(double x, float f) { return x * f; }
  // Only exactly 1 counts as true, so a VARIANT_TRUE of -1 has to be turned into TRUE before the
  // call; a raw -1 would come back as TRUE.
  BOOL Flip(BOOL b) { return b == TRUE ? FALSE : TRUE; }
  CString Upper(LPCTSTR text) {
    CString s(text);
    s.MakeUpper();
    // The added mark is not ASCII, so the result also exercises the code page conversion.
    return s + "！";
  }
  VARIANT Echo(const VARIANT& v) {
    VARIANT copy;
    // VariantCopy clears its destination first, so the destination must hold a valid type. The
    // copy owns its contents, and that ownership passes to the caller with the return value.
    VariantInit(&copy);
    VariantCopy(&copy, &v);
    return copy;
  }
  // With 5 and "12" the caller gets back 12 and "5"; text that is no number gives 0. The old text
  // is read before its BSTR is freed, and the new BSTR then belongs to the caller.
  void Swap(LONG* number, BSTR* text) {
    const CString old = com::BstrToAnsi(*text);
    SysFreeString(*text);
    CString n;
    n.Format("%ld", (long)*number);
    *text = com::AnsiToBstr(n);
    *number = atoi(old);
  }
  // The exception leaves Invoke as DISP_E_EXCEPTION, with 7 and the text in its EXCEPINFO.
  void Fail(LPCTSTR why) { AfxThrowOleDispatchException(7, why); }
  // The product is computed as int and then cut to 16 bits: 200 * 200 = 40000 comes back as
  // -25536.
  short Small(short s, BYTE b) { return (short)(s * b); }

 protected:
  CString GetDispatchSource() const override { return "SUITETEST.Probe.1"; }

 private:
  CString m_version = "1.0";
};

// Swap's VTS_PI4 and VTS_PBSTR hand over the caller's own variables, which is how it writes back
// its results.
BEGIN_DISPATCH_MAP(CProbe, CDispatchTarget)
DISP_PROPERTY_EX_ID(CProbe, "Version", 1, GetVersion, SetVersion, VT_BSTR)
DISP_FUNCTION_ID(CProbe, "Add", 2, Add, VT_I4, VTS_I4 VTS_I4)
DISP_FUNCTION_ID(CProbe, "Scale", 3, Scale, VT_R8, VTS_R8 VTS_R4)
DISP_FUNCTION_ID(CProbe, "Flip", 4, Flip, VT_BOOL, VTS_BOOL)
DISP_FUNCTION_ID(CProbe, "Upper", 5, Upper, VT_BSTR, VTS_BSTR)
DISP_FUNCTION_ID(CProbe, "Echo", 6, Echo, VT_VARIANT, VTS_VARIANT)
DISP_FUNCTION_ID(CProbe, "Swap", 7, Swap, VT_EMPTY, VTS_PI4 VTS_PBSTR)
DISP_FUNCTION_ID(CProbe, "Fail", 8, Fail, VT_EMPTY, VTS_BSTR)
DISP_FUNCTION_ID(CProbe, "Small", 9, Small, VT_I2, VTS_I2 VTS_UI1)
END_DISPATCH_MAP()

COleObjectFactory g_factory(CLSID_Probe, &CProbe::Create,
                            {"SUITETEST.Probe.1", "Probe Object", "1.0", false, true});

// The dual interface's class: threading model "Both", no Version key, both ProgIDs, rich error
// information for its own interface only.
class CProbeDual : public CDualDispatchTarget<IProbeDual>, public ISupportErrorInfo {
 public:
  static CDispatchTarget* Create() { return new CProbeDual; }
  DECLARE_DISPATCH_MAP()
  COM_FORWARD_IUNKNOWN(CDispatchTarget)

  HRESULT Double(LONG n, LONG* doubled) override {
    *doubled = 2 * n;
    // The result is stored before the code is chosen: -3 gives -6 with S_FALSE, and 0 stores 0
    // although the call fails.
    return n > 0 ? S_OK : n < 0 ? S_FALSE : E_INVALIDARG;
  }
  // Keeps a converted copy, since the BSTR stays the caller's; LastText builds its answer from
  // that copy.
  HRESULT Touch(BSTR text) override {
    m_text = com::BstrToAnsi(text);
    return m_text.IsEmpty() ? S_FALSE : S_OK;
  }
  // Makes a new BSTR on each call, which the caller must free.
  HRESULT LastText(BSTR* text) override {
    *text = com::AnsiToBstr(m_text);
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IProbeDual ? S_OK : S_FALSE; }

 protected:
  // The casts matter: each base has its own vtable at its own offset, so a plain this returned as
  // void* could point at the wrong one.
  void* GetInterface(REFIID iid) override {
    if (iid == IID_IProbeDual) return static_cast<IProbeDual*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }

 private:
  CString m_text;
};

// The result type stands for the method's last pointer, which is therefore not in the VTS list.
// The ids must agree with those given in IProbeDual.
BEGIN_DISPATCH_MAP(CProbeDual, CDispatchTarget)
DISP_DUAL_FUNCTION_ID(CProbeDual, "Double", 1, Double, VT_I4, VTS_I4)
DISP_DUAL_FUNCTION_ID(CProbeDual, "Touch", 2, Touch, VT_EMPTY, VTS_BSTR)
DISP_DUAL_FUNCTION_ID(CProbeDual, "LastText", 3, LastText, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

COleObjectFactory g_dualFactory(CLSID_ProbeDual, &CProbeDual::Create,
                                {"SUITETEST.ProbeDual.1", "Probe Dual", nullptr, false, false, 0, "Both",
                                 "SUITETEST.ProbeDual"});

// kTypeLib keeps a pointer to this array, and the 1 that ends its initializer is the number of
// entries; adding an interface means raising it.
const com::TypeLibRecord::Interface kDualInterfaces[] = {{&IID_IProbeDual, "IProbeDual"}};
const com::TypeLibRecord kTypeLib = {&LIBID_ProbeDual, 1, 0, "Probe 1.0 Type Library", kDualInterfaces, 1};

}  // namespace

// Stands outside the unnamed namespace, because exported functions need external linkage.
SUITE_SERVER_LIBRARY_EXPORTS_RECORDING(kTypeLib, AfxDllCanUnloadNow)
// The test's reading of the dual class's server locks.
extern "C" LONG ProbeDualLockCount() { return g_dualFactory.GetLockCount(); }
