/*
 * Drives a TextDocument directly, with no window, and checks its text, selection, formats, undo
 * history and protection. Each test builds its own document, so no state passes between tests. The
 * usual path is SetText, SetSel, one change, then a read back, and SetSel has to come first
 * because most changes act on the current selection. Positions count characters, not bytes: a
 * double-byte character or a line break is one position, and the expected numbers rest on that.
 */
#include <richedit/TextDocument.h>

#include <gtest/gtest.h>

using richedit::TextDocument;

namespace {

CHARFORMAT2 Format(DWORD mask, DWORD effects) {
  CHARFORMAT2 cf;
  // Zeroing gives the fields outside the mask a defined value, so a caller sets just the one it
  // needs.
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = mask;
  cf.dwEffects = effects;
  return cf;
}

// The mask names bold even when it is off: mask set with effect clear means "remove bold", while a
// clear mask would leave bold as it was.
CHARFORMAT2 Bold(bool on) { return Format(CFM_BOLD, on ? CFE_BOLD : 0); }

CHARFORMAT2 Color(COLORREF c) {
  // Zero effects under CFM_COLOR also clear CFE_AUTOCOLOR. With that bit set, the automatic colour
  // would apply instead of crTextColor.
  CHARFORMAT2 cf = Format(CFM_COLOR, 0);
  cf.crTextColor = c;
  return cf;
}

bool IsBold(const TextDocument& d, LONG pos) { return (d.CharFormatAt(pos).dwEffects & CFE_BOLD) != 0; }

}  // namespace

// Each text is read back in both break styles, so CRLF, LF and CR in the input must all end up as
// the same single break. In the fifth case five bytes give length 3: two double-byte characters
// and "x".
TEST(TextDocument, BreaksAndDoubleByteCharactersCountOnePosition) {
  struct Case {
    const char* in;
    LONG length;
    const char* crlf;
    const char* cr;
  } cases[] = {
      {"ab\r\ncd", 5, "ab\r\ncd", "ab\rcd"},
      {"ab\ncd", 5, "ab\r\ncd", "ab\rcd"},
      {"ab\rcd", 5, "ab\r\ncd", "ab\rcd"},
      {"\r\n\r\n", 2, "\r\n\r\n", "\r\r"},
      {"\xD6\xD0\xCE\xC4x", 3, "\xD6\xD0\xCE\xC4x", "\xD6\xD0\xCE\xC4x"},
      {"a\xD6", 2, "a\xD6", "a\xD6"},  // a lead byte without its trail byte stays one character
  };
  for (const Case& c : cases) {
    TextDocument d;
    d.SetText(c.in);
    EXPECT_EQ(d.GetTextLength(), c.length) << c.in;
    EXPECT_EQ(d.GetText(true), c.crlf);
    EXPECT_EQ(d.GetText(false), c.cr);
  }
}

TEST(TextDocument, SelectionRangesAreNormalised) {
  TextDocument d;
  // Positions 0 and 1 are the double-byte characters, 2 is the blank, 3 to 6 "text", 7 the break
  // and 8 to 11 "line". The length is 16.
  d.SetText("\xD6\xD0\xCE\xC4 text\r\nline two");
  const LONG len = d.GetTextLength();
  d.SetSel(0, -1);
  EXPECT_EQ(d.GetSel().cpMin, 0);
  EXPECT_EQ(d.GetSel().cpMax, len);
  d.SetSel(1, 2);
  EXPECT_EQ(d.GetSelText(), "\xCE\xC4");
  // An end beyond the text is cut to its length, so 999 becomes 16.
  d.SetSel(5, 999);
  EXPECT_EQ(d.GetSel().cpMax, len);
  d.SetSel(4, 1);  // backwards: the caret stays where it was put
  EXPECT_EQ(d.GetSel().cpMin, 1);
  EXPECT_EQ(d.GetSel().cpMax, 4);
  EXPECT_EQ(d.GetCaret(), 1);
  d.SetSel(-1, 0);  // removes the selection, the caret stays
  EXPECT_EQ(d.GetSel().cpMin, 1);
  EXPECT_EQ(d.GetSel().cpMax, 1);
  d.SetSel(6, 12);
  EXPECT_EQ(d.GetSelText(), "t\rline");  // a break reads back as one CR
}

TEST(TextDocument, ReplaceSelTakesLineBreaksAsOneAndMovesTheCaret) {
  TextDocument d;
  d.SetText("abcd");
  d.SetSel(1, 3);
  // The inserted text takes five positions: X, break, Y, break, Z. Starting at 1, it leaves an
  // empty selection at 1 + 5 = 6.
  EXPECT_TRUE(d.ReplaceSel("X\r\nY\nZ"));
  EXPECT_EQ(d.GetText(false), "aX\rY\rZd");
  EXPECT_EQ(d.GetSel().cpMin, 6);
  EXPECT_EQ(d.GetSel().cpMax, 6);
  EXPECT_TRUE(d.GetModify());
}

TEST(TextDocument, LimitCutsInsertedText) {
  TextDocument d;
  d.SetLimit(5);
  d.SetText("abc");
  d.SetSel(3, 3);
  // The limit counts characters too. Three of five are used, so the double-byte character and "x"
  // still fit and "yz" is cut. The result is false although part of the text went in.
  EXPECT_FALSE(d.ReplaceSel("\xD6\xD0xyz"));
  EXPECT_EQ(d.GetText(), "abc\xD6\xD0x");
  // The text is now at its limit, so a character typed at an empty selection is refused.
  EXPECT_FALSE(d.TypeChar('q'));
  d.SetSel(0, 1);
  EXPECT_TRUE(d.TypeChar('q'));  // replacing a character keeps within the limit
  EXPECT_EQ(d.GetText(), "qbc\xD6\xD0x");
}

// The read-only state stops editing as a user does it, through TypeChar and DeleteBack, while a
// ReplaceSel call from the program still changes the text.
TEST(TextDocument, ReadOnlyRefusesTypingButNotReplaceSel) {
  TextDocument d;
  d.SetText("abc");
  d.SetReadOnly(true);
  d.SetSel(3, 3);
  EXPECT_FALSE(d.TypeChar('x'));
  EXPECT_FALSE(d.DeleteBack());
  EXPECT_TRUE(d.ReplaceSel("d"));
  EXPECT_EQ(d.GetText(), "abcd");
}

TEST(TextDocument, CharFormatRunsSplitAndMerge) {
  TextDocument d;
  d.SetText("abcdef");
  EXPECT_EQ(d.FormatRuns().size(), 1u);
  CHARFORMAT2 bold = Bold(true);
  d.SetSel(2, 4);
  ASSERT_TRUE(d.SetCharFormat(SCF_SELECTION, &bold));
  auto runs = d.FormatRuns();
  ASSERT_EQ(runs.size(), 3u);
  // A run is a pair of start and length: the bold one starts at 2 and covers 2 characters.
  EXPECT_EQ(runs[1], std::make_pair(LONG(2), LONG(2)));
  EXPECT_FALSE(IsBold(d, 1));
  EXPECT_TRUE(IsBold(d, 2));
  EXPECT_TRUE(IsBold(d, 3));
  EXPECT_FALSE(IsBold(d, 4));
  // Colour inside the bold run splits it again, with both attributes kept.
  CHARFORMAT2 red = Color(RGB(255, 0, 0));
  d.SetSel(3, 5);
  d.SetCharFormat(SCF_SELECTION, &red);
  // The borders now lie at 2, 3, 4 and 5, giving plain, bold, bold red, red and plain.
  EXPECT_EQ(d.FormatRuns().size(), 5u);
  EXPECT_TRUE(IsBold(d, 3));
  EXPECT_EQ(d.CharFormatAt(3).crTextColor, RGB(255, 0, 0));
  EXPECT_EQ(d.CharFormatAt(3).dwEffects & CFE_AUTOCOLOR, 0u);
  // Undoing the colour by setting automatic colour and bold everywhere merges all runs.
  CHARFORMAT2 autoColor = Format(CFM_COLOR | CFM_BOLD, CFE_AUTOCOLOR | CFE_BOLD);
  d.SetSel(0, -1);
  d.SetCharFormat(SCF_SELECTION, &autoColor);
  EXPECT_EQ(d.FormatRuns().size(), 1u);
}

TEST(TextDocument, SelectionFormatReportsOnlySharedAttributes) {
  TextDocument d;
  d.SetText("abcd");
  CHARFORMAT2 bold = Bold(true);
  d.SetSel(0, 2);
  d.SetCharFormat(SCF_SELECTION, &bold);
  CHARFORMAT2 got;
  got.cbSize = sizeof got;
  d.SetSel(0, 4);
  // The returned mask holds just the attributes that are the same over the whole selection. Half
  // of it is bold, so CFM_BOLD drops out, while face and size stay.
  DWORD mask = d.GetCharFormat(SCF_SELECTION, &got);
  EXPECT_EQ(mask & CFM_BOLD, 0u);
  EXPECT_NE(mask & CFM_FACE, 0u);
  EXPECT_NE(mask & CFM_SIZE, 0u);
  // The 60-byte form gets the same answer and its padding stays zero.
  CHARFORMAT one;
  // The fill pattern makes the later zero checks meaningful: bytes 58 and 59 follow the 32-byte
  // face name and can be zero only if the call wrote them.
  memset(&one, 0x5A, sizeof one);
  one.cbSize = sizeof one;
  d.SetSel(0, 1);
  d.GetCharFormat(SCF_SELECTION, &one);
  EXPECT_NE(one.dwMask & CFM_BOLD, 0u);
  EXPECT_NE(one.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&one)[58], 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&one)[59], 0);
  EXPECT_EQ(one.dwMask & CFM_BACKCOLOR, 0u);
}

TEST(TextDocument, BadFormatSizeIsRefused) {
  TextDocument d;
  d.SetText("ab");
  CHARFORMAT2 cf = Bold(true);
  // The size tells the call which structure it was given. 12 matches neither CHARFORMAT nor
  // CHARFORMAT2, so the call must fail and leave the text as it was.
  cf.cbSize = 12;
  d.SetSel(0, -1);
  EXPECT_FALSE(d.SetCharFormat(SCF_SELECTION, &cf));
  EXPECT_FALSE(IsBold(d, 0));
}

TEST(TextDocument, EmptySelectionSetsTheInsertionFormat) {
  TextDocument d;
  d.SetText("ab");
  d.SetSel(2, 2);
  CHARFORMAT2 bold = Bold(true);
  d.SetCharFormat(SCF_SELECTION, &bold);
  EXPECT_EQ(d.FormatRuns().size(), 1u);  // no character changed
  CHARFORMAT2 got;
  got.cbSize = sizeof got;
  d.GetCharFormat(SCF_SELECTION, &got);
  EXPECT_NE(got.dwEffects & CFE_BOLD, 0u);
  // The first character takes the pending insertion format. The second finds a bold character
  // before the caret and follows it.
  d.TypeChar('c');
  d.TypeChar('d');
  EXPECT_TRUE(IsBold(d, 2));
  EXPECT_TRUE(IsBold(d, 3));  // the typed text carries the format on
  // Moving the caret forgets an insertion format that nothing used.
  d.SetSel(1, 1);
  CHARFORMAT2 notBold = Bold(false);
  d.SetSel(4, 4);
  d.SetCharFormat(SCF_SELECTION, &notBold);
  d.SetSel(1, 1);
  d.TypeChar('x');
  EXPECT_FALSE(IsBold(d, 1));
}

TEST(TextDocument, EmptyTextKeepsItsFormatForTyping) {
  TextDocument d;
  CHARFORMAT2 red = Color(RGB(0, 0, 255));
  // There is no character to hold the colour, so the empty document must keep it itself, even
  // across the SetSel that follows.
  d.SetCharFormat(SCF_ALL, &red);
  d.SetSel(0, 0);
  d.TypeChar('a');
  EXPECT_EQ(d.CharFormatAt(0).crTextColor, RGB(0, 0, 255));
}

TEST(TextDocument, DefaultFormatReachesUnformattedTextOnly) {
  TextDocument d;
  d.SetText("abcd");
  CHARFORMAT2 bold = Bold(true);
  d.SetSel(0, 1);
  d.SetCharFormat(SCF_SELECTION, &bold);
  CHARFORMAT2 big = Format(CFM_SIZE, 0);
  big.yHeight = 400;
  // Position 2 was never formatted and follows the new default. Position 0 was given bold on its
  // own, which detaches it from the default in every attribute, so its height stays too.
  ASSERT_TRUE(d.SetCharFormat(SCF_DEFAULT, &big));
  EXPECT_EQ(d.DefaultCharFormat().yHeight, 400);
  EXPECT_EQ(d.CharFormatAt(2).yHeight, 400);
  EXPECT_NE(d.CharFormatAt(0).yHeight, 400);
}

TEST(TextDocument, ParagraphFormatsOnSelectionAndWholeText) {
  TextDocument d;
  d.SetText("one\r\ntwo\r\nthree");
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  // "one" covers 0 to 2 with its break at 3, "two" 4 to 6 with its break at 7, and "three" starts
  // at 8. An empty selection formats the whole paragraph around it.
  d.SetSel(5, 5);  // inside "two"
  ASSERT_TRUE(d.SetParaFormat(&pf));
  EXPECT_EQ(d.ParaFormatAt(0).wAlignment, PFA_LEFT);
  EXPECT_EQ(d.ParaFormatAt(4).wAlignment, PFA_CENTER);
  EXPECT_EQ(d.ParaFormatAt(9).wAlignment, PFA_LEFT);
  EXPECT_EQ(d.GetSel().cpMin, 5);  // the selection stays

  PARAFORMAT2 got;
  got.cbSize = sizeof got;
  d.SetSel(0, -1);
  EXPECT_EQ(d.GetParaFormat(&got) & PFM_ALIGNMENT, 0u);  // mixed
  // pf still carries the centred alignment from above. With the mask reduced to line spacing, that
  // value must be ignored.
  pf.dwMask = PFM_LINESPACING;
  pf.bLineSpacingRule = 4;
  pf.dyLineSpacing = 300;
  d.SetParaFormat(&pf);
  DWORD mask = d.GetParaFormat(&got);
  EXPECT_NE(mask & PFM_LINESPACING, 0u);
  EXPECT_EQ(got.bLineSpacingRule, 4);
  EXPECT_EQ(got.dyLineSpacing, 300);
  EXPECT_EQ(d.ParaFormatAt(4).wAlignment, PFA_CENTER);  // only the line spacing changed

  // Joining two paragraphs keeps the format of the second, whose mark remains.
  d.SetSel(3, 4);
  d.ReplaceSel("");
  EXPECT_EQ(d.ParaFormatAt(0).wAlignment, PFA_CENTER);
}

TEST(TextDocument, UndoRedoSequences) {
  TextDocument d;
  // Setting the whole text is not an undo step, so the history starts empty.
  d.SetText("ab");
  EXPECT_FALSE(d.CanUndo());
  d.SetSel(2, 2);
  d.TypeChar('c');
  d.TypeChar('d');  // grouped with 'c'
  d.SetSel(0, 1);
  d.ReplaceSel("X");
  // This is the third step, after the typed "cd" and the replaced "a". Undo takes them back in
  // reverse order, and a fourth Undo finds nothing.
  CHARFORMAT2 bold = Bold(true);
  d.SetSel(0, -1);
  d.SetCharFormat(SCF_SELECTION, &bold);
  EXPECT_EQ(d.GetText(), "Xbcd");

  ASSERT_TRUE(d.Undo());
  EXPECT_FALSE(IsBold(d, 0));
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(d.GetText(), "abcd");
  EXPECT_EQ(d.GetSel().cpMin, 0);
  EXPECT_EQ(d.GetSel().cpMax, 1);  // the replaced range is selected again
  ASSERT_TRUE(d.Undo());
  EXPECT_EQ(d.GetText(), "ab");
  EXPECT_FALSE(d.Undo());

  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(d.GetText(), "abcd");
  ASSERT_TRUE(d.Redo());
  EXPECT_EQ(d.GetText(), "Xbcd");
  // A new change drops what could be redone.
  d.SetSel(4, 4);
  d.TypeChar('!');
  // The bold step was still waiting to be redone, and typing discards it. The Undo below then
  // makes the typing itself redoable.
  EXPECT_FALSE(d.CanRedo());
  d.Undo();
  EXPECT_EQ(d.GetText(), "Xbcd");
  EXPECT_TRUE(d.CanRedo());
}

TEST(TextDocument, UndoLimitDropsTheOldestSteps) {
  TextDocument d;
  // Three insertions make three steps, and the limit of 2 drops the one for "a". Two undos
  // therefore remove "c" and "b", and "a" can no longer be taken back.
  d.SetUndoLimit(2);
  for (const char* t : {"a", "b", "c"}) {
    d.SetSel(-1, -1);
    d.SetSel(d.GetTextLength(), d.GetTextLength());
    d.ReplaceSel(t);
  }
  EXPECT_TRUE(d.Undo());
  EXPECT_TRUE(d.Undo());
  EXPECT_FALSE(d.Undo());
  EXPECT_EQ(d.GetText(), "a");
  d.SetUndoLimit(0);
  d.ReplaceSel("z");
  EXPECT_FALSE(d.CanUndo());
}

TEST(TextDocument, ChangesThatCannotBeUndoneEmptyTheHistory) {
  TextDocument d;
  d.SetText("abc");
  d.SetSel(3, 3);
  d.ReplaceSel("d");
  d.SetSel(0, 0);
  // The kept step knows "d" at position 3, but after this insertion it stands at 6, so undoing it
  // would hit the wrong text.
  d.ReplaceSel("xyz", false);  // moves every position the older step knows
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(d.GetText(), "xyzabcd");
}

TEST(TextDocument, DeletingAndTheModifiedFlag) {
  TextDocument d;
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xD0 escape.
  d.SetText(
      "a\xD6\xD0"
      "b");
  EXPECT_FALSE(d.GetModify());
  d.SetSel(2, 2);
  EXPECT_TRUE(d.DeleteBack());  // the whole double-byte character goes
  EXPECT_EQ(d.GetText(), "ab");
  EXPECT_TRUE(d.GetModify());
  d.SetModify(false);
  d.SetSel(0, 0);
  // Nothing lies before position 0, and below nothing lies after the end, so these deletions
  // report false.
  EXPECT_FALSE(d.DeleteBack());
  EXPECT_TRUE(d.DeleteForward());
  EXPECT_EQ(d.GetText(), "b");
  d.SetSel(1, 1);
  EXPECT_FALSE(d.DeleteForward());
}

TEST(TextDocument, ProtectedText) {
  TextDocument d;
  d.SetText("abcdef");
  CHARFORMAT2 prot = Format(CFM_PROTECTED, CFE_PROTECTED);
  d.SetSel(2, 4);
  d.SetCharFormat(SCF_SELECTION, &prot);
  // A range counts as protected when any character in it is: 1 to 3 takes in the protected
  // character 2, while 0 to 2 ends just before it.
  EXPECT_TRUE(d.IsProtected(1, 3));
  EXPECT_FALSE(d.IsProtected(0, 2));
  EXPECT_TRUE(d.IsProtected(3, 3));   // between two protected characters
  EXPECT_FALSE(d.IsProtected(2, 2));  // at its edge
}
