// The broadcast control created by its ProgID in a host window of this program, driven through
// its dispatch ids as a page drives it, on the recording engine (SUITE_BEACON_ENCODER=record):
// the status texts of each set-up, the failure table, the page's own origin and the user's
// consent, SavePath, the publishing texts and the downloads, against loopback HTTP servers.
#include <com/ControlContainer.h>
#include <com/DispatchDriver.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/Path.h>
#include <base/Registry.h>
#include <base/FileSystem.h>

#include <gtest/gtest.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <testing/ControlLibrary.h>
#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "../control/BeaconIds.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Ties the control made in CreateInHost to the event map of CHost; with two different ids no
// status text would arrive.
const UINT kCtrlId = 1050;

// Plays the page that holds the control and collects its status events in the order they fire.
class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnEncodeStatus(LPCTSTR text) {
    // Stored before the callback runs, so a callback that reads the size of statuses already
    // counts the text it was called for.
    statuses.push_back(text);
    if (onStatus) onStatus(statuses.back());
  }
  Lines statuses;
  std::function<void(const std::string&)> onStatus;
};

// Event 1 carries a single string; VTS_BSTR has to agree with the parameter of OnEncodeStatus.
BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 1, OnEncodeStatus, VTS_BSTR)
END_EVENTSINK_MAP()

suitetest::TempFolder& Scratch() {
  // Made on first use and shared by all tests of this program; it lives until the program ends,
  // after the last control has used it.
  static suitetest::TempFolder folder("beacon-ctrl");
  return folder;
}
std::string RecordFile() { return Scratch() / "record.txt"; }
// The control's temporary folder as its texts name it.
std::string TempText() {
  char temp[MAX_PATH] = {0};
  GetTempPath(sizeof temp, temp);
  // Trailing separators are cut just as StoredArchivePath cuts them, so a test can append
  // "\class1.wmv" and get the exact stored text.
  std::string text = temp;
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

// Calls the control as a script would, by dispatch id and a string of parameter types.
// InvokeHelper reads its variable arguments by that string, so types and arguments must agree in
// number, order and kind.
class Driver {
 public:
  // TRUE hands the reference over: the driver releases the interface when it goes, and the caller
  // must not release it as well.
  explicit Driver(IDispatch* dispatch) { m_driver.AttachDispatch(dispatch, TRUE); }
  template <class... A>
  long Long(DISPID id, const char* params, A... args) {
    // A start value that no test expects, so a call that never writes its result cannot pass for
    // an answer.
    long result = -99;
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)params, args...);
    return result;
  }
  template <class... A>
  BOOL Bool(DISPID id, const char* params, A... args) {
    // Neither TRUE nor FALSE, so an untouched result fails a comparison with either one.
    BOOL result = 77;
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_BOOL, &result, (const BYTE*)params, args...);
    return result;
  }
  template <class... A>
  std::string Text(DISPID id, const char* params, A... args) {
    CString result = "unset";
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_BSTR, &result, (const BYTE*)params, args...);
    return result.GetString();
  }
  template <class... A>
  void Call(DISPID id, const char* params, A... args) {
    m_driver.InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)params, args...);
  }
  void SetSavePath(const std::string& value) { m_driver.SetProperty(1, VT_BSTR, value.c_str()); }
  std::string SavePath() {
    CString value = "unset";
    m_driver.GetProperty(1, VT_BSTR, &value);
    return value.GetString();
  }
  BOOL StartEncoder() { return Bool(2, VTS_NONE); }
  BOOL SetMediaProfilePath(const std::string& path) { return Bool(3, VTS_BSTR, path.c_str()); }
  void StopEncoder() { Call(4, VTS_NONE); }
  BOOL SendScript(const std::string& type, const std::string& text) {
    return Bool(5, VTS_BSTR VTS_BSTR, type.c_str(), text.c_str());
  }
  std::string GetOutURL() { return Text(6, VTS_NONE); }
  std::string RunURL(const std::string& url) { return Text(8, VTS_BSTR, url.c_str()); }
  long SetMMSServer(const char* name, const char* node, const char* uid, const char* pwd, const char* tmpl,
                    BOOL autoDel) {
    return Long(9, VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BOOL, name, node, uid, pwd, tmpl,
                autoDel);
  }
  long SetMMSServerString(const std::string& text) { return Long(10, VTS_BSTR, text.c_str()); }
  std::string VideoDeviceName(short index) { return Text(12, VTS_I2, index); }
  void SetVideoDeviceName(const std::string& name) { Call(16, VTS_BSTR, name.c_str()); }
  void SetAudioDeviceName(const std::string& name) { Call(15, VTS_BSTR, name.c_str()); }

 private:
  COleDispatchDriver m_driver;
};

// Gives each test a fresh host window, an empty record and no configured failures. A test calls
// CreateInHost itself, because the page address and the failures have to be in place before the
// control is made.
class BeaconCtrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set for the whole suite before the library is loaded, since CreateEncoderEngine reads it
    // each time it makes an engine.
    setenv("SUITE_BEACON_ENCODER", "record", 1);
    LoadAndRegisterControl(Scratch().path(), BEACON_LIBRARY);
  }
  void SetUp() override {
    setenv("SUITE_BEACON_RECORD", RecordFile().c_str(), 1);
    // A test may leave its last failure in the environment, so it is cleared before the next one.
    unsetenv("SUITE_BEACON_FAIL");
    fs::remove(RecordFile());
    // CoInitialize returns S_FALSE when COM is already running on the thread, so this also catches
    // a test that did not balance its CoUninitialize.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    ui::test::ResetModal();
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 640, 480), nullptr, 0));
  }
  void TearDown() override {
    // The driver goes first, so that its interface is released while the control's window and COM
    // still exist.
    m_driver.reset();
    m_host.DestroyWindow();
    CoUninitialize();
  }
  // Can be called several times in one test: the old driver and window are gone before the new
  // control is made under the same id. An empty pageUrl stands for a host without a page.
  void CreateInHost(const std::string& pageUrl = std::string()) {
    m_driver.reset();
    if (m_ctrl->m_hWnd) m_ctrl->DestroyWindow();
    m_ctrl = std::make_unique<CWnd>();
    // Set on the host before the control is created, so the control finds its page from the start.
    com::SetContainerPageUrl(m_host.m_hWnd, pageUrl.empty() ? nullptr : pageUrl.c_str());
    ASSERT_TRUE(m_ctrl->CreateControl(BEACON_PROGID, "Beacon", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240),
                                      &m_host, kCtrlId));
    IDispatch* dispatch = nullptr;
    // The reference gained here passes to the Driver made below.
    ASSERT_EQ(S_OK, m_ctrl->GetControlUnknown()->QueryInterface(IID_IDispatch, (void**)&dispatch));
    m_driver = std::make_unique<Driver>(dispatch);
  }
  // Copies the texts only, so that a test can compare the boxes with one Lines value.
  Lines Boxes() {
    Lines texts;
    for (const auto& box : ui::test::ShownMessageBoxes()) texts.push_back(box.text.GetString());
    return texts;
  }
  // Reads the file anew on each call, so a test can look at the record at several points of its
  // run.
  Lines Record() {
    Lines lines;
    std::string text = suitetest::ReadFile(RecordFile());
    for (size_t at = 0; at < text.size();) {
      // CRecordingEngine::Call ends every line with a newline, and this loop relies on that to
      // close the last one.
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  Driver& D() { return *m_driver; }

  CHost m_host;
  std::unique_ptr<CWnd> m_ctrl = std::make_unique<CWnd>();
  std::unique_ptr<Driver> m_driver;
};

// The texts of a whole start on the screen with a archive and publishing.
Lines FullStartTexts(const std::string& archive) {
  // A step gives its announcement and then a success text, except the final start, which has only
  // the announcement: 21 texts in all. EachFailingStepReportsTwiceAndStops cuts this list by count
  // and other tests use fixed indexes, so a new text shifts their numbers.
  return {"初始化服务...",
          "成功!\r\n",
          "设置视频源 ",
          "[ScreenCap://ScreenCapture1]",
          "成功!\r\n",
          "设置音频源 ",
          "[Device://Default_Audio_Device]",
          "成功!\r\n",
          "设置Script源",
          "成功!\r\n",
          "设置视频属性,Bitrate(500k) Size(800X600) ",
          "成功!\r\n",
          "保存到文件: " + archive + " ",
          "成功!\r\n",
          "广播端口:0 ",
          "成功!\r\n",
          "发布点:http://127.0.0.1:8081/live",
          "成功!\r\n",
          "设置预览窗体",
          "成功!\r\n",
          "启动服务... "};
}

TEST_F(BeaconCtrlTest, RegisteredWithItsIdentity) {
  CreateInHost();
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"BEACON.BeaconCtrl.1", &clsid));
  EXPECT_TRUE(clsid == CLSID_BeaconCtrl);
  CString progId;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_BeaconPropPage, &progId));
  EXPECT_EQ(std::string(progId.GetString()), BEACON_PROPPAGE_PROGID);
  IOleObject* object = nullptr;
  // QueryInterface adds a reference, which the Release further down gives back.
  ASSERT_EQ(S_OK, m_ctrl->GetControlUnknown()->QueryInterface(IID_IOleObject, (void**)&object));
  DWORD status = 0;
  EXPECT_EQ(S_OK, object->GetMiscStatus(1, &status));
  EXPECT_EQ(status, 0x20191u);
  object->Release();
  EXPECT_EQ(D().Long(7, VTS_NONE), 5);
}

TEST_F(BeaconCtrlTest, FullStartOnTheScreenReportsEveryStep) {
  CreateInHost();
  D().SetVideoDeviceName("电脑屏幕");
  D().SetSavePath("Class1");
  // The name is expected in lowercase and with the extension added, as StoredArchivePath makes it
  // from "Class1".
  const std::string archive = TempText() + "\\class1.wmv";
  EXPECT_EQ(D().SavePath(), archive);
  EXPECT_EQ(D().SetMMSServerString("name=127.0.0.1:8081;node=live;uid=admin;pwd=pw"), 1);
  ASSERT_TRUE(D().StartEncoder());
  EXPECT_EQ(m_host.statuses, FullStartTexts(archive));
  EXPECT_TRUE(Boxes().empty());
  // The address in front depends on the machine's interfaces, so only the text from the last colon
  // on is compared. The start asks for port 0, and the recording engine answers with its chosen
  // port.
  EXPECT_EQ(D().GetOutURL().substr(D().GetOutURL().rfind(':')), ":8088");
  EXPECT_TRUE(D().SendScript("TEXT", "slide 2"));

  const Lines record = Record();
  auto has = [&](const std::string& line) {
    return std::find(record.begin(), record.end(), line) != record.end();
  };
  // The number is the source type as the recording engine writes it: 1 is audio, 2 video and 4
  // script.
  EXPECT_TRUE(has("SetSourceInput 2 ScreenCap://ScreenCapture1"));
  EXPECT_TRUE(has("SetArchiveFile " + archive));
  EXPECT_TRUE(has("SetPushServerName 127.0.0.1 http"));
  EXPECT_TRUE(has("SetPushPort 8081"));
  EXPECT_TRUE(has("SetPreview window"));
  // Being last shows that the script went out after the start and that nothing was called in
  // between.
  EXPECT_EQ(record.back(), "SendScript 0 TEXT slide 2");

  // A second start while running fires nothing; a stop releases everything.
  m_host.statuses.clear();
  EXPECT_TRUE(D().StartEncoder());
  EXPECT_TRUE(m_host.statuses.empty());
  D().StopEncoder();
  // Disconnecting the events is the last thing CMediaEncoder::Release asks of the engine before
  // dropping it.
  EXPECT_EQ(Record().back(), "DisconnectEvents");
  EXPECT_FALSE(D().SendScript("TEXT", "after"));
}

// Makes the steps of a start fail one at a time and checks that the texts before the failure still
// come, that event and box name the same step, and that nothing follows.
TEST_F(BeaconCtrlTest, EachFailingStepReportsTwiceAndStops) {
  struct Case {
    // Matched by CRecordingEngine::Call, as a whole line or its leading words. Plain "AddSource"
    // already stops at the video source, the first to be added; the numbers 1 and 4 let that one
    // pass and hit audio and script.
    const char* failing;
    const char* what;
    // SetArchiveFile, for example, has 13: six finished steps take twelve or more texts up to the
    // success of the video settings, and the thirteenth announces the file. Publishing has no row
    // because its failure does not end a start.
    size_t textsBefore;  // texts of the full start before the failure's
  } cases[] = {{"Create", "SetInit", 1},
               {"AddSource", "SetVideoSource", 4},
               {"SetSourceInput 2", "SetVideoSource", 4},
               {"AddSource 1", "SetAudioSource", 7},
               {"SetSourceInput 1", "SetAudioSource", 7},
               {"AddSource 4", "SetScriptSource", 9},
               {"SetSourceInput 4", "SetScriptSource", 9},
               {"ApplyProfile", "SetMediaProfile", 11},
               {"SetArchiveFile", "SetSaveToFile", 13},
               {"SetBroadcastPort", "SetBroadcastPort", 15},
               {"SetPreview", "SetPreviewWindow", 19},
               {"Start", "StartEncode", 21}};
  for (const Case& c : cases) {
    // Has to come before CreateInHost, because an engine reads its failures once, when it is made.
    setenv("SUITE_BEACON_FAIL", c.failing, 1);
    ui::test::ResetModal();
    m_host.statuses.clear();
    CreateInHost();
    // Works even when "Create" fails, since ListDevices enters the screen before it asks an engine
    // for devices.
    D().SetVideoDeviceName("电脑屏幕");
    D().SetSavePath("Class1");
    D().SetMMSServerString("name=127.0.0.1:8081;node=live;uid=admin;pwd=pw");
    EXPECT_FALSE(D().StartEncoder()) << c.failing;
    Lines expected = FullStartTexts(TempText() + "\\class1.wmv");
    // Keeps the announcement of the failing step as the last text, so the failure follows it
    // directly in place of the success text.
    expected.resize(c.textsBefore);
    expected.push_back(std::string("Failed to ") + c.what + "!\r\n");
    EXPECT_EQ(m_host.statuses, expected) << c.failing;
    // The box has the same words as the event, but without the exclamation mark and the line
    // break.
    EXPECT_EQ(Boxes(), Lines{std::string("Failed to ") + c.what}) << c.failing;
    // Not starting any more: a new start runs again.
    m_host.statuses.clear();
    // The failure is still configured, so this start fails as well; what counts is that it fires
    // texts again instead of returning at once.
    EXPECT_FALSE(D().StartEncoder()) << c.failing;
    EXPECT_FALSE(m_host.statuses.empty()) << c.failing;
  }
}

// Publishing is the one step whose failure is reported without a box and without ending the start.
TEST_F(BeaconCtrlTest, PublishingFailureIsReportedAndTheStartGoesOn) {
  CreateInHost();
  D().SetVideoDeviceName("电脑屏幕");
  EXPECT_EQ(D().SetMMSServer("127.0.0.1", "live", "admin", "", "", TRUE), 0);  // no password
  ASSERT_TRUE(D().StartEncoder());
  const Lines& s = m_host.statuses;
  // The refused settings were not stored, so the announcement shows neither server nor point
  // between its slashes.
  const auto at = std::find(s.begin(), s.end(), "发布点:http:///");
  ASSERT_NE(at, s.end());
  // There is a text after the announcement, because the start goes on to the preview and the final
  // step.
  EXPECT_EQ(*(at + 1), "Failed to SetPublishPoint!\r\n");
  EXPECT_EQ(s.back(), "启动服务... ");
  EXPECT_TRUE(Boxes().empty());
}

// A page can call StartEncoder from inside a status event while the outer start is still in
// progress. The inner call must return without running the steps a second time.
TEST_F(BeaconCtrlTest, NestedStartFromAStatusEventReturnsAtOnce) {
  CreateInHost();
  D().SetVideoDeviceName("电脑屏幕");
  BOOL nested = 77;
  size_t textsAtNested = 0;
  m_host.onStatus = [&](const std::string& text) {
    // The value 77 means that no nested call has been made yet, which limits it to one.
    if (text == "设置Script源" && nested == 77) {
      // CHost has stored the current text already, so this count is also the index of the next
      // text to come.
      textsAtNested = m_host.statuses.size();
      nested = D().StartEncoder();
    }
  };
  ASSERT_TRUE(D().StartEncoder());
  // The outer start resumes with the success text of the step that was interrupted.
  EXPECT_TRUE(nested);
  // The nested call fired nothing of its own.
  EXPECT_EQ(m_host.statuses[textsAtNested], "成功!\r\n");
  EXPECT_EQ(m_host.statuses.back(), "启动服务... ");
  // Exactly one initialisation shows that the steps ran once only.
  EXPECT_EQ(std::count(m_host.statuses.begin(), m_host.statuses.end(), "初始化服务..."), 1);
}

// Setting SavePath completes the path but refuses nothing; a path outside the permitted folders is
// turned down only when the encoder starts.
TEST_F(BeaconCtrlTest, SavePathRules) {
  CreateInHost();
  const std::string temp = TempText();
  struct Case {
    std::string value, stored;
    // The row with ".." begins with the text of the temporary folder but leads out of it, so a
    // comparison of prefixes alone would let it through. The empty value means no archive and
    // starts normally.
    bool starts;
  } cases[] = {{"Class1", temp + "\\class1.wmv", true},
               {"D:\\Rec\\A.WMA", "D:\\Rec\\A.WMA", false},
               {"", "", true},
               {"/tmp/x", "/tmp/x.wmv", false},
               {temp + "/../elsewhere", temp + "/../elsewhere.wmv", false},
               {temp + "/Aula/Lesson", temp + "/Aula/Lesson.wmv", true}};
  for (const Case& c : cases) {
    ui::test::ResetModal();
    m_host.statuses.clear();
    D().SetVideoDeviceName("电脑屏幕");
    D().SetSavePath(c.value);
    EXPECT_EQ(D().SavePath(), c.stored) << c.value;
    EXPECT_EQ(D().StartEncoder(), c.starts ? TRUE : FALSE) << c.value;
    if (!c.starts) {
      EXPECT_EQ(m_host.statuses.back(), "Failed to SetSaveToFile!\r\n") << c.value;
      EXPECT_EQ(Boxes(), Lines{"Failed to SetSaveToFile"}) << c.value;
    }
    // Also runs after a refused start, so that each row begins with nothing running.
    D().StopEncoder();
  }
}

TEST_F(BeaconCtrlTest, DeviceListsAndSelection) {
  CreateInHost();
  // The screen is entered before the engine's devices, so it has index 0.
  EXPECT_EQ(D().VideoDeviceName(0), "电脑屏幕");
  EXPECT_EQ(D().Long(11, VTS_NONE), 2);  // the screen and the recording engine's camera
  EXPECT_EQ(D().VideoDeviceName(1), "Test Camera");
  // An index past the end or below zero gives an empty name instead of an error.
  EXPECT_EQ(D().VideoDeviceName(2), "");
  EXPECT_EQ(D().VideoDeviceName(-1), "");
  EXPECT_EQ(D().Long(13, VTS_NONE), 1);
  EXPECT_EQ(D().Text(14, VTS_I2, (short)0), "Test Microphone");
  D().SetVideoDeviceName("Test Camera");
  D().SetAudioDeviceName("Test Microphone");
  D().SetAudioDeviceName("None Such");  // nothing changes
  ASSERT_TRUE(D().StartEncoder());
  // In the order of FullStartTexts, index 3 is the video source and index 6 the audio source. The
  // microphone there shows that the unknown name left the earlier choice alone.
  EXPECT_EQ(m_host.statuses[3], "[Device://Test Camera]");
  EXPECT_EQ(m_host.statuses[6], "[Device://Test Microphone]");
}

// Consent belongs to the origin of the page and is remembered both ways, as a refusal and as a
// permission.
TEST_F(BeaconCtrlTest, ThePageMustBeAllowedOnceToUseTheDevices) {
  CreateInHost("http://school.example:8080/live/index.html");
  D().SetVideoDeviceName("电脑屏幕");
  // Unanswered, the question takes its default: No.
  EXPECT_FALSE(D().StartEncoder());
  // The first box is the question, the second the failure that follows from its default answer.
  ASSERT_EQ(Boxes().size(), 2u);
  // The question names scheme, host and port, but the check does not ask for the path of the page.
  EXPECT_NE(Boxes()[0].find("http://school.example:8080"), std::string::npos);
  EXPECT_EQ(Boxes()[1], "Failed to SetInit");
  EXPECT_EQ(m_host.statuses, (Lines{"初始化服务...", "Failed to SetInit!\r\n"}));
  // The space after AddSource matters: AddSourceGroup opens no device and may well appear in the
  // record.
  for (const std::string& line : Record())
    EXPECT_NE(line.rfind("AddSource ", 0), 0u) << line;  // nothing opened
  // The refusal is kept: no second question.
  ui::test::ResetModal();
  EXPECT_FALSE(D().StartEncoder());
  EXPECT_EQ(Boxes(), Lines{"Failed to SetInit"});

  // Another origin, answered Yes, starts, and is not asked again.
  ui::test::ResetModal();
  CreateInHost("https://other.example/page.html");
  D().SetVideoDeviceName("电脑屏幕");
  // Given in advance, because the question comes up and is answered inside the StartEncoder call.
  ui::test::AnswerMessageBox(IDYES);
  EXPECT_TRUE(D().StartEncoder());
  D().StopEncoder();
  ui::test::ResetModal();
  // A start after a stop uses the remembered permission, so no box may appear.
  EXPECT_TRUE(D().StartEncoder());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BeaconCtrlTest, TextsAreFetchedOnlyFromThePageOrigin) {
  suitetest::TempFolder site("beacon-site");
  site.Write("mms.txt", "name=127.0.0.1:9;node=pt;uid=u;pwd=p");
  // Longer than the limit, so the size checked below shows the cut: 10000 bytes on the server,
  // 8192 returned.
  site.Write("big.txt", std::string(10000, 'x'));
  suitetest::FileHttpServer server(site.path());
  CreateInHost(server.Url("/index.html"));
  EXPECT_EQ(D().RunURL(server.Url("/big.txt")).size(), 8192u);
  // The blanks around the address are removed before it is fetched.
  EXPECT_EQ(D().SetMMSServerString("  " + server.Url("/mms.txt") + "  "), 1);
  // Not an address, so it is read as settings, and ParsePushSettings refuses a text without a
  // newline or semicolon.
  EXPECT_EQ(D().SetMMSServerString("name=only"), 0);
  // Another origin (the same server by another name) is not fetched.
  const std::string other = "http://localhost:" + std::to_string(server.Port()) + "/big.txt";
  EXPECT_EQ(D().RunURL(other), "");
  EXPECT_EQ(D().RunURL("file:///etc/passwd"), "");
  // The file holds only the letter x and would give 0 even if it were fetched. The unchanged count
  // is what proves that no request was sent.
  const int requests = server.Requests();
  EXPECT_EQ(D().SetMMSServerString(other), 0);
  EXPECT_EQ(server.Requests(), requests);
}

// Covers a download that replaces an older file, the failures with their own box texts, and the
// use of the result by a start.
TEST_F(BeaconCtrlTest, ProfileDownloads) {
  suitetest::TempFolder site("beacon-profiles");
  site.Write("live.prx", "<profile version=\"1\" name=\"Live\"/>");
  // The name looks like a profile, but the content is a web page, which LooksLikeHtmlPage
  // recognises by its tags.
  site.Write("page.prx", "<html><body>Not Found</body></html>");
  suitetest::FileHttpServer server(site.path());
  CreateInHost();
  const std::string work = TempText() + "/Aula";
  fs::create_directories(base::MapPath(work.c_str()));
  // An older file under the same name, so that the check after the download can tell a replacement
  // from a file left in place.
  suitetest::WriteFile(base::MapPath((work + "/live.prx").c_str()), "old");
  EXPECT_TRUE(D().SetMediaProfilePath(server.Url("/live.prx")));
  // Forced: the new file replaces the old one.
  EXPECT_EQ(suitetest::ReadFile(base::MapPath((work + "/live.prx").c_str())),
            "<profile version=\"1\" name=\"Live\"/>");
  EXPECT_TRUE(Boxes().empty());

  struct Case {
    // The rows are a page in place of a profile, a name without a dot, a name with backslashes and
    // "..", and a server that cannot be reached. DownloadFileName gives 2 for the middle two, and
    // both show the same text.
    std::string address, box;
  } cases[] = {
      {server.Url("/page.prx"), "URL路径不存在:" + server.Url("/page.prx")},
      {server.Url("/noext"), "网络文件路径[" + server.Url("/noext") + "]不可用"},
      {server.Url("/..\\..\\evil.prx"), "网络文件路径[" + server.Url("/..\\..\\evil.prx") + "]不可用"},
      {"http://127.0.0.1:1/x.prx", "打开服务器文件http://127.0.0.1:1/x.prx失败"}};
  for (const Case& c : cases) {
    ui::test::ResetModal();
    EXPECT_FALSE(D().SetMediaProfilePath(c.address)) << c.address;
    EXPECT_EQ(Boxes(), Lines{c.box}) << c.address;
  }
  // A rejected page may leave neither the profile nor its temporary file behind.
  EXPECT_FALSE(fs::exists(base::MapPath((work + "/page.prx").c_str())));
  EXPECT_FALSE(fs::exists(base::MapPath((work + "/page.prx.tmp").c_str())));

  // A file where the work folder belongs: the folder cannot be made.
  const std::string folderPath = base::MapPath(work.c_str());
  // The folder has to go first, since a plain file cannot take its name while it exists.
  fs::remove_all(folderPath);
  suitetest::WriteFile(folderPath, "not a folder");
  ui::test::ResetModal();
  EXPECT_FALSE(D().SetMediaProfilePath(server.Url("/live.prx")));
  EXPECT_EQ(Boxes(), Lines{"创建目录" + TempText() + "\\Aula失败"});
  // Clears the way again, so that the next download can make the folder itself.
  fs::remove(folderPath);

  // The downloaded profile is the one the start loads.
  EXPECT_TRUE(D().SetMediaProfilePath(server.Url("/live.prx")));
  D().SetVideoDeviceName("电脑屏幕");
  ASSERT_TRUE(D().StartEncoder());
  const Lines record = Record();
  // The control names the path with backslashes, while the test reaches the same file through
  // base::MapPath.
  EXPECT_NE(std::find(record.begin(), record.end(), "LoadProfileFile " + TempText() + "\\Aula\\live.prx"),
            record.end());
}

}  // namespace
