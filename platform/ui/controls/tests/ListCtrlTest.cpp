/*
 * Checks a CListCtrl in report view: its rows and columns, selection by click and key, check
 * boxes, and the notifications its parent receives. Make builds a list of three columns and three
 * rows as child 1018 of the host and then empties the record, so the notes left come from the
 * test. Where the host has to answer a notification, the test queues the reply in host.answers
 * before acting.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ListCtrlTest : public ControlsTest {
 protected:
  CListCtrl list;
  void Make(DWORD style = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS) {
    // The host is made larger than the 520-pixel list, so that clicks as far right as x = 450 fall
    // inside both.
    host.MoveWindow(0, 0, 600, 300);
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | style, CRect(0, 0, 520, 200), &host, 1018));
    list.InsertColumn(0, "输入码", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "名称", LVCFMT_LEFT, 330);
    list.InsertColumn(2, "ICD-10编码", LVCFMT_LEFT, 100);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const char* rows[][3] = {{"gxy", "高血压", "I10"}, {"tnb", "糖尿病", "E14"}, {"fy", "肺炎", "J18"}};
    for (int i = 0; i < 3; ++i) {
      // InsertItem fills column 0 and returns the row's index, which the other two columns need.
      int at = list.InsertItem(i, rows[i][0]);
      list.SetItemText(at, 1, rows[i][1]);
      list.SetItemText(at, 2, rows[i][2]);
    }
    host.notes.clear();
  }
  // Gives a point at half the row's height. The default x of 100 lies in the second column, as the
  // first is 80 wide.
  CPoint RowPoint(int row, int x = 100) {
    CRect rc;
    list.GetItemRect(row, &rc, 0);
    return CPoint(x, rc.top + rc.Height() / 2);
  }
};

TEST_F(ListCtrlTest, ReportRowsHoldTheirSubItems) {
  Make();
  EXPECT_EQ(3, list.GetItemCount());
  EXPECT_STREQ("糖尿病", list.GetItemText(1, 1));
  EXPECT_STREQ("J18", list.GetItemText(2, 2));
  // There is no column 5; asking for it gives an empty text, not a failure.
  EXPECT_STREQ("", list.GetItemText(2, 5));
  EXPECT_EQ(330, list.GetColumnWidth(1));
  // The columns behind the deleted one move down, so the old column 1 now answers as column 0.
  EXPECT_TRUE(list.DeleteColumn(0));
  EXPECT_STREQ("高血压", list.GetItemText(0, 0));
  EXPECT_TRUE(list.DeleteItem(0));
  // Two rows are left, so row 7 does not exist and the call is refused.
  EXPECT_FALSE(list.DeleteItem(7));
  EXPECT_STREQ("糖尿病", list.GetItemText(0, 0));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(0, list.GetItemCount());
}

TEST_F(ListCtrlTest, ClickSelectsAFullRowWithChangeNotifications) {
  Make();
  // The first -1 starts the search before row 0; the returned -1 means that no row is selected.
  EXPECT_EQ(-1, list.GetNextItem(-1, LVNI_SELECTED));
  ui::test::Click(list.m_hWnd, RowPoint(1, 450));  // in the third column: full-row selection
  EXPECT_EQ(1, list.GetNextItem(-1, LVNI_SELECTED));
  EXPECT_EQ(1, list.GetSelectionMark());
  EXPECT_EQ(1, host.CountOf(1018, LVN_ITEMCHANGED));
  EXPECT_EQ(1, host.CountOf(1018, NM_CLICK));
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(2, list.GetNextItem(-1, LVNI_SELECTED));
  EXPECT_EQ(1u, list.GetSelectedCount());  // single selection
  ui::test::DoubleClick(list.m_hWnd, RowPoint(0));
  EXPECT_EQ(1, host.CountOf(1018, NM_DBLCLK));
}

TEST_F(ListCtrlTest, ARefusedChangeKeepsTheState) {
  Make();
  // TRUE in reply to LVN_ITEMCHANGING forbids the change, so the state stays and no
  // LVN_ITEMCHANGED follows.
  host.answers.push_back({LVN_ITEMCHANGING, TRUE});
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(0u, list.GetItemState(0, LVIS_SELECTED));
  EXPECT_EQ(0, host.CountOf(1018, LVN_ITEMCHANGED));
}

TEST_F(ListCtrlTest, CheckBoxesToggleOnTheirBox) {
  // Creates its own list, because Make does not turn on the check boxes.
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 100), &host, 7));
  list.SetExtendedStyle(LVS_EX_CHECKBOXES);
  list.InsertColumn(0, "name", LVCFMT_LEFT, 200);
  list.InsertItem(0, "a");
  EXPECT_FALSE(list.GetCheck(0));
  // x = 6 falls on the box at the row's left end; the default x would miss it.
  ui::test::Click(list.m_hWnd, RowPoint(0, 6));
  EXPECT_TRUE(list.GetCheck(0));
  list.SetCheck(0, FALSE);
  EXPECT_FALSE(list.GetCheck(0));
}

TEST_F(ListCtrlTest, ExtendedSelectionWithControlAndShift) {
  Make(LVS_REPORT);
  ui::test::Click(list.m_hWnd, RowPoint(0));
  // The first click set the anchor at row 0, so a click on row 2 with Shift held selects rows 0 to
  // 2.
  ui::test::KeyDown(VK_SHIFT);
  ui::test::Click(list.m_hWnd, RowPoint(2));
  ui::test::KeyUp(VK_SHIFT);
  EXPECT_EQ(3u, list.GetSelectedCount());
  ui::test::KeyDown(VK_CONTROL);
  // Moves the test clock on, so this click stands well apart in time from the one before it.
  base::TestClock::Advance(1000);
  // With Control held the click flips row 1 alone, leaving rows 0 and 2 selected.
  ui::test::Click(list.m_hWnd, RowPoint(1));
  ui::test::KeyUp(VK_CONTROL);
  EXPECT_EQ(2u, list.GetSelectedCount());
  EXPECT_EQ(0, list.GetNextItem(-1, LVNI_SELECTED));
  // The search starts after the index given, so 0 leads to row 2.
  EXPECT_EQ(2, list.GetNextItem(0, LVNI_SELECTED));
}

TEST_F(ListCtrlTest, HeaderClickReportsTheColumn) {
  Make();
  // y = 5 is in the header, and x = 90 is past the 80-pixel first column.
  ui::test::Click(list.m_hWnd, CPoint(90, 5));
  EXPECT_EQ((std::vector<Note>{Ntf(1018, NM_SETFOCUS), Ntf(1018, LVN_COLUMNCLICK)}), host.notes);
}

}  // namespace
