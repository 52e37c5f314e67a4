/*
 * Tests combo boxes in their closed, dropped, editable and owner-drawn forms through simulated
 * input and through direct calls. Most tests fill the shared combo with Make, act on it, and
 * compare the selection, the text and the order of notifications at the host. The dropped list is
 * a window of its own, which the tests find by its screen position under the field. The
 * owner-drawn tests use subclasses that record draw calls or supply heights, so it shows which
 * side was asked.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ComboBoxTest : public ControlsTest {
 protected:
  CComboBox combo;
  // The height is that of the field and dropped list together, not of the closed window. Items
  // keep the order given unless the kind sorts them: red 0, green 1, blue 2, Grey 3. Notes are
  // cleared last, so tests start without any from the setup.
  void Make(DWORD kind, int height = 200) {
    ASSERT_TRUE(combo.Create(WS_VISIBLE | WS_VSCROLL | kind, CRect(10, 10, 160, 10 + height), &host, 1015));
    for (const char* s : {"red", "green", "blue", "Grey"}) combo.AddString(s);
    host.notes.clear();
  }
  HWND DroppedList() {
    CRect rc;
    combo.GetWindowRect(&rc);
    // Probes five pixels below the field, where the list opens. The class name check turns a hit
    // on any other window into null, so a closed list is not mistaken for an open one.
    HWND w = ::WindowFromPoint(CPoint(rc.left + 5, rc.bottom + 5));
    char cls[32] = "";
    ::GetClassName(w, cls, sizeof cls);
    return std::string(cls) == "ComboLBox" ? w : nullptr;
  }
};

TEST_F(ComboBoxTest, WindowKeepsTheFieldHeightAndTheListTheCreatedHeight) {
  Make(CBS_DROPDOWNLIST, 330);
  CRect rc, dropped;
  combo.GetWindowRect(&rc);
  combo.GetDroppedControlRect(&dropped);
  EXPECT_LT(rc.Height(), 40);
  EXPECT_EQ(330, dropped.Height());
  EXPECT_EQ(rc.top, dropped.top);
  // The 80 given here again sets the dropped height, while the closed window keeps the height of
  // its field.
  combo.MoveWindow(10, 10, 150, 80);
  combo.GetWindowRect(&rc);
  combo.GetDroppedControlRect(&dropped);
  EXPECT_LT(rc.Height(), 40);
  EXPECT_EQ(80, dropped.Height());
}

TEST_F(ComboBoxTest, PickingFromTheDroppedListNotifiesInOrder) {
  Make(CBS_DROPDOWNLIST);
  ui::test::Click(combo.m_hWnd, CPoint(20, 5));
  ASSERT_TRUE(combo.GetDroppedState());
  HWND list = DroppedList();
  ASSERT_NE(nullptr, list);
  RECT item;
  ::SendMessage(list, LB_GETITEMRECT, 2, (LPARAM)&item);
  // The item rectangle is in the list's own coordinates, so the click goes to the list window and
  // lands on item 2, "blue".
  ui::test::Click(list, CPoint(item.left + 5, item.top + 2));
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(2, combo.GetCurSel());
  EXPECT_STREQ("blue", TextOf(combo));
  // The order matters to a parent: the new selection is announced before it is confirmed, and the
  // list closes last.
  EXPECT_EQ((std::vector<Note>{Cmd(1015, CBN_SETFOCUS), Cmd(1015, CBN_DROPDOWN), Cmd(1015, CBN_SELCHANGE),
                               Cmd(1015, CBN_SELENDOK), Cmd(1015, CBN_CLOSEUP)}),
            host.notes)
      << "selection " << combo.GetCurSel();
}

TEST_F(ComboBoxTest, ArrowKeysAndLettersChangeTheClosedSelection) {
  // Sorting ignores case and gives blue, green, Grey, red. The keys go from no selection to 0,
  // then 1, then to "red" at 3, which makes three changes.
  Make(CBS_DROPDOWNLIST | CBS_SORT);
  combo.SetFocus();
  host.notes.clear();
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(0, combo.GetCurSel());
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(1, combo.GetCurSel());
  ui::test::Char('r');
  EXPECT_STREQ("red", TextOf(combo));
  ui::test::KeyPress(VK_DOWN);  // already last: nothing changes
  EXPECT_EQ(3, host.CountOf(1015, CBN_SELCHANGE));
}

TEST_F(ComboBoxTest, EscapeCancelsTheDroppedList) {
  Make(CBS_DROPDOWNLIST);
  combo.SetFocus();
  ui::test::KeyPress(VK_F4);
  ASSERT_TRUE(combo.GetDroppedState());
  // Drops the notes from focusing and opening, so the comparison below covers just the cancel,
  // which reports no selection change.
  host.notes.clear();
  ui::test::KeyPress(VK_ESCAPE);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ((std::vector<Note>{Cmd(1015, CBN_SELENDCANCEL), Cmd(1015, CBN_CLOSEUP)}), host.notes);
}

TEST_F(ComboBoxTest, EditableComboTypesIntoItsEditAndReadsItsSelection) {
  Make(CBS_DROPDOWN);
  combo.SetFocus();
  ui::test::Type("gr");
  EXPECT_STREQ("gr", TextOf(combo));
  DWORD sel = combo.GetEditSel();
  // Both halves are 2, which means an empty selection with the caret behind the two typed letters.
  EXPECT_EQ(2, LOWORD(sel));
  EXPECT_EQ(2, HIWORD(sel));
  EXPECT_EQ(2, host.CountOf(1015, CBN_EDITCHANGE));
  EXPECT_EQ(2, host.CountOf(1015, CBN_EDITUPDATE));
  // A search from -1 starts at the first item and matches by prefix without regard to case, so
  // both calls find "green".
  EXPECT_EQ(combo.FindString(-1, "gr"), combo.FindString(-1, "GR"));
  combo.SetCurSel(combo.FindStringExact(-1, "BLUE"));
  EXPECT_STREQ("blue", TextOf(combo));
  EXPECT_EQ(2, host.CountOf(1015, CBN_EDITCHANGE));  // setting the selection is no edit
  // The items are unsorted here, so Down goes from "blue" at 2 to "Grey" at 3.
  ui::test::KeyPress(VK_DOWN);
  EXPECT_STREQ("Grey", TextOf(combo));
}

TEST_F(ComboBoxTest, SetWindowTextOfAListOnlyComboSelectsTheMatchingItem) {
  Make(CBS_DROPDOWNLIST);
  combo.SetWindowText("GREEN");
  EXPECT_STREQ("green", TextOf(combo));
  // A text that matches no item leaves the selection as it was, while the index out of range below
  // clears it.
  combo.SetWindowText("purple");
  EXPECT_STREQ("green", TextOf(combo));
  EXPECT_EQ(CB_ERR, combo.SetCurSel(10));
  EXPECT_STREQ("", TextOf(combo));
}

TEST_F(ComboBoxTest, DroppedWidthIsAtLeastTheWindowWidth) {
  Make(CBS_DROPDOWNLIST);
  // Without a width of its own the list takes that of the window, 160 - 10 = 150.
  EXPECT_EQ(150, combo.GetDroppedWidth());
  combo.SetDroppedWidth(260);
  EXPECT_EQ(260, combo.GetDroppedWidth());
  // The list has to be open before DroppedList can find it.
  combo.ShowDropDown(TRUE);
  CRect list;
  ::GetWindowRect(DroppedList(), &list);
  EXPECT_EQ(260, list.Width());
  combo.ShowDropDown(FALSE);
}

}  // namespace

namespace {

// Keeps each draw request in order, so a test can tell which items were painted and whether the
// field was among them.
class DrawnCombo : public CComboBox {
 public:
  std::vector<std::pair<int, UINT>> drawn;  // item id and state
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back({(int)dis->itemID, dis->itemState});
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    FillRect(dis->hDC, &dis->rcItem, brush);
    DeleteObject(brush);
  }
};

// Answers WM_MEASUREITEM: 30 pixels for the selection field, 20 for the items.
class MeasuringHost : public Host {
 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MEASUREITEM) {
      auto* mis = (MEASUREITEMSTRUCT*)lParam;
      // An item id of -1 asks for the selection field, any other id for a list item.
      mis->itemHeight = mis->itemID == (UINT)-1 ? 30 : 20;
      return TRUE;
    }
    return Host::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(ComboBoxTest, OwnerDrawnComboTakesItsHeightsFromTheOwner) {
  // This owner must exist before the combo, because a fixed-height owner-drawn combo asks its
  // parent for the heights while it is being created.
  MeasuringHost owner;
  ASSERT_TRUE(owner.CreateHost());
  CComboBox drawn;
  ASSERT_TRUE(
      drawn.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(0, 0, 100, 200), &owner, 3));
  EXPECT_EQ(30, drawn.GetItemHeight(-1));
  EXPECT_EQ(20, drawn.GetItemHeight(0));
  CRect rc;
  drawn.GetWindowRect(&rc);
  EXPECT_EQ(30, rc.Height());
  drawn.DestroyWindow();
  owner.DestroyWindow();
}

// Measures itself: the owner's WM_MEASUREITEM comes back to the control's MeasureItem.
class SelfMeasuringCombo : public CComboBox {
 public:
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = mis->itemID == (UINT)-1 ? 26 : 17; }
};
class SelfMeasuringList : public CListBox {
 public:
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = 23; }
};

TEST_F(ComboBoxTest, MeasureItemOverridesAreReachedThroughTheOwner) {
  // Hides the fixture's member of the same name, so the calls below reach the measuring subclass.
  SelfMeasuringCombo combo;
  ASSERT_TRUE(
      combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(0, 0, 100, 200), &host, 3));
  EXPECT_EQ(26, combo.GetItemHeight(-1));
  EXPECT_EQ(17, combo.GetItemHeight(0));
  SelfMeasuringList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 100, 200), &host, 4));
  EXPECT_EQ(23, list.GetItemHeight(0));
  // A plain owner-drawn list keeps its default height: the base measures nothing.
  CListBox plain;
  ASSERT_TRUE(
      plain.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 100, 200), &host, 5));
  EXPECT_GT(plain.GetItemHeight(0), 0);
  EXPECT_NE(23, plain.GetItemHeight(0));
}

TEST_F(ComboBoxTest, OwnerDrawnComboDrawsItsFieldAndDroppedItemsThroughDrawItem) {
  DrawnCombo drawn;
  ASSERT_TRUE(drawn.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           CRect(10, 10, 160, 200), &host, 1017));
  drawn.AddString("a");
  drawn.AddString("b");
  drawn.SetCurSel(1);
  ui::UpdateWindowTree(host.m_hWnd);
  ASSERT_FALSE(drawn.drawn.empty());
  // The last draw before the list opens is the field showing the selected item, 1.
  EXPECT_EQ(1, drawn.drawn.back().first);
  EXPECT_TRUE(drawn.drawn.back().second & 0x1000);  // the selection field
  EXPECT_EQ(RGB(0, 0, 200), ui::GetWindowPixel(drawn.m_hWnd, 10, 10));
  // Forgets the earlier draws, so what follows comes from opening the list.
  drawn.drawn.clear();
  drawn.ShowDropDown(TRUE);
  HWND list = nullptr;
  CRect rc;
  drawn.GetWindowRect(&rc);
  list = ::WindowFromPoint(CPoint(rc.left + 5, rc.bottom + 5));
  // The list is updated through its own handle, and its items must be painted before the records
  // are read.
  ui::UpdateWindowTree(list);
  std::vector<int> items;
  // Opening may repaint the field as well, so those entries are skipped. What remains must be each
  // item once, from the top.
  for (auto& d : drawn.drawn)
    if (!(d.second & 0x1000)) items.push_back(d.first);
  EXPECT_EQ((std::vector<int>{0, 1}), items);
  drawn.ShowDropDown(FALSE);
}

}  // namespace
