// The input dictionary: its file, its matching and pattern, the popup and its settings dialog.
#include <richtext/DlgDictSetting.h>
#include <richtext/DlgInputDict.h>
#include <richtext/InputDict.h>
#include <richtext/MyRichEditCtrl.h>

#include <base/AppProfile.h>
#include <gtest/gtest.h>
#include <controls/ControlsTest.h>
#include <controls/Ime.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

using suitetest::ReadFile;
using suitetest::WriteFile;

// Drives an input dictionary from its tab-separated file through matching and line patterns to the
// popup that offers the lines and the dialog that edits them. A base fixture provides a temp
// folder that also holds the profile, a host window, a sorted list box and a three-column list
// view. A derived fixture adds the popup, wired to a callback that stores choices in a shared
// record. Set-up clears that record, and tear-down undoes the process-wide profile, environment
// and simulated UI state, so that one test does not leak into the next.
std::vector<std::string> Lines(const CListBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString s;
    list.GetText(i, s);
    out.push_back(s.GetString());
  }
  return out;
}

CInputDict::SEntry Entry(const char* character, const char* name, const char* code) {
  CInputDict::SEntry e;
  e.m_strCharacter = character;
  e.m_strName = name;
  e.m_strCode = code;
  return e;
}

// The popup reports through a free function, which can carry no test state of its own, so what it
// receives lands in this global. owner shows whether m_pOwner was handed through unchanged.
struct Chosen {
  std::vector<std::string> texts;
  void* owner = nullptr;
};
Chosen g_chosen;
// Appends rather than overwrites, so a choice reported twice shows up as two texts.
void RecordChoice(CString text, void* owner) {
  g_chosen.texts.push_back(text.GetString());
  g_chosen.owner = owner;
}

// A folder of dictionary files, an application profile in it and a host window with a list box
// and a list view for the dictionary's own calls.
class Dict : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the profile is constructed, so that its file belongs to the temp folder and not
    // to the user's own settings.
    setenv("SUITE_PROFILE_DIR", folder.c_str(), 1);
    profile = new base::AppProfile("LemSoft", "RichDictTest");
    base::SetCurrentAppProfile(profile);
    // The session starts with one layout, Chinese. The keyboard test relies on this when it later
    // counts two.
    ui::test::SetKeyboardLayouts({(HKL)(uintptr_t)0x08040804});
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
    // LBS_SORT is why the expected lines below stand in sorted order and not in file order.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT, CRect(0, 0, 200, 200), &host, 100));
    ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 200, 400, 400), &host, 101));
    // Columns 0, 1 and 2 stand for character, name and code, the order in which Save writes the
    // fields of a row.
    for (int c = 0; c < 3; ++c) rows.InsertColumn(c, "c", LVCFMT_LEFT, 80);
    g_chosen = Chosen();
  }
  void TearDown() override {
    // The list box and the list view are children of the host, so their windows go with it, before
    // the simulated controls are reset.
    host.DestroyWindow();
    ui::test::ResetModal();
    ui::test::ResetControls();
    ui::test::ResetInput();
    // The current profile is cleared before the object is deleted; the other order would leave a
    // dangling pointer installed.
    base::SetCurrentAppProfile(nullptr);
    delete profile;
    unsetenv("SUITE_PROFILE_DIR");
  }
  std::string File(const char* name) const { return folder + "/" + name; }
  // The four-line file: two entries, a line of one field, a line starting with a tab.
  std::string FourLines() {
    const std::string path = File("诊断.txt");
    // The second line ends in a bare LF and the others in CRLF, so reading has to cope with both.
    // Tests that compare bytes also use the mix to tell an untouched file from one that Save has
    // rewritten.
    WriteFile(path, "BX\t白细胞\tD72.8\r\nGM\t感冒\nXX\r\n\t肺炎\tJ18\r\n");
    return path;
  }
  // Takes the way through a real file, so the entries pass the same parser as user data. An entry
  // without a character or a name would therefore be dropped, and a second call in one test
  // overwrites made.txt.
  CInputDict DictOf(std::vector<CInputDict::SEntry> entries) {
    std::string bytes;
    for (const auto& e : entries)
      bytes += std::string(e.m_strCharacter.GetString()) + "\t" + e.m_strName.GetString() + "\t" +
               e.m_strCode.GetString() + "\n";
    WriteFile(File("made.txt"), bytes);
    CInputDict dict;
    EXPECT_TRUE(dict.Load(File("made.txt").c_str()));
    return dict;
  }

  // Must stay declared before folder: members are initialised in declaration order, and folder
  // takes its value from temp.
  suitetest::TempFolder temp{"richdict"};
  std::string folder = temp.path();
  base::AppProfile* profile = nullptr;
  CWnd host;
  CListBox list;
  CListCtrl rows;
};

// ---- the file ----

TEST_F(Dict, FileKeepsLinesWithCodeAndNameInFileOrder) {
  CInputDict dict;
  ASSERT_TRUE(dict.Load(FourLines().c_str()));
  // Four lines give two entries: "XX" has no name and the last line starts with a tab, so it has
  // no character.
  ASSERT_EQ(2u, dict.GetEntries().size());
  EXPECT_EQ(CString("BX"), dict.GetEntries()[0].m_strCharacter);
  EXPECT_EQ(CString("白细胞"), dict.GetEntries()[0].m_strName);
  EXPECT_EQ(CString("D72.8"), dict.GetEntries()[0].m_strCode);
  EXPECT_EQ(CString("感冒"), dict.GetEntries()[1].m_strName);
  EXPECT_EQ(CString(""), dict.GetEntries()[1].m_strCode);

  // The default pattern: name, then the code in parentheses (empty when there is none).
  dict.Filter("*", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"白细胞(D72.8)", "感冒()"}));
}

TEST_F(Dict, LineFieldsTable) {
  struct Case {
    const char* line;
    bool entry;
    const char *character, *name, *code;
  } cases[] = {
      {"BX\t白细胞\tD72.8", true, "BX", "白细胞", "D72.8"},
      {"GM\t感冒", true, "GM", "感冒", ""},
      {"GM\t感冒\t", true, "GM", "感冒", ""},
      {"GM\t感冒\tJ11\t以后的文字", true, "GM", "感冒", "J11"},
      {"XX", false, "", "", ""},
      {"XX\t", false, "", "", ""},
      {"\t肺炎\tJ18", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case& c : cases) {
    CInputDict::SEntry e;
    // A line counts when both character and name are non-empty. The code may be missing, and a
    // fourth field is ignored. "XX" followed by a tab fails because its name is empty.
    ASSERT_EQ(c.entry, CInputDict::ParseLine(c.line, e) == TRUE) << c.line;
    if (!c.entry) continue;
    EXPECT_EQ(CString(c.character), e.m_strCharacter) << c.line;
    EXPECT_EQ(CString(c.name), e.m_strName) << c.line;
    EXPECT_EQ(CString(c.code), e.m_strCode) << c.line;
  }
}

TEST_F(Dict, SaveWritesEveryRowWithCrLfAndLoadsBack) {
  CInputDict dict;
  ASSERT_TRUE(dict.Load(FourLines().c_str()));
  dict.FillList(&rows);
  ASSERT_EQ(2, rows.GetItemCount());
  EXPECT_EQ(CString("白细胞"), rows.GetItemText(0, 1));
  // A row with empty fields is written as it stands.
  rows.InsertItem(2, "");
  ASSERT_TRUE(dict.Save(&rows));  // the file of the last load
  // Rows always get two tabs and CRLF, so the 感冒 line gains a trailing tab. "XX" and the 肺炎 line
  // are gone, because they never became entries and FillList had no rows for them.
  EXPECT_EQ(std::string("BX\t白细胞\tD72.8\r\nGM\t感冒\t\r\n\t\t\r\n"), ReadFile(File("诊断.txt")));

  CInputDict again;
  ASSERT_TRUE(again.Load(File("诊断.txt").c_str()));
  // The file has three lines now, but the one made of two tabs has neither character nor name and
  // is skipped on reading.
  ASSERT_EQ(2u, again.GetEntries().size());
  EXPECT_EQ(CString("感冒"), again.GetEntries()[1].m_strName);
}

TEST_F(Dict, FailedLoadKeepsEntriesAndPath) {
  CInputDict dict;
  EXPECT_FALSE(dict.Load());  // nothing loaded yet: no file to read
  ASSERT_TRUE(dict.Load(FourLines().c_str()));
  EXPECT_FALSE(dict.Load(File("absent.txt").c_str()));
  EXPECT_EQ(2u, dict.GetEntries().size());
  EXPECT_EQ(CString(File("诊断.txt").c_str()), dict.GetPath());
  // One line in place of two entries: a count of 1 afterwards shows both that the old path was
  // used and that Load replaces the entries instead of adding to them.
  WriteFile(File("诊断.txt"), "AB\t甲\r\n");
  ASSERT_TRUE(dict.Load());  // the kept path
  EXPECT_EQ(1u, dict.GetEntries().size());
  dict.Clear();
  EXPECT_TRUE(dict.GetEntries().empty());
}

TEST_F(Dict, SaveWritesOnlyTheFileItWasGiven) {
  // A dictionary that was never read has no file: the rows go nowhere.
  CInputDict dict;
  rows.InsertItem(0, "AB");
  rows.SetItemText(0, 1, "甲");
  EXPECT_FALSE(dict.Save(&rows));
  // Holds only while the profile has written nothing either, so no profile value may be set
  // earlier in this test.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // A file that cannot be created leaves the old one as it was.
  ASSERT_TRUE(dict.Load(FourLines().c_str()));
  // The target's folder does not exist, so the file cannot be opened. Save must report that and
  // not fall back to the path of the last load.
  EXPECT_FALSE(dict.Save(&rows, File("no-such-folder/x.txt").c_str()));
  EXPECT_EQ(std::string("BX\t白细胞\tD72.8\r\nGM\t感冒\nXX\r\n\t肺炎\tJ18\r\n"), ReadFile(File("诊断.txt")));
}

// ---- pattern and matching ----

TEST_F(Dict, PatternFillTable) {
  const CInputDict::SEntry e = Entry("BX", "白细胞", "D72.8");
  struct Case {
    const char* pattern;
    const char* line;
  } cases[] = {
      {"[NAME]([CODE])", "白细胞(D72.8)"},
      {"[CHARACTER] [NAME]", "BX 白细胞"},
      {"[NAME][NAME]-[CODE]", "白细胞白细胞-D72.8"},
      {"诊断：[NAME]", "诊断：白细胞"},
      {"[name] [CODE", "[name] [CODE"},
      {"", ""},
  };
  CInputDict dict;
  for (const Case& c : cases) {
    // Placeholders match exactly: "[name]" in small letters and the unclosed "[CODE" come out as
    // plain text, while a repeated "[NAME]" is filled both times.
    dict.SetFormat(c.pattern);
    EXPECT_EQ(CString(c.line), dict.FormatEntry(e)) << c.pattern;
  }
  // A value holding a placeholder is not replaced again.
  dict.SetFormat("[NAME]|[CODE]");
  // The name is the literal text "[CODE]". Replacing over the whole line once per placeholder
  // would turn it into "X|X"; the expected "[CODE]|X" needs filled-in values to be left out of the
  // search.
  EXPECT_EQ(CString("[CODE]|X"), dict.FormatEntry(Entry("A", "[CODE]", "X")));
}

TEST_F(Dict, FilterModesTable) {
  CInputDict dict =
      DictOf({Entry("BX", "白细胞", "D72.8"), Entry("BXY", "白血病", "C95"), Entry("abx", "腹部", "R10"),
              Entry("GM", "感冒", "J11"), Entry("gmx", "高血压", "I10")});
  // Listing the bare character field makes a line show directly which entry matched.
  dict.SetFormat("[CHARACTER]");
  struct Case {
    // Mode 0 compares with the start of the character field, mode 1 looks anywhere in it. "X"
    // starts none of the five codes, so mode 0 lists nothing, while mode 1 finds the four codes
    // containing an x and leaves out GM.
    int mode;
    const char* typed;
    std::vector<std::string> lines;  // in the sorted list's order
  } cases[] = {
      {0, "bx", {"BX", "BXY"}},
      {0, "BX", {"BX", "BXY"}},
      {0, "X", {}},
      {0, "ab", {"abx"}},  // left match ignores case both ways
      {0, "GMX", {"gmx"}},
      {0, "", {}},
      {1, "X", {"abx", "BX", "BXY", "gmx"}},
      {1, "x", {"abx", "BX", "BXY", "gmx"}},  // small letters in codes match
      {1, "bx", {"abx", "BX", "BXY"}},
      {1, "Q", {}},
      {0, "*", {"abx", "BX", "BXY", "GM", "gmx"}},
      {1, "*", {"abx", "BX", "BXY", "GM", "gmx"}},
  };
  for (const Case& c : cases) {
    dict.m_nMatchMode = c.mode;
    // Empty text lists nothing, whereas "*" lists all entries in either mode.
    dict.Filter(c.typed, &list);
    EXPECT_EQ(c.lines, Lines(list)) << c.mode << " " << c.typed;
    // A filter that finds something selects the first line, so that Space or Enter can choose at
    // once. With no lines the selection is -1.
    EXPECT_EQ(c.lines.empty() ? -1 : 0, list.GetCurSel()) << c.typed;
  }
}

TEST_F(Dict, EntryLimitTakesTheFirstMatchesInFileOrder) {
  std::vector<CInputDict::SEntry> entries;
  // Descending names make file order the reverse of list order. With a limit of 5, "b" takes l, k,
  // j, i and h from the file, which the list box then sorts to h through l. A limit applied after
  // sorting would give a through e.
  const char* names[] = {"l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"};
  for (const char* n : names) entries.push_back(Entry("BX", n, ""));
  // Does not match "b" but is counted by "*", hence 12 + 1 = 13 there.
  entries.push_back(Entry("QQ", "z", ""));
  CInputDict dict = DictOf(entries);
  dict.SetFormat("[NAME]");
  dict.m_nEntryCount = 5;
  dict.Filter("b", &list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"h", "i", "j", "k", "l"}));
  // "*" counts nothing: every entry, beyond the limit.
  dict.Filter("*", &list);
  EXPECT_EQ(13, list.GetCount());
  // Zero means no limit: all 12 matches are listed.
  dict.m_nEntryCount = 0;
  dict.Filter("bx", &list);
  EXPECT_EQ(12, list.GetCount());
}

// ---- the popup ----

class Popup : public Dict {
 protected:
  // The base set-up has to come first because the popup needs the host window.
  void SetUp() override {
    Dict::SetUp();
    dlg = new CDlgInputDict(&host);
    ASSERT_TRUE(dlg->Create(CDlgInputDict::IDD, &host));
    dlg->m_pOwner = &host;
    dlg->m_pfnSelect = RecordChoice;
    dlg->SetIMEMode(2);
    // Stores the path without reading the file. That happens on the first show, so a test can
    // still rewrite the file or set another path before calling Show().
    dlg->SetDictPath(FourLines().c_str());
  }
  // The popup's window goes before its object, and both go before the base tear-down destroys the
  // host that is their parent.
  void TearDown() override {
    if (dlg->m_hWnd) dlg->DestroyWindow();
    delete dlg;
    Dict::TearDown();
  }
  void Show() {
    dlg->ShowWindow(SW_SHOW);
    // Handles messages posted by the show before a test starts typing.
    ui::test::PumpMessages();
  }
  CDlgInputDict* dlg = nullptr;
};

TEST_F(Popup, TemplateAndProfileDefaults) {
  CString caption;
  dlg->GetWindowText(caption);
  EXPECT_EQ(CString("输入字典"), caption);
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_NE(nullptr, dlg->GetDlgItem(CDlgInputDict::IDC_SETTING));
  EXPECT_TRUE(dlg->GetList().GetStyle() & LBS_SORT);
  // With nothing stored in the profile the built-in values apply: height 18, no entry limit and
  // matching from the left.
  EXPECT_EQ(18, dlg->GetFontSize());
  EXPECT_EQ(CString("[NAME]([CODE])"), dlg->GetDict().GetFormat());
  EXPECT_EQ(0, dlg->GetDict().m_nEntryCount);
  EXPECT_EQ(0, dlg->GetDict().m_nMatchMode);
  EXPECT_FALSE(dlg->IsLoaded());  // read when first shown
}

TEST_F(Popup, ProfileSettingsReachTheDictionary) {
  profile->WriteProfileInt("DlgInputDict", "FontSize", 24);
  profile->WriteProfileString("DlgInputDict", "LstContent", "[CHARACTER]:[NAME]");
  profile->WriteProfileInt("DlgInputDict", "EntryCount", 3);
  // Despite its name the key holds the match mode itself: 1 gives mode 1, matching anywhere, and
  // not matching from the left.
  profile->WriteProfileInt("DlgInputDict", "RadioLeft", 1);
  // The fixture's popup was created before these values were written, so a second one is needed to
  // pick them up.
  CDlgInputDict other;
  ASSERT_TRUE(other.Create(CDlgInputDict::IDD, &host));
  EXPECT_EQ(24, other.GetFontSize());
  EXPECT_EQ(CString("[CHARACTER]:[NAME]"), other.GetDict().GetFormat());
  EXPECT_EQ(3, other.GetDict().m_nEntryCount);
  EXPECT_EQ(1, other.GetDict().m_nMatchMode);
  LOGFONT lf{};
  ASSERT_NE(nullptr, other.GetList().GetFont());
  other.GetList().GetFont()->GetLogFont(&lf);
  // The profile number is used as it is for the font height, with a positive sign.
  EXPECT_EQ(24, lf.lfHeight);
  EXPECT_EQ(GB2312_CHARSET, lf.lfCharSet);
  other.DestroyWindow();
}

TEST_F(Popup, TypingFiltersAndSpaceChooses) {
  Show();
  ASSERT_TRUE(dlg->IsLoaded());
  EXPECT_EQ(CWnd::GetFocus(), &dlg->GetEdit());
  // A small b finds "BX", since matching ignores case.
  ui::test::Type("b");
  EXPECT_EQ(Lines(dlg->GetList()), (std::vector<std::string>{"白细胞(D72.8)"}));
  // A trailing space does not filter again: the line stays and the space chooses it.
  ui::test::KeyPress(VK_SPACE);
  // One press of the space bar arrives as a key and as a character. Together they must give a
  // single choice, which the one-element list below checks.
  ui::test::Char(' ');
  EXPECT_EQ(g_chosen.texts, (std::vector<std::string>{"白细胞(D72.8)"}));
  EXPECT_EQ(&host, g_chosen.owner);
  EXPECT_FALSE(dlg->IsWindowVisible());
  // Choosing hides the popup but leaves its list filled; the clearing belongs to the next show.
  EXPECT_EQ(1, dlg->GetList().GetCount());

  // Showing again empties the edit and the list.
  Show();
  CString text;
  dlg->GetEdit().GetWindowText(text);
  EXPECT_EQ(CString(""), text);
  EXPECT_EQ(0, dlg->GetList().GetCount());
}

TEST_F(Popup, DownMovesIntoTheListAndEnterChooses) {
  // Works because the popup has not been shown yet, so this content is what the first read finds.
  WriteFile(File("诊断.txt"), "GA\t感冒甲\r\nGB\t感冒乙\r\nGC\t感冒丙\r\n");
  dlg->GetDict().SetFormat("[CHARACTER]");
  Show();
  ui::test::Type("g");
  ASSERT_EQ(3, dlg->GetList().GetCount());
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(CWnd::GetFocus(), &dlg->GetList());
  EXPECT_EQ(1, dlg->GetList().GetCurSel());
  ui::test::KeyPress(VK_RETURN);
  EXPECT_EQ(g_chosen.texts, (std::vector<std::string>{"GB"}));
  EXPECT_FALSE(dlg->IsWindowVisible());
}

TEST_F(Popup, ListLinesAreEditedInPlace) {
  WriteFile(File("诊断.txt"), "GA\t感冒甲\r\nGB\t感冒乙\r\n");
  dlg->GetDict().SetFormat("[CHARACTER]");
  Show();
  ui::test::Type("g");
  ui::test::KeyPress(VK_DOWN);
  // Stops the test here if the focus is elsewhere, because the simulated keys go to the focused
  // window.
  ASSERT_EQ(CWnd::GetFocus(), &dlg->GetList());
  ui::test::KeyPress(VK_INSERT);
  ASSERT_NE(dlg->GetList().GetEditField(), nullptr) << "Insert opens the line's edit field";
  EXPECT_EQ(1, dlg->GetList().GetEditIndex());
  // With the edit field open, Escape closes the field and must not count as a key of the list.
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_EQ(dlg->GetList().GetEditField(), nullptr);
  EXPECT_TRUE(g_chosen.texts.empty()) << "keys of the edit field choose nothing";
}

TEST_F(Popup, EscClosesWithoutChoiceAndEmptyListChoosesNothing) {
  Show();
  ui::test::Type("zz");
  EXPECT_EQ(0, dlg->GetList().GetCount());
  ui::test::KeyPress(VK_RETURN);  // no line: the popup stays
  EXPECT_TRUE(dlg->IsWindowVisible());
  // Two backspaces remove "zz", so the "g" that follows is filtered on its own and finds GM.
  ui::test::Type("\b\b");
  ui::test::Type("g");
  EXPECT_EQ(1, dlg->GetList().GetCount());
  ui::test::Type("\b");  // emptying the edit empties the list
  EXPECT_EQ(0, dlg->GetList().GetCount());
  ui::test::Type("g");
  // A line is listed at this point, so the empty record shows that Escape drops it instead of
  // choosing it.
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_TRUE(g_chosen.texts.empty());
}

TEST_F(Popup, FailedReadIsTriedAgainAndLaterPathsAreNotRead) {
  dlg->SetDictPath(File("later.txt").c_str());
  Show();
  // A failed read leaves the popup unloaded, which is what makes the next show try again.
  EXPECT_FALSE(dlg->IsLoaded());
  dlg->ShowWindow(SW_HIDE);
  WriteFile(File("later.txt"), "LT\t后来\r\n");
  Show();
  EXPECT_TRUE(dlg->IsLoaded());
  dlg->SetDictPath(FourLines().c_str());  // once read, the dictionary stays
  // Hidden first so that the following Show() is a fresh one. Had the new path been read, "*"
  // would list two lines and not just 后来.
  dlg->ShowWindow(SW_HIDE);
  Show();
  ui::test::Type("*");
  EXPECT_EQ(Lines(dlg->GetList()), (std::vector<std::string>{"后来()"}));
}

TEST_F(Popup, KeyboardModesGiveTheUserLayoutBack) {
  // Remembered before the first show, since giving the edit the focus switches the layout.
  const HKL chinese = GetKeyboardLayout(0);
  Show();  // mode 2: the edit takes the focus on the English layout
  char name[KL_NAMELENGTH] = {0};
  GetKeyboardLayoutName(name);
  EXPECT_STREQ("00000409", name);
  host.SetFocus();
  EXPECT_EQ(chinese, GetKeyboardLayout(0));
  // The layout from set-up plus the English one. The English layout stays loaded when the focus
  // leaves; only the active layout changes back.
  EXPECT_EQ(2u, GetKeyboardLayoutList(0, nullptr));  // nothing unloaded
  // A second round shows that the switch and the restore work again on later focus changes.
  dlg->GetEdit().SetFocus();
  GetKeyboardLayoutName(name);
  EXPECT_STREQ("00000409", name);
  host.SetFocus();
  EXPECT_EQ(chinese, GetKeyboardLayout(0));

  // Mode 0 leaves the keyboard alone.
  dlg->SetIMEMode(0);
  dlg->GetEdit().SetFocus();
  EXPECT_EQ(chinese, GetKeyboardLayout(0));
}

TEST_F(Popup, TextItemMakesItsPopupUnderTheMainWindowAndTakesTheChoice) {
  // The popup is expected to become a child of this window. The pointer is process-wide and the
  // host dies with the fixture, so the test clears it at the end.
  ui::SetMainWnd(&host);
  CMyRichEditCtrl item;
  ASSERT_TRUE(item.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 200, 60), &host, 9201));
  item.SetDictFile((folder + "/none.txt").c_str());
  EXPECT_EQ(item.m_pDictDlg, nullptr) << "no popup for a file that cannot be read";

  // The fixture's set-up has already written this file, so it can be read here.
  item.SetDictFile(File("诊断.txt").c_str());
  CDlgInputDict* popup = item.m_pDictDlg;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->m_pOwner, &item);
  EXPECT_EQ(popup->GetParent(), &host);
  EXPECT_FALSE(popup->CWnd::IsWindowVisible());
  item.SetDictFile(File("诊断.txt").c_str());
  EXPECT_EQ(item.m_pDictDlg, popup) << "one popup per item";

  item.ShowDictDlg(TRUE);
  EXPECT_TRUE(popup->CWnd::IsWindowVisible());
  // The keys reach the popup's edit, not the item. "gm" finds GM, and Space puts its line into the
  // item as text.
  ui::test::Type("gm");
  ui::test::KeyPress(VK_SPACE);
  CString text;
  item.GetWindowText(text, FALSE);
  EXPECT_STREQ(text.GetString(), "感冒()");

  // Saved beforehand because destroying the item clears m_pDictDlg, after which the handle could
  // not be asked for.
  const HWND popupWnd = popup->m_hWnd;
  item.DestroyWindow();
  EXPECT_EQ(item.m_pDictDlg, nullptr);
  EXPECT_FALSE(IsWindow(popupWnd)) << "the popup goes with its item";
  ui::SetMainWnd(nullptr);
}

TEST_F(Popup, SelectTextWithoutCallbackDoesNothing) {
  dlg->m_pfnSelect = nullptr;
  // The result is 0 with and without a callback, so it does not tell whether the text was
  // delivered; the record does.
  EXPECT_EQ(0, dlg->SelectText("甲"));
  dlg->m_pfnSelect = RecordChoice;
  EXPECT_EQ(0, dlg->SelectText("甲"));
  EXPECT_EQ(g_chosen.texts, (std::vector<std::string>{"甲"}));
}

// ---- the settings dialog ----

TEST_F(Popup, SettingsShowTheDictionary) {
  Show();
  CString fontSize, entryCount, content;
  int columns = 0, rowsShown = 0;
  UINT exStyle = 0;
  // The script must be registered before OnSetting, which runs the dialog modally and returns only
  // once it has closed. The locals carry what the script saw out to the checks below.
  ui::test::ScriptDialog([&](CDialog& d) {
    CDlgDictSetting& s = static_cast<CDlgDictSetting&>(d);
    d.GetDlgItemText(CDlgDictSetting::IDC_FONTSIZE, fontSize);
    d.GetDlgItemText(CDlgDictSetting::IDC_ENTRYCOUNT, entryCount);
    d.GetDlgItemText(CDlgDictSetting::IDC_CONTENT, content);
    rowsShown = s.GetList().GetItemCount();
    // Counts columns by asking for widths until one is 0, which is the answer for a column that
    // does not exist.
    for (columns = 0; s.GetList().GetColumnWidth(columns) > 0;) ++columns;
    exStyle = s.GetList().GetExtendedStyle();
    EXPECT_EQ(1u, d.IsDlgButtonChecked(CDlgDictSetting::IDC_RADIO_LEFT));
    // Clicking a row copies it into the edit fields; the item field shows its zero-based index,
    // "1" for the second row.
    s.OnClickList(1);
    CString item, name;
    d.GetDlgItemText(CDlgDictSetting::IDC_ITEM, item);
    d.GetDlgItemText(CDlgDictSetting::IDC_NAME, name);
    EXPECT_EQ(CString("1"), item);
    EXPECT_EQ(CString("感冒"), name);
  });
  dlg->OnSetting();  // cancelled: nothing changes
  EXPECT_EQ(CString("18"), fontSize);
  EXPECT_EQ(CString("0"), entryCount);
  EXPECT_EQ(CString("[NAME]([CODE])"), content);
  EXPECT_EQ(2, rowsShown);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(UINT(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT),
            exStyle & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
  ASSERT_EQ(1u, ui::test::ShownModalDialogs().size());
  EXPECT_EQ(CString("列表显示设置"), ui::test::ShownModalDialogs()[0].caption);
  // Getting the fallback back shows that the key was never written by the cancelled dialog.
  EXPECT_EQ(CString("absent"), profile->GetProfileString("DlgInputDict", "FontSize", "absent"));
}

TEST_F(Popup, SavedRowsReachTheOpenPopupAndTheFile) {
  Show();
  // In the initial mode no code starts with x, so the list is empty. The text stays in the edit
  // and is filtered again after the dialog closes.
  ui::test::Type("x");
  EXPECT_EQ(0, dlg->GetList().GetCount());
  ui::test::ScriptDialog([&](CDialog& d) {
    CDlgDictSetting& s = static_cast<CDlgDictSetting&>(d);
    s.OnClickList(0);
    // OnAdd goes by the selected row: with row 0 selected, the new one becomes row 1, between BX
    // and GM in the file.
    s.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    d.SetDlgItemText(CDlgDictSetting::IDC_CHARACTER, "xb");
    d.SetDlgItemText(CDlgDictSetting::IDC_NAME, "血小板");
    d.SetDlgItemText(CDlgDictSetting::IDC_CODE, "D69");
    s.OnAdd();  // after the selected row
    d.SetDlgItemText(CDlgDictSetting::IDC_FONTSIZE, "24");
    d.SetDlgItemText(CDlgDictSetting::IDC_ENTRYCOUNT, "5");
    d.SetDlgItemText(CDlgDictSetting::IDC_CONTENT, "[NAME]/[CHARACTER]");
    d.CheckRadioButton(CDlgDictSetting::IDC_RADIO_LEFT, CDlgDictSetting::IDC_RADIO_FUZZY,
                       CDlgDictSetting::IDC_RADIO_FUZZY);
    // OK is what stores the rows and settings; until then the edits live in the dialog.
    d.SendMessage(WM_COMMAND, IDOK, 0);
  });
  dlg->OnSetting();
  EXPECT_EQ(std::string("BX\t白细胞\tD72.8\r\nxb\t血小板\tD69\r\nGM\t感冒\t\r\n"),
            ReadFile(File("诊断.txt")));
  // The open popup lists the new row through the new pattern, in fuzzy mode.
  EXPECT_EQ(Lines(dlg->GetList()), (std::vector<std::string>{"白细胞/BX", "血小板/xb"}));
  EXPECT_EQ(24, dlg->GetFontSize());
  EXPECT_EQ(24u, profile->GetProfileInt("DlgInputDict", "FontSize", 0));
  EXPECT_EQ(CString("[NAME]/[CHARACTER]"), profile->GetProfileString("DlgInputDict", "LstContent"));
  EXPECT_EQ(5u, profile->GetProfileInt("DlgInputDict", "EntryCount", 0));
  EXPECT_EQ(1u, profile->GetProfileInt("DlgInputDict", "RadioLeft", 0));
  LOGFONT lf{};
  dlg->GetEdit().GetFont()->GetLogFont(&lf);
  // The new height reaches the controls of the popup that is already open.
  EXPECT_EQ(24, lf.lfHeight);
}

TEST_F(Popup, DeclinedDeleteLeavesTheFileAlone) {
  Show();
  // The bytes still contain the bare LF and the two lines that are not entries. Any save would
  // have normalised them, so equality shows that no write took place.
  const std::string before = ReadFile(File("诊断.txt"));
  ui::test::AnswerMessageBox(IDNO);
  ui::test::ScriptDialog([&](CDialog& d) {
    CDlgDictSetting& s = static_cast<CDlgDictSetting&>(d);
    s.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    s.OnDelete();
    EXPECT_FALSE(s.m_bModified);
    EXPECT_EQ(2, s.GetList().GetItemCount());
    d.SetDlgItemText(CDlgDictSetting::IDC_FONTSIZE, "x");  // not a size: the font stays
    d.SendMessage(WM_COMMAND, IDOK, 0);
  });
  dlg->OnSetting();
  ASSERT_EQ(1u, ui::test::ShownMessageBoxes().size());
  EXPECT_EQ(CString("是否确认删除此条目"), ui::test::ShownMessageBoxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), ui::test::ShownMessageBoxes()[0].type);
  EXPECT_EQ(before, ReadFile(File("诊断.txt")));
  EXPECT_EQ(18, dlg->GetFontSize());
  // The fallback is 0, so 18 shows that OK did write the profile, with the old size in place of
  // the "x".
  EXPECT_EQ(18u, profile->GetProfileInt("DlgInputDict", "FontSize", 0));

  // A confirmed delete rewrites the file without the row.
  ui::test::AnswerMessageBox(IDYES);
  ui::test::ScriptDialog([&](CDialog& d) {
    CDlgDictSetting& s = static_cast<CDlgDictSetting&>(d);
    s.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    s.OnDelete();
    d.SendMessage(WM_COMMAND, IDOK, 0);
  });
  dlg->OnSetting();
  // The two lines that never were entries disappear along with the deleted row, because the file
  // is written anew from the rows.
  EXPECT_EQ(std::string("GM\t感冒\t\r\n"), ReadFile(File("诊断.txt")));
  EXPECT_EQ(1u, dlg->GetDict().GetEntries().size());
}

TEST_F(Popup, UnwritableFileIsReportedAndTheRowsStayInUse) {
  // A file never read, and no file at all (the canvas gives none for an item name that would
  // leave the template's folder): "保存" writes nowhere, says so, and the rows stay in use.
  for (const std::string& path : {File("absent.txt"), std::string()}) {
    CDlgInputDict popup(&host);
    ASSERT_TRUE(popup.Create(CDlgInputDict::IDD, &host));
    popup.SetDictPath(path.c_str());
    popup.ShowWindow(SW_SHOW);
    EXPECT_FALSE(popup.IsLoaded());
    // Answers the message box that reports the failed save; it has to be queued before the box
    // opens.
    ui::test::AnswerMessageBox(IDOK);
    ui::test::ScriptDialog([&](CDialog& d) {
      CDlgDictSetting& s = static_cast<CDlgDictSetting&>(d);
      d.SetDlgItemText(CDlgDictSetting::IDC_CHARACTER, "AB");
      d.SetDlgItemText(CDlgDictSetting::IDC_NAME, "甲");
      s.OnAdd();
      d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    // The record of shown boxes keeps growing over both rounds, so the check compares with the
    // count taken just before.
    const size_t boxes = ui::test::ShownMessageBoxes().size();
    popup.OnSetting();
    EXPECT_EQ(boxes + 1, ui::test::ShownMessageBoxes().size()) << path;
    EXPECT_FALSE(std::filesystem::exists(File("absent.txt")));
    // The added row reaches the dictionary in memory even though saving it failed.
    ASSERT_EQ(1u, popup.GetDict().GetEntries().size()) << path;
    EXPECT_EQ(CString("甲"), popup.GetDict().GetEntries()[0].m_strName);
    popup.DestroyWindow();
  }
  // Nothing but the profile and the fixture's own dictionary is in the folder.
  for (const auto& f : std::filesystem::recursive_directory_iterator(folder)) {
    // Skips folders and the fixture's file; what remains must be the profile's .ini.
    if (!f.is_regular_file() || f.path().string() == File("诊断.txt")) continue;
    EXPECT_EQ(".ini", f.path().extension().string()) << f.path();
  }
}

}  // namespace
