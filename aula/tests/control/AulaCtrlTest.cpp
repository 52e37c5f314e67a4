// The teaching control created by its ProgID in a host window of this program (with a page
// address from the container's browser service, and without), driven through its dispatch ids
// as a page drives it, its events reaching the host's event sink map; what it asked of its
// viewer is read from the viewer's record. Addresses are served by loopback HTTP servers.
#include <com/ControlContainer.h>
#include <com/DispatchDriver.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/Library.h>
#include <base/Path.h>
#include <base/Registry.h>

#include <gtest/gtest.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <testing/ControlLibrary.h>
#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "../../control/AulaIds.h"
#include "../../viewer/WndDicomImageExplorer.h"

namespace {

namespace fs = std::filesystem;

// The event sink map below and CreateControl in the fixture must use the same id, otherwise the
// control's events would not find their handlers.
const UINT kCtrlId = 1040;

// One record serves all events; those without parameters fill in the id alone.
struct Event {
  DISPID id;
  // The token of the operation buffer, which a page hands back to OperationIn together with the
  // length.
  long buffer = 0;
  short length = 0;
  std::string text;
};

// Plays the part of the page that holds the control. Its handlers add to one list, so tests can
// check the order of the events as well as their number.
class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnOperationOut(long buffer, short length) { events.push_back({1, buffer, length, ""}); }
  void OnOperationOutString(LPCTSTR text) { events.push_back({2, 0, 0, text}); }
  void OnEducationSaved() { events.push_back({3, 0, 0, ""}); }
  void OnCallUpload() { events.push_back({4, 0, 0, ""}); }
  void OnEducationOpened() { events.push_back({5, 0, 0, ""}); }
  std::vector<Event> events;
};

// The number in each entry is the event's dispatch id and must equal the id its handler records.
// The parameter types must match the handler's signature, since the arguments are passed on
// according to them.
BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 1, OnOperationOut, VTS_I4 VTS_I2)
ON_EVENT(CHost, kCtrlId, 2, OnOperationOutString, VTS_BSTR)
ON_EVENT(CHost, kCtrlId, 3, OnEducationSaved, VTS_NONE)
ON_EVENT(CHost, kCtrlId, 4, OnCallUpload, VTS_NONE)
ON_EVENT(CHost, kCtrlId, 5, OnEducationOpened, VTS_NONE)
END_EVENTSINK_MAP()

suitetest::TempFolder& Scratch() {
  // Created on first use and kept until the program ends, so all tests share one scratch folder.
  // Tests therefore use package names of their own.
  static suitetest::TempFolder folder("aula-ctrl");
  return folder;
}

// This must name the folder the control itself works in, as the tests write packages here and look
// for its downloads here.
std::string WorkFolder() { return Scratch() / "tmp/Aula"; }
// A path of the system's with "/" for every "\\", to compare with the test's own paths.
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The control's members by dispatch id, on its IDispatch.
class Driver {
 public:
  // TRUE hands the caller's reference over to the driver, which releases it at its end. Whoever
  // creates a Driver must not release that pointer again, or must add a reference first, as
  // Unplaced does.
  explicit Driver(IDispatch* dispatch) { m_driver.AttachDispatch(dispatch, TRUE); }
  long Long(DISPID id, const BYTE* params = (const BYTE*)VTS_NONE) {
    // A start value that no test expects, so a call that writes no result cannot look like a real
    // answer.
    long result = -99;
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, params);
    return result;
  }
  template <class... A>
  long LongOf(DISPID id, const char* params, A... args) {
    long result = -99;
    // The arguments pass through a variable argument list and are read by the types named in
    // params. Their C++ types must agree with it, which is why callers write (short)5 for VTS_I2
    // and 400L for VTS_I4.
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)params, args...);
    return result;
  }
  template <class... A>
  BOOL Bool(DISPID id, const char* params, A... args) {
    // A value other than 0 and 1, so that a member which writes no result is not mistaken for one
    // that answered FALSE.
    BOOL result = 77;
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_BOOL, &result, (const BYTE*)params, args...);
    return result;
  }
  template <class... A>
  short Short(DISPID id, const char* params, A... args) {
    short result = -99;
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_I2, &result, (const BYTE*)params, args...);
    return result;
  }
  template <class... A>
  std::string Text(DISPID id, const char* params, A... args) {
    // Several members answer with an empty string when they refuse; the start text keeps that
    // apart from no answer at all.
    CString result = "unset";
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_BSTR, &result, (const BYTE*)params, args...);
    return result.GetString();
  }
  template <class... A>
  void Call(DISPID id, const char* params, A... args) {
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)params, args...);
  }
  void SetBool(DISPID id, BOOL value) { m_driver.SetProperty(id, VT_BOOL, value); }
  BOOL GetBool(DISPID id) {
    BOOL value = 77;
    m_driver.GetProperty(id, VT_BOOL, &value);
    return value;
  }
  void SetText(DISPID id, const std::string& value) { m_driver.SetProperty(id, VT_BSTR, value.c_str()); }
  std::string GetText(DISPID id) {
    CString value = "unset";
    m_driver.GetProperty(id, VT_BSTR, &value);
    return value.GetString();
  }

  // The members by name.
  BOOL StartOperation(const std::string& path, short type) {
    // The numbers in these wrappers are the dispatch ids a page's calls end up with. The wrappers
    // use them directly, so a changed id breaks the tests even if the member's name stays the
    // same.
    return Bool(6, VTS_BSTR VTS_I2, path.c_str(), type);
  }
  BOOL NewEducation(const std::string& name, const std::string& desc) {
    return Bool(9, VTS_BSTR VTS_BSTR, name.c_str(), desc.c_str());
  }
  BOOL AddFile(const std::string& name) { return Bool(17, VTS_BSTR, name.c_str()); }
  BOOL StartOpen() { return Bool(26, VTS_NONE); }
  short RunCommand(short id) { return Short(20, VTS_I2, id); }
  BOOL OperationIn(long buffer, short length) { return Bool(5, VTS_I4 VTS_I2, buffer, length); }
  void OperationInString(const std::string& text) { Call(8, VTS_BSTR, text.c_str()); }
  long SetServer(const std::string& text) { return LongOf(38, VTS_BSTR, text.c_str()); }
  std::string RunURL(const std::string& url) { return Text(34, VTS_BSTR, url.c_str()); }
  long DownFile(const std::string& url, long down) { return LongOf(37, VTS_BSTR VTS_I4, url.c_str(), down); }

 private:
  // Holds the reference to the control, so the driver has to go before COM is shut down; TearDown
  // resets it first.
  COleDispatchDriver m_driver;
};

// A teaching package description in the work folder.
std::string WritePackage(const std::string& name) {
  // FilePath repeats the name of the folder that holds the description. StartOperation refuses a
  // description without it, as the test with the broken package shows.
  const std::string folder = WorkFolder() + "/" + name;
  fs::create_directories(folder);
  suitetest::WriteFile(folder + "/Info.xml",
                       "<Info><UploadInfo PatientName='Demo' FilePath='" + name + "'/></Info>");
  return folder + "/Info.xml";
}

class AulaCtrlTest : public ::testing::Test {
 protected:
  // Runs once for each test suite, so the address tests derived from this class load and register
  // the control once more for themselves.
  static void SetUpTestSuite() { LoadAndRegisterControl(Scratch().path(), AULA_LIBRARY); }
  void SetUp() override {
    // S_OK and not S_FALSE: COM must not be initialised on this thread already, so a test that
    // ended without its CoUninitialize is noticed here.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    // Forgets the message boxes of earlier tests, as later checks count those shown.
    ui::test::ResetModal();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    // The order matters: the driver gives up its reference while the control is still there, then
    // the host goes with its child windows, and COM is closed last.
    m_driver.reset();
    m_host.DestroyWindow();
    CoUninitialize();
  }
  // The control in the host window, with the page address given (none: no browser).
  void CreateInHost(const std::string& pageUrl = std::string()) {
    // The address is attached to the host window before the control exists, so that the control
    // can find it while it is being created. A null pointer stands for a container without a
    // browser.
    com::SetContainerPageUrl(m_host.m_hWnd, pageUrl.empty() ? nullptr : pageUrl.c_str());
    ASSERT_TRUE(m_ctrl.CreateControl(AULA_PROGID, "Aula", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480),
                                     &m_host, kCtrlId));
    IDispatch* dispatch = nullptr;
    // The reference gained here is not released, because the Driver made in the next line takes it
    // over.
    ASSERT_EQ(S_OK, m_ctrl.GetControlUnknown()->QueryInterface(IID_IDispatch, (void**)&dispatch));
    m_driver = std::make_unique<Driver>(dispatch);
  }
  CWnd* Explorer() { return m_ctrl.GetDlgItem(CWndDicomImageExplorer::kViewerId); }
  // What the viewer was asked, one line each.
  static std::vector<std::string> RecordOf(HWND explorer) {
    // The vector starts filled with zeros and its size goes along in wParam, so the reply can be
    // read as a terminated string. An empty record gives no lines at all.
    std::vector<char> buffer(1 << 16);
    ::SendMessage(explorer, CWndDicomImageExplorer::kRecordMessage, buffer.size(), (LPARAM)buffer.data());
    std::vector<std::string> lines;
    std::string text = buffer.data();
    // The record is split at its line ends, and the loop relies on the last line being ended as
    // well. The line end itself is left out of the stored line.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  std::vector<std::string> Record() { return RecordOf(Explorer()->m_hWnd); }
  // The lines added since the last call.
  std::vector<std::string> NewLines() {
    std::vector<std::string> all = Record();
    // The viewer's record keeps growing, so the lines already handed out are skipped. The smaller
    // of the two numbers keeps the start inside the list should the record ever be shorter than
    // before.
    std::vector<std::string> fresh(all.begin() + std::min(m_seen, all.size()), all.end());
    m_seen = all.size();
    return fresh;
  }
  Driver& D() { return *m_driver; }

  CHost m_host;
  CWnd m_ctrl;
  std::unique_ptr<Driver> m_driver;
  // Number of record lines that NewLines has already returned. It belongs to one viewer; tests
  // with several controls use RecordOf instead.
  size_t m_seen = 0;
};

using Lines = std::vector<std::string>;

// ---- identity and registration ----

TEST_F(AulaCtrlTest, RegisteredWithItsIdentityAndSafety) {
  CreateInHost();
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"AULA.AulaCtrl.1", &clsid));
  EXPECT_TRUE(clsid == CLSID_AulaCtrl);
  CString progId;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_AulaPropPage, &progId));
  EXPECT_EQ(std::string(progId.GetString()), AULA_PROPPAGE_PROGID);
  // The registry of these tests is a text file in the scratch folder, so the entries can be
  // checked by searching it for the display names.
  const std::string registry = suitetest::ReadFile(Scratch() / "registry.reg");
  EXPECT_NE(registry.find("Aula Control"), std::string::npos);
  EXPECT_NE(registry.find("Aula Property Page"), std::string::npos);

  IOleObject* object = nullptr;
  ASSERT_EQ(S_OK, m_ctrl.GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object));
  DWORD status = 0;
  EXPECT_EQ(S_OK, object->GetMiscStatus(1, &status));
  EXPECT_EQ(status, 0x20191u);
  object->Release();

  IObjectSafety* safety = nullptr;
  ASSERT_EQ(S_OK, m_ctrl.GetControlUnknown()->QueryInterface(IID_IObjectSafety, (void**)&safety));
  DWORD supported = 0, enabled = 0;
  // The interface asked for decides the answer: both options are supported each time, but the
  // scripting interface has option 1 enabled and the persistence interface option 2.
  EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 1u);
  // A missing result pointer is reported as an error and not written through.
  EXPECT_EQ(E_POINTER, safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled));
  EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IPersistStreamInit, &supported, &enabled));
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 2u);
  // The control does implement IOleObject, but it makes no statement about it here, so the answer
  // is that the interface is not covered.
  EXPECT_EQ(E_NOINTERFACE, safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled));
  // A change is accepted when it names no option or just the one enabled for that interface.
  // Option 2 on IDispatch fails, and so does 3, because it contains 2.
  EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IPersistStreamInit, 2, 2));
  EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, 0, 0));
  EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1));
  EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IDispatch, 2, 2));
  EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 3));
  safety->Release();

  // Its viewer: the only child, with the main grid inside.
  CWnd* explorer = Explorer();
  ASSERT_NE(explorer, nullptr);
  char name[64] = {0};
  ::GetWindowText(explorer->m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "DicomViewer");
  EXPECT_EQ(::GetParent(explorer->m_hWnd), m_ctrl.m_hWnd);
  CWnd* grid = explorer->GetDlgItem(CWndDicomImageExplorer::kMainGridId);
  ASSERT_NE(grid, nullptr);
  ::GetWindowText(grid->m_hWnd, name, sizeof name);
  EXPECT_STREQ(name, "ImageBoxMain");
  CRect client;
  explorer->GetClientRect(&client);
  // The viewer covers the whole client area, whose size comes from the 640 by 480 rectangle given
  // to CreateControl.
  EXPECT_EQ(client, CRect(0, 0, 640, 480));
  // A new viewer follows: registered as mirroring sources, mode 4.
  EXPECT_EQ(Record(), Lines({"SetMode 4"}));
}

TEST_F(AulaCtrlTest, RegistersIntoAScratchRegistryAndFailsOnAReadOnlyOne) {
  HMODULE library = LoadLibrary(AULA_LIBRARY);
  ASSERT_NE(library, nullptr);
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  auto unreg = (DllRegisterServerFn)GetProcAddress(library, "DllUnregisterServer");
  ASSERT_TRUE(reg && unreg);
  const std::string scratch = Scratch() / "second.reg";
  const std::string usual = Scratch() / "registry.reg";
  // An ASSERT leaves the test function at once, so the variable is put back by a destructor.
  // Otherwise later tests would look for the control in the wrong registry file.
  struct RestoreRegistry {
    std::string path;
    ~RestoreRegistry() { setenv("SUITE_REGISTRY_FILE", path.c_str(), 1); }
  } restore{usual};

  setenv("SUITE_REGISTRY_FILE", scratch.c_str(), 1);
  EXPECT_EQ(reg(), S_OK);
  std::string written = suitetest::ReadFile(scratch);
  EXPECT_NE(written.find("AULA.AulaCtrl.1"), std::string::npos);
  EXPECT_NE(written.find("AULA.AulaPropPage.1"), std::string::npos);
  EXPECT_NE(written.find("{757B727C-0BB2-4254-AEFD-235D6C28A7BA}"), std::string::npos);
  // Removing the entries is checked in the same file that was just seen to contain them, so their
  // absence afterwards is the work of DllUnregisterServer.
  EXPECT_EQ(unreg(), S_OK);
  written = suitetest::ReadFile(scratch);
  EXPECT_EQ(written.find("AULA.AulaCtrl.1"), std::string::npos);

  // procfs takes no new files, whoever asks: only the class entries can fail here.
  setenv("SUITE_REGISTRY_FILE", "/proc/aula-registry.reg", 1);
  EXPECT_EQ(reg(), (HRESULT)0x80040201);
}

// ---- creation with a page and without ----

TEST_F(AulaCtrlTest, WithAPageAddressFilesComeFromThePageFolder) {
  CreateInHost("http://127.0.0.1:8080/edu/lesson/page.htm");
  // Takes the lines written during creation out of the way, so the comparison below sees just what
  // the calls cause.
  NewLines();
  EXPECT_TRUE(D().AddFile("img/1.dcm"));
  EXPECT_TRUE(D().AddFile("\\img\\2.dcm"));
  EXPECT_TRUE(D().AddFile("http://other/3.dcm"));
  EXPECT_TRUE(D().StartOpen());
  // Adding files leaves no line; the work happens in StartOpen. The number after OpenFileList is
  // the count of files. Relative names got the page's folder in front, with "\" turned into "/",
  // and the complete address stayed as it was.
  EXPECT_EQ(NewLines(), Lines({"SetToolLevel 2", "grid SetShowPatientInfo 0", "SetMode 1",
                               "OpenFileList 3 [] [] http://127.0.0.1:8080/edu/lesson/img/1.dcm "
                               "http://127.0.0.1:8080/edu/lesson/img/2.dcm http://other/3.dcm",
                               "HideExamButtons"}));
  // The list was used up.
  EXPECT_FALSE(D().StartOpen());
}

TEST_F(AulaCtrlTest, WithoutAPageFilesComeFromTheHostFolder) {
  CreateInHost();
  NewLines();
  char program[1024] = {0};
  GetModuleFileName(nullptr, program, sizeof program);
  std::string folder = program;
  // The path of the test program uses "/", so the folder ends before the last one. The control
  // adds its part with "\", which is why the expected name below mixes both.
  folder = folder.substr(0, folder.rfind('/'));
  EXPECT_TRUE(D().AddFile("img/1.dcm"));
  EXPECT_TRUE(D().AddFile("D:\\cases\\2.dcm"));
  EXPECT_TRUE(D().StartOpen());
  const Lines lines = NewLines();
  // The number of lines is asserted first because the next line reads index 3. The other lines are
  // those of the test with a page.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "OpenFileList 2 [] [] " + folder + "\\img\\1.dcm D:\\cases\\2.dcm");
}

// ---- every member before and after the viewer exists ----

// The control made by its class, its members called while it has no window yet, then put into
// the host window.
class Unplaced {
 public:
  explicit Unplaced(HWND host) : m_host(host) {
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AulaCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     (void**)&dispatch));
    // Two references are needed: the driver takes over the one from CoCreateInstance, and the one
    // added here keeps the object alive until the destructor has closed it.
    m_object = dispatch;
    m_object->AddRef();
    m_driver = std::make_unique<Driver>(dispatch);
  }
  ~Unplaced() {
    // The driver's reference goes first, then the object is closed while m_object still holds it,
    // and the last reference is released at the end.
    m_driver.reset();
    IOleObject* object = nullptr;
    if (SUCCEEDED(m_object->QueryInterface(IID_IOleObject, (void**)&object))) {
      object->Close(0);
      object->Release();
    }
    m_object->Release();
  }
  Driver& D() { return *m_driver; }
  // Creates the window, as a container does when the page shows the control.
  HWND Place() {
    IOleObject* object = nullptr;
    EXPECT_EQ(S_OK, m_object->QueryInterface(IID_IOleObject, (void**)&object));
    const RECT rect{0, 0, 320, 240};
    // In-place activation is the step that creates the window, here inside the host at 320 by 240.
    // Up to this call the control has neither a window nor a viewer, which is the state the tests
    // with pending requests need.
    EXPECT_EQ(S_OK, object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, m_host, &rect));
    IOleWindow* window = nullptr;
    HWND hwnd = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IOleWindow, (void**)&window));
    // The handle is asked of the control, since no CWnd was attached to it that could supply one.
    window->GetWindow(&hwnd);
    window->Release();
    object->Release();
    return hwnd;
  }

 private:
  HWND m_host;
  IDispatch* m_object = nullptr;
  std::unique_ptr<Driver> m_driver;
};

// Does what the fixture's Explorer does, but from a bare window handle, as Unplaced has no CWnd
// for its control.
HWND ExplorerOf(HWND control) { return ::GetDlgItem(control, CWndDicomImageExplorer::kViewerId); }

TEST_F(AulaCtrlTest, EveryMemberBeforeTheViewerExists) {
  // The package is written first, so the refusal of StartOperation below is due to the missing
  // viewer and not to a missing file.
  const std::string info = WritePackage("before");
  Unplaced control(m_host.m_hWnd);
  Driver& d = control.D();
  EXPECT_EQ(d.Long(11), 13);  // GetVersion
  // Without a viewer both closing members answer 1; the end of this test shows 0 for the same
  // calls once the viewer exists.
  EXPECT_EQ(d.Long(32), 1);   // CloseCurrentExam
  EXPECT_EQ(d.Long(33), 1);   // CloseAllExam
  // RunCommand answers 0 with and without a viewer, so its result does not tell whether the
  // command was carried out.
  EXPECT_EQ(d.RunCommand(5002), 0);
  EXPECT_EQ(d.LongOf(31, VTS_BSTR, "patient"), 0);  // NewPatient
  // FALSE has two reasons in this test: here the list is empty and there is nothing to open,
  // further down a file was added and the request waits for the viewer.
  EXPECT_FALSE(d.StartOpen()) << "an empty list";
  // These two requests are answered with FALSE but remembered. StartOpen below joins them, so
  // three are waiting when the window is created.
  EXPECT_FALSE(d.StartOperation(info, 1));
  EXPECT_FALSE(d.NewEducation("lesson-before", "desc"));
  EXPECT_FALSE(d.Bool(10, VTS_NONE));   // UploadEducation
  EXPECT_EQ(d.Text(35, VTS_NONE), "");  // GetUploadFile
  EXPECT_EQ(d.DownFile("C:\\local.zip", 0), 1);
  EXPECT_FALSE(d.OperationIn(0x1234, 8));
  EXPECT_EQ(d.SetServer("<r><Other/></r>"), -2);
  // There is no page and SetServer has named no server, so the address is refused with an empty
  // text.
  EXPECT_EQ(d.RunURL("http://127.0.0.1:1/x"), "");
  // The members without result do nothing harmful without a viewer.
  d.Call(7, VTS_NONE);  // StopOperation
  d.OperationInString("AAAA0004");
  d.Call(12, VTS_NONE);                           // FullScreen
  d.Call(13, VTS_BSTR, "/etc/passwd");            // UploadFile
  d.Call(18, VTS_NONE);                           // DrawVisible
  d.Call(19, VTS_NONE);                           // EraseallOverlay
  d.Call(21, VTS_I2, (short)5);                   // SetOpMode
  d.Call(22, VTS_I4, 0L);                         // SetOverLayMode
  d.Call(23, VTS_I4, 3L);                         // SetOverLayShape
  d.Call(24, VTS_I2 VTS_I2, (short)1, (short)2);  // SetWindowMode
  d.Call(25, VTS_I4 VTS_I4, 400L, 40L);           // SetWinLevel
  d.Call(27, VTS_BOOL, FALSE);                    // ShowPanelLeft
  d.Call(28, VTS_BOOL, FALSE);                    // ShowPanelMid
  d.Call(29, VTS_BOOL, FALSE);                    // ShowImagebar
  d.Call(30, VTS_I2, (short)1);                   // SetShowPatientInfo
  d.Call(36, VTS_I4, 0L);                         // SetLive
  // Properties keep their values.
  d.SetBool(1, TRUE);
  EXPECT_TRUE(d.GetBool(1));
  d.SetBool(3, TRUE);
  EXPECT_TRUE(d.GetBool(3));
  d.SetBool(4, TRUE);
  EXPECT_TRUE(d.GetBool(4));
  // The file is not loaded yet. The property keeps the path, and the LoadWLValues line checked
  // below shows that it is used when the viewer is created.
  d.SetText(2, "C:\\presets\\WLValues.dat");
  EXPECT_EQ(d.GetText(2), "C:\\presets\\WLValues.dat");
  EXPECT_TRUE(d.AddFile("a.dcm"));
  EXPECT_FALSE(d.StartOpen()) << "kept for the viewer";

  // The viewer comes: the presets, then the first pending request that applies (StartOpen).
  const HWND hwnd = control.Place();
  ASSERT_NE(hwnd, nullptr);
  // This record starts with the viewer's creation, so it holds what was kept from the calls made
  // before and in which order it was applied.
  const Lines lines = RecordOf(ExplorerOf(hwnd));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "NewPatient [patient]") << "the explorer object takes the name before its window";
  EXPECT_EQ(lines[1], "SetMode 4");
  EXPECT_EQ(lines[2], "LoadWLValues [C:\\presets\\WLValues.dat]");
  // The level 1 set by SetShowPatientInfo before there was a viewer is applied a single time. The
  // grid gets its own form of it: 1 for the levels 0 and 1, and 0 for level 2.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SetToolLevel 1"), 1) << "the patient information level";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "grid SetShowPatientInfo 1"), lines.end());
  // This is the line StartOpen finishes with, so being the last one shows that no other request
  // ran after it.
  EXPECT_EQ(lines.back(), "HideExamButtons");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("OpenPackage"), std::string::npos) << "StartOperation and NewEducation stay pending";
  }
  // NewEducation creates its folder as part of the request, so the missing folder shows that no
  // part of it was carried out early.
  EXPECT_FALSE(fs::exists(WorkFolder() + "/lesson-before"));
  // Afterwards the members work on the viewer.
  Driver& after = control.D();
  // The same object now answers 0 where it answered 1 before it had a window.
  EXPECT_EQ(after.Long(32), 0);
  EXPECT_EQ(after.Long(33), 0);
  EXPECT_EQ(after.Long(11), 13);
}

TEST_F(AulaCtrlTest, PendingRequestsRunTheFirstThatApplies) {
  const std::string info = WritePackage("pending");
  struct Case {
    const char* name;
    bool open, operation, education;
    std::string last;  // the last line the viewer recorded
  };
  // Each row drops the request that won in the row before. The last line tells which one ran:
  // HideExamButtons ends StartOpen, OpenPackage with mode 3 is StartOperation of type 1, and
  // OpenLocalFiles ends NewEducation. With nothing pending, the new viewer's SetMode 4 stays the
  // last line.
  const Case cases[] = {
      {"StartOpen first", true, true, true, "HideExamButtons"},
      {"then StartOperation", false, true, true, "OpenPackage " + info + " 3 1"},
      {"then NewEducation", false, false, true, "OpenLocalFiles"},
      {"nothing pending", false, false, false, "SetMode 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new control for each row, because requests and file lists left over in an old one would
    // decide the next case.
    Unplaced control(m_host.m_hWnd);
    Driver& d = control.D();
    if (c.open) {
      EXPECT_TRUE(d.AddFile("x.dcm"));
      EXPECT_FALSE(d.StartOpen());
    }
    if (c.operation) {
      EXPECT_FALSE(d.StartOperation(info, 1));
    }
    if (c.education) {
      EXPECT_FALSE(d.NewEducation("pending-lesson", "desc"));
    }
    const Lines lines = RecordOf(ExplorerOf(control.Place()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
    // Searching backwards from position 0 can match only at the start of a line, so this counts
    // the lines that begin with OpenPackage.
    const size_t packages = std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("OpenPackage", 0) == 0; });
    EXPECT_LE(packages, 1u) << "only one request ran";
  }
}

TEST_F(AulaCtrlTest, EveryMemberAfterTheViewerExists) {
  CreateInHost();
  NewLines();
  Driver& d = D();
  // call checks the member's own result, and lines is all that the viewer may record because of
  // it; an empty list demands that the viewer was not touched.
  struct Case {
    const char* name;
    std::function<void()> call;
    Lines lines;
  };
  // The rows share one control and depend on their order. DrawVisible switches between 0 and 1,
  // and the second NewPatient is silent because the name is already set. RecalcLayout gives left,
  // middle and image bar: hiding one after the other goes from 0 1 1 over 0 0 1 to 0 0 0, and
  // showing the image bar again gives 0 0 1. Commands that the control does not pass on return 0
  // like the others and leave no line.
  const Case cases[] = {
      {"RunCommand 5002",
       [&] { EXPECT_EQ(d.RunCommand(5002), 0); },
       {"grid RunCommand 5002 -1", "RefreshToolPanel"}},
      {"RunCommand 5012",
       [&] { EXPECT_EQ(d.RunCommand(5012), 0); },
       {"grid RunCommand 5012 -1", "RefreshToolPanel"}},
      {"RunCommand 5112",
       [&] { EXPECT_EQ(d.RunCommand(5112), 0); },
       {"grid RunCommand 5112 -1", "RefreshToolPanel"}},
      {"RunCommand 5013", [&] { EXPECT_EQ(d.RunCommand(5013), 0); }, {}},
      {"RunCommand 5099", [&] { EXPECT_EQ(d.RunCommand(5099), 0); }, {}},
      {"RunCommand 1003", [&] { EXPECT_EQ(d.RunCommand(1003), 0); }, {}},
      {"EraseallOverlay", [&] { d.Call(19, VTS_NONE); }, {"grid RunCommand 5101 -1", "RefreshToolPanel"}},
      {"DrawVisible", [&] { d.Call(18, VTS_NONE); }, {"SetInfoVisible 0"}},
      {"DrawVisible again", [&] { d.Call(18, VTS_NONE); }, {"SetInfoVisible 1"}},
      {"SetOpMode", [&] { d.Call(21, VTS_I2, (short)5); }, {"grid SetOpMode 5"}},
      {"SetOverLayMode", [&] { d.Call(22, VTS_I4, 3L); }, {"grid SetOverLayMode 3"}},
      {"SetOverLayShape", [&] { d.Call(23, VTS_I4, 7L); }, {"grid SetOverLayShape 7"}},
      {"SetWindowMode", [&] { d.Call(24, VTS_I2 VTS_I2, (short)2, (short)3); }, {"SelectLayout [2×3]"}},
      {"SetWinLevel", [&] { d.Call(25, VTS_I4 VTS_I4, 1500L, -600L); }, {"grid SetWinLevel 4 1500 -600"}},
      {"ShowPanelLeft", [&] { d.Call(27, VTS_BOOL, FALSE); }, {"RecalcLayout 0 1 1"}},
      {"ShowPanelMid", [&] { d.Call(28, VTS_BOOL, FALSE); }, {"RecalcLayout 0 0 1"}},
      {"ShowImagebar", [&] { d.Call(29, VTS_BOOL, FALSE); }, {"RecalcLayout 0 0 0"}},
      {"ShowImagebar back", [&] { d.Call(29, VTS_BOOL, TRUE); }, {"RecalcLayout 0 0 1"}},
      {"SetShowPatientInfo 2",
       [&] { d.Call(30, VTS_I2, (short)2); },
       {"SetToolLevel 2", "grid SetShowPatientInfo 0"}},
      {"SetShowPatientInfo 0",
       [&] { d.Call(30, VTS_I2, (short)0); },
       {"SetToolLevel 0", "grid SetShowPatientInfo 1"}},
      {"NewPatient", [&] { EXPECT_EQ(d.LongOf(31, VTS_BSTR, "张三"), 0); }, {"NewPatient [张三]"}},
      {"NewPatient unchanged", [&] { EXPECT_EQ(d.LongOf(31, VTS_BSTR, "张三"), 0); }, {}},
      {"CloseCurrentExam", [&] { EXPECT_EQ(d.Long(32), 0); }, {"CloseExam []"}},
      {"CloseAllExam", [&] { EXPECT_EQ(d.Long(33), 0); }, {"CloseAllExams"}},
      {"StopOperation", [&] { d.Call(7, VTS_NONE); }, {"CloseAllExams"}},
      {"WLValueFileName", [&] { d.SetText(2, "/srv/WLValues.dat"); }, {"LoadWLValues [/srv/WLValues.dat]"}},
      {"GetVersion", [&] { EXPECT_EQ(d.Long(11), 13); }, {}},
      {"UploadEducation", [&] { EXPECT_FALSE(d.Bool(10, VTS_NONE)); }, {}},
      {"UploadFile", [&] { d.Call(13, VTS_BSTR, "/etc/passwd"); }, {}},
      {"GetUploadFile", [&] { EXPECT_EQ(d.Text(35, VTS_NONE), ""); }, {}},
      {"SetLive", [&] { d.Call(36, VTS_I4, 0L); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    // NewLines also moves the mark forward, so it has to be called once for every row, even where
    // no line is expected.
    EXPECT_EQ(NewLines(), c.lines);
  }
  EXPECT_TRUE(m_host.events.empty()) << "a following viewer sends nothing";
}

TEST_F(AulaCtrlTest, StartOperationOpensTeachingOrFollowing) {
  const std::string info = WritePackage("teach");
  CreateInHost();
  NewLines();
  EXPECT_TRUE(D().StartOperation(info, 1));
  // Type 1 opens the package in mode 3 and type 2 below in mode 4. The open exams are closed
  // before the mode changes, and the package comes last.
  EXPECT_EQ(NewLines(),
            Lines({"SetToolLevel 0", "CloseAllExams", "SetMode 3", "OpenPackage " + info + " 3 1"}));
  EXPECT_TRUE(D().StartOperation(info, 2));
  EXPECT_EQ(NewLines(),
            Lines({"SetToolLevel 0", "CloseAllExams", "SetMode 4", "OpenPackage " + info + " 4 1"}));
  const std::string broken = WorkFolder() + "/broken/Info.xml";
  fs::create_directories(WorkFolder() + "/broken");
  // The description is well-formed XML but has no FilePath, so the control cannot tell which
  // folder the package belongs to.
  suitetest::WriteFile(broken, "<Info><UploadInfo PatientName='no folder'/></Info>");
  EXPECT_FALSE(D().StartOperation(broken, 1));
  EXPECT_FALSE(D().StartOperation(WorkFolder() + "/missing/Info.xml", 1));
}

TEST_F(AulaCtrlTest, NewEducationMakesOnePlainFolderOfTheWorkFolder) {
  CreateInHost();
  NewLines();
  EXPECT_TRUE(D().NewEducation("胸部CT", "肺结节"));
  // The control turns a name into its form on disk, so the test has to send its own text through
  // the same NameToDisk before it looks for the folder.
  const std::string info = WorkFolder() + "/" + base::NameToDisk("胸部CT") + "/Info.xml";
  ASSERT_TRUE(fs::exists(info));
  const std::string xml = suitetest::ReadFile(info);
  EXPECT_NE(xml.find("<Info>"), std::string::npos);
  // The description file is UTF-8, as every XML file the suite writes.
  EXPECT_NE(xml.find("FilePath=\"" + base::NameToDisk("胸部CT") + "\""), std::string::npos) << xml;
  // The second argument of NewEducation, the description, ends up in the PatientName attribute.
  EXPECT_NE(xml.find("PatientName=\"" + base::NameToDisk("肺结节") + "\""), std::string::npos) << xml;
  const Lines lines = NewLines();
  // A fixed number of lines makes the indexes below valid and rules out further steps. A new
  // lesson is opened in mode 0.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "SetMode 0");
  EXPECT_EQ(lines[3], "OpenLocalFiles");

  // These names contain a separator, a parent step or nothing at all, so none of them is a plain
  // folder name.
  for (const char* name : {"../outside", "a/b", "C:\\temp", "..", "", "sub\\..\\..\\x"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, so that exactly one message box must come from this call.
    ui::test::ResetModal();
    EXPECT_FALSE(D().NewEducation(name, "desc"));
    const auto boxes = ui::test::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text.GetString()), "创建目录失败!");
    EXPECT_TRUE(NewLines().empty());
  }
  // From the work folder tmp/Aula, the name "../outside" would lead to tmp/outside; this looks at
  // that very place.
  EXPECT_FALSE(fs::exists(Scratch() / "tmp/outside"));
}

// ---- operations out and in ----

TEST_F(AulaCtrlTest, OperationsLeaveAsEventsAndComeBackAsReplays) {
  const std::string info = WritePackage("mirror");
  CreateInHost();
  D().SetBool(1, TRUE);                      // IsOperationOutString
  ASSERT_TRUE(D().StartOperation(info, 1));  // teaching: sending and replaying on
  NewLines();
  // The command runs in this viewer and leaves as an operation at the same time.
  EXPECT_EQ(D().RunCommand(5004), 0);
  // One command gives two events because the text form was switched on: the buffer with its token
  // first, then the text.
  ASSERT_EQ(m_host.events.size(), 2u);
  const Event out = m_host.events[0], text = m_host.events[1];
  EXPECT_EQ(out.id, 1);
  EXPECT_EQ(text.id, 2);
  // id, ticks, source, code and the command: 4 + 4 * 5 bytes, Base64 and four digits.
  EXPECT_EQ(out.length, 24);
  EXPECT_EQ(text.text.size(), 32u + 4u);
  EXPECT_EQ(text.text.substr(text.text.size() - 4), "0024");
  // A command run here ends with -1 and refreshes the tool panel. The replays below end with 0 and
  // leave the panel alone, so the record tells the two apart.
  EXPECT_EQ(NewLines(), Lines({"grid RunCommand 5004 -1", "RefreshToolPanel"}));

  // The text of one page replayed in another replays the command, and nothing goes out again.
  m_host.events.clear();
  // This control plays both pages: it sent the text and now receives it. Had the replay been sent
  // on, two mirroring pages would pass one command back and forth without end.
  D().OperationInString(text.text);
  EXPECT_EQ(NewLines(), Lines({"grid RunCommand 5004 0"}));
  EXPECT_TRUE(m_host.events.empty());
  // The buffer form with the token the event gave; another token reads nothing.
  EXPECT_TRUE(D().OperationIn(out.buffer, out.length));
  EXPECT_EQ(NewLines(), Lines({"grid RunCommand 5004 0"}));
  EXPECT_FALSE(D().OperationIn(0x5a5a5a, out.length));
  EXPECT_FALSE(D().OperationIn(0, out.length));
  // The allowed lengths run from 4 to 10240, and these two calls lie just outside at either end.
  EXPECT_FALSE(D().OperationIn(out.buffer, 10241));
  EXPECT_FALSE(D().OperationIn(out.buffer, 3));
  EXPECT_TRUE(D().OperationIn(out.buffer, 4)) << "an id without elements replays nothing";
  EXPECT_TRUE(NewLines().empty());
  EXPECT_TRUE(m_host.events.empty());

  // Replay off: the text is taken and nothing happens.
  D().Call(7, VTS_NONE);  // StopOperation
  // StopOperation itself leaves a line about closing the exams, which has to be taken away before
  // the silence is checked.
  NewLines();
  D().OperationInString(text.text);
  // The result stays TRUE with replaying off, so it says that the buffer was readable and not that
  // something happened.
  EXPECT_TRUE(D().OperationIn(out.buffer, out.length));
  EXPECT_TRUE(NewLines().empty());
}

TEST_F(AulaCtrlTest, OnlyTeachingSendsAndTextOnlyOnRequest) {
  const std::string info = WritePackage("modes");
  CreateInHost();
  // Following (type 2): nothing goes out.
  ASSERT_TRUE(D().StartOperation(info, 2));
  D().RunCommand(5002);
  EXPECT_TRUE(m_host.events.empty());
  // Files from the page (mode 1) send, without the text form unless asked.
  D().AddFile("a.dcm");
  // Opening the page's files changes the mode from following to 1, and with it the control begins
  // to send.
  ASSERT_TRUE(D().StartOpen());
  D().RunCommand(5002);
  ASSERT_EQ(m_host.events.size(), 1u);
  EXPECT_EQ(m_host.events[0].id, 1);
  D().SetBool(1, TRUE);
  D().RunCommand(5003);
  // The counts add up over the test: one buffer event from the first command, then a buffer and a
  // text from the second, so the text is at index 2.
  ASSERT_EQ(m_host.events.size(), 3u);
  EXPECT_EQ(m_host.events[2].id, 2);
}

// ---- addresses ----

class AulaAddressTest : public AulaCtrlTest {
 protected:
  // The base class comes first; the folders and servers are members and already exist by then, so
  // the port can be written into the files.
  void SetUp() override {
    AulaCtrlTest::SetUp();
    fs::create_directories(page / "edu");
    fs::create_directories(otherFolder / "share");
    // The description lies on the page's server but names the other one, so reading it opens the
    // way to an origin that was refused before.
    page.Write("edu/server.xml", "<cfg><Server IPAddr='127.0.0.1' ShareName='share' WebPort='" +
                                     std::to_string(other.Port()) + "'/></cfg>");
    page.Write("edu/noserver.xml", "<cfg><Other/></cfg>");
    page.Write("edu/plain.txt", "no xml here");
    page.Write("edu/hello.txt", "hello from the page");
    // Longer than the 40960 bytes that RunURL gives back, to show where its answer is cut.
    page.Write("edu/big.txt", std::string(50000, 'b'));
    page.Write("edu/WLValues.dat", "[CT]\n肺窗 1500 -600\n");
    otherFolder.Write("share/hello.txt", "hello from the server");
    // A valid description at an address that may not be fetched: if the control did ask for it,
    // SetServer would succeed instead of failing.
    otherFolder.Write("server.xml", "<cfg><Server IPAddr='10.9.9.9'/></cfg>");
  }
  // The page itself is never written, because its address is all the control needs: it supplies
  // the origin and the folder for relative names.
  std::string PageUrl() { return pageServer.Url("/edu/page.htm"); }

  suitetest::TempFolder page{"aula-page"};
  suitetest::TempFolder otherFolder{"aula-other"};
  // Each server is given the path of its folder, so the folders have to be declared before the
  // servers.
  suitetest::FileHttpServer pageServer{page.path()};
  suitetest::FileHttpServer other{otherFolder.path()};
};

TEST_F(AulaAddressTest, SetServerTable) {
  CreateInHost(PageUrl());
  struct Case {
    const char* name;
    std::string argument;
    long result;
  };
  // The order matters: the row with the other origin must come before those that read server.xml,
  // since that file names the other server. A relative name is completed with the page's folder,
  // here /edu, even though a server has been named by then. The results are 0 for a server found,
  // -2 for XML without one and -1 for everything else.
  const Case cases[] = {
      {"XML text without Server", "<cfg><Other/></cfg>", -2},
      {"XML text without WebPort", "<cfg><Server IPAddr='10.1.1.1' ShareName='x'/></cfg>", 0},
      {"another origin", other.Url("/server.xml"), -1},
      {"not http", "file:///etc/hostname", -1},
      {"an address beside the page", "server.xml", 0},
      {"an address of the page's origin", pageServer.Url("/edu/server.xml"), 0},
      {"no Server", "noserver.xml", -2},
      {"no XML", "plain.txt", -1},
      {"missing", "missing.xml", -1},
      {"text that is no XML nor an address", "<<<", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(D().SetServer(c.argument), c.result);
  }
  // Counted over all rows, so it also shows that naming a server does not contact it.
  EXPECT_EQ(other.Requests(), 0) << "another origin is not asked before SetServer names it";
}

TEST_F(AulaAddressTest, RunURLFetchesFromThePageOrTheNamedServerOnly) {
  CreateInHost(PageUrl());
  EXPECT_EQ(D().RunURL(pageServer.Url("/edu/hello.txt")), "hello from the page");
  // The answer is cut at 40960 of the file's 50000 bytes, without any sign of it in the result.
  EXPECT_EQ(D().RunURL(pageServer.Url("/edu/big.txt")).size(), 40960u);
  EXPECT_EQ(D().RunURL(other.Url("/share/hello.txt")), "");
  // An empty text could also come from a failed request; the counter shows that the control
  // refused before it asked.
  EXPECT_EQ(other.Requests(), 0);
  EXPECT_EQ(D().RunURL("file:///etc/hostname"), "");
  // Unlike SetServer, RunURL does not complete a relative name, although the file lies beside the
  // page.
  EXPECT_EQ(D().RunURL("hello.txt"), "");
  // Once SetServer names the other server, its addresses may be fetched.
  ASSERT_EQ(D().SetServer("server.xml"), 0);
  EXPECT_EQ(D().RunURL(other.Url("/share/hello.txt")), "hello from the server");
}

TEST_F(AulaAddressTest, WithoutAPageOnlyTheNamedServer) {
  CreateInHost();
  // The same address is accepted when a page of that origin holds the control. Without a page it
  // belongs to no known origin and is refused unasked.
  EXPECT_EQ(D().SetServer(pageServer.Url("/edu/server.xml")), -1);
  EXPECT_EQ(D().RunURL(pageServer.Url("/edu/hello.txt")), "");
  EXPECT_EQ(pageServer.Requests(), 0);
  // A description given as text needs no fetch, so it is the way to name a first server when there
  // is no page.
  ASSERT_EQ(D().SetServer("<cfg><Server IPAddr='127.0.0.1' ShareName='edu' WebPort='" +
                          std::to_string(pageServer.Port()) + "'/></cfg>"),
            0);
  EXPECT_EQ(D().RunURL(pageServer.Url("/edu/hello.txt")), "hello from the page");
  // A relative address is completed with the named server.
  EXPECT_EQ(D().SetServer("server.xml"), 0);
}

TEST_F(AulaAddressTest, PresetsAreFetchedFromThePageOnly) {
  CreateInHost(PageUrl());
  NewLines();
  D().SetText(2, pageServer.Url("/edu/WLValues.dat"));
  // The property no longer holds the address that was set but the path of the downloaded copy, and
  // that is also what the viewer is told to load.
  const std::string local = D().GetText(2);
  ASSERT_FALSE(local.empty());
  // The control may use "\" in its paths, so they are brought to one form before the start is
  // compared.
  EXPECT_EQ(Slashed(local).rfind(WorkFolder() + "/", 0), 0u) << local;
  EXPECT_EQ(suitetest::ReadFile(base::MapPath(local.c_str())), "[CT]\n肺窗 1500 -600\n");
  EXPECT_EQ(NewLines(), Lines({"LoadWLValues [" + local + "]"}));
  // Fetched anew: a changed file on the server replaces the copy.
  page.Write("edu/WLValues.dat", "[MR]\n");
  D().SetText(2, pageServer.Url("/edu/WLValues.dat"));
  // The path is read anew from the property, and the new content proves that an existing copy is
  // not simply used again.
  EXPECT_EQ(suitetest::ReadFile(base::MapPath(D().GetText(2).c_str())), "[MR]\n");
  // Another origin: an empty property, nothing asked.
  D().SetText(2, other.Url("/share/hello.txt"));
  // A refused address clears the property, so the path of the earlier copy is not left behind as
  // if it belonged to the new address.
  EXPECT_EQ(D().GetText(2), "");
  EXPECT_EQ(other.Requests(), 0);
}

TEST_F(AulaAddressTest, DownFileQueuesOrChecks) {
  page.Write("edu/pack.bin.dat", "data");
  CreateInHost(PageUrl());
  EXPECT_EQ(D().DownFile("C:\\pack.zip", 1), 1) << "not http: nothing done";
  const std::string url = pageServer.Url("/edu/pack.bin.dat");
  // With 0 as its second argument the member just reports whether the file is there: 0 before the
  // download and 1 after it.
  EXPECT_EQ(D().DownFile(url, 0), 0) << "never downloaded";
  EXPECT_EQ(D().DownFile(url, 1), 1);
  // The file is read straight after the call, so it must be complete by the time DownFile returns.
  EXPECT_EQ(suitetest::ReadFile(WorkFolder() + "/pack.bin.dat"), "data");
  EXPECT_EQ(D().DownFile(url, 0), 1);
  EXPECT_TRUE(m_host.events.empty());
}

TEST_F(AulaAddressTest, StartOperationFromAnAddressOpensTheUnpackedPackage) {
  const std::string zip = page / "edu/lesson7.zip";
  // The archive is built by a shell command, so the machine that runs the test needs python3. The
  // backslashes are for two readers: one layer is taken by C++, the other by the shell's double
  // quotes.
  const std::string made = "cd '" + page.path() +
                           "/edu' && python3 -c \"import zipfile; z=zipfile.ZipFile('lesson7.zip','w');" +
                           " z.writestr('Info.xml', '<Info><UploadInfo PatientName=\\\"x\\\" "
                           "FilePath=\\\"lesson7\\\"/></Info>');" +
                           " z.close()\"";
  ASSERT_EQ(std::system(made.c_str()), 0);
  CreateInHost(PageUrl());
  NewLines();
  // The file on the server is called lesson7.zip, so a request with the letters as given here
  // would miss it.
  EXPECT_TRUE(D().StartOperation(pageServer.Url("/edu/Lesson7.ZIP"), 1)) << "the address is lower-cased";
  const Lines lines = NewLines();
  ASSERT_FALSE(lines.empty());
  // The archive was unpacked into a folder of its own name in the work folder and opened like a
  // local package of type 1, in mode 3.
  EXPECT_EQ(Slashed(lines.back()), "OpenPackage " + WorkFolder() + "/lesson7/info.xml 3 1");
}

// ---- full screen and keys ----

TEST_F(AulaCtrlTest, FullScreenDetachesTheViewerAndEscBringsItBack) {
  CreateInHost();
  CWnd* explorer = Explorer();
  ASSERT_NE(explorer, nullptr);
  // The handle is kept because Explorer looks among the control's children, where the viewer is
  // not found while it is detached.
  const HWND viewer = explorer->m_hWnd;
  // What must hold each time the viewer is back: it is a child again, without the frame and the
  // topmost flag of the full screen, and covers the control exactly.
  auto inControl = [&] {
    EXPECT_EQ(::GetParent(viewer), m_ctrl.m_hWnd);
    const DWORD style = (DWORD)::GetWindowLong(viewer, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
    EXPECT_FALSE((DWORD)::GetWindowLong(viewer, GWL_EXSTYLE) & WS_EX_TOPMOST);
    CRect rect;
    ::GetWindowRect(viewer, &rect);
    // The window's rectangle is in screen coordinates; only relative to the control can it be
    // compared with 0, 0 and the control's size.
    m_ctrl.ScreenToClient(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.Width(), 640);
    EXPECT_EQ(rect.Height(), 480);
  };
  auto fullScreen = [&] {
    // A detached viewer has no parent and has lost the child style; both must change together, as
    // a child window without a parent could not stand on its own.
    EXPECT_EQ(::GetParent(viewer), nullptr);
    const DWORD style = (DWORD)::GetWindowLong(viewer, GWL_STYLE);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU),
              DWORD(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
    EXPECT_TRUE((DWORD)::GetWindowLong(viewer, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::IsZoomed(viewer));
    // The focus stays with the control although another window covers the screen, and that is how
    // Esc reaches the control in the next step.
    EXPECT_EQ(::GetFocus(), m_ctrl.m_hWnd);
  };
  D().Call(12, VTS_NONE);
  fullScreen();
  // Esc while the control has the focus.
  ui::test::KeyPress(VK_ESCAPE);
  // The key press is worked off by the message loop, so the viewer's place can be checked only
  // after the messages have been pumped.
  ui::test::PumpMessages();
  inControl();
  // The full-screen window's close asks the control to take it back; the window stays.
  D().Call(12, VTS_NONE);
  fullScreen();
  ::SendMessage(viewer, WM_CLOSE, 0, 0);
  // Closing must not destroy the viewer, because the control goes on using the same window;
  // inControl would otherwise test a dead handle.
  ASSERT_TRUE(::IsWindow(viewer));
  inControl();
  // The control's own message, both ways.
  ::SendMessage(m_ctrl.m_hWnd, 0x734, 0, 1);
  // lParam chooses the direction: the 1 just sent detaches the viewer, and the 0 sent next takes
  // it back.
  fullScreen();
  ::SendMessage(m_ctrl.m_hWnd, 0x734, 0, 0);
  inControl();
}

TEST_F(AulaCtrlTest, PagingAndArrowKeysGoToTheViewer) {
  CreateInHost();
  NewLines();
  // The keys go to the window with the focus, so this tests that the control passes them on and
  // not that the viewer receives them directly.
  m_ctrl.SetFocus();
  for (UINT vk : {VK_PRIOR, VK_NEXT, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) ui::test::KeyPress(vk);
  // A key outside the passed set, which must leave no line in the record.
  ui::test::KeyPress('A');
  ui::test::PumpMessages();
  // The lines give the key codes in the order pressed: 33 and 34 for paging, 37 to 40 for the
  // arrows.
  EXPECT_EQ(NewLines(), Lines({"key 33", "key 34", "key 37", "key 38", "key 39", "key 40"}));
}

}  // namespace
