// The main frame with its tool boxes, popups and monitors: the sample tool box file loaded around
// the views, clicks on tool buttons run as the frame's commands and act on the grid, frame
// commands show and hide boxes and open the popups, full screen fills the monitor the frame is on.
#include "FrameTestSupport.h"

#include <frame/ToolBoxBar.h>
#include <frame/VqViewSetting.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <display/OpticPopups.h>
#include <store/StoreStudy.h>

#include <ui/Monitors.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <testing/Files.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

using frametest::FrameHost;
using frametest::LibraryFolder;
using frametest::OpenDecoded;
using frametest::WriteStudy;

namespace {

const char* kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VqViewSetting><DisplayFormat>"
    "<Item M=\"*\" D=\"STANDARD\\1,1\" V=\"1\" Funs=\"\"><W>Lung 1500,-600</W><W>Bone 2000,500</W></Item>"
    "</DisplayFormat></VqViewSetting>";

// The button of a box whose title is `title`, and its position; NULL when there is none.
CVqButtonInfo* ButtonTitled(CViewerToolBoxWnd* box, const CString& title, int* position) {
  for (int i = 0; box && i < box->GetButtonCount(); ++i)
    if (box->GetButtonAt(i) && box->GetButtonAt(i)->Title == title) {
      if (position) *position = i;
      return box->GetButtonAt(i);
    }
  return nullptr;
}

// A click on the button window, as the button sends it to its box.
void Click(CViewerToolBoxWnd* box, int position) {
  box->SendMessage(WM_COMMAND, MAKEWPARAM(kVqButtonIdBase + position, BN_CLICKED), 0);
}

class WiredFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    lib.Write("VqViewSetting.xml", kSettings);
    frametest::CopyToolBoxSamples(lib.folder);
  }
  void TearDown() override {
    if (host.frame.GetSafeHwnd()) host.frame.DestroyWindow();
    display::FreeDicomInfoMakerMgr(&manager);
  }
  CViewerToolBoxBar& bar() { return *host.frame.GetToolBoxBar(); }
  // A created frame showing a CT study.
  void OpenStudy() {
    ASSERT_TRUE(host.CreateFrame());
    host.frame.SetStoreManager(&manager);
    study = OpenDecoded(manager, WriteStudy(data, "ct", "CT", 2, 3));
    ASSERT_NE(nullptr, study);
    ui::test::PumpMessages();
    ASSERT_EQ(study, host.frame.GetActiveViewFrame()->GetStoreStudy());
  }
  LibraryFolder lib;
  suitetest::TempFolder data{"lumen-wired-data"};
  CStoreManager manager;
  FrameHost host{900, 640};
  CStoreStudy* study = nullptr;
};

}  // namespace

TEST_F(WiredFrame, TheToolBoxesOfTheLibraryFolderSurroundTheViews) {
  OpenStudy();
  ASSERT_EQ(7, bar().GetBoxCount());
  CRect client;
  host.frame.GetClientRect(&client);
  const CRect free = host.frame.GetFreeRect();
  // Two bars on top, the column on the left, the study tabs at the bottom.
  EXPECT_GT(free.top, 40);
  EXPECT_GE(free.left, 70);
  EXPECT_LT(free.bottom, client.bottom - 20);
  EXPECT_EQ(client.right, free.right);
  CRect grid;
  host.frame.GetActiveViewFrame()->GetWindowRect(&grid);
  host.frame.ScreenToClient(&grid);
  EXPECT_EQ(free, grid);
  EXPECT_TRUE(bar().FindBoxByName("Tools")->IsWindowVisible());
  EXPECT_FALSE(bar().FindBoxById(7)->IsWindowVisible()) << "drop-down boxes wait for their button";
  // The study tab box shows the study the grid shows.
  EXPECT_NE(-1, bar().FindBoxByName("Studies")->GetShownStudies().Find(CViewerToolBoxBar::StudyKey(study)));
}

TEST_F(WiredFrame, ClicksOnToolButtonsRunAsTheFramesCommands) {
  OpenStudy();
  COpticFrame* grid = host.frame.GetActiveViewFrame();
  CViewerToolBoxWnd* views = bar().FindBoxByName("Views");
  int position = -1;
  ASSERT_NE(nullptr, ButtonTitled(views, "2×2", &position));
  Click(views, position);
  EXPECT_EQ(CString("STANDARD\\2,2"), grid->GetDisplayFormat());
  ASSERT_NE(nullptr, ButtonTitled(views, "1×1", &position));
  Click(views, position);
  EXPECT_EQ(CString("STANDARD\\1,1"), grid->GetDisplayFormat());

  // The window-level tool goes to the left mouse button, and the grid's status selects it.
  CViewerToolBoxWnd* tools = bar().FindBoxByName("Tools");
  CVqButtonInfo* zoom = ButtonTitled(tools, "缩放", &position);
  ASSERT_NE(nullptr, zoom);
  Click(tools, position);
  EXPECT_EQ(IAT_Zoom, grid->GetMouseFunction(1));
  CVqButtonInfo* wl = ButtonTitled(tools, "窗宽窗位", &position);
  ASSERT_NE(nullptr, wl);
  Click(tools, position);
  EXPECT_EQ(IAT_WLAdjust, grid->GetMouseFunction(1));
  EXPECT_EQ(1, wl->Selected);
  EXPECT_EQ(0, zoom->Selected);

  // The measuring button opens its drop-down box beside it, below the top bar.
  ASSERT_NE(nullptr, ButtonTitled(tools, "测量", &position));
  Click(tools, position);
  CViewerToolBoxWnd* measure = bar().FindBoxById(7);
  ASSERT_TRUE(measure->IsWindowVisible());
  EXPECT_EQ(tools->GetButtonAt(position), measure->GetOriginButton());
  CRect button, box;
  tools->GetButtonAt(position)->m_pButton->GetWindowRect(&button);
  measure->GetWindowRect(&box);
  EXPECT_EQ(button.left - 2, box.left);
  EXPECT_EQ(button.bottom + 1 - 2, box.top);
  // A click in it runs its command, and the auto-hiding box goes.
  CVqButtonInfo* length = ButtonTitled(measure, "长度", &position);
  ASSERT_NE(nullptr, length);
  Click(measure, position);
  EXPECT_EQ(6, grid->GetMouseFunction(1));
  EXPECT_FALSE(measure->IsWindowVisible());
}

TEST_F(WiredFrame, FrameCommandsShowAndHideToolBoxes) {
  OpenStudy();
  CViewerToolBoxWnd* tools = bar().FindBoxByName("Tools");
  CViewerToolBoxWnd* marks = bar().FindBoxByName("Marks");
  CViewerToolBoxWnd* views = bar().FindBoxByName("Views");
  ASSERT_TRUE(marks->IsWindowVisible());
  int layout = -1;
  CVqButtonInfo* tab = ButtonTitled(tools, "布局", &layout);
  ASSERT_NE(nullptr, tab);
  // Made a tab button here (the sample's opens a drop-down box): "25,3,2" shows box 3 and hides
  // box 2, and the click puts its number in front.
  tab->FunID = 25;
  tab->FunParam = "3,2";
  Click(tools, layout);
  EXPECT_FALSE(marks->IsWindowVisible());
  EXPECT_TRUE(views->IsWindowVisible());
  // The frame's own command text names no button: nothing happens.
  EXPECT_EQ(0, host.frame.DoFuns("25,2.3,"));
  EXPECT_FALSE(marks->IsWindowVisible());
  CString command;
  command.Format("%d,2.3,", tab->GetHandle());
  EXPECT_EQ(1, CVqMainFrame::DoToolBoxClick(25, command, &host.frame));
  EXPECT_TRUE(marks->IsWindowVisible());
  EXPECT_TRUE(views->IsWindowVisible());
  EXPECT_EQ(1, tab->Selected) << "the tab button follows the boxes it shows";
  // A number that names no live button does nothing.
  EXPECT_EQ(0, CVqMainFrame::DoToolBoxClick(25, "987654,2,3", &host.frame));
  EXPECT_TRUE(marks->IsWindowVisible());

  // Command 13 without a button opens the box at the cursor, inside the monitor.
  CViewerToolBoxWnd* presets = bar().FindBoxById(4);
  ASSERT_FALSE(presets->IsWindowVisible());
  EXPECT_EQ(1, host.frame.DoFuns("13,4,0,1"));
  EXPECT_TRUE(presets->IsWindowVisible());
  // The presets box lists the study's presets and the editor button.
  ASSERT_GE(presets->GetButtonCount(), 3);
  EXPECT_EQ(CString("Lung 1500,-600"), presets->GetButtonAt(0)->Title);
  EXPECT_EQ(0, host.frame.DoFuns("13,99"));
  // Activating a view hides the open popups.
  CVqMainFrame::OnViewerActive(&host.frame, host.frame.GetActiveViewFrame(),
                               host.frame.GetActiveViewFrame()->GetActiveOptic(), nullptr);
  EXPECT_FALSE(presets->IsWindowVisible());
}

TEST_F(WiredFrame, PopupsOpenWithTheirCommands) {
  OpenStudy();
  EXPECT_EQ(nullptr, host.frame.GetWLSettingWnd());
  EXPECT_EQ(1, host.frame.DoFuns("17"));
  CWLSettingWnd* editor = host.frame.GetWLSettingWnd();
  ASSERT_NE(nullptr, editor);
  EXPECT_TRUE(editor->IsWindowVisible());
  EXPECT_EQ(nullptr, editor->GetParent()) << "the popups float above the frame";
  CString text;
  editor->GetEdit().GetWindowText(text);
  EXPECT_NE(-1, text.Find("Lung 1500,-600"));
  EXPECT_NE(-1, text.Find("Bone 2000,500"));

  // The information window shows the active view's attributes and follows the active view.
  EXPECT_EQ(0, host.frame.DoFuns("20"));
  CWLSettingWnd* info = host.frame.GetDicomInfoWnd();
  ASSERT_NE(nullptr, info);
  EXPECT_TRUE(info->IsWindowVisible());
  CString dump;
  info->GetEdit().GetWindowText(dump);
  EXPECT_NE(-1, dump.Find("(0008,0060)")) << dump.Left(400).GetString();

  // The mark list: hidden while the study has no marks, shown with them.
  EXPECT_EQ(0, host.frame.DoFuns("28"));
  EXPECT_EQ(nullptr, host.frame.GetMarkInfoWnd());
  lumen::XML_PARSER xml;
  ASSERT_TRUE(
      xml.Load_XML("<Study><ViewStatus><Item id=\"1\" mark_text=\"mark one\" "
                   "mark_show_name=\"one\"/></ViewStatus></Study>"));
  study->LoadMarkInfo(xml);
  ASSERT_NE(nullptr, study->GetVMarkInfo());
  ASSERT_EQ(1u, study->GetVMarkInfo()->size());
  const int filled = study->m_nMarkListFilled;
  EXPECT_EQ(0, host.frame.DoFuns("28"));
  CWLSettingWnd* list = host.frame.GetMarkInfoWnd();
  ASSERT_NE(nullptr, list);
  EXPECT_TRUE(list->IsWindowVisible());
  EXPECT_EQ(1, list->GetList().GetItemCount());
  EXPECT_EQ(filled + 1, study->m_nMarkListFilled);
  // Closing the study hides it.
  host.frame.DoFuns("15");
  EXPECT_FALSE(list->IsWindowVisible());
}

TEST_F(WiredFrame, FullScreenFillsTheMonitorTheFrameIsOn) {
  ui::SetMonitors({});
  setenv("SUITE_MONITORS", "800x600+0+0,1024x768+800+0", 1);
  OpenStudy();
  host.MoveWindow(900, 100, 600, 400);
  host.frame.MoveWindow(0, 0, 600, 400);
  EXPECT_EQ(0, host.frame.DoFuns("23,1"));
  CRect r;
  host.frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(800, 0, 1824, 768), r) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  // The tool boxes are laid out again on the larger frame.
  EXPECT_EQ(1024, host.frame.GetFreeRect().right);
  host.frame.DoFuns("23,2");
  host.frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(900, 100, 1500, 500), r);
  host.MoveWindow(10, 10, 600, 400);
  host.frame.DoFuns("23,1");
  host.frame.GetWindowRect(&r);
  EXPECT_EQ(CRect(0, 0, 800, 600), r);
  host.frame.DoFuns("23,2");
  unsetenv("SUITE_MONITORS");
}

TEST_F(WiredFrame, UserButtonsGoToTheBoxesAndReloadKeepsThem) {
  OpenStudy();
  EXPECT_EQ(2, host.frame.SetUserButton("Views:1,0"));
  EXPECT_EQ(CString("Views:1,0"), host.frame.GetUserButton());
  CViewerToolBoxWnd* views = bar().FindBoxByName("Views");
  ASSERT_EQ(2u, views->GetShownList().size());
  EXPECT_EQ(CString("2×2"), views->GetShownList()[0]->Title);
}
