// The editor's property list and its font row: every commit reaches the owner (else the parent)
// as message 0x1004 with the row, rows are 20 pixels high, and the font row shows its format and
// takes the font dialog's choice.
#include <AtelierPropList.h>
#include <BCGPCharFormatProp.h>

#include <controls/ControlsTest.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A window that records the property messages it gets and may act on them.
class Receiver : public CWnd {
 public:
  struct Message {
    WPARAM wParam;
    LPARAM lParam;
  };
  // Messages in order of arrival. The tests compare its size, so a commit that is reported twice
  // shows up as a count of 2.
  std::vector<Message> got;
  std::function<void(CBCGPProp*)> onChange;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_ATELIER_PROPCHANGED) {
      // Recorded before the handler runs, so the message still counts when the handler throws away
      // the row it was sent for. Only the pointer values are kept; they may be stale afterwards.
      got.push_back({wParam, lParam});
      if (onChange) onChange((CBCGPProp*)wParam);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The font row with its button state open to the test.
class FontRow : public CBCGPCharFormatProp {
 public:
  using CBCGPCharFormatProp::CBCGPCharFormatProp;
  bool Pressed() const { return m_bButtonIsDown != FALSE; }
};

// CHARFORMAT heights are in twips, twentieths of a point, so 210 stands for 10.5 points. dwMask
// names the fields that hold valid data: face, size and character set.
CHARFORMAT SongFormat(LONG twips) {
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
  cf.yHeight = twips;
  cf.bCharSet = GB2312_CHARSET;
  strcpy(cf.szFaceName, "宋体");
  return cf;
}

class AtelierPropListTest : public ::testing::Test {
 protected:
  // The scripted input and dialog state lives outside the fixture, so it is reset before the first
  // window exists and nothing carries over from an earlier test.
  void SetUp() override {
    ui::test::ResetModal();
    ui::test::ResetInput();
    ui::test::ResetControls();
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 500), nullptr, 0));
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 410, 490), &parent, 4000));
    list.EnableHeaderCtrl(TRUE, "Property", "Name");
    list.EnableDescriptionArea();
    group = new CBCGPProp("文本属性");
    name = new CBCGPProp("Name", COleVariant("title"), "项目名称");
    // CF_SCREENFONTS | CF_EFFECTS is 0x1 | 0x100 = 0x101, the value the dialog test looks for in
    // the flags it was shown.
    font = new FontRow("Font", SongFormat(210), CF_SCREENFONTS | CF_EFFECTS, "文本字体");
    group->AddSubItem(name);
    group->AddSubItem(font);
    // From here on the rows belong to the list and the fixture never deletes them. Once a test
    // calls RemoveAll, group, name and font must not be used again.
    list.AddProperty(group, TRUE);
  }
  void TearDown() override {
    // The child list goes before its parent, and the last pump handles what is still queued so
    // that it does not reach the next test.
    list.DestroyWindow();
    owner.DestroyWindow();
    parent.DestroyWindow();
    ui::test::PumpMessages();
  }
  void ClickAt(POINT pt) {
    ui::test::ResetInput();
    ui::test::Click(list.m_hWnd, pt);
  }
  // 20 pixels left of the column divider, in the name column: a click here selects the row without
  // opening its editor.
  POINT NameOf(CBCGPProp* p) const {
    return POINT{list.GetLeftColumnWidth() - 20, p->GetRect().CenterPoint().y};
  }
  POINT ValueOf(CBCGPProp* p) const {
    return POINT{list.GetLeftColumnWidth() + 30, p->GetRect().CenterPoint().y};
  }
  POINT ButtonOf(CBCGPProp* p) const { return POINT{p->GetRect().right - 6, p->GetRect().CenterPoint().y}; }
  // The row has to be selected before its button is clicked, so a first click on the name is made
  // only when another row, or none, is current.
  void ClickFontButton() {
    if (list.GetCurSel() != font) ClickAt(NameOf(font));
    ClickAt(ButtonOf(font));
  }

  // Members are destroyed in reverse order, so the receivers are declared first and outlive the
  // list that reports to them.
  Receiver parent, owner;
  CAtelierPropList list;
  CBCGPProp* group = nullptr;
  CBCGPProp* name = nullptr;
  FontRow* font = nullptr;
};

TEST_F(AtelierPropListTest, RowsAreTwentyPixelsHigh) {
  EXPECT_EQ(20, list.GetRowHeight());
  EXPECT_EQ(20, name->GetRect().Height());
  EXPECT_EQ(name->GetRect().top + 20, font->GetRect().top);
}

TEST_F(AtelierPropListTest, ACommitGoesToTheParentWithTheRowInBothParameters) {
  ClickAt(ValueOf(name));
  ASSERT_TRUE(name->IsInPlaceEditing());
  // The final text is exactly "patientName", so this one key has to clear all of "title" from the
  // freshly opened editor.
  ui::test::KeyPress(VK_DELETE);
  ui::test::Type("patientName");
  ui::test::KeyPress(VK_RETURN);
  ASSERT_EQ(1u, parent.got.size());
  EXPECT_EQ((WPARAM)name, parent.got[0].wParam);
  EXPECT_EQ((LPARAM)name, parent.got[0].lParam);
  EXPECT_STREQ("patientName", name->FormatProperty());
  EXPECT_TRUE(owner.got.empty());
}

TEST_F(AtelierPropListTest, WithAnOwnerTheCommitGoesToTheOwner) {
  list.SetOwner(&owner);
  ClickAt(ValueOf(name));
  ui::test::Type("x");
  ui::test::KeyPress(VK_RETURN);
  ASSERT_EQ(1u, owner.got.size());
  EXPECT_EQ((WPARAM)name, owner.got[0].wParam);
  // The owner replaces the parent as the target; it does not get a copy in addition.
  EXPECT_TRUE(parent.got.empty());
}

TEST_F(AtelierPropListTest, MovingTheSelectionSendsNothing) {
  ClickAt(NameOf(name));
  ClickAt(NameOf(font));
  ui::test::KeyPress(VK_UP);
  EXPECT_EQ(name, list.GetCurSel());
  EXPECT_TRUE(parent.got.empty());
}

// The expected size is twips / 20 with the fraction dropped: 219 / 20 gives 10, 19 / 20 gives 0
// and 1440 / 20 gives 72.
TEST(CharFormatPropText, TheSizeIsWholePointsOfTheTwips) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP, CRect(0, 0, 300, 300), nullptr, 0));
  CAtelierPropList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE, CRect(0, 0, 300, 300), &host, 4000));
  const struct {
    LONG twips;
    const char* face;
    const char* shown;
  } cases[] = {
      {210, "宋体", "宋体(10)"},  // 10.5 points
      {200, "宋体", "宋体(10)"},   {219, "宋体", "宋体(10)"},
      {240, "黑体", "黑体(12)"},   {0, "宋体", "宋体(0)"},
      {19, "Arial", "Arial(0)"},   {1440, "Times New Roman", "Times New Roman(72)"},
      {-210, "宋体", "宋体(-10)"},  // a negative height truncates toward zero
  };
  auto* group = new CBCGPProp("g");
  std::vector<CBCGPCharFormatProp*> rows;
  for (const auto& c : cases) {
    CHARFORMAT cf = SongFormat(c.twips);
    strcpy(cf.szFaceName, c.face);
    // One row for each case in table order, so that index i means the same case in both when the
    // texts are compared.
    rows.push_back(new CBCGPCharFormatProp("Font", cf, 0x101));
    group->AddSubItem(rows.back());
  }
  // Outside a list there is no window to ask for its resolution: the face alone.
  EXPECT_STREQ("宋体", rows[0]->FormatProperty());
  list.AddProperty(group);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(cases[i].shown, rows[i]->FormatProperty()) << i;
  EXPECT_STREQ("CBCGPCharFormatProp", rows[0]->GetRuntimeClass()->m_lpszClassName);
  list.DestroyWindow();
  host.DestroyWindow();
}

TEST(CharFormatPropText, AFaceThatFillsItsWholeFieldIsReadWithinIt) {
  CHARFORMAT cf = SongFormat(240);
  memset(cf.szFaceName, 'A', sizeof cf.szFaceName);  // no terminating zero
  // The row stays outside a list, so the face is shown without a size, and the expected text is
  // just the letters of the full field.
  CBCGPCharFormatProp row("Font", cf, 0x101);
  EXPECT_EQ(std::string(sizeof cf.szFaceName, 'A'), row.FormatProperty().GetString());
}

TEST_F(AtelierPropListTest, TheFontDialogsChoiceGoesIntoTheOpenEditorAndIsReportedOnce) {
  ui::test::DialogAnswer answer;
  answer.font.lfHeight = -32;  // 24 points at 96 dpi
  answer.font.lfWeight = FW_BOLD;
  answer.font.lfCharSet = GB2312_CHARSET;
  strcpy(answer.font.lfFaceName, "黑体");
  answer.color = RGB(255, 0, 0);
  // Queued before the click, because the dialog runs and is answered inside it.
  ui::test::AnswerDialog(answer);
  ClickFontButton();
  ASSERT_FALSE(ui::test::ShownDialogs().empty());
  const ui::test::ShownDialog shown = ui::test::ShownDialogs().back();
  EXPECT_EQ("font", std::string(shown.kind));
  // Masked, so further flags set by the row do not fail the test.
  EXPECT_EQ((DWORD)0x101, shown.flags & 0x101);

  EXPECT_STREQ("黑体", font->GetCharFormat().szFaceName);
  // 32 pixels * 1440 / 96 = 480 twips, which the row then shows as 480 / 20 = 24.
  EXPECT_EQ(480, font->GetCharFormat().yHeight);
  EXPECT_TRUE(font->GetCharFormat().dwEffects & CFE_BOLD);
  EXPECT_STREQ("黑体(24)", font->FormatProperty());
  ASSERT_EQ(1u, parent.got.size());
  EXPECT_EQ((WPARAM)font, parent.got[0].wParam);
  // The editor shows the new text and has the focus again; closing it is no second report.
  ASSERT_TRUE(font->IsInPlaceEditing());
  CWnd* editor = CWnd::GetFocus();
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(&list, editor->GetParent());
  CString text;
  editor->GetWindowText(text);
  EXPECT_STREQ("黑体(24)", text);
  // Enter closes the editor on text that already matches the row, so the count has to stay at 1.
  ui::test::KeyPress(VK_RETURN);
  EXPECT_FALSE(font->IsInPlaceEditing());
  EXPECT_EQ(1u, parent.got.size());
  EXPECT_FALSE(font->Pressed());
}

TEST_F(AtelierPropListTest, TheButtonIsPressedWhileTheDialogRunsAndCancelChangesNothing) {
  bool down = false;
  // The callback runs while the dialog is open, the only moment at which the pressed state can be
  // seen. It captures locals by reference, which holds because the dialog ends before
  // ClickFontButton returns.
  ui::test::AnswerDialog([&](const ui::test::ShownDialog&) {
    ui::test::DialogAnswer cancel;
    cancel.result = IDCANCEL;
    // The row's button is down while its dialog is open.
    down = font->Pressed();
    return cancel;
  });
  ClickFontButton();
  EXPECT_TRUE(down);
  EXPECT_FALSE(font->Pressed());
  EXPECT_STREQ("宋体(10)", font->FormatProperty());
  EXPECT_EQ(210, font->GetCharFormat().yHeight);
  EXPECT_TRUE(parent.got.empty());
}

TEST_F(AtelierPropListTest, AHandlerThatRebuildsTheListOnTheFontsReportLeavesNoDanglingRow) {
  ui::test::DialogAnswer answer;
  answer.font = LOGFONT{};
  answer.font.lfHeight = -16;
  strcpy(answer.font.lfFaceName, "黑体");
  ui::test::AnswerDialog(answer);
  // The handler removes the reporting row while that row's own button click is still running, so
  // the code after the report must not touch the row.
  parent.onChange = [&](CBCGPProp*) {
    list.RemoveAll();
    auto* again = new CBCGPProp("文本属性");
    again->AddSubItem(new CBCGPProp("Name", COleVariant("title")));
    list.AddProperty(again, TRUE);
  };
  ClickFontButton();
  ASSERT_EQ(1u, parent.got.size());
  EXPECT_EQ(1, list.GetPropertyCount());
  // Looked up through the list, since the fixture's own pointers refer to removed rows.
  EXPECT_STREQ("Name", list.GetProperty(0)->GetSubItem(0)->GetName());
}

TEST_F(AtelierPropListTest, AHandlerThatEmptiesTheListWhileTheFontDialogIsOpen) {
  ui::test::AnswerDialog([&](const ui::test::ShownDialog&) {
    // Here the row goes earlier than in the test above: before the dialog returns, so the chosen
    // font has no row left to go into.
    list.RemoveAll();
    ui::test::DialogAnswer answer;
    strcpy(answer.font.lfFaceName, "黑体");
    answer.font.lfHeight = -16;
    return answer;
  });
  ClickFontButton();
  EXPECT_EQ(0, list.GetPropertyCount());
  EXPECT_TRUE(parent.got.empty()) << "a row let go reports nothing";
}

}  // namespace
