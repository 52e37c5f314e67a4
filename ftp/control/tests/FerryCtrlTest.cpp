// The upload control hosted in a window of this process, as a page hosts it, against a real FTP
// server on loopback: server settings, logon, uploads with their progress events, remote deletes,
// the file dialog's choices, the XML file writer and the folder tokens.
#include <com/ControlContainer.h>
#include <com/OleControl.h>
#include <com/Server.h>

#include <base/Library.h>
#include <gtest/gtest.h>
#include <ui/CFileDialog.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>
#include <gdi/GdiApi.h>

#include <testing/FileHttpServer.h>
#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UINT kCtrlId = 77;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

HRESULT CallFerryExport(const char* name) {
  HMODULE m = LoadLibrary(FERRY_LIBRARY);
  auto fn = m ? (DllRegisterServerFn)GetProcAddress(m, name) : nullptr;
  const HRESULT hr = fn ? fn() : E_FAIL;
  if (m) FreeLibrary(m);
  return hr;
}

class CPage : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnUploadProgress(double percent) {
    progress.push_back(percent);
    if (abortAt > 0 && (int)progress.size() == abortAt) {
      long result = -1;
      control->InvokeHelper(7, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
    }
  }
  std::vector<double> progress;
  int abortAt = 0;  // calls DoAbort from this event (1-based), as a page's handler may
  CWnd* control = nullptr;
};

BEGIN_EVENTSINK_MAP(CPage, CWnd)
ON_EVENT(CPage, kCtrlId, 1, OnUploadProgress, VTS_R8)
END_EVENTSINK_MAP()

class FerryCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    setenv("TMPDIR", m_temp.path().c_str(), 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallFerryExport("DllRegisterServer"), S_OK);
    AfxEnableControlContainer();
    ASSERT_TRUE(m_page.CreateEx(0, AfxRegisterWndClass(0), "page", WS_POPUP | WS_VISIBLE,
                                CRect(0, 0, 400, 200), nullptr, 0));
  }
  void TearDown() override {
    m_page.DestroyWindow();
    CoUninitialize();
    ui::test::ResetModal();
    unsetenv("TMPDIR");
    unsetenv("SUITE_REGISTRY_FILE");
  }
  void CreateControl(const char* pageUrl = nullptr) {
    if (pageUrl) com::SetContainerPageUrl(m_page.m_hWnd, pageUrl);
    ASSERT_TRUE(m_ctrl.CreateControl("FERRY.FerryCtrl.1", "Ferry", WS_CHILD | WS_VISIBLE,
                                     CRect(0, 0, 400, 60), &m_page, kCtrlId));
    m_page.control = &m_ctrl;
  }
  long Long(DISPID id) {
    long r = -99;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &r, (const BYTE*)VTS_NONE);
    return r;
  }
  long Long(DISPID id, const char* a) {
    long r = -99;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &r, (const BYTE*)VTS_BSTR, a);
    return r;
  }
  long Long(DISPID id, const char* a, const char* b) {
    long r = -99;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_I4, &r, (const BYTE*)(VTS_BSTR VTS_BSTR), a, b);
    return r;
  }
  CString Text(DISPID id, const char* a) {
    CString r;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_BSTR, &r, (const BYTE*)VTS_BSTR, a);
    return r;
  }
  CString Text(DISPID id, const char* a, const char* b) {
    CString r;
    m_ctrl.InvokeHelper(id, DISPATCH_METHOD, VT_BSTR, &r, (const BYTE*)(VTS_BSTR VTS_BSTR), a, b);
    return r;
  }
  CString Response() {
    CString r;
    m_ctrl.InvokeHelper(17, DISPATCH_METHOD, VT_BSTR, &r, (const BYTE*)VTS_NONE);
    return r;
  }
  std::string ServerXml(const std::string& share, bool withPort = true) const {
    return ServerXml(m_ftp, share, withPort);
  }
  static std::string ServerXml(const suitetest::PythonFtpServer& server, const std::string& share,
                               bool withPort = true) {
    std::string xml = "<Config><server IPAddr=\"127.0.0.1\" User=\"" + std::string(server.User()) +
                      "\" PWD=\"" + server.Password() + "\" ShareName=\"" + share + "\"";
    if (withPort) xml += " FtpPort=\"" + std::to_string(server.Port()) + "\"";
    return xml + "/></Config>";
  }
  void LogOn(const std::string& share = "/") {
    ASSERT_TRUE(m_ftp.Started());
    ASSERT_EQ(Long(2, ServerXml(share).c_str()), 0);
    ASSERT_EQ(Long(3), 0) << Response().GetString();
  }

  suitetest::TempFolder m_folder{"ferry-ctrl"};
  suitetest::TempFolder m_temp{"ferry-temp"};
  suitetest::PythonFtpServer m_ftp;
  CPage m_page;
  CWnd m_ctrl;
};

// A container's toolbox shows the control by the bitmap registered with it: the library's
// bitmap 1, 16 by 15 pixels.
TEST_F(FerryCtrlTest, RegisteredWithItsToolboxBitmap) {
  const CLSID ferry = com::MakeGuid("{8E3B6C51-2A47-4F0D-9B61-7C4E2D19A305}");
  CString library;
  int id = 0;
  ASSERT_TRUE(com::RegisteredToolboxBitmap(ferry, library, id));
  EXPECT_STREQ(FERRY_LIBRARY, library);
  EXPECT_EQ(1, id);
  HBITMAP bitmap = com::LoadToolboxBitmap(ferry);
  BITMAP info{};
  ASSERT_TRUE(bitmap && GetObject(bitmap, sizeof info, &info));
  EXPECT_EQ(CSize(16, 15), CSize(info.bmWidth, info.bmHeight));
  DeleteObject(bitmap);
}

TEST_F(FerryCtrlTest, ServerSettingsFromTextOrAddress) {
  CreateControl();
  // The Server element must be a child of the root.
  EXPECT_EQ(Long(2, "<Server IPAddr=\"127.0.0.1\"/>"), -2);
  EXPECT_EQ(Long(2, "<Config><Other/></Config>"), -2);
  // Neither XML nor an address that answers.
  EXPECT_EQ(Long(2, "http://127.0.0.1:1/none.xml"), -1);
  EXPECT_EQ(Long(2, "not xml at all"), -1);
  // Without FtpPort the port is 21, where nothing listens here: the logon fails.
  ASSERT_EQ(Long(2, ServerXml("/", false).c_str()), 0);
  EXPECT_EQ(Long(3), -1);
  // With the port the logon succeeds (attribute names without case).
  ASSERT_EQ(Long(2, ServerXml("/").c_str()), 0);
  EXPECT_EQ(Long(3), 0);
  EXPECT_EQ(Long(6), 0);
}

TEST_F(FerryCtrlTest, BareNameIsFetchedBesideThePage) {
  suitetest::TempFolder site("ferry-site");
  mkdir((site / "cfg").c_str(), 0755);
  site.Write("cfg/ftp.xml", ServerXml("/"));
  suitetest::FileHttpServer http(site.path());
  CreateControl(http.Url("/cfg/upload.htm").c_str());
  ASSERT_EQ(Long(2, "ftp.xml"), 0);
  EXPECT_EQ(http.Requests(), 1);
  EXPECT_EQ(Long(3), 0);
  EXPECT_EQ(Long(2, "missing.xml"), -1);
}

TEST_F(FerryCtrlTest, UploadsWithProgressEventsAndStatusText) {
  CreateControl();
  LogOn();
  const std::string a = m_temp.Write("a.bin", suitetest::PatternBytes(300000, 1));
  const std::string b = m_temp.Write("b.bin", suitetest::PatternBytes(5000, 2));
  const std::string c = m_temp.Write("c.bin", suitetest::PatternBytes(70000, 3));
  EXPECT_EQ(Long(4, a.c_str(), "up"), 0);
  long r = -99;
  m_ctrl.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &r, (const BYTE*)(VTS_BSTR VTS_BSTR VTS_BSTR), b.c_str(),
                      "up", "renamed.bin");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Long(4, (m_temp / "none.bin").c_str(), "up"), -1);
  ASSERT_EQ(Long(5), 0) << Response().GetString();
  EXPECT_EQ(Response().Left(3), "226");  // the last reply: the transfer's end
  // The control's client joins remote folder and name with a backslash, which a server on this
  // system keeps as part of the name.
  EXPECT_TRUE(suitetest::ReadFile(m_ftp.Root() + "/up\\a.bin") == suitetest::ReadFile(a));
  EXPECT_TRUE(suitetest::ReadFile(m_ftp.Root() + "/up\\renamed.bin") == suitetest::ReadFile(b));
  // Each file start and the end of the run always report; the last report is the whole.
  ASSERT_GE(m_page.progress.size(), 3u);
  for (size_t i = 1; i < m_page.progress.size(); ++i) EXPECT_LE(m_page.progress[i - 1], m_page.progress[i]);
  EXPECT_DOUBLE_EQ(m_page.progress.back(), 100.0);
  // The control shows the status text and a bar filled to the per cent (all green at 100).
  const std::string png = m_folder / "ferry.png";
  ASSERT_TRUE(ui::WriteWindowPng(m_ctrl.m_hWnd, png.c_str()));
  if (getenv("FERRY_TEST_PNG")) ui::WriteWindowPng(m_ctrl.m_hWnd, getenv("FERRY_TEST_PNG"));
  HDC dc = ::GetDC(m_ctrl.m_hWnd);
  int greenRows = 0;
  for (int y = 0; y < 60; ++y) greenRows += ::GetPixel(dc, 399, y) == RGB(0, 255, 0) ? 1 : 0;
  EXPECT_EQ(::GetPixel(dc, 399, 0), RGB(255, 255, 255));
  ::ReleaseDC(m_ctrl.m_hWnd, dc);
  EXPECT_EQ(greenRows, 20);
  // A second run after clearing the list uploads only the new task.
  m_ctrl.InvokeHelper(11, DISPATCH_METHOD, VT_EMPTY, nullptr, (const BYTE*)VTS_NONE);
  EXPECT_EQ(Long(4, c.c_str(), ""), 0);
  ASSERT_EQ(Long(5), 0);
  EXPECT_TRUE(suitetest::ReadFile(m_ftp.Root() + "/c.bin") == suitetest::ReadFile(c));
  EXPECT_EQ(Long(6), 0);
}

// A file another program named in UTF-8 ("中文名.txt", written by Python) is uploaded under the
// GBK text a page gives.
TEST_F(FerryCtrlTest, UploadsAFileAnotherProgramNamedInUtf8) {
  CreateControl();
  LogOn();
  const std::string utf8Name = "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D.txt";
  const std::string gbkName = "\xD6\xD0\xCE\xC4\xC3\xFB.txt";
  const std::string made = m_temp / utf8Name;
  ASSERT_EQ(0,
            std::system(
                ("LC_ALL=C.UTF-8 python3 -c 'import sys; open(sys.argv[1], \"w\").write(\"from python\")' '" +
                 made + "'")
                    .c_str()));
  long r = -99;
  const std::string local = m_temp.path() + "\\" + gbkName;
  m_ctrl.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &r, (const BYTE*)(VTS_BSTR VTS_BSTR VTS_BSTR),
                      local.c_str(), "up", "named.txt");
  ASSERT_EQ(r, 0);
  ASSERT_EQ(Long(5), 0) << Response().GetString();
  EXPECT_EQ(suitetest::ReadFile(m_ftp.Root() + "/up\\named.txt"), "from python");
}

// A server that keeps only the first 64 KiB of a file (its process limited as on a full disk):
// the upload fails, and the run's last progress is the part the server holds, not the whole.
TEST_F(FerryCtrlTest, FailedUploadsProgressIsWhatReachedTheServer) {
  suitetest::PythonFtpServer limited(64 * 1024);
  ASSERT_TRUE(limited.Started());
  CreateControl();
  ASSERT_EQ(Long(2, ServerXml(limited, "/").c_str()), 0);
  ASSERT_EQ(Long(3), 0) << Response().GetString();
  const std::string a = m_temp.Write("a.bin", suitetest::PatternBytes(300000, 1));
  ASSERT_EQ(Long(4, a.c_str(), "up"), 0);
  EXPECT_NE(Long(5), 0);
  EXPECT_EQ(Response().Left(3), "426");  // the failure stays the last reply the page reads
  const size_t kept = suitetest::ReadFile(limited.Root() + "/up\\a.bin").size();
  EXPECT_EQ(kept, 64u * 1024u);
  ASSERT_FALSE(m_page.progress.empty());
  EXPECT_DOUBLE_EQ(m_page.progress.back(), 100.0 * (double)kept / 300000.0);
}

TEST_F(FerryCtrlTest, AbortFromTheProgressHandlerStopsTheRun) {
  CreateControl();
  LogOn();
  for (int i = 0; i < 3; ++i) {
    const std::string path =
        m_temp.Write("f" + std::to_string(i) + ".bin", suitetest::PatternBytes(400000, i));
    ASSERT_EQ(Long(4, path.c_str(), "stop"), 0);
  }
  m_page.abortAt = 1;  // the first file's start
  Long(5);
  EXPECT_FALSE(Exists(m_ftp.Root() + "/stop\\f1.bin"));
  EXPECT_FALSE(Exists(m_ftp.Root() + "/stop\\f2.bin"));
}

TEST_F(FerryCtrlTest, RemoteDeletesGiveTheCoreResults) {
  CreateControl();
  LogOn();
  suitetest::WriteFile(m_ftp.Root() + "/gone.txt", "x");
  mkdir((m_ftp.Root() + "/empty").c_str(), 0755);
  mkdir((m_ftp.Root() + "/tree").c_str(), 0755);
  mkdir((m_ftp.Root() + "/tree/sub").c_str(), 0755);
  suitetest::WriteFile(m_ftp.Root() + "/tree/sub/x.txt", "x");
  suitetest::WriteFile(m_ftp.Root() + "/tree/y.txt", "y");
  EXPECT_EQ(Long(9, "/gone.txt"), 0);
  EXPECT_FALSE(Exists(m_ftp.Root() + "/gone.txt"));
  EXPECT_EQ(Long(9, "/gone.txt"), 1);  // refused by the server
  EXPECT_EQ(Long(10, "/empty"), 0);
  EXPECT_EQ(Long(10, "/tree"), 1);  // not empty
  EXPECT_EQ(Long(15, "/tree"), 0);
  EXPECT_FALSE(Exists(m_ftp.Root() + "/tree"));
  EXPECT_EQ(Long(15, "/tree"), 1);
  EXPECT_EQ(Long(6), 0);
  // After the logout the connection is gone: the exchange fails.
  EXPECT_EQ(Long(9, "/x"), -1);
}

TEST_F(FerryCtrlTest, OpenListsTheChosenFilesLastFirstAndQueuesThem) {
  CreateControl();
  LogOn();
  const std::string a = m_temp.Write("a.txt", "1");
  const std::string b = m_temp.Write("b.txt", "22");
  const std::string c = m_temp.Write("c.txt", "333");
  ui::test::DialogAnswer answer;
  answer.result = IDOK;
  answer.path = (a + "\n" + b + "\n" + c).c_str();
  ui::test::AnswerDialog(answer);
  const CString xml = Text(13, "in/box");
  EXPECT_STREQ(xml,
               "<Filelist><File Name=\"c.txt\" Size=\"3\"/><File Name=\"b.txt\" Size=\"2\"/>"
               "<File Name=\"a.txt\" Size=\"1\"/></Filelist>\r\n");
  const auto shown = ui::test::ShownDialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().kind, "file open");
  EXPECT_STREQ(shown.back().text, "All Files (*.*)|*.*||");
  EXPECT_TRUE(shown.back().flags & OFN_ALLOWMULTISELECT);
  EXPECT_TRUE(shown.back().flags & OFN_FILEMUSTEXIST);
  ASSERT_EQ(Long(5), 0);
  EXPECT_EQ(suitetest::ReadFile(m_ftp.Root() + "/in\\box\\c.txt"), "333");  // "/" became a backslash
  // A cancelled dialog gives the empty text.
  EXPECT_STREQ(Text(13, "x"), "");
}

TEST_F(FerryCtrlTest, WriteXmlBelowTheTemporaryFolder) {
  CreateControl();
  EXPECT_STREQ(Text(14, "/cfg//a.xml", "<a n=\"1\"/>"), "");
  EXPECT_NE(suitetest::ReadFile(m_temp / "cfg/a.xml").find("<a n=\"1\"/>"), std::string::npos);
  EXPECT_STREQ(Text(14, "deep/er/b.xml", "<b/>"), "");
  EXPECT_TRUE(Exists(m_temp / "deep/er/b.xml"));
  EXPECT_STREQ(Text(14, "x.xml", "<broken"), "加载xml失败");
  // Nothing is written outside the temporary folder.
  EXPECT_STREQ(Text(14, "../escaped.xml", "<a/>"), "路径错误");
  EXPECT_STREQ(Text(14, "cfg\\..\\..\\escaped.xml", "<a/>"), "路径错误");
  EXPECT_FALSE(Exists(m_temp.path() + "/../escaped.xml"));
  // Nor through a link in it, nor behind a GBK lead byte before a separator.
  const std::string outside = m_temp.path() + "-outside";  // beside it (TempFolder would be inside)
  ASSERT_EQ(0, mkdir(outside.c_str(), 0700));
  ASSERT_EQ(0, symlink(outside.c_str(), (m_temp / "out").c_str()));
  EXPECT_STREQ(Text(14, "out/escaped.xml", "<a/>"), "路径错误");
  EXPECT_STREQ(Text(14, "\xb6\\..\\..\\escaped.xml", "<a/>"), "路径错误");
  EXPECT_FALSE(Exists(outside + "/escaped.xml"));
  rmdir(outside.c_str());
  EXPECT_STREQ(Text(14, "cfg/..name.xml", "<a/>"), "");
  // A file where a folder must go: the folder fails, and so does the save.
  suitetest::WriteFile(m_temp / "plain", "x");
  const CString failed = Text(14, "plain/c.xml", "<c/>");
  EXPECT_EQ(failed.Left(8), "保存文件") << failed.GetString();
  EXPECT_EQ(failed.Right(4), "失败");
}

TEST_F(FerryCtrlTest, FolderTokensAndVersion) {
  CreateControl("http://127.0.0.1/pages/up.htm");
  EXPECT_STREQ(Text(16, "|Temp|\\x.txt"), (m_temp.path() + "\\x.txt").c_str());
  EXPECT_STREQ(Text(16, "C:\\plain\\text"), "C:\\plain\\text");
  EXPECT_STREQ(Text(16, "|URLFolder|/a"), "http://127.0.0.1/pages/a");
  EXPECT_STREQ(Text(16, "|temp|"), "|temp|");  // tokens match with case
  const CString app = Text(16, "|AppFolder|");
  EXPECT_EQ(std::string(FERRY_LIBRARY).rfind(app.GetString(), 0), 0u) << app.GetString();
  long version = -1;
  m_ctrl.GetProperty(1, VT_I4, &version);
  EXPECT_EQ(version, 0);  // no version resource here
}

TEST_F(FerryCtrlTest, BadArgumentsGiveResultsNotFailures) {
  CreateControl();
  // Before any server or logon.
  EXPECT_EQ(Long(3), -1);
  EXPECT_EQ(Long(5), 0);  // an empty list is done
  EXPECT_EQ(Long(9, ""), -1);
  EXPECT_EQ(Long(4, "", ""), -1);
  EXPECT_EQ(Long(2, ""), -1);
  EXPECT_EQ(Long(15, ""), 1);
}

}  // namespace
