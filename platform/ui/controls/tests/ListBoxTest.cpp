/*
 * Checks a CListBox's sorting, searching, selection and item data, and which actions it reports to
 * its parent. Make creates the list as child 1004 of the host with the style under test and
 * empties the host's record. The tests then either call members, which change the list silently,
 * or send clicks and keys, which report when the list has LBS_NOTIFY.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ListBoxTest : public ControlsTest {
 protected:
  CListBox list;
  void Make(DWORD style = LBS_NOTIFY) {
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | WS_VSCROLL | style, CRect(0, 0, 150, 100), &host, 1004));
    host.notes.clear();
  }
  // Gives a point just inside the item's top left corner. The rectangle follows the current scroll
  // position, so the point is worked out afresh for each click.
  CPoint ItemPoint(int index) {
    CRect rc;
    list.GetItemRect(index, &rc);
    return CPoint(rc.left + 5, rc.top + 2);
  }
};

TEST_F(ListBoxTest, SortedListKeepsCaseInsensitiveOrder) {
  Make(LBS_SORT | LBS_NOTIFY);
  // AddString returns where the item landed: "Apple" goes in front of "pear", "banana" between
  // them at 1, "zoo" last at 3. "pear" therefore ends at index 2.
  EXPECT_EQ(0, list.AddString("pear"));
  EXPECT_EQ(0, list.AddString("Apple"));
  EXPECT_EQ(1, list.AddString("banana"));
  EXPECT_EQ(3, list.AddString("zoo"));
  CString text;
  list.GetText(1, text);
  EXPECT_STREQ("banana", text);
  // The exact search wants the whole text, so "pea" fails below, while FindString accepts a
  // beginning such as "BAN". Both ignore case, and -1 starts at the top.
  EXPECT_EQ(2, list.FindStringExact(-1, "PEAR"));
  EXPECT_EQ(1, list.FindString(-1, "BAN"));
  EXPECT_EQ(LB_ERR, list.FindStringExact(-1, "pea"));
  // The search starts after the given index and wraps round.
  EXPECT_EQ(0, list.FindString(2, "a"));
}

TEST_F(ListBoxTest, UserSelectionNotifiesButMembersDoNot) {
  Make();
  for (const char* s : {"one", "two", "three"}) list.AddString(s);
  list.SetCurSel(1);
  EXPECT_TRUE(host.notes.empty());
  ui::test::Click(list.m_hWnd, ItemPoint(2));
  EXPECT_EQ(2, list.GetCurSel());
  ui::test::KeyPress(VK_UP);
  EXPECT_EQ(1, list.GetCurSel());
  // The click first brings the focus, then the selection change; the second change comes from the
  // Up key.
  EXPECT_EQ((std::vector<Note>{Cmd(1004, LBN_SETFOCUS), Cmd(1004, LBN_SELCHANGE), Cmd(1004, LBN_SELCHANGE)}),
            host.notes);
  ui::test::DoubleClick(list.m_hWnd, ItemPoint(1));
  EXPECT_EQ(1, host.CountOf(1004, LBN_DBLCLK));
}

TEST_F(ListBoxTest, WithoutNotifyStyleNothingIsSent) {
  // Style 0 leaves out LBS_NOTIFY: the click still selects, but not even the focus change is
  // reported.
  Make(0);
  list.AddString("a");
  ui::test::Click(list.m_hWnd, ItemPoint(0));
  EXPECT_EQ(0, list.GetCurSel());
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(ListBoxTest, DeletingAdjustsTheSelectionAndRejectsBadIndexes) {
  Make();
  for (const char* s : {"a", "b", "c"}) list.AddString(s);
  list.SetCurSel(2);
  // DeleteString returns the number of items left. "c" moves from index 2 to 1, and the selection
  // moves with it.
  EXPECT_EQ(2, list.DeleteString(0));
  EXPECT_EQ(1, list.GetCurSel());
  EXPECT_EQ(LB_ERR, list.DeleteString(5));
  // This removes the selected item itself, after which nothing is selected.
  EXPECT_EQ(1, list.DeleteString(1));
  EXPECT_EQ(LB_ERR, list.GetCurSel());
  EXPECT_EQ(LB_ERR, list.GetTextLen(4));
  EXPECT_EQ(LB_ERR, list.SetItemData(3, 1));
  // One item is left, so index 9 lies beyond the end and the insertion fails.
  EXPECT_EQ(LB_ERR, list.InsertString(9, "x"));
}

TEST_F(ListBoxTest, ItemDataAndPointLookup) {
  Make();
  // Twenty items are more than the 100-pixel box shows, which lets SetTopIndex scroll below.
  for (int i = 0; i < 20; ++i)
    list.SetItemData(list.AddString(("item" + std::to_string(i)).c_str()), 100 + i);
  EXPECT_EQ(107u, list.GetItemData(7));
  BOOL outside = TRUE;
  EXPECT_EQ(1u, list.ItemFromPoint(ItemPoint(1), outside));
  EXPECT_FALSE(outside);
  list.SetTopIndex(10);
  EXPECT_EQ(10, list.GetTopIndex());
  // A point in the top row means item 10 now, not item 0.
  ui::test::Click(list.m_hWnd, CPoint(5, 2));
  EXPECT_EQ(10, list.GetCurSel());
}

TEST_F(ListBoxTest, TypedLetterJumpsToTheNextItemBeginningWithIt) {
  Make();
  for (const char* s : {"alpha", "beta", "bravo", "charlie"}) list.AddString(s);
  list.SetFocus();
  // The search begins after the selected item, ignores case and wraps round: "beta" at 1, then
  // "bravo" at 2, then "beta" again.
  ui::test::Char('b');
  EXPECT_EQ(1, list.GetCurSel());
  ui::test::Char('B');
  EXPECT_EQ(2, list.GetCurSel());
  ui::test::Char('b');
  EXPECT_EQ(1, list.GetCurSel());
}

TEST_F(ListBoxTest, MultipleSelectionTogglesItems) {
  Make(LBS_MULTIPLESEL | LBS_NOTIFY);
  for (const char* s : {"a", "b", "c"}) list.AddString(s);
  // Each click flips one item without touching the others: 0 on, 2 on, 0 off, which leaves item 2.
  ui::test::Click(list.m_hWnd, ItemPoint(0));
  ui::test::Click(list.m_hWnd, ItemPoint(2));
  ui::test::Click(list.m_hWnd, ItemPoint(0));
  EXPECT_EQ(1, list.GetSelCount());
  // Filled with -1, which is no valid index, so an entry left unwritten can be told from item 0.
  int items[4] = {-1, -1, -1, -1};
  EXPECT_EQ(1, list.GetSelItems(4, items));
  EXPECT_EQ(2, items[0]);
  // SetCurSel belongs to single-selection lists and fails on this one.
  EXPECT_EQ(LB_ERR, list.SetCurSel(1));
}

}  // namespace
