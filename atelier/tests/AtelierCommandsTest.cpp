// The layout and page commands on templates made here: alignment and equal sizes against the
// focused item, chaining in selection order, centring on the page, the same font, copying and
// deleting the items of pages, the preview and the HTML template, each pressed as its button.
#include "AtelierDlgFixture.h"

#include <base/FileSystem.h>
#include <controls/ControlsTest.h>
#include <report/MyButton.h>
#include <richedit/CRichEditCtrl.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <testing/Files.h>

namespace ateliertest {
namespace {

namespace fs = std::filesystem;

// The mask includes CFM_BOLD, so effects of 0 ask for bold to be off instead of leaving it as it
// was. The face, with its NUL, has to fit szFaceName; the Chinese names used here take several
// bytes per character.
CHARFORMAT Format(const char* face, LONG twips, DWORD effects = 0) {
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_CHARSET;
  cf.yHeight = twips;
  cf.dwEffects = effects;
  cf.bCharSet = GB2312_CHARSET;
  strcpy(cf.szFaceName, face);
  return cf;
}

// The casts give null for an item whose window is of another class. The face helpers below use the
// result at once, so they may be called for text items and button items respectively.
CRichEditCtrl* Rich(CReportItem* item) { return dynamic_cast<CRichEditCtrl*>(item->m_pWnd); }
CMyButton* Button(CReportItem* item) { return dynamic_cast<CMyButton*>(item->m_pWnd); }

std::string DefaultFace(CReportItem* item) {
  CHARFORMAT cf{};
  // The caller fills in cbSize because a rich edit tells the structure's version by it.
  cf.cbSize = sizeof cf;
  Rich(item)->GetDefaultCharFormat(cf);
  return cf.szFaceName;
}

// The face of the whole text (the selection's format over all of it).
std::string TextFace(CReportItem* item) {
  // The format query covers the selection, so the whole text is selected for it. The old range is
  // put back afterwards, which lets a test check what a command did to the selection even after
  // calling this helper.
  CRichEditCtrl* rich = Rich(item);
  CHARRANGE kept;
  rich->GetSel(kept);
  rich->SetSel(0, -1);
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  rich->GetSelectionCharFormat(cf);
  rich->SetSel(kept);
  return cf.szFaceName;
}

std::string ButtonFace(CReportItem* item) {
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  Button(item)->GetFont(cf);
  return cf.szFaceName;
}

// Drives the editor the way a user does: Press finds a command's button, clicks it and pumps the
// messages, so a test can check the records directly after it returns. Place and Shown are the two
// directions between an item's record and its window.
class AtelierCommandsTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
  }
  void Press(UINT id) {
    // A failed ASSERT leaves this helper only; the calling test carries on after it.
    CWnd* button = dlg->GetDlgItem((int)id);
    ASSERT_NE(nullptr, button) << id;
    ui::test::Click(button->m_hWnd, CPoint(5, 5));
    ui::test::PumpMessages();
  }
  void Place(CReportItem* item, CRect rc) {
    // The record has to hold the new rectangle before ModifyItem, which is given the item and its
    // id but no rectangle.
    item->m_rcPos = rc;
    ASSERT_TRUE(canvas->ModifyItem(item, (int)item->m_nCtrlID));
  }
  // The item's window as the canvas reads it back into the record when it saves.
  CRect Shown(CReportItem* item) {
    SavedText();
    return item->m_rcPos;
  }
};

// Three items whose edges all differ, so that an alignment to the wrong edge shows. The reference
// r is 100 by 30, x is 60 by 30 and y is 80 by 60; x already has the reference's height, so the
// same-height command must leave it alone.
class AtelierAlignTest : public AtelierCommandsTest {
 protected:
  void SetUp() override {
    AtelierCommandsTest::SetUp();
    r = Add("r", itLabel, kR, 1, "参照");
    x = Add("x", itEdit, kX, 1, "甲");
    y = Add("y", itLabel, kY, 1, "乙");
  }
  void SelectAll() {
    // The first click starts a new selection and the clicks with true add to it. The order leaves
    // r at index 2 of m_arrSelItems, which TheReferenceNeedNotBeSelected relies on.
    ClickItem(x);
    ClickItem(y, true);
    ClickItem(r, true);  // the reference: focused last
  }
  const CRect kR{300, 50, 400, 80}, kX{40, 120, 100, 150}, kY{150, 200, 230, 260};
  CReportItem *r = nullptr, *x = nullptr, *y = nullptr;
};

TEST_F(AtelierAlignTest, EachCommandChangesTheSelectedItemsAgainstTheFocusedOne) {
  // Alignment moves an item and keeps its size: for the right edge x starts at 400 - 60 = 340 and
  // y at 400 - 80 = 320; for the bottom edge y starts at 80 - 60 = 20. The size commands keep the
  // left top corner, so the same width turns x from 40..100 into 40..140.
  const struct {
    UINT button;
    CRect x, y;
  } cases[] = {
      {IDC_ALIGN_LEFT, {300, 120, 360, 150}, {300, 200, 380, 260}},
      {IDC_ALIGN_RIGHT, {340, 120, 400, 150}, {320, 200, 400, 260}},
      {IDC_ALIGN_TOP, {40, 50, 100, 80}, {150, 50, 230, 110}},
      {IDC_ALIGN_BOTTOM, {40, 50, 100, 80}, {150, 20, 230, 80}},
      {IDC_SAME_WIDTH, {40, 120, 140, 150}, {150, 200, 250, 260}},
      {IDC_SAME_HEIGHT, {40, 120, 100, 150}, {150, 200, 230, 230}},
      {IDC_SAME_SIZE, {40, 120, 140, 150}, {150, 200, 250, 230}},
  };
  SelectAll();
  for (const auto& c : cases) {
    // All three items return to their starting places before each command, so one result cannot
    // feed the next. The selection and the focus from the single SelectAll stay in force
    // throughout.
    Place(x, kX);
    Place(y, kY);
    Place(r, kR);
    Press(c.button);
    // These checks read the records before Shown has refreshed them from the windows. The order
    // matters: a command that changed the window but not the record would pass if Shown ran first.
    EXPECT_EQ(c.x, x->m_rcPos) << c.button;
    EXPECT_EQ(c.y, y->m_rcPos) << c.button;
    EXPECT_EQ(kR, r->m_rcPos) << c.button;
    // The windows went with the records.
    EXPECT_EQ(c.x, Shown(x)) << c.button;
    EXPECT_EQ(c.y, Shown(y)) << c.button;
  }
  // The saved template carries the new rectangles.
  const std::string saved = SavedText();
  // This is x after the last case, the same size: 40 + 100 wide and 120 + 30 high.
  EXPECT_NE(std::string::npos, saved.find("(40,120,140,150)")) << saved;
}

TEST_F(AtelierAlignTest, TheReferenceNeedNotBeSelected) {
  SelectAll();
  dlg->m_arrSelItems.RemoveAt(2);  // r stays focused, but is no longer selected
  Press(IDC_ALIGN_LEFT);
  EXPECT_EQ(CRect(300, 120, 360, 150), x->m_rcPos);
  EXPECT_EQ(CRect(300, 200, 380, 260), y->m_rcPos);
}

TEST_F(AtelierAlignTest, WithoutAFocusedItemNothingChanges) {
  // Nothing was clicked: the canvas has had no focused item.
  dlg->m_arrSelItems.Add(x->m_nCtrlID);
  // The ids go into the selection directly because clicking the items would give the canvas a
  // focused one.
  dlg->m_arrSelItems.Add(y->m_nCtrlID);
  for (UINT id : {IDC_ALIGN_LEFT, IDC_ALIGN_BOTTOM, IDC_SAME_SIZE, IDC_SAME_FONT}) Press(id);
  EXPECT_EQ(kX, x->m_rcPos);
  EXPECT_EQ(kY, y->m_rcPos);
}

// The first selected item is the anchor and stays put; each later one is placed after its
// predecessor, whatever their places on the page were.
TEST_F(AtelierCommandsTest, ChainingPlacesTheItemsInSelectionOrderOnePixelApart) {
  CReportItem* p1 = Add("p1", itLabel, CRect(300, 300, 350, 320));
  CReportItem* p2 = Add("p2", itLabel, CRect(200, 330, 260, 360));
  CReportItem* p3 = Add("p3", itLabel, CRect(100, 360, 140, 380));
  // Selected right to left.
  ClickItem(p1);
  ClickItem(p2, true);
  ClickItem(p3, true);
  Press(IDC_CHAIN_HORZ);
  // p1 ends at 350, so p2 starts at 351 and, 60 wide, ends at 411; p3 starts at 412. The tops and
  // bottoms do not change.
  EXPECT_EQ(CRect(300, 300, 350, 320), p1->m_rcPos);
  EXPECT_EQ(CRect(351, 330, 411, 360), p2->m_rcPos);
  EXPECT_EQ(CRect(412, 360, 452, 380), p3->m_rcPos);
  EXPECT_EQ(CRect(412, 360, 452, 380), Shown(p3));
  // p1 needs no reset, as the anchor never moved.
  Place(p2, CRect(200, 330, 260, 360));
  Place(p3, CRect(100, 360, 140, 380));
  Press(IDC_CHAIN_VERT);
  // The same rule downwards: p1 ends at 320, p2 runs from 321 to 351 and p3 from 352 to 372, each
  // keeping its left edge.
  EXPECT_EQ(CRect(300, 300, 350, 320), p1->m_rcPos);
  EXPECT_EQ(CRect(200, 321, 260, 351), p2->m_rcPos);
  EXPECT_EQ(CRect(100, 352, 140, 372), p3->m_rcPos);
  // One selected item is no chain.
  ClickItem(p3);
  // The click without true has replaced the selection, so p3 is alone in it and stays where the
  // vertical chain left it.
  Press(IDC_CHAIN_HORZ);
  EXPECT_EQ(CRect(100, 352, 140, 372), p3->m_rcPos);
}

TEST_F(AtelierCommandsTest, CentringUsesThePaperWidthAndDivisionTowardZero) {
  // The results below are worked out for a paper 766 wide, so the test stops here if the default
  // paper is another.
  ASSERT_EQ(CRect(0, 0, 766, 1112), canvas->m_rcPaper);
  // 61 wide leaves 766 - 61 = 705, an odd remainder, so the halving has to drop a fraction: left
  // 352, right 413. The wide item leaves 766 - 801 = -35, which tells division toward zero from
  // rounding down.
  CReportItem* narrow = Add("narrow", itLabel, CRect(10, 300, 71, 330));
  CReportItem* wide = Add("wide", itLabel, CRect(0, 400, 801, 430));
  CReportItem* other = Add("other", itLabel, CRect(10, 500, 50, 530));
  ClickItem(other);
  ClickItem(narrow);
  Press(IDC_CENTER_ON_PAGE);
  EXPECT_EQ(CRect(352, 300, 413, 330), narrow->m_rcPos);  // 705 / 2
  EXPECT_EQ(CRect(10, 500, 50, 530), other->m_rcPos);     // the selection plays no part
  ClickItem(wide);
  Press(IDC_CENTER_ON_PAGE);
  EXPECT_EQ(-17, wide->m_rcPos.left);  // -35 / 2 toward zero, not -18
  EXPECT_EQ(801, wide->m_rcPos.Width());
  // No current item: nothing.
  dlg->m_nCurItemId = -1;
  // Moved off centre again, so that centring it once more would show.
  Place(narrow, CRect(10, 300, 71, 330));
  Press(IDC_CENTER_ON_PAGE);
  EXPECT_EQ(CRect(10, 300, 71, 330), narrow->m_rcPos);
}

// Two sources of a font, the label with bold 黑体 of 400 twips and the button with 楷体 of 300, and
// two targets, edit and button2, that keep their default faces. The picture is the item without a
// font to give or take.
class AtelierSameFontTest : public AtelierCommandsTest {
 protected:
  void SetUp() override {
    AtelierCommandsTest::SetUp();
    label = Add("label", itLabel, CRect(40, 40, 200, 70), 1, "标签文字");
    edit = Add("edit", itEdit, CRect(40, 100, 200, 130), 1, "编辑文字");
    button = Add("button", itButton, CRect(250, 40, 400, 70), 1, "按钮");
    button2 = Add("button2", itButton, CRect(250, 100, 400, 130), 1, "按钮二");
    picture = Add("picture", itPicture, CRect(40, 160, 200, 220));
    CHARFORMAT hei = Format("黑体", 400, CFE_BOLD);
    // The label gets the format twice, as the control's default and on its existing text, because
    // the two are held separately.
    Rich(label)->SetDefaultCharFormat(hei);
    Rich(label)->SetSel(0, -1);
    Rich(label)->SetSelectionCharFormat(hei);
    CHARFORMAT kai = Format("楷体", 300);
    Button(button)->SetFont(kai);
    editFace = DefaultFace(edit);
    buttonFace = ButtonFace(button2);
    // If a target already had the face to be copied, the tests could not tell a copied font from
    // an untouched one.
    ASSERT_NE("黑体", editFace);
    ASSERT_NE("楷体", editFace);
    ASSERT_NE("楷体", buttonFace);
  }
  CReportItem *label = nullptr, *edit = nullptr, *button = nullptr, *button2 = nullptr, *picture = nullptr;
  std::string editFace, buttonFace;
};

TEST_F(AtelierSameFontTest, APictureAsTheReferenceChangesNothing) {
  ClickItem(edit);
  ClickItem(button2, true);
  // Clicked last, the picture is the focused item and so the reference; the edit and button2 must
  // keep the faces recorded in SetUp.
  ClickItem(picture, true);
  Press(IDC_SAME_FONT);
  EXPECT_EQ(editFace, DefaultFace(edit));
  EXPECT_EQ(editFace, TextFace(edit));
  EXPECT_EQ(buttonFace, ButtonFace(button2));
}

TEST_F(AtelierSameFontTest, AButtonsFontGoesToTheSelectedTextItemsAndButtons) {
  ClickItem(edit);
  // The picture is selected between the two targets, so the test also shows that an item without a
  // font does not keep button2, which follows it, from being changed.
  ClickItem(picture, true);
  ClickItem(button2, true);
  ClickItem(button, true);
  // The edit box's selection is kept.
  Rich(edit)->SetSel(1, 2);
  Press(IDC_SAME_FONT);
  EXPECT_EQ("楷体", DefaultFace(edit));
  EXPECT_EQ("楷体", TextFace(edit));
  EXPECT_EQ("楷体", ButtonFace(button2));
  // TextFace above has put back the range it found, so this still measures what the command left:
  // characters 1 to 2, not the whole text.
  long start = 0, end = 0;
  Rich(edit)->GetSel(start, end);
  EXPECT_EQ(1, start);
  EXPECT_EQ(2, end);
}

TEST_F(AtelierSameFontTest, ALabelsFontGoesToTextItemsOnly) {
  // button2 is selected along with the edit but must keep its own face: a label's font does not
  // pass to buttons, although a button's font passes to text items.
  ClickItem(button2);
  ClickItem(edit, true);
  ClickItem(label, true);
  Press(IDC_SAME_FONT);
  EXPECT_EQ("黑体", DefaultFace(edit));
  EXPECT_EQ("黑体", TextFace(edit));
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  Rich(edit)->GetDefaultCharFormat(cf);
  // The whole format travels, not the face alone: 400 twips, which is 20 points, and bold.
  EXPECT_EQ(400, cf.yHeight);
  EXPECT_NE(0u, cf.dwEffects & CFE_BOLD);
  EXPECT_EQ(buttonFace, ButtonFace(button2));
}

// Two items on page 1, two on page 3 and none on page 2, which makes page 2 a clean target:
// whatever OnPage(2) returns was put there by the command under test.
class AtelierPagesTest : public AtelierCommandsTest {
 protected:
  void SetUp() override {
    AtelierCommandsTest::SetUp();
    // The margin, paper and colours are passed back as they are, so that only the page count
    // changes, to 3.
    ASSERT_TRUE(
        canvas->ModifyPaper(canvas->m_rcMargin, canvas->m_rcPaper, 3, canvas->m_crPaper, canvas->m_crDesk));
    one = Add("one", itLabel, CRect(40, 40, 200, 70), 1, "第一页");
    two = Add("two", itEdit, CRect(40, 100, 200, 130), 1, "第一页二");
    three = Add("three", itLabel, CRect(40, 40, 200, 70), 3, "第三页");
    four = Add("four", itLabel, CRect(40, 100, 200, 130), 3, "第三页二");
  }
  // Returns the items in the canvas's index order, which is why the tests can compare copies by
  // position.
  std::vector<CReportItem*> OnPage(int page) {
    std::vector<CReportItem*> items;
    for (int i = 0; i < canvas->GetItemCount(); ++i) {
      CReportItem* item = nullptr;
      if (canvas->GetItemByIndex(i, item) && item->m_nPageIndex == page) items.push_back(item);
    }
    return items;
  }
  CReportItem *one = nullptr, *two = nullptr, *three = nullptr, *four = nullptr;
};

TEST_F(AtelierPagesTest, CopyingAPageWithoutASelectionCopiesAllItsItems) {
  PageInfoShown shown;
  // The answer has to be prepared before the press, since the command runs the page dialog while
  // the click is handled. What the dialog showed ends up in shown.
  AnswerPageInfo("1", "2", &shown);
  Press(IDC_COPY_PAGE_ITEMS);
  EXPECT_EQ("你将进行页面项目拷贝操作!", shown.description);
  EXPECT_EQ("  源页面页码：", shown.firstLabel);
  EXPECT_EQ("目标页面页码：", shown.secondLabel);
  EXPECT_EQ("1", shown.first);
  EXPECT_EQ("2", shown.second);
  const std::vector<CReportItem*> copies = OnPage(2);
  ASSERT_EQ(2u, copies.size());
  EXPECT_EQ(CString("one"), copies[0]->m_strName);
  // The copy keeps the source's rectangle although it lies on another page.
  EXPECT_EQ(CRect(40, 40, 200, 70), copies[0]->m_rcPos);
  EXPECT_EQ(CString("two"), copies[1]->m_strName);
  EXPECT_EQ(itEdit, copies[1]->m_nType);
  // Copies of their own, with windows of their own.
  EXPECT_NE(one->m_nCtrlID, copies[0]->m_nCtrlID);
  ASSERT_NE(nullptr, copies[0]->m_pWnd);
  EXPECT_NE(one->m_pWnd, copies[0]->m_pWnd);
  // Four items from SetUp and two copies.
  EXPECT_EQ(6, canvas->GetItemCount());
}

TEST_F(AtelierPagesTest, CopyingAPageOntoItselfCopiesEachItemOnce) {
  // Source and target are the same page, so the copies land among the items being copied. Were
  // they picked up as sources too, the count would pass 2 + 2 = 4 on the page and 4 + 2 = 6
  // overall.
  AnswerPageInfo("1", "1");
  Press(IDC_COPY_PAGE_ITEMS);
  EXPECT_EQ(4u, OnPage(1).size());
  EXPECT_EQ(6, canvas->GetItemCount());
}

TEST_F(AtelierPagesTest, OnlySelectedItemsOfTheSourcePageAreCopied) {
  // Page 3 lies below the canvas's view: its items are selected as a band would select them.
  dlg->m_arrSelItems.Add(three->m_nCtrlID);
  dlg->m_arrSelItems.Add(four->m_nCtrlID);
  // There is a selection, but nothing in it lies on page 1. The command must then copy nothing; it
  // falls back to the whole page only when the selection is empty.
  AnswerPageInfo("1", "2");
  Press(IDC_COPY_PAGE_ITEMS);
  EXPECT_TRUE(OnPage(2).empty());
  EXPECT_EQ(4, canvas->GetItemCount());
  // An item of another page among the selection.
  dlg->m_arrSelItems.InsertAt(0, one->m_nCtrlID);
  // The selection is now one, three, four. With page 3 as the source, one is passed over and the
  // other two are copied in selection order.
  AnswerPageInfo("3", "2");
  Press(IDC_COPY_PAGE_ITEMS);
  const std::vector<CReportItem*> copies = OnPage(2);
  ASSERT_EQ(2u, copies.size());
  EXPECT_EQ(CString("three"), copies[0]->m_strName);
  EXPECT_EQ(CString("four"), copies[1]->m_strName);
}

TEST_F(AtelierPagesTest, ACopyTheCanvasRefusesIsFreedAndCancelCopiesNothing) {
  // The last argument answers with Cancel; the numbers are filled in all the same and must have no
  // effect.
  AnswerPageInfo("1", "2", nullptr, true);
  Press(IDC_COPY_PAGE_ITEMS);
  EXPECT_EQ(4, canvas->GetItemCount());
  // A record without a name: the canvas takes no copy of it (the leak check sees it freed).
  two->m_strName.Empty();
  AnswerPageInfo("1", "2");
  Press(IDC_COPY_PAGE_ITEMS);
  // The refused copy of two does not undo the copy of one, which was accepted.
  ASSERT_EQ(1u, OnPage(2).size());
  EXPECT_EQ(CString("one"), OnPage(2)[0]->m_strName);
}

TEST_F(AtelierPagesTest, DeletingPagesRemovesTheirItemsAndEmptiesTheSelection) {
  // The selection holds one item that will survive and one that will be deleted. It must end up
  // empty, so that no id of a deleted item stays in it.
  ClickItem(one);
  ClickItem(three, true);
  PageInfoShown shown;
  AnswerPageInfo("2", "3", &shown);
  Press(IDC_DELETE_PAGE_ITEMS);
  EXPECT_EQ("你将进行页面项目删除操作!", shown.description);
  EXPECT_EQ("起始页码(≥)：", shown.firstLabel);
  EXPECT_EQ("结束页码(≤)：", shown.secondLabel);
  EXPECT_EQ("2", shown.first);
  // The upper preset is 200 although the template has 3 pages; the next test shows that such an
  // end is accepted.
  EXPECT_EQ("200", shown.second);
  EXPECT_EQ(2, canvas->GetItemCount());
  EXPECT_EQ(nullptr, Item("three"));
  EXPECT_EQ(nullptr, Item("four"));
  EXPECT_TRUE(dlg->m_arrSelItems.GetSize() == 0);
  EXPECT_FALSE(dlg->m_bBusy);
  // The item that stays loses its mark.
  EXPECT_NE(kClicked, ShownColour(one));
  EXPECT_NE(kSelected, ShownColour(one));
}

TEST_F(AtelierPagesTest, ThePresetRangeLeavesPageOne) {
  // Starting at 2, the preset range covers page 3 here, so its two items go and the two on page 1
  // stay.
  AnswerPageInfo("2", "200");
  Press(IDC_DELETE_PAGE_ITEMS);
  EXPECT_EQ(2, canvas->GetItemCount());
  EXPECT_EQ(2u, OnPage(1).size());
  // A one-page template: nothing goes.
  canvas->RemoveAllItem();
  // Back to a single page, where the range from 2 to 200 matches no item.
  ASSERT_TRUE(
      canvas->ModifyPaper(canvas->m_rcMargin, canvas->m_rcPaper, 1, canvas->m_crPaper, canvas->m_crDesk));
  Add("only", itLabel, CRect(40, 40, 200, 70));
  Add("only2", itEdit, CRect(40, 100, 200, 130));
  AnswerPageInfo("2", "200");
  Press(IDC_DELETE_PAGE_ITEMS);
  EXPECT_EQ(2, canvas->GetItemCount());
  // Cancel removes nothing.
  AnswerPageInfo("1", "1", nullptr, true);
  Press(IDC_DELETE_PAGE_ITEMS);
  EXPECT_EQ(2, canvas->GetItemCount());
}

// Each test runs with an empty folder as the current one, so a file written under a relative path
// would show up there. The folder lies inside the fixture's temp directory.
class AtelierPreviewTest : public AtelierCommandsTest {
 protected:
  void SetUp() override {
    AtelierCommandsTest::SetUp();
    fs::create_directories(temp / "cwd");
    char here[4096] = "";
    ASSERT_NE(nullptr, getcwd(here, sizeof here));
    oldCwd = here;
    ASSERT_EQ(0, chdir((temp / "cwd").c_str()));
  }
  void TearDown() override {
    // oldCwd is still empty if SetUp stopped before recording it, and there is then nothing to
    // return to. The process leaves the folder before the base class tears down.
    if (!oldCwd.empty()) EXPECT_EQ(0, chdir(oldCwd.c_str()));
    AtelierCommandsTest::TearDown();
  }
  static bool Empty(const std::string& folder) { return fs::is_empty(folder); }
  std::string oldCwd;
};

TEST_F(AtelierPreviewTest, ThePreviewShowsTheTemplateAndLeavesNoFileBehind) {
  Add("title", itLabel, CRect(40, 40, 300, 70), 1, "标题");
  Add("field", itEdit, CRect(40, 100, 300, 130), 1, "内容");
  Press(IDC_PREVIEW);
  EXPECT_TRUE(dlg->m_dlgTest.IsWindowVisible());
  CReportCtrl& preview = dlg->m_dlgTest.m_wndPreview;
  // Both items arrived in the preview control, which has records of its own and is not in design
  // mode.
  EXPECT_EQ(2, preview.GetItemCount());
  EXPECT_FALSE(preview.GetDesign());
  CReportItem* field = nullptr;
  ASSERT_TRUE(preview.GetItem(CString("field"), field));
  EXPECT_EQ(CRect(40, 100, 300, 130), field->m_rcPos);
  // Nothing in the current folder; the private folder is the process's own and empty again.
  EXPECT_TRUE(Empty(temp / "cwd"));
  const std::string folder = std::string(dlg->TempFolder());
  ASSERT_FALSE(folder.empty());
  // rfind with position 0 can match only at the start, so a result of 0 means that the folder's
  // path begins with temp/tmp.
  EXPECT_EQ(0, folder.rfind(temp / "tmp", 0)) << folder;
  struct stat st {};
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  // The mask drops the file type bits; 0700 means that the owner alone may list, enter or write
  // the folder.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_TRUE(Empty(folder));
}

TEST_F(AtelierPreviewTest, TheHtmlTemplateShowsFieldsAndLeavesHiddenItemsOut) {
  // The names decide what the page shows. A name with a "." has its text replaced by the field in
  // brackets, "plain" keeps its text, and the trailing "|" of "secret|" hides the item. The image
  // note and the picture are left out by their type.
  CReportItem* birth = Add("exam.date_of_birth", itEdit, CRect(40, 40, 300, 70), 1, "出生日期");
  Add("  Patient.Name ", itEdit, CRect(40, 100, 300, 130), 1, "姓名");
  Add("plain", itEdit, CRect(40, 160, 300, 190), 1, "原样文字");
  Add("secret|", itEdit, CRect(40, 220, 300, 250), 1, "机密文字");
  Add("caption", itLabel, CRect(40, 280, 300, 310), 1, "标签文字");
  Add("note", itImageNote, CRect(40, 340, 300, 370), 1, "图注文字");
  Add("pic", itPicture, CRect(320, 40, 500, 200));
  ui::test::DialogAnswer answer;
  // Given without an extension on purpose, so that the command has to add it.
  answer.path = CString((temp / "Report").c_str());
  ui::test::AnswerDialog(answer);
  dlg->SendMessage(WM_SYSCOMMAND, IDM_SAVE_HTML, 0);
  const auto dialogs = ui::test::ShownDialogs();
  ASSERT_EQ(1u, dialogs.size());
  EXPECT_EQ(CString("file save"), dialogs[0].kind);
  EXPECT_NE(-1, dialogs[0].text.Find("HTML(*.htm)"));
  // Masked to these two flags, so other flags may be set without failing the check.
  EXPECT_EQ(DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
            dialogs[0].flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
  // The name keeps its capitals and gets ".htm".
  const std::string html = suitetest::ReadFile(temp / "Report.htm");
  ASSERT_FALSE(html.empty());
  EXPECT_NE(std::string::npos, html.find("[date_of_birth]")) << html;
  // From "  Patient.Name ": trimmed, lower-cased and cut after the dot.
  EXPECT_NE(std::string::npos, html.find("[name]")) << html;
  EXPECT_NE(std::string::npos, html.find("原样文字")) << html;
  EXPECT_NE(std::string::npos, html.find("标签文字")) << html;
  EXPECT_EQ(std::string::npos, html.find("出生日期")) << html;
  EXPECT_EQ(std::string::npos, html.find("机密文字")) << html;
  EXPECT_EQ(std::string::npos, html.find("图注文字")) << html;
  EXPECT_EQ(std::string::npos, html.find(".jpg")) << html;  // the picture is hidden too
  // The test dialog shows the changed copy; the editor's own template is as it was.
  EXPECT_TRUE(dlg->m_dlgTest.IsWindowVisible());
  CReportItem* secret = nullptr;
  // Hiding does not delete: the item is still found in the test dialog's control, only its window
  // is invisible.
  ASSERT_TRUE(dlg->m_dlgTest.m_wndPreview.GetItem(CString("secret|"), secret));
  EXPECT_FALSE(secret->m_pWnd->IsWindowVisible());
  CString text;
  birth->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString("出生日期"), text);
  EXPECT_TRUE(Empty(temp / "cwd"));
  EXPECT_TRUE(Empty(std::string(dlg->TempFolder())));
}

TEST_F(AtelierPreviewTest, CancellingTheHtmlDialogOrHavingNoTestDialogWritesNothing) {
  Add("title", itLabel, CRect(40, 40, 300, 70), 1, "标题");
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDCANCEL});
  dlg->SendMessage(WM_SYSCOMMAND, IDM_SAVE_HTML, 0);
  EXPECT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_FALSE(dlg->m_dlgTest.IsWindowVisible());
  dlg->m_dlgTest.DestroyWindow();
  // With the test dialog's window gone, neither this command nor the preview button may open a
  // file dialog, so the count stays at 1 from the cancelled one.
  dlg->SendMessage(WM_SYSCOMMAND, IDM_SAVE_HTML, 0);
  Press(IDC_PREVIEW);
  EXPECT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_TRUE(Empty(temp / "cwd"));
}

TEST(AtelierHtmlField, TheFieldIsThePartAfterTheFirstDot) {
  // Only the first dot splits, so "  Exam.Report.Text " gives "report.text". Without a dot, or
  // with nothing after it, the field is empty. The hidden mark is judged separately: "|" alone has
  // no field and is still hidden.
  const struct {
    const char* name;
    const char* field;
    bool hidden;
  } cases[] = {{"x.date_of_birth", "date_of_birth", false},
               {"  Exam.Report.Text ", "report.text", false},
               {"plain", "", false},
               {"x.secret|", "", true},
               {"|", "", true},
               {"", "", false},
               {"tail.", "", false}};
  for (const auto& c : cases) {
    BOOL hidden = FALSE;
    EXPECT_EQ(CString(c.field), HtmlFieldOfName(c.name, hidden)) << c.name;
    EXPECT_EQ(c.hidden, hidden != FALSE) << c.name;
  }
}

}  // namespace
}  // namespace ateliertest
