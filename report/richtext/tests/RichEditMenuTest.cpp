// The item's right-button menu, its commands, the font dialog, pictures and the clipboard.
#include "RichItemTestSupport.h"

#include <ui/CMenu.h>
#include <controls/ControlsTest.h>
#include <controls/Clipboard.h>
#include <controls/Ime.h>

#include <cstdio>
#include <filesystem>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace richtest;

namespace {

// Markup for the text "aaa b 中 c" with two links, of three options and two. S and E are byte
// positions and E is exclusive, so 中 takes bytes 6 and 7 and the unlinked "c" stands at 9.
const char kThreeLinks[] =
    "<TEXT T=\"aaa b 中 c\"><I T=\"aaa\" S=\"0\" E=\"3\"><C>aaa</C><C>LVOT:24(21~23)mm</C><C>x</C></I>"
    "<I T=\"b\" S=\"4\" E=\"5\"><C>b</C><C>bb</C></I></TEXT>";

// Each test gets its own profile in its own temp folder and an emptied clipboard. A test either
// opens the menu with RightClickAt and looks through the copy it returns, or skips the menu and
// sends the entry's id with Command.
class RichMenu : public RichItem {
 protected:
  void SetUp() override {
    // The base makes the host window and the item, so the item exists before the profile below
    // becomes the current one.
    RichItem::SetUp();
    // The folder must be in the environment before the profile object is made.
    setenv("SUITE_PROFILE_DIR", folder.c_str(), 1);
    profile = new base::AppProfile("LemSoft", "RichMenuTest");
    base::SetCurrentAppProfile(profile);
    ui::ResetClipboard();
  }
  void TearDown() override {
    // The current profile is cleared before the object is deleted, so nothing can reach a dead
    // pointer. The item goes last, in the base TearDown, when no profile is current.
    base::SetCurrentAppProfile(nullptr);
    delete profile;
    ui::ResetClipboard();
    RichItem::TearDown();
  }
  // Right click at byte position nPos (the user picks nothing unless told).
  ui::test::ShownMenu RightClickAt(long nPos, bool bResetInput = true) {
    // A cancelled link menu leaves the focus with the link's box (button release), and a second
    // click at the same place would be a double-click: start over.
    item->SetFocus();
    // Passing false keeps keys that the test pressed earlier, such as Ctrl, held down during the
    // click.
    if (bResetInput) ui::test::ResetInput();
    const CPoint at = item->GetCharPos(nPos);
    // The list of shown menus only grows here, so comparing its size tells a click that opened no
    // menu, which returns an empty one, from a click whose menu is the newest.
    const size_t before = ui::test::ShownMenus().size();
    // The small offset moves the click from the character's corner into the character itself.
    ui::test::MouseDown(item->m_hWnd, CPoint(at.x + 1, at.y + 2), ui::test::kRight);
    ui::test::MouseUp(item->m_hWnd, CPoint(at.x + 1, at.y + 2), ui::test::kRight);
    ui::test::PumpMessages();
    const auto menus = ui::test::ShownMenus();
    return menus.size() > before ? menus.back() : ui::test::ShownMenu{};
  }
  // The result points into m, so it is valid only as long as that menu lives. With a temporary
  // menu, compare it in the same expression and don't keep it.
  static const ui::test::ShownMenuItem* Find(const ui::test::ShownMenu& m, UINT id) {
    for (const auto& it : m.items)
      if (it.id == id && !(it.flags & MF_SEPARATOR)) return &it;
    return nullptr;
  }
  // An entry that is not in the menu also counts as not grey, so a false result does not show that
  // the entry exists.
  static bool Grey(const ui::test::ShownMenu& m, UINT id) {
    const auto* it = Find(m, id);
    return it && (it->flags & MF_GRAYED);
  }
  // Sends what picking the entry would send, without opening a menu, so the command runs on the
  // selection the test has set.
  void Command(UINT id) {
    item->SendMessage(WM_COMMAND, id, 0);
    ui::test::PumpMessages();
  }
  std::string Clip(UINT format) { return CMyRichEditCtrl::GetClipboardText(format).GetString(); }
  // A 2 x 2 24-bit BMP file.
  std::string WriteBmp(const char* name) {
    const std::string path = folder + "/" + name;
    // 54 bytes are the 14-byte file header and the 40-byte info header. A row of two pixels is 6
    // bytes, padded to 8, so two rows take 16. What is not set below stays zero, which makes the
    // pixels black.
    unsigned char file[54 + 16] = {'B', 'M'};
    // BMP numbers are stored low byte first: the file size 70 becomes 46 00 00 00 in hex.
    auto put32 = [&file](int at, unsigned v) {
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, sizeof file);
    // The offset of the pixels, then the info header's size, the width and the height.
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    // Planes and bits per pixel are 16-bit fields. Their high bytes are already zero, so one byte
    // each is enough.
    file[26] = 1;
    file[28] = 24;
    put32(34, 16);
    suitetest::WriteFile(path, std::string(reinterpret_cast<const char*>(file), sizeof file));
    return path;
  }

  // Must stay above folder, which is initialised from it; members are initialised in the order of
  // declaration.
  suitetest::TempFolder temp{"richmenu"};
  std::string folder = temp.path();
  base::AppProfile* profile = nullptr;
};

TEST_F(RichMenu, ALinkShowsItsOptionsAndTheLinkEntries) {
  item->SetWindowText(kThreeLinks);
  // Both passes click the same link: the options and the copy entry are there either way, and the
  // edit and delete entries only when links may be changed.
  for (BOOL change : {FALSE, TRUE}) {
    item->EnableChangeLink(change);
    const ui::test::ShownMenu m = RightClickAt(1);
    std::vector<std::pair<UINT, std::string>> got;
    // Separators are written as id 0, so the comparison does not depend on the id they carry.
    for (const auto& it : m.items)
      got.push_back({(it.flags & MF_SEPARATOR) ? 0u : it.id, it.text.GetString()});
    // The options are numbered from 2000 in the order of their C elements.
    std::vector<std::pair<UINT, std::string>> want = {
        {2000, "aaa"}, {2001, "LVOT:24(21~23)mm"}, {2002, "x"}, {0, ""}, {130, "复制选项(&Copy Choice)"}};
    if (change) {
      want.push_back({121, "修改选项(&Edit Choice)"});
      want.push_back({122, "删除选项(&DEL Choice)"});
    }
    EXPECT_EQ(got, want) << "change " << change;
  }
  // Picking an option puts it into the link.
  ui::test::ChooseMenuItem(2001);
  // The choice had to be set before this click, because the menu is answered while the click is
  // being handled.
  RightClickAt(1);
  EXPECT_EQ(Text(), "LVOT:24(21~23)mm b 中 c");
}

TEST_F(RichMenu, CtrlOrMultiSelectOpensTheMultiSelectListInsteadOfAMenu) {
  item->SetWindowText(kThreeLinks);
  // The dialog counts below start from here and add up: one for the Ctrl click, a second for
  // multi-select mode, and still two once the ordinary menu is back.
  ui::test::ResetControls();
  ui::test::KeyDown(VK_CONTROL);
  EXPECT_TRUE(RightClickAt(1, false).items.empty());
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 1u);
  item->SetMultiSelectMode(TRUE);
  EXPECT_TRUE(RightClickAt(1).items.empty());
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 2u);
  item->SetMultiSelectMode(FALSE);
  EXPECT_NE(Find(RightClickAt(1), 2000), nullptr);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 2u);
  ui::test::ResetControls();
}

TEST_F(RichMenu, AddAndEditChoiceOpenTheLinkOptionDialogWhenLinksMayChange) {
  item->SetWindowText(kThreeLinks);
  ui::test::ResetControls();
  item->SetSel(9, 10);  // "c"
  Command(120);
  EXPECT_TRUE(ui::test::ShownModalDialogs().empty()) << "links may not be changed";
  item->EnableChangeLink(TRUE);
  // Without the caret move of a right click the selection stays, and the entry is offered.
  profile->WriteProfileInt("ShowLink", "MouseRDOWN", 0);
  item->SetSel(9, 10);
  ASSERT_NE(Find(RightClickAt(9), 120), nullptr);
  // With nothing selected there is no text to turn into a link, so entry 120 is left out rather
  // than greyed.
  item->SetSel(9, 9);
  EXPECT_EQ(Find(RightClickAt(9), 120), nullptr);
  item->SetSel(9, 10);
  Command(120);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 1u);
  // Command 121 comes without a right click on a link, so the test itself says which link is
  // meant.
  item->m_nMenuLink = 0;
  Command(121);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 2u);
  ui::test::ResetControls();
}

TEST_F(RichMenu, TheEditMenuFollowsTheProfile) {
  // The CWnd version sets plain text; the item's own SetWindowText is the one that reads link
  // markup.
  item->CWnd::SetWindowText("plain text");
  ui::test::ShownMenu m = RightClickAt(1);
  ASSERT_FALSE(m.items.empty());
  EXPECT_EQ(m.items.front().id, 101u);
  EXPECT_EQ(Find(m, 146)->text, CString("段落对齐(清除空格)"));
  EXPECT_EQ(Find(m, 140)->text, CString("按行编号(、)(Line No)"));
  EXPECT_EQ(Find(m, 141)->text, CString("按行编号(. )(Line No)"));
  EXPECT_EQ(Find(m, 143), nullptr) << "no default format saved";
  EXPECT_EQ(Find(m, 150), nullptr) << "no reference range";
  EXPECT_EQ(Find(m, 120), nullptr);
  EXPECT_EQ(Find(m, 2000), nullptr);

  // The settings change after the first menu was shown, so the second click proves that they are
  // read again for each menu.
  profile->WriteProfileInt("PopMenu", "LineSpaceCount", 4);
  profile->WriteProfileString("PopMenu", "LineNoChar", "-");
  // This brings in entry 143, and the reference range on the next line brings in 150. Both were
  // missing from the first menu.
  item->SaveDefaultFont();
  item->SetReferenceRange("1~5;low~high");
  m = RightClickAt(1);
  EXPECT_EQ(Find(m, 146)->text, CString("段落对齐(4个空格)"));
  EXPECT_EQ(Find(m, 140)->text, CString("按行编号(-)(Line No)"));
  // A single configured character replaces the two built-in numbering styles, so only entry 140 is
  // left.
  EXPECT_EQ(Find(m, 141), nullptr);
  EXPECT_EQ(item->m_nLineSpaceCount, 4);
  EXPECT_EQ(item->m_strLineNoChar, CString("-"));
  for (UINT id : {143u, 142u, 144u, 145u, 150u}) EXPECT_NE(Find(m, id), nullptr) << id;
  // The defaults are written back to the profile.
  EXPECT_EQ(profile->GetProfileInt("ShowLink", "MouseRDOWN", -1), 1u);
}

TEST_F(RichMenu, GreyEntriesFollowTheSelectionAndReadOnly) {
  item->SetWindowText(kThreeLinks);
  ui::test::ShownMenu m = RightClickAt(9);  // on "c", no link
  ASSERT_FALSE(m.items.empty());
  // Nothing is selected after the click, so cut (102) and copy (103) have nothing to work on.
  for (UINT id : {101u, 109u, 102u, 103u, 105u}) EXPECT_TRUE(Grey(m, id)) << id;
  // These don't need a selection: 106 selects everything and 131 pastes.
  for (UINT id : {131u, 140u, 141u, 106u}) EXPECT_FALSE(Grey(m, id)) << id;

  item->SetIsReadOnly(TRUE);
  m = RightClickAt(1);  // on a link: a read-only item never shows its options
  ASSERT_FALSE(m.items.empty());
  EXPECT_EQ(Find(m, 2000), nullptr);
  // Read-only greys what would change the text, so both pastes, 104 and 131, are now grey too.
  for (UINT id : {102u, 105u, 104u, 140u, 141u, 131u}) EXPECT_TRUE(Grey(m, id)) << id;
}

TEST_F(RichMenu, FontSizeCommandsAndSelectAll) {
  item->CWnd::SetWindowText("abc");
  item->SaveDefaultFont();
  // Heights are in twips, 20 to a point, so the steps of 40 below are two points each.
  const LONG base = item->m_cfDefault.yHeight;
  Command(143);
  // FormatAt leaves character 1 selected, so the next commands run with that selection.
  EXPECT_EQ(FormatAt(1).yHeight, base + 40);
  EXPECT_FALSE(item->GetFontSizeAuto());
  // Two steps down from base + 40 pass through base and end at base - 40.
  Command(142);
  Command(142);
  EXPECT_EQ(FormatAt(1).yHeight, base - 40);
  // Returns to the default height and also turns the automatic font size, which 143 switched off,
  // back on.
  Command(145);
  EXPECT_EQ(FormatAt(1).yHeight, base);
  EXPECT_TRUE(item->GetFontSizeAuto());
  Command(106);
  long s = 0, e = 0;
  item->GetSel(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3);
}

TEST_F(RichMenu, CopyCutPasteAndPlainPaste) {
  item->CWnd::SetWindowText("abc");
  item->SetSel(0, 2);
  Command(103);
  EXPECT_EQ(Clip(CF_TEXT), "ab");
  Command(102);
  EXPECT_EQ(Text(), "c");
  // Pasting plainly keeps only the text on the clipboard.
  ASSERT_EQ(CMyRichEditCtrl::SaveToClipboard("<TEXT T=\"x\"/>", CF_DSPTEXT), 0);
  // The clipboard is opened but not emptied, so the CF_DSPTEXT markup stored above stays next to
  // the new plain text. The two differ, "x" against "zz", which shows which one gets pasted.
  OpenClipboard(nullptr);
  const std::string text = "zz";
  // One byte more for the closing zero. After SetClipboardData the system owns the block, so it is
  // not freed here.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
  GlobalUnlock(mem);
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DSPTEXT));
  item->SetSel(0, 0);
  Command(104);
  EXPECT_EQ(Text(), "zzc");
  // The plain paste takes the markup off the clipboard and leaves the text.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DSPTEXT));
  EXPECT_EQ(Clip(CF_TEXT), "zz");
}

TEST_F(RichMenu, LinkMarkupGoesToAndComesFromTheClipboard) {
  item->SetWindowText(kThreeLinks);
  Command(132);
  const std::string all = Clip(CF_DSPTEXT);
  EXPECT_NE(all.find("LVOT:24(21~23)mm"), std::string::npos) << all;
  // The item is emptied first, so the text and both links found afterwards can only come from the
  // clipboard.
  item->SetWindowText("");
  ASSERT_EQ(item->GetLinkCount(), 0);
  Command(131);
  EXPECT_EQ(Text(), "aaa b 中 c");
  EXPECT_EQ(item->GetLinkCount(), 2);
}

TEST_F(RichMenu, ClipboardFunctionsWorkWithoutAnItemAndFailQuietly) {
  EXPECT_EQ(CMyRichEditCtrl::SaveToClipboard("中文", CF_TEXT), 0);
  EXPECT_EQ(Clip(CF_TEXT), "中文");
  // Only the format that was asked for is stored; reading another gives an empty string.
  EXPECT_EQ(Clip(CF_DSPTEXT), "");
  ASSERT_TRUE(OpenClipboard(nullptr));  // someone else holds it
  // The result is 0 here as well, so it does not tell a caller whether the text was stored. The
  // old text, still there after CloseClipboard, shows that it was not.
  EXPECT_EQ(CMyRichEditCtrl::SaveToClipboard("x", CF_TEXT), 0);
  EXPECT_EQ(Clip(CF_TEXT), "");
  CloseClipboard();
  EXPECT_EQ(Clip(CF_TEXT), "中文");
}

TEST_F(RichMenu, AUsLayoutIsLeftWhileTheClipboardIsWrittenAndComesBack) {
  HKL us = LoadKeyboardLayout("00000409", KLF_ACTIVATE);
  // Loaded without being activated, so that both layouts are there before the US one is made
  // current.
  HKL cn = LoadKeyboardLayout("00000804", 0);
  if (!us || !cn) GTEST_SKIP() << "layouts not available";
  ActivateKeyboardLayout(us, 0);
  CMyRichEditCtrl::SaveToClipboard("a", CF_TEXT);
  EXPECT_EQ(GetKeyboardLayout(0), us);
  EXPECT_EQ(Clip(CF_TEXT), "a");
}

TEST_F(RichMenu, TheFontDialogAppliesGb2312AndKeepsTheBackground) {
  item->CWnd::SetWindowText("ab");
  CHARFORMAT2 back = Format(CFM_BACKCOLOR, 0);
  back.crBackColor = RGB(0, 255, 255);
  ApplyControl(1, 2, back);  // a marked character
  ui::test::DialogAnswer answer;
  answer.result = IDOK;
  strcpy(answer.font.lfFaceName, "宋体");
  answer.font.lfHeight = -16;
  // The dialog answers with character set 0, yet GB2312 is expected below: the command sets it
  // whatever the dialog returns.
  answer.font.lfCharSet = 0;
  answer.color = RGB(0, 0, 255);
  // The answer is queued before the command, which shows the dialog and reads the answer before it
  // returns.
  ui::test::AnswerDialog(answer);
  item->SetSel(0, 2);
  Command(107);
  ASSERT_FALSE(ui::test::ShownDialogs().empty());
  EXPECT_EQ(ui::test::ShownDialogs().back().kind, CString("font"));
  for (long pos : {0L, 1L}) {
    const CHARFORMAT2 cf = FormatAt(pos);
    EXPECT_STREQ(cf.szFaceName, "宋体");
    EXPECT_EQ(cf.bCharSet, GB2312_CHARSET);
  }
  EXPECT_TRUE(FormatAt(0).dwEffects & CFE_AUTOBACKCOLOR) << "no red background";
  EXPECT_EQ(FormatAt(1).crBackColor, RGB(0, 255, 255));
  EXPECT_FALSE(FormatAt(1).dwEffects & CFE_AUTOBACKCOLOR);

  // Cancelled: nothing changes.
  strcpy(answer.font.lfFaceName, "Arial");
  answer.result = IDCANCEL;
  ui::test::AnswerDialog(answer);
  // FormatAt has moved the selection, so it is set again before the command.
  item->SetSel(0, 2);
  Command(107);
  EXPECT_STREQ(FormatAt(0).szFaceName, "宋体");
}

TEST_F(RichMenu, APictureGoesInAtTheCaretAndLosesNoText) {
  item->CWnd::SetWindowText("ab");
  item->SetSel(1, 1);
  item->InsertBitmap(WriteBmp("p.bmp").c_str());
  // The picture counts as one character, so "a", picture and "b" make 3. The CRichEditCtrl calls
  // ask the control directly, in its own positions.
  EXPECT_EQ(item->CRichEditCtrl::GetWindowTextLength(), 3);
  item->CRichEditCtrl::SetSel(0, 1);
  EXPECT_STREQ(item->CRichEditCtrl::GetSelText().GetString(), "a");
  item->CRichEditCtrl::SetSel(2, 3);
  EXPECT_STREQ(item->CRichEditCtrl::GetSelText().GetString(), "b");
  item->CRichEditCtrl::SetSel(1, 2);
  EXPECT_EQ(item->SendMessage(EM_SELECTIONTYPE, 0, 0), SEL_OBJECT);

  // The menu's picture command through the file dialog.
  ui::test::DialogAnswer answer;
  answer.path = WriteBmp("q.bmp").c_str();
  ui::test::AnswerDialog(answer);
  item->SetSel(0, 0);
  Command(108);
  EXPECT_EQ(item->CRichEditCtrl::GetWindowTextLength(), 4);
  EXPECT_EQ(ui::test::ShownDialogs().back().text, CString("位图文件|*.bmp|"));
}

TEST_F(RichMenu, AMissingPictureShowsTheMessageAndInsertsNothing) {
  item->CWnd::SetWindowText("ab");
  item->SetSel(1, 1);
  // The temp folder belongs to this test, so no such file can be there.
  const std::string missing = folder + "/none.bmp";
  item->InsertBitmap(missing.c_str());
  EXPECT_EQ(Text(), "ab");
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  const std::string text = ui::test::ShownMessageBoxes()[0].text.GetString();
  EXPECT_NE(text.find("\n\n\nThe following file, created in\nSimulation->Plot, may be missing due\n"
                      "to not doing a File->Save Workspace:\n\n" +
                      missing),
            std::string::npos)
      << text;
  // A position above 0 means that something stands in front of the fixed text.
  EXPECT_GT(text.find("The following"), 0u) << "the system's text comes first";
}

}  // namespace
