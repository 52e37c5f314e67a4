// The bar and its box windows on a main frame: placement, layouts, clicks to commands, popups,
// tabs, button status, user buttons, presets.
#include "ToolBoxTestSupport.h"

#include <testing/Files.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

using namespace toolboxtest;

namespace {

// Window rectangles come in screen coordinates. Converting them to the parent's client area makes
// the expected numbers independent of where the frame stands on the screen.
CRect WindowRectIn(CWnd* wnd, CWnd* parent) {
  CRect rc;
  wnd->GetWindowRect(&rc);
  parent->ScreenToClient(&rc);
  return rc;
}

// Command numbers count up from 100, so each button of one call has its own. Two calls start from
// 100 again, so buttons of different boxes can share a number.
std::string Buttons(int count, const char* attrs = "Width='30' Height='30'") {
  std::string s;
  for (int i = 0; i < count; ++i) s += "<BTN " + std::string(attrs) + " FunID='" + std::to_string(100 + i) + "'/>";
  return s;
}

}  // namespace

// The boxes are written out of type order on purpose: the file starts with a left box, while the
// bar places the top ones first. A box that comes later in the layout gets only the space the
// earlier ones left.
TEST(ToolBoxBar, SidesPushTheViewsAndAreSortedByType) {
  BarFixture f("<TB ID='1' Type='2' Width='70' PosX='0' PosY='0'/>"
               "<TB ID='2' Type='0' Width='FW' Height='30' PosX='0' PosY='0'/>"
               "<TB ID='3' Type='0' Width='FW' Height='30' PosX='0' PosY='PY+PH' Show='0'/>"
               "<TB ID='4' Type='1' Width='FW' Height='100' PosX='0' PosY='FH-H'/>"
               "<TB ID='5' Type='3' Width='50' PosX='FW-W' PosY='0'/>"
               "<TB ID='6' Type='5' Width='10' Height='10'/>");
  ASSERT_EQ(f.loaded, 1);
  ASSERT_EQ(f.bar.GetBoxCount(), 6);
  EXPECT_EQ(f.bar.GetBoxAt(0)->GetInfo().ID, 2);  // Type 0 first, file order kept
  EXPECT_EQ(f.bar.GetBoxAt(1)->GetInfo().ID, 3);
  // In a frame of 800 by 600 the left edge is the width of box 1, 70; the top is 30 + 30 = 60; the
  // right edge is 800 - 50 = 750; the bottom is 600 - 100 = 500.
  CRect views = f.bar.Layout();
  // The hidden second top box still takes its 30 pixels; the left box spans 60..500.
  EXPECT_EQ(views, CRect(70, 60, 750, 500));
  // PosY='PY+PH' sets a box below the one before it: 0 + 30 = 30. The rectangle is kept up to date
  // even though the box is hidden.
  EXPECT_EQ(WindowRectIn(f.bar.FindBoxById(3), &f.frame), CRect(0, 30, 800, 60));
  EXPECT_FALSE(f.bar.FindBoxById(3)->IsWindowVisible());
  EXPECT_EQ(WindowRectIn(f.bar.FindBoxById(1), &f.frame), CRect(0, 60, 70, 500));
  EXPECT_EQ(WindowRectIn(f.bar.FindBoxById(5), &f.frame), CRect(750, 60, 800, 500));
  EXPECT_FALSE(f.bar.FindBoxById(6)->IsWindowVisible());
  // FindBoxByIndex counts in file order, where box 1 is first, unlike GetBoxAt, which counts in
  // the sorted order.
  EXPECT_EQ(f.bar.FindBoxByIndex(0)->GetInfo().ID, 1);
  EXPECT_EQ(f.bar.GetViewRect(), views);
}

// The XML breaks off inside a tag. Load reports 0 and leaves an empty bar that can still be laid
// out, and Save reports 0 as well.
TEST(ToolBoxBar, AFileThatDoesNotLoadGivesNoBoxes) {
  suitetest::TempFolder folder("toolbox-bad");
  FrameWindow frame;
  CViewerToolBoxBar bar;
  bar.SetMainFrame(&frame);
  bar.SetFilePath(folder.Write("VqToolBoxs.xml", "<VqToolBoxs><TB").c_str());
  EXPECT_EQ(bar.Load(), 0);
  EXPECT_EQ(bar.GetBoxCount(), 0);
  // With no boxes to take space, the views get the whole client area.
  EXPECT_EQ(bar.Layout(), CRect(0, 0, 800, 600));
  EXPECT_EQ(bar.Save(), 0);
}

// Each case builds a fresh bar and compares the placed button windows and the returned extent. In
// the first, seven buttons go three to a row and so need three rows, 90 pixels down, although Rows
// is 1. In the second, Rows is 0 and the three buttons stand in one column although Cols is 2.
TEST(ToolBoxBar, ButtonLayouts) {
  struct Case {
    const char* attrs;
    int count;
    std::vector<CRect> expected;  // the first buttons
    CRect extent;
  } cases[] = {
      {"Cols='3' Rows='1'", 7, {CRect(0, 0, 30, 30), CRect(60, 0, 90, 30), CRect(0, 30, 30, 60), CRect(0, 60, 30, 90)},
       CRect(0, 0, 90, 90)},
      {"Cols='2' Rows='0'", 3, {CRect(0, 0, 30, 30), CRect(0, 30, 30, 60), CRect(0, 60, 30, 90)}, CRect(0, 0, 30, 90)},
      {"Margin='(5,5,5,5)'", 2, {CRect(5, 5, 35, 35), CRect(35, 5, 65, 35)}, CRect(5, 0, 65, 35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    BarFixture f("<TB Width='400' Height='200' " + std::string(c.attrs) + ">" + Buttons(c.count) + "</TB>");
    ASSERT_EQ(f.loaded, 1);
    CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
    f.bar.Layout();
    EXPECT_EQ(box->LayoutButtons(), c.extent);
    // The indexes of the buttons the expected rectangles belong to. With seven buttons these are
    // the first, the end of row one and the starts of rows two and three. The margin case has two
    // buttons and two rectangles, so the loop below ends before it reaches index 2.
    std::vector<int> pick = c.count == 7 ? std::vector<int>{0, 2, 3, 6} : std::vector<int>{0, 1, 2};
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(WindowRectIn(box->GetButtonAt(pick[i])->m_pButton, box), c.expected[i]) << i;
  }
}

// Covers the ways a button turns into commands: a function with a sub-function, a list in Funs, a
// menu zone, the right mouse button and a tab command. The second half then clicks inside a
// drop-down box and looks at what it writes back to the button that opened it.
TEST(ToolBoxBar, ClicksBecomeCommands) {
  BarFixture f("<TB ID='1' Width='400' Height='40' Name='Tools'>"
               "<BTN Width='30' Height='30' FunID='3' FunParam='2' FunSubID='7' FunSubParam='x'/>"
               "<BTN Width='30' Height='30' Funs='5,a;;6,b'/>"
               "<BTN Width='40' Height='30' FunID='4' FunParam='p' Menu='9,7,1' BGW='10'/>"
               "<BTN Width='30' Height='30' FunID='25' FunParam='2,x'/></TB>"
               "<TB ID='9' Type='4' Width='100' Height='30'><BTN Width='30' Height='30' Title='选' "
               "ToolTip='提示' FunID='8' FunParam='q'/></TB>");
  ASSERT_EQ(f.loaded, 1);
  f.bar.Layout();
  CViewerToolBoxWnd* box = f.bar.FindBoxById(1);
  CVqButtonInfo* menuButton = box->GetButtonAt(2);
  ui::test::Click(box->GetButtonAt(0)->m_pButton->m_hWnd, CPoint(5, 5));
  ui::test::Click(box->GetButtonAt(1)->m_pButton->m_hWnd, CPoint(5, 5));
  ui::test::Click(menuButton->m_pButton->m_hWnd, CPoint(5, 5));    // left part: its function
  ui::test::Click(menuButton->m_pButton->m_hWnd, CPoint(35, 5));   // the menu zone: its box
  ui::test::Click(box->GetButtonAt(0)->m_pButton->m_hWnd, CPoint(5, 5), ui::test::kRight);
  ui::test::Click(box->GetButtonAt(3)->m_pButton->m_hWnd, CPoint(5, 5));
  // Handles are given out at run time, so the expected texts are built from the buttons
  // themselves.
  std::string h = std::to_string(menuButton->GetHandle());
  std::string h0 = std::to_string(box->GetButtonAt(0)->GetHandle());
  std::string h3 = std::to_string(box->GetButtonAt(3)->GetHandle());
  // The order matters. The sub-function goes out before the main one: "7|x", then "3|2". The empty
  // entry in '5,a;;6,b' sends nothing. On the 40 pixel button with BGW 10, x 35 is in the menu
  // zone, so command 13 goes out with the handle and the Menu text. The right click on the first
  // button sends its sub-function and then command 13 with nothing after the comma, as that button
  // has no Menu. Command 25 gets the handle put before its own parameter.
  std::vector<std::string> want = {"7|x",        "3|2",           "5|a", "6|b", "4|p",
                                   "13|" + h + ",9,7,1", "7|x", "13|" + h0 + ",", "25|" + h3 + ",2,x"};
  EXPECT_EQ(Commands(), want);
  EXPECT_EQ(CVqButtonInfo::FromHandle(atoi(h.c_str())), menuButton);

  // The drop-down box copies title, tooltip, icons and function back with copy bits 7.
  CViewerToolBoxWnd* popup = f.bar.FindBoxById(9);
  // The origin has to be set before the click, as it is the button the copy goes to. In "7,1" the
  // first number is the copy bits and the second turns auto-hide on.
  popup->SetOriginButton(menuButton);
  popup->SetPopupParams("7,1");
  popup->ShowWindow(SW_SHOW);
  Commands().clear();
  EXPECT_EQ(popup->OnButtonClick(0), 1);
  EXPECT_EQ(Commands(), std::vector<std::string>{"8|q"});
  EXPECT_EQ(menuButton->Title, "选");
  EXPECT_EQ(menuButton->ToolTip, "提示");
  EXPECT_EQ(menuButton->FunID, 8);
  EXPECT_EQ(menuButton->Selected, 1);
  EXPECT_FALSE(popup->IsWindowVisible());  // auto-hide
  // The origin is dropped once the choice is made, so a later click cannot change a button that
  // did not open the box.
  EXPECT_EQ(popup->GetOriginButton(), nullptr);
  EXPECT_EQ(popup->OnButtonClick(5), 0);  // outside the list
}

// A tab button is lit when the box whose ID starts its parameter is shown. It makes no difference
// whether command 25 stands in FunID or in Funs: the second button is read the same way and stays
// unlit only because box 3 is hidden.
TEST(ToolBoxBar, TabButtonsFollowTheBoxesTheyShow) {
  BarFixture f("<TB ID='1'><BTN FunID='25' FunParam='2,x'/><BTN Funs='25,3,y'/><BTN FunID='25' FunParam='2'/></TB>"
               "<TB ID='2' Show='1'/><TB ID='3' Show='0'/>");
  CViewerToolBoxWnd* box = f.bar.FindBoxById(1);
  box->UpdateTabButtons();
  EXPECT_EQ(box->GetButtonAt(0)->Selected, 1);
  EXPECT_EQ(box->GetButtonAt(1)->Selected, 0);  // box 3 is hidden
  EXPECT_EQ(box->GetButtonAt(2)->Selected, 0);  // no "," : no show list
  EXPECT_EQ(box->GetButtonAt(0)->m_nChangeLevel, 2);
}

TEST(ToolBoxBar, ButtonStatusSelectsButtons) {
  BarFixture f("<TB><BTN FunID='3' FunParam='2'/><BTN FunID='10' FunParam='1,4'/>"
               "<BTN FunID='10' FunParam='2,4'/><BTN FunID='3' FunParam='2' FunSubID='5' FunSubParam='1,on'/></TB>");
  CViewerToolBoxWnd* box = f.bar.GetBoxAt(0);
  // With -1 the value is compared to the whole parameter, "2". With a first number, as in (10, 1,
  // "4") below, it has to match "1,4", so the button with "2,4" stays unlit.
  f.bar.SetButtonStatus(3, -1, "2");
  EXPECT_EQ(box->GetButtonAt(0)->Selected, 1);
  EXPECT_EQ(box->GetButtonAt(3)->Selected, 0);  // (5, 1) not known yet
  // A button with a sub-function is lit only when both its states match. The sub state is
  // remembered, and sending the main one again is what lights the button.
  f.bar.SetButtonStatus(5, 1, "on");
  f.bar.SetButtonStatus(3, -1, "2");
  EXPECT_EQ(box->GetButtonAt(3)->Selected, 1);
  f.bar.SetButtonStatus(10, 1, "4");
  EXPECT_EQ(box->GetButtonAt(1)->Selected, 1);
  EXPECT_EQ(box->GetButtonAt(2)->Selected, 0);
  f.bar.SetButtonStatus(3, -1, "1");
  EXPECT_EQ(box->GetButtonAt(0)->Selected, 0);
  // Lit by hand first, so that a call that wrongly cleared it would show.
  box->GetButtonAt(0)->Selected = 1;
  f.bar.SetButtonStatus(19, -1, "1");  // beyond the command lists: nothing
  EXPECT_EQ(box->GetButtonAt(0)->Selected, 1);
  // Status alone does not make a button be written back.
  EXPECT_EQ(f.bar.Save(), 1);
  EXPECT_EQ(suitetest::ReadFile(f.path).find("Selected"), std::string::npos);
}

// The text is a list of box:positions entries split by semicolons, and the return value is the
// number of positions taken. The positions both choose the buttons and order them, so "Tools:2,0"
// shows the third button first.
TEST(ToolBoxBar, UserButtonsShowChosenPositionsInOrder) {
  BarFixture f("<TB Name='Tools'>" + Buttons(4) + "</TB><TB Name='Marks'>" + Buttons(2) + "</TB>");
  // The box is named 'Tools' in the file; the lookup ignores case.
  CViewerToolBoxWnd* tools = f.bar.FindBoxByName("tools");
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(f.bar.SetUserButton("Tools:2,0"), 2);
  EXPECT_EQ(tools->GetShownList(), (std::vector<CVqButtonInfo*>{tools->GetButtonAt(2), tools->GetButtonAt(0)}));
  EXPECT_TRUE(tools->GetButtonAt(2)->m_pButton->IsWindowVisible());
  EXPECT_FALSE(tools->GetButtonAt(1)->m_pButton->IsWindowVisible());
  EXPECT_EQ(WindowRectIn(tools->GetButtonAt(0)->m_pButton, tools).left, 30);  // placed second
  EXPECT_EQ(f.bar.SetUserButton("Tools"), 0);                                   // no ":" : nothing
  EXPECT_EQ(tools->GetShownList().size(), 2u);
  EXPECT_EQ(f.bar.SetUserButton("Tools:1,,2"), 3);
  // The empty position between the two commas counts as 0, so the list is 1, 0, 2 and the call
  // returned 3.
  EXPECT_EQ(tools->GetShownList()[1], tools->GetButtonAt(0));
  // Two positions for Tools and one for Marks make 3; the entry for a box that does not exist is
  // left out of the count and of the text read back.
  EXPECT_EQ(f.bar.SetUserButton("Tools:0,3;Marks:1;Nobody:1;"), 3);
  EXPECT_EQ(f.bar.GetUserButton(), "Tools:0,3;Marks:1");
  // An empty list after the colon is a valid choice of no buttons, unlike the text without a colon
  // above, which left the list as it was.
  EXPECT_EQ(f.bar.SetUserButton("Tools:"), 0);
  tools->LayoutButtons();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tools->GetButtonAt(i)->m_pButton->IsWindowVisible()) << i;
}

// A preset text is a title with width,center at its end. The command parameter holds them the
// other way round after the 4, so "1500,-600" becomes "4,-600,1500". A text without a comma still
// gets a button, with zeros. The button that edits the presets comes last.
TEST(ToolBoxBar, WindowPresetsBecomeButtons) {
  BarFixture f("<TB ID='7' Type='4' Preview='2' Cols='1' Rows='0' Width='100' Height='300'>"
               "<MBTN ID='1' Width='90' Height='20'/></TB>");
  CViewerToolBoxWnd* box = f.bar.FindBoxById(7);
  CStringArray presets;
  presets.Add(" 肺窗 1500,-600 ");
  presets.Add("无逗号");
  box->ShowWindowPresets(&presets);
  ASSERT_EQ(box->GetButtonCount(), 3);
  EXPECT_EQ(box->GetButtonAt(0)->Title, "肺窗 1500,-600");
  EXPECT_EQ(box->GetButtonAt(0)->FunParam, "4,-600,1500");
  EXPECT_EQ(box->GetButtonAt(1)->FunParam, "4,0,0");
  EXPECT_EQ(box->GetButtonAt(2)->Title, "修改预设值");
  EXPECT_EQ(box->GetButtonAt(2)->FunID, 17);
  CRect rc;
  box->GetWindowRect(&rc);  // the extent of the buttons and 2 pixels (its border)
  // Buttons of 90 by 20 in one column: 90 + 2 wide and 3 * 20 + 2 = 62 high.
  EXPECT_EQ(rc.Size(), CSize(92, 62));
  presets.RemoveAt(1);
  box->ShowWindowPresets(&presets);
  // Buttons are reused rather than removed when the list gets shorter. The edit button moves up to
  // index 1 and the third leaves the layout, so code that walks the buttons has to look at
  // m_bInLayout. The height falls to 2 * 20 + 2 = 42.
  EXPECT_EQ(box->GetButtonCount(), 3);
  EXPECT_EQ(box->GetButtonAt(2)->m_bInLayout, 0);
  EXPECT_EQ(box->GetButtonAt(1)->FunID, 17);
  box->GetWindowRect(&rc);
  EXPECT_EQ(rc.Size(), CSize(92, 42));
}

// The popup belongs to no parent window, so nothing but its own hiding takes it off the screen.
// The test hides it by the mouse leaving and by WM_CLOSE, then checks what Save writes about the
// boxes.
TEST(ToolBoxBar, FloatingBoxesArePopupsThatHideThemselves) {
  BarFixture f("<TB ID='1' Width='200' Height='40'><BTN Width='30' Height='30' FunID='13' FunParam='4,0,1'/></TB>"
               "<TB ID='4' Type='4' Width='100' Height='60' PosX='10' PosY='40'><BTN Width='30' Height='30'/></TB>");
  f.bar.Layout();
  CViewerToolBoxWnd* popup = f.bar.FindBoxById(4);
  EXPECT_EQ(popup->GetParent(), nullptr);
  EXPECT_TRUE(popup->GetExStyle() & WS_EX_TOPMOST);
  EXPECT_TRUE(popup->GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(popup->IsWindowVisible());  // until command 13 shows it
  // No copy bits, auto-hide on: without the 1 this test could not tell hiding on leave from
  // staying open.
  popup->SetPopupParams("0,1");
  popup->ShowWindow(SW_SHOW);
  // The mouse comes in and leaves: an auto-hiding box hides.
  ui::test::MouseMove(popup->m_hWnd, CPoint(80, 50));
  ui::test::MouseMove(f.frame.m_hWnd, CPoint(700, 500));
  ui::test::PumpMessages();
  EXPECT_FALSE(popup->IsWindowVisible());
  f.bar.HidePopups(4);
  // WM_CLOSE hides instead of destroying.
  popup->SetPopupParams("2");
  EXPECT_EQ(popup->GetAutoHide(), 1);  // a missing second number keeps the flag
  popup->ShowWindow(SW_SHOW);
  popup->SendMessage(WM_CLOSE);
  // The window has to survive the close, because the bar goes on using the same box for the next
  // popup.
  EXPECT_TRUE(::IsWindow(popup->m_hWnd));
  EXPECT_FALSE(popup->IsWindowVisible());
  // Show goes back into the file; the box of command 13's button keeps its place.
  f.bar.FindBoxById(1)->SetShow(0);
  EXPECT_EQ(f.bar.Save(), 1);
  std::string saved = suitetest::ReadFile(f.path);
  EXPECT_NE(saved.find("<TB ID=\"1\" Width=\"200\" Height=\"40\" Show=\"0\">"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Show=\"1\""), std::string::npos);
}
