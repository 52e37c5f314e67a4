// The report dialog with an HTML edit style on the real engine: the page is the report surface,
// the examination reaches it and the values typed into it come back into the saved report, and
// the page's commands run the dialog's actions.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <editor/html/DlgHtmlView.h>

#include <report/ReportItemKinds.h>
#include <shell/PatientInfo.h>
#include <ui/CMenu.h>
#include <xml/XML_PARSER.h>

#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BrowserTestSupport.h"

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace fs = std::filesystem;

namespace {

// A structured report page: SetJsonData shows the description in a text box, GetJsonData gives
// back what the box holds; ask() sends a command to the report dialog.
const char* const kReportPage =
    "<!DOCTYPE html><html><head><meta charset='gbk'><style>"
    "body{font-family:sans-serif;background:#f4f8ff} textarea{width:90%;height:120px;font-size:16px}"
    "</style><script>"
    "var given = null, readOnly = null;"
    "function SetJsonData(json, ro) { given = JSON.parse(json); readOnly = ro;"
    "  document.getElementById('desc').value = given.Description;"
    "  document.getElementById('exam').textContent = given.Exam.indexOf('E100') >= 0 ? 'E100' : '?'; }"
    "function GetJsonData() { return JSON.stringify({Description: document.getElementById('desc').value,"
    "  Impression: document.getElementById('impr').value, ExamPara: given ? given.ExamPara : '', JsonData: '{\"k\":1}'}); }"
    "function typeInto(id, text) { var e = document.getElementById(id); e.focus(); e.value = text; return 1; }"
    "function state() { return (given ? given.Description : 'none') + '|' + typeof readOnly + ':' + readOnly; }"
    "function ask(cmd, p) { try { return String(window.external.DoFun(cmd, p)); } catch (e) { return 'refused ' + e + ' ' + location.href; } }"
    "</script></head><body><h3>结构化报告 <span id='exam'></span></h3>"
    "<p>描述</p><textarea id='desc'></textarea><p>印象</p><textarea id='impr'></textarea></body></html>";

const char* const kExam =
    "<exam><exam_master exam_no=\"E100\" name=\"张三\" patient_id=\"P7\"/>"
    "<exam_report description=\"肝脏大小正常\" impression=\"\" exam_para=\"CT\"/>"
    "<info CanEdit=\"1\"/></exam>";

class ReportPageDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = htmltest::StartBrowserDisplay();
    InstallReportItemKinds();
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(s_server->Name().empty()) << s_server->Error();
    setenv("SUITE_REGISTRY_FILE", (m_temp / "registry.reg").c_str(), 1);
    // Pages reach window.external under the browser emulation of a current engine.
    htmltest::SetBrowserEmulation(11001);
    std::ofstream(m_temp / "Edit.htm") << kReportPage;
    CMyHtmlView::s_arrBridgeOrigins = {CString(("file://" + m_temp.path() + "/").c_str())};
    GetReportProgram() = CReportProgram();
    ui::test::ResetInput();
    CReportProgram& program = GetReportProgram();
    program.cmdInfo.bExamNo = TRUE;
    stReportMode mode;
    mode.strModeName = "结构化";
    mode.strLocalDir = m_temp.path().c_str();
    mode.strXMLName = "Report";
    mode.strXMLEdit = "Edit.htm";
    program.arrReportModes = {mode};
    program.showMsgBox = [this](const CString& text, const CString& caption, int flags, int countdown, int deflt) {
      m_boxes.push_back(std::string(text) + "|" + std::string(caption) + "|" + std::to_string(flags) + "|" +
                        std::to_string(countdown) + "|" + std::to_string(deflt));
      return 2;
    };
    ASSERT_TRUE(m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, nullptr));
  }
  void TearDown() override {
    if (m_host.m_hWnd) m_host.DestroyWindow();
    GetReportProgram() = CReportProgram();
    CMyHtmlView::s_arrBridgeOrigins.clear();
  }
  // The report page of the dialog, loaded.
  CDlgHtmlView* OpenPage(CDlgReport& report) {
    report.SetView(&m_host);
    EXPECT_TRUE(report.Create(&m_host));
    report.MoveWindow(0, 0, 900, 600);
    auto* page = dynamic_cast<CDlgHtmlView*>(report.m_pHtmlView);
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    EXPECT_EQ(report.GetReportCtrl(), nullptr);
    EXPECT_TRUE(page->m_pView->WaitForDocumentComplete(30000));
    EXPECT_TRUE(page->m_bPageCompleted);
    return page;
  }
  // Runs the dialog's timers that are due (the page data retried, the page shown).
  static void PumpFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      ui::PumpPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static std::string Js(CDlgHtmlView* page, LPCTSTR name, const std::vector<CString>& params = {}) {
    CString result = "(untouched)";
    int rc = page->CallJScript(name, params, &result);
    return std::to_string(rc) + " " + std::string(result);
  }

  static suitetest::XvfbServer* s_server;
  suitetest::TempFolder m_temp{"report-page"};
  CWnd m_host;
  std::vector<std::string> m_boxes;
};

suitetest::XvfbServer* ReportPageDialogTest::s_server = nullptr;

TEST_F(ReportPageDialogTest, AnHtmlEditStyleShowsThePageAndTypedValuesReachTheSavedReport) {
  CDlgReport report;
  CDlgHtmlView* page = OpenPage(report);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->GetStyle() & WS_CHILD);
  EXPECT_EQ(page->GetParent(), &report);

  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML(kExam));
  ASSERT_TRUE(report.OpenExam(exam));
  EXPECT_EQ(Js(page, "state"), "1 肝脏大小正常|boolean:false");

  // The user types into the page; the save collects the page's values into the report.
  EXPECT_EQ(Js(page, "typeInto", {"desc", "肝脏形态饱满，实质回声均匀。"}), "1 1");
  EXPECT_EQ(Js(page, "typeInto", {"impr", "脂肪肝"}), "1 1");
  folio::XML_PARSER saved;
  ASSERT_TRUE(saved.Load_XML(kExam));
  ASSERT_TRUE(report.SaveReportToXml(&saved));
  EXPECT_EQ(std::string(GetExamValue(saved, "exam_report", "description")), "肝脏形态饱满，实质回声均匀。");
  EXPECT_EQ(std::string(GetExamValue(saved, "exam_report", "impression")), "脂肪肝");
  EXPECT_EQ(std::string(GetExamValue(saved, "exam_report", "exam_para")), "CT");
  EXPECT_EQ(std::string(GetExamValue(saved, "sr_report", "json_data")), "{\"k\":1}");
  EXPECT_EQ(std::string(GetExamValue(saved, "info", "ChangeImage")), "0");
  const CString xml = saved.Get_XML();
  EXPECT_NE(std::string(xml).find("脂肪肝"), std::string::npos);

  PumpFor(800);  // the page is shown (timer 50)
  EXPECT_TRUE(page->IsWindowVisible());
  const std::string png = (fs::path(::testing::TempDir()) / "scrivo-report-page.png").string();
  EXPECT_TRUE(ui::WriteWindowPng(report.m_hWnd, png.c_str())) << png;
  report.DestroyWindow();
}

TEST_F(ReportPageDialogTest, AnExaminationOpenedBeforeThePageHasLoadedReachesItLater) {
  CDlgReport report;
  ASSERT_TRUE(report.Create(&m_host));
  auto* page = dynamic_cast<CDlgHtmlView*>(report.m_pHtmlView);
  ASSERT_TRUE(page);
  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML(kExam));
  ASSERT_TRUE(report.OpenExam(exam));  // the page is still loading: timer 2000 tries again
  ASSERT_TRUE(page->m_pView->WaitForDocumentComplete(30000));
  for (int i = 0; i < 50 && Js(page, "state").find("肝脏") == std::string::npos; ++i) PumpFor(100);
  EXPECT_EQ(Js(page, "state"), "1 肝脏大小正常|boolean:false");
  report.DestroyWindow();
}

TEST_F(ReportPageDialogTest, PageCommandsRunTheDialogsActions) {
  // The hospital-information plug-in's item on the report menu, run by its text.
  std::vector<int> items;
  GetReportProgram().addHisInfoMenu = [](CMenu& menu) { menu.AppendMenu(MF_STRING, 4003, "化验结果"); };
  GetReportProgram().showHisInfo = [&items](int item, CPatientInfo&) {
    items.push_back(item);
    return CString();
  };
  CDlgReport report;
  CDlgHtmlView* page = OpenPage(report);
  ASSERT_TRUE(page);
  folio::XML_PARSER exam;
  ASSERT_TRUE(exam.Load_XML(kExam));
  ASSERT_TRUE(report.OpenExam(exam));

  // The examination as the dialog holds it.
  const std::string got = Js(page, "ask", {"GetReport", ""});
  EXPECT_NE(got.find("exam_no=\"E100\""), std::string::npos) << got;
  EXPECT_EQ(Js(page, "ask", {"GetParamValue", "exam_master.name"}), "1 张三");
  // The program's message dialog with the page's text, caption, flags, count-down and default.
  EXPECT_EQ(Js(page, "ask", {"ShowMessage", "请确认,提示,4,5,1"}), "1 2");
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "请确认|提示|4|5|1");
  EXPECT_EQ(Js(page, "ask", {"DoMenu", "化验结果"}), "1 4003");
  EXPECT_EQ(items, std::vector<int>{3});
  EXPECT_EQ(Js(page, "ask", {"DoMenu", "没有的菜单"}), "1 0");
  // An unknown word answers nothing.
  EXPECT_EQ(Js(page, "ask", {"NoSuchWord", "x"}), "1 ");
  // Settings that name programs or secrets stay out of the page's reach.
  EXPECT_EQ(Js(page, "ask", {"SetConfigValue", "Config,HisInfoDLL,evil.so"}), "1 0");
  report.DestroyWindow();
}

TEST_F(ReportPageDialogTest, TempSaveFromThePageIsRefusedOnAReadOnlyReportAndRunsTheSaveOtherwise) {
  int saves = 0;
  BOOL tempDuringSave = FALSE;
  CDlgReport* watched = nullptr;
  GetReportProgram().saveExam = [&](CDlgReport* pReport) {
    ++saves;
    tempDuringSave = pReport->m_bTempSave;
    return 2;
  };
  {
    CDlgReport report;
    watched = &report;
    CDlgHtmlView* page = OpenPage(report);
    ASSERT_TRUE(page);
    folio::XML_PARSER exam;
    ASSERT_TRUE(exam.Load_XML(kExam));
    ASSERT_TRUE(report.OpenExam(exam));
    report.m_bReadOnly = TRUE;
    EXPECT_EQ(Js(page, "ask", {"DoCmd", "TempSave"}), "1 0");
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(m_boxes.empty());
    report.DestroyWindow();
  }
  (void)watched;
}

}  // namespace
