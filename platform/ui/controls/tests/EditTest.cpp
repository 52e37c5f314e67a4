/*
 * Drives a CEdit with simulated keys, mouse and clipboard characters, then checks its text, its
 * selection and the notifications its parent gets. The tests share one fixture: Make creates the
 * edit as child 100 of the host, focuses it and empties the host's record, so a test sees the
 * results of its own actions. The two multi-line tests create the edit themselves as child 101.
 * Positions and limits count bytes, which matters for double-byte text.
 */
#include "ControlsTestSupport.h"

#include <string>

using namespace controlstest;

namespace {

class EditTest : public ControlsTest {
 protected:
  CEdit edit;
  // Returns void because ASSERT_TRUE leaves the enclosing function without a value.
  void Make(DWORD style = 0) {
    ASSERT_TRUE(
        edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | style, CRect(10, 10, 210, 34), &host, 100));
    edit.SetFocus();
    // Cleared after SetFocus, since gaining the focus sends EN_SETFOCUS, which would spoil the
    // exact comparisons of notes.
    host.notes.clear();
  }
};

TEST_F(EditTest, TypingInsertsAtTheCaretAndNotifiesUpdateThenChange) {
  Make();
  ui::test::Type("abc");
  EXPECT_STREQ("abc", TextOf(edit));
  std::vector<Note> expected;
  // A typed character sends its own pair, so "abc" gives six notes in alternating order.
  for (int i = 0; i < 3; ++i) {
    expected.push_back(Cmd(100, EN_UPDATE));
    expected.push_back(Cmd(100, EN_CHANGE));
  }
  EXPECT_EQ(expected, host.Codes(100));
  int s, e;
  edit.GetSel(s, e);
  // Start and end are equal when nothing is selected; both then give the caret, here behind the
  // third byte.
  EXPECT_EQ(3, s);
  EXPECT_EQ(3, e);
  EXPECT_TRUE(edit.GetModify());
}

TEST_F(EditTest, EditingKeysMoveSelectAndDelete) {
  Make();
  ui::test::Type("hello world");
  ui::test::KeyPress(VK_HOME);
  // Two steps from position 0 select "he" (0 to 2), and typing then replaces the selection: "hello
  // world" becomes "Jllo world".
  KeyWith(VK_SHIFT, VK_RIGHT);
  KeyWith(VK_SHIFT, VK_RIGHT);
  int s, e;
  edit.GetSel(s, e);
  EXPECT_EQ(0, s);
  EXPECT_EQ(2, e);
  ui::test::Type("J");
  EXPECT_STREQ("Jllo world", TextOf(edit));
  // End and Backspace take the "d" off the end, Home and Delete take the "J" off the front.
  ui::test::KeyPress(VK_END);
  ui::test::KeyPress(VK_BACK);
  ui::test::KeyPress(VK_HOME);
  ui::test::KeyPress(VK_DELETE);
  EXPECT_STREQ("llo worl", TextOf(edit));
}

TEST_F(EditTest, DoubleByteCharactersMoveAndDeleteAsOne) {
  Make();
  // The literal is split because a hex escape takes as many hex digits as follow it: "\xD0b" would
  // be read as one escape.
  edit.SetWindowText(
      "a\xD6\xD0"
      "b");  // a, one GBK character, b
  // The four bytes are a at 0, the GBK character at 1 and 2, b at 3. The first Left goes from 4 to
  // 3, the second from 3 to 1, never stopping at 2 between the two halves.
  edit.SetSel(4, 4);
  ui::test::KeyPress(VK_LEFT);
  ui::test::KeyPress(VK_LEFT);
  int s, e;
  edit.GetSel(s, e);
  EXPECT_EQ(1, s);
  // One Delete has to remove both bytes; a half left behind would show in the comparison.
  ui::test::KeyPress(VK_DELETE);
  EXPECT_STREQ("ab", TextOf(edit));
}

TEST_F(EditTest, SetWindowTextNotifiesAndClearsTheModifyFlag) {
  Make();
  ui::test::Type("x");
  // Typing has sent its own pair and set the modify flag, so the record starts afresh for
  // SetWindowText.
  host.notes.clear();
  edit.SetWindowText("new");
  EXPECT_EQ((std::vector<Note>{Cmd(100, EN_UPDATE), Cmd(100, EN_CHANGE)}), host.Codes(100));
  EXPECT_FALSE(edit.GetModify());
  EXPECT_EQ(3, edit.GetWindowTextLength());
}

TEST_F(EditTest, LimitKeepsWholeCharactersAndReportsMaxText) {
  Make();
  edit.SetLimitText(3);
  ui::test::Type("ab");
  host.notes.clear();
  edit.ReplaceSel("\xD6\xD0");  // two bytes do not fit in the one left
  EXPECT_STREQ("ab", TextOf(edit));
  // The refused text sends EN_MAXTEXT alone, without the update and change pair, because nothing
  // was altered.
  EXPECT_EQ((std::vector<Note>{Cmd(100, EN_MAXTEXT)}), host.Codes(100));
  // The "c" takes the last free byte and the "d" is refused.
  ui::test::Type("cd");
  EXPECT_STREQ("abc", TextOf(edit));
}

TEST_F(EditTest, NumberAndReadOnlyStylesRefuseInput) {
  Make(ES_NUMBER);
  ui::test::Type("1a2");
  EXPECT_STREQ("12", TextOf(edit));
  // Read-only stops deletion by key as well as typing.
  edit.SetReadOnly(TRUE);
  ui::test::Type("3");
  ui::test::KeyPress(VK_BACK);
  EXPECT_STREQ("12", TextOf(edit));
}

TEST_F(EditTest, ClipboardKeysCopyCutAndPaste) {
  Make();
  ui::test::Type("copy me");
  edit.SetSel(0, 4);
  // The edit acts on the control characters that the Ctrl combinations produce, so those are sent
  // directly.
  ui::test::Char(3);  // Ctrl+C
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Drops the selection first; End then puts the caret at 7 and the paste appends "copy" instead
  // of replacing it.
  edit.SetSel(-1, 0);
  ui::test::KeyPress(VK_END);
  ui::test::Char(0x16);  // Ctrl+V
  EXPECT_STREQ("copy mecopy", TextOf(edit));
  // Bytes 0 to 5 are "copy " with its space, so the cut leaves "mecopy", and one undo brings back
  // the whole cut.
  edit.SetSel(0, 5);
  ui::test::Char(0x18);  // Ctrl+X
  EXPECT_STREQ("mecopy", TextOf(edit));
  ui::test::Char(0x1A);  // Ctrl+Z
  EXPECT_STREQ("copy mecopy", TextOf(edit));
}

TEST_F(EditTest, MultiLineLinesAndReturn) {
  ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 200, 100), &host, 101));
  edit.SetFocus();
  ui::test::Type("one");
  ui::test::KeyPress(VK_RETURN);
  ui::test::Type("two");
  EXPECT_STREQ("one\r\ntwo", TextOf(edit));
  EXPECT_EQ(2, edit.GetLineCount());
  EXPECT_EQ(5, edit.LineIndex(1));
  EXPECT_EQ(3, edit.LineLength(5));
  char line[16] = "";
  EXPECT_EQ(3, edit.GetLine(1, line, sizeof line));
  // GetLine does not promise a terminating null, so the comparison uses the three bytes it
  // reported.
  EXPECT_EQ(std::string("two"), std::string(line, 3));
  ui::test::KeyPress(VK_UP);
  // -1 asks for the line the caret is in, which Up has moved from 1 to 0.
  EXPECT_EQ(0, edit.LineFromChar(-1));
}

TEST_F(EditTest, FirstVisibleLineFollowsTheCaretAndLineScroll) {
  ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 60), &host, 101));
  std::string text;
  // Every one of the 30 lines ends in a break, so an empty line with index 30 follows them; a
  // caret at text.size() stands there.
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  edit.SetWindowText(text.c_str());
  EXPECT_EQ(0, edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
  edit.SendMessage(EM_SETSEL, text.size(), text.size());
  edit.SendMessage(EM_SCROLLCARET, 0, 0);
  const LRESULT first = edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, 20) << "the caret on the last line is shown";
  // A negative count scrolls towards the start, so the first visible line drops by exactly three.
  EXPECT_TRUE(edit.SendMessage(EM_LINESCROLL, 0, -3));
  EXPECT_EQ(first - 3, edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
  // Kept inside the text both ways.
  edit.SendMessage(EM_LINESCROLL, 0, -1000);
  EXPECT_EQ(0, edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
  edit.SendMessage(EM_LINESCROLL, 0, 1000);
  // The furthest scroll puts the last line, index 30, at the top.
  EXPECT_EQ(30, edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
}

TEST_F(EditTest, DraggingSelectsAndPasswordsAreNotCopied) {
  Make(ES_PASSWORD);
  edit.SetWindowText("secret");
  // The drag runs between the left edges of characters 1 and 4, which selects 1 up to but not
  // including 4.
  CPoint start = edit.PosFromChar(1), end = edit.PosFromChar(4);
  ui::test::MouseDown(edit.m_hWnd, CPoint(start.x, 5));
  ui::test::MouseMove(edit.m_hWnd, CPoint(end.x, 5));
  ui::test::MouseUp(edit.m_hWnd, CPoint(end.x, 5));
  int s, e;
  edit.GetSel(s, e);
  EXPECT_EQ(1, s);
  EXPECT_EQ(4, e);
  edit.Copy();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_STREQ("secret", TextOf(edit));
}

TEST_F(EditTest, ClickPlacesTheCaretAndFocusNotifies) {
  Make();
  edit.SetWindowText("abcdef");
  CEdit other;
  ASSERT_TRUE(other.Create(WS_VISIBLE, CRect(10, 50, 210, 74), &host, 102));
  // The focus has to be elsewhere first, or the click would move no focus and send neither
  // notification.
  other.SetFocus();
  host.notes.clear();
  CPoint end = edit.PosFromChar(6);
  // A click 20 pixels beyond the text puts the caret at its end, position 6.
  ui::test::Click(edit.m_hWnd, CPoint(end.x + 20, 5));
  EXPECT_EQ(edit.m_hWnd, ::GetFocus());
  int s, e;
  edit.GetSel(s, e);
  EXPECT_EQ(6, s);
  EXPECT_EQ(1, host.CountOf(100, EN_SETFOCUS));
  EXPECT_EQ(1, host.CountOf(102, EN_KILLFOCUS));
}

}  // namespace
