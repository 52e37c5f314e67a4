// The report control created by its ProgID in a host window of this program (and in comhost):
// its registration, status and safety answers, the page's folder as BaseURL, the version record,
// the child view with the template pane and the splitter, its dialogs and the key hook.
#include <com/ComError.h>
#include <com/ControlContainer.h>
#include <com/Guid.h>
#include <com/OleControl.h>
#include <com/Server.h>
#include <controls/CDialog.h>
#include <controls/ControlDefs.h>
#include <controls/ControlsTest.h>

#include <base/Library.h>
#include <base/Registry.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "../control/QuireIds.h"
#include "QuireTestSupport.h"

namespace {

using quiretest::BarButtons;
using quiretest::ClassOf;
using quiretest::FindDescendant;

const UINT kCtrlId = 1040;
// The view and the template pane are looked up with GetDlgItem by these ids; a change of either id
// in the control has to be made here too.
const UINT kViewId = 0xE900;
const UINT kTemplatePaneId = 130;

// Failures come back as marker texts, so a failed EXPECT_EQ shows whether the key or its value was
// lacking. A value that does not fit the 1024 bytes also reads as "(no value)", since the query
// then returns an error.
std::string RegistryDefault(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "(no key)";
  char data[1024] = "";
  DWORD size = sizeof data;
  const LSTATUS r = RegQueryValueEx(h, nullptr, nullptr, nullptr, (LPBYTE)data, &size);
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

bool KeyExists(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// GetWindowRect answers in screen coordinates. Mapping from nullptr, the screen, to the parent
// moves both corners, passed as two points, so the result compares with values such as (0, 0, 200,
// 600) wherever the host stands.
CRect ChildRect(HWND parent, HWND child) {
  CRect r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, (LPPOINT)&r, 2);
  return r;
}

// Each test gets COM on its thread, reset test state for dialogs and controls, and an 800 by 600
// host window in m_host, into which MakeControl puts the control. The helpers read and call the
// control through dispatch ids, as a container would.
class QuireCtrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(quiretest::LoadAndRegister(error)) << error;
  }
  void SetUp() override {
    std::string error;
    // Asked for before each test as well as once for the suite, because a test may change the
    // registration: the first one unregisters the library on its way. A fatal failure here skips
    // the test body, but TearDown still runs.
    ASSERT_TRUE(quiretest::LoadAndRegister(error)) << error;
    // S_OK is required, not just success: S_FALSE would mean COM was already initialized on this
    // thread, so an earlier CoInitialize had been left unpaired.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    ui::test::ResetModal();
    ui::test::ResetControls();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 800, 600), nullptr, 0));
  }
  // The order counts: the page address is cleared while the window it belongs to still exists, the
  // host goes next with any control left inside it, and COM is closed last, when no window needs
  // it.
  void TearDown() override {
    com::SetContainerPageUrl(m_host.m_hWnd, nullptr);
    m_host.DestroyWindow();
    CoUninitialize();
  }
  bool MakeControl(CWnd& ctrl, const CRect& rect = CRect(0, 0, 800, 600), UINT id = kCtrlId) {
    return ctrl.CreateControl(QUIRE_PROGID, "Quire", WS_CHILD | WS_VISIBLE, rect, &m_host, id) != FALSE;
  }
  // The start value is a text no test expects, so a get that writes nothing shows as "unset" and
  // cannot pass for an empty BaseURL.
  static CString GetText(CWnd& ctrl, DISPID id) {
    CString text = "unset";
    ctrl.GetProperty(id, VT_BSTR, &text);
    return text;
  }
  static long GetLong(CWnd& ctrl, DISPID id) {
    long value = -99;
    ctrl.GetProperty(id, VT_I4, &value);
    return value;
  }
  static BOOL ShowTemplate(CWnd& ctrl, BOOL show) {
    BOOL result = -1;
    ctrl.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &result, (const BYTE*)VTS_BOOL, show);
    return result;
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) ui::PumpPendingMessages();
  }
  CWnd m_host;
};

// Goes the full circle: the keys as registered, then unregistered with the class and the page gone
// and no control to be made, then registered again with the control back. Ending registered
// matters to whatever runs afterwards in this process.
TEST_F(QuireCtrlTest, RegistersTheControlAndItsPropertyPageAndUnregistersThem) {
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"QUIRE.QuireCtrl.1", &clsid));
  EXPECT_TRUE(clsid == CLSID_QuireCtrl);
  const std::string control = "CLSID\\{CD689992-0B3B-4F55-A2DB-A6DDD985892F}";
  const std::string page = "CLSID\\{9E6D9990-2C52-4A03-A33A-8B95A65F2600}";
  EXPECT_EQ(RegistryDefault(control), "Quire Control");
  EXPECT_EQ(RegistryDefault(control + "\\InprocServer32"), quiretest::LibraryPath());
  EXPECT_EQ(RegistryDefault(control + "\\ProgID"), "QUIRE.QuireCtrl.1");
  EXPECT_TRUE(KeyExists(control + "\\Control"));
  EXPECT_EQ(RegistryDefault("QUIRE.QuireCtrl.1"), "Quire Control");
  EXPECT_EQ(RegistryDefault(page), "Quire Property Page");
  EXPECT_EQ(RegistryDefault(page + "\\ProgID"), "QUIRE.QuirePropPage.1");
  EXPECT_FALSE(KeyExists(page + "\\Control"));
  EXPECT_FALSE(KeyExists(page + "\\Implemented Categories"));

  HMODULE library = LoadLibrary(quiretest::LibraryPath().c_str());
  ASSERT_NE(nullptr, library);
  auto unreg = (DllRegisterServerFn)GetProcAddress(library, "DllUnregisterServer");
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  ASSERT_NE(nullptr, unreg);
  EXPECT_EQ(S_OK, unreg());
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"QUIRE.QuireCtrl.1", &clsid));
  EXPECT_FALSE(KeyExists(control));
  EXPECT_FALSE(KeyExists(page));
  // The same ctrl serves both attempts, so a failed CreateControl has to leave the object fit for
  // the second, which succeeds once reg() has run.
  CWnd ctrl;
  EXPECT_FALSE(MakeControl(ctrl));
  EXPECT_EQ(S_OK, reg());
  EXPECT_TRUE(MakeControl(ctrl));
}

TEST_F(QuireCtrlTest, RegistrationThatCannotWriteTheRegistryGivesTheClassError) {
  // The registry file would lie below a plain file: it cannot be written, whoever runs the test.
  suitetest::TempFolder folder("quire-registry");
  const std::string blocker = folder.Write("file", "not a folder");
  int status = 0;
  // comhost is a process of its own and gets the registry path through its environment, so the
  // failed attempt leaves this program's registration alone.
  const std::string out =
      quiretest::RunComhost({"--register", quiretest::LibraryPath()},
                            {"SUITE_REGISTRY_FILE=" + blocker + "/registry.reg"}, &status);
  EXPECT_EQ(status, 2) << out;
  const std::string text = (LPCTSTR)com::HResultText(SELFREG_E_CLASS);
  EXPECT_NE(out.find("DllRegisterServer of " + quiretest::LibraryPath() + " failed: " + text),
            std::string::npos)
      << out;
  // With a registry it can write, the same library registers.
  const std::string fine =
      quiretest::RunComhost({"--register", quiretest::LibraryPath()},
                            {"SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg"}, &status);
  EXPECT_EQ(status, 0) << fine;
}

TEST_F(QuireCtrlTest, CreatedByItsProgIdWithItsStatusAndSafetyAnswers) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  EXPECT_EQ(::GetParent(ctrl.m_hWnd), m_host.m_hWnd);
  IOleObject* object = nullptr;
  ASSERT_EQ(S_OK, ctrl.GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object));
  DWORD status = 0;
  EXPECT_EQ(S_OK, object->GetMiscStatus(1, &status));
  EXPECT_EQ(0x20191u, status);
  object->Release();

  IObjectSafety* safety = nullptr;
  ASSERT_EQ(S_OK, ctrl.GetControlUnknown()->QueryInterface(IID_IObjectSafety, (void**)&safety));
  DWORD supported = 0, enabled = 0;
  // Both out pointers are required: either one null gives E_POINTER, even for an interface the
  // control answers for.
  EXPECT_EQ(E_POINTER, safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled));
  EXPECT_EQ(E_POINTER, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr));
  const struct {
    const IID* iid;
    HRESULT hr;
    DWORD enabled;
  } gets[] = {{&IID_IDispatch, S_OK, 1},
              {&IID_IPersistPropertyBag, S_OK, 2},
              {&IID_IPersistStreamInit, S_OK, 2},
              {&IID_IPersistStorage, S_OK, 2},
              {&IID_IPersistMemory, S_OK, 2},
              {&IID_IOleObject, E_NOINTERFACE, 0},
              {&IID_IWebBrowser2, E_NOINTERFACE, 0}};
  // The two masks are checked only after S_OK; supported and enabled are shared by the rows, so
  // after a refusal they may still hold an earlier row's answer.
  for (const auto& g : gets) {
    SCOPED_TRACE((LPCTSTR)com::GuidToString(*g.iid));
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*g.iid, &supported, &enabled), g.hr);
    if (g.hr == S_OK) {
      EXPECT_EQ(supported, 3u);
      EXPECT_EQ(enabled, g.enabled);
    }
  }
  // A set can confirm what is in force but not change it. mask names the bits, value their wanted
  // state: for IDispatch 1/1 is accepted, while 1/0 would switch bit 1 off and 2/2 would switch
  // bit 2 on, and both fail. An empty mask asks for nothing and succeeds even for IWebBrowser2,
  // which the get above refuses.
  const struct {
    const IID* iid;
    DWORD mask, value;
    HRESULT hr;
  } sets[] = {{&IID_IDispatch, 0, 0, S_OK},          {&IID_IDispatch, 1, 1, S_OK},
              {&IID_IDispatch, 2, 2, E_FAIL},        {&IID_IDispatch, 1, 0, E_FAIL},
              {&IID_IPersistStreamInit, 2, 2, S_OK}, {&IID_IPersistPropertyBag, 1, 1, E_FAIL},
              {&IID_IWebBrowser2, 0, 0, S_OK},       {&IID_IWebBrowser2, 1, 1, E_FAIL}};
  for (const auto& s : sets) {
    SCOPED_TRACE((LPCTSTR)com::GuidToString(*s.iid));
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*s.iid, s.mask, s.value), s.hr) << s.mask << "/" << s.value;
  }
  safety->Release();
}

TEST_F(QuireCtrlTest, BaseUrlIsTheFolderOfThePageHoldingTheControl) {
  const struct {
    const char* page;  // nullptr: the container is no browser
    const char* base;
  } cases[] = {
      {"http://127.0.0.1:8080/app/p.html", "http://127.0.0.1:8080/app"},
      {"http://127.0.0.1:8080/app/", "http://127.0.0.1:8080/app"},  // a folder: without its "/"
      {"http:\\\\127.0.0.1\\app\\report\\p.html", "http://127.0.0.1/app/report"},
      {"http://h/app/p.aspx?back=a/b.html", "http://h/app/p.aspx?back=a"},  // a "/" in the query counts
      {"file:///C:/pages/r.htm", "file:///C:/pages"},
      {"p.html", ""},
      {"/p.html", ""},  // the only "/" at the start
      {nullptr, ""},
  };
  UINT id = kCtrlId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page ? c.page : "(no browser)");
    com::SetContainerPageUrl(m_host.m_hWnd, c.page);
    CWnd ctrl;
    ASSERT_TRUE(MakeControl(ctrl, CRect(0, 0, 300, 200), ++id));
    EXPECT_STREQ(GetText(ctrl, 5), c.base);
    ctrl.DestroyWindow();
  }
}

TEST_F(QuireCtrlTest, ABaseUrlPutBeforeTheFirstPathSetUpIsReplacedAndOneAfterItKept) {
  // Made without a container: the first member that needs the paths sets them up.
  IDispatch* plain = nullptr;
  ASSERT_EQ(S_OK,
            CoCreateInstance(CLSID_QuireCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, (void**)&plain));
  COleDispatchDriver early(plain);
  early.SetProperty(5, VT_BSTR, "http://x/before");
  CString text;
  early.GetProperty(5, VT_BSTR, &text);
  EXPECT_STREQ(text, "http://x/before");
  long version = 0;
  early.GetProperty(4, VT_I4, &version);  // the set-up: the page (none here) decides
  early.GetProperty(5, VT_BSTR, &text);
  EXPECT_STREQ(text, "");
  early.SetProperty(5, VT_BSTR, "http://x/after");
  // The second read of Version must not run the set-up again; if it did, the value just put would
  // be replaced by the empty one.
  early.GetProperty(4, VT_I4, &version);
  early.GetProperty(5, VT_BSTR, &text);
  EXPECT_STREQ(text, "http://x/after");
  // Not created as a window: no view, no template pane.
  BOOL shown = -1;
  early.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &shown, (const BYTE*)VTS_BOOL, TRUE);
  EXPECT_FALSE(shown);

  // On a page: the page's folder at creation, then the page's own value stays.
  com::SetContainerPageUrl(m_host.m_hWnd, "http://127.0.0.1:8080/app/p.html");
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  EXPECT_STREQ(GetText(ctrl, 5), "http://127.0.0.1:8080/app");
  ctrl.SetProperty(5, VT_BSTR, "http://127.0.0.1:9090/other");
  // Read between the put and the check because Version needs the paths: the set-up already
  // happened at creation, so it must not bring the page's folder back.
  EXPECT_GT(GetLong(ctrl, 4), 0);
  EXPECT_STREQ(GetText(ctrl, 5), "http://127.0.0.1:9090/other");
}

TEST_F(QuireCtrlTest, VersionIsTheLibrarysVersionRecordWithoutItsDots) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  // Dots are removed before the conversion, so a version of "2.0.1" would be reported as the
  // number 201.
  CString digits = SUITE_PROJECT_VERSION;
  digits.Remove('.');
  EXPECT_EQ(GetLong(ctrl, 4), atol(digits));
  EXPECT_GT(GetLong(ctrl, 4), 0);
  // A put is taken and changes nothing.
  ctrl.SetProperty(4, VT_I4, 77L);
  EXPECT_EQ(GetLong(ctrl, 4), atol(digits));
  EXPECT_EQ(GetText(ctrl, 1), CString(quiretest::LibraryDir().c_str()));
}

TEST_F(QuireCtrlTest, ALibraryWithoutAVersionRecordReportsVersionZero) {
  suitetest::TempFolder folder("quire-norecord");
  // The copy lacks the .suite_version section. It is registered in a registry file inside folder,
  // so the class of the normal test library stays registered for the other tests.
  const std::string copy = folder / "libQuire.so";
  int status = 0;
  suitetest::CommandOutput(
      "objcopy --remove-section .suite_version '" + quiretest::LibraryPath() + "' '" + copy + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string out = quiretest::RunComhost(
      {"--register", copy, "--progid", "QUIRE.QuireCtrl.1", "-e", "get Version"},
      {"SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg", "TMPDIR=" + folder.path()}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("= I4 0\n"), std::string::npos) << out;
  std::filesystem::remove(copy);
}

TEST_F(QuireCtrlTest, TheTemplatePaneTakesTwoHundredPixelsOnTheLeftAndAMovedBarLaysOutAgain) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  HWND view = ::GetDlgItem(ctrl.m_hWnd, kViewId);
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(::IsWindowVisible(view));
  // Hidden (never shown): the view fills the control.
  EXPECT_EQ(::GetDlgItem(ctrl.m_hWnd, kTemplatePaneId), nullptr);
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, view), CRect(0, 0, 800, 600));

  EXPECT_TRUE(ShowTemplate(ctrl, TRUE));
  HWND pane = ::GetDlgItem(ctrl.m_hWnd, kTemplatePaneId);
  ASSERT_NE(nullptr, pane);
  EXPECT_TRUE(::IsWindowVisible(pane));
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, pane), CRect(0, 0, 200, 600));
  // The width of the bar is not fixed here, only bounded to less than 10 pixels. Later
  // expectations start from besides.left, the measured edge of the view.
  const CRect besides = ChildRect(ctrl.m_hWnd, view);
  EXPECT_GT(besides.left, 200);
  EXPECT_LT(besides.left, 210);  // the bar between them
  EXPECT_EQ(besides.right, 800);
  EXPECT_EQ(besides.Height(), 600);

  // A larger control: the pane keeps its 200 pixels.
  ctrl.MoveWindow(0, 0, 700, 500);
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, pane), CRect(0, 0, 200, 500));
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, view), CRect(besides.left, 0, 700, 500));

  // The user drags the bar 100 pixels to the right: the pane and the view follow.
  const int bar = (200 + besides.left) / 2;
  // The grab point is the middle of the bar: with the view at 206 it is (200 + 206) / 2 = 203. The
  // pane must grow by the distance dragged, from 200 to 300, and not to the pointer's own
  // position.
  ui::test::MouseDown(ctrl.m_hWnd, CPoint(bar, 250));
  ui::test::MouseMove(ctrl.m_hWnd, CPoint(bar + 50, 250));
  ui::test::MouseMove(ctrl.m_hWnd, CPoint(bar + 100, 250));
  ui::test::MouseUp(ctrl.m_hWnd, CPoint(bar + 100, 250));
  Pump();
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, pane), CRect(0, 0, 300, 500));
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, view), CRect(besides.left + 100, 0, 700, 500));

  // Hidden again: the view fills the control.
  EXPECT_TRUE(ShowTemplate(ctrl, FALSE));
  EXPECT_FALSE(::IsWindowVisible(pane));
  EXPECT_EQ(ChildRect(ctrl.m_hWnd, view), CRect(0, 0, 700, 500));
}

TEST_F(QuireCtrlTest, TheChildViewIsLoggedAndTheTemporaryFolderIsTheUsersAlone) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "/Log/Scrivo_%Y%m%d.log", &local);
  const std::string log = suitetest::ReadFile(quiretest::LibraryDir() + name);
  // Each search starts at the place the one before found, so the three entries must stand in this
  // order. A failed search gives npos, and searching from there finds nothing either.
  const size_t begin = log.find("CQuireCtrl::CreateChildView() Begin");
  const size_t view =
      log.find("CQuireCtrl::CreateChildView()::CMainFrame::CreateChildView() m_pView=", begin);
  const size_t end = log.find("CQuireCtrl::CreateChildView()::CMainFrame::CreateChildView() End", view);
  EXPECT_NE(begin, std::string::npos) << log;
  EXPECT_NE(view, std::string::npos) << log;
  EXPECT_NE(end, std::string::npos) << log;

  struct stat st {};
  ASSERT_EQ(0, stat((quiretest::Scratch() + "/tmp/Quire").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(QuireCtrlTest, AboutBoxShowsDialogOneModally) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  CString caption, texts;
  // The script has to be set before the InvokeHelper below, which returns only after the modal
  // dialog is closed; the IDOK sent at the end of the script is what closes it.
  ui::test::ScriptDialog([&](CDialog& dialog) {
    dialog.GetWindowText(caption);
    for (HWND c = ::GetWindow(dialog.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      char text[128] = "";
      ::GetWindowText(c, text, sizeof text);
      texts += CString(text) + "|";
    }
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
  });
  ctrl.InvokeHelper(DISPID_ABOUTBOX, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
  const auto shown = ui::test::ShownModalDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].templateId, 1u);
  EXPECT_EQ(shown[0].result, IDOK);
  EXPECT_STREQ(caption, "关于 Quire");
  EXPECT_NE(std::string(texts).find(std::string("版本 ") + SUITE_PROJECT_VERSION), std::string::npos)
      << texts;
}

TEST_F(QuireCtrlTest, ThePropertiesVerbShowsTheGeneralPage) {
  CWnd ctrl;
  ASSERT_TRUE(MakeControl(ctrl));
  CString caption, tab;
  UINT pageId = 0;
  // Runs inside the property frame while DoVerb waits. The page is found as the dialog-class
  // window nested in the frame, and its CDialog object through the permanent map; if no such
  // object is found, pageId stays 0 and the comparison with 200 fails.
  ui::test::ScriptDialog([&](CDialog& frame) {
    frame.GetWindowText(caption);
    char text[64] = "";
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessage(frame.GetDlgItem(0x3020)->GetSafeHwnd(), TCM_GETITEM, 0, (LPARAM)&item);
    tab = text;
    HWND page = FindDescendant(frame.m_hWnd, [](HWND h) { return ClassOf(h) == "#32770"; });
    if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(page)))
      pageId = dialog->GetTemplateId();
    frame.SendMessage(WM_COMMAND, IDOK, 0);
  });
  IOleObject* object = nullptr;
  ASSERT_EQ(S_OK, ctrl.GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object));
  EXPECT_EQ(S_OK, object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, m_host.m_hWnd, nullptr));
  object->Release();
  EXPECT_STREQ(caption, "Quire 属性");
  EXPECT_STREQ(tab, "General");
  EXPECT_EQ(pageId, 200u);
  ASSERT_EQ(ui::test::ShownModalDialogs().size(), 1u);
  EXPECT_EQ(ui::test::ShownModalDialogs()[0].result, IDOK);
}

// Tab on an edit box of the host, outside the controls: the message comes out as it went in.
void TabOutsideTheControlsPassesUntouched(CWnd& host) {
  // The edit is a child of the host and lies outside any control, so OfWindow has nothing for it
  // and the hook leaves the message alone. The function is used both on a thread with a control
  // and on one without.
  CWnd edit;
  ASSERT_TRUE(edit.CreateEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &host, 77));
  ::PostMessage(edit.m_hWnd, WM_KEYDOWN, VK_TAB, 0x000F0001);
  MSG msg{};
  // PM_REMOVE matters: the hook acts on messages being removed from the queue, and it runs within
  // this call, before msg is looked at.
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, (WPARAM)VK_TAB);
}

// Tab pressed on the focused first button of the bar, with the host's loop: the report
// dialog's dialog manager moves the focus, and the host sees an emptied message.
void TabMovesTheFocusThroughTheHook(HWND control) {
  const std::vector<HWND> buttons = BarButtons(control);
  ASSERT_GE(buttons.size(), 2u);
  ::SetFocus(buttons[0]);
  ASSERT_EQ(::GetFocus(), buttons[0]);
  ::PostMessage(buttons[0], WM_KEYDOWN, VK_TAB, 0x000F0001);
  MSG msg{};
  ASSERT_TRUE(::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // The hook has already emptied the message inside PeekMessage. What the host then translates and
  // dispatches is message 0, so the key cannot act a second time.
  EXPECT_EQ(msg.message, 0u);
  EXPECT_EQ(msg.wParam, 0u);
  ::TranslateMessage(&msg);
  ::DispatchMessage(&msg);
  quiretest::HostLoop().Run();
  EXPECT_EQ(::GetFocus(), buttons[1]);
}

TEST_F(QuireCtrlTest, KeysReachTheReportDialogThroughTheHookWhileTheHostTranslatesNothing) {
  // Both controls are on this thread and share one hook, so its count runs 1, 2, then 1 when first
  // goes, and 0 when second goes. A hook removed at the first destruction would make the next Tab
  // arrive unchanged.
  CWnd first, second;
  ASSERT_TRUE(MakeControl(first, CRect(0, 0, 800, 300), kCtrlId));
  ASSERT_TRUE(MakeControl(second, CRect(0, 300, 800, 600), kCtrlId + 1));
  quiretest::HostLoop().Run();
  TabMovesTheFocusThroughTheHook(first.m_hWnd);
  TabMovesTheFocusThroughTheHook(second.m_hWnd);
  // One of the two goes: the other keeps its keys.
  first.DestroyWindow();
  TabMovesTheFocusThroughTheHook(second.m_hWnd);
  // Messages for windows outside the controls are left alone.
  TabOutsideTheControlsPassesUntouched(m_host);
  // The last control gone, the hook is gone: a new control brings it back.
  second.DestroyWindow();
  CWnd third;
  ASSERT_TRUE(MakeControl(third, CRect(0, 0, 800, 600), kCtrlId + 2));
  quiretest::HostLoop().Run();
  TabMovesTheFocusThroughTheHook(third.m_hWnd);
}

TEST_F(QuireCtrlTest, AControlOnASecondThreadGetsItsOwnHook) {
  // ok and failure are written by the other thread and read after join(), which orders the
  // accesses without a lock. The lambda records its outcome in them, since a fatal assertion would
  // leave only the lambda.
  bool ok = false;
  std::string failure;
  std::thread other([&] {
    // COM is initialized per thread, so this one needs its own pair of calls. The inner block ends
    // the lifetime of host and ctrl before CoUninitialize.
    CoInitialize(nullptr);
    {
      CWnd host, ctrl;
      host.CreateEx(0, AfxRegisterWndClass(0), "second host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600),
                    nullptr, 0);
      if (!ctrl.CreateControl(QUIRE_PROGID, "Quire", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &host, 5))
        failure = "no control";
      quiretest::HostLoop().Run();
      const std::vector<HWND> buttons = BarButtons(ctrl.m_hWnd);
      if (failure.empty() && buttons.size() >= 2) {
        ::SetFocus(buttons[0]);
        ::PostMessage(buttons[0], WM_KEYDOWN, VK_TAB, 0x000F0001);
        MSG msg{};
        const bool taken = ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == 0;
        quiretest::HostLoop().Run();
        // GetFocus answers for the calling thread, so the focus has to be read here and not after
        // join().
        ok = taken && ::GetFocus() == buttons[1];
        if (!ok) failure = "the key was not taken";
      } else if (failure.empty()) {
        failure = "no buttons";
      }
      host.DestroyWindow();
    }
    CoUninitialize();
  });
  other.join();
  EXPECT_TRUE(ok) << failure;
  // This thread has no control: its messages pass untouched.
  TabOutsideTheControlsPassesUntouched(m_host);
}

}  // namespace
