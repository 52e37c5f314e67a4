// The item's own undo, the convert and position dictionaries, line numbers, indents, colour
// markers and the measurement dialog.
#include "RichItemTestSupport.h"

#include <richtext/DlgAddMeasure.h>

#include <controls/ControlsTest.h>
#include <controls/CDialog.h>

#include <cstdio>
#include <fstream>

using namespace richtest;

namespace {

// Formats the selection in control positions by calling the base class directly. A Chinese
// character or a line break counts one there, unlike the byte offsets that links use: 中文 spans two
// positions here but four bytes in a link.
CString Sel(CMyRichEditCtrl* e) {
  CHARRANGE cr;
  e->CRichEditCtrl::GetSel(cr);
  CString s;
  s.Format("%ld-%ld", (long)cr.cpMin, (long)cr.cpMax);
  return s;
}

}  // namespace

// Each typed key leaves its own step, so the states passed through are x, xa and xab, and two
// undos walk back through them. The selection goes back with the text, to 2-2 and then 1-1.
TEST_F(RichItem, UndoGoesBackOneChangeAtATimeToTheTextBeforeTyping) {
  item->SetWindowText("x");
  item->CRichEditCtrl::SetSel(1, 1);
  Type("ab");
  ASSERT_EQ(Text(), "xab");
  // Cleared first so that the modified flag checked below can only come from the undo itself.
  item->SetModify(FALSE);
  EXPECT_TRUE(item->Undo());
  EXPECT_EQ(Text(), "xa");  // the first undo visibly undoes the latest key
  EXPECT_EQ(Sel(item), CString("2-2"));
  EXPECT_TRUE(item->GetModify());
  EXPECT_TRUE(item->Undo());
  EXPECT_EQ(Text(), "x");  // back to the text before the first key
  EXPECT_EQ(Sel(item), CString("1-1"));
  EXPECT_FALSE(item->PopUndo());
  EXPECT_FALSE(item->CanUndo());
  EXPECT_FALSE(item->Undo());  // the control's own undo has nothing left either
  EXPECT_EQ(Text(), "x");
}

// The first undo takes b off and leaves a. Typing c must then record that restored a as its
// earlier state, so the next undo goes from ac to a and not to ab, and the one after it reaches
// the empty text.
TEST_F(RichItem, TypingAfterAnUndoIsUndoneToTheRestoredState) {
  item->SetWindowText("");
  Type("ab");
  item->SendMessage(WM_COMMAND, 101, 0);  // the menu's undo
  ASSERT_EQ(Text(), "a");
  Type("c");
  ASSERT_EQ(Text(), "ac");
  EXPECT_TRUE(item->Undo());
  EXPECT_EQ(Text(), "a");
  EXPECT_TRUE(item->Undo());
  EXPECT_EQ(Text(), "");
}

TEST_F(RichItem, SettingTheTextEmptiesTheUndoStack) {
  Type("ab");
  ASSERT_TRUE(item->CanUndo());
  item->SetWindowText("new");
  EXPECT_FALSE(item->CanUndo());
  EXPECT_FALSE(item->PopUndo());
  EXPECT_EQ(Text(), "new");
  // The same text again changes nothing and still empties the stack.
  item->CRichEditCtrl::SetSel(3, 3);
  // Typed at position 3 of new, this makes the text news, which is just what the next call sets.
  Type("s");
  item->SetWindowText("news");
  EXPECT_FALSE(item->CanUndo());
}

// Entries are parted by semicolons, with the key before the colon and the replacement after it. A
// plain key has to match the whole text, while a key between slashes replaces inside it. Only the
// plain entries are mapped back on reading: - reads as A, but ayby stays ayby.
TEST_F(RichItem, ConvertDictionaryMapsTextsSetAndReadBack) {
  item->SetConvertDict("A:-;/x/g:y;/z/:;阴性:（-）");
  struct Case {
    const char* set;
    const char* shown;
    const char* read;
  } cases[] = {
      {"A", "-", "A"},           // exact entry, read back through its replacement
      {"axbx", "ayby", "ayby"},  // /x/g replaces every x
      {"azbz", "abz", "abz"},    // /z/ removes the first z only
      {"阴性", "（-）", "阴性"}, {"other", "other", "other"},  // no entry matches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    item->SetWindowText(c.set);
    EXPECT_EQ(Text(), c.shown);
    CString read;
    item->GetWindowText(read);
    EXPECT_STREQ(read.GetString(), c.read);
  }
  // The star key turns 任何 into 有 although the two share nothing, yet an empty text stays empty.
  item->SetConvertDict("*:有");
  item->SetWindowText("任何");
  EXPECT_EQ(Text(), "有");
  item->SetWindowText("");
  EXPECT_EQ(Text(), "");
}

// The text is first read as a date and then written in the given pattern, where MM is the month
// and mm the minutes. A text that does not read as a date is shown unchanged.
TEST_F(RichItem, DateTimeFormatRewritesADateSetAsText) {
  item->SetDateTimeFormat("yyyy年MM月dd日 hh:mm");
  item->SetWindowText("2023/11/02 18:09");
  EXPECT_EQ(Text(), "2023年11月02日 18:09");
  item->SetWindowText("not a date");
  EXPECT_EQ(Text(), "not a date");
}

TEST_F(RichItem, PositionDictionaryComesFromTextOrFile) {
  item->SetWindowText("keep");
  const char* dict =
      "<TEXT T=\"左侧\"><DICT NAME=\"左\" XPOS=\"0.25\" YPOS=\"0.5\"/><X/><DICT NAME=\"右\" XPOS=\"0.75\"/>"
      "<DICT/></TEXT>";
  item->LoadPosDict(dict, FALSE);
  // Three DICT elements make three entries: X is skipped, and the DICT without attributes still
  // counts, with an empty name.
  ASSERT_EQ(item->m_arrPosDict.GetSize(), 3);
  EXPECT_STREQ(item->m_arrPosDict[0].strName.GetString(), "左");
  EXPECT_FLOAT_EQ(item->m_arrPosDict[0].fXPos, 0.25f);
  EXPECT_FLOAT_EQ(item->m_arrPosDict[0].fYPos, 0.5f);
  EXPECT_FLOAT_EQ(item->m_arrPosDict[1].fYPos, 0.0f);  // missing: 0
  EXPECT_STREQ(item->m_arrPosDict[2].strName.GetString(), "");
  EXPECT_EQ(Text(), "keep");  // a text dictionary leaves the item's text alone

  // Unreadable dictionaries change nothing.
  item->LoadPosDict("<TEXT", FALSE);
  item->LoadPosDict((::testing::TempDir() + "missing-dict.xml").c_str(), TRUE);
  EXPECT_EQ(item->m_arrPosDict.GetSize(), 3);
  EXPECT_EQ(Text(), "keep");

  const std::string path = ::testing::TempDir() + "richtext-posdict.xml";
  {
    // The inner scope closes the stream, so the file is fully written before LoadPosDict opens it.
    std::ofstream f(path, std::ios::binary);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<TEXT T=\"left or right\"><I T=\"left\" S=\"0\" E=\"4\"><C>left</C><C>right</C></I>"
         "<DICT NAME=\"right\" XPOS=\"0.9\" YPOS=\"0.1\"/></TEXT>";
  }
  // With TRUE the first argument is a path. Loading a file also sets the item's text and links
  // from the same markup, and its single entry replaces the three held before.
  item->LoadPosDict(path.c_str(), TRUE);
  EXPECT_EQ(Text(), "left or right");
  EXPECT_EQ(item->GetLinkCount(), 1);
  ASSERT_EQ(item->m_arrPosDict.GetSize(), 1);
  EXPECT_STREQ(item->m_arrPosDict[0].strName.GetString(), "right");
  EXPECT_FLOAT_EQ(item->m_arrPosDict[0].fXPos, 0.9f);
  std::remove(path.c_str());
}

// Command 140 writes 、 and 141 writes a full stop, unless m_strLineNoChar is set. An old number is
// dropped together with its separator before the new one goes in, so 3.b as the second paragraph
// becomes 2、b. In 1234.c the separator is the fifth byte and the number goes; in 12345.c it is the
// sixth and the digits stay as text.
TEST_F(RichItem, LineNumbersReplaceOldNumbersWithTheirSeparator) {
  struct Case {
    const char* text;
    WPARAM cmd;
    const char* lineNoChar;
    const char* numbered;
  } cases[] = {
      {"a\r\n3.b\r\nc", 140, "", "1、a\r\n2、b\r\n3、c"},
      {"12、x", 140, "", "1、x"},
      {"a\r\nb", 141, "", "1.a\r\n2.b"},
      {"1.a\r\n2、b", 141, "", "1.a\r\n2.b"},
      {"a\r\n", 140, "", "1、a\r\n2、"},  // an empty last paragraph is numbered too
      {"5)a\r\n0.b\r\n12345.c", 140, "", "1、5)a\r\n2、0.b\r\n3、12345.c"},  // not old numbers
      {"1234.c", 140, "", "1、c"},         // the separator within the first five bytes
      {"a\r\nb", 140, "-", "1-a\r\n2-b"},  // the profile's separator for both commands
      {"a", 141, "", "1.a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    item->CWnd::SetWindowText(c.text);
    item->m_strLineNoChar = c.lineNoChar;
    // The caret returns to the same position number and does not move along with the text: it is
    // 1-1 again even though a number now stands before the a.
    item->CRichEditCtrl::SetSel(1, 1);
    item->SendMessage(WM_COMMAND, c.cmd, 0);
    EXPECT_EQ(Text(), c.numbered);
    EXPECT_EQ(Sel(item), CString("1-1"));  // put back as it was
  }
  // An empty text still has one paragraph to number. SetLineNo takes the same value as the menu
  // command.
  item->CWnd::SetWindowText("");
  item->SetLineNo(141);
  EXPECT_EQ(Text(), "1.");
  EXPECT_FALSE(item->CanUndo());
}

// Plain and full-width spaces before a paragraph's first other character are removed, mixed or
// not, and m_nLineSpaceCount plain spaces are written instead. Spaces after the text stay, and a
// count of 0 only strips.
TEST_F(RichItem, ParagraphIndentReplacesLeadingSpacesOfEveryKind) {
  item->CWnd::SetWindowText(" 　a\r\nb\r\n　　 c 　");
  item->m_nLineSpaceCount = 2;
  item->SendMessage(WM_COMMAND, 146, 0);
  EXPECT_EQ(Text(), "  a\r\n  b\r\n  c 　");
  item->m_nLineSpaceCount = 0;
  item->SetLineAlign();
  EXPECT_EQ(Text(), "a\r\nb\r\nc 　");
}

TEST_F(RichItem, ColourMarkersFormatTheWholeTextAndAreRemoved) {
  struct Case {
    const char* text;
    const char* shown;
    bool bold;
    COLORREF color;
  } cases[] = {
      {"[Red]abc[B]", "abc", true, RGB(255, 0, 0)},
      {"[Green]a[Blue]b[Green]", "ab", false, RGB(0, 255, 0)},  // the later kind wins
      {"plain", "plain", false, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    item->CWnd::SetWindowText(c.text);
    // Bold and strikeout are put on the whole text first, so their absence afterwards shows that
    // DecodeTextFont resets the format, even for a text without markers.
    ApplyControl(0, -1, Format(CFM_BOLD | CFM_STRIKEOUT | CFM_COLOR, CFE_BOLD | CFE_STRIKEOUT));
    item->DecodeTextFont();
    EXPECT_EQ(Text(), c.shown);
    // Position 1 shows that a colour is not tied to the text behind its marker: in the second case
    // the b directly follows [Blue] and still turns green.
    const CHARFORMAT2 cf = FormatAt(1);
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, c.bold);
    EXPECT_FALSE(cf.dwEffects & CFE_STRIKEOUT);
    EXPECT_EQ(cf.crTextColor, c.color);
  }
}

TEST_F(RichItem, MeasureDialogNeedsANameAndExchangesItsFourTexts) {
  CDlgAddMeasure dlg(&host);
  dlg.m_strName = "LVOT";
  dlg.m_strMin = "21.0";
  // The answer is queued before DoModal because the message box opens while the dialog script is
  // running.
  ui::test::AnswerMessageBox(IDOK);
  CString shownName, shownMin;
  bool stayedOpen = false;
  CRect client, wanted;
  ui::test::ResetControls();
  ui::test::ScriptDialog([&](CDialog& d) {
    d.GetDlgItemText(1030, shownName);
    d.GetDlgItemText(1031, shownMin);
    d.GetClientRect(&client);
    // The size is given in dialog units and mapped to pixels by the dialog itself, so the
    // comparison holds for whatever font it uses.
    wanted = CRect(0, 0, 133, 103);
    d.MapDialogRect(&wanted);
    // OK with an empty name brings up the message box and leaves the dialog open. This is noted
    // inside the script, as the window is gone once DoModal returns.
    d.SetDlgItemText(1030, "");
    d.SendMessage(WM_COMMAND, IDOK, 0);
    stayedOpen = ::IsWindowVisible(d.m_hWnd) != FALSE;
    // Field 1031 is left alone, so the minimum has to come back as the 21.0 it was given.
    d.SetDlgItemText(1030, "AO");
    d.SetDlgItemText(1032, "23.0");
    d.SetDlgItemText(1033, "mm");
    d.SendMessage(WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(shownName.GetString(), "LVOT");
  EXPECT_STREQ(shownMin.GetString(), "21.0");
  EXPECT_TRUE(stayedOpen);
  // Exactly one box means that the second OK, with a name filled in, passed without a message.
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  EXPECT_STREQ(ui::test::ShownMessageBoxes()[0].text.GetString(), "请输入项目名称");
  EXPECT_STREQ(dlg.m_strName.GetString(), "AO");
  EXPECT_STREQ(dlg.m_strMin.GetString(), "21.0");
  EXPECT_STREQ(dlg.m_strMax.GetString(), "23.0");
  EXPECT_STREQ(dlg.m_strUnit.GetString(), "mm");
  ASSERT_EQ(ui::test::ShownModalDialogs().size(), 1u);
  EXPECT_STREQ(ui::test::ShownModalDialogs()[0].caption.GetString(), "添加测量值");
  EXPECT_EQ(ui::test::ShownModalDialogs()[0].templateId, 1009u);
  EXPECT_EQ(client.Size(), wanted.Size());

  // Cancel keeps the members.
  CDlgAddMeasure cancelled(&host);
  cancelled.m_strUnit = "cm";
  ui::test::ScriptDialog([](CDialog& d) {
    d.SetDlgItemText(1033, "mm");
    d.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_STREQ(cancelled.m_strUnit.GetString(), "cm");
}
