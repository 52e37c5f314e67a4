// The plug-in panels on the real engine: the layout the configuration describes, the file checks,
// downloads from a loopback server into the plug-in folder (names that would leave it refused),
// publishing the codes in developer mode, and the panels of a report dialog: the examination's
// event reaching a panel page, its commands, and the hide buttons 3800 and up.
#include <editor/DlgReport.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <editor/html/DlgHtmlView.h>
#include <editor/html/ToolBoxManager.h>

#include <report/ReportItemKinds.h>
#include <widgets/LemTabView.h>
#include <xml/XML_PARSER.h>

#include <base/AppProfile.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BrowserTestSupport.h"

#include <testing/PageServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace fs = std::filesystem;

namespace {

std::string Panel(const std::string& title, const std::string& color) {
  return "<!DOCTYPE html><html><head><meta charset='gbk'></head><body style='margin:0;background:" + color +
         ";font-size:18px'><b>" + title + "</b><br>检查所见：肝脏大小形态正常</body></html>";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void PumpFor(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The frame's side of the page commands that the panels' set-up reads.
class CFrameStandIn : public CJsCommandHost {
 public:
  CString GetDeptCode() override { return "CT"; }
  CString GetUserID() override { return "doc'1"; }
};

class ToolBoxManagerTest : public ::testing::Test {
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
    setenv("SUITE_REGISTRY_FILE", (T() / "registry.reg").c_str(), 1);
    setenv("SUITE_PROFILE_DIR", (T() / "profile").c_str(), 1);
    m_profile = std::make_unique<base::AppProfile>("LemSoft", "scrivo");
    base::SetCurrentAppProfile(m_profile.get());
    m_previous = fs::current_path();
    fs::current_path(m_temp.path());
    CMyHtmlView::s_strCodeKey = CMyHtmlView::kDefaultCodeKey;
    CMyHtmlView::s_arrBridgeOrigins = {CString(("file://" + m_temp.path() + "/").c_str()),
                                       CString(m_pages.Origin().c_str())};
    htmltest::SetBrowserEmulation(11001);
    CToolBoxManager::s_strDeveloperCode.Empty();
    m_folder = T() / "HTML" / "CT" / "Report";
    fs::create_directories(m_folder);
    ASSERT_TRUE(
        m_parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
  }
  void TearDown() override {
    if (m_parent.GetSafeHwnd()) m_parent.DestroyWindow();
    GetReportProgram() = CReportProgram();
    CMyHtmlView::s_arrBridgeOrigins.clear();
    CToolBoxManager::s_strDeveloperCode.Empty();
    base::SetCurrentAppProfile(nullptr);
    fs::current_path(m_previous);
  }
  fs::path T() const { return fs::path(m_temp.path()); }
  // A page of the plug-in folder and its code.
  std::string Page(const std::string& name, const std::string& html) {
    std::ofstream(m_folder / name, std::ios::binary) << html;
    return std::string(GetFileMD5Code(CString((m_folder / name).c_str())));
  }
  void Config(const std::string& xml) {
    std::ofstream(m_folder / "HtmPluginReport.xml", std::ios::binary) << xml;
  }
  void SetUpManager(CToolBoxManager& manager) {
    manager.m_pParent = &m_parent;
    manager.m_pScriptTarget = &m_parent;
    // The program's form of the folder ("%s\HTML\%s\Report").
    manager.m_strConfigDir = (m_temp.path() + "\\HTML\\CT\\Report").c_str();
    manager.m_strPluginRoot = (T() / "HTML").c_str();
    manager.SetConfigName("HtmPluginReport_CT");
  }
  CRect RectIn(CWnd* w) {
    CRect rc;
    w->GetWindowRect(&rc);
    m_parent.ScreenToClient(&rc);
    return rc;
  }
  static std::vector<std::string> Names(const CToolBoxManager& manager) {
    std::vector<std::string> names;
    for (CToolBoxPanel* p : manager.m_arrPanels) names.push_back(std::string(p->strTBName));
    return names;
  }

  static suitetest::XvfbServer* s_server;
  suitetest::TempFolder m_temp{"toolbox"};
  suitetest::PageServer m_pages;
  std::unique_ptr<base::AppProfile> m_profile;
  fs::path m_previous;
  fs::path m_folder;
  CWnd m_parent;
};

suitetest::XvfbServer* ToolBoxManagerTest::s_server = nullptr;

TEST_F(ToolBoxManagerTest, TheConfigurationLaysThePanelsOutAroundTheReport) {
  const std::string top1 = Page("top1.htm", Panel("上栏一", "#e0f0ff"));
  const std::string top2 = Page("top2.htm", Panel("上栏二", "#fff0e0"));
  const std::string left = Page("left.htm", Panel("左栏：常用词句", "#e8ffe8"));
  const std::string child = Page("child.htm", Panel("子页", "#ffffff"));
  Page("bad.htm", Panel("坏", "#ff0000"));
  Page("hidden.htm", Panel("隐藏", "#000000"));
  Config(
      "<VqToolBoxs>"
      "<TB TBName='左栏' Type='2' PosX='FL' PosY='FT' Width='150' Height='FH' URL='left.htm' MD5='" +
      left +
      "'>"
      "<TB TBName='子页' URL='child.htm' MD5='" +
      child +
      "'/></TB>"
      "<TB TBName='上栏一' Type='0' PosX='FL' PosY='FT' Width='FW' Height='40' URL='top1.htm' MD5='" +
      top1 +
      "'/>"
      "<TB TBName='上栏二' Type='0' PosX='FL' PosY='PT+PH' Width='FW' Height='30' URL='top2.htm' MD5='" +
      top2 +
      "'/>"
      "<TB TBName='隐藏' Type='1' PosX='FL' PosY='FH-20' Width='FW' Height='20' URL='hidden.htm'/>"
      "<TB TBName='坏' Type='3' PosX='FW-100' PosY='FT' Width='100' Height='FH' URL='bad.htm' "
      "MD5='nonsense'/>"
      "</VqToolBoxs>");
  base::WriteProfileString("HTM", "UnshowTBName", "|隐藏|");

  CToolBoxManager manager;
  SetUpManager(manager);
  EXPECT_EQ(std::string(manager.m_strConfigPath), m_temp.path() + "\\HTML\\CT\\Report\\HtmPluginReport.xml");
  ASSERT_EQ(manager.LoadToolBoxes(), 1);
  // Sorted by Type, equal Types in their order; the hidden panel is not made.
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"子页", "上栏一", "上栏二", "左栏", "坏"}));
  EXPECT_EQ(manager.m_bBroken, 0);
  CToolBoxPanel* pTop1 = manager.m_arrPanels[1];
  CToolBoxPanel* pTop2 = manager.m_arrPanels[2];
  CToolBoxPanel* pLeft = manager.m_arrPanels[3];
  CToolBoxPanel* pBad = manager.m_arrPanels[4];
  EXPECT_TRUE(pTop1->bEnabled && pTop2->bEnabled && pLeft->bEnabled);
  EXPECT_FALSE(pBad->bEnabled);  // its code does not match
  ASSERT_TRUE(pLeft->pTabView);
  EXPECT_EQ(pLeft->pTabView->m_arrTabs.size(), 2u);
  EXPECT_TRUE(manager.m_arrPanels[0]->bInContainer);

  manager.SetClientArea(CRect(0, 0, 800, 600));
  const CRect remain = manager.LayoutToolBoxes();
  // The second top panel starts under the first; each gives its hide strip (5) on its inner edge.
  EXPECT_EQ(remain, CRect(150, 70, 800, 600));
  EXPECT_EQ(RectIn(pTop1->pView), CRect(0, 0, 800, 35));
  EXPECT_EQ(RectIn(pTop1->pHideButton), CRect(0, 35, 800, 40));
  EXPECT_EQ(RectIn(pTop2->pView), CRect(0, 40, 800, 65));
  EXPECT_EQ(RectIn(pLeft->pTabView), CRect(0, 70, 145, 600));
  EXPECT_EQ(RectIn(pLeft->pHideButton), CRect(145, 70, 150, 600));
  // The group's pages lie over the container, under its strip.
  const CRect tab = RectIn(pLeft->pView);
  EXPECT_TRUE(tab.top > 70 && tab.top < 120 && tab.left == 0 && tab.right == 145 && tab.bottom == 600)
      << tab.left << "," << tab.top << "," << tab.right << "," << tab.bottom;
  EXPECT_FALSE(pBad->pView->IsWindowVisible());
  EXPECT_EQ(base::GetProfileInt("HTM", "HideBtnWidth", 0), 5u);

  // The pages show; a look at the panels with their Chinese texts.
  for (CToolBoxPanel* p : {pTop1, pTop2, pLeft}) {
    p->pView->Navigate2(p->strURL);
    EXPECT_TRUE(p->pView->WaitForDocumentComplete(30000)) << p->strURL;
  }
  PumpFor(300);
  const std::string png = (fs::path(::testing::TempDir()) / "scrivo-toolbox-panels.png").string();
  EXPECT_TRUE(ui::WriteWindowPng(m_parent.m_hWnd, png.c_str())) << png;

  // The first top panel's hide button (made third, id 3802) collapses it to its strip.
  const UINT id = (UINT)pTop1->pHideButton->GetDlgCtrlID();
  EXPECT_EQ(id, kToolBoxHideButtonBase + 2);
  EXPECT_EQ(manager.ToggleToolBox(id), -1);
  manager.LayoutToolBoxes();
  EXPECT_FALSE(pTop1->pView->IsWindowVisible());
  EXPECT_EQ(RectIn(pTop1->pHideButton), CRect(0, 0, 800, 5));
  EXPECT_EQ(manager.ToggleToolBox(id), 1);
  EXPECT_EQ(manager.ToggleToolBox(kToolBoxHideButtonBase + 99), 0);
  manager.DestroyToolBoxes();
  EXPECT_TRUE(manager.m_arrPanels.empty());
}

TEST_F(ToolBoxManagerTest, DownloadsStayInsideThePluginFolder) {
  const std::string panel = Panel("下载的面板", "#f0f0ff");
  // The code the panel will have, to serve as its code file.
  const std::string code = Page("scratch.htm", panel);
  fs::remove(m_folder / "scratch.htm");
  m_pages.SetPage(
      "/cfg/HtmPluginReport.xml",
      "<VqToolBoxs>"
      "<TB TBName='面板' Type='0' PosX='FL' PosY='FT' Width='FW' Height='50' URL='sub\\panel.htm' MD5='old'/>"
      "<TB TBName='越界' Type='0' PosX='FL' PosY='FT' Width='FW' Height='50' URL='..\\..\\..\\evil.htm' "
      "MD5='x'/>"
      "<TB TBName='越界二' Type='0' URL='[AppPath]\\..\\..\\..\\..\\evil2.htm' MD5='x'/>"
      "</VqToolBoxs>");
  m_pages.SetPage("/cfg/sub/panel.htm", panel);
  m_pages.SetPage("/cfg/sub/panel.htm.txt", code);
  for (const char* path : {"/evil.htm", "/cfg/evil.htm", "/evil2.htm"})
    m_pages.SetPage(path, "<script>alert(1)</script>");

  CToolBoxManager manager;
  SetUpManager(manager);
  manager.m_strConfigURL = m_pages.Url("/cfg/HtmPluginReport.xml").c_str();
  manager.m_strConfigVersion = "2";
  ASSERT_EQ(manager.LoadToolBoxes(), 1);
  EXPECT_EQ(std::string(base::GetProfileString("HTM", "HtmPluginReport_CT_Version", "")), "2");
  // The page and its code file came into the plug-in folder; the code file's code enables it.
  EXPECT_EQ(ReadAll(m_folder / "sub" / "panel.htm"), panel);
  ASSERT_EQ(manager.m_arrPanels.size(), 3u);
  EXPECT_TRUE(manager.m_arrPanels[0]->bEnabled);
  EXPECT_EQ(std::string(manager.m_arrPanels[0]->strMD5), code);
  // The names that would leave it were refused before anything was fetched.
  EXPECT_FALSE(manager.m_arrPanels[1]->bEnabled);
  EXPECT_FALSE(manager.m_arrPanels[2]->bEnabled);
  for (const fs::path& p :
       {T() / "evil.htm", T() / "HTML" / "evil.htm", T() / ".." / "evil2.htm", T() / "evil2.htm"})
    EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& request : m_pages.Requests())
    EXPECT_EQ(request.path.find("evil"), std::string::npos) << request.path;
  EXPECT_FALSE(manager.IsInsidePluginFolder((T() / "HTML" / ".." / "x.htm").c_str()));
  EXPECT_FALSE(manager.IsInsidePluginFolder((T() / "HTMLX" / "x.htm").c_str()));
  EXPECT_TRUE(manager.IsInsidePluginFolder((m_folder / "a" / ".." / "b.htm").c_str()));
  // A GBK lead byte before a separator hides it from a text search, not from the file system.
  EXPECT_FALSE(
      manager.IsInsidePluginFolder((m_folder.string() + "\\\xb6\\..\\..\\..\\..\\..\\x.htm").c_str()));

  // A second load with the same version keeps the file (nothing is fetched again).
  const size_t requests = m_pages.Requests().size();
  CToolBoxManager again;
  SetUpManager(again);
  again.m_strConfigURL = manager.m_strConfigURL;
  again.m_strConfigVersion = "2";
  ASSERT_EQ(again.LoadToolBoxes(), 1);
  EXPECT_EQ(m_pages.Requests().size(), requests);
}

TEST_F(ToolBoxManagerTest, AFileOfThePanelsThatFailsItsCheckStopsLayoutAndEvents) {
  const std::string top = Page("top.htm", Panel("上", "#ffffff"));
  std::ofstream(m_folder / "lib.js") << "var x = 1;";
  Config("<VqToolBoxs><TB TBName='上' Type='0' Width='FW' Height='40' URL='top.htm' MD5='" + top +
         "'/><I URL='lib.js' MD5='wrong'/></VqToolBoxs>");
  CToolBoxManager manager;
  SetUpManager(manager);
  ASSERT_EQ(manager.LoadToolBoxes(), 1);
  EXPECT_EQ(manager.m_bBroken, 1);
  manager.SetClientArea(CRect(0, 0, 800, 600));
  EXPECT_EQ(manager.LayoutToolBoxes(), CRect(0, 0, 800, 600));
  EXPECT_EQ(manager.SendEvent("{}", -1), 0);
}

TEST_F(ToolBoxManagerTest, PublishWritesTheCodesInDeveloperModeOnly) {
  Page("a.htm", Panel("甲", "#ffffff"));
  Page("b.htm", Panel("乙", "#ffffff"));
  Config(
      "<VqToolBoxs><TB TBName='甲' URL='a.htm' MD5='old'><TB TBName='乙' URL='b.htm'/></TB>"
      "<TB TBName='外' URL='..\\..\\..\\outside.htm'/></VqToolBoxs>");
  std::ofstream(T() / "outside.htm") << "x";
  CToolBoxManager manager;
  SetUpManager(manager);
  CString error;
  EXPECT_EQ(manager.Publish(error), -9);
  // Developer mode needs the installation's code in both places.
  CToolBoxManager::s_strDeveloperCode = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8S";
  base::WriteProfileString("HTM", "DEV", CToolBoxManager::s_strDeveloperCode);
  ASSERT_EQ(manager.LoadToolBoxes(), 1);
  EXPECT_EQ(manager.m_bDeveloper, 1);
  EXPECT_TRUE(manager.m_arrPanels[0]->pView->m_bTrusted);
  error.Empty();
  EXPECT_EQ(manager.Publish(error), 3);
  EXPECT_EQ(std::string(error), "保存MD5文件失败:..\\..\\..\\outside.htm\r\n");
  EXPECT_FALSE(fs::exists(T() / "outside.htm.txt"));
  const std::string codeA = std::string(GetFileMD5Code(CString((m_folder / "a.htm").c_str())));
  EXPECT_EQ(ReadAll(m_folder / "a.htm.txt"), codeA);
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document((m_folder / "HtmPluginReport.xml").c_str()));
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("TB", 0));
  EXPECT_EQ(std::string(xml.GetAttributeValue("MD5", CString(), 1)), codeA);
  // Nothing changed since: only the outside entry is still counted.
  error.Empty();
  EXPECT_EQ(manager.Publish(error), 1);

  CDlgPlugin dialog(&manager);
  dialog.m_bQuietPublish = TRUE;
  dialog.OnPublish();
  EXPECT_EQ(std::string(dialog.m_strPublishMessage),
            "发布完成，共修改了1个项目!\r\n错误信息:\r\n保存MD5文件失败:..\\..\\..\\outside.htm\r\n");
  // Without a matching profile value there is no developer mode.
  base::WriteProfileString("HTM", "DEV", "guess");
  CToolBoxManager other;
  SetUpManager(other);
  ASSERT_EQ(other.LoadToolBoxes(), 1);
  EXPECT_EQ(other.m_bDeveloper, 0);
}

// The report dialog with an HTML edit style, started for an examination, with one web panel.
class ReportToolBoxTest : public ToolBoxManagerTest {
 protected:
  void SetUp() override {
    ToolBoxManagerTest::SetUp();
    std::ofstream(T() / "Edit.htm") << "<html><body>报告</body></html>";
    GetReportProgram() = CReportProgram();
    ui::test::ResetInput();
    CReportProgram& program = GetReportProgram();
    program.cmdInfo.bExamNo = TRUE;
    program.strAppPath = m_temp.path().c_str();
    program.pFrameCommands = &m_frame;
    stReportMode mode;
    mode.strModeName = "结构化";
    mode.strLocalDir = m_temp.path().c_str();
    mode.strXMLName = "Report";
    mode.strXMLEdit = "Edit.htm";
    program.arrReportModes = {mode};
  }
  CFrameStandIn m_frame;
};

TEST_F(ReportToolBoxTest, TheExaminationReachesThePanelAndItsHideButtonIsACommandOfTheDialog) {
  // The panel page tells the report that it must be filled in first.
  m_pages.SetPage("/panel.htm",
                  "<html><head><meta charset='gbk'><script>"
                  "function OnEvent(name, p) { return name == 'BeforeSaveExam' ? '请先填写随访' : ''; }"
                  // The bridge comes with the completed document, so the page tries until it is there.
                  "function tell() { try { window.external.DoFun('SaveReportTip', '随访未填写'); }"
                  "  catch (e) { setTimeout(tell, 100); } }"
                  "window.onload = function() { setTimeout(tell, 0); };"
                  "</script></head><body>随访面板</body></html>");
  const std::string url = m_pages.Url("/panel.htm");
  Config("<VqToolBoxs><TB TBName='随访' Type='3' PosX='FL+FW-200' PosY='FT' Width='200' Height='FH' URL='" +
         url + "' MD5='" + std::string(GetFileMD5Code(url.c_str())) + "' EventFun='OnEvent'/></VqToolBoxs>");

  CDlgReport report;
  report.SetView(&m_parent);
  ASSERT_TRUE(report.Create(&m_parent));
  report.MoveWindow(0, 0, 800, 600);
  folio::XML_PARSER exam;
  ASSERT_TRUE(
      exam.Load_XML("<exam><exam_master exam_no=\"E100\" name=\"张'三\"/><exam_report/>"
                    "<info CanEdit=\"1\" WorkMode=\"0\"/></exam>"));
  ASSERT_TRUE(report.OpenExam(exam));
  // Timer 100 sets the panels up and sends the examination's event.
  for (int i = 0; i < 100 && !report.GetToolBoxManager(); ++i) PumpFor(50);
  CToolBoxManager* manager = report.GetToolBoxManager();
  ASSERT_TRUE(manager);
  ASSERT_EQ(manager->m_arrPanels.size(), 1u);
  CToolBoxPanel* panel = manager->m_arrPanels[0];
  EXPECT_TRUE(panel->bEnabled);
  ASSERT_TRUE(panel->pView->WaitForDocumentComplete(30000));
  std::vector<suitetest::PageServer::Request> requests = m_pages.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "POST");
  const std::string body = requests.back().body;
  EXPECT_NE(body.find("E100"), std::string::npos) << body;
  // No password travels to the panel's server; quotes in values are escaped.
  EXPECT_NE(body.find("%27pwd%27%3A%27%27"), std::string::npos) << body;
  EXPECT_EQ(
      std::string(report.GetPluginEventData()),
      "{'examNo':'E100','state':'0','userName':'doc\\'1','pwd':'','patName':'张\\'三','deptcode':'CT'}");

  // The page's command reached the dialog; the save tip stops a save.
  for (int i = 0; i < 100 && report.GetToolBoxSaveTips().IsEmpty(); ++i) PumpFor(50);
  EXPECT_EQ(std::string(report.GetToolBoxSaveTips()), "随访未填写");
  // The panel's event function answers (asked again while a loaded machine leaves the first call unanswered).
  std::string answer;
  for (int i = 0; i < 3 && answer.empty(); ++i)
    answer = std::string(report.CallToolBoxFunction("BeforeSaveExam", ""));
  EXPECT_EQ(answer, "请先填写随访\r\n");

  // The report page lies left of the panel; the hide button (3800) gives the room back.
  auto* page = dynamic_cast<CDlgHtmlView*>(report.m_pHtmlView);
  ASSERT_TRUE(page);
  CRect before, after;
  page->GetWindowRect(&before);
  report.SendMessage(WM_COMMAND, MAKEWPARAM(kToolBoxHideButtonBase, BN_CLICKED), 0);
  EXPECT_EQ(panel->bExpanded, 0);
  page->GetWindowRect(&after);
  EXPECT_EQ(after.Width(), before.Width() + 195);
  report.SendMessage(WM_COMMAND, MAKEWPARAM(kToolBoxHideButtonBase, BN_CLICKED), 0);
  EXPECT_EQ(panel->bExpanded, 1);
  page->GetWindowRect(&after);
  EXPECT_EQ(after.Width(), before.Width());
  report.DestroyWindow();
  EXPECT_FALSE(report.GetToolBoxManager());
}

}  // namespace
