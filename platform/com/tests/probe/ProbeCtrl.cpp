// The control of the layer's tests: methods over each kind of value, events fired on the
// calling thread or from a worker thread, what it learns from its container, and a property
// page over its Version.
#include <com/DispatchDriver.h>
#include <com/OleControl.h>
#include <com/PropertyPage.h>
#include <controls/ControlDefs.h>

#include <base/Thread.h>

#include <thread>

namespace {

// The ids must stay above the factories at the end of the file, since statics of one file are
// initialized in order of definition.
const CLSID CLSID_ProbeCtrl = com::MakeGuid("{0F6A8C21-4B7D-4E19-9C3A-5D2E7F10B864}");
const IID IID_DProbeCtrl = com::MakeGuid("{1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9}");
const IID IID_DProbeCtrlEvents = com::MakeGuid("{2B3C4D5E-6F70-4182-93A4-B5C6D7E8F90A}");
const CLSID CLSID_ProbePropPage = com::MakeGuid("{3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B}");
const UINT kVersionEdit = 1001;

// The page: the Version of the control it edits, at most 8 characters.
class CProbePropPage : public COlePropertyPage {
 public:
  // The dialog is laid out in code, so the page needs no dialog resource and passes 0 as its id.
  // Positions are in dialog units: the edit spans 40 to 140 of the width of 150.
  CProbePropPage() : COlePropertyPage(0, "General") {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 150;
    t.cy = 40;
    t.Add("Static", "版本:", 0, 7, 9, 30, 8);
    t.Add("Edit", "", kVersionEdit, 40, 7, 100, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    SetTemplate(t);
  }
  static CDispatchTarget* Create() { return new CProbePropPage; }

 protected:
  // The edit is filled after the base call because a loading pass of DoDataExchange writes its
  // empty local string there. Without an object the edit stays blank.
  BOOL OnInitDialog() override {
    COlePropertyPage::OnInitDialog();
    if (LPDISPATCH object = Object()) {
      // FALSE keeps the driver from releasing a pointer that Object() only lends.
      COleDispatchDriver control(object, FALSE);
      CString version;
      // Id 1 is Version in the control's dispatch map; the two must change together.
      control.GetProperty(1, VT_BSTR, &version);
      SetDlgItemText(kVersionEdit, version);
    }
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override {
    CString version;
    DDX_Text(dx, kVersionEdit, version);
    // The length check must directly follow the DDX call of the same edit. In MFC a failed check
    // throws, so a text that is too long never reaches SetProperty.
    DDV_MaxChars(dx, version, 8);
    // Only a saving pass writes to the control; a loading pass would otherwise overwrite Version
    // with the empty string.
    if (dx->m_bSaveAndValidate && Object()) {
      COleDispatchDriver control(Object(), FALSE);
      control.SetProperty(1, VT_BSTR, (LPCTSTR)version);
    }
    DDP_PostProcessing(dx);
  }

 private:
  // Returns a borrowed IDispatch of the first object only, or null when the page has no objects or
  // the first offers no IDispatch. Callers must not release it.
  LPDISPATCH Object() const {
    if (GetObjects().empty()) return nullptr;
    LPDISPATCH object = nullptr;
    if (FAILED(GetObjects()[0]->QueryInterface(IID_IDispatch, (void**)&object))) return nullptr;
    object->Release();  // the page holds the object
    return object;
  }
};

// The worker thread uses this control through a raw pointer, so it is joined before a new one
// starts and before the control goes away.
class CProbeCtrl : public COleControl {
 public:
  CProbeCtrl() { InitializeIIDs(&IID_DProbeCtrl, &IID_DProbeCtrlEvents); }
  static CDispatchTarget* Create() { return new CProbeCtrl; }
  DECLARE_DISPATCH_MAP()
  DECLARE_PROPPAGEIDS(CProbeCtrl)

  CString GetVersion() { return m_version; }
  // Scripts and the property page both arrive here through id 1.
  void SetVersion(LPCTSTR v) {
    m_version = v;
    SetModifiedFlag();
  }
  long Add(long a, long b) { return a + b; }
  CString Describe(const VARIANT& v) { return com::VarTypeName(v.vt) + ":" + com::VariantText(v); }
  // Counts bytes, not characters: a Chinese character takes two in GBK.
  long Open(LPCTSTR path) { return (long)strlen(path); }
  // Fires Progress(i, text) count times from a worker thread, then Done().
  void FireLater(long count, LPCTSTR text) {
    // Assigning over a joinable std::thread ends the process, so a second call first blocks until
    // the earlier run has fired all its events.
    if (m_worker.joinable()) m_worker.join();
    // The caller's text may be gone once this method returns, so the thread gets its own copy.
    const CString t(text);
    m_worker = std::thread([this, count, t] {
      // The casts match each argument to its VTS entry, as a variadic call does not convert them.
      for (long i = 0; i < count; ++i) FireEvent(1, EVENT_PARAM(VTS_I4 VTS_BSTR), (long)i, (LPCTSTR)t);
      // Fires even for a count of 0, and carries the worker's thread id so that a listener can
      // compare it with its own.
      FireEvent(2, EVENT_PARAM(VTS_UI4), (unsigned long)GetCurrentThreadId());
    });
  }
  void FireNow(long n) { FireEvent(1, EVENT_PARAM(VTS_I4 VTS_BSTR), n, "现在"); }
  // The address of the page, through the client site as a control asks it.
  CString PageUrl() {
    CString url;
    IOleClientSite* site = GetClientSite();
    IOleContainer* container = nullptr;
    IServiceProvider* services = nullptr;
    IWebBrowser2* browser = nullptr;
    // Each step runs only if the one before succeeded. All pointers start as null, so the releases
    // below cover just what was obtained, and a failure anywhere gives an empty string.
    if (site && SUCCEEDED(site->GetContainer(&container)) &&
        SUCCEEDED(container->QueryInterface(IID_IServiceProvider, (void**)&services)) &&
        SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, (void**)&browser))) {
      BSTR text = nullptr;
      if (SUCCEEDED(browser->get_LocationURL(&text))) url = com::BstrToAnsi(text);
      // Freed whether or not the call succeeded, which a null BSTR allows.
      SysFreeString(text);
    }
    if (browser) browser->Release();
    if (services) services->Release();
    if (container) container->Release();
    return url;
  }
  CString Ambient() {
    CString s;
    s.Format("%s|%d", (LPCTSTR)AmbientDisplayName(), AmbientUserMode());
    return s;
  }

 protected:
  // The join comes first because the base call may delete the control, while the worker still uses
  // it and a joinable std::thread must not be destroyed.
  void OnFinalRelease() override {
    if (m_worker.joinable()) m_worker.join();
    COleControl::OnFinalRelease();
  }

 private:
  CString m_version = "1.0";
  std::thread m_worker;
};

// Each entry's VTS list and return type must match its method's signature, because arguments are
// unpacked by them.
BEGIN_DISPATCH_MAP(CProbeCtrl, COleControl)
DISP_PROPERTY_EX_ID(CProbeCtrl, "Version", 1, GetVersion, SetVersion, VT_BSTR)
DISP_FUNCTION_ID(CProbeCtrl, "Add", 2, Add, VT_I4, VTS_I4 VTS_I4)
DISP_FUNCTION_ID(CProbeCtrl, "Describe", 3, Describe, VT_BSTR, VTS_VARIANT)
DISP_FUNCTION_ID(CProbeCtrl, "Open", 5, Open, VT_I4, VTS_BSTR)
DISP_FUNCTION_ID(CProbeCtrl, "FireLater", 10, FireLater, VT_EMPTY, VTS_I4 VTS_BSTR)
DISP_FUNCTION_ID(CProbeCtrl, "FireNow", 11, FireNow, VT_EMPTY, VTS_I4)
DISP_FUNCTION_ID(CProbeCtrl, "PageUrl", 12, PageUrl, VT_BSTR, VTS_NONE)
DISP_FUNCTION_ID(CProbeCtrl, "Ambient", 13, Ambient, VT_BSTR, VTS_NONE)
END_DISPATCH_MAP()

BEGIN_PROPPAGEIDS(CProbeCtrl, 1)
PROPPAGEID(CLSID_ProbePropPage)
END_PROPPAGEIDS(CProbeCtrl)

COleObjectFactory g_factory(CLSID_ProbeCtrl, &CProbeCtrl::Create,
                            {"SUITETEST.ProbeCtrl.1", "Probe Control", "1.0", true, true,
                             /*toolboxBitmap=*/1});
// Registers the page under the CLSID named in the PROPPAGEIDS table, by which it is found and
// created.
COleObjectFactory g_pageFactory(CLSID_ProbePropPage, &CProbePropPage::Create,
                                {"SUITETEST.ProbePropPage.1", "Probe Property Page", "1.0", false, false});

}  // namespace
