// A stand-in for the viewer control in the report dialog's tests: registered under the viewer's
// class id, with its three methods on their dispatch ids and its tool-box event (event id 1). It
// records the calls it gets and fires the event when a test asks it to.
#include <com/OleControl.h>
#include <com/Server.h>

namespace {

const CLSID CLSID_TestViewer = com::MakeGuid("{9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}");
const IID IID_DTestViewer = com::MakeGuid("{3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B}");
const IID IID_DTestViewerEvents = com::MakeGuid("{4D5E6F70-8192-43A4-B5C6-D7E8F90A1B2C}");

class CTestViewerCtrl : public COleControl {
 public:
  CTestViewerCtrl() { InitializeIIDs(&IID_DTestViewer, &IID_DTestViewerEvents); }
  static CDispatchTarget* Create() { return new CTestViewerCtrl; }
  DECLARE_DISPATCH_MAP()

  long Open(LPCTSTR text) {
    Record("Open", text);
    return 1;
  }
  long Close(long index) {
    CString n;
    n.Format("%ld", index);
    Record("Close", n);
    return 0;
  }
  // "fail" raises a dispatch exception, as a control refusing a command does.
  long DoFuns(LPCTSTR commands) {
    if (CString(commands) == "fail") AfxThrowOleDispatchException(7, "refused");
    Record("DoFuns", commands);
    return 0;
  }
  // The calls so far, one "name(argument)" per line.
  CString Calls() { return m_calls; }
  void FireToolBoxClick(long id, LPCTSTR text) { FireEvent(1, EVENT_PARAM(VTS_I4 VTS_BSTR), id, text); }

 private:
  void Record(LPCTSTR name, LPCTSTR arg) {
    CString line;
    line.Format("%s(%s)\n", name, arg);
    m_calls += line;
  }
  CString m_calls;
};

BEGIN_DISPATCH_MAP(CTestViewerCtrl, COleControl)
DISP_FUNCTION_ID(CTestViewerCtrl, "Open", 5, Open, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CTestViewerCtrl, "Close", 8, Close, VT_I4, VTS_I4)
DISP_FUNCTION_ID(CTestViewerCtrl, "DoFuns", 10, DoFuns, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CTestViewerCtrl, "Calls", 20, Calls, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CTestViewerCtrl, "FireToolBoxClick", 21, FireToolBoxClick, VT_EMPTY, VTS_I4 VTS_BSTR)
END_DISPATCH_MAP()

COleObjectFactory g_factory(CLSID_TestViewer, &CTestViewerCtrl::Create,
                            {"SUITETEST.ViewerCtrl.1", "Test Viewer Control"});

}  // namespace

SUITE_SERVER_LIBRARY_EXPORTS()
