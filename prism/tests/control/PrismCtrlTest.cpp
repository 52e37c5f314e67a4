// The viewer control created by its ProgID in a host window of this program and driven through
// its dispatch ids as a page drives it, with its events reaching the host's event sink map.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/Library.h>
#include <base/Profile.h>
#include <base/Registry.h>
#include <base/Path.h>
#include <gdi/Gdi.h>

#include <gtest/gtest.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <chrono>
#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "../../control/PrismIds.h"
#include <testing/ControlLibrary.h>
#include "../StatusLogWatch.h"

namespace {

const UINT kCtrlId = 1032;

struct ToolBoxClick {
  long id;
  std::string param;
};

class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnToolBoxClick(long id, LPCTSTR param) { clicks.push_back({id, param}); }
  std::vector<ToolBoxClick> clicks;
};

BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 1, OnToolBoxClick, VTS_I4 VTS_BSTR)
END_EVENTSINK_MAP()

// One folder for the whole program: the registry, the temporary folder (run log, caches) and
// the Windows folder, set before the control's library loads.
suitetest::TempFolder& Scratch() {
  static suitetest::TempFolder folder("prism-ctrl");
  return folder;
}

class PrismCtrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadAndRegisterControl(Scratch().path(), PRISM_LIBRARY);
    if (HasFatalFailure()) return;
    studies = Scratch() / "served/ct";
    ASSERT_EQ(0, std::system((std::string(MAKE_TEST_STUDY) + " " + studies + " 3").c_str()));
  }
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 640, 480), nullptr, 0));
    ASSERT_TRUE(m_ctrl.CreateControl(PRISM_PROGID, "Prism", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480),
                                     &m_host, kCtrlId));
  }
  void TearDown() override {
    m_host.DestroyWindow();
    CoUninitialize();
  }
  long Open(const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  long SetServer(const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(6, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  std::string Detail(long index) {
    CString text = "unset";
    m_ctrl.InvokeHelper(23, DISPATCH_METHOD, VT_BSTR, &text, (const BYTE*)VTS_I4, index);
    return text.GetString();
  }
  long DoFuns(const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(10, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  long Close(long index) {
    long result = -99;
    m_ctrl.InvokeHelper(8, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_I4, index);
    return result;
  }
  void SetBaseUrl(const std::string& url) {
    m_ctrl.InvokeHelper(26, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_BSTR, url.c_str());
  }
  static std::string RunLog() { return suitetest::ReadFile(Scratch() / "tmp/Optic/Run.log"); }
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string LocalStudy(const std::string& detail) {
    return "<r><Study Type='4' StudyDetail='" + detail + "' LocalDir='" + studies + "'/></r>";
  }

  static std::string studies;
  CHost m_host;
  CWnd m_ctrl;
};
std::string PrismCtrlTest::studies;

TEST_F(PrismCtrlTest, RegisteredByItsProgIdWithItsSafetyAndStatus) {
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"PRISM.PrismCtrl.1", &clsid));
  EXPECT_TRUE(clsid == CLSID_PrismCtrl);
  EXPECT_EQ(::GetParent(m_ctrl.m_hWnd), m_host.m_hWnd);
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(S_OK, m_ctrl.GetControlUnknown()->QueryInterface(IID_IObjectSafety, (void**)&safety));
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled));
  EXPECT_EQ(3u, supported);
  EXPECT_EQ(1u, enabled);
  EXPECT_EQ(E_POINTER, safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled));
  EXPECT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1));
  EXPECT_EQ(E_FAIL, safety->SetInterfaceSafetyOptions(IID_IDispatch, 2, 2));
  safety->Release();
  IOleObject* object = nullptr;
  ASSERT_EQ(S_OK, m_ctrl.GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object));
  DWORD status = 0;
  EXPECT_EQ(S_OK, object->GetMiscStatus(1, &status));
  EXPECT_EQ(0x20191u, status);
  object->Release();
  // The library's version record, its dots removed.
  long version = -1;
  m_ctrl.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I4, &version, (const BYTE*)VTS_NONE);
  CString digits = SUITE_PROJECT_VERSION;
  digits.Remove('.');
  EXPECT_EQ(atol(digits), version);
  EXPECT_GT(version, 0);
}

// A container's toolbox shows the control by the bitmap registered with it: the library's
// bitmap 1, 16 by 15 pixels.
TEST_F(PrismCtrlTest, RegisteredWithItsToolboxBitmap) {
  CString library;
  int id = 0;
  ASSERT_TRUE(com::RegisteredToolboxBitmap(CLSID_PrismCtrl, library, id));
  EXPECT_STREQ(PRISM_LIBRARY, library);
  EXPECT_EQ(1, id);
  HBITMAP bitmap = com::LoadToolboxBitmap(CLSID_PrismCtrl);
  BITMAP info{};
  ASSERT_TRUE(bitmap && GetObject(bitmap, sizeof info, &info));
  EXPECT_EQ(CSize(16, 15), CSize(info.bmWidth, info.bmHeight));
  DeleteObject(bitmap);
}

TEST_F(PrismCtrlTest, OpenTakesXmlUrlsAndPackages) {
  // A package name needs an HTTP address.
  EXPECT_EQ(0, Open("study.ZIP"));
  EXPECT_EQ(0, Open("\\\\srv\\s\\study.vqz"));
  EXPECT_EQ("", Detail(-1)) << "no study shown";
  // The parameter itself; the frame shows the new study.
  ASSERT_EQ(1, Open(LocalStudy("K1|E1")));
  EXPECT_EQ("K1|E1", Detail(0));
  EXPECT_TRUE(PumpUntil([this] { return Detail(-1) == "K1|E1"; }));
  // A parameter fetched from the page's base.
  ASSERT_TRUE(suitetest::WriteFile(Scratch() / "served/open.xml", LocalStudy("K2|E2")));
  suitetest::FileHttpServer server(Scratch() / "served");
  EXPECT_EQ(0, Open("open.xml")) << "no base: the bare name fails";
  SetBaseUrl(server.Url(""));
  ASSERT_EQ(1, Open("open.xml"));
  EXPECT_EQ("K2|E2", Detail(1));
  EXPECT_EQ(0, Open("missing.xml"));
  EXPECT_EQ("", Detail(7));
  // A package from the server, unpacked and opened.
  const std::string zip = Scratch() / "served/pkg.zip";
  ASSERT_EQ(0, std::system(("cd " + studies + " && python3 -c \"import zipfile,glob; z=zipfile.ZipFile('" +
                            zip + "','w'); [z.write(f,f) for f in glob.glob('*.dcm')]; z.close()\"")
                               .c_str()));
  EXPECT_EQ(1, Open(server.Url("/pkg.zip")));
  EXPECT_TRUE(PumpUntil([] { return RunLog().find("CPrismCtrl::OpenLocalFolder") != std::string::npos; }));
  EXPECT_NE(std::string::npos, RunLog().find("\\pkg=1")) << RunLog();
  // Close: an index beyond the store, then every study.
  EXPECT_EQ(0, Close(99));
  EXPECT_EQ("K1|E1", Detail(0));
  EXPECT_EQ(0, Close(-1));
  EXPECT_EQ("", Detail(0));
}

TEST_F(PrismCtrlTest, SetServerReadsTheServerDescription) {
  EXPECT_EQ(0, SetServer("<r><Server IPAddr='127.0.0.1' ShareName='pkgs' User='u'/></r>"));
  EXPECT_EQ(-2, SetServer("<r><Other/></r>"));
  EXPECT_EQ(-1, SetServer("http://127.0.0.1:1/none.xml"));
  ASSERT_TRUE(
      suitetest::WriteFile(Scratch() / "served/server.xml", "<r><Server IPAddr='h' WebPort='81'/></r>"));
  suitetest::FileHttpServer server(Scratch() / "served");
  SetBaseUrl(server.Url(""));
  EXPECT_EQ(0, SetServer("server.xml"));
  EXPECT_EQ(-1, SetServer("absent.xml"));
}

TEST_F(PrismCtrlTest, TurnServerLineOfTheFlashSettings) {
  long result = -9;
  m_ctrl.InvokeHelper(15, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), "10.0.0.9", 1935L);
  EXPECT_EQ(0, result);
  m_ctrl.InvokeHelper(15, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), "10.0.0.9", 0L);
  EXPECT_EQ(1, result);
  const std::string file = Scratch() / "windows/system32/Macromed/Flash/mms.cfg";
  EXPECT_EQ("RTMFPTURNProxy=10.0.0.9\r\n", suitetest::ReadFile(file)) << file;
  m_ctrl.InvokeHelper(15, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), "10.0.0.9", 0L);
  EXPECT_EQ(0, result) << "unchanged";
  ASSERT_TRUE(suitetest::WriteFile(file, "A=1\nrtmfpturnproxy=old\r\nB\n"));
  m_ctrl.InvokeHelper(15, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), "10.0.0.7", 0L);
  EXPECT_EQ(1, result);
  EXPECT_EQ("A=1\r\nrtmfpturnproxy=10.0.0.7\r\nB\r\n", suitetest::ReadFile(file));
}

TEST_F(PrismCtrlTest, TheFrameIsItsChildAndHostFunctionsFireEvents) {
  HWND frame = ::GetDlgItem(m_ctrl.m_hWnd, 9000);
  ASSERT_NE(nullptr, frame);
  char name[32] = {0};
  ::GetWindowText(frame, name, sizeof name);
  EXPECT_STREQ("VqMainFrame", name);
  EXPECT_NE(std::string::npos, RunLog().find("CPrismCtrl::OnCreate End PreWnd:"));
  // Built-in 1 with a parameter, an empty item, an unknown host function: in order, one event.
  EXPECT_EQ(0, DoFuns("1,1;;999,abc"));
  ASSERT_EQ(1u, m_host.clicks.size());
  EXPECT_EQ(999, m_host.clicks[0].id);
  EXPECT_EQ("abc", m_host.clicks[0].param);
  // A named window command runs without an event; without its rest it is an event.
  m_host.clicks.clear();
  DoFuns("141,FindWindow,no such window anywhere");
  EXPECT_TRUE(m_host.clicks.empty());
  DoFuns("141,FindWindow");
  ASSERT_EQ(1u, m_host.clicks.size());
  EXPECT_EQ(141, m_host.clicks[0].id);
  EXPECT_EQ("FindWindow", m_host.clicks[0].param);
  // Report book saving with empty parameters is an event; with a study number alone none.
  m_host.clicks.clear();
  DoFuns("117");
  DoFuns("117,12345");
  ASSERT_EQ(1u, m_host.clicks.size());
  EXPECT_EQ(117, m_host.clicks[0].id);
}

TEST_F(PrismCtrlTest, CleanUpRunsOnceAndDoFunsNeedsTheFrame) {
  const size_t before = RunLog().size();
  long result = -9;
  m_ctrl.InvokeHelper(7, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
  EXPECT_EQ(0, result);
  m_ctrl.InvokeHelper(7, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
  const std::string log = RunLog().substr(before);
  size_t count = 0;
  for (size_t at = log.find("CPrismCtrl::CleanUp() "); at != std::string::npos;
       at = log.find("CPrismCtrl::CleanUp() ", at + 1))
    ++count;
  EXPECT_EQ(1u, count);
  EXPECT_LT(log.find("CleanUp:m_storeManager.RemoveNetManager"), log.find("CleanUp:CVqCmd::WaitClosePipe"));
  m_ctrl.InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
  EXPECT_EQ(0, DoFuns("999,abc"));
  EXPECT_TRUE(m_host.clicks.empty()) << "the frame went with the clean-up";
  EXPECT_EQ(nullptr, ::GetDlgItem(m_ctrl.m_hWnd, 9000));
}

}  // namespace

namespace {

// The outside viewer command: the configured 3D workstation with every open study's folder as
// one argument, else the RadiAnt viewer with the shown image's folder; the stand-in records what
// it was given.
TEST_F(PrismCtrlTest, OutsideViewerGetsTheStudyFoldersAsOneArgument) {
  const std::string log = Scratch() / "outside.log";
  setenv("OUTSIDE_LOG", log.c_str(), 1);
  unsetenv("OUTSIDE_TITLE");
  const std::string program = Scratch() / "Work Station/RAV3U.exe";
  std::filesystem::create_directories(Scratch() / "Work Station");
  std::filesystem::copy_file(OUTSIDE_PROGRAM, program, std::filesystem::copy_options::overwrite_existing);
  const std::string config = std::filesystem::path(PRISM_LIBRARY).parent_path() / "VqConfig.ini";
  auto waitForEnd = [&] {
    return PumpUntil([&] {
      return std::filesystem::exists(log) && suitetest::ReadFile(log).find("end\n") != std::string::npos;
    });
  };

  ASSERT_EQ(1, Open(LocalStudy("K1|E1")));
  ASSERT_TRUE(PumpUntil([this] { return Detail(-1) == "K1|E1"; }));
  WritePrivateProfileString("Config", "RAV3UPath", program.c_str(), config.c_str());
  m_host.clicks.clear();
  DoFuns("120,x");
  WritePrivateProfileString("Config", "RAV3UPath", nullptr, config.c_str());
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ("arg " + studies + "\nend\n", suitetest::ReadFile(log));
  ASSERT_EQ(1u, m_host.clicks.size()) << "the workstation branch answers 0: an event";
  EXPECT_EQ(120, m_host.clicks[0].id);

  // RadiAnt from the registry: started, so no event.
  std::filesystem::remove(log);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyEx(HKEY_CLASSES_ROOT, "Applications\\RadiAntViewer.exe\\shell\\open\\command", 0,
                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string command = "\"" + program + "\" \"%1\"";
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueEx(key, "", 0, REG_SZ, (const BYTE*)command.c_str(), DWORD(command.size() + 1)));
  RegCloseKey(key);
  m_host.clicks.clear();
  DoFuns("120");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ("arg " + studies + "\nend\n", suitetest::ReadFile(log));
  EXPECT_TRUE(m_host.clicks.empty());
  RegDeleteTree(HKEY_CLASSES_ROOT, "Applications\\RadiAntViewer.exe");
  unsetenv("OUTSIDE_LOG");
}

// The 3D command without the ClearCanvas workstation builds the reconstruction under the status
// window over the control: its line is there while it works, and the window is gone after.
TEST_F(PrismCtrlTest, ReconstructionRunsUnderTheStatusLine) {
  ASSERT_EQ(1, Open(LocalStudy("K3|E3")));
  ASSERT_TRUE(PumpUntil([this] { return Detail(-1) == "K3|E3"; }));
  CString title;
  m_ctrl.GetWindowText(title);

  prismtest::StatusLogWatch watch(::testing::TempDir() + "prism-3d-status.png");
  // A series still downloading refuses with a tip and no window: try again until it is there.
  ASSERT_TRUE(PumpUntil([&] {
    watch.Arm();
    DoFuns("113");
    ui::PumpPendingMessages();
    return !watch.seen.empty();
  }));
  ASSERT_EQ(1u, watch.seen.size());
  EXPECT_EQ(title.GetString(), watch.seen[0].title);
  EXPECT_EQ("正在努力计算三维图像数据，请您稍等。。。\r\n", watch.seen[0].text);
  EXPECT_TRUE(watch.seen[0].topmost);
  EXPECT_TRUE(watch.seen[0].pictured);
  EXPECT_TRUE(prismtest::StatusLogWatch::StatusWindows().empty()) << "closed once the study is built";
}

// Fusion: the program stands in at its install folder; no fusion series is chosen, so the
// parameters hold the patient section only and the program is not started.
TEST_F(PrismCtrlTest, FusionParametersAreWrittenUnderTheStatusLine) {
  ASSERT_EQ(1, Open(LocalStudy("K5|E5")));
  ASSERT_TRUE(PumpUntil([this] { return Detail(-1) == "K5|E5"; }));
  CString title;
  m_ctrl.GetWindowText(title);
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = oldConfig ? oldConfig : "";
  const std::string appData = Scratch() / "appdata";
  std::filesystem::create_directories(appData + "/MERGO.x64.KQ");
  std::filesystem::copy_file(OUTSIDE_PROGRAM, appData + "/MERGO.x64.KQ/MergoStation.exe",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string log = Scratch() / "fusion.log";
  std::filesystem::remove(log);
  setenv("OUTSIDE_LOG", log.c_str(), 1);
  setenv("XDG_CONFIG_HOME", appData.c_str(), 1);
  prismtest::StatusLogWatch fusion;
  m_host.clicks.clear();
  fusion.Arm();
  DoFuns("121");
  ui::PumpPendingMessages();
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  unsetenv("OUTSIDE_LOG");
  ASSERT_EQ(1u, fusion.seen.size()) << (m_host.clicks.empty() ? 0 : m_host.clicks[0].id);
  EXPECT_EQ(title.GetString(), fusion.seen[0].title);
  EXPECT_EQ("正在生成启动参数，请您稍等。。。\r\n", fusion.seen[0].text);
  EXPECT_TRUE(prismtest::StatusLogWatch::StatusWindows().empty());
  // Settings reach their file when the program goes idle; the test reads the file now.
  ASSERT_TRUE(base::FlushProfileWrites());
  const std::string param = suitetest::ReadFile(appData + "/MERGO.x64.KQ/param.ini");
  EXPECT_NE(std::string::npos, param.find("[TPatRecord]")) << param;
  EXPECT_NE(std::string::npos, param.find("iSerCount=0")) << param;
  EXPECT_EQ(std::string::npos, param.find("[0]")) << param;
  ASSERT_EQ(1u, m_host.clicks.size()) << "nothing started: an event";
  EXPECT_EQ(121, m_host.clicks[0].id);
  EXPECT_FALSE(std::filesystem::exists(log));
}

// Opening studies shows the engine's lines in the status window over the control while it
// works; the window is gone when the call returns.
TEST_F(PrismCtrlTest, OpeningShowsItsLinesInTheStatusWindow) {
  CString title;
  m_ctrl.GetWindowText(title);
  prismtest::StatusLogWatch watch;
  watch.Arm();
  ASSERT_EQ(1, Open("<r><Study Type='4' DisplayName='Zhang CT' StudyDetail='K4|E4' LocalDir='" + studies +
                    "'/></r>"));
  ASSERT_EQ(1u, watch.seen.size());
  EXPECT_EQ(title.GetString(), watch.seen[0].title);
  EXPECT_EQ("正在打开检查 Zhang CT\r\n", watch.seen[0].text);
  EXPECT_TRUE(watch.seen[0].topmost);
  EXPECT_TRUE(prismtest::StatusLogWatch::StatusWindows().empty());
}

}  // namespace
