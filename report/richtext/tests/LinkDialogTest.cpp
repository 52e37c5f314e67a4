// The link option dialog, the multi-select dialog and its tree, the editable list box, the
// first-letter table, and the item's commands that use the dialogs.
#include "RichItemTestSupport.h"

#include <richtext/DlgAddMeasure.h>
#include <richtext/DlgLinkOption.h>
#include <richtext/DlgMultiSelect.h>
#include <richtext/EditListBox.h>
#include <richtext/LinkComboBox.h>
#include <richtext/MyTreeCtrl.h>
#include <richtext/PinyinFirstLetter.h>

#include <controls/ControlsTest.h>

using richtest::RichItem;

namespace {

// Drives the dialogs and controls as a user would, with simulated keys, mouse moves and WM_COMMAND
// messages, then checks list contents, selections and the values handed back. A modal dialog
// blocks its caller, so a test first registers a script with ScriptDialog and then opens the
// dialog; the script runs inside it and has to end it with OK or Cancel. Results that live in a
// dialog's windows are copied out by the script, while the dialog's members are read after
// DoModal. Text positions and tip limits count bytes, and a Chinese character takes two.
std::vector<std::string> Items(CListBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString s;
    list.GetText(i, s);
    out.push_back(s.GetString());
  }
  return out;
}

// Copies into a vector so that one comparison checks the count, the order and the texts together.
std::vector<std::string> Options(const CStringArray& arr) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) out.push_back(arr[i].GetString());
  return out;
}

// Sends the command straight to the dialog, so its handler has finished when this returns. An id
// without a control still goes out, with a zero window handle.
void Click(CDialog& d, UINT id) {
  CWnd* button = d.GetDlgItem(static_cast<int>(id));
  d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
}

// Runs the multi-select dialog's fill timer.
void FireFillTimer() {
  // Moving the clock makes the timer due, and pumping the messages lets it run. The fixture must
  // hold a ScopedTestClock.
  base::TestClock::Advance(CDlgMultiSelect::kFillDelay);
  ui::test::PumpMessages();
}

}  // namespace

// ---- first letters ----

TEST(PinyinFirstLetter, LettersComeFromTheRangesAndTheTable) {
  // 45216 is 0xB0A0, one below the first range, and 0xD7FA is one past the last, so these two pin
  // both ends. The table starts at 0xD8A1 with one row per lead byte: 0xDB is the fourth row. Rows
  // 29 and 30 count from zero, as 0xF5 - 0xD8 = 29.
  CPinyinFirstLetter table;
  struct Case {
    unsigned code;
    char letter;
  } cases[] = {
      {0xB0A1, 'A'}, {0xD7F9, 'Z'}, {0xD8A1, 'C'}, {0xA1A1, 0},
      {50897, 'P'},                                                // inside both P and Q: P is tried first
      {50906, 'Q'},  {45216, 0},    {0xD7FA, 0},   {0xDBFE, 'N'},  // last letter of the fourth row
      {0xF5A1, 'C'}, {0xF6FE, 'S'},                                // rows 29 and 30
      {0xF8A1, 0},                                                 // above the table
      {0xD840, 'J'},  // an extension code takes the letter of its low seven bits (0xD8C0)
  };
  for (const Case& c : cases) {
    // Names the failing case by its code in decimal, so 0xB0A1 shows as 45217.
    SCOPED_TRACE(c.code);
    // The code is split into lead and trail byte: 0xB0A1 goes in as 0xB0 and 0xA1.
    EXPECT_EQ(table.GetFirstLetter(static_cast<unsigned char>(c.code >> 8),
                                   static_cast<unsigned char>(c.code & 0xFF)),
              c.letter);
  }
}

TEST(PinyinFirstLetter, InitialsKeepSingleBytesInCapitalsAndBlankWhatHasNoInitial) {
  CPinyinFirstLetter table;
  // Four characters in seven bytes give four letters; B is a single byte and passes through.
  EXPECT_STREQ(table.GetInitials("肝脏B超").GetString(), "GZBC");
  // The full-width colon has no initial and becomes one blank for its two bytes, while a and b are
  // raised to capitals.
  EXPECT_STREQ(table.GetInitials("ab：心").GetString(), "AB X");
  // A lead byte cut off at the end stands as a blank.
  EXPECT_STREQ(table.GetInitials(CString("a\xB0", 2)).GetString(), "A ");
}

// ---- the tree ----

TEST(MyTreeCtrl, TipTextsAreCutByBytesAndLines) {
  // Builds twelve numbered lines with eleven line breaks; the last line has none, so the text does
  // not end in an empty line.
  CString twelve;
  for (int i = 1; i <= 12; ++i) {
    CString line;
    line.Format("%d%s", i, i < 12 ? "\n" : "");
    twelve += line;
  }
  // The line limit counts breaks, not lines: with 10, eleven lines pass and the mark stands in for
  // the rest.
  EXPECT_STREQ(CMyTreeCtrl::MakeTipText(twelve, 1600, 10).GetString(),
               "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n... ...");
  // Eleven lines fit.
  const CString eleven = twelve.Left(twelve.ReverseFind('\n'));
  EXPECT_STREQ(CMyTreeCtrl::MakeTipText(eleven, 1600, 10).GetString(), eleven.GetString());
  // Zero switches a limit off, for bytes and lines alike.
  EXPECT_STREQ(CMyTreeCtrl::MakeTipText(twelve, 0, 0).GetString(), twelve.GetString());
  // A cut by bytes adds no mark.
  EXPECT_STREQ(CMyTreeCtrl::MakeTipText("abcdef", 4, 10).GetString(), "abcd");
}

class TreeTest : public RichItem {
 protected:
  void SetUp() override {
    // The base comes first because the tree is created as a child of host.
    RichItem::SetUp();
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_CHECKBOXES | TVS_SHOWSELALWAYS,
                            CRect(320, 10, 560, 300), &host, 1028));
    // The initials of these items are GZ, DN, GNZ and Z1; the search tests below depend on them
    // and on this order.
    for (const char* text : {"肝脏", "胆囊", "肝囊肿", "Z1"}) items.push_back(tree.InsertItem(text));
    // Simulated keys go to the focused window, so without this the tree would not see them.
    tree.SetFocus();
  }
  void TearDown() override {
    // The child window goes before the base tears down its parent.
    tree.DestroyWindow();
    RichItem::TearDown();
  }
  CString Selected() const {
    const HTREEITEM sel = tree.GetSelectedItem();
    return sel ? tree.GetItemText(sel) : CString("(none)");
  }
  CMyTreeCtrl tree;
  std::vector<HTREEITEM> items;
};

TEST_F(TreeTest, TypingInitialsSelectsTheItemAndAnUnmatchedLetterStartsOver) {
  // The steps share one tree, so each starts from the selection and search text the step before
  // left behind. Do not reorder them or run one alone.
  struct Step {
    UINT key;
    const char* selected;
    const char* search;
  } steps[] = {
      {'G', "肝脏", "G"},
      {'N', "肝囊肿", "GN"},  // GZ does not hold GN: the search goes on from the selection
      {'Z', "肝囊肿", "GNZ"},
      {'D', "胆囊", "D"},     // nothing holds GNZD: D alone, after the selection first
      {VK_LEFT, "胆囊", ""},  // removes the D; the tree moves on as usual
      {'1', "Z1", "1"},
      {'X', "Z1", ""},  // no item has an X: the search text is dropped
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.search);
    // The expected rows show that the letters may match anywhere in the initials, not just at the
    // start: 1 finds Z1.
    ui::test::KeyDown(s.key);
    ui::test::KeyUp(s.key);
    EXPECT_STREQ(Selected().GetString(), s.selected);
    EXPECT_STREQ(tree.GetSearchText().GetString(), s.search);
  }
  // The search text is empty again after the X, so G starts a new search. Escape then has both a
  // selection and a search text to clear.
  ui::test::KeyDown('G');
  ui::test::KeyDown(VK_ESCAPE);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_TRUE(tree.GetSearchText().IsEmpty());
}

TEST_F(TreeTest, SearchOrderGoesIntoChildrenFirst) {
  // The child's initials are GYY, and its parent is never expanded, so finding it shows that the
  // search does not depend on what is visible.
  const HTREEITEM child = tree.InsertItem("肝右叶", items[1]);
  EXPECT_EQ(tree.GetSearchNext(items[0]), items[1]);
  EXPECT_EQ(tree.GetSearchNext(items[1]), child);
  // The walk itself ends at the last item with null; going round to the root is left to the search
  // that uses it.
  EXPECT_EQ(tree.GetSearchNext(items[3]), nullptr);
  // The selection starts behind 胆囊 in search order, so GY can be reached only by running past the
  // end and on from the root.
  tree.SelectItem(items[2]);
  ui::test::KeyDown('G');
  ui::test::KeyDown('Y');
  // Found in the collapsed child of 胆囊.
  EXPECT_EQ(tree.GetSelectedItem(), child);
}

TEST_F(TreeTest, TheTooltipShowsTheItemUnderTheMouseWithinTheLimits) {
  // One a and eleven b make twelve lines, one more than the tip shows. Ten b and the mark remain.
  CString text = "a";
  for (int i = 0; i < 11; ++i) text += "\nb";
  tree.SetItemText(items[1], text);
  // The tooltip does not exist until the mouse first moves over an item.
  EXPECT_EQ(tree.GetToolTip(), nullptr);
  CRect rc;
  // TRUE asks for the rectangle of the text alone, so its centre lies on the label and not beside
  // it.
  ASSERT_TRUE(tree.GetItemRect(items[1], &rc, TRUE));
  ui::test::MouseMove(tree.m_hWnd, rc.CenterPoint());
  ASSERT_NE(tree.GetToolTip(), nullptr);
  CString tip;
  // The text is asked for with the tree itself as the tool: one tool serves the items, and its
  // text changes with the item under the mouse.
  tree.GetToolTip()->GetText(tip, &tree);
  EXPECT_STREQ(tip.GetString(), "a\nb\nb\nb\nb\nb\nb\nb\nb\nb\nb\n... ...");
  // The delay is in milliseconds, so a tip stays up for 30 seconds.
  EXPECT_EQ(tree.GetToolTip()->GetDelayTime(TTDT_AUTOPOP), 30000);
  ASSERT_TRUE(tree.GetItemRect(items[0], &rc, TRUE));
  // Moving on to a second item has to replace the long text, not keep it or append to it.
  ui::test::MouseMove(tree.m_hWnd, rc.CenterPoint());
  tree.GetToolTip()->GetText(tip, &tree);
  EXPECT_STREQ(tip.GetString(), "肝脏");
}

TEST_F(TreeTest, DraggingShowsTheDragImageUntilTheButtonIsReleased) {
  CRect rc;
  ASSERT_TRUE(tree.GetItemRect(items[2], &rc, TRUE));
  const CPoint start = rc.CenterPoint();
  ui::test::MouseDown(tree.m_hWnd, start);
  // The first move has to go beyond the system's drag distance to start a drag; the second one
  // happens while the drag is running.
  ui::test::MouseMove(tree.m_hWnd, CPoint(start.x + 10, start.y + 10));
  ui::test::MouseMove(tree.m_hWnd, CPoint(start.x + 20, start.y + 30));
  EXPECT_TRUE(tree.IsDragging());
  // Starting the drag also selects the item that is dragged.
  EXPECT_EQ(tree.GetSelectedItem(), items[2]);
  EXPECT_TRUE(ui::test::DragImage().dragging);
  // The release has to end both the tree's own drag state and the drag image, which are checked
  // separately.
  ui::test::MouseUp(tree.m_hWnd, CPoint(start.x + 20, start.y + 30));
  EXPECT_FALSE(tree.IsDragging());
  EXPECT_FALSE(ui::test::DragImage().dragging);
  // The drop moved nothing.
  EXPECT_STREQ(tree.GetItemText(tree.GetRootItem()).GetString(), "肝脏");
}

TEST_F(TreeTest, ARightDoubleClickShowsTheItemText) {
  CRect rc;
  ASSERT_TRUE(tree.GetItemRect(items[1], &rc, TRUE));
  ui::test::DoubleClick(tree.m_hWnd, rc.CenterPoint(), ui::test::kRight);
  // Stops the test if no box came up, as the next line reads the first entry.
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  EXPECT_STREQ(ui::test::ShownMessageBoxes()[0].text.GetString(), "胆囊");
}

TEST_F(TreeTest, ItemsTakeTheirDataColourAndTheSelectedMatchIsRed) {
  // The item data is the text colour itself, so data stored here for another purpose would show up
  // as a colour.
  tree.SetItemData(items[1], RGB(0, 0, 255));
  // G and N select 肝囊肿 and leave GN as the search text; both are needed for the red label.
  ui::test::KeyDown('G');
  ui::test::KeyDown('N');
  ASSERT_EQ(tree.GetSelectedItem(), items[2]);
  CRect client;
  tree.GetClientRect(&client);
  HDC screen = ::GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen and not from the memory context, whose initial bitmap is monochrome and
  // would give a bitmap without colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.Width(), client.Height());
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Has the tree paint into the bitmap, so the pixels do not depend on what covers the window on
  // the screen.
  tree.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // Pixels of a colour on an item's label.
  auto count = [&](HTREEITEM item, COLORREF colour) {
    CRect rc;
    int n = 0;
    // An item without a rectangle gives -1, which fails the checks for zero as well as those for
    // more than zero; returning 0 would let the former pass unnoticed.
    if (!tree.GetItemRect(item, &rc, TRUE)) return -1;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += GetPixel(dc, x, y) == colour;
    return n;
  };
  EXPECT_GT(count(items[1], RGB(0, 0, 255)), 0);
  EXPECT_EQ(count(items[0], RGB(0, 0, 255)), 0);
  EXPECT_GT(count(items[2], RGB(255, 0, 0)), 0);
  EXPECT_EQ(count(items[0], RGB(255, 0, 0)), 0);
  // Without a search text nothing is red.
  ui::test::KeyDown(VK_DOWN);
  // The arrow key dropped the search text but also moved the selection. Selecting the item again
  // leaves the search text as the one difference from the first painting.
  tree.SelectItem(items[2]);
  // Paints over the same bitmap, so red left from the first pass would be counted too.
  tree.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  EXPECT_EQ(count(items[2], RGB(255, 0, 0)), 0);
  // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// ---- the multi-select dialog ----

class MultiSelect : public RichItem {
 protected:
  // Holds the clock for the whole test, as the fill timer runs on it and FireFillTimer moves it.
  base::ScopedTestClock clock;
  // Runs the dialog on the value and options; the script sees it after the fill.
  INT_PTR Run(CDlgMultiSelect& dlg, std::function<void(CDlgMultiSelect&)> script) {
    ui::test::ResetControls();
    // The script has to be registered before DoModal, which returns only after the script has
    // ended the dialog. The timer fires first, because the tree is still empty when the dialog
    // opens.
    ui::test::ScriptDialog([&dlg, script](CDialog&) {
      FireFillTimer();
      script(dlg);
    });
    return dlg.DoModal();
  }
  static std::vector<std::string> Tree(CDlgMultiSelect& dlg, bool checkedOnly) {
    std::vector<std::string> out;
    CMyTreeCtrl& tree = dlg.GetTree();
    // Walks the top level alone, which is enough because the options form a flat list.
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
      if (!checkedOnly || tree.GetCheck(h)) out.push_back(tree.GetItemText(h).GetString());
    return out;
  }
};

TEST_F(MultiSelect, TheLinkValuesAreCheckedAndValuesThatAreNoOptionAreAppended) {
  // One set of values in three forms: plain, with leading blanks and a trailing separator, and in
  // another order. All three must give the same result.
  for (const char* value : {"a;c;x", "  a;c;x;", "x;a;c"}) {
    SCOPED_TRACE(value);
    CDlgMultiSelect dlg(&host);
    dlg.m_strValue = value;
    // x is left out of the options on purpose: it has to be added behind c and checked, or
    // pressing OK would lose it from the value.
    for (const char* o : {"a", "b", "c"}) dlg.m_arrOptions.Add(o);
    std::vector<std::string> all, checked;
    EXPECT_EQ(Run(dlg,
                  [&](CDlgMultiSelect& d) {
                    all = Tree(d, false);
                    checked = Tree(d, true);
                    Click(d, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(all, (std::vector<std::string>{"a", "b", "c", "x"}));
    EXPECT_EQ(checked, (std::vector<std::string>{"a", "c", "x"}));
    // The result follows the order of the tree, not of the incoming value, so x;a;c comes back as
    // a;c;x.
    EXPECT_STREQ(dlg.m_strValue.GetString(), "a;c;x");
  }
}

TEST_F(MultiSelect, TheTreeIsFilledOnTheTimerAndTheDialogSitsBesideTheCursor) {
  CDlgMultiSelect dlg(&host);
  dlg.m_strValue = "b";
  for (const char* o : {"a", "b"}) dlg.m_arrOptions.Add(o);
  ::SetCursorPos(400, 500);
  // Starts at 1 so that the check for 0 fails if the script never ran.
  size_t before = 1;
  CRect window, tree, button;
  // Does not use Run, which fires the timer before its script and would hide the empty tree.
  ui::test::ScriptDialog([&](CDialog&) {
    before = dlg.GetTree().GetCount();
    FireFillTimer();
    // The rectangles are taken inside the script, since the windows are gone once DoModal returns.
    dlg.GetWindowRect(&window);
    dlg.GetTree().GetWindowRect(&tree);
    dlg.GetDlgItem(IDOK)->GetWindowRect(&button);
    // Checking b off and a on.
    dlg.GetTree().SetCheck(dlg.GetTree().GetRootItem(), TRUE);
    // b came in checked as the link's value. Unchecking it shows that the result is built from the
    // checks and not added to the old value.
    dlg.GetTree().SetCheck(dlg.GetTree().GetNextSiblingItem(dlg.GetTree().GetRootItem()), FALSE);
    Click(dlg, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(before, 0u);
  EXPECT_STREQ(dlg.m_strValue.GetString(), "a");
  // Two options are far below the least height.
  EXPECT_EQ(window.Height(), 200);
  // The cursor is at 400, 500: the left edge lies 30 to its right and the bottom edge level with
  // it, which puts the top at 300.
  EXPECT_EQ(window.left, 430);
  EXPECT_EQ(window.bottom, 500);
  // The buttons follow the tree's lower edge with a gap of 5, so they move with the height.
  EXPECT_EQ(button.top, tree.bottom + 5);
}

TEST_F(MultiSelect, NothingCheckedGivesAnEmptyTextAndCancelKeepsTheValue) {
  CDlgMultiSelect dlg(&host);
  dlg.m_strValue = "a";
  dlg.m_arrOptions.Add("a");
  EXPECT_EQ(Run(dlg,
                [](CDlgMultiSelect& d) {
                  d.GetTree().SetCheck(d.GetTree().GetRootItem(), FALSE);
                  Click(d, IDOK);
                }),
            IDOK);
  // OK with no checks is a valid answer and overwrites the value with an empty text, unlike
  // Cancel, which leaves it alone.
  EXPECT_TRUE(dlg.m_strValue.IsEmpty());
  CDlgMultiSelect cancelled(&host);
  cancelled.m_strValue = "a";
  // The value a is not among the options, so the fill appends and checks it; cancelling must still
  // leave the member as it was.
  cancelled.m_arrOptions.Add("b");
  EXPECT_EQ(Run(cancelled, [](CDlgMultiSelect& d) { Click(d, IDCANCEL); }), IDCANCEL);
  EXPECT_STREQ(cancelled.m_strValue.GetString(), "a");
}

// ---- the option dialog ----

class LinkOption : public RichItem {
 protected:
  INT_PTR Run(CDlgLinkOption& dlg, std::function<void(CDlgLinkOption&)> script) {
    ui::test::ResetControls();
    ui::test::ScriptDialog([&dlg, script](CDialog&) { script(dlg); });
    return dlg.DoModal();
  }
  static int Kind(CDlgLinkOption& d) {
    // Reads the kind from the combo box and not from m_nType, which would not show a choice still
    // being edited.
    return static_cast<int>(d.GetDlgItem(CDlgLinkOption::IDC_TYPE)->SendMessage(CB_GETCURSEL, 0, 0));
  }
  static void ChooseKind(CDlgLinkOption& d, int kind) {
    // CB_SETCURSEL sends no change notification, so the dialog has to read the box itself when it
    // needs the kind.
    d.GetDlgItem(CDlgLinkOption::IDC_TYPE)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(kind), 0);
  }
  static void SelectOption(CDlgLinkOption& d, int index) {
    d.GetOptionList().SetCurSel(index);
    // SetCurSel does not notify the parent either; the message is sent by hand so that the dialog
    // reacts as it would to a mouse click.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgLinkOption::IDC_OPTIONS, LBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(d.GetOptionList().m_hWnd));
  }
};

TEST_F(LinkOption, ButtonsEditTheOptionListAndFinishStoresIt) {
  CDlgLinkOption dlg(&host);
  dlg.m_strValue = "中";
  dlg.m_nType = 2;
  dlg.m_nCol = 3;
  for (const char* o : {"a", "b", "c"}) dlg.m_arrOptions.Add(o);
  std::vector<std::vector<std::string>> lists;
  // -2 can be neither an index nor the -1 for no selection, so a step that never ran is noticed.
  int kindShown = -1, selAfterDelete = -2, selAfterFirstDelete = -2;
  CString value;
  EXPECT_EQ(Run(dlg,
                [&](CDlgLinkOption& d) {
                  kindShown = Kind(d);
                  EXPECT_EQ(d.GetOptionList().GetCurSel(), -1);
                  // The value field still holds the incoming 中, so adding needs no typing first.
                  Click(d, CDlgLinkOption::IDC_ADD);  // 中 appended
                  d.SetDlgItemText(CDlgLinkOption::IDC_VALUE, "A");
                  Click(d, CDlgLinkOption::IDC_ADD);  // equals a, ignoring case
                  d.SetDlgItemText(CDlgLinkOption::IDC_VALUE, "");
                  Click(d, CDlgLinkOption::IDC_ADD);  // empty
                  lists.push_back(Items(d.GetOptionList()));
                  // Index 1 is b, and the notification copies it into the value field, which is
                  // read next.
                  SelectOption(d, 1);
                  d.GetDlgItemText(CDlgLinkOption::IDC_VALUE, value);
                  // The selection moves along with b, from 1 to 0, so the second click works on
                  // the same option.
                  Click(d, CDlgLinkOption::IDC_UP);  // b a c 中
                  Click(d, CDlgLinkOption::IDC_UP);  // first: stays
                  ChooseKind(d, 1);
                  Click(d, CDlgLinkOption::IDC_DOWN);  // a b c 中
                  EXPECT_EQ(Kind(d), 1);               // moving down keeps the kind chosen
                  EXPECT_EQ(d.GetOptionList().GetCurSel(), 1);
                  // Selects 中 without a notification. The list stays as it is after Down, which
                  // shows that the button goes by the list's current selection and not by one
                  // remembered earlier.
                  d.GetOptionList().SetCurSel(3);
                  Click(d, CDlgLinkOption::IDC_DOWN);  // last: stays
                  lists.push_back(Items(d.GetOptionList()));
                  // Removes 中 at index 3, the last one, so the selection falls back to c at index
                  // 2. Deleting the first option further down keeps index 0, now b.
                  Click(d, CDlgLinkOption::IDC_DELETE);
                  selAfterDelete = d.GetOptionList().GetCurSel();
                  d.GetOptionList().SetCurSel(0);
                  Click(d, CDlgLinkOption::IDC_DELETE);
                  selAfterFirstDelete = d.GetOptionList().GetCurSel();
                  d.GetOptionList().SetCurSel(-1);
                  // With no selection the list must stay as it is, so b and c are what OK stores.
                  Click(d, CDlgLinkOption::IDC_DELETE);  // nothing selected
                  Click(d, IDOK);
                }),
            IDOK);
  EXPECT_EQ(kindShown, 2);
  // Stops here if the script did not take both snapshots, as they are indexed below.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"a", "b", "c", "中"}));
  EXPECT_STREQ(value.GetString(), "b");
  EXPECT_EQ(lists[1], (std::vector<std::string>{"a", "b", "c", "中"}));
  EXPECT_EQ(selAfterDelete, 2);
  EXPECT_EQ(selAfterFirstDelete, 0);
  EXPECT_EQ(Options(dlg.m_arrOptions), (std::vector<std::string>{"b", "c"}));
  EXPECT_STREQ(dlg.m_strValue.GetString(), "b");
  EXPECT_EQ(dlg.m_nType, 1);
  // The column count was not edited and has to come back unchanged, even though the kind did
  // change.
  EXPECT_EQ(dlg.m_nCol, 3);
}

TEST_F(LinkOption, ChoosingAnOptionKeepsTheKindBeingEdited) {
  CDlgLinkOption dlg(&host);
  dlg.m_nType = 0;
  for (const char* o : {"a", "b"}) dlg.m_arrOptions.Add(o);
  EXPECT_EQ(Run(dlg,
                [&](CDlgLinkOption& d) {
                  // Kind and columns are changed before an option is chosen; the choice may
                  // replace the value field but must not reload these two from the members.
                  ChooseKind(d, 2);
                  d.SetDlgItemText(CDlgLinkOption::IDC_COLUMNS, "4");
                  SelectOption(d, 1);
                  EXPECT_EQ(Kind(d), 2);
                  Click(d, IDOK);
                }),
            IDOK);
  EXPECT_STREQ(dlg.m_strValue.GetString(), "b");
  EXPECT_EQ(dlg.m_nType, 2);
  EXPECT_EQ(dlg.m_nCol, 4);
}

TEST_F(LinkOption, CancelChangesNothing) {
  CDlgLinkOption dlg(&host);
  dlg.m_strValue = "v";
  dlg.m_nType = 0;
  dlg.m_arrOptions.Add("a");
  EXPECT_EQ(Run(dlg,
                [](CDlgLinkOption& d) {
                  d.SetDlgItemText(CDlgLinkOption::IDC_VALUE, "w");
                  Click(d, CDlgLinkOption::IDC_ADD);
                  Click(d, IDCANCEL);
                }),
            IDCANCEL);
  // w was added to the list box, not to the member, as the array is written on OK alone.
  EXPECT_EQ(Options(dlg.m_arrOptions), (std::vector<std::string>{"a"}));
}

TEST_F(LinkOption, TheMeasurementShortcutClosesWithTheNewValueAndTheEmptiedList) {
  CDlgLinkOption dlg(&host);
  // The text is split into a name, a lower and an upper bound and a unit. The 22 before the
  // bracket does not come back in the new value.
  dlg.m_strValue = "LVOT:22(21.0~23.0)mm";
  dlg.m_nType = 0;
  for (const char* o : {"a", "b"}) dlg.m_arrOptions.Add(o);
  CString shownName, shownMax;
  EXPECT_EQ(Run(dlg,
                [&](CDlgLinkOption& d) {
                  // Registered from inside the running script, because the measurement dialog
                  // opens from the click below, while the option dialog is still up.
                  ui::test::ScriptDialog([&](CDialog& m) {
                    m.GetDlgItemText(1030, shownName);
                    m.GetDlgItemText(1032, shownMax);
                    m.SetDlgItemText(1030, "AO");
                    m.SetDlgItemText(1031, "20");
                    m.SetDlgItemText(1033, "cm");
                    m.SendMessage(WM_COMMAND, IDOK, 0);
                  });
                  // Nothing clicks OK in the option dialog: accepting the measurement closes it
                  // with IDOK.
                  Click(d, CDlgLinkOption::IDC_MEASURE);
                }),
            IDOK);
  EXPECT_STREQ(shownName.GetString(), "LVOT");
  EXPECT_STREQ(shownMax.GetString(), "23.0");
  // Name, lower bound and unit were typed over; the upper bound 23.0 was left alone and is carried
  // through from the old text.
  EXPECT_STREQ(dlg.m_strValue.GetString(), "AO:(20~23.0)cm");
  EXPECT_TRUE(Options(dlg.m_arrOptions).empty());

  // A cancelled measurement leaves the option dialog open and its list whole.
  CDlgLinkOption kept(&host);
  kept.m_nType = 0;
  kept.m_arrOptions.Add("a");
  std::vector<std::string> after;
  EXPECT_EQ(Run(kept,
                [&](CDlgLinkOption& d) {
                  // Cancels the inner dialog alone; the outer one needs its own OK below.
                  ui::test::ScriptDialog([](CDialog& m) { m.SendMessage(WM_COMMAND, IDCANCEL, 0); });
                  Click(d, CDlgLinkOption::IDC_MEASURE);
                  after = Items(d.GetOptionList());
                  Click(d, IDOK);
                }),
            IDOK);
  EXPECT_EQ(after, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Options(kept.m_arrOptions), (std::vector<std::string>{"a"}));
}

// ---- the editable list box ----

class EditListHost : public CWnd {
 public:
  // Each entry holds the item's index after the change and its text before it.
  std::vector<std::pair<WPARAM, std::string>> changes;
  std::vector<UINT> keys;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_EDITLIST_CHANGED) {
      // Copies the text, since the message carries a mere pointer to it.
      changes.emplace_back(wParam, reinterpret_cast<LPCTSTR>(lParam));
      return 0;
    }
    // Records the key and still passes it on, so the normal handling is not cut off.
    if (msg == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class EditList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
  }
  void TearDown() override {
    list.DestroyWindow();
    host.DestroyWindow();
    ui::test::ResetInput();
  }
  // The style is a parameter because notifying the parent and sorting are what the tests vary. The
  // focus goes to the list so that the Insert key reaches it.
  void Make(DWORD style) {
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | style, CRect(10, 10, 200, 200), &host, 1002));
    for (const char* s : {"b", "d", "f"}) list.AddString(s);
    list.SetFocus();
  }
  void EditTo(int index, const char* text, UINT endKey) {
    list.SetCurSel(index);
    // An earlier edit may have left the focus elsewhere, so it is set again before the key is
    // sent.
    list.SetFocus();
    ui::test::KeyPress(VK_INSERT);
    // A failure here leaves this helper alone, not the calling test, which goes on and fails at
    // its own checks.
    ASSERT_NE(list.GetEditField(), nullptr);
    list.GetEditField()->SetWindowText(text);
    ui::test::KeyPress(endKey);
    // Lets messages posted by the ending key run before the caller looks at the list.
    ui::test::PumpMessages();
  }
  EditListHost host;
  CEditListBox list;
};

TEST_F(EditList, EnterKeepsTheTextInPlaceAndTellsTheParent) {
  Make(LBS_NOTIFY);
  list.SetCurSel(1);
  ui::test::KeyPress(VK_INSERT);
  ASSERT_NE(list.GetEditField(), nullptr);
  CString shown;
  list.GetEditField()->GetWindowText(shown);
  EXPECT_STREQ(shown.GetString(), "d");
  // The index belongs to the item being edited, and the focus has moved from the list to the
  // field, so Enter goes to the field.
  EXPECT_EQ(list.GetEditIndex(), 1);
  EXPECT_EQ(::GetFocus(), list.GetEditField()->m_hWnd);
  list.GetEditField()->SetWindowText("z");
  ui::test::KeyPress(VK_RETURN);
  ui::test::PumpMessages();
  EXPECT_EQ(list.GetEditField(), nullptr);
  // Without the sort style z stays between b and f, although it would sort last.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "z", "f"}));
  EXPECT_EQ(list.GetCurSel(), 1);
  ASSERT_EQ(host.changes.size(), 1u);
  EXPECT_EQ(host.changes[0].first, 1u);
  EXPECT_EQ(host.changes[0].second, "d");
  // The Insert key reached the parent first.
  EXPECT_NE(std::find(host.keys.begin(), host.keys.end(), static_cast<UINT>(VK_INSERT)), host.keys.end());
}

TEST_F(EditList, EscDropsTheTextAndASortedListResorts) {
  Make(LBS_NOTIFY | LBS_SORT);
  // With the edit dropped, b keeps its place and the parent is told nothing.
  EditTo(0, "x", VK_ESCAPE);
  EXPECT_EQ(list.GetEditField(), nullptr);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "d", "f"}));
  EXPECT_TRUE(host.changes.empty());
  // b becomes e and moves from index 0 to 1 in the sorted list. Selection and message must both
  // name the new index.
  EditTo(0, "e", VK_RETURN);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"d", "e", "f"}));
  EXPECT_EQ(list.GetCurSel(), 1);
  ASSERT_EQ(host.changes.size(), 1u);
  EXPECT_EQ(host.changes[0].first, 1u);
  // An unchanged text tells nobody.
  EditTo(1, "e", VK_RETURN);
  EXPECT_EQ(host.changes.size(), 1u);
}

TEST_F(EditList, LosingTheFocusOrResizingKeepsTheTextAndNoSelectionEditsNothing) {
  Make(0);
  list.SetCurSel(-1);
  // There is no item to edit, so Insert opens no field.
  ui::test::KeyPress(VK_INSERT);
  EXPECT_EQ(list.GetEditField(), nullptr);
  list.SetCurSel(2);
  ASSERT_TRUE(list.BeginEdit());
  list.GetEditField()->SetWindowText("g");
  // Losing the focus counts as accepting the text, the same as Enter.
  host.SetFocus();
  ui::test::PumpMessages();
  EXPECT_EQ(list.GetEditField(), nullptr);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "d", "g"}));
  // Without the notify style the parent hears nothing.
  EXPECT_TRUE(host.changes.empty());
  list.SetCurSel(0);
  ASSERT_TRUE(list.BeginEdit());
  list.GetEditField()->SetWindowText("a");
  // No messages are pumped here: the text must be stored and the field gone by the time the resize
  // returns.
  list.SetWindowPos(nullptr, 0, 0, 150, 150, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(list.GetEditField(), nullptr);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "d", "g"}));
  // Scrolling keeps the text before the list scrolls.
  list.SetCurSel(1);
  ASSERT_TRUE(list.BeginEdit());
  list.GetEditField()->SetWindowText("c");
  // The field lies over its item, so it has to close before the rows move under it.
  list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list.GetEditField(), nullptr);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "g"}));
  // An edit still open when the list goes is destroyed with it.
  list.SetCurSel(1);
  ASSERT_TRUE(list.BeginEdit());
  // The list goes while its field is open; afterwards the pointer must be null and not refer to a
  // destroyed window.
  list.DestroyWindow();
  EXPECT_EQ(list.GetEditField(), nullptr);
}

// ---- the item's link commands ----

class ItemDialogs : public RichItem {
 protected:
  // Needed by the tests that open the multi-select dialog, whose fill waits for the timer.
  base::ScopedTestClock clock;
  // The cast is unchecked, so the index must belong to a link whose box is a CLinkComboBox.
  CLinkComboBox* Box(int index) { return static_cast<CLinkComboBox*>(item->GetLinkComboBox(index)); }
  static std::vector<std::string> BoxOptions(CComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->GetCount(); ++i) {
      CString s;
      box->GetLBText(i, s);
      out.push_back(s.GetString());
    }
    return out;
  }
  // Runs a menu command without opening the menu: 120 adds a choice and 121 edits one. With a
  // dialog involved it returns after the dialog has closed.
  void Command(UINT id) { item->SendMessage(WM_COMMAND, id, 0); }
};

TEST_F(ItemDialogs, AddAndEditChoiceGoThroughTheOptionDialog) {
  item->SetWindowText("心脏正常");
  item->EnableChangeLink(TRUE);
  // Positions are in bytes: 心脏 takes 0 to 4, so 4 to 8 covers 正常.
  item->SetSel(4, 8);  // 正常
  CString shownValue;
  std::vector<std::string> shownOptions;
  ui::test::ResetControls();
  // The selected text arrives both as the value and as the first option, so adding 异常 makes two
  // options.
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& dlg = static_cast<CDlgLinkOption&>(d);
    d.GetDlgItemText(CDlgLinkOption::IDC_VALUE, shownValue);
    shownOptions = Items(dlg.GetOptionList());
    d.SetDlgItemText(CDlgLinkOption::IDC_VALUE, "异常");
    Click(d, CDlgLinkOption::IDC_ADD);
    Click(d, IDOK);
  });
  Command(120);
  EXPECT_STREQ(shownValue.GetString(), "正常");
  EXPECT_EQ(shownOptions, (std::vector<std::string>{"正常"}));
  ASSERT_EQ(item->GetLinkCount(), 1);
  // The new link becomes the menu's current link, and the edit command below works on it without a
  // click first.
  EXPECT_EQ(item->m_nMenuLink, 0);
  // The link already holds the value from the dialog while the item still shows 正常; the two differ
  // until a choice is made.
  EXPECT_STREQ(item->m_arrLinks[0].m_strText.GetString(), "异常");
  EXPECT_EQ(BoxOptions(Box(0)), (std::vector<std::string>{"正常", "异常"}));
  // The text itself stays until an option is picked.
  EXPECT_EQ(Text(), "心脏正常");
  CString markup;
  item->GetWindowText(markup, TRUE);
  EXPECT_NE(markup.Find("S=\"4\" E=\"8\""), -1);

  // Edit: the box's list and the kind are replaced; the text stays.
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& dlg = static_cast<CDlgLinkOption&>(d);
    d.GetDlgItemText(CDlgLinkOption::IDC_VALUE, shownValue);
    // Removes 正常 from the list, which leaves 异常 as the one option, and then switches the kind to
    // 1.
    dlg.GetOptionList().SetCurSel(0);
    Click(d, CDlgLinkOption::IDC_DELETE);
    d.GetDlgItem(CDlgLinkOption::IDC_TYPE)->SendMessage(CB_SETCURSEL, 1, 0);
    Click(d, IDOK);
  });
  Command(121);
  EXPECT_STREQ(shownValue.GetString(), "异常");
  EXPECT_EQ(BoxOptions(Box(0)), (std::vector<std::string>{"异常"}));
  EXPECT_EQ(item->m_arrLinks[0].m_nType, 1);
  EXPECT_EQ(Text(), "心脏正常");

  // A cancelled dialog adds nothing; without link editing the commands do nothing.
  item->m_nMenuLink = -1;
  item->SetSel(0, 4);
  ui::test::ScriptDialog([](CDialog& d) { Click(d, IDCANCEL); });
  Command(120);
  EXPECT_EQ(item->GetLinkCount(), 1);
  item->EnableChangeLink(FALSE);
  // Compares the number of dialogs shown, because an unchanged link count could also come from a
  // cancelled dialog.
  const size_t shown = ui::test::ShownModalDialogs().size();
  Command(120);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), shown);
  EXPECT_EQ(item->GetLinkCount(), 1);
}

TEST_F(ItemDialogs, MultiSelectModeOpensTheDialogAndJoinsTheCheckedOptions) {
  // 见 takes bytes 0 to 2, so the link on a runs from 2 to 3.
  item->SetWindowText("<TEXT T=\"见a\"><I T=\"a\" S=\"2\" E=\"3\"><C>a</C><C>b</C><C>c</C></I></TEXT>");
  ASSERT_EQ(item->GetLinkCount(), 1);
  item->m_nLinkBox = 1;
  item->SetMultiSelectMode(TRUE);
  std::vector<std::string> checked;
  // Starts as true so that the check fails if the script never ran.
  bool nestedOpened = true;
  ui::test::ResetControls();
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& dlg = static_cast<CDlgMultiSelect&>(d);
    FireFillTimer();
    CMyTreeCtrl& tree = dlg.GetTree();
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h))
      if (tree.GetCheck(h)) checked.push_back(tree.GetItemText(h).GetString());
    // Checks the third option, c, beside a, which came in checked as the link's text.
    tree.SetCheck(tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetRootItem())), TRUE);
    // A second one meanwhile does not open.
    const size_t shown = ui::test::ShownModalDialogs().size();
    // Called while the first dialog is still open; it has to return at once, and the count of
    // shown dialogs proves that it did.
    item->ShowMultiSelect(0);
    nestedOpened = ui::test::ShownModalDialogs().size() != shown;
    Click(d, IDOK);
  });
  // In multi-select mode this opens the dialog instead of the box and returns after it has closed.
  item->ShowLink(0, 0);
  EXPECT_FALSE(nestedOpened);
  EXPECT_EQ(checked, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Text(), "见a;c");
  EXPECT_STREQ(item->m_arrLinks[0].m_strText.GetString(), "a;c");
  // The text grew from a to a;c, three bytes from position 2, so the end moves from 3 to 5.
  EXPECT_EQ(item->m_arrLinks[0].m_nEnd, 5);
  // The busy flag has to be cleared at the end, or later dialogs would be refused like the nested
  // one.
  EXPECT_FALSE(item->m_bLinkBusy);

  // An empty result leaves the text.
  ui::test::ScriptDialog([](CDialog& d) {
    FireFillTimer();
    CMyTreeCtrl& tree = static_cast<CDlgMultiSelect&>(d).GetTree();
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h)) tree.SetCheck(h, FALSE);
    Click(d, IDOK);
  });
  // The dialog itself hands back an empty text on OK; it is the item that ignores it, so the link
  // never shrinks to nothing.
  item->ShowMultiSelect(0);
  EXPECT_EQ(Text(), "见a;c");
  // Outside the list nothing opens.
  const size_t shown = ui::test::ShownModalDialogs().size();
  // With a single link, index 3 is out of range and must be refused before a dialog is made.
  item->ShowMultiSelect(3);
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), shown);
}
