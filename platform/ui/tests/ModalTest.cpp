// Popup menus and message boxes answered by scripts.
#include "TestSupport.h"

#include <base/CodePage.h>

using namespace uitest;

namespace {

// Drives menus, message boxes, beeps and window flashes without a user. A test queues its answers
// first, then makes the blocking call, which takes the next answer or falls back to a default, and
// afterwards reads the record of what was shown. Answers can be fixed ids or functions that run
// while the menu or box is up. The program name and the modal log are process-wide, so the tests
// that set them also put them back.
class Modal : public UiTest {};

TEST_F(Modal, MenusKeepItemsStatesAndSubMenus) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 101, "复制");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 103, "粘贴");
  CMenu sub;
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 2000, "选项一");
  // With MF_POPUP the id argument holds the sub-menu's handle. Detach takes the handle away from
  // sub, whose destructor would otherwise destroy a menu that now belongs to its parent.
  menu.AppendMenu(MF_POPUP, (UINT_PTR)sub.Detach(), "链接");
  // Inserting at 0 moves the others down, giving 100, 101, the separator, 103 and the sub-menu at
  // positions 0 to 4, which the calls below rely on.
  menu.InsertMenu(0, MF_BYPOSITION | MF_STRING, 100, "剪切");
  EXPECT_EQ(menu.GetMenuItemCount(), 5u);
  EXPECT_EQ(menu.GetMenuItemID(0), 100u);
  EXPECT_EQ(menu.GetMenuItemID(2), 0u);        // the separator
  EXPECT_EQ(menu.GetMenuItemID(4), (UINT)-1);  // the sub-menu
  EXPECT_EQ(menu.GetMenuItemID(9), (UINT)-1);
  CString text;
  menu.GetMenuString(103, text, MF_BYCOMMAND);
  EXPECT_EQ(text, CString("粘贴"));
  menu.GetMenuString(2000, text, MF_BYCOMMAND);  // found in the sub-menu
  EXPECT_EQ(text, CString("选项一"));
  // The return value is the state before the call, so this reports unchecked and the next call
  // reports checked.
  EXPECT_EQ(menu.CheckMenuItem(101, MF_CHECKED | MF_BYCOMMAND), (UINT)MF_UNCHECKED);
  EXPECT_EQ(menu.CheckMenuItem(101, MF_UNCHECKED | MF_BYCOMMAND), (UINT)MF_CHECKED);
  EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), (UINT)-1);
  // Item 103 stays grey from here on, which the default item checks below depend on.
  EXPECT_EQ(menu.EnableMenuItem(103, MF_GRAYED), (UINT)MF_ENABLED);
  EXPECT_EQ(menu.EnableMenuItem(999, MF_GRAYED), (UINT)-1);  // ids not in the menu are left alone
  EXPECT_TRUE(menu.GetMenuState(103, MF_BYCOMMAND) & MF_GRAYED);
  ASSERT_NE(menu.GetSubMenu(4), nullptr);
  EXPECT_EQ(menu.GetSubMenu(4)->GetMenuItemID(0), 2000u);
  // One default item per menu; a grey one counts only when asked for.
  EXPECT_EQ(menu.GetDefaultItem(0), (UINT)-1);
  EXPECT_TRUE(menu.SetDefaultItem(101));
  // TRUE means by position, so this picks item 100 at position 0 and takes the mark away from 101.
  EXPECT_TRUE(menu.SetDefaultItem(0, TRUE));
  EXPECT_EQ(menu.GetDefaultItem(0), 100u);
  // Asked by position the answer is 0, where the call above gave the id 100 for the same item.
  EXPECT_EQ(menu.GetDefaultItem(0, TRUE), 0u);
  EXPECT_FALSE(menu.GetMenuState(101, MF_BYCOMMAND) & MF_DEFAULT);
  EXPECT_FALSE(menu.SetDefaultItem(2000)) << "an item of a sub-menu is not this menu's default";
  EXPECT_TRUE(menu.SetDefaultItem(103));
  EXPECT_EQ(menu.GetDefaultItem(0), (UINT)-1) << "grey";
  EXPECT_EQ(menu.GetDefaultItem(GMDI_USEDISABLED), 103u);
  // An id of -1 removes the default from the menu.
  EXPECT_TRUE(menu.SetDefaultItem((UINT)-1));
  EXPECT_EQ(menu.GetDefaultItem(GMDI_USEDISABLED), (UINT)-1);
  // Kept before the deletion, since position 4 cannot be looked up afterwards.
  HMENU subHandle = menu.GetSubMenu(4)->m_hMenu;
  EXPECT_TRUE(menu.DeleteMenu(4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(subHandle));  // deleting destroys the sub-menu
  HMENU h = menu.m_hMenu;
  ASSERT_TRUE(menu.DestroyMenu());
  EXPECT_FALSE(IsMenu(h));
  EXPECT_EQ(GetMenuItemCount(h), -1);
}

TEST_F(Modal, TrackedMenuReturnsTheScriptedPickOrPostsIt) {
  Recorder owner;
  ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 100, 100)));
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 101, "复制");
  menu.AppendMenu(MF_STRING | MF_GRAYED, 102, "删除");
  // Sent before the menu is recorded, so the check mark set here must show up in the first entry
  // of ShownMenus() below.
  owner.hooks[WM_INITMENUPOPUP] = [&](WPARAM, LPARAM, LRESULT&) {
    menu.CheckMenuItem(101, MF_CHECKED);  // owners update their menu before it shows
    return true;
  };
  // Queued ahead of the call, because TrackPopupMenu returns only once the menu has been answered.
  ui::test::ChooseMenuItem(101);
  // TPM_RETURNCMD makes the picked id the return value; 0 stands for no pick.
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, 30, 40, &owner), 101);
  ui::test::ChooseMenuItem(102);  // grey: the user cannot pick it
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 30, 40, &owner), 0);
  // Nothing scripted and no display: cancelled at once, and the program's log says so.
  testing::internal::CaptureStderr();
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 30, 40, &owner), 0);
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("not shown"), std::string::npos) << logged;
  EXPECT_NE(logged.find(base::AnsiToUtf8(CString("复制"))), std::string::npos) << logged;  // stderr is UTF-8
  std::vector<ui::test::ShownMenu> shown = ui::test::ShownMenus();
  // The refused pick and the cancelled menu are recorded as well as the successful one.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, owner.m_hWnd);
  EXPECT_EQ(CPoint(shown[0].pt), CPoint(30, 40));
  ASSERT_EQ(shown[0].items.size(), 2u);
  EXPECT_EQ(shown[0].items[0].text, CString("复制"));
  EXPECT_TRUE(shown[0].items[0].flags & MF_CHECKED);
  EXPECT_TRUE(shown[0].items[1].flags & MF_GRAYED);
  EXPECT_EQ(shown[0].choice, 101u);
  EXPECT_EQ(shown[1].choice, 0u);
  // Without TPM_RETURNCMD the pick reaches the owner as a posted WM_COMMAND.
  ui::test::ChooseMenuItem([](const ui::test::ShownMenu& m) { return m.items[0].id; });
  Log().clear();
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 0, 0, &owner));
  // Still 0 because the command is only posted; it arrives with the pump below.
  EXPECT_EQ(Count(owner.m_hWnd, WM_COMMAND), 0);
  ui::test::PumpMessages();
  const Logged* cmd = Last(owner.m_hWnd, WM_COMMAND);
  ASSERT_NE(cmd, nullptr);
  // A high word of 0 marks the command as coming from a menu.
  EXPECT_EQ(cmd->wParam, MAKEWPARAM(101, 0));
  EXPECT_EQ(Count(owner.m_hWnd, WM_ENTERMENULOOP), 1);
  EXPECT_EQ(Count(owner.m_hWnd, WM_EXITMENULOOP), 1);
}

struct DefaultCase {
  UINT type;
  int answer;
};

TEST_F(Modal, UnansweredBoxesTakeTheirDefaultButton) {
  const DefaultCase cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  // No answer is queued, so each box returns the button its MB_DEFBUTTON flag names, or the first
  // one without such a flag. MB_YESNO with MB_DEFBUTTON2 gives IDNO.
  for (const DefaultCase& c : cases) EXPECT_EQ(MessageBox(nullptr, "x", "y", c.type), c.answer) << c.type;
}

TEST_F(Modal, ScriptedBoxesAnswerAndAreRecorded) {
  Recorder owner, child;
  ASSERT_TRUE(owner.CreateTop(CRect(0, 0, 100, 100)));
  ASSERT_TRUE(child.CreateChild(&owner, CRect(0, 0, 10, 10), 1));
  // Copied before the name is changed, so the last line can restore it.
  std::string program = AfxGetAppName();
  ui::SetAppName("Scrivo");
  ui::test::AnswerMessageBox(IDNO);
  bool ownerDisabled = false;
  // Answers are used in the order queued, so this one serves the second box. It runs while that
  // box is up, the only time the owner can be seen disabled.
  ui::test::AnswerMessageBox([&](const ui::test::ShownMessageBox& box) {
    ownerDisabled = !owner.IsWindowEnabled();
    return box.text == CString("是否确认删除此条目") ? IDYES : IDNO;
  });
  // The box is recorded with the child as its owner, although it is the top-level window that gets
  // disabled.
  EXPECT_EQ(child.MessageBox("你将要合并选中的单元格，是否继续？", "询问", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(child.MessageBox("是否确认删除此条目", nullptr, MB_YESNO), IDYES);
  EXPECT_TRUE(ownerDisabled);            // modal to the owner's window while shown
  EXPECT_TRUE(owner.IsWindowEnabled());  // and enabled again afterwards
  // AfxMessageBox takes no owner, so the active window becomes it. Both answers are used up by
  // then, and the box returns its default, IDOK.
  owner.SetActiveWindow();
  EXPECT_EQ(AfxMessageBox("No CreateItems"), IDOK);
  std::vector<ui::test::ShownMessageBox> shown = ui::test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, CString("询问"));
  EXPECT_EQ(shown[0].type, (UINT)(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(shown[0].owner, child.m_hWnd);
  EXPECT_EQ(shown[1].caption, CString("Scrivo"));  // a CWnd box without caption shows the program name
  EXPECT_EQ(shown[2].text, CString("No CreateItems"));
  EXPECT_EQ(shown[2].owner, owner.m_hWnd);
  EXPECT_EQ(shown[2].answer, IDOK);
  ui::SetAppName(program.c_str());
}

TEST_F(Modal, UnscriptedHeadlessBoxesAreWrittenToTheModalLog) {
  std::vector<CString> lines;
  ui::SetModalLog([&](const CString& line) { lines.push_back(line); });
  // MB_DEFBUTTON2 decides the answer, and the single log line must hold the text, the caption and
  // the name of that button.
  EXPECT_EQ(MessageBox(nullptr, "报告还没保存", "提示", MB_YESNO | MB_DEFBUTTON2), IDNO);
  ui::test::AnswerMessageBox(IDYES);
  EXPECT_EQ(MessageBox(nullptr, "scripted", "x", MB_YESNO), IDYES);  // answered: not logged
  // The log function refers to the local vector, so it has to be removed before the test returns.
  ui::SetModalLog(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].Find("报告还没保存"), -1) << (const char*)lines[0];
  EXPECT_NE(lines[0].Find("IDNO"), -1) << (const char*)lines[0];
  EXPECT_NE(lines[0].Find("提示"), -1) << (const char*)lines[0];
}

TEST_F(Modal, TheBellAndTheAttentionHintAreRecordedInTheirOrder) {
  Recorder top, child;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 100)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 60, 60), 1));
  EXPECT_TRUE(Beep(3000, 200));
  EXPECT_TRUE(Beep(440, 50));
  // The hint goes to the top-level window; the answer says whether it was the active one.
  SetActiveWindow(top.m_hWnd);
  // The child's handle is passed, but the record below shows the top-level window, and TRUE says
  // that window was active.
  EXPECT_TRUE(FlashWindow(child.m_hWnd, TRUE));
  SetActiveWindow(nullptr);
  EXPECT_FALSE(FlashWindow(top.m_hWnd, FALSE));
  // A null window is refused and leaves no record, so the list below has two entries.
  EXPECT_FALSE(FlashWindow(nullptr, TRUE));
  const auto beeps = ui::test::Beeps();
  ASSERT_EQ(beeps.size(), 2u);
  EXPECT_EQ(beeps[0].frequency, 3000u);
  EXPECT_EQ(beeps[0].duration, 200u);
  EXPECT_EQ(beeps[1].frequency, 440u);
  const auto flashed = ui::test::FlashedWindows();
  ASSERT_EQ(flashed.size(), 2u);
  EXPECT_EQ(flashed[0].hwnd, top.m_hWnd);
  EXPECT_TRUE(flashed[0].invert);
  EXPECT_EQ(flashed[1].hwnd, top.m_hWnd);
  EXPECT_FALSE(flashed[1].invert);
  // Empties both records, so what one test rings or flashes need not show up in another's.
  ui::test::ResetModal();
  EXPECT_TRUE(ui::test::Beeps().empty());
  EXPECT_TRUE(ui::test::FlashedWindows().empty());
}

}  // namespace
