// The report dialog's frame: the layout for each place of the positive/negative bar, the two
// popup menus, the edit-style test, the report given on the command line, item focus and the
// viewer strip of print-image mode.
#include "EditorTestSupport.h"

#include <report/ReportCtrl.h>

#include <base/AppProfile.h>
#include <controls/DropFiles.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

using editortest::ChildRect;

namespace {

class ReportFrameTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The page needs a report mode to get a canvas; WithoutAModeTheLayoutMovesOnlyThePanels covers
    // the case without one.
    GetReportProgram().arrReportModes.resize(1);
  }
};

// One row of settings with the places they must lead to. A width of 0 stands for the default of
// 100, as the rows for positions 1 and 2 show.
struct LayoutCase {
  int position;
  int width;
  BOOL examNo;
  // Expected, with h the bar's height and hb the button bar's, in a page of 1000 x 700.
  int barLeft, barRight;  // -1: the bar is not placed
  // This also decides the height of the canvas: a bar at the bottom takes its height from the
  // canvas, while a bar at the top shares the strip with the buttons and takes nothing.
  bool barAtBottom;
  // The second value is a width and not a right edge: 5 and 995 end at 1000, 105 and 895 as well.
  int buttonsLeft, buttonsWidth;
};

TEST_F(ReportFrameTest, LayoutPlacesBarsAndCanvasForEachBarPosition) {
  const LayoutCase cases[] = {
      {0, 0, TRUE, 5, 1000, true, 5, 995},       // bottom, whole width; buttons over the whole top
      {1, 0, TRUE, 5, 105, false, 105, 895},     // top left, 100 wide; buttons 5 right of it
      {1, 150, TRUE, 5, 155, false, 155, 845},   // top left with its own width
      {2, 0, TRUE, 900, 1000, false, 5, 895},    // top right; buttons start at 5
      {2, 250, TRUE, 750, 1000, false, 5, 745},  //
      {3, 0, TRUE, 900, 1000, false, 5, 995},    // any other top value: right end, buttons whole width
      {-4, 0, TRUE, 5, 1000, true, 5, 995},      // below 0 is the bottom too
      {1, 0, FALSE, -1, -1, false, 5, 995},      // no examination: the bar is hidden, not placed
      {0, 0, FALSE, -1, -1, false, 5, 995},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " width " << c.width << " exam "
                                    << c.examNo);
    // The settings are made before the page, because the row checks the layout the page has
    // straight after MakePage.
    GetReportProgram().nAbnormalPosition = c.position;
    GetReportProgram().nAbnormalWidth = c.width;
    GetReportProgram().cmdInfo.bExamNo = c.examNo;
    CDlgReport page;
    MakePage(page);
    CRect own;
    // Both heights are read from the page and not written into the table, so the rows hold for
    // whatever size the bars have.
    page.GetAbnormalBar().GetClientRect(&own);
    const int h = own.Height();
    page.GetButtonBar().GetClientRect(&own);
    const int hb = own.Height();
    ASSERT_GT(h, 0);
    ASSERT_GT(hb, 0);
    const CRect bar = ChildRect(page.GetAbnormalBar()), buttons = ChildRect(page.GetButtonBar());
    // The canvas starts below the buttons and runs to the bottom of the page. For position 0 the
    // lower edge moves up to 700 - h, for the others it stays at 700.
    int reportTop = hb, reportBottom = 700;
    if (c.barLeft < 0) {
      EXPECT_FALSE(page.GetAbnormalBar().IsWindowVisible());
    } else {
      EXPECT_TRUE(page.GetAbnormalBar().IsWindowVisible());
      EXPECT_EQ(bar.left, c.barLeft);
      EXPECT_EQ(bar.right, c.barRight);
      EXPECT_EQ(bar.Height(), h);
      EXPECT_EQ(bar.top, c.barAtBottom ? 700 - h : 0);
      if (c.barAtBottom) reportBottom -= h;
    }
    EXPECT_EQ(buttons, CRect(c.buttonsLeft, 0, c.buttonsLeft + c.buttonsWidth, hb));
    EXPECT_TRUE(page.GetButtonBar().IsWindowVisible());
    ASSERT_TRUE(page.GetReportCtrl());
    EXPECT_EQ(page.GetReportCtrl()->GetDlgCtrlID(), 9920);
    EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, reportTop, 995, reportBottom));
    // Resizing lays it out again.
    page.MoveWindow(0, 0, 800, 600);
    // The margin of 5 on the right is kept: a page 800 wide ends the canvas at 795.
    EXPECT_EQ(ChildRect(*page.GetReportCtrl()).right, 795);
    // The print right comes from the command line only when there is an examination; otherwise it
    // is 1.
    EXPECT_EQ(page.m_bAllowPrint, c.examNo ? GetReportProgram().cmdInfo.bAllowPrint : 1);
  }
}

TEST_F(ReportFrameTest, WithoutAModeTheLayoutMovesOnlyThePanels) {
  GetReportProgram().arrReportModes.clear();
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().nAbnormalPosition = 0;
  CDlgReport page;
  MakePage(page);
  EXPECT_EQ(page.GetReportCtrl(), nullptr);
  // With no canvas to place, the resize still has to reach both bars: the buttons end at the new
  // width and the bar at the new height.
  page.MoveWindow(0, 0, 600, 400);
  EXPECT_EQ(ChildRect(page.GetButtonBar()).right, 600);
  EXPECT_EQ(ChildRect(page.GetAbnormalBar()).bottom, 400);
}

TEST_F(ReportFrameTest, ShowModeOneHidesBothBarsAndOtherModesLeaveThePositiveBarWhereItIs) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().nAbnormalPosition = 0;
  CDlgReport page;
  MakePage(page);
  EXPECT_EQ(page.GetShowMode(), 0);
  CRect own;
  page.GetButtonBar().GetClientRect(&own);
  const int hb = own.Height();
  page.GetAbnormalBar().GetClientRect(&own);
  const int h = own.Height();
  ASSERT_TRUE(page.GetReportCtrl());
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, hb, 995, 700 - h));

  // 1: no bars; the report takes the whole height.
  page.SetShowMode(1);
  EXPECT_EQ(page.GetShowMode(), 1);
  EXPECT_FALSE(page.GetButtonBar().IsWindowVisible());
  EXPECT_FALSE(page.GetAbnormalBar().IsWindowVisible());
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, 0, 995, 700));
  // Resizing lays the page out again and must not bring the hidden bars back. The canvas keeps its
  // side margins of 5 but has none above or below.
  page.MoveWindow(0, 0, 800, 600);
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, 0, 795, 600));
  EXPECT_FALSE(page.GetButtonBar().IsWindowVisible());

  // 2: both bars shown again; the buttons are placed, the positive/negative bar stays where it
  // was last put and the report runs to the bottom.
  const CRect barBefore = ChildRect(page.GetAbnormalBar());
  // The bar is visible again but has no room reserved for it, so the canvas ends at 600 and not at
  // 600 - h.
  page.SetShowMode(2);
  EXPECT_TRUE(page.GetButtonBar().IsWindowVisible());
  EXPECT_TRUE(page.GetAbnormalBar().IsWindowVisible());
  EXPECT_EQ(ChildRect(page.GetButtonBar()), CRect(5, 0, 800, hb));
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, hb, 795, 600));
  // Another resize shows that this mode leaves the bar alone: it still has the rectangle taken
  // before the mode was set, although the page is now smaller.
  page.MoveWindow(0, 0, 700, 500);
  EXPECT_EQ(ChildRect(page.GetAbnormalBar()), barBefore);

  // Back to 0: the bar is placed at the bottom again.
  page.SetShowMode(0);
  EXPECT_EQ(ChildRect(page.GetAbnormalBar()), CRect(5, 500 - h, 700, 500));
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()), CRect(5, hb, 695, 500 - h));
}

TEST_F(ReportFrameTest, PrintImageModeGivesTheViewerStripAndTheMouseChangesItsWidth) {
  suitetest::TempFolder folder("editor-profile");
  // The folder is named before the profile is made, and the click handler stores its width through
  // that profile. Both settings are global and are undone at the end of the test.
  setenv("SUITE_PROFILE_DIR", folder.path().c_str(), 1);
  base::AppProfile profile("LemSoft", "Scrivo");
  base::SetCurrentAppProfile(&profile);
  CDlgReport page;
  MakePage(page);
  page.m_nPrintImg = 1;
  // Setting the member by hand moves nothing, so the layout is asked for. The canvas then starts
  // at 200 for the strip, 4 more, and its usual margin of 5, which makes 209.
  page.RecalcLayout();
  // No viewer window: the report still moves right of its place.
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()).left, 200 + 4 + 5);
  // Each press alone (two quick presses would make a double-click).
  auto press = [&](ui::test::MouseButton button) {
    ui::test::ResetInput();
    // The point lies well left of the canvas, so the press reaches the page itself.
    ui::test::Click(page.m_hWnd, CPoint(2, 650), button);
  };
  // A left press narrows the strip by 10 and a right press widens it by 10; the canvas follows at
  // once.
  press(ui::test::kLeft);
  EXPECT_EQ(page.m_nViewerWidth, 190);
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()).left, 190 + 4 + 5);
  // Starting at 65 shows the lower limit being applied to a partial step: 65 goes to 55, then 45
  // would follow and is raised to 50.
  page.m_nViewerWidth = 65;
  press(ui::test::kLeft);
  EXPECT_EQ(page.m_nViewerWidth, 55);
  press(ui::test::kLeft);
  EXPECT_EQ(page.m_nViewerWidth, 50);  // never below 50
  press(ui::test::kLeft);
  EXPECT_EQ(page.m_nViewerWidth, 50);
  EXPECT_EQ(base::GetProfileInt("RPT", "VqToolBoxWidth", 0), 50u);
  // The same at the upper end: 785 goes to 795, then 805 is cut to 800, which is 0.8 of the 1000
  // wide page.
  page.m_nViewerWidth = 785;
  press(ui::test::kRight);
  EXPECT_EQ(page.m_nViewerWidth, 795);
  press(ui::test::kRight);
  EXPECT_EQ(page.m_nViewerWidth, 800);  // never beyond 0.8 of the client width
  press(ui::test::kRight);
  EXPECT_EQ(page.m_nViewerWidth, 800);
  EXPECT_EQ(ChildRect(*page.GetReportCtrl()).left, 800 + 4 + 5);
  EXPECT_EQ(base::GetProfileInt("RPT", "VqToolBoxWidth", 0), 800u);
  // Outside print-image mode the mouse changes nothing.
  page.m_nPrintImg = 0;
  press(ui::test::kLeft);
  EXPECT_EQ(page.m_nViewerWidth, 800);
  // The profile is a local object, so the global pointer to it is cleared before the test returns.
  base::SetCurrentAppProfile(nullptr);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(ReportFrameTest, EnterAndEscapeLeaveThePageOpen) {
  CDlgReport page;
  MakePage(page);
  page.SetFocus();
  ui::test::KeyPress(VK_RETURN);
  ui::test::KeyPress(VK_ESCAPE);
  // A dialog's default handlers for these two commands would end it. They are sent directly as
  // well as through the keys, so neither way may close the page.
  page.SendMessage(WM_COMMAND, IDOK);
  page.SendMessage(WM_COMMAND, IDCANCEL);
  EXPECT_TRUE(::IsWindow(page.m_hWnd));
  EXPECT_TRUE(page.IsWindowVisible());
}

// Lists the command ids in menu order. A separator appears as 0, and a missing menu gives an empty
// list.
std::vector<UINT> MenuIds(CMenu* menu) {
  std::vector<UINT> ids;
  if (!menu) return ids;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) ids.push_back(menu->GetMenuItemID((int)i));
  return ids;
}

TEST_F(ReportFrameTest, ImageMenuHasTheDrawingItemsOnlyForMG) {
  {
    // The name is set before the page is made, and a new page is made for each name, since the
    // menu is checked as MakePage leaves it.
    GetReportProgram().cmdInfo.strAppName = "MG";
    CDlgReport page;
    MakePage(page);
    EXPECT_EQ(MenuIds(page.GetImageMenu()), (std::vector<UINT>{2207, 2200, 2201, 2208, 2203, 2204, 2205}));
    CString text;
    page.GetImageMenu()->GetMenuString(2207, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "椭圆(Ellipse)");
  }
  // Only the exact name counts: lower case, a longer name, an empty one and a different one all
  // get the short menu.
  for (const char* name : {"", "mg", "MG2", "DcmSvr"}) {
    GetReportProgram().cmdInfo.strAppName = name;
    CDlgReport page;
    MakePage(page);
    EXPECT_EQ(MenuIds(page.GetImageMenu()), (std::vector<UINT>{2500, 2510})) << name;
  }
}

TEST_F(ReportFrameTest, ReportMenuFollowsTheCommandLineAndTheTab) {
  {
    CDlgReport page;
    MakePage(page);
    EXPECT_EQ(MenuIds(page.GetReportMenu()),
              (std::vector<UINT>{149, 103, 104, 112, 113, 102, 1033, 110, 108, 111}));
  }
  {
    CReportProgram& program = GetReportProgram();
    // Together these three settings add the items 146, 144, 145 and 109 to the list of the first
    // block; the remaining items keep their order.
    program.cmdInfo.nEMReport = 1;
    program.cmdInfo.nCertType = 1;
    program.cmdInfo.bExamNo = TRUE;
    CDlgReport page;
    MakePage(page);
    EXPECT_EQ(MenuIds(page.GetReportMenu()),
              (std::vector<UINT>{146, 149, 103, 104, 112, 113, 102, 144, 145, 1033, 109, 110, 108, 111}));
    // The check mark on item 145 and m_bAutoSign have to agree, as the menu shows the state the
    // member holds.
    EXPECT_TRUE(page.GetReportMenu()->GetMenuState(145, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(page.m_bAutoSign);
  }
  {
    // A reference tab can be closed: "关闭报告" after a separator at the end.
    GetReportProgram() = CReportProgram();
    // The fresh program has lost the mode added in SetUp, so it is added again.
    GetReportProgram().arrReportModes.resize(1);
    CDlgReport page;
    // The tab is made a reference tab before MakePage, because the closing item is expected in the
    // menu the page starts with.
    page.SetCanEdit(FALSE);
    MakePage(page);
    std::vector<UINT> ids = MenuIds(page.GetReportMenu());
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[ids.size() - 2], 0u);
    EXPECT_EQ(ids.back(), 105u);
    CString text;
    page.GetReportMenu()->GetMenuString(105, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "关闭报告");
    EXPECT_FALSE(page.m_bAutoSign);  // CertType below 1
  }
}

TEST_F(ReportFrameTest, AnHtmlEditStyleGetsNoCanvas) {
  // A mode is present here, so the missing canvas follows from the edit style alone. The extension
  // is in upper case to show that its case does not matter.
  GetReportProgram().arrReportModes[0].strXMLEdit = "Edit.HTML";
  CDlgReport page;
  MakePage(page);
  EXPECT_EQ(page.GetReportCtrl(), nullptr);
  EXPECT_TRUE(::IsWindow(page.m_hWnd));
}

TEST_F(ReportFrameTest, ReportFromTheCommandLineIsLoadedOrTheFailureShown) {
  {
    GetReportProgram().cmdInfo.bRpt = TRUE;
    GetReportProgram().cmdInfo.strRpt = SAMPLES_DIR "/report-template/ct_chest.xml";
    CDlgReport page;
    MakePage(page);
    ASSERT_TRUE(page.GetReportCtrl());
    EXPECT_GT(page.GetReportCtrl()->GetItemCount(), 3);
    EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
  }
  {
    // bRpt is still set from the block above, so only the path differs. The canvas is made all the
    // same and stays empty, with exactly one message shown.
    GetReportProgram().cmdInfo.strRpt = "/no/such/report.xml";
    CDlgReport page;
    MakePage(page);
    ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
    EXPECT_STREQ(ui::test::ShownMessageBoxes()[0].text, "打开报告文档失败！");
    EXPECT_EQ(ui::test::ShownMessageBoxes()[0].type & 0xF, (UINT)MB_OK);
    EXPECT_EQ(page.GetReportCtrl()->GetItemCount(), 0);
  }
}

TEST_F(ReportFrameTest, DroppedReportFilesOpenOnlyInStandAloneUse) {
  suitetest::TempFolder folder("report-drop");
  const std::string report = suitetest::ReadFile(SAMPLES_DIR "/report-template/ct_chest.xml");
  const std::string rpt = folder / "chest.RPT", text = folder / "chest.txt";
  suitetest::WriteFile(rpt, report);
  // The text file holds the same valid report, so only its name can be the reason for refusing it.
  suitetest::WriteFile(text, report);
  // A path longer than 512 bytes is not cut into the name of another file.
  std::string longDir = folder.path();
  // Each pass adds 61 characters and creates one directory, since mkdir makes only the last part
  // of a path. The loop stops at 520 or more, which puts the path beyond 512 bytes.
  while (longDir.size() < 520) {
    longDir += "/" + std::string(60, 'd');
    mkdir(longDir.c_str(), 0700);
  }
  suitetest::WriteFile(longDir + "/long.rpt", report);
  for (BOOL examNo : {TRUE, FALSE}) {
    SCOPED_TRACE(examNo);
    GetReportProgram().cmdInfo.bExamNo = examNo;
    CDlgReport page;
    MakePage(page);
    ASSERT_TRUE(page.GetReportCtrl());
    CReportCtrl& canvas = *page.GetReportCtrl();
    ASSERT_EQ(canvas.GetItemCount(), 0);
    // Neither file may open, although both hold a valid report: one has the wrong extension, the
    // other a path that is too long.
    ASSERT_TRUE(ui::DropFilesOn(page.m_hWnd, {text, longDir + "/long.rpt"}));
    EXPECT_EQ(canvas.GetItemCount(), 0);
    // The refused file comes first and must not keep the next one from opening. The extension .RPT
    // in upper case is accepted.
    ASSERT_TRUE(ui::DropFilesOn(page.m_hWnd, {text, rpt}));
    // With an examination the report belongs to the host: a dropped file changes nothing.
    EXPECT_EQ(canvas.GetItemCount() > 3, !examNo);
  }
}

TEST_F(ReportFrameTest, FocusOnAnEmptyEditBoxSelectsItsTextAndLeavesTheMemo) {
  GetReportProgram().cmdInfo.bRpt = TRUE;
  GetReportProgram().cmdInfo.strRpt = SAMPLES_DIR "/report-template/ct_chest.xml";
  CDlgReport page;
  MakePage(page);
  CReportItemArray edits;
  ASSERT_TRUE(page.GetReportCtrl()->GetTypeItem(itEdit, edits));
  ASSERT_GT(edits.GetSize(), 0);
  CReportItem* item = edits[0];
  CRichEditCtrl* edit = dynamic_cast<CRichEditCtrl*>(item->m_pWnd);
  ASSERT_TRUE(edit);
  // A box with nothing but blanks counts as empty. The caret is then set without a selection, so
  // the range 0 to 3 found later can only come from the focus message.
  edit->SetWindowText("   ");
  edit->SetSel(-1, -1);
  // The flag is set so that its being cleared by the focus message can be seen.
  page.GetAbnormalBar().m_bMemoTarget = TRUE;
  page.SendMessage(WM_REPORT_ITEM_FOCUS, item->GetCtrlID());
  EXPECT_EQ(page.m_nFocusItem, (int)item->GetCtrlID());
  long start = 0, end = 0;
  edit->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 3);
  EXPECT_FALSE(page.GetAbnormalBar().m_bMemoTarget);
  // A box with text keeps its caret; a negative id is ignored.
  edit->SetWindowText("肺纹理清晰");
  edit->SetSel(2, 2);
  page.SendMessage(WM_REPORT_ITEM_FOCUS, item->GetCtrlID());
  edit->GetSel(start, end);
  EXPECT_EQ(start, end);
  // A message parameter is unsigned, so the page has to turn this value back into a negative id to
  // ignore it. The item remembered before stays.
  page.SendMessage(WM_REPORT_ITEM_FOCUS, (WPARAM)-1);
  EXPECT_EQ(page.m_nFocusItem, (int)item->GetCtrlID());
}

TEST_F(ReportFrameTest, ReportImagesByWindowMessageGoToTheProgram) {
  CString received;
  // The handler's return value is what the sender of the message gets back, hence the 7 below.
  GetReportProgram().addReportImages = [&](const CString& xml, CDlgReport*) {
    received = xml;
    return 7;
  };
  CDlgReport page;
  MakePage(page);
  const char text[] = "<exam><report_image file_path=\"a.jpg\" new=\"1\"/></exam>";
  // The size includes the closing zero, so the text arrives as a complete string.
  COPYDATASTRUCT cds{5, sizeof(text), (PVOID)text};
  EXPECT_EQ(page.SendMessage(WM_COPYDATA, 0, (LPARAM)&cds), 7);
  EXPECT_STREQ(received, text);
  COPYDATASTRUCT empty{5, 0, nullptr};
  EXPECT_EQ(page.SendMessage(WM_COPYDATA, 0, (LPARAM)&empty), 0);
  // The handler holds a reference to a local string, so it must not stay in the program after the
  // test. Without a handler the message answers 0.
  GetReportProgram().addReportImages = nullptr;
  EXPECT_EQ(page.SendMessage(WM_COPYDATA, 0, (LPARAM)&cds), 0);
}

TEST_F(ReportFrameTest, TeardownDestroysEveryCachedCanvas) {
  CDlgReport page;
  MakePage(page);
  ASSERT_TRUE(page.GetReportCtrl());
  // The window handle is kept because the canvas object cannot be asked once the page is
  // destroyed.
  HWND canvas = page.GetReportCtrl()->m_hWnd;
  page.DestroyWindow();
  EXPECT_FALSE(::IsWindow(canvas));
  EXPECT_TRUE(page.m_arrModes.empty());
  EXPECT_TRUE(page.m_bDestroying);
  EXPECT_EQ(page.GetReportMenu(), nullptr);
}

}  // namespace
