// The rich text item on a host window of its own that records what the item tells it.
#include "RichItemTestSupport.h"

#include <richtext/RichDateTimePicker.h>

#include <testing/TempFolder.h>

using namespace richtest;

namespace {

// A picker made by the test, to see what the item asks of it.
struct FakePicker : CRichDateTimePicker {
  // The item gets its picker from a plain function that returns a new object, so what it asks is
  // recorded in static fields, which a test can read without holding the instance. They keep their
  // values from one test to the next. The first picker test below leaves failCreate true, so a
  // test that needs a working picker sets it to false itself.
  static int made;
  static bool failCreate;
  static CString lastFormat;
  static COleDateTime lastTime;
  static bool shown;
  // A real child window, so the parent and control ID the item passes to Create can be read back
  // through GetWnd.
  CWnd wnd;
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) override {
    // Failing before the window exists leaves wnd without a handle, which is the case of a picker
    // that cannot be created.
    if (failCreate) return FALSE;
    return wnd.Create(nullptr, "", style, rc, parent, id);
  }
  // SetTime and GetTime share lastTime. A test reads it to see the date the item passed in, and
  // assigns it to play a user who picks another date.
  void SetTime(const COleDateTime& dt) override { lastTime = dt; }
  BOOL GetTime(COleDateTime& dt) const override {
    dt = lastTime;
    return TRUE;
  }
  void SetFont(CFont*) override {}
  void SetFormat(LPCTSTR f) override { lastFormat = f; }
  void Show(BOOL b) override { shown = b != FALSE; }
  CWnd* GetWnd() override { return &wnd; }
};
int FakePicker::made = 0;
bool FakePicker::failCreate = false;
CString FakePicker::lastFormat;
COleDateTime FakePicker::lastTime;
bool FakePicker::shown = false;
// Has the signature SetRichDateTimePickerMaker expects. Each call gives a new heap object and
// raises the count; the tests never delete one, so it belongs to whoever asked for it.
CRichDateTimePicker* MakeFakePicker() {
  ++FakePicker::made;
  return new FakePicker;
}

}  // namespace

TEST_F(RichItem, CreationTakesTheRichEdit20ClassAndPositionsInBytes) {
  EXPECT_NE(CMyRichEditCtrl::m_hDll20, nullptr);
  EXPECT_EQ(item->GetRichVersion(), 2);
  char cls[64] = {};
  GetClassName(item->m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "RichEdit20A");
}

// The calls qualified with CWnd:: or CRichEditCtrl:: go past the item's own overrides and speak
// the control's character positions. The unqualified SetSel, GetSel and GetCharPos speak bytes, so
// the same place has two numbers as soon as a Chinese character stands before it.
TEST_F(RichItem, ChineseTextPositionsCountGbkBytesWithBreaksAsOne) {
  item->CWnd::SetWindowText("a中文\r\nb字");
  // Characters: a 中 文 \n b 字 = 6; bytes with the break as one: 1+2+2+1+1+2 = 9.
  EXPECT_EQ(item->GetWindowTextLength(), 6);
  // Byte 1 follows "a", and two characters of two bytes each end at byte 5. For the control that
  // is the range 1 to 3.
  item->SetSel(1, 5);  // the bytes of 中文
  EXPECT_STREQ(item->GetSelText().GetString(), "中文");
  CHARRANGE control;
  item->CRichEditCtrl::GetSel(control);
  EXPECT_EQ(control.cpMin, 1);
  EXPECT_EQ(control.cpMax, 3);
  long s = -1, e = -1;
  item->GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 5);

  // Byte 6 is 1 + 2 + 2 + 1, the start of "b", which is character 4 for the control. An end of -1
  // means the end of the text and reads back as a real position, 9 in bytes and 6 in characters.
  item->SetSel(6, -1);  // from after the break to the end
  EXPECT_STREQ(item->GetSelText().GetString(), "b字");
  item->GetSel(s, e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 9);
  // The selection read back is the one that was set.
  item->CRichEditCtrl::GetSel(control);
  EXPECT_EQ(control.cpMin, 4);
  EXPECT_EQ(control.cpMax, 6);

  // GetCharPos of a byte position is the control's position of that character.
  const CPoint byByte = item->GetCharPos(7);
  // Byte 7 lies after "b": 1 + 2 + 2 + 1 + 1. Five characters stand before it, so the control's
  // own position is 5.
  const CPoint byChar = item->PosFromChar(5);
  EXPECT_EQ(byByte.x, byChar.x);
  EXPECT_EQ(byByte.y, byChar.y);
  // Byte 6 is on the second line and must lie lower than byte 0. Equal values would mean the break
  // had not been counted.
  EXPECT_GT(item->GetCharPos(6).y, item->GetCharPos(0).y);
}

TEST_F(RichItem, TypingGivesEveryTypedCharacterTheSavedDefaultFormat) {
  // The default is 240 twips and not bold, while the text around the caret is made bold at 400. An
  // inherited format would therefore show at once in the typed "z".
  CHARFORMAT2 def = Format(CFM_SIZE | CFM_BOLD, 0, 240);
  item->SetDefaultCharFormat(def);
  // Typed characters take the saved copy of the default, so it has to be saved after
  // SetDefaultCharFormat and before the first key.
  item->SaveDefaultFont();
  item->CWnd::SetWindowText("xy");
  ApplyControl(0, 2, Format(CFM_BOLD | CFM_SIZE, CFE_BOLD, 400));
  item->CRichEditCtrl::SetSel(1, 1);
  Type("z");
  EXPECT_EQ(Text(), "xzy");
  EXPECT_FALSE(FormatAt(1).dwEffects & CFE_BOLD);
  EXPECT_EQ(FormatAt(1).yHeight, 240);
  EXPECT_TRUE(FormatAt(0).dwEffects & CFE_BOLD);
  EXPECT_TRUE(item->GetModify());
  EXPECT_EQ(item->m_arrUndo.GetSize(), 1);
  EXPECT_NE(item->GetLastEditTime(), 0u);

  // Enter makes exactly one break, which takes the default format and a snapshot like any key.
  item->CRichEditCtrl::SetSel(2, 2);
  Type("\r");
  // The caret stood between "z" and "y". The control keeps the break as one character, so the
  // break is at index 2 and "y" moves to 3.
  EXPECT_EQ(Text(), "xz\r\ny");
  EXPECT_EQ(FormatAt(2).yHeight, 240);
  EXPECT_EQ(item->m_arrUndo.GetSize(), 2);
}

TEST_F(RichItem, ReadOnlyItemTakesOnlyCtrlCAndEscDoesNothing) {
  item->CWnd::SetWindowText("keep");
  item->SetIsReadOnly(TRUE);
  item->SetFocus();
  // Neither letters nor Enter may change the text or leave an undo snapshot while the item is
  // read-only.
  Type("abc");
  ui::test::Char(13);
  EXPECT_EQ(Text(), "keep");
  EXPECT_FALSE(item->CanUndo());

  item->CRichEditCtrl::SetSel(0, 2);
  // Character code 3 is Ctrl+C. Pasting into a second, editable item shows what reached the
  // clipboard: the two selected characters and nothing more.
  ui::test::Char(3);
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9204);
  other->Paste();
  CString pasted;
  other->CWnd::GetWindowText(pasted);
  EXPECT_STREQ(pasted.GetString(), "ke");
  delete other;
  item->SetFocus();

  item->SetIsReadOnly(FALSE);
  item->CRichEditCtrl::SetSel(4, 4);
  // The flag is cleared first, so a set flag after Esc could only come from Esc itself.
  item->SetModify(FALSE);
  ui::test::Char(27);
  EXPECT_EQ(Text(), "keep");
  EXPECT_FALSE(item->GetModify());
  // Still zero at the end: the keys refused in read-only mode did not count as an edit either.
  EXPECT_EQ(item->GetLastEditTime(), 0u);
}

TEST_F(RichItem, SpaceAtTheStartOfALaterLineBringsAnIdeographicSpace) {
  item->CWnd::SetWindowText("ab\r\ncd");
  item->CRichEditCtrl::SetSel(3, 3);  // start of the second line
  Type(" ");
  // The ideographic space comes in addition to the typed one, so one key inserts two characters.
  // At the very start of the text, below, the same key inserts just the plain space.
  EXPECT_EQ(Text(), "ab\r\n　 cd");
  item->CRichEditCtrl::SetSel(0, 0);
  Type(" ");
  EXPECT_EQ(Text(), " ab\r\n　 cd");
}

TEST_F(RichItem, EnterInsideALinkDoesNothingAndBackspaceToEmptyDropsLinks) {
  item->CWnd::SetWindowText("abcd");
  // The link covers "bc", and the caret at 2 is between the two, so Enter would split the link
  // across lines.
  MarkLink(1, 3, 1);
  item->CRichEditCtrl::SetSel(2, 2);
  Type("\r");
  EXPECT_EQ(Text(), "abcd");

  // Outside the link, Enter makes one break.
  item->CRichEditCtrl::SetSel(4, 4);
  Type("\r");
  EXPECT_EQ(Text(), "abcd\r\n");

  item->SetParaAlign(PFA_CENTER, TRUE);
  item->CWnd::SetWindowText("x");
  item->SetParaAlign(PFA_LEFT, FALSE);  // only the selection; the remembered one is left now
  // The paragraph itself is now left-aligned and just the remembered format says right. If the
  // paragraph is right-aligned after the Backspace, the item must have applied the remembered
  // format again.
  item->m_pfSaved.wAlignment = PFA_RIGHT;
  MarkLink(0, 1, 2);
  item->CRichEditCtrl::SetSel(1, 1);
  // Deleting the last character leaves no text for a link to cover, so the link is dropped and the
  // empty paragraph gets the remembered format back.
  Type("\b");
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(item->GetLinkCount(), 0);
  int rule = -1;
  long spacing = -1;
  WORD align = 0;
  item->GetParaLineForamt(rule, spacing, align, TRUE);
  EXPECT_EQ(align, PFA_RIGHT);
}

TEST_F(RichItem, TypingInsideALinkGrowsItAndColoursItsMeasurement) {
  item->CWnd::SetWindowText("w:5(1~3)");
  // The text has eight characters, so the link covers all of it. After the insertion it has nine,
  // and index 8 is the closing bracket.
  MarkLink(0, 8, 3);
  item->CRichEditCtrl::SetSel(3, 3);  // after "5"
  Type("0");
  EXPECT_EQ(Text(), "w:50(1~3)");
  const CHARFORMAT2 inserted = FormatAt(3);
  EXPECT_TRUE(inserted.dwEffects & CFE_LINK);
  // The number given to MarkLink is carried in wKerning. Finding 3 on the new character shows that
  // it joined this link and did not merely get the link effect.
  EXPECT_EQ(inserted.wKerning, 3);
  // 50 lies above 3: the whole link gets the out-of-range colour.
  EXPECT_EQ(FormatAt(0).crBackColor, RGB(255, 100, 100));
  EXPECT_EQ(FormatAt(8).crBackColor, RGB(255, 100, 100));
  // While CFE_AUTOBACKCOLOR is set, the control paints the window's background and ignores
  // crBackColor, so the flag has to be cleared for the colour to show.
  EXPECT_FALSE(FormatAt(0).dwEffects & CFE_AUTOBACKCOLOR);
}

TEST_F(RichItem, LineCountTableShrinksFromTheBaseHeight) {
  CMyRichEditCtrl* narrow = MakeItem(ES_MULTILINE, 9202, 300, 300);
  CHARFORMAT2 def = Format(CFM_SIZE, 0, 400);
  ASSERT_TRUE(narrow->SetDefaultCharFormat(def));
  // Setting the default format also sets the base height from which the line count table works.
  EXPECT_EQ(narrow->m_nBaseHeight, 400);
  narrow->SetLineCountFontSize("3:0.5;6:0.5");
  // The order of the steps matters, since each starts from the height the one before left. The
  // last goes from eight lines at 100 back to one line at 400, which works only if the height is
  // computed from the base and not from the current size.
  struct Step {
    const char* text;
    LONG height;
  } steps[] = {{"a", 400},
               {"a\r\nb", 400},
               {"a\r\nb\r\nc", 200},
               {"1\r\n2\r\n3\r\n4\r\n5", 200},
               {"1\r\n2\r\n3\r\n4\r\n5\r\n6", 100},
               {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8", 100},
               {"a", 400}};
  for (const Step& s : steps) {
    narrow->CWnd::SetWindowText(s.text);
    // A height already applied is not applied again: mark the text to see it.
    narrow->CRichEditCtrl::SetSel(0, -1);
    CHARFORMAT2 marker = Format(CFM_SIZE, 0, 999);
    // 999 is a height the table never gives, so it stays visible if the call below leaves the text
    // alone.
    if (narrow->m_nAutoHeight == s.height) narrow->SetSelectionCharFormat(marker);
    narrow->ChangeFontSizeByLineCount();
    narrow->CRichEditCtrl::SetSel(0, 1);
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    narrow->GetSelectionCharFormat(cf);
    EXPECT_EQ(narrow->m_nAutoHeight, s.height) << s.text;
    EXPECT_EQ(cf.yHeight, narrow->m_nAutoHeight == s.height && cf.yHeight == 999 ? 999 : s.height) << s.text;
  }
  delete narrow;
}

// Two lines already meet the table's first entry, so a missing base height is the one reason for
// the first call to do nothing.
TEST_F(RichItem, ShrinkWaitsForABaseHeightAndRunsWhileTyping) {
  item->SetLineCountFontSize("2:0.5");
  item->CWnd::SetWindowText("a\r\nb");
  item->ChangeFontSizeByLineCount();
  EXPECT_EQ(item->m_nAutoHeight, 0);  // no base height yet
  CHARFORMAT2 def = Format(CFM_SIZE, 0, 300);
  item->SetDefaultCharFormat(def);
  item->CRichEditCtrl::SetSel(-1, -1);
  Type("c");
  // Typing alone ran the shrink, with no direct call: 300 * 0.5 = 150. The first character has the
  // new height too, so the change reaches text that was there before the key.
  EXPECT_EQ(item->m_nAutoHeight, 150);
  EXPECT_EQ(FormatAt(0).yHeight, 150);
}

TEST_F(RichItem, ChangeFontSizeAddsDeltasToTheSavedDefault) {
  item->ChangeFontSize(40);  // nothing saved yet
  // With no saved default there is nothing to add to, and the delta is not kept for later either.
  EXPECT_EQ(item->m_nFontDelta, 0);
  CHARFORMAT2 def = Format(CFM_SIZE, 0, 200);
  item->SetDefaultCharFormat(def);
  EXPECT_EQ(item->SaveDefaultFont(), 200);
  item->CWnd::SetWindowText("abc");
  item->CRichEditCtrl::SetSel(1, 2);
  item->ChangeFontSize(40);
  item->ChangeFontSize(20);
  // The deltas add up: 200 + 40 + 20 = 260. Indexes 0 and 2 lie outside the selection, so the
  // change covers more than the selected text.
  EXPECT_EQ(FormatAt(0).yHeight, 260);
  EXPECT_EQ(FormatAt(2).yHeight, 260);
  // A delta of zero clears the sum and brings back the saved height of 200.
  item->ChangeFontSize(0);
  EXPECT_EQ(FormatAt(1).yHeight, 200);
  CHARRANGE sel;
  // The selection is set again just before the call, so the check shows that ChangeFontSize puts
  // it back after working on the whole text.
  item->CRichEditCtrl::SetSel(1, 2);
  item->ChangeFontSize(20);
  item->CRichEditCtrl::GetSel(sel);
  EXPECT_EQ(sel.cpMin, 1);
  EXPECT_EQ(sel.cpMax, 2);
}

TEST_F(RichItem, SaveCharFormatMakesTheWholeTextFormatTheDefault) {
  item->SaveCharFormat();  // empty text: nothing
  // A cbSize of zero marks that no whole-text format has been taken yet.
  EXPECT_EQ(item->m_cfWhole.cbSize, 0u);
  item->CWnd::SetWindowText("abc");
  ApplyControl(0, 3, Format(CFM_SIZE | CFM_ITALIC, CFE_ITALIC, 320));
  item->SaveCharFormat();
  EXPECT_EQ(item->m_cfWhole.yHeight, 320);
  // The height of the whole text becomes the base height as well, so later shrinking by line count
  // starts from 320.
  EXPECT_EQ(item->m_nBaseHeight, 320);
  CHARFORMAT2 def;
  memset(&def, 0, sizeof def);
  item->GetDefaultCharFormat(def);
  EXPECT_TRUE(def.dwEffects & CFE_ITALIC);
  CHARRANGE sel;
  item->CRichEditCtrl::GetSel(sel);
  // The selection is left spanning the whole text, so code that needs the old caret must keep it
  // itself.
  EXPECT_EQ(sel.cpMin, 0);
  EXPECT_EQ(sel.cpMax, 3);
}

TEST_F(RichItem, RichTextStreamsRoundTrip) {
  item->CWnd::SetWindowText("中文 text");
  ApplyControl(0, 2, Format(CFM_BOLD, CFE_BOLD));
  // GetText gives the rich text, not the plain characters. Reading the plain text takes
  // CWnd::GetWindowText, as below.
  const CString rtf = item->GetText();
  EXPECT_EQ(rtf.Left(5), CString("{\\rtf"));
  // The stream is loaded into a second item, so neither text nor bold can be left over from the
  // first.
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9203);
  other->SetText(rtf);
  CString text;
  other->CWnd::GetWindowText(text);
  EXPECT_STREQ(text.GetString(), "中文 text");
  other->CRichEditCtrl::SetSel(0, 1);
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  other->GetSelectionCharFormat(cf);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  delete other;
}

TEST_F(RichItem, ParagraphFormatsAreRememberedAndRestored) {
  item->CWnd::SetWindowText("one\r\ntwo");
  item->CRichEditCtrl::SetSel(1, 1);
  item->ResetParaFormat();  // nothing remembered: nothing happens
  item->SetParaAlign(PFA_CENTER, TRUE);
  item->SetParaLineSpacing(4, 300, TRUE);
  EXPECT_EQ(item->m_pfSaved.cbSize, 188u);
  // Each call adds its own bit to the mask and keeps the other's, so one remembered format can
  // restore both alignment and spacing.
  EXPECT_EQ(item->m_pfSaved.dwMask, static_cast<DWORD>(PFM_ALIGNMENT | PFM_LINESPACING));
  int rule = 0;
  long spacing = 0;
  WORD align = 0;
  item->GetParaLineForamt(rule, spacing, align, TRUE);
  EXPECT_EQ(rule, 4);
  EXPECT_EQ(spacing, 300);
  EXPECT_EQ(align, PFA_CENTER);
  CHARRANGE sel;
  item->CRichEditCtrl::GetSel(sel);
  // The paragraph calls leave the caret where the user had it.
  EXPECT_EQ(sel.cpMin, 1);

  // Rules below 3 keep no spacing value; negative rules count as 0.
  item->SetParaLineSpacing(-2, 300, TRUE);
  item->GetParaLineForamt(rule, spacing, align, TRUE);
  EXPECT_EQ(rule, 0);
  EXPECT_EQ(spacing, 0);

  item->SetParaAlign(PFA_LEFT, TRUE);
  // The paragraph is left-aligned and just the remembered format says right, so the right
  // alignment read below can only come from ResetParaFormat.
  item->m_pfSaved.wAlignment = PFA_RIGHT;
  item->ResetParaFormat();
  item->GetParaLineForamt(rule, spacing, align, TRUE);
  EXPECT_EQ(align, PFA_RIGHT);
}

TEST_F(RichItem, FocusResizeAndClicksReachTheHostInOrder) {
  CMyRichEditCtrl* second = MakeItem(ES_MULTILINE, 9205, 100, 50);
  // Messages logged up to here are dropped, so index 0 is the first focus message from the steps
  // below.
  host.log.clear();
  item->SetFocus();
  second->SetFocus();
  item->MoveWindow(10, 10, 200, 80);
  ui::test::Click(item->m_hWnd, CPoint(5, 5));
  // Focus of the first, its loss, focus of the second, size of the first; the click takes the
  // focus back first, then the release reports it.
  ASSERT_GE(host.log.size(), 4u);
  EXPECT_EQ(host.log[0].msg, RM_ITEMFOCUS);
  // The control ID travels in wParam, which is how a host with several items tells them apart.
  EXPECT_EQ(host.log[0].wParam, 9201u);
  EXPECT_EQ(host.log[0].lParam, 0);
  EXPECT_EQ(host.log[1].msg, RM_ITEMKILLFOCUS);
  EXPECT_EQ(host.log[1].wParam, 9201u);
  EXPECT_EQ(host.log[2].msg, RM_ITEMFOCUS);
  EXPECT_EQ(host.log[2].wParam, 9205u);
  EXPECT_EQ(host.log[3].msg, RM_ITEMSIZE);
  EXPECT_EQ(host.log[3].wParam, 9201u);
  EXPECT_EQ(host.log.back().msg, RM_ITEMFOCUS);
  EXPECT_EQ(host.log.back().wParam, 9201u);
  delete second;
}

TEST_F(RichItem, MessagesGoToTheOwnerBeforeTheParent) {
  HostWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
  item->SetOwner(&owner);
  item->SetFocus();
  // The owner gets the message instead of the parent, not in addition to it.
  EXPECT_TRUE(host.log.empty());
  ASSERT_EQ(owner.Messages(), std::vector<UINT>{RM_ITEMFOCUS});
  // The owner lives on the stack of this test, so the item must let go of it before it is
  // destroyed.
  item->SetOwner(nullptr);
  owner.DestroyWindow();
}

TEST_F(RichItem, DesignDragReportsTheMoveAsARecord) {
  item->SetDesign(TRUE);
  // The movement is scripted before the press that starts the drag. The same two numbers must come
  // back as the record's offsets.
  ui::test::ScriptDrag(15, -4);
  ui::test::MouseDown(item->m_hWnd, CPoint(20, 20));
  ui::test::MouseUp(item->m_hWnd, CPoint(20, 20));
  bool moved = false;
  for (const HostMessage& m : host.log) {
    if (m.msg == RM_ITEMRECORD && m.record == RM_ITEMMOVED) {
      moved = true;
      // A record message leaves wParam at zero, unlike the focus and size messages, which carry
      // the control ID there.
      EXPECT_EQ(m.wParam, 0u);
      EXPECT_EQ(m.offset[0], 15);
      EXPECT_EQ(m.offset[1], -4);
    }
  }
  EXPECT_TRUE(moved);
  // -1 in the first entry means that no drag is under way, so the release has ended this one.
  EXPECT_EQ(item->m_nMoveState[0], -1);
  // In design mode the release reports the focus with the key flags of the button message.
  EXPECT_EQ(host.log.back().msg, RM_ITEMFOCUS);
}

TEST_F(RichItem, ComposedTextsAreFormattedQueuedAndEachReportedOnce) {
  // Time moves only through Advance, so the delay before composed texts are reported can be
  // checked to the millisecond.
  base::ScopedTestClock clock;
  item->CWnd::SetWindowText("ab");
  ApplyControl(0, 2, Format(CFM_BOLD, CFE_BOLD));
  item->SetFocus();
  item->CRichEditCtrl::SetSel(2, 2);
  // Plays one input method composition: start, insertion of the result, end. The order matters,
  // since the item has to learn what was inserted between the two composition messages.
  auto compose = [this](const char* text) {
    item->SendMessage(WM_IME_STARTCOMPOSITION, 0, 0);
    item->SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    item->SendMessage(WM_IME_ENDCOMPOSITION, 0, 0);
  };
  compose("中");
  // The composed character takes the format of the character before the composition.
  EXPECT_TRUE(FormatAt(2).dwEffects & CFE_BOLD);
  item->CRichEditCtrl::SetSel(3, 3);
  base::TestClock::Advance(50);
  ui::test::PumpMessages();
  compose("文");
  EXPECT_TRUE(item->GetModify());
  EXPECT_EQ(item->m_arrUndo.GetSize(), 2);
  // This is 149 ms after the first composition and 99 ms after the second, and still nothing is
  // reported. The second one restarted the wait, and the next millisecond completes its 100.
  base::TestClock::Advance(99);
  ui::test::PumpMessages();
  int records = 0;
  for (const HostMessage& m : host.log) records += m.msg == RM_ITEMRECORD;
  EXPECT_EQ(records, 0);
  base::TestClock::Advance(1);
  ui::test::PumpMessages();
  std::vector<std::string> texts;
  for (const HostMessage& m : host.log)
    if (m.msg == RM_ITEMRECORD && m.record == RM_IMECOMPOSED) texts.push_back(m.text);
  // Both compositions reach the host, in order, once each.
  EXPECT_EQ(texts, (std::vector<std::string>{"中", "文"}));
  // A much longer wait brings no further record, so the queue was emptied and the timer does not
  // repeat it.
  base::TestClock::Advance(500);
  ui::test::PumpMessages();
  int after = 0;
  for (const HostMessage& m : host.log) after += m.msg == RM_ITEMRECORD;
  EXPECT_EQ(after, 2);
  // A composition that produced nothing queues nothing.
  item->SendMessage(WM_IME_STARTCOMPOSITION, 0, 0);
  item->SendMessage(WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(item->m_arrIMEText.GetSize(), 0);
}

TEST_F(RichItem, EveryChangingKeyLeavesASnapshotOfTheStateAfterIt) {
  item->SetFocus();
  ui::test::Type("a");
  ui::test::Type("b");
  ASSERT_EQ(item->m_arrUndo.GetSize(), 2);
  // The snapshot holds the caret after the key: 1 after "a" and 2 after "b".
  EXPECT_EQ(item->m_arrUndo[1].nStart, 2);
  EXPECT_EQ(item->m_arrUndo[0].nStart, 1);
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9209);
  // Snapshots are stored as rich text, so one is loaded into another item to read its plain
  // characters.
  other->SetText(item->m_arrUndo[0].strRtf);
  CString text;
  other->CWnd::GetWindowText(text);
  EXPECT_STREQ(text.GetString(), "a");
  delete other;
  // A key that changes nothing (the control ignores Ctrl+B) takes no snapshot.
  item->SetFocus();
  ui::test::Char(2);
  EXPECT_EQ(item->m_arrUndo.GetSize(), 2);
  // While this flag is set, a key that does change the text takes no snapshot. Restoring an old
  // state therefore cannot add entries to the list it reads from.
  item->m_bInUndo = TRUE;
  ui::test::Type("c");
  EXPECT_EQ(item->m_arrUndo.GetSize(), 2);
  item->ClearUndo();
  EXPECT_FALSE(item->CanUndo());
  EXPECT_FALSE(item->m_bInUndo);
}

TEST_F(RichItem, ModesFollowTheirRules) {
  item->SetCtrlType(1);
  item->SetDesign(TRUE);
  // SetBackgroundColor returns the colour it replaces, which is how the colour is read here. Each
  // such read also paints the item with colour 0.
  EXPECT_EQ(item->SetBackgroundColor(FALSE, 0), RGB(240, 240, 200));
  struct Kind {
    int type;
    COLORREF colour;
  } kinds[] = {{7, RGB(220, 240, 240)}, {8, RGB(240, 230, 240)}, {2, RGB(240, 240, 240)}};
  for (const Kind& k : kinds) {
    item->SetCtrlType(k.type);
    // The last read replaced the colour, so design mode is switched on again for each type to
    // bring its colour back.
    item->SetDesign(TRUE);
    EXPECT_EQ(item->SetBackgroundColor(FALSE, 0), k.colour) << k.type;
  }
  item->SetBackgroundColor(FALSE, RGB(1, 2, 3));
  item->SetDesign(FALSE);  // switching off keeps the colour
  EXPECT_EQ(item->SetBackgroundColor(FALSE, 0), RGB(1, 2, 3));

  item->SetEnableEdit(FALSE);
  EXPECT_TRUE(item->m_bReadOnly);
  // SetEnableEdit(FALSE) outranks SetIsReadOnly: the item stays read-only until editing is enabled
  // again.
  item->SetIsReadOnly(FALSE);
  EXPECT_TRUE(item->m_bReadOnly);
  EXPECT_TRUE(item->GetStyle() & ES_READONLY);
  item->SetEnableEdit(TRUE);
  item->SetIsReadOnly(FALSE);
  EXPECT_FALSE(item->GetStyle() & ES_READONLY);

  item->ShowWindow(SW_HIDE);
  EXPECT_FALSE(item->IsWindowVisible());
  EXPECT_FALSE(item->CWnd::IsWindowVisible());
  item->ShowWindow(SW_SHOW);
  ::ShowWindow(item->m_hWnd, SW_HIDE);
  // The item's own IsWindowVisible answers with what was last asked through its ShowWindow. Hiding
  // the window directly through Windows does not change that answer.
  EXPECT_TRUE(item->IsWindowVisible());

  item->EnableLink(FALSE);
  item->EnableChangeLink(FALSE);
  EXPECT_FALSE(item->m_bLink);
  // Changing links needs links, so switching this on switches links on too. Switching it off,
  // below, leaves them on.
  item->EnableChangeLink(TRUE);
  EXPECT_TRUE(item->m_bLink);
  EXPECT_TRUE(item->m_bChangeLink);
  item->EnableChangeLink(FALSE);
  EXPECT_TRUE(item->m_bLink);
}

TEST_F(RichItem, DateTimePickerTakesTheFocusInUseModeOnly) {
  // The maker is shared by all items in the process, so the old one is kept and put back at the
  // end for the tests that follow.
  RichDateTimePickerMaker old = SetRichDateTimePickerMaker(MakeFakePicker);
  FakePicker::made = 0;
  FakePicker::failCreate = false;
  item->CWnd::SetWindowText("2024-03-05 10:20:30");
  item->SetDateTimeFormat("yyyy年MM月dd日");
  item->SetFocus();
  ASSERT_NE(item->GetDateTimeCtrl(), nullptr);
  EXPECT_EQ(FakePicker::made, 1);
  EXPECT_TRUE(FakePicker::shown);
  EXPECT_STREQ(FakePicker::lastFormat.GetString(), "yyyy年MM月dd日");
  // The date comes from the item's text, here the fifth of March.
  EXPECT_EQ(FakePicker::lastTime.GetDay(), 5);
  EXPECT_EQ(item->GetDateTimeCtrl()->GetWnd()->GetDlgCtrlID(), 3433);
  EXPECT_TRUE(host.Messages().empty());  // no focus message while the picker shows
  EXPECT_STREQ(item->FormatDateTime(COleDateTime(2024, 3, 5, 0, 0, 0)).GetString(), "2024年03月05日");

  item->SetIsReadOnly(TRUE);  // hides the picker
  EXPECT_FALSE(FakePicker::shown);
  // The item must lose the focus first, as setting it on a window that already has it sends no
  // focus message.
  host.SetFocus();
  host.log.clear();
  item->SetFocus();  // read-only: the ordinary focus message
  EXPECT_EQ(host.Messages(), std::vector<UINT>{RM_ITEMFOCUS});

  // A picker that cannot be created is forgotten and the focus is reported.
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9206);
  other->SetDateTimeFormat("yyyy");
  FakePicker::failCreate = true;
  host.log.clear();
  other->SetFocus();
  EXPECT_EQ(other->GetDateTimeCtrl(), nullptr);
  // The first message is the old item losing the focus, the second the new one getting it, as for
  // an item without a date format.
  EXPECT_EQ(host.Messages(), (std::vector<UINT>{RM_ITEMKILLFOCUS, RM_ITEMFOCUS}));
  delete other;
  SetRichDateTimePickerMaker(old);
}

TEST_F(RichItem, ReadingTheTextTakesThePickersDateAndSettingItHidesThePicker) {
  RichDateTimePickerMaker old = SetRichDateTimePickerMaker(MakeFakePicker);
  FakePicker::failCreate = false;
  item->SetDateTimeFormat("yyyy-MM-dd");
  // The item's own SetWindowText reads the date and writes it again in the item's format, so the
  // slashes become dashes.
  item->SetWindowText("2024/03/05");
  EXPECT_EQ(Text(), "2024-03-05");
  item->SetFocus();
  ASSERT_NE(item->GetDateTimeCtrl(), nullptr);
  EXPECT_TRUE(FakePicker::shown);
  FakePicker::lastTime = COleDateTime(2025, 12, 31, 0, 0, 0);  // the user picked another day
  CString text;
  // Reading is not free of effect here: the picker's date is written into the control as well as
  // returned, as the check on Text shows.
  item->GetWindowText(text);
  EXPECT_STREQ(text.GetString(), "2025-12-31");
  EXPECT_EQ(Text(), "2025-12-31");
  item->SetWindowText("2020/01/02");
  EXPECT_FALSE(FakePicker::shown);
  SetRichDateTimePickerMaker(old);
}

TEST_F(RichItem, WithoutAPickerMakerTheFormatIsIgnoredOnFocus) {
  RichDateTimePickerMaker old = SetRichDateTimePickerMaker(nullptr);
  // A null maker is a valid setting. The item then reports the focus as if no date format had been
  // set.
  item->SetDateTimeFormat("yyyy");
  item->SetFocus();
  EXPECT_EQ(host.Messages(), std::vector<UINT>{RM_ITEMFOCUS});
  SetRichDateTimePickerMaker(old);
}

TEST_F(RichItem, AutoDeleteItemGoesWithItsWindow) {
  CMyRichEditCtrl* owned = MakeItem(ES_MULTILINE, 9207);
  // With this flag the object deletes itself when its window goes, so the test must not delete it.
  // The handle is copied beforehand because the object may not be touched afterwards.
  owned->m_bAutoDelete = TRUE;
  HWND h = owned->m_hWnd;
  ::DestroyWindow(h);  // the sanitizer build sees a leak or a double free if this goes wrong
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(RichItem, WheelGoesToTheParentAndReadOnlyKeepsItsPlace) {
  struct WheelHost : HostWnd {
    int wheels = 0;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      // Counts the wheel message and still passes it on, so the host otherwise behaves like the
      // plain one.
      if (msg == WM_MOUSEWHEEL) ++wheels;
      return HostWnd::WindowProc(msg, wParam, lParam);
    }
  } wheelHost;
  ASSERT_TRUE(
      wheelHost.CreateEx(0, nullptr, "wheel", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  CMyRichEditCtrl* e = new CMyRichEditCtrl;
  ASSERT_TRUE(e->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 100, 30), &wheelHost, 9208));
  // Eight lines in a window 30 pixels high leave something to scroll, so a first visible line of 0
  // after the wheel means the item held its place.
  e->CWnd::SetWindowText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  e->SetIsReadOnly(TRUE);
  e->SetFocus();
  ui::test::Wheel(e->m_hWnd, CPoint(5, 5), -WHEEL_DELTA);
  EXPECT_EQ(wheelHost.wheels, 1);
  EXPECT_EQ(e->GetFirstVisibleLine(), 0);
  e->SetIsReadOnly(FALSE);
  ui::test::Wheel(e->m_hWnd, CPoint(5, 5), -WHEEL_DELTA);
  // An editable item does both: it scrolls itself and still lets the parent see the wheel.
  EXPECT_EQ(wheelHost.wheels, 2);
  EXPECT_GT(e->GetFirstVisibleLine(), 0);
  delete e;
  wheelHost.DestroyWindow();
}

TEST_F(RichItem, FontConversionsFollowTheMaskAndTheDeviceResolution) {
  CClientDC dc(item);
  const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  ASSERT_GT(dpi, 0);
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask =
      CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_FACE | CFM_CHARSET;
  cf.dwEffects = CFE_BOLD | CFE_UNDERLINE;
  cf.yHeight = 245;  // 12 points after the integer division by 20
  cf.bCharSet = 134;
  cf.bPitchAndFamily = 2;
  strcpy(cf.szFaceName, "宋体");
  LOGFONT lf;
  // The filler makes every field non-zero, so the zeros expected below for italic and quality show
  // that CfToLf writes these fields.
  memset(&lf, 0x11, sizeof lf);
  CMyRichEditCtrl::CfToLf(cf, lf, &dc);
  // A negative lfHeight asks for character height and not cell height. At 96 dpi, 12 points give
  // 12 * 96 / 72 = 16, so -16.
  EXPECT_EQ(lf.lfHeight, -MulDiv(12, dpi, 72));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfCharSet, 134);
  EXPECT_EQ(lf.lfQuality, 0);
  EXPECT_STREQ(lf.lfFaceName, "宋体");

  // Without the italic bit no weight; without the colour bit no underline; without the face
  // bit no face; without the charset bit the old one stays; without a context the height stays.
  cf.dwMask = CFM_SIZE | CFM_BOLD | CFM_UNDERLINE | CFM_STRIKEOUT;
  lf.lfHeight = -7;
  lf.lfCharSet = 9;
  CMyRichEditCtrl::CfToLf(cf, lf, nullptr);
  EXPECT_EQ(lf.lfHeight, -7);
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfCharSet, 9);
  EXPECT_EQ(lf.lfFaceName[0], '\0');

  // The longer form brings its weight field.
  CHARFORMAT2 cf2;
  memset(&cf2, 0, sizeof cf2);
  cf2.cbSize = sizeof cf2;
  cf2.dwMask = CFM_WEIGHT;
  cf2.wWeight = 600;
  CMyRichEditCtrl::CfToLf(cf2, lf, nullptr);
  EXPECT_EQ(lf.lfWeight, 600);

  LOGFONT in;
  memset(&in, 0, sizeof in);
  in.lfHeight = -MulDiv(14, dpi, 72);
  in.lfWeight = FW_BOLD;
  in.lfItalic = 1;
  in.lfCharSet = 134;
  strcpy(in.lfFaceName, "黑体");
  CHARFORMAT out;
  memset(&out, 0, sizeof out);
  // Both fields start with something LfToCf does not set itself. The effects are replaced, so the
  // strikeout goes, while the mask is left as the caller had it.
  out.dwMask = CFM_COLOR;
  out.dwEffects = CFE_STRIKEOUT;
  item->LfToCf(in, out);
  // Both integer divisions round. At 96 dpi, 14 points are 19 pixels, 72 * 19 / 96 gives 14, and
  // times 20 that is 280 twips.
  EXPECT_EQ(out.yHeight, ((72 * MulDiv(14, dpi, 72)) / dpi) * 20);
  EXPECT_EQ(out.dwEffects, static_cast<DWORD>(CFE_BOLD | CFE_ITALIC));
  EXPECT_EQ(out.dwMask, static_cast<DWORD>(CFM_COLOR));
  EXPECT_EQ(out.bCharSet, 134);
  EXPECT_STREQ(out.szFaceName, "黑体");
}

TEST_F(RichItem, DictionarySelectionReplacesTheOwnersSelection) {
  item->CWnd::SetWindowText("ab");
  item->CRichEditCtrl::SetSel(1, 1);
  CMyRichEditCtrl::DoSelectText("中", nullptr);  // no owner: nothing
  EXPECT_EQ(Text(), "ab");
  CMyRichEditCtrl::DoSelectText("中", item);
  EXPECT_EQ(Text(), "a中b");
  EXPECT_EQ(CWnd::GetFocus(), item);
  // The insertion must be possible to undo, whether through the item's snapshots or the control's
  // own undo.
  EXPECT_TRUE(item->CanUndo() || item->CRichEditCtrl::CanUndo());
}

TEST_F(RichItem, CompanionScrollBarSitsAtTheRightEdge) {
  // Allocated on the heap because the item takes over the bar through m_pScrollBar and releases
  // it. The test must not delete it.
  CWnd* bar = new CWnd;
  ASSERT_TRUE(bar->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 40), &host, 9300));
  item->m_pScrollBar = bar;
  item->SetScrollSize();
  CRect rc;
  bar->GetWindowRect(&rc);
  host.ScreenToClient(&rc);
  EXPECT_EQ(rc.left, 310);
  EXPECT_EQ(rc.top, 10);
  // The bar keeps the width it was created with; just its position follows the item, whose right
  // edge is at 310.
  EXPECT_EQ(rc.Width(), 5);
  EXPECT_EQ(rc.Height(), 40);  // moved, not resized
  // The item releases its bar with its window (the sanitizer build checks the release).
}

namespace {
// An item that records the link-tab messages it sends itself and answers them.
class TabRecordingItem : public CMyRichEditCtrl {
 public:
  std::vector<WPARAM> tabs;
  LRESULT answer = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Caught before the base class sees it, so the links do not react and the test sees just the
    // request.
    if (msg == RM_LINKTAB) {
      tabs.push_back(wParam);
      return answer;
    }
    return CMyRichEditCtrl::WindowProc(msg, wParam, lParam);
  }
};
}  // namespace

TEST_F(RichItem, MenuModeKeysAskTheLinksToMoveAndAnsweredTabsAreSwallowed) {
  TabRecordingItem* e = new TabRecordingItem;
  ASSERT_TRUE(e->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 60), &host, 9210));
  e->SetFocus();
  ui::test::KeyPress(VK_TAB);
  ui::test::KeyDown(VK_SHIFT);
  ui::test::KeyPress(VK_TAB);
  ui::test::KeyUp(VK_SHIFT);
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress(VK_LEFT);
  ui::test::KeyPress(VK_RIGHT);
  ui::test::KeyUp(VK_CONTROL);
  ui::test::KeyPress(VK_LEFT);  // without Ctrl: no message
  // 0 asks for the next link and 1 for the previous one: Tab, Shift+Tab, Ctrl+Left, Ctrl+Right.
  // The plain Left adds no entry.
  EXPECT_EQ(e->tabs, (std::vector<WPARAM>{0, 1, 1, 0}));

  // Box mode leaves the keys alone.
  e->tabs.clear();
  e->m_nLinkBox = 1;
  ui::test::KeyPress(VK_TAB);
  EXPECT_TRUE(e->tabs.empty());
  delete e;
}

TEST_F(RichItem, LinkBoxSettingComesFromTheApplicationProfile) {
  suitetest::TempFolder dir("richitem-profile");
  // Sends the profile to a temporary folder, so the test neither reads nor changes the user's own
  // settings.
  setenv("SUITE_PROFILE_DIR", dir.path().c_str(), 1);
  {
    // The setting is read in the constructor and needs no window, so each case below makes a new
    // item after the profile has changed.
    CMyRichEditCtrl without;  // no application profile: the default
    EXPECT_EQ(without.m_nLinkBox, 0);
  }
  base::AppProfile profile("LemSoft", "RichItemTest");
  base::SetCurrentAppProfile(&profile);
  {
    CMyRichEditCtrl first;  // the default is written back
    EXPECT_EQ(first.m_nLinkBox, 0);
    EXPECT_EQ(profile.GetProfileString("ShowLink", "LinkBox", "absent"), CString("0"));
  }
  profile.WriteProfileInt("ShowLink", "LinkBox", 1);
  {
    CMyRichEditCtrl boxed;
    EXPECT_EQ(boxed.m_nLinkBox, 1);
  }
  // The profile is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  base::SetCurrentAppProfile(nullptr);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(RichItem, FirstVersionControlTakesPositionsUnchanged) {
  item->CWnd::SetWindowText("中文ab");
  // Version 1 switches the conversion between bytes and characters off. With it on, bytes 1 to 2
  // would fall inside the first Chinese character.
  item->m_nRichVersion = 1;
  item->SetSel(1, 2);
  CHARRANGE control;
  item->CRichEditCtrl::GetSel(control);
  EXPECT_EQ(control.cpMin, 1);
  EXPECT_EQ(control.cpMax, 2);
  long s = 0, e = 0;
  item->GetSel(s, e);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(e, 2);
  item->m_nRichVersion = 2;
  item->GetSel(s, e);
  // The control's selection has not moved. It still covers the second character, which in bytes
  // runs from 2 to 4.
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 4);
}

TEST_F(RichItem, LosingTheFocusAfterAChangeChecksTheReferenceRange) {
  // The part before ";" holds the low and high bounds, the part after it the messages for a value
  // below and above them.
  EXPECT_EQ(item->SetReferenceRange("3.5~5.5;偏低~偏高"), 2);
  item->SetFocus();
  ui::test::Type("3");
  // Losing the focus runs the check because typing set the modify flag. 3 is below 3.5, so the
  // result is -1 and the item takes the mark colour.
  host.SetFocus();
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), -1);
  EXPECT_EQ(item->m_crRangeMark, RGB(255, 192, 192));
  EXPECT_EQ(item->SetBackgroundColor(FALSE, 0), RGB(255, 192, 192));
  // Unchanged text is not checked again.
  item->SetModify(FALSE);
  // No check gives 7, so the value survives only if the unchanged text is not checked.
  item->m_nRangeResult = 7;
  item->SetFocus();
  host.SetFocus();
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), 7);
  // The bounds themselves are in range, so 5.5 gives 0. Text without a digit gives 0 as well and
  // no message.
  struct Case {
    const char* text;
    int result;
    const char* message;
  } cases[] = {{"5.5", 0, ""}, {"6", 1, "偏高"}, {".", 0, ""}, {"%", 0, ""}, {"3", -1, "偏低"}};
  for (const Case& c : cases) {
    item->CWnd::SetWindowText(c.text);
    EXPECT_STREQ(item->CheckReferenceRange().GetString(), c.message) << c.text;
    EXPECT_EQ(item->GetCheckReferenceRangeResult(), c.result) << c.text;
  }
  // A range without ";" is still used; one without "~" tests only the low bound.
  EXPECT_EQ(item->SetReferenceRange("2"), 0);
  item->CWnd::SetWindowText("100");
  // With "2" alone there is no upper limit: 100 passes, while 1 is still too low.
  EXPECT_EQ(item->CheckReferenceRange(), CString());
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), 0);
  item->CWnd::SetWindowText("1");
  item->CheckReferenceRange();
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), -1);
}

TEST_F(RichItem, TheDefaultPickerIsADateTimeControlShowingTheItemsDate) {
  RichDateTimePickerMaker old = SetRichDateTimePickerMaker(DefaultRichDateTimePickerMaker());
  item->CWnd::SetWindowText("2023/11/02 08:09");
  item->SetDateTimeFormat("yyyy-MM-dd HH:mm");
  item->SetFocus();
  ASSERT_NE(item->GetDateTimeCtrl(), nullptr);
  CWnd* picker = item->GetDateTimeCtrl()->GetWnd();
  ASSERT_NE(picker->m_hWnd, nullptr);
  EXPECT_EQ(picker->GetParent(), item);
  EXPECT_EQ(picker->GetDlgCtrlID(), 3433);
  EXPECT_TRUE(picker->CWnd::IsWindowVisible());
  EXPECT_FALSE(picker->GetStyle() & (WS_BORDER | WS_THICKFRAME));
  CRect pickerRect, client;
  picker->GetClientRect(&pickerRect);
  item->GetClientRect(&client);
  // Without a border of its own the picker covers the full width of the item's client area.
  EXPECT_EQ(pickerRect.Width(), client.Width());
  COleDateTime dt;
  ASSERT_TRUE(item->GetDateTimeCtrl()->GetTime(dt));
  EXPECT_EQ(dt.GetYear(), 2023);
  EXPECT_EQ(dt.GetMonth(), 11);
  // The text has slashes and no seconds, unlike the display format, and is still read to the
  // minute.
  EXPECT_EQ(dt.GetMinute(), 9);
  item->SetIsReadOnly(TRUE);
  EXPECT_FALSE(picker->CWnd::IsWindowVisible());
  SetRichDateTimePickerMaker(old);
}

TEST_F(RichItem, ReferenceRangeShowsInTheTooltip) {
  EXPECT_EQ(item->SetReferenceRange("1~2"), 0);  // no ";": no tooltip is made
  EXPECT_EQ(item->m_ToolTip.m_hWnd, nullptr);
  EXPECT_EQ(item->SetReferenceRange("1~2;低~高"), 2);
  ASSERT_NE(item->m_ToolTip.m_hWnd, nullptr);
  CString tip;
  item->m_ToolTip.GetText(tip, item);
  EXPECT_STREQ(tip.GetString(), "参考范围：1~2");
  item->CWnd::SetWindowText("3");
  item->CheckReferenceRange();
  item->m_ToolTip.GetText(tip, item);
  // A failed check adds its message on a second line below the range: 3 is above 2, so the high
  // message appears.
  EXPECT_STREQ(tip.GetString(), "参考范围：1~2\r\n高");
  // The text holds a backslash and the letter n as two characters, and the tooltip turns the pair
  // into a real line break.
  item->SetToolTipText("a\\nb");
  item->m_ToolTip.GetText(tip, item);
  EXPECT_STREQ(tip.GetString(), "a\nb");
  EXPECT_EQ(item->SetReferenceRange("5"), 0);
  // A range without messages takes the tool away again, so the old range does not stay in the
  // tooltip.
  EXPECT_EQ(item->m_ToolTip.GetToolCount(), 0);
}

TEST_F(RichItem, CtrlFAppliesTheChosenFontAndMakesItTheDefault) {
  CClientDC dc(item);
  const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  item->CWnd::SetWindowText("abc");
  item->SetParaAlign(PFA_CENTER, TRUE);
  item->m_pfSaved.wAlignment = PFA_RIGHT;  // re-applied after the dialog
  ui::test::DialogAnswer answer;
  answer.result = IDOK;
  answer.font.lfHeight = -MulDiv(16, dpi, 72);
  answer.font.lfWeight = FW_BOLD;
  answer.font.lfCharSet = 134;
  strcpy(answer.font.lfFaceName, "黑体");
  answer.color = RGB(0, 0, 255);
  // The answer has to be ready before the key is sent, since the dialog opens while the key is
  // being handled.
  ui::test::AnswerDialog(answer);
  item->SetFocus();
  item->CRichEditCtrl::SetSel(0, 3);
  // Character code 6 is Ctrl+F.
  ui::test::Char(6);
  ASSERT_EQ(ui::test::ShownDialogs().size(), 1u);
  EXPECT_EQ(ui::test::ShownDialogs()[0].kind, CString("font"));
  EXPECT_EQ(Text(), "abc");
  const CHARFORMAT2 cf = FormatAt(1);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  // The tolerance of one point covers the rounding through pixels. At 96 dpi, 16 points are 21
  // pixels, and 72 * 21 / 96 cut to a whole number is 15 points, so 300 twips instead of 320.
  EXPECT_NEAR(cf.yHeight, 16 * 20, 20);  // the dialog's 16 points, in twips
  EXPECT_STREQ(cf.szFaceName, "黑体");
  EXPECT_EQ(cf.crTextColor, RGB(0, 0, 255));
  EXPECT_EQ(item->m_nBaseHeight, cf.yHeight);
  int rule = 0;
  long spacing = 0;
  WORD align = 0;
  item->GetParaLineForamt(rule, spacing, align, TRUE);
  EXPECT_EQ(align, PFA_RIGHT);

  // A cancelled dialog changes nothing.
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  item->CRichEditCtrl::SetSel(0, 1);
  ui::test::Char(6);
  // The colour is still the blue from the first dialog, so the cancelled one did not apply its own
  // empty font and colour.
  EXPECT_EQ(FormatAt(0).crTextColor, RGB(0, 0, 255));
}
