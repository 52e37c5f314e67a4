// Text items on a report canvas once the rich text kinds are installed: what the canvas makes,
// typing into it, focus relays, text through the item record, the companion scroll bar, a picture.
#include <richtext/MyRichEditCtrl.h>
#include <report/RichTextItemKind.h>

#include <base/Clock.h>
#include <base/Profile.h>
#include <gtest/gtest.h>
#include <report/ReportCtrl.h>
#include <richedit/FontMetrics.h>
#include <ui/CScrollBar.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>
#include <testing/ReportItems.h>

namespace {

// The canvas with the protected parts these tests drive.
class TextCanvas : public CReportCtrl {
 public:
  using CReportCtrl::CreateItems;
  using CReportCtrl::m_bReady;
  using CReportCtrl::m_nFocusID;
  using CReportCtrl::m_nLastFocusID;
  using CReportCtrl::m_rcGroup;
  using CReportCtrl::m_strXMLPath;
  using CReportCtrl::RefreshItems;
  using CReportCtrl::RepositionCtrl;
  using CReportCtrl::ShowEditScroll;
};

// The host window: keeps the focus notes (9003) and the records (9000 with wParam 0) it hears.
class RecordingHost : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> focusNotes;
  std::vector<UINT> records;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == RM_HOSTFOCUS) {
      focusNotes.emplace_back(msg, wParam);
      return 0;
    }
    if (msg == RM_ITEMRECORD) {
      if (wParam == 0 && lParam) records.push_back(reinterpret_cast<const MSG*>(lParam)->message);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

CHARFORMAT Font(const char* face, LONG height, DWORD effects = 0) {
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_CHARSET | CFM_COLOR;
  cf.dwEffects = effects;
  cf.yHeight = height;
  cf.bCharSet = 134;
  strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
  return cf;
}

class TextKindCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    base::TestClock::Install(100000);
    richedit::SetTestFontMetrics(true);
    ui::test::ResetModal();
    ui::test::ResetInput();
    InstallRichTextItemKinds();
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 600), nullptr, 0));
    canvas = std::make_unique<TextCanvas>();
  }
  void TearDown() override {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
    if (host.m_hWnd) host.DestroyWindow();
    ui::test::PumpMessages();
    richedit::SetTestFontMetrics(false);
    base::TestClock::Uninstall();
  }
  void Open(BOOL design = FALSE) {
    canvas->SetDesign(design);
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 600), &host, 100));
  }
  static CReportItem* Record(const char* name, ItemType type, CRect rc) {
    return suitetest::NewReportItem(name, type, rc);
  }
  // Added to the open canvas, which creates the window at once.
  CReportItem* Add(const char* name, ItemType type, CRect rc = CRect(100, 50, 400, 90)) {
    CReportItem* item = Record(name, type, rc);
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  // An edit box with a line-count table, added to the open canvas.
  CReportItem* AddShrinkingEdit(const char* lineFont) {
    CReportItem* edit = Record("edit", itEdit, CRect(100, 50, 500, 250));
    edit->m_strLineFont = lineFont;
    EXPECT_EQ(CString(), canvas->AddItem(edit, 1));
    return edit;
  }
  static CMyRichEditCtrl* Rich(const CReportItem* item) {
    return dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  }
  static std::string Text(const CReportItem* item) {
    CString s;
    item->m_pWnd->GetWindowText(s);
    return s.GetString();
  }
  // A click in the middle of the item's window, as the user does it on the canvas.
  void ClickInto(const CReportItem* item) {
    CRect rc;
    item->m_pWnd->GetWindowRect(&rc);
    canvas->ScreenToClient(&rc);
    ui::test::Click(canvas->m_hWnd, rc.CenterPoint());
  }
  // The format of one character; the caret goes back to the end for further typing.
  static CHARFORMAT2 FormatAt(CMyRichEditCtrl* rich, long pos) {
    rich->CRichEditCtrl::SetSel(pos, pos + 1);
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    rich->GetSelectionCharFormat(cf);
    rich->CRichEditCtrl::SetSel(0, -1);
    CHARRANGE all;
    rich->CRichEditCtrl::GetSel(all);
    rich->CRichEditCtrl::SetSel(all.cpMax, all.cpMax);
    return cf;
  }

  RecordingHost host;
  std::unique_ptr<TextCanvas> canvas;
};

}  // namespace

TEST_F(TextKindCanvas, TextKindsGetRichTextItemsSetUpByKind) {
  Open();
  struct Case {
    ItemType type;
    BOOL readOnly;
    BOOL tabStop;
  } cases[] = {{itLabel, TRUE, FALSE},
               {itEdit, FALSE, TRUE},
               {itPageNumber, FALSE, FALSE},
               {itImageNote, FALSE, FALSE}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CReportItem* item =
        Add(("t" + std::to_string(n)).c_str(), c.type, CRect(20, 20 + 50 * n, 300, 60 + 50 * n));
    ++n;
    CMyRichEditCtrl* rich = Rich(item);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->GetRichVersion(), 2);
    EXPECT_TRUE(rich->m_bAutoDelete);
    EXPECT_EQ(rich->m_nCtrlType, (int)c.type);
    EXPECT_EQ(rich->m_bIsImgNote, c.type == itImageNote);
    EXPECT_EQ(rich->m_bReadOnly, c.readOnly);
    EXPECT_EQ((rich->GetStyle() & ES_READONLY) != 0, c.readOnly != FALSE);
    EXPECT_EQ((rich->GetStyle() & WS_TABSTOP) != 0, c.tabStop != FALSE);
    EXPECT_NE(rich->GetStyle() & ES_MULTILINE, 0u);
    // An item created on its own gets the face 宋体 in the Chinese character set.
    CHARFORMAT cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    rich->CRichEditCtrl::GetDefaultCharFormat(cf);
    EXPECT_STREQ(cf.szFaceName, "宋体");
    EXPECT_EQ(cf.bCharSet, 134);
  }
  // Kinds that are not text keep their own windows.
  EXPECT_EQ(Rich(Add("shape", itShape)), nullptr);
}

TEST_F(TextKindCanvas, ItemsOfAWholeLoadTakeTheirRecordsFontTextAndRights) {
  CHARFORMAT listed = Font("Arial", 300);
  const int fontId = canvas->GetDefaultFontID(listed);
  CReportItem* edit = Record("edit", itEdit, CRect(20, 20, 320, 60));
  edit->m_nDefaultFontID = fontId;
  edit->m_strText = "首行";
  edit->m_bMultiLine = FALSE;
  edit->m_bTabStop = FALSE;
  edit->m_bEnableEdit = FALSE;
  edit->m_nMaxLength = 5;
  edit->m_strLineFont = "3:0.5";
  CReportItem* note = Record("note", itImageNote, CRect(20, 80, 320, 120));
  note->m_nDefaultFontID = fontId;
  CReportItem* rich = Record("rich", itLabel, CRect(20, 140, 320, 180));
  rich->m_strTextEx = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\b\\fs30 Bold}";
  for (CReportItem* item : {edit, note, rich}) ASSERT_EQ(CString(), canvas->AddItem(item, 0));
  Open();

  CMyRichEditCtrl* e = Rich(edit);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Text(edit), "首行");
  EXPECT_EQ(e->GetStyle() & (ES_MULTILINE | WS_TABSTOP), 0u);
  // A whole load keeps the listed face; the height is the base of the automatic shrink.
  CHARFORMAT cf;
  ASSERT_TRUE(GetItemWindowKind(itEdit)->GetDefaultCharFormat(e, cf));
  EXPECT_STREQ(cf.szFaceName, "Arial");
  EXPECT_EQ(cf.yHeight, 300);
  EXPECT_EQ(e->m_nBaseHeight, 300);
  EXPECT_EQ(edit->m_nDefaultFontHeight, 300);
  EXPECT_EQ(note->m_nDefaultFontHeight, 300);
  EXPECT_TRUE(e->m_bReadOnly);  // editing disabled
  EXPECT_EQ(e->GetLimitText(), 5);
  EXPECT_EQ(e->m_arrLineCountFont.GetSize(), 1);

  // The rich text of the record is the label's content; its whole-text format is the default.
  EXPECT_EQ(Text(rich), "Bold");
  CHARFORMAT whole;
  ASSERT_TRUE(GetItemWindowKind(itLabel)->GetTextCharFormat(rich->m_pWnd, whole));
  EXPECT_NE(whole.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(whole.yHeight, 300);
  CHARFORMAT def;
  ASSERT_TRUE(GetItemWindowKind(itLabel)->GetDefaultCharFormat(rich->m_pWnd, def));
  EXPECT_TRUE(CReportCtrl::IsSameCharformat(def, whole));
}

TEST_F(TextKindCanvas, TypingIntoAnEditBoxOnTheCanvasUsesItsDefaultFormatAndShrinksByLines) {
  Open();
  CReportItem* edit = AddShrinkingEdit("2:0.5;3:0.5");
  CMyRichEditCtrl* rich = Rich(edit);
  ASSERT_NE(rich, nullptr);
  CHARFORMAT big = Font("宋体", 400);
  ASSERT_TRUE(rich->SetDefaultCharFormat(big));
  rich->SaveDefaultFont();

  ClickInto(edit);
  ASSERT_EQ(CWnd::GetFocus(), edit->m_pWnd);
  ui::test::Type("ab");
  EXPECT_EQ(Text(edit), "ab");
  // One line: the table leaves the base height, which is applied once.
  EXPECT_EQ(FormatAt(rich, 1).yHeight, 400);
  EXPECT_EQ(rich->m_nAutoHeight, 400);

  ui::test::Char(13);
  ui::test::Type("c");
  EXPECT_EQ(rich->GetLineCount(), 2);
  EXPECT_EQ(rich->m_nAutoHeight, 200);
  EXPECT_EQ(FormatAt(rich, 0).yHeight, 200);
  ui::test::Char(13);
  ui::test::Type("d");
  EXPECT_EQ(rich->m_nAutoHeight, 100);
  EXPECT_EQ(FormatAt(rich, 0).yHeight, 100);

  // The record reads the typed text back through the canvas's item update.
  edit->Updatedata(1);
  EXPECT_STREQ(edit->m_strText.GetString(), "ab\r\nc\r\nd");
}

TEST_F(TextKindCanvas, FocusOfTextItemsReachesTheCanvasAndTheHost) {
  Open();
  CReportItem* first = Add("first", itEdit, CRect(100, 50, 400, 90));
  CReportItem* second = Add("second", itEdit, CRect(100, 150, 400, 190));
  host.focusNotes.clear();

  ClickInto(first);
  EXPECT_EQ(canvas->m_nFocusID, (int)first->m_nCtrlID);
  ASSERT_FALSE(host.focusNotes.empty());
  EXPECT_EQ(host.focusNotes.back().second, first->m_nCtrlID);

  ClickInto(second);
  EXPECT_EQ(canvas->m_nFocusID, (int)second->m_nCtrlID);
  EXPECT_EQ(host.focusNotes.back().second, second->m_nCtrlID);

  // Focus leaving the items for the host clears the canvas's focus id but keeps the last one.
  host.SetFocus();
  EXPECT_EQ(canvas->m_nFocusID, -1);
  EXPECT_EQ(canvas->m_nLastFocusID, (int)second->m_nCtrlID);
  CReportItem* last = nullptr;
  ASSERT_TRUE(canvas->GetItem(last));
  EXPECT_EQ(last, second);
}

TEST_F(TextKindCanvas, DesignModeFocusSwitchesTheItemToDesignColours) {
  Open(TRUE);
  CReportItem* label = Add("label", itLabel);
  CMyRichEditCtrl* rich = Rich(label);
  ASSERT_NE(rich, nullptr);
  EXPECT_TRUE(rich->m_bDesign);
  EXPECT_FALSE(rich->m_bReadOnly);  // labels are read-only in use mode only
  GetItemWindowKind(itLabel)->SetDesign(rich, FALSE);
  EXPECT_FALSE(rich->m_bDesign);
  // Focus from the canvas with the select tool switches design on again.
  rich->SetFocus();
  EXPECT_TRUE(rich->m_bDesign);
  rich->m_nMoveState[0] = rich->m_nMoveState[1] = 1;
  GetItemWindowKind(itLabel)->EndDrag(rich);
  EXPECT_EQ(rich->m_nMoveState[0], -1);
  EXPECT_EQ(rich->m_nMoveState[1], -1);
  // Edit boxes in design mode may have their choice links changed.
  CMyRichEditCtrl* edit = Rich(Add("edit", itEdit, CRect(100, 150, 400, 190)));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->m_bChangeLink);
  EXPECT_TRUE(edit->m_bLink);
}

TEST_F(TextKindCanvas, TextSetThroughTheRecordShrinksAndReadsBackWithItsRichForm) {
  Open();
  CReportItem* edit = AddShrinkingEdit("3:0.5");
  CMyRichEditCtrl* rich = Rich(edit);
  ASSERT_NE(rich, nullptr);
  const LONG base = rich->m_nBaseHeight;
  ASSERT_GT(base, 0);

  edit->m_strText = "一\r\n二\r\n三";
  edit->Updatedata(0);
  EXPECT_EQ(Text(edit), "一\r\n二\r\n三");
  EXPECT_EQ(rich->m_nAutoHeight, base / 2);

  // The canvas's refresh takes plain and rich text into the record.
  edit->m_strText.Empty();
  canvas->RefreshItems(-1, 1);
  EXPECT_STREQ(edit->m_strText.GetString(), "一\r\n二\r\n三");
  EXPECT_EQ(edit->m_strTextEx.Left(5), CString("{\\rtf"));
  EXPECT_EQ(GetItemWindowKind(itEdit)->GetRichText(rich), rich->GetText());
}

TEST_F(TextKindCanvas, LongEditBoxesGetACompanionScrollBarBesideThem) {
  Open();
  CReportItem* edit = Add("edit", itEdit, CRect(100, 50, 300, 80));
  CMyRichEditCtrl* rich = Rich(edit);
  ASSERT_NE(rich, nullptr);
  rich->CWnd::SetWindowText("short");
  canvas->ShowEditScroll(rich, edit);
  EXPECT_EQ(rich->m_pScrollBar, nullptr);

  rich->CWnd::SetWindowText("1\r2\r3\r4\r5\r6\r7\r8");
  // Scrolled past its first line, the box overflows without measuring its last character.
  rich->LineScroll(1);
  canvas->ShowEditScroll(rich, edit);
  auto* bar = dynamic_cast<CScrollBar*>(rich->m_pScrollBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetOwner(), rich);
  EXPECT_TRUE(bar->CWnd::IsWindowVisible());
  CRect itemRc, barRc;
  rich->GetWindowRect(&itemRc);
  bar->GetWindowRect(&barRc);
  EXPECT_EQ(barRc.left, itemRc.right);
  EXPECT_EQ(barRc.top, itemRc.top);
  EXPECT_EQ(barRc.Width(), 5);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(bar->GetScrollInfo(&si));
  EXPECT_EQ(si.nMax, 8);

  // Scrolling the canvas moves the bar with its item.
  canvas->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  rich->GetWindowRect(&itemRc);
  bar->GetWindowRect(&barRc);
  EXPECT_EQ(barRc.left, itemRc.right);
  EXPECT_EQ(barRc.top, itemRc.top);

  // The bar hides once the text fits again, and goes with the item's window.
  rich->CWnd::SetWindowText("short");
  canvas->ShowEditScroll(rich, edit);
  EXPECT_FALSE(bar->CWnd::IsWindowVisible());
  const HWND barWnd = bar->m_hWnd;
  ASSERT_EQ(CString(), canvas->RemoveItem(CString("edit")));
  EXPECT_FALSE(IsWindow(barWnd));
}

TEST_F(TextKindCanvas, AnEditBoxShowingItsFirstLineIsMeasuredByItsLastCharacter) {
  Open();
  CReportItem* edit = Add("edit", itEdit, CRect(100, 50, 300, 80));
  CMyRichEditCtrl* rich = Rich(edit);
  ASSERT_NE(rich, nullptr);
  rich->CWnd::SetWindowText("1\r2\r3\r4\r5\r6\r7\r8");
  ASSERT_EQ(rich->GetFirstVisibleLine(), 0);
  canvas->ShowEditScroll(rich, edit);
  auto* bar = dynamic_cast<CScrollBar*>(rich->m_pScrollBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->CWnd::IsWindowVisible());

  rich->CWnd::SetWindowText("short");
  canvas->ShowEditScroll(rich, edit);
  EXPECT_FALSE(bar->CWnd::IsWindowVisible());
}

TEST_F(TextKindCanvas, PaintedCanvasShowsItsTextItems) {
  Open();
  CReportItem* label = Add("label", itLabel, CRect(40, 40, 400, 80));
  label->m_strText = "检查所见";
  label->Updatedata(0);
  CReportItem* edit = Record("edit", itEdit, CRect(40, 100, 400, 200));
  edit->m_nBorderStyle = 1;
  edit->m_strText = "肝脏大小形态正常";
  ASSERT_EQ(CString(), canvas->AddItem(edit, 1));
  EXPECT_NE(edit->m_pWnd->GetStyle() & WS_BORDER, 0u);
  ui::UpdateWindowTree(host.m_hWnd);
  const std::string path = ::testing::TempDir() + "text_items_canvas.png";
  ASSERT_TRUE(ui::WriteWindowPng(canvas->m_hWnd, path.c_str()));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);

  // Some pixel inside each item's text line is darker than the paper.
  for (const CReportItem* item : {label, edit}) {
    CRect rc;
    item->m_pWnd->GetWindowRect(&rc);
    canvas->ScreenToClient(&rc);
    bool inked = false;
    for (int x = rc.left + 2; x < rc.left + 120 && !inked; ++x)
      for (int y = rc.top + 2; y < rc.top + 24 && !inked; ++y)
        inked = GetRValue(ui::GetWindowPixel(canvas->m_hWnd, x, y)) < 128;
    EXPECT_TRUE(inked) << item->m_strName.GetString();
  }
}

TEST_F(TextKindCanvas, EditBoxesOfATemplateTakeRangeAndFormulaFromBesideIt) {
  const suitetest::TempFolder temp("textkind-tpl");
  const std::string& folder = temp.path();
  const std::string ini = folder + "/CT.ini";
  WritePrivateProfileString("Exam.Range", "Size", "1~5;偏小~偏大", ini.c_str());
  WritePrivateProfileString("Exam.Formula", "Sum", "[Exam>A]+[Exam>B]", ini.c_str());
  ASSERT_TRUE(suitetest::WriteFile(folder + "/Exam.Size.txt", "1.5\n"));

  Open();
  canvas->m_bReady = 0;
  canvas->m_strXMLPath = CString(folder.c_str()) + "\\CT_Head.xml";
  CReportItem* size = Record("Exam>Size", itEdit, CRect(10, 10, 200, 40));
  CReportItem* sum = Record("Exam>Sum", itEdit, CRect(10, 60, 200, 90));
  sum->m_strConvertDict = "阴性:-";
  for (CReportItem* item : {size, sum}) ASSERT_EQ(CString(), canvas->AddItem(item, 0));
  canvas->m_bReady = 1;
  canvas->CreateItems(-1);

  CMyRichEditCtrl* sizeWnd = Rich(size);
  CMyRichEditCtrl* sumWnd = Rich(sum);
  ASSERT_NE(sizeWnd, nullptr);
  ASSERT_NE(sumWnd, nullptr);
  EXPECT_STREQ(sizeWnd->m_strRangeLow.GetString(), "1");
  EXPECT_STREQ(sizeWnd->m_strRangeHigh.GetString(), "5");
  EXPECT_STREQ(sizeWnd->m_strHighTip.GetString(), "偏大");
  EXPECT_STREQ(sumWnd->m_strFormula.GetString(), "[Exam>A]+[Exam>B]");
  ASSERT_EQ(sumWnd->m_arrFormulaNames.GetSize(), 2);
  EXPECT_STREQ(sumWnd->m_arrFormulaNames[1].GetString(), "Exam>B");
  EXPECT_EQ(sumWnd->m_arrConvert.GetSize(), 1);
  ASSERT_EQ(canvas->m_arrComputeItems.GetSize(), 1);
  EXPECT_EQ(canvas->m_arrComputeItems[0], sum);

  // A value typed above the range marks the item when it loses the focus.
  ClickInto(size);
  ui::test::Type("7");
  host.SetFocus();
  EXPECT_EQ(sizeWnd->GetCheckReferenceRangeResult(), 1);
  EXPECT_EQ(sizeWnd->m_crRangeMark, RGB(255, 192, 192));

  canvas->DestroyWindow();
}

// ---- groups with rich text items ----

TEST_F(TextKindCanvas, AGroupedTextItemAsksForItsHeightAndPushesTheNextLine) {
  Open();
  CReportItem* a = Record("a", itEdit, CRect(100, 100, 500, 130));
  a->m_nGroupIndex = 0;
  CReportItem* b = Record("b", itLabel, CRect(100, 135, 500, 165));
  b->m_nGroupIndex = 0;
  b->m_nGroupLine = 1;
  b->m_nTabIndex = 2;
  for (CReportItem* item : {a, b}) ASSERT_EQ(CString(), canvas->AddItem(item, 1));
  canvas->OrderGroupItems();
  // The window keeps the notifications it asked for and adds the size requests.
  const DWORD mask = Rich(a)->GetEventMask();
  EXPECT_EQ((DWORD)(ENM_CHANGE | ENM_LINK | ENM_REQUESTRESIZE),
            mask & (ENM_CHANGE | ENM_LINK | ENM_REQUESTRESIZE));

  a->m_pWnd->SetWindowText("第一行\r\n第二行\r\n第三行\r\n第四行\r\n第五行");
  ui::test::PumpMessages();
  CRect grown;
  a->m_pWnd->GetWindowRect(&grown);
  EXPECT_GT(grown.Height(), 40);
  EXPECT_EQ(a->m_rcPos.bottom + 5, b->m_rcPos.top);
  EXPECT_EQ(30, b->m_rcPos.Height());

  a->m_pWnd->SetWindowText("一行");
  ui::test::PumpMessages();
  EXPECT_LT(a->m_rcPos.Height(), grown.Height());
  EXPECT_EQ(a->m_rcPos.bottom + 5, b->m_rcPos.top);
}

TEST_F(TextKindCanvas, AGroupedTextThatWouldPassItsLowestBottomGetsASmallerFont) {
  Open();
  CReportItem* a = Record("a", itEdit, CRect(100, 100, 500, 130));
  a->m_nGroupIndex = 0;
  a->m_nGroupMaxBottom = 180;
  ASSERT_EQ(CString(), canvas->AddItem(a, 1));
  canvas->OrderGroupItems();
  CMyRichEditCtrl* rich = Rich(a);
  ASSERT_NE(rich, nullptr);
  ASSERT_TRUE(rich->GetFontSizeAuto());
  const LONG before = FormatAt(rich, 0).yHeight;

  rich->SetWindowText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
  ui::test::PumpMessages();
  const LONG after = FormatAt(rich, 0).yHeight;
  EXPECT_LT(after, before);
  EXPECT_GT(after, 0);
  EXPECT_LE(a->m_rcPos.bottom, 180);
  EXPECT_EQ(0, a->m_nOverflow);
}

// ---- computed edit boxes ----

TEST_F(TextKindCanvas, ComputedBoxesFollowTheirInputsWhenTheUserChangedOne) {
  const suitetest::TempFolder temp("textkind-calc");
  const std::string& folder = temp.path();
  const std::string ini = folder + "/US.ini";
  const struct {
    const char* key;
    const char* formula;
  } formulas[] = {
      {"Vol", "%.2f;[A]*[B]"},   // with a result format
      {"Prod", "[A]*[B]"},       // without: "%.f"
      {"Bad", "%s;[A]*[B]"},     // a format unfit for a number: "%.f"
      {"Div", "[A]/[Other.Z]"},  // an input of another section; 1.5/0 is an error
      {"Ro", "[A]*[B]"},         // read-only: never recomputed
  };
  for (const auto& f : formulas) WritePrivateProfileString("Exam.Formula", f.key, f.formula, ini.c_str());

  Open();
  canvas->m_bReady = 0;
  canvas->m_strXMLPath = CString(folder.c_str()) + "\\US_Abdomen.xml";
  const char* names[] = {"Exam>A",    "Exam>B",   "Other>Z",  "Exam>Vol",
                         "Exam>Prod", "Exam>Bad", "Exam>Div", "Exam>Ro"};
  std::vector<CReportItem*> items;
  int n = 0;
  for (const char* name : names) {
    items.push_back(Record(name, itEdit, CRect(10, 10 + 45 * n, 300, 45 + 45 * n)));
    ASSERT_EQ(CString(), canvas->AddItem(items.back(), 0));
    ++n;
  }
  canvas->m_bReady = 1;
  canvas->CreateItems(-1);
  CReportItem *A = items[0], *B = items[1], *Z = items[2], *vol = items[3], *prod = items[4], *bad = items[5],
              *div = items[6], *ro = items[7];
  ASSERT_EQ(5, canvas->m_arrComputeItems.GetSize());
  ASSERT_EQ(2, Rich(div)->m_arrFormulaItems.GetSize());
  EXPECT_EQ(Z, Rich(div)->m_arrFormulaItems[1]);
  EXPECT_TRUE(Rich(A)->m_bFormulaInput);
  EXPECT_FALSE(Rich(vol)->m_bFormulaInput);
  Z->m_pWnd->SetWindowText("0");
  div->m_pWnd->SetWindowText("old");
  ro->m_pWnd->SetWindowText("keep");
  ro->m_pWnd->SendMessage(EM_SETREADONLY, TRUE, 0);

  // One input typed: the boxes whose other input is still empty keep their text.
  ClickInto(A);
  ui::test::Type("1.5");
  host.SetFocus();
  EXPECT_EQ("", Text(vol));
  EXPECT_EQ("", Text(div));  // the calculator's error shows as an empty text, not "inf"
  EXPECT_EQ(0, A->m_pWnd->SendMessage(EM_GETMODIFY, 0, 0));

  ClickInto(B);
  ui::test::Type(" 2 ");
  host.SetFocus();
  EXPECT_EQ("3.00", Text(vol));
  EXPECT_EQ("3", Text(prod));
  EXPECT_EQ("3", Text(bad));
  EXPECT_EQ("keep", Text(ro));

  // Visiting an input without changing it recomputes nothing.
  vol->m_pWnd->SetWindowText("x");
  ClickInto(A);
  host.SetFocus();
  EXPECT_EQ("x", Text(vol));

  canvas->DestroyWindow();
}
