// Editing every kind of row as a person does (clicks, keys, menus and dialogs answered by the
// tests' scripts), and what reaches OnPropertyChanged: one notification per commit, also when the
// value is the old one, none for text that does not convert, none for SetValue.
#include "PropGridTestSupport.h"

namespace {

using propgridtest::ListTest;
using propgridtest::Sheet;
using propgridtest::Text;

class PropListEdit : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    s = propgridtest::AddSheet(list);
  }
  Sheet s;
};

struct TypedCase {
  const char* row;  // "text", "integer" or "spin"
  const char* typed;
  const char* shown;  // the value afterwards
  int commits;
};

TEST_F(PropListEdit, TypedInputInEveryTypingRowKind) {
  const TypedCase cases[] = {
      {"text", "腹部超声", "腹部超声", 1},
      {"text", "", "", 1},
      {"text", "胸部CT", "胸部CT", 1},  // the old value typed again is still a commit
      {"integer", "1200", "1200", 1},
      {"integer", "", "1112", 0},
      {"integer", "12a", "1112", 0},
      {"integer", "2147483648", "1112", 0},
      {"integer", "-2147483648", "-2147483648", 1},
      {"integer", "1112", "1112", 1},
      {"spin", "30", "30", 1},  // the range bounds the arrows only
      {"spin", "x", "2", 0},
  };
  for (const TypedCase& c : cases) {
    list.RemoveAll();
    list.commits.clear();
    s = propgridtest::AddSheet(list);
    CBCGPProp* row = std::string(c.row) == "text"      ? s.text
                     : std::string(c.row) == "integer" ? s.integer
                                                       : s.spin;
    TypeInto(row, c.typed);
    EXPECT_FALSE(row->IsInPlaceEditing()) << "Enter closes the editor";
    EXPECT_EQ(c.shown, Text(row)) << c.row << " '" << c.typed << "'";
    EXPECT_EQ((size_t)c.commits, list.commits.size()) << c.row << " '" << c.typed << "'";
    if (c.commits) {
      EXPECT_EQ(row->GetName(), list.commits[0].name);
      EXPECT_EQ(c.shown, list.commits[0].value);
    }
  }
}

TEST_F(PropListEdit, OversizedTextIsTakenWhole) {
  // Far more than the editor shows (the window layer measures a line's characters one by one,
  // so the editor's test stays at a few thousand; the row model takes 100,000 in PropValueTest).
  std::string big;
  for (int i = 0; i < 1500; ++i) big += i % 2 ? "影像" : "ab";
  propgridtest::PutOnClipboard(big);
  ClickValue(s.text);
  ASSERT_TRUE(s.text->IsInPlaceEditing());
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress('V');
  ui::test::KeyUp(VK_CONTROL);
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ(big, Text(s.text));
  ASSERT_EQ(1u, list.commits.size());
}

TEST_F(PropListEdit, EscapeAndAnEditorLeftWithoutTypingCommitNothing) {
  TypeInto(s.text, "作废", VK_ESCAPE);
  EXPECT_EQ("胸部CT", Text(s.text));
  ClickValue(s.integer);
  ui::test::KeyPress(VK_RETURN);
  ClickValue(s.text);
  ClickName(s.integer) /* leaving the editor by a click elsewhere */;
  EXPECT_FALSE(s.text->IsInPlaceEditing());
  EXPECT_TRUE(list.commits.empty());
}

TEST_F(PropListEdit, LeavingTheEditorAfterTypingIsACommit) {
  TypeInto(s.integer, "900", 0);
  ClickName(s.text);
  EXPECT_EQ("900", Text(s.integer));
  EXPECT_EQ(std::vector<std::string>{"Height"}, CommitNames());
  // Down commits too and moves to the next row.
  TypeInto(s.text, "甲", VK_DOWN);
  EXPECT_EQ("甲", Text(s.text));
  EXPECT_EQ(s.integer, list.GetCurSel());
  EXPECT_EQ(2u, list.commits.size());
}

TEST_F(PropListEdit, SetValueNeverNotifies) {
  s.text->SetValue(COleVariant("程序设置"));
  s.integer->SetValue(COleVariant(5L));
  ClickValue(s.integer);
  s.integer->SetValue(COleVariant(6L));
  CString shown;
  list.GetFocus()->GetWindowText(shown);
  EXPECT_EQ("6", std::string(shown)) << "an open editor shows the new value";
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ("程序设置", Text(s.text));
  EXPECT_EQ("6", Text(s.integer));
  EXPECT_TRUE(list.commits.empty());
}

TEST_F(PropListEdit, TypingOnASelectedRowOpensTheEditorWithThatCharacter) {
  ClickName(s.integer);
  ui::test::Type("77");
  EXPECT_TRUE(s.integer->IsInPlaceEditing());
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ("77", Text(s.integer));
  EXPECT_EQ(1u, list.commits.size());
  ClickName(s.option);
  ui::test::Type("x");
  EXPECT_FALSE(s.option->IsInPlaceEditing()) << "an option row takes no typing";
}

TEST_F(PropListEdit, OptionRowsStepWithTheArrowsAndChooseFromTheMenu) {
  ClickValue(s.option);
  ASSERT_TRUE(s.option->IsInPlaceEditing());
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ("右对齐", Text(s.option));
  ui::test::KeyPress(VK_DOWN);
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ("PDF按行输出", Text(s.option));
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ("PDF按行输出", Text(s.option)) << "the last option stays";
  EXPECT_EQ(3u, list.commits.size());
  ui::test::KeyPress(VK_UP);
  EXPECT_EQ("居中", Text(s.option));
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_EQ("居中", Text(s.option)) << "a chosen option is committed at once";

  // The drop button's menu lists the options with the current one checked.
  ui::test::ChooseMenuItem([](const ui::test::ShownMenu& m) {
    EXPECT_EQ(4u, m.items.size());
    EXPECT_TRUE(m.items.size() > 2 && (m.items[2].flags & MF_CHECKED));
    return m.items.size() > 1 ? m.items[1].id : 0;
  });
  ClickButton(s.option);
  EXPECT_EQ("右对齐", Text(s.option));
  ui::test::ChooseMenuItem(2);  // the same option again
  ClickButton(s.option);
  EXPECT_EQ("右对齐", Text(s.option));
  ui::test::ChooseMenuItem(0);  // cancelled
  ClickButton(s.option);
  EXPECT_EQ(6u, list.commits.size()) << "each option chosen is one commit, also the one it held";
  EXPECT_EQ(3u, ui::test::ShownMenus().size());
}

TEST_F(PropListEdit, BooleanRowsToggleByDoubleClickAndArrows) {
  ui::test::DoubleClick(list.m_hWnd, NamePoint(s.boolean));
  EXPECT_EQ("True", Text(s.boolean));
  EXPECT_EQ(VARIANT_TRUE, s.boolean->GetValue().boolVal);
  ui::test::DoubleClick(list.m_hWnd, NamePoint(s.boolean));
  EXPECT_EQ("False", Text(s.boolean));
  ClickValue(s.boolean);
  ui::test::KeyPress(VK_UP);
  EXPECT_EQ("True", Text(s.boolean));
  EXPECT_EQ(3u, list.commits.size());
  // On the value the first press opens the editor and the second lands on it: still a pair.
  ui::test::KeyPress(VK_ESCAPE);
  ClickName(s.text);
  ui::test::ResetInput();
  ui::test::DoubleClick(list.m_hWnd, ValuePoint(s.boolean));
  EXPECT_EQ("False", Text(s.boolean));
  EXPECT_EQ(4u, list.commits.size());
  // Two presses far apart in time are two clicks.
  ui::test::KeyPress(VK_ESCAPE);
  ClickName(s.text);
  ClickValue(s.boolean);
  Sleep(GetDoubleClickTime() + 50);
  ui::test::Click(list.m_hWnd, ValuePoint(s.boolean));
  EXPECT_EQ("False", Text(s.boolean));
  EXPECT_EQ(4u, list.commits.size());
}

TEST_F(PropListEdit, SpinArrowsStepWithinTheirRange) {
  ClickButton(s.spin, +1);
  EXPECT_EQ("3", Text(s.spin));
  ClickButton(s.spin, -1);
  ClickButton(s.spin, -1);
  EXPECT_EQ("1", Text(s.spin));
  ClickButton(s.spin, -1);
  EXPECT_EQ("1", Text(s.spin)) << "the lower bound holds";
  EXPECT_EQ(3u, list.commits.size()) << "no step, no commit";
  // The arrow keys in the editor step too, from the text shown.
  s.spin->SetValue(COleVariant(25L));
  ClickValue(s.spin);
  ui::test::KeyPress(VK_UP);
  EXPECT_EQ("25", Text(s.spin)) << "the upper bound holds";
  ui::test::KeyPress(VK_DELETE);
  ui::test::Type("40");
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ("25", Text(s.spin)) << "a typed number beyond the range steps back into it";
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ(4u, list.commits.size()) << "the text the step wrote is no typing";
}

TEST_F(PropListEdit, ColorRowsChooseFromTheMenuTheDefaultAndTheDialog) {
  ui::test::ChooseMenuItem(CBCGPColorProp::kColorCommand + 9);  // red in the standard colours
  ClickButton(s.color);
  EXPECT_EQ(RGB(255, 0, 0), s.color->GetColor());
  // "Default" gives the colour the row was built with, after a change too.
  ui::test::ChooseMenuItem([](const ui::test::ShownMenu& m) {
    EXPECT_EQ((UINT)CBCGPColorProp::kAutomaticCommand, m.items.empty() ? 0 : m.items[0].id);
    EXPECT_EQ((UINT)CBCGPColorProp::kOtherCommand, m.items.empty() ? 0 : m.items.back().id);
    return (UINT)CBCGPColorProp::kAutomaticCommand;
  });
  ClickButton(s.color);
  EXPECT_EQ(propgridtest::kPaperColor, s.color->GetColor());
  ui::test::DialogAnswer answer;
  answer.color = RGB(1, 2, 3);
  ui::test::AnswerDialog(answer);
  ui::test::ChooseMenuItem(CBCGPColorProp::kOtherCommand);
  ClickButton(s.color);
  EXPECT_EQ(RGB(1, 2, 3), s.color->GetColor());
  ASSERT_FALSE(ui::test::ShownDialogs().empty());
  EXPECT_EQ("color", std::string(ui::test::ShownDialogs().back().kind));
  // A cancelled dialog and a cancelled menu change nothing.
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  ui::test::ChooseMenuItem(CBCGPColorProp::kOtherCommand);
  ClickButton(s.color);
  ui::test::ChooseMenuItem(0);
  ClickButton(s.color);
  EXPECT_EQ(RGB(1, 2, 3), s.color->GetColor());
  EXPECT_EQ((std::vector<std::string>{"PaperColor", "PaperColor", "PaperColor"}), CommitNames());
  EXPECT_EQ("RGB(1,2,3)", list.commits.back().value);
}

TEST_F(PropListEdit, FontRowsTakeTheDialogsFontOnOk) {
  ui::test::DialogAnswer answer;
  answer.font = propgridtest::SongFont();
  strcpy(answer.font.lfFaceName, "黑体");
  answer.font.lfHeight = -32;  // 24 points at 96 dpi
  answer.color = RGB(0, 0, 255);
  ui::test::AnswerDialog(answer);
  ClickButton(s.font);
  EXPECT_STREQ("黑体", s.font->GetLogFont()->lfFaceName);
  EXPECT_EQ(RGB(0, 0, 255), s.font->GetColor());
  EXPECT_EQ("黑体(24)", Text(s.font));
  ASSERT_EQ(1u, list.commits.size());
  EXPECT_EQ("黑体(24)", list.commits[0].value);
  ASSERT_FALSE(ui::test::ShownDialogs().empty());
  EXPECT_EQ("font", std::string(ui::test::ShownDialogs().back().kind));
  EXPECT_EQ((DWORD)(CF_SCREENFONTS | CF_EFFECTS), ui::test::ShownDialogs().back().flags & 0x101);
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ(1u, list.commits.size()) << "closing the editor afterwards is no second commit";
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  ClickButton(s.font);
  EXPECT_STREQ("黑体", s.font->GetLogFont()->lfFaceName);
  EXPECT_EQ(1u, list.commits.size());
}

TEST_F(PropListEdit, FileRowsTakeTheDialogsPathOrATypedOne) {
  ui::test::DialogAnswer answer;
  answer.path = "/data/images/ct.dcm";
  ui::test::AnswerDialog(answer);
  ClickButton(s.file);
  EXPECT_EQ("/data/images/ct.dcm", Text(s.file));
  ASSERT_FALSE(ui::test::ShownDialogs().empty());
  const ui::test::ShownDialog shown = ui::test::ShownDialogs().back();
  EXPECT_EQ("file open", std::string(shown.kind));
  EXPECT_EQ(propgridtest::kFileFilter, std::string(shown.text));
  TypeInto(s.file, "/data/typed.jpg");
  EXPECT_EQ("/data/typed.jpg", Text(s.file));
  EXPECT_EQ(2u, list.commits.size());
}

TEST_F(PropListEdit, TheEditorGoesOverTheValueAndTheListKeepsTheDialogsKeys) {
  ClickValue(s.text);
  CWnd* editor = CWnd::GetFocus();
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(&list, editor->GetParent());
  CRect rc;
  editor->GetWindowRect(&rc);
  list.ScreenToClient(&rc);
  EXPECT_GE(rc.left, list.GetLeftColumnWidth());
  EXPECT_EQ(s.text->GetRect().top, rc.top);
  EXPECT_TRUE(editor->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS) << "Enter must reach the editor";
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_TRUE(list.SendMessage(WM_GETDLGCODE, VK_RETURN) & DLGC_WANTALLKEYS);
}

}  // namespace
