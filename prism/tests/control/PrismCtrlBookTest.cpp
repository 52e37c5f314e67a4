// The viewer control's upload package, report book and outside programs, driven as a page drives
// it: GetUploadFile's zip unzipped again, a pipe's picture file going into a new report book and to
// pyftpdlib (whose second file fails), disc burning into the Kiln stand-in and film printing
// into the Sepiar stand-in (both beside the control's library, in processes of their own).
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/NamedPipe.h>
#include <ui/Desktop.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/Jpeg.h>
#include <testing/TempFolder.h>

#include <unzip.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../control/PrismIds.h"
#include <testing/ControlLibrary.h>

namespace {

// The event map and CreateControl must use the same number, or the control's events do not reach
// the host.
const UINT kCtrlId = 1033;

// The page's part: the control's parent window, which keeps the XML of each save event in order of
// arrival, so that tests can count the events and read the last.
class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnSaveImage(LPCTSTR xml, long) { saves.push_back(xml); }
  std::vector<std::string> saves;
};

// The parameter types listed here must agree with the handler's signature, as the arguments are
// passed on by this list.
BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 4, OnSaveImage, VTS_BSTR VTS_I4)
END_EVENTSINK_MAP()

suitetest::TempFolder& Scratch() {
  // Made on first use and kept until the program ends, so the suite's set-up and its tests share
  // one folder.
  static suitetest::TempFolder folder("prism-ctrl-book");
  return folder;
}

// A file that cannot be opened gives no lines, so callers check the size before they index.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The library is registered and the study files are made once for the suite, while each test gets
// a new host window and control. The helpers call the control by dispatch number, and their
// starting values (-99, "unset") show when a call left its result untouched.
class PrismCtrlBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Windows of this test and its stand-ins only: other tests' programs may run meanwhile.
    std::filesystem::create_directories(Scratch() / "runtime");
    // This replaces the mode outright, leaving access to the owner alone whatever the umask
    // allowed.
    std::filesystem::permissions(Scratch() / "runtime", std::filesystem::perms::owner_all);
    // Set before the library loads and before it starts other programs, which inherit these
    // variables.
    setenv("SUITE_RUNTIME_DIR", (Scratch() / "runtime").c_str(), 1);
    setenv("KILN_LOG", (Scratch() / "kiln.log").c_str(), 1);
    setenv("SEPIAR_LOG", (Scratch() / "sepiar.log").c_str(), 1);
    LoadAndRegisterControl(Scratch().path(), PRISM_LIBRARY);
    // An ASSERT that fails inside a helper function leaves only that function, so the set-up has
    // to stop itself here.
    if (HasFatalFailure()) return;
    studies = Scratch() / "ct";
    ASSERT_EQ(0, std::system((std::string(MAKE_TEST_STUDY) + " " + studies + " 3").c_str()));
  }
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
    // The host must exist first, because the control is created as its child.
    ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 640, 480), nullptr, 0));
    ASSERT_TRUE(m_ctrl.CreateControl(PRISM_PROGID, "Prism", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480),
                                     &m_host, kCtrlId));
  }
  void TearDown() override {
    // The child control goes with its host, and this must happen while COM is still initialised.
    m_host.DestroyWindow();
    CoUninitialize();
    for (const char* title : {"光盘刻录", "Sepiar"}) {
      for (int i = 0; i < 10; ++i) {
        HWND wnd = ::FindWindow(nullptr, title);
        if (!wnd) break;
        ::PostMessage(wnd, WM_CLOSE, 0, 0);
        for (int j = 0; j < 200 && ::IsWindow(wnd); ++j)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  long Open(const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  long DoFuns(const std::string& text) {
    long result = -99;
    m_ctrl.InvokeHelper(10, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, text.c_str());
    return result;
  }
  std::string UploadFile() {
    // An empty string is a real answer (nothing open), so the starting text has to be something
    // else.
    CString text = "unset";
    m_ctrl.InvokeHelper(11, DISPATCH_METHOD, VT_BSTR, &text, (const BYTE*)VTS_NONE);
    return text.GetString();
  }
  long SaveResult(const std::string& xml) {
    long result = -99;
    m_ctrl.InvokeHelper(24, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), xml.c_str(), 0L);
    return result;
  }
  // Events and timers need the message loop, so a plain sleep would wait in vain. The condition is
  // tested before the clock, so one that already holds returns true at once; passing the deadline
  // gives false.
  static bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The attributes go into the element as they are, so the caller must quote and escape them.
  static std::string LocalStudy(const std::string& detail, const std::string& attributes = "") {
    return "<r><Study Type='4' StudyDetail='" + detail + "' LocalDir='" + studies + "' " + attributes +
           "/></r>";
  }
  static std::string ModuleDir() { return std::filesystem::path(PRISM_LIBRARY).parent_path().string(); }

  // Static because the suite's set-up, which runs before any fixture object exists, fills it.
  static std::string studies;
  CHost m_host;
  CWnd m_ctrl;
};
std::string PrismCtrlBookTest::studies;

TEST_F(PrismCtrlBookTest, UploadFilePacksTheOpenStudies) {
  EXPECT_EQ("", UploadFile()) << "nothing open";
  ASSERT_EQ(1, Open(LocalStudy("K1|E1")));
  const std::string package = UploadFile();
  ASSERT_NE("", package);
  const std::string mapped = std::string(base::MapPath(package.c_str()));
  unzFile zip = unzOpen64(mapped.c_str());
  ASSERT_NE(nullptr, zip) << mapped;
  std::vector<std::string> names;
  // Names are gathered in archive order, so the comparison below checks the order of the entries
  // as well as their names.
  for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
    char name[256] = {0};
    unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    names.push_back(name);
  }
  unzClose(zip);
  const std::vector<std::string> expected = {"Info.xml", "Image_1\\CT001.dcm", "Image_1\\CT002.dcm",
                                             "Image_1\\CT003.dcm"};
  EXPECT_EQ(expected, names);
  // Cutting the last four characters takes off the extension, which gives the name of an XML file
  // beside the package; none may be left behind.
  EXPECT_FALSE(std::filesystem::exists(mapped.substr(0, mapped.size() - 4) + ".xml"));
}

// A picture file named to the control through the named pipe, as the fusion program does:
// "picFile=<path>" in the last 1024 bytes of the message.
bool SendPictureThroughThePipe(const std::string& path) {
  const std::string full = "\\\\.\\pipe\\GFUEZL_WQYPVPVRY_3989G";
  HANDLE pipe = INVALID_HANDLE_VALUE;
  // The control may not have made its pipe yet, or another client may hold it, so both the wait
  // and the opening are tried up to 100 times.
  for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE; ++i) {
    if (WaitNamedPipe(full.c_str(), 5000))
      pipe = CreateFile(full.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pipe == INVALID_HANDLE_VALUE) return false;
  std::string message = "picFile=" + path;
  // Zeros fill the message up to exactly 1024 bytes; a longer path would be cut off here.
  message.resize(1024, '\0');
  DWORD written = 0;
  const bool ok =
      WriteFile(pipe, message.data(), DWORD(message.size()), &written, nullptr) && written == message.size();
  CloseHandle(pipe);
  return ok;
}

TEST_F(PrismCtrlBookTest, PipePictureGoesIntoANewBookAndToTheFileServer) {
  suitetest::PythonFtpServer ftp;
  ASSERT_TRUE(ftp.Started());
  // Where the small copies' folder must go lies a file: the server refuses the second file.
  const std::string remote = ftp.Root() + "/Web/1/BOOK";
  std::filesystem::create_directories(remote);
  suitetest::WriteFile(remote + "/Small", "in the way");
  // The server's description is XML inside an attribute of other XML, hence the escaped quotes and
  // brackets. FilePath names a file in Web/1, and the book's pictures are expected in the BOOK
  // folder beside that file.
  const std::string server = "&lt;Server IPAddr=&quot;127.0.0.1&quot; FtpPort=&quot;" +
                             std::to_string(ftp.Port()) + "&quot; User=&quot;" + ftp.User() +
                             "&quot; Pwd=&quot;" + ftp.Password() +
                             "&quot; ShareName=&quot;/&quot; FilePath=&quot;Web/1/report.pdf&quot;/&gt;";
  ASSERT_EQ(1, Open(LocalStudy("K9|E9", "FileSvr='" + server + "'")));
  // A plain grey picture: 240 by 100 pixels of three bytes, 72000 bytes in all.
  std::vector<uint8_t> rgb(240 * 100 * 3, 128);
  const std::string picture = Scratch() / "fusion.jpg";
  suitetest::WriteFile(picture, suitetest::EncodeJpeg(240, 100, rgb, 90));
  ASSERT_TRUE(SendPictureThroughThePipe(picture));
  ASSERT_TRUE(PumpUntil([&] { return !m_host.saves.empty(); })) << "DoSaveImage";
  const std::string xml = m_host.saves.back();
  EXPECT_NE(std::string::npos, xml.find("studymodal=\"BOOK\"")) << xml;
  EXPECT_NE(std::string::npos, xml.find("file_no=\"1\"")) << xml;
  // The file name is the text between this bracket and the next opening one; start + 1 skips the
  // bracket itself.
  const size_t start = xml.find(">Book_K9_");
  ASSERT_NE(std::string::npos, start) << xml;
  const std::string name = xml.substr(start + 1, xml.find('<', start) - start - 1);
  // The picture reaches the server; its small copy cannot, and the worker gives up after five tries.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(remote + "/" + name); }, 60)) << name;
  EXPECT_FALSE(std::filesystem::is_directory(remote + "/Small"));
  // Host function 117 reports the book's changes again while they are not saved.
  const size_t pointer = xml.find("Pointer=\"");
  ASSERT_NE(std::string::npos, pointer);
  // Pointer=" is nine characters long, so the value starts at pointer + 9 and runs to the next
  // quote.
  const std::string study = xml.substr(pointer + 9, xml.find('"', pointer + 9) - pointer - 9);
  DoFuns("117,0," + study);
  // No messages are pumped between the call and this check, so the event has to arrive during the
  // call itself.
  ASSERT_EQ(2u, m_host.saves.size());
  EXPECT_EQ(xml, m_host.saves.back());
  // The page's answer marks the records saved: nothing more to report.
  EXPECT_EQ(1, SaveResult(xml));
  // Text that does not parse has a result of its own, and the records marked saved just before
  // stay so, as the next call shows.
  EXPECT_EQ(-2, SaveResult("not xml"));
  DoFuns("117,0," + study);
  EXPECT_EQ(2u, m_host.saves.size());
}

TEST_F(PrismCtrlBookTest, BurnDiscFeedsKilnAndFilmPrintFeedsSepiar) {
  const std::string kit = ModuleDir() + "/VqBurn";
  ASSERT_TRUE(std::filesystem::exists(kit + "/Kiln")) << "the stand-in is built beside the control";
  // These bytes are looked for again at the start of AutoRun.exe. The file lies beside the
  // control's library, not in the scratch folder, so the test removes it itself.
  suitetest::WriteFile(kit + "/Optic.exe", "viewer bytes");
  // The 26 returns as the folder name 1A, its value in hexadecimal (16 + 10).
  ASSERT_EQ(1, Open(LocalStudy("26|E1")));
  // Queued before the call, since the call does not return while a question is open.
  ui::test::AnswerMessageBox(IDYES);
  DoFuns("107");
  const auto kiln = Lines(Scratch() / "kiln.log");
  ASSERT_GE(kiln.size(), 6u);
  EXPECT_EQ("started 光盘刻录", kiln[0]);
  // Three DICOM files of study folder 1A, the kit files and AutoRun.exe, the tool boxes, start.
  EXPECT_EQ(0u, kiln[1].rfind("8 ", 0));
  EXPECT_NE(std::string::npos, kiln[1].find("7c31415c303030315f303030305f2e64636d")) << "|1A\\0001_0000_.dcm";
  // With position 0, rfind can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(0u, kiln[kiln.size() - 2].rfind("7 ", 0)) << "the tool box folder";
  EXPECT_EQ("9 0 ", kiln.back());
  std::string autorun;
  for (const auto& line : kiln)
    if (line.find("7c4175746f52756e2e657865") != std::string::npos) autorun = line;  // "|AutoRun.exe"
  EXPECT_NE("", autorun);
  const std::string program = suitetest::ReadFile(ModuleDir() + "/VqBurnTemp/AutoRun.exe");
  // The viewer's 12 bytes come first, then the four characters 1A,3: the study folder and its
  // number of files. Together they are the 16 bytes compared.
  EXPECT_EQ(std::string("viewer bytes") + "1A,3", program.substr(0, 16));
  EXPECT_EQ(12u + 4u + 1308u, program.size());
  std::filesystem::remove(kit + "/Optic.exe");

  DoFuns("108");
  const auto sepiar = Lines(Scratch() / "sepiar.log");
  ASSERT_EQ(3u, sepiar.size());
  EXPECT_EQ("started", sepiar[0]);
  EXPECT_EQ(0u, sepiar[1].rfind("2 ", 0));
  EXPECT_EQ(0u, sepiar[2].rfind("3 ", 0));
  // E1 is the second part of the study detail given to Open above.
  EXPECT_NE(std::string::npos, sepiar[2].find(" E1;")) << sepiar[2];
}

}  // namespace

// Each XML text gets one check further than the one before, and the study opened first lets the
// last case reach the missing book. A refusal of -2, lowered by a hundred, is the -102 of the
// first case.
TEST_F(PrismCtrlBookTest, PrintImageGivesTheBooksRefusalLoweredByAHundred) {
  ASSERT_EQ(1, Open(LocalStudy("K1|E1")));
  const struct {
    const char* xml;
    long result;
  } cases[] = {
      {"", -102},                                                   // no examination
      {"<exam><exam_master other=\"1\"/></exam>", -104},            // no examination number
      {"<exam><exam_master exam_no=\"E1\"/><info/></exam>", -105},  // an open study, but no book
  };
  for (const auto& c : cases) {
    // Set anew for each case, so a call that returns nothing cannot pass with the result of the
    // case before.
    long result = -99;
    m_ctrl.InvokeHelper(25, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), c.xml, 0L);
    EXPECT_EQ(c.result, result) << c.xml;
  }
}
