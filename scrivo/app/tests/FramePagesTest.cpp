// The main frame's structured-report switch and its "HtmlTemplate.htm" page window, inside the
// test process on an X server of the test's own (the page engine renders there).
#include "MainFrameWnd.h"
#include "ProgramFixture.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <editor/html/DlgHtmlView.h>
#include <report/ReportItemKinds.h>

#include <base/Registry.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <testing/XvfbServer.h>

namespace fs = std::filesystem;

namespace {

// Hands back one folder object by reference, so files written by one test are still there for the
// next unless SetUp or TearDown removes them.
ProgramFolder& Folder() { return ProcessProgramFolder(); }

// Tests the condition before the clock, so a condition that already holds succeeds without
// pumping, and even a zero limit gets one try. False means the limit passed first. Messages are
// dispatched on the calling thread, so a plain sleep in its place would leave the windows'
// handlers waiting.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The structured-template page: DoShow puts the forms into the page and answers what it got.
const char* const kTemplatePage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><script>"
    "function DoShow(para, desc, impr, extra) { document.getElementById('f').innerHTML = desc;"
    "  return document.getElementsByTagName('input').length + '|' + extra; }"
    "</script></head><body><h3>报告编辑</h3><div id='f'></div></body></html>";

class FramePages : public ::testing::Test {
 protected:
  // Runs once for all tests of the suite. A server that did not start is reported later, by the
  // assertion on its name in SetUp.
  static void SetUpTestSuite() {
    // The program folder's environment replaces the temporary folder, which goes with it.
    s_snapshotDir = ::testing::TempDir();
    s_server = new suitetest::XvfbServer();
    // The last argument lets the server's name replace a value inherited from the environment.
    if (s_server->Start("1024x768x24")) setenv("SUITE_BROWSER_DISPLAY", s_server->Name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  // A failed ASSERT returns from here at once. The test body is then skipped, but TearDown still
  // runs, possibly with no frame.
  void SetUp() override {
    ASSERT_FALSE(s_server->Name().empty()) << s_server->Error();
    ProgramFolder& f = Folder();
    unlink((f.AppDir() + "/Scrivo.ini").c_str());
    // The page has to be on disk before the frame is created, since the first test waits for the
    // loaded page without navigating to it itself.
    f.WriteFile(f.AppDir() + "/HtmlTemplate.htm", kTemplatePage);
    // Pages of the program folder reach the script bridge.
    char module[MAX_PATH] = {0};
    GetModuleFileName(nullptr, module, MAX_PATH);
    // The value is named after the running executable's file name without its folder, because this
    // browser feature setting is looked up per process name.
    base::SetRegistryDword(
        HKEY_CURRENT_USER,
        "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
        fs::path(module).filename().c_str(), 11001);
    app.m_strAppPath = f.AppDir().c_str();
    app.m_strIniPath = (f.AppDir() + "/Scrivo.ini").c_str();
    app.SetRegistryKey("LemSoft");
    app.m_cmdInfo.bRPTModeDir = TRUE;
    app.m_cmdInfo.strRPTModeDir = (std::string(SAMPLES_DIR) + "/report-mode/CT").c_str();
    app.m_cmdInfo.bExamNo = TRUE;
    app.m_cmdInfo.strExamNo = "E1";
    app.m_cmdInfo.bShowTemplate = FALSE;
    app.m_nSetTopmost = 0;
    ui::test::ResetModal();
    // A local static is initialised once per process, so the kinds are installed by the first test
    // and not again by later ones. The comma expression only supplies the value true.
    static const bool kinds = (InstallReportItemKinds(), true);
    (void)kinds;
    // Repeated for each test, because app is a fixture member and every test gets a new fixture
    // object.
    app.FillReportProgram();
    frame = (CMainFrameWnd*)tmpl.OpenNewDocument("frame");
    ASSERT_TRUE(frame);
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 900);
    frame->ShowWindow(SW_SHOW);
    view = frame->GetReportView();
    ASSERT_TRUE(view);
  }
  // The frame is null when SetUp stopped early, hence the check. The app's main window pointer is
  // cleared as well, so that it does not outlast the destroyed window.
  void TearDown() override {
    if (frame) frame->DestroyWindow();
    frame = nullptr;
    app.m_pMainWnd = nullptr;
    ui::test::ResetModal();
    unlink((Folder().AppDir() + "/HtmlTemplate.htm").c_str());
  }

  static suitetest::XvfbServer* s_server;
  static std::string s_snapshotDir;
  // Declared before the template, so it is built first and destroyed last.
  CScrivoApp app;
  CSingleDocTemplate tmpl{128, [] { return (CDocument*)new CScrivoDoc; },
                          [] { return (CFrameWnd*)new CMainFrameWnd; },
                          [] { return (CView*)new CScrivoView; }};
  CMainFrameWnd* frame = nullptr;
  CScrivoView* view = nullptr;
};

suitetest::XvfbServer* FramePages::s_server = nullptr;
std::string FramePages::s_snapshotDir;

TEST_F(FramePages, TheTemplatePageWindowShowsStructuredTemplateTextsAsAForm) {
  // The cast gives null both for a missing window and for one of another class, so the assertion
  // covers both cases.
  auto* page = dynamic_cast<CDlgHtmlView*>(frame->m_pHtmlTemplate);
  ASSERT_TRUE(page);
  CString title;
  page->GetWindowText(title);
  EXPECT_STREQ(title, "报告编辑");
  EXPECT_FALSE(page->IsWindowVisible());
  EXPECT_FALSE(page->GetStyle() & WS_CHILD);
  // Two conditions must hold before the script is called: the view reports a complete document,
  // and the window has set its own completed flag, which may need further messages to be pumped.
  ASSERT_TRUE(page->m_pView->WaitForDocumentComplete(30000));
  ASSERT_TRUE(PumpUntil([&] { return page->m_bPageCompleted != 0; }));
  // A link markup with one single choice of two texts becomes two radio inputs.
  const CString desc =
      "<R><TEXT T=\"肝脏大小正常\"><I S=\"2\" E=\"4\" K=\"0\"><C>大小</C><C>形态</C></I></TEXT></R>";
  // If the service was not filled in, the fallback text makes the comparison fail readably instead
  // of calling an empty function. Otherwise DoShow inserts the form and counts its input elements:
  // two radios plus one box give 3, and the last argument follows the bar, so the answer is
  // "3|extra".
  const CString answer = GetReportProgram().showHtmlTemplate
                             ? GetReportProgram().showHtmlTemplate(&view->m_dlgReport, "", desc, "", "extra")
                             : CString("(no service)");
  // Two choices and the line box.
  EXPECT_STREQ(answer, "3|extra");
  EXPECT_TRUE(page->IsWindowVisible());
  // The condition is never true, so this pumps for the full 1.5 seconds and its false result is
  // expected. The page gets that time to paint before the picture is taken.
  PumpUntil([] { return false; }, 1500);
  const std::string png = (fs::path(s_snapshotDir) / "scrivo-html-template.png").string();
  EXPECT_TRUE(ui::WriteWindowPng(page->m_hWnd, png.c_str())) << png;
}

TEST_F(FramePages, TheStructuredSwitchNeedsAModeAddressAndReopensOnlyForAChange) {
  CDlgReport& report = view->m_dlgReport;
  // A reference to the report's own examination, so each Load_XML below replaces the data the
  // switch works on and gives every case a fresh start.
  folio::XML_PARSER& doc = report.m_xmlExam;
  // Without a report-mode address the switch is refused.
  ASSERT_TRUE(doc.Load_XML("<exam><exam_master exam_no=\"E1\"/><exam_report/><info URLDir=\"\"/></exam>"));
  EXPECT_FALSE(GetReportProgram().showSRMode(&report, "结构化", "SR\\Liver"));
  // Already in that page: nothing to do.
  ASSERT_TRUE(
      doc.Load_XML("<exam><exam_master exam_no=\"E1\"/><exam_report/><info URLDir=\"http://127.0.0.1:9/m\"/>"
                   "<sr_report sr_use=\"1\" sr_name=\"结构化\" sr_dir=\"SR\\Liver\"/></exam>"));
  EXPECT_TRUE(frame->ShowSRMode("结构化", "SR\\Liver"));
  EXPECT_STREQ(GetExamValue(doc, "sr_report", "sr_dir"), "SR\\Liver");
  // Leaving a page that was never entered changes nothing.
  ASSERT_TRUE(doc.Load_XML(
      "<exam><exam_master exam_no=\"E1\"/><exam_report/><info URLDir=\"http://127.0.0.1:9/m\"/></exam>"));
  EXPECT_TRUE(frame->ShowSRMode("", ""));
  // Searches the whole serialized text, so even an empty sr_report element left behind would fail.
  EXPECT_EQ(std::string(doc.Get_XML()).find("sr_report"), std::string::npos);
  // A change is written into the examination before it is opened again.
  ASSERT_TRUE(doc.Load_XML(
      "<exam><exam_master exam_no=\"E1\"/><exam_report/><info URLDir=\"http://127.0.0.1:9/m\"/></exam>"));
  // The loaded examination has no sr_report element, so the three values read below can only come
  // from this call. Its return value is not checked.
  frame->ShowSRMode("结构化", "SR\\Kidney");
  EXPECT_STREQ(GetExamValue(doc, "sr_report", "sr_use"), "1");
  EXPECT_STREQ(GetExamValue(doc, "sr_report", "sr_name"), "结构化");
  EXPECT_STREQ(GetExamValue(doc, "sr_report", "sr_dir"), "SR\\Kidney");
}

}  // namespace
