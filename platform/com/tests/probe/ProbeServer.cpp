// The in-process server of the layer's tests: one automation class whose members take and
// return each kind of value.
#include <com/Server.h>

#include <cstdlib>

namespace {

const CLSID CLSID_Probe = com::MakeGuid("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}");

class CProbe : public CDispatchTarget {
 public:
  static CDispatchTarget* Create() { return new CProbe; }
  DECLARE_DISPATCH_MAP()

  CString GetVersion() { return m_version; }
  void SetVersion(LPCTSTR v) { m_version = v; }
  long Add(long a, long b) { return a + b; }
  double Scale(double x, float f) { return x * f; }
  BOOL Flip(BOOL b) { return b == TRUE ? FALSE : TRUE; }
  CString Upper(LPCTSTR text) {
    CString s(text);
    s.MakeUpper();
    return s + "！";
  }
  VARIANT Echo(const VARIANT& v) {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &v);
    return copy;
  }
  void Swap(LONG* number, BSTR* text) {
    const CString old = com::BstrToAnsi(*text);
    SysFreeString(*text);
    CString n;
    n.Format("%ld", (long)*number);
    *text = com::AnsiToBstr(n);
    *number = atoi(old);
  }
  void Fail(LPCTSTR why) { AfxThrowOleDispatchException(7, why); }
  short Small(short s, BYTE b) { return (short)(s * b); }

 protected:
  CString GetDispatchSource() const override { return "SUITETEST.Probe.1"; }

 private:
  CString m_version = "1.0";
};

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

}  // namespace

SUITE_SERVER_LIBRARY_EXPORTS()
