// The report panels: the positive/negative bar's states and colours, the button bar's special
// characters (ids, rows, anchor, the settings dialog), GrantMode 0, and the commands the bar
// hands to the report dialog.
#include "EditorTestSupport.h"

#include <controls/CEdit.h>
#include <editor/DlgSpecialChar.h>

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>

#include <testing/ReportItems.h>

#include <vector>

using editortest::ChildRect;

namespace {

// Settings live in the shared object behind GetReportProgram, so the tests fill it in before
// MakePage builds the bars. A character setting changed afterwards shows only once the bar is
// rebuilt, as the direct BuildSpecialCharButtons calls do.
class ReportPanelsTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    GetReportProgram().arrReportModes.resize(1);
  }
  // Clicks the middle of the control through its window and does not call a handler, so a disabled
  // button does nothing, as for a user. A missing control ends only this helper; the calling test
  // records the failure and goes on.
  static void Click(CDialog& dlg, UINT id) {
    CWnd* w = dlg.GetDlgItem((int)id);
    ASSERT_TRUE(w);
    CRect rc;
    w->GetClientRect(&rc);
    ui::test::Click(w->m_hWnd, rc.CenterPoint());
  }
  // Returns the ids in the bar's own order, so one vector comparison checks count, order and
  // numbering together.
  static std::vector<int> Ids(CDlgButtonBar& bar) {
    std::vector<int> ids;
    for (CHoverButton* b : bar.GetSpecialCharButtons()) ids.push_back(b->GetDlgCtrlID());
    return ids;
  }
};

TEST_F(ReportPanelsTest, AbnormalBarStartsAtNoneAndClicksOnlyToggle) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().nAbnormalPosition = 0;  // the whole bottom row: the memo can be clicked
  CDlgReport page;
  MakePage(page);
  CDlgAbnormalBar& bar = page.GetAbnormalBar();
  // The states are 0 for none, 1 for positive and 2 for negative. With 0 both boxes are unchecked
  // and the bar has its reddish ground.
  EXPECT_EQ(bar.GetAbnormal(), 0);
  EXPECT_EQ(bar.GetBackColor(), RGB(200, 150, 150));
  EXPECT_FALSE(bar.IsDlgButtonChecked(IDC_ABNORMAL_POSITIVE));
  EXPECT_FALSE(bar.IsDlgButtonChecked(IDC_ABNORMAL_NEGATIVE));
  // The placeholder stays hidden and only lends its position: the memo is a separate control with
  // its own id, created at the placeholder's left edge.
  EXPECT_FALSE(bar.GetDlgItem(IDC_ABNORMAL_MEMO_PLACE)->IsWindowVisible());
  ASSERT_TRUE(bar.m_editMemo.m_hWnd);
  EXPECT_EQ(bar.m_editMemo.GetDlgCtrlID(), (int)IDC_ABNORMAL_MEMO);
  EXPECT_EQ(bar.m_editMemo.GetLimitText(), 40);

  Click(bar, IDC_ABNORMAL_POSITIVE);
  EXPECT_EQ(bar.GetAbnormal(), 1);
  EXPECT_EQ(bar.GetBackColor(), RGB(207, 223, 229));
  Click(bar, IDC_ABNORMAL_POSITIVE);  // unchecking positive makes it negative, not none
  EXPECT_EQ(bar.GetAbnormal(), 2);
  EXPECT_TRUE(bar.IsDlgButtonChecked(IDC_ABNORMAL_NEGATIVE));
  EXPECT_FALSE(bar.IsDlgButtonChecked(IDC_ABNORMAL_POSITIVE));
  // Unchecking either box selects the other one, so from the first click on the state moves
  // between 1 and 2.
  Click(bar, IDC_ABNORMAL_NEGATIVE);
  EXPECT_EQ(bar.GetAbnormal(), 1);
  Click(bar, IDC_ABNORMAL_NEGATIVE);
  EXPECT_EQ(bar.GetAbnormal(), 2);
  // Clicks do not lead back to none; a call with 0 does, and it clears the box and restores the
  // first colour.
  bar.SetAbnormal(0);
  EXPECT_EQ(bar.GetBackColor(), RGB(200, 150, 150));
  EXPECT_FALSE(bar.IsDlgButtonChecked(IDC_ABNORMAL_NEGATIVE));

  // The memo stretches to 15 pixels from the bar's right edge.
  EXPECT_EQ(ChildRect(bar.m_editMemo).right, ChildRect(bar).Width() - 15);
  EXPECT_EQ(ChildRect(bar.m_editMemo).left, ChildRect(*bar.GetDlgItem(IDC_ABNORMAL_MEMO_PLACE)).left);
  // A left press on the memo makes it the target of inserted text.
  EXPECT_FALSE(bar.m_bMemoTarget);
  ui::test::Click(bar.m_editMemo.m_hWnd, CPoint(5, 5));
  EXPECT_TRUE(bar.m_bMemoTarget);
}

TEST_F(ReportPanelsTest, SpecialCharactersGetIdsFromTheSettingsButton) {
  GetReportProgram().strSpecialChars = "± ° ×";
  CDlgReport page;
  MakePage(page);
  CDlgButtonBar& bar = page.GetButtonBar();
  // The setting is split at blanks. The settings button takes 5000 and the three characters
  // follow, so a character's id is 5000 plus its index.
  EXPECT_EQ(Ids(bar), (std::vector<int>{5000, 5001, 5002, 5003}));
  // Index 0 is the settings button, which has no text to insert. Indexes outside the list, here 4
  // and -1, give an empty text too.
  EXPECT_STREQ(bar.GetSpecialCharText(0), "");
  EXPECT_STREQ(bar.GetSpecialCharText(1), "±");
  EXPECT_STREQ(bar.GetSpecialCharText(3), "×");
  EXPECT_STREQ(bar.GetSpecialCharText(4), "");
  EXPECT_STREQ(bar.GetSpecialCharText(-1), "");
  for (CHoverButton* b : bar.GetSpecialCharButtons()) EXPECT_EQ(ChildRect(*b).Size(), CSize(20, 20));
  // Rebuilt without the settings button, the first stays and the rest count from 5001.
  GetReportProgram().strSpecialChars = "  α  β";
  bar.BuildSpecialCharButtons(FALSE);
  // The three earlier character buttons are gone: a rebuild replaces them and does not append to
  // the list.
  EXPECT_EQ(Ids(bar), (std::vector<int>{5000, 5001}));
  EXPECT_STREQ(bar.GetSpecialCharText(1), "  α  β");  // a text that begins with a blank is one token
}

TEST_F(ReportPanelsTest, SettingsButtonShowsItsGearFromBitmap138) {
  GetReportProgram().strSpecialChars = "± °";
  CDlgReport page;
  MakePage(page);
  CDlgButtonBar& bar = page.GetButtonBar();
  CHoverButton* settings = bar.GetSpecialCharButtons().at(0);
  ASSERT_NE(settings->m_bmpIn.hBitmap, nullptr) << "bitmap 138 of the report program";
  EXPECT_EQ(settings->m_bmpIn.nWidth, 16);
  ::RedrawWindow(page.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The picture is only written out for viewing; the checks below read the pixels of the window
  // itself.
  ui::WriteWindowPng(bar.m_hWnd, "button-bar-settings.png");
  // The gear, in the tool boxes' navy, centred in the 20 x 20 button; its white stays the bar's.
  int gear = 0, white = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const COLORREF c = ui::GetWindowPixel(settings->m_hWnd, x, y);
      // The comparison adds 1 for an exact colour match, so blended edge pixels are not counted.
      // The limit of 60 out of 400 pixels leaves room for them.
      gear += c == RGB(34, 47, 69);
      white += c == RGB(255, 255, 255);
    }
  EXPECT_GT(gear, 60);
  EXPECT_EQ(white, 0) << "white is transparent";
  // A 16 pixel bitmap centred in 20 pixels leaves a border of 2, so (1,1) lies outside the gear
  // and (10,10) in its hole. Equal colours mean that the hole was not painted over.
  EXPECT_EQ(ui::GetWindowPixel(settings->m_hWnd, 10, 10), ui::GetWindowPixel(settings->m_hWnd, 1, 1))
      << "the hole shows the button's ground";
}

TEST_F(ReportPanelsTest, EmptyCharacterSettingLeavesOnlyTheSettingsButton) {
  CDlgReport page;
  MakePage(page);
  // An empty setting yields no tokens, and no blank character button is made for it either.
  EXPECT_EQ(Ids(page.GetButtonBar()), (std::vector<int>{5000}));
}

TEST_F(ReportPanelsTest, RowsWrapAfterMaxColsAndStartAgainAtTheAnchor) {
  CReportProgram& program = GetReportProgram();
  program.strSpecialChars = "a b c";
  program.nSpecialCharMaxCols = 2;
  program.nSpecialCharRelativeTop = 3;
  CDlgReport page;
  MakePage(page);
  CDlgButtonBar& bar = page.GetButtonBar();
  // Neither history nor templates is enabled: the anchor is "病人信息".
  const CRect anchor = ChildRect(*bar.GetDlgItem(IDC_BTN_PATINFO));
  const CRect reset = ChildRect(*bar.GetDlgItem(IDC_BTN_RESET));
  ASSERT_TRUE(bar.GetDlgItem(IDC_BTN_RESET)->IsWindowVisible());
  // The reset button leads the first row, 3 pixels right of the anchor and lowered by the relative
  // top of 3.
  EXPECT_EQ(reset.TopLeft(), CPoint(anchor.right + 3, anchor.top + 3));
  // The 6 is two gaps of 3, one before the reset button and one after it.
  const int x0 = anchor.right + reset.Width() + 6, y0 = anchor.top + 3;
  const auto& buttons = bar.GetSpecialCharButtons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(ChildRect(*buttons[0]).TopLeft(), CPoint(x0, y0));
  EXPECT_EQ(ChildRect(*buttons[1]).TopLeft(), CPoint(x0 + 21, y0));
  // The settings button counts as one of the two columns but the reset button does not, so "a"
  // ends the first row. The second row starts under the reset button, back at the anchor, and 21
  // is the button size of 20 plus a gap of 1.
  EXPECT_EQ(ChildRect(*buttons[2]).TopLeft(), CPoint(anchor.right + 3, y0 + 21));
  EXPECT_EQ(ChildRect(*buttons[3]).TopLeft(), CPoint(anchor.right + 3 + 21, y0 + 21));

  // With "报告历史" disabled and "报告模板" enabled, the row starts after "报告模板".
  bar.GetDlgItem(IDC_BTN_PATINFO)->MoveWindow(100, 5, 60, 20);
  bar.GetDlgItem(IDC_BTN_TEMPLATE)->EnableWindow(TRUE);
  bar.GetDlgItem(IDC_BTN_TEMPLATE)->MoveWindow(300, 5, 60, 20);
  bar.LayoutSpecialCharButtons();
  // 300 + 60 + 3 = 363: the template button's right edge plus the gap. Enabling or moving a button
  // does not shift the row by itself, hence the explicit layout call.
  EXPECT_EQ(ChildRect(*bar.GetDlgItem(IDC_BTN_RESET)).left, 363);
  // And "报告历史" goes first when it is enabled.
  bar.GetDlgItem(IDC_BTN_HISTORY)->EnableWindow(TRUE);
  bar.GetDlgItem(IDC_BTN_HISTORY)->MoveWindow(400, 5, 60, 20);
  bar.LayoutSpecialCharButtons();
  // 400 + 60 + 3 = 463. The template button is still enabled here, so this also proves that
  // history is preferred to it.
  EXPECT_EQ(ChildRect(*bar.GetDlgItem(IDC_BTN_RESET)).left, 463);
}

TEST_F(ReportPanelsTest, MaxColsZeroKeepsOneRow) {
  GetReportProgram().strSpecialChars = "a b c d";
  // Zero means no limit, not zero columns: the settings button and four characters stay on one
  // line, 21 pixels apart.
  GetReportProgram().nSpecialCharMaxCols = 0;
  CDlgReport page;
  MakePage(page);
  const auto& buttons = page.GetButtonBar().GetSpecialCharButtons();
  ASSERT_EQ(buttons.size(), 5u);
  for (size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_EQ(ChildRect(*buttons[i]).top, ChildRect(*buttons[0]).top);
    EXPECT_EQ(ChildRect(*buttons[i]).left, ChildRect(*buttons[i - 1]).left + 21);
  }
}

TEST_F(ReportPanelsTest, ModeWidthOverrideStepsByTheButtonsOwnWidth) {
  GetReportProgram().strSpecialChars = "a b";
  CDlgReport page;
  MakePage(page);
  CDlgButtonBar& bar = page.GetButtonBar();
  bar.m_strCharsOverride = "S 左 右";
  // The overrides are set before the rebuild, because the buttons get their width when they are
  // made.
  bar.m_nWidthOverride = 40;
  bar.BuildSpecialCharButtons(TRUE);
  const auto& buttons = bar.GetSpecialCharButtons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(ChildRect(*buttons[1]).Width(), 40);
  // With the usual step of 21 a button 40 wide would be covered by its neighbour for 19 pixels;
  // the step has to be 41 here.
  EXPECT_EQ(ChildRect(*buttons[2]).left, ChildRect(*buttons[1]).right + 1);  // no overlap
}

TEST_F(ReportPanelsTest, GrantModeZeroTurnsSignOffIntoConfirm) {
  {
    // Each page has its own block, so the first is destroyed before the program's settings change
    // for the second.
    CDlgReport page;
    MakePage(page);
    CDlgButtonBar& bar = page.GetButtonBar();
    CString text;
    bar.GetDlgItem(IDC_BTN_AFFIRM)->GetWindowText(text);
    EXPECT_STREQ(text, "确认报告");
    EXPECT_EQ(ChildRect(*bar.GetDlgItem(IDC_BTN_AFFIRM)).Height(), 15);
    EXPECT_EQ(ChildRect(*bar.GetDlgItem(IDC_BTN_AFFIRM)).Width(), 85);
    // With a single confirming step there is nothing left to verify, so that button is hidden as
    // well as the other one renamed.
    EXPECT_FALSE(bar.GetDlgItem(IDC_BTN_VERIFY)->IsWindowVisible());
  }
  {
    GetReportProgram().nGrantMode = 1;
    GetReportProgram().cmdInfo.bExamNo = TRUE;
    CDlgReport page;
    MakePage(page);
    CString text;
    page.GetButtonBar().GetDlgItem(IDC_BTN_AFFIRM)->GetWindowText(text);
    EXPECT_STREQ(text, "签发");
    EXPECT_TRUE(page.GetButtonBar().GetDlgItem(IDC_BTN_VERIFY)->IsWindowVisible());
  }
}

TEST_F(ReportPanelsTest, BarClicksReachTheReportDialog) {
  // Notes each command on its way into the dialog and then lets the real handler run, so the
  // effects of the clicks are kept.
  struct Page : CDlgReport {
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
      // The id is noted before the base class runs. The save that the temporary save triggers is
      // nested in that call, so it is listed after its cause; noting it afterwards would swap the
      // two.
      commands.push_back(LOWORD(wParam));
      return CDlgReport::OnCommand(wParam, lParam);
    }
  } page;
  MakePage(page);
  Click(page.GetButtonBar(), IDC_BTN_TEMPSAVE);
  Click(page.GetButtonBar(), IDC_BTN_RESET);
  Click(page.GetButtonBar(), IDC_BTN_SAVE);  // disabled without the rights: no command
  // The temporary save runs the save command itself (1022); the disabled save button adds none.
  EXPECT_EQ(page.commands, (std::vector<UINT>{IDC_BTN_TEMPSAVE, IDC_BTN_SAVE, IDC_BTN_RESET}));
}

TEST_F(ReportPanelsTest, SpecialCharacterGoesIntoTheFocusedEditBoxOrTheMemo) {
  GetReportProgram().strSpecialChars = "± °";
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().nAbnormalPosition = 0;
  CDlgReport page;
  MakePage(page);
  CReportItem* item = suitetest::NewReportItem("desc", itEdit, CRect(20, 20, 300, 60));
  // AddItem reports failure through its text, so an empty string means that the item was added.
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
  CMyRichEditCtrl* edit = dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  ASSERT_TRUE(edit);
  // The focus message is sent by hand, which makes the item the target without depending on which
  // window is really active.
  page.SendMessage(WM_REPORT_ITEM_FOCUS, item->GetCtrlID());
  // 5002 is index 2, the second character "°"; index 0 belongs to the settings button.
  Click(page.GetButtonBar(), 5002);
  CString text;
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "°");
  // The memo takes it after a press on it.
  ui::test::Click(page.GetAbnormalBar().m_editMemo.m_hWnd, CPoint(3, 3));
  // A different character is used for the memo, so the checks below can tell a text that went to
  // the right place from one that went into both.
  Click(page.GetButtonBar(), 5001);
  page.GetAbnormalBar().m_editMemo.GetWindowText(text);
  EXPECT_STREQ(text, "±");
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "°");
  // A read-only report takes none.
  page.m_bReadOnly = TRUE;
  // The item is made the target again first. Without this the memo would still be the target, and
  // an unchanged item would prove nothing about the read-only flag.
  page.SendMessage(WM_REPORT_ITEM_FOCUS, item->GetCtrlID());
  Click(page.GetButtonBar(), 5001);
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "°");
}

TEST_F(ReportPanelsTest, SettingsDialogStoresAndRebuildsOrResizes) {
  CReportProgram& program = GetReportProgram();
  program.strSpecialChars = "a b";
  int saved = 0;
  // Stands in for the real saving and only counts the calls, so the test can tell a stored change
  // from a mere redraw.
  program.saveSpecialChars = [&] { ++saved; };
  CDlgReport page;
  MakePage(page);
  CDlgButtonBar& bar = page.GetButtonBar();

  // Cancel changes nothing.
  ui::test::ScriptDialog([](CDialog& dlg) {
    dlg.SetDlgItemText(1007, "x y z");
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
  });
  // The script has to be in place before the click, because the click opens the dialog and returns
  // after the script has answered it. The results can then be checked at once.
  Click(bar, 5000);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(bar.GetSpecialCharButtons().size(), 3u);

  // New characters: stored, saved and rebuilt without a second settings button.
  CString shownChars;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    // The field is read before it is overwritten, to show that the dialog opens with the current
    // characters.
    dlg.GetDlgItemText(1007, shownChars);
    dlg.SetDlgItemText(1007, "x y z");
    dlg.SendMessage(WM_COMMAND, IDOK);
  });
  Click(bar, 5000);
  EXPECT_STREQ(shownChars, "a b");
  EXPECT_EQ(saved, 1);
  EXPECT_STREQ(program.strSpecialChars, "x y z");
  // Going from two characters to three shows that the buttons were made anew, while the single
  // 5000 shows that the settings button was kept and not added again.
  EXPECT_EQ(Ids(bar), (std::vector<int>{5000, 5001, 5002, 5003}));

  // Only the size: the buttons take the new size (they would overlap otherwise).
  ui::test::ScriptDialog([](CDialog& dlg) {
    // 1008 is the width and 1009 the height. The characters are left alone, so this takes the path
    // that only resizes.
    dlg.SetDlgItemInt(1008, 30);
    dlg.SetDlgItemInt(1009, 24);
    dlg.SendMessage(WM_COMMAND, IDOK);
  });
  Click(bar, 5000);
  EXPECT_EQ(saved, 2);
  EXPECT_EQ(program.nSpecialCharWidth, 30);
  const auto& buttons = bar.GetSpecialCharButtons();
  EXPECT_EQ(ChildRect(*buttons[2]).Size(), CSize(30, 24));
  // The positions must be worked out again along with the size: a step left at 21 would put 30
  // pixel buttons on top of each other.
  EXPECT_EQ(ChildRect(*buttons[2]).left, ChildRect(*buttons[1]).right + 1);
  // Unchanged values do not save.
  ui::test::ScriptDialog([](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK); });
  Click(bar, 5000);
  // OK alone is no reason to save: the values are compared with the stored ones, and the count
  // stays at 2.
  EXPECT_EQ(saved, 2);
}

}  // namespace

// The target is the memo once it has been pressed, otherwise the focused item. With neither, the
// text is dropped.
TEST_F(ReportPanelsTest, InsertedDescriptionReplacesTheSelectionOfTheMemoOrTheFocusedItem) {
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().nAbnormalPosition = 0;
  CDlgReport page;
  MakePage(page);
  CReportItem* item = suitetest::NewReportItem("desc", itEdit, CRect(20, 20, 300, 60));
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
  CMyRichEditCtrl* edit = dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  ASSERT_TRUE(edit);
  CString text;
  // Nothing focused and the memo never pressed: nowhere to go.
  page.InsertReportDesc("无");
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "");
  // Text that went nowhere must not mark the report as changed.
  EXPECT_FALSE(page.GetModified());

  edit->SetWindowText("肝脏");
  page.SendMessage(WM_REPORT_ITEM_FOCUS, item->GetCtrlID());
  // An empty selection at the start makes the replacement a plain insertion there, so the new text
  // comes before "肝脏" and nothing is lost.
  edit->SetSel(0, 0);
  page.InsertReportDesc("形态正常");
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "形态正常肝脏");
  EXPECT_TRUE(page.GetModified());

  // A memo of blanks is replaced whole; the focused item keeps its text.
  CMyRichEditCtrl& memo = page.GetAbnormalBar().m_editMemo;
  memo.SetWindowText("   ");
  // The press makes the memo the target and sets a caret among the three blanks. Inserting at that
  // caret would keep the blanks, so the exact comparison below shows that they were replaced.
  ui::test::Click(memo.m_hWnd, CPoint(3, 3));
  page.InsertReportDesc("阳性");
  memo.GetWindowText(text);
  EXPECT_STREQ(text, "阳性");
  edit->GetWindowText(text);
  EXPECT_STREQ(text, "形态正常肝脏");
}

TEST_F(ReportPanelsTest, SignIdShowsInTheCaptionWindow) {
  CDlgReport page;
  MakePage(page);
  CEdit caption;
  ASSERT_TRUE(caption.Create(WS_CHILD, CRect(0, 0, 100, 20), &page, 4711));
  page.SetCaptionWnd(&caption);
  page.m_strPatName = "张三";
  page.m_strPatLocalId = "L1";
  // An empty sign id and "0" both count as unsigned and add nothing to the name and local id. "12"
  // adds the sign mark, and the print flag adds the picture mark after it.
  const struct {
    const char* signId;
    int printImg;
    const char* caption;
  } cases[] = {
      {"", 0, "张三(L1)"}, {"0", 0, "张三(L1)"}, {"12", 0, "张三(L1)[签]"}, {"12", 1, "张三(L1)[签][图]"}};
  for (const auto& c : cases) {
    // The flag is a plain field, so it is set before SetSignId, the call after which the caption
    // is read. In the other order the caption would still show the previous case's flag.
    page.m_nPrintImg = c.printImg;
    page.SetSignId(c.signId);
    CString text;
    caption.GetWindowText(text);
    EXPECT_STREQ(text, c.caption) << c.signId << " " << c.printImg;
    // The id is kept as given: "0" is treated as unsigned in the caption but is not turned into an
    // empty text.
    EXPECT_STREQ(page.m_strSignId, c.signId);
  }
}
