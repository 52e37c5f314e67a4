// The test control hosted in a window: created by ProgID and by CLSID, called by id and by name,
// its events (from its own thread and from a worker thread) reaching the host's event sink map
// on the host's thread, in order; its property page in the frame of the properties verb.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>
#include <controls/CDialog.h>
#include <controls/ControlDefs.h>
#include <controls/ControlsTest.h>
#include <ui/UiTest.h>

#include <gdi/Gdi.h>
#include <gtest/gtest.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ComTestSupport.h"

namespace {

// Each test gets a registry file of its own, a registered probe library and a visible host window
// from the fixture, then creates the control in a CWnd inside that window. Calls go out through
// InvokeHelper, GetProperty and SetProperty, or through interfaces asked of GetControlUnknown.
// Events come back through the sink map of CHost, which stores them for the test to compare; those
// fired on a worker thread need PumpUntil before they can be read. For the property frame, a
// script is queued first and runs while the verb is still showing the frame.
const CLSID kProbeCtrl = com::MakeGuid("{0F6A8C21-4B7D-4E19-9C3A-5D2E7F10B864}");
// The sink map is bound to this child id, so only a control created under it has its events routed
// to the handlers of CHost.
const UINT kCtrlId = 1032;

// One call of OnProgress. The text is copied into a std::string, so it outlives the pointer the
// handler got, and the thread is the one that received the event, not the one that fired it.
struct Received {
  long n;
  std::string text;
  DWORD thread;
};

// Container window and event sink in one. The handlers append without a lock because they are
// expected to run on the host's thread alone, which the event test verifies; the order of the
// vector is therefore the order of arrival.
class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnProgress(long n, LPCTSTR text) { events.push_back({n, text, GetCurrentThreadId()}); }
  // The argument is the thread id the control reports, so unlike Received::thread it names the
  // firing side.
  void OnDone(unsigned long fromThread) { doneFrom = fromThread; }
  std::vector<Received> events;
  // Zero means that the second event has not arrived yet; the event test pumps until this changes.
  unsigned long doneFrom = 0;
};

// Each entry joins a control id and an event id to a handler. The VTS list must agree with the
// handler's parameters, since the arguments are unpacked by it: VTS_I4 VTS_BSTR for a long and an
// LPCTSTR.
BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 1, OnProgress, VTS_I4 VTS_BSTR)
ON_EVENT(CHost, kCtrlId, 2, OnDone, VTS_UI4)
END_EVENTSINK_MAP()

class ControlTest : public ::testing::Test {
 protected:
  // The order matters: m_folder has already pointed SUITE_REGISTRY_FILE at the temporary file when
  // this runs, so registration lands there, and both registration and container support must be in
  // place before a test calls CreateControl.
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(comtest::CallProbeExport("DllRegisterServer"), S_OK);
    AfxEnableControlContainer();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 400, 300), nullptr, 0));
  }
  // The window is destroyed while COM is still initialised, because the control it may hold is a
  // COM object.
  void TearDown() override {
    m_host.DestroyWindow();  // takes the control with it
    CoUninitialize();
  }
  // Dispatches messages until done() or 5 s of real time.
  static bool PumpUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the clock, so one that already holds returns true at once,
    // without dispatching a message.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui::PumpPendingMessages();
      // The short sleep leaves the processor to the worker thread instead of spinning on an empty
      // queue.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Declared before the host, so it is constructed first and destroyed last: the registry file
  // stays in place for the whole life of the window.
  comtest::TestFolder m_folder;
  CHost m_host;
};

// Checks that the control's window is a real child of the host: parent, id, position, text and
// visibility are all read back through the window functions.
TEST_F(ControlTest, CreatedByProgIdAsAChildOfTheContainer) {
  CWnd ctrl;
  ASSERT_TRUE(ctrl.CreateControl("SUITETEST.ProbeCtrl.1", "Optic", WS_CHILD | WS_VISIBLE,
                                 CRect(10, 20, 210, 120), &m_host, kCtrlId));
  EXPECT_EQ(::GetParent(ctrl.m_hWnd), m_host.m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(ctrl.m_hWnd), (int)kCtrlId);
  EXPECT_EQ(m_host.GetDlgItem(kCtrlId)->m_hWnd, ctrl.m_hWnd);
  CRect rc;
  ctrl.GetWindowRect(&rc);
  // GetWindowRect answers in screen coordinates, while CreateControl took the rectangle relative
  // to the host's client area, so it is converted before the comparison.
  m_host.ScreenToClient(&rc);
  EXPECT_EQ(rc, CRect(10, 20, 210, 120));
  CString text;
  ctrl.GetWindowText(text);
  EXPECT_STREQ(text, "Optic");
  EXPECT_TRUE(ctrl.IsWindowVisible());
  CString ambient;
  // The part before the bar is the name passed to CreateControl, here returned by the control
  // itself and not read from its window text.
  ctrl.InvokeHelper(13, DISPATCH_METHOD, VT_BSTR, &ambient, (const BYTE*)VTS_NONE);
  EXPECT_STREQ(ambient, "Optic|1");
}

// Takes three routes to the same members: by id through CWnd, by name through IDispatch, and by
// the id so found through COleDispatchDriver.
TEST_F(ControlTest, CalledByIdAndByNameWithEachKind) {
  CWnd ctrl;
  ASSERT_TRUE(
      ctrl.CreateControl(kProbeCtrl, "VIEW", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host, kCtrlId));
  long sum = 0;
  // The arguments are variadic and are read back by the VTS string, so each needs exactly the type
  // it names: VTS_I4 takes a long, hence 40L and 2L instead of plain ints.
  ctrl.InvokeHelper(2, DISPATCH_METHOD, VT_I4, &sum, (const BYTE*)(VTS_I4 VTS_I4), 40L, 2L);
  EXPECT_EQ(sum, 42);
  long length = 0;
  ctrl.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &length, (const BYTE*)VTS_BSTR, "影像.dcm");
  // The two Chinese characters take two bytes each, which with the four of .dcm makes 2 * 2 + 4 =
  // 8.
  EXPECT_EQ(length, 8);  // GBK bytes
  CString version;
  // The first read sees the value a new control starts with, the second one the value just put.
  ctrl.GetProperty(1, VT_BSTR, &version);
  EXPECT_STREQ(version, "1.0");
  ctrl.SetProperty(1, VT_BSTR, "2.0");
  ctrl.GetProperty(1, VT_BSTR, &version);
  EXPECT_STREQ(version, "2.0");
  // Every kind through a VARIANT argument.
  CY cy;
  // CY counts in ten-thousandths, so 25000 is 2.5.
  cy.int64 = 25000;
  // Each row pairs a value with the type name and text the control should report. The BOOL row is
  // built from 1 but reads -1, because a true VARIANT_BOOL is stored as -1.
  const struct {
    COleVariant value;
    const char* described;
  } kinds[] = {
      {COleVariant(), "EMPTY:"},
      {COleVariant((BYTE)7), "UI1:7"},
      {COleVariant((short)-2), "I2:-2"},
      {COleVariant(123456L), "I4:123456"},
      {COleVariant(1.5f), "R4:1.5"},
      {COleVariant(0.125), "R8:0.125"},
      {COleVariant((short)1, VT_BOOL), "BOOL:-1"},
      {COleVariant("中文"), "BSTR:中文"},
      {COleVariant(cy), "CY:2.5"},
  };
  for (const auto& k : kinds) {
    CString d;
    // VTS_VARIANT expects a pointer to a VARIANT, not the structure itself, among the variadic
    // arguments.
    ctrl.InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &d, (const BYTE*)VTS_VARIANT, (const VARIANT*)&k.value);
    EXPECT_STREQ(d, k.described);
  }
  // By name through the control's IDispatch.
  IDispatch* d = nullptr;
  ASSERT_EQ(ctrl.GetControlUnknown()->QueryInterface(IID_IDispatch, (void**)&d), S_OK);
  LPOLESTR name[] = {(LPOLESTR)u"open"};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, name, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, 5);
  // As in MFC, the driver takes over the reference from QueryInterface and releases it when it
  // goes out of scope, so d is not released here.
  COleDispatchDriver driver(d);
  long n = 0;
  driver.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &n, (const BYTE*)VTS_BSTR, "abc");
  EXPECT_EQ(n, 3);
  // The documented failures surface as exceptions of InvokeHelper.
  try {
    // Member 2 takes two numbers; with one argument it is refused for the count. The line after
    // the call is reached only if nothing was thrown.
    driver.InvokeHelper(2, DISPATCH_METHOD, VT_I4, &n, (const BYTE*)VTS_I4, 1L);
    ADD_FAILURE() << "no exception";
  } catch (const COleException& e) {
    EXPECT_EQ(e.m_sc, DISP_E_BADPARAMCOUNT);
  }
  try {
    // The count is right this time, but "x" cannot be converted to a number.
    driver.InvokeHelper(2, DISPATCH_METHOD, VT_I4, &n, (const BYTE*)(VTS_I4 VTS_BSTR), 1L, "x");
    ADD_FAILURE() << "no exception";
  } catch (const COleException& e) {
    EXPECT_EQ(e.m_sc, DISP_E_TYPEMISMATCH);
  }
}

// Covers both ways an event can arrive: directly during a call on the control's own thread, and
// from a worker thread by way of the host's message queue.
TEST_F(ControlTest, EventsReachTheSinkMapOnTheHostThreadInOrder) {
  CWnd ctrl;
  ASSERT_TRUE(
      ctrl.CreateControl(kProbeCtrl, "VIEW", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host, kCtrlId));
  ctrl.InvokeHelper(11, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_I4, 99L);
  ASSERT_EQ(m_host.events.size(), 1u);  // synchronous on the control's own thread
  EXPECT_EQ(m_host.events[0].n, 99);
  EXPECT_EQ(m_host.events[0].text, "现在");
  // Emptied so that the 50 events counted below come from the second call alone.
  m_host.events.clear();
  ctrl.InvokeHelper(10, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)(VTS_I4 VTS_BSTR), 50L, "进度");
  // The second event is the one the worker sends after its progress events, so once it has arrived
  // in order, all 50 of them must be there too.
  ASSERT_TRUE(PumpUntil([&] { return m_host.doneFrom != 0; }));
  ASSERT_EQ(m_host.events.size(), 50u);
  // The numbers run from 0 to 49, so a lost, repeated or overtaking event shows up as a mismatch
  // at its index.
  for (long i = 0; i < 50; ++i) {
    EXPECT_EQ(m_host.events[i].n, i);
    EXPECT_EQ(m_host.events[i].text, "进度");
    EXPECT_EQ(m_host.events[i].thread, GetCurrentThreadId());
  }
  EXPECT_NE(m_host.doneFrom, (unsigned long)GetCurrentThreadId());  // fired on the worker
}

TEST_F(ControlTest, SafetyOptionsAsDocumented) {
  CWnd ctrl;
  ASSERT_TRUE(ctrl.CreateControl(kProbeCtrl, "VIEW", WS_CHILD, CRect(0, 0, 10, 10), &m_host, kCtrlId));
  EXPECT_FALSE(ctrl.IsWindowVisible());
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(ctrl.GetControlUnknown()->QueryInterface(IID_IObjectSafety, (void**)&safety), S_OK);
  DWORD supported = 0, enabled = 0;
  // Both out pointers are required; leaving out the first is answered with E_POINTER.
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
  // Supported is 3 for each interface that is known, while the enabled bit depends on the kind: 1
  // for IDispatch, 2 for the persistence interfaces. This table runs before any option is set, so
  // it sees the initial state.
  const struct {
    const IID* iid;
    HRESULT hr;
    DWORD enabled;
  } gets[] = {{&IID_IDispatch, S_OK, 1},          {&IID_IPersistPropertyBag, S_OK, 2},
              {&IID_IPersistStreamInit, S_OK, 2}, {&IID_IPersistStorage, S_OK, 2},
              {&IID_IPersistMemory, S_OK, 2},     {&IID_IOleObject, E_NOINTERFACE, 0}};
  for (const auto& g : gets) {
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*g.iid, &supported, &enabled), g.hr);
    // The out values are compared only on success, because the variables still hold the previous
    // row's values when a call fails without writing them.
    if (g.hr == S_OK) {
      EXPECT_EQ(supported, 3u);
      EXPECT_EQ(enabled, g.enabled);
    }
  }
  // An interface accepts only its own bit: IDispatch takes 1 and refuses 2, and also 3 because
  // that contains 2. An empty mask asks for nothing, so it succeeds even for IOleObject, which
  // refuses every row with a bit set.
  const struct {
    const IID* iid;
    DWORD mask, value;
    HRESULT hr;
  } sets[] = {{&IID_IDispatch, 0, 0, S_OK},      {&IID_IDispatch, 1, 1, S_OK},
              {&IID_IDispatch, 2, 2, E_FAIL},    {&IID_IDispatch, 3, 3, E_FAIL},
              {&IID_IPersistMemory, 2, 2, S_OK}, {&IID_IPersistStorage, 1, 1, E_FAIL},
              {&IID_IOleObject, 1, 1, E_FAIL},   {&IID_IOleObject, 0, 0, S_OK}};
  for (const auto& s : sets) EXPECT_EQ(safety->SetInterfaceSafetyOptions(*s.iid, s.mask, s.value), s.hr);
  safety->Release();
}

TEST_F(ControlTest, ClientSiteGivesThePageAddressWhenThereIsOne) {
  CWnd plain, onPage;
  ASSERT_TRUE(plain.CreateControl(kProbeCtrl, "a", WS_CHILD, CRect(0, 0, 10, 10), &m_host, 1));
  // Starts out non-empty, so the empty string expected below has to have been written by the call.
  CString url = "x";
  plain.InvokeHelper(12, DISPATCH_METHOD, VT_BSTR, &url, (const BYTE*)VTS_NONE);
  EXPECT_STREQ(url, "");
  // The address belongs to the container window and is set before the second control is created,
  // so that control finds it through its site.
  com::SetContainerPageUrl(m_host.m_hWnd, "http://127.0.0.1:8080/viewer.htm");
  ASSERT_TRUE(onPage.CreateControl(kProbeCtrl, "b", WS_CHILD, CRect(0, 0, 10, 10), &m_host, 2));
  onPage.InvokeHelper(12, DISPATCH_METHOD, VT_BSTR, &url, (const BYTE*)VTS_NONE);
  EXPECT_STREQ(url, "http://127.0.0.1:8080/viewer.htm");
  com::SetContainerPageUrl(m_host.m_hWnd, nullptr);
}

// A container's toolbox finds the control's bitmap by the library and number registered.
TEST_F(ControlTest, RegisteredWithTheBitmapItsToolboxShows) {
  // Reads the file itself instead of asking the registry functions, so the exact section and value
  // written by the registration are checked.
  std::ifstream in(m_folder.RegistryFile());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The section header and the opening of its default value in one string: the value must follow
  // the header directly, and it starts right after the match.
  const std::string key =
      "[HKEY_CLASSES_ROOT\\CLSID\\{0F6A8C21-4B7D-4E19-9C3A-5D2E7F10B864}\\ToolboxBitmap32]\n@=\"";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos) << text;
  // The length is the position of the closing quote minus the start of the value.
  const std::string value = text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
  EXPECT_EQ(value, std::string(COM_PROBE_LIBRARY) + ", 1");
  EXPECT_EQ(text.find("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}\\ToolboxBitmap32"), std::string::npos)
      << "the probe object has no toolbox bitmap";

  CString library;
  int id = 0;
  // The same entry through the layer's own lookup, which splits the value at its comma into
  // library and number.
  ASSERT_TRUE(com::RegisteredToolboxBitmap(kProbeCtrl, library, id));
  EXPECT_STREQ(COM_PROBE_LIBRARY, library);
  EXPECT_EQ(1, id);
  EXPECT_FALSE(
      com::RegisteredToolboxBitmap(com::MakeGuid("{6B1E2F0A-3C4D-4E5F-8A9B-0C1D2E3F4A5B}"), library, id));

  // The library's bitmap 1, the picture of its file.
  HBITMAP bitmap = com::LoadToolboxBitmap(kProbeCtrl);
  HBITMAP file = LoadBitmapFile(PROBE_TOOLBOX_BITMAP);
  BITMAP got{}, expected{};
  ASSERT_TRUE(bitmap && GetObject(bitmap, sizeof got, &got));
  ASSERT_TRUE(file && GetObject(file, sizeof expected, &expected));
  EXPECT_EQ(got.bmWidth, expected.bmWidth);
  EXPECT_EQ(got.bmHeight, expected.bmHeight);
  // A bitmap can be selected into only one device context at a time and GetPixel reads through a
  // context, so each picture gets its own.
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oldA = SelectObject(a, bitmap), oldB = SelectObject(b, file);
  int differing = 0;
  // Each comparison adds 0 or 1, so the sum is the number of pixels that differ; the sizes were
  // compared above.
  for (int y = 0; y < got.bmHeight; ++y)
    for (int x = 0; x < got.bmWidth; ++x) differing += GetPixel(a, x, y) != GetPixel(b, x, y);
  EXPECT_EQ(differing, 0);
  // The original objects go back first, because a bitmap cannot be deleted while it is selected
  // into a device context.
  SelectObject(a, oldA);
  SelectObject(b, oldB);
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(bitmap);
  DeleteObject(file);
}

// SetUp has registered the class, so the test takes it away again and then tries both names of the
// control.
TEST_F(ControlTest, UnregisteredControlIsNotCreated) {
  ASSERT_EQ(comtest::CallProbeExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(nullptr, com::LoadToolboxBitmap(kProbeCtrl)) << "nor its toolbox bitmap found";
  CWnd ctrl;
  EXPECT_FALSE(ctrl.CreateControl(kProbeCtrl, "VIEW", WS_CHILD, CRect(0, 0, 10, 10), &m_host, kCtrlId));
  EXPECT_FALSE(
      ctrl.CreateControl("SUITETEST.ProbeCtrl.1", "VIEW", WS_CHILD, CRect(0, 0, 10, 10), &m_host, kCtrlId));
  // A failed creation leaves neither a handle in the CWnd nor a child window in the host.
  EXPECT_EQ(ctrl.m_hWnd, nullptr);
  EXPECT_EQ(m_host.GetDlgItem(kCtrlId), nullptr);
}

// The property frame the properties verb shows, as the script sees it.
struct FrameSeen {
  // Filled by LookAt while the frame is open, since its windows are gone by the time the verb
  // returns.
  CString caption, tabText, version;
  int tabs = 0;
  // All in client coordinates of the frame, so they can be compared with one another. If no page
  // is found, its rectangle stays as constructed.
  CRect tab, page, ok, cancel, apply;
};

// Finds the page among the direct children of the frame by the system's window class for dialogs,
// #32770. The first match wins; null means the frame has no page.
HWND PageOf(HWND frame) {
  for (HWND child = ::GetWindow(frame, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = "";
    ::GetClassName(child, name, sizeof name);
    if (CString(name) == "#32770") return child;
  }
  return nullptr;
}

// A null source window stands for the screen, and a RECT is laid out as two points, so one call
// with a count of 2 converts both corners.
CRect RectIn(HWND frame, HWND child) {
  CRect r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, frame, (LPPOINT)&r, 2);
  return r;
}

// Must run inside a dialog script, while the frame and its children exist. It only reads, so a
// script can go on to type and press buttons afterwards.
FrameSeen LookAt(CDialog& frame) {
  FrameSeen seen;
  frame.GetWindowText(seen.caption);
  HWND tab = frame.GetDlgItem(0x3020)->GetSafeHwnd();
  seen.tabs = (int)::SendMessage(tab, TCM_GETITEMCOUNT, 0, 0);
  char text[64] = "";
  TCITEM item{};
  // The tab control copies the title into the caller's buffer, so the mask, the pointer and the
  // size all have to be set before the message is sent.
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ::SendMessage(tab, TCM_GETITEM, 0, (LPARAM)&item);
  seen.tabText = text;
  HWND page = PageOf(frame.m_hWnd);
  if (page) {
    char version[64] = "";
    ::GetWindowText(::GetDlgItem(page, 1001), version, sizeof version);
    seen.version = version;
    seen.page = RectIn(frame.m_hWnd, page);
  }
  seen.tab = RectIn(frame.m_hWnd, tab);
  seen.ok = RectIn(frame.m_hWnd, frame.GetDlgItem(IDOK)->GetSafeHwnd());
  seen.cancel = RectIn(frame.m_hWnd, frame.GetDlgItem(IDCANCEL)->GetSafeHwnd());
  seen.apply = RectIn(frame.m_hWnd, frame.GetDlgItem(0x3021)->GetSafeHwnd());
  return seen;
}

// Replaces the text of the page's edit field. The control's property is not touched until the page
// is applied.
void TypeVersion(CDialog& frame, const char* text) {
  ::SetWindowText(::GetDlgItem(PageOf(frame.m_hWnd), 1001), text);
}

// Returns after the frame has been closed, so any script must be queued before the call. The
// interface check does not stop the test by itself, hence the separate test for null before
// DoVerb.
HRESULT ShowProperties(CWnd& ctrl, HWND owner) {
  IOleObject* object = nullptr;
  EXPECT_EQ(ctrl.GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object), S_OK);
  if (!object) return E_NOINTERFACE;
  const HRESULT hr = object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, owner, nullptr);
  object->Release();
  return hr;
}

// Asks the control and not the edit field, which shows whether a typed value has been applied.
CString VersionOf(CWnd& ctrl) {
  CString version;
  ctrl.GetProperty(1, VT_BSTR, &version);
  return version;
}

TEST_F(ControlTest, ThePropertiesVerbShowsThePageInAFrameAndOkAppliesIt) {
  // Clears what earlier tests recorded, so the dialogs counted at the end are this test's own.
  ui::test::ResetControls();
  ui::test::ResetModal();
  CWnd ctrl;
  ASSERT_TRUE(ctrl.CreateControl(kProbeCtrl, "Optic", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host,
                                 kCtrlId));
  FrameSeen seen;
  CString versionWhileOpen;
  // Queued now and run from within ShowProperties. The captured locals are still alive then,
  // because both happen in this function.
  ui::test::ScriptDialog([&](CDialog& frame) {
    seen = LookAt(frame);
    TypeVersion(frame, "2.5");
    // Read after typing and before OK: the control must still have its old version.
    versionWhileOpen = VersionOf(ctrl);
    // The low word of the parameter is the button's id and the high word the notification, which
    // is 0 for a click, so IDOK alone is enough.
    frame.SendMessage(WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(ShowProperties(ctrl, m_host.m_hWnd), S_OK);
  EXPECT_STREQ(seen.caption, "Optic 属性");
  EXPECT_EQ(seen.tabs, 1);
  EXPECT_STREQ(seen.tabText, "General");
  // The page showed the control's property; OK moved the typed value to it.
  EXPECT_STREQ(seen.version, "1.0");
  EXPECT_STREQ(versionWhileOpen, "1.0");
  EXPECT_STREQ(VersionOf(ctrl), "2.5");
  // The page lies inside the tab control below its tabs; the buttons under it, right-aligned
  // in the order OK, Cancel, Apply.
  EXPECT_GT(seen.page.Width(), 0);
  EXPECT_GE(seen.page.left, seen.tab.left);
  EXPECT_LE(seen.page.right, seen.tab.right);
  EXPECT_GT(seen.page.top, seen.tab.top);
  EXPECT_LE(seen.page.bottom, seen.tab.bottom);
  EXPECT_GT(seen.ok.top, seen.tab.bottom);
  EXPECT_EQ(seen.ok.top, seen.apply.top);
  EXPECT_LT(seen.ok.right, seen.cancel.left);
  EXPECT_LT(seen.cancel.right, seen.apply.left);
  // One entry per closed frame, with the command that ended it.
  const auto shown = ui::test::ShownModalDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].result, IDOK);
  // The host gets its window back.
  EXPECT_TRUE(m_host.IsWindowEnabled());
}

// One frame goes through all three buttons. Apply moves 3.0 to the control, the nine characters
// are refused at OK, and Cancel drops 4.0, so the version is 3.0 at each reading.
TEST_F(ControlTest, ApplyKeepsTheFrameOpenARefusedFieldKeepsOkFromClosingAndCancelAppliesNothing) {
  ui::test::ResetControls();
  ui::test::ResetModal();
  CWnd ctrl;
  ASSERT_TRUE(
      ctrl.CreateControl(kProbeCtrl, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &m_host, kCtrlId));
  std::vector<CString> versions;
  bool stillOpen = false;
  CString caption;
  ui::test::ScriptDialog([&](CDialog& frame) {
    frame.GetWindowText(caption);
    TypeVersion(frame, "3.0");
    // Apply is an ordinary button of the frame, so its click is sent with its id and BN_CLICKED
    // packed into one parameter.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(0x3021, BN_CLICKED), 0);
    versions.push_back(VersionOf(ctrl));
    // More than the page's 8 characters: OK is refused with a message, the frame stays.
    TypeVersion(frame, "123456789");
    frame.SendMessage(WM_COMMAND, IDOK, 0);
    stillOpen = frame.IsWindowVisible() != FALSE;
    versions.push_back(VersionOf(ctrl));
    TypeVersion(frame, "4.0");
    frame.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  // No owner window this time; the frame has to open without one.
  EXPECT_EQ(ShowProperties(ctrl, nullptr), S_OK);
  EXPECT_STREQ(caption, "属性");  // a control without a display name
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_STREQ(versions[0], "3.0");
  EXPECT_STREQ(versions[1], "3.0");
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(ui::test::ShownMessageBoxes().empty());
  EXPECT_STREQ(VersionOf(ctrl), "3.0");
  const auto shown = ui::test::ShownModalDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].result, IDCANCEL);
}

TEST_F(ControlTest, APageClassThatIsNotRegisteredShowsNoFrame) {
  ui::test::ResetControls();
  ui::test::ResetModal();
  CWnd ctrl;
  ASSERT_TRUE(ctrl.CreateControl(kProbeCtrl, "VIEW", WS_CHILD, CRect(0, 0, 10, 10), &m_host, kCtrlId));
  // Done after the control exists, since creating it needs the registration too. Only the page
  // class is still to be looked up, and the verb fails on that before any frame is shown.
  ASSERT_EQ(comtest::CallProbeExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(ShowProperties(ctrl, m_host.m_hWnd), E_FAIL);
  EXPECT_TRUE(ui::test::ShownModalDialogs().empty());
}

}  // namespace
