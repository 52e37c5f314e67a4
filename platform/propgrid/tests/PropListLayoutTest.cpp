// The list's rows on screen: groups opened and closed (by program, box, double click and keys),
// the selection moved by keys, scrolling by keys, wheel and scroll bar, the divider dragged, the
// row height a subclass sets, header and description area.
#include "PropGridTestSupport.h"

#include <gdi/Gdi.h>

namespace {

using propgridtest::ListTest;
using propgridtest::Sheet;

// Feeds the list simulated mouse and key input, then checks which rows are shown, which one is
// selected, where the rectangles lie and which row is on top. Sheet-based tests fill the list with
// AddSheet; the scroll tests use a second fixture with more rows than one page holds. Click points
// come from the rows' current rectangles, so they must be taken again after a step that moves
// those rows. Inside a test the steps build on each other: the state one step leaves is the start
// of the next.
class PropListLayout : public ListTest {};

// Shown means listed under open groups, not scrolled into view. The names come back from top to
// bottom, so comparing the vector checks the order as well as the set.
std::vector<std::string> ShownNames(const CBCGPPropList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetShownCount(); ++i) names.push_back(list.GetShown(i)->GetName());
  return names;
}

TEST_F(PropListLayout, ExpandBeforeAndAfterAddProperty) {
  auto* closed = new CBCGPProp("基本属性");
  closed->AddSubItem(new CBCGPProp("Name", COleVariant("a")));
  closed->Expand(FALSE);  // before the list has it: only the state
  auto* open = new CBCGPProp("页面属性");
  open->AddSubItem(new CBCGPProp("Width", COleVariant(766L)));
  list.AddProperty(open);
  list.AddProperty(closed);
  EXPECT_FALSE(list.GetProperty(1)->IsExpanded());
  EXPECT_TRUE(list.GetProperty(0)->IsExpanded());
  EXPECT_EQ((std::vector<std::string>{"页面属性", "Width", "基本属性"}), ShownNames(list));
  // Both groups flip while the list holds them: Name must appear and Width must go without the
  // rows being added again.
  closed->Expand(TRUE);
  open->Expand(FALSE);
  EXPECT_EQ((std::vector<std::string>{"页面属性", "基本属性", "Name"}), ShownNames(list));
  EXPECT_TRUE(closed->GetSubItem(0)->GetRect().Height() > 0);
  // A row that is not on screen has an empty rectangle; many checks here rely on that.
  EXPECT_TRUE(open->GetSubItem(0)->GetRect().IsRectEmpty());
  // A row added to a group the list shows appears at once.
  open->Expand(TRUE);
  ASSERT_TRUE(open->AddSubItem(new CBCGPProp("Height", COleVariant(1112L))));
  EXPECT_EQ((std::vector<std::string>{"页面属性", "Width", "Height", "基本属性", "Name"}), ShownNames(list));
  // Only top rows count: five rows are shown, but the list has two properties, so index 2 is
  // already past the end.
  EXPECT_EQ(2, list.GetPropertyCount());
  EXPECT_EQ(nullptr, list.GetProperty(2));
  // A refused row stays with the owner it has, so there is nothing to free after the -1.
  EXPECT_EQ(-1, list.AddProperty(closed)) << "a row is added once";
  EXPECT_EQ(-1, list.AddProperty(open->GetSubItem(0))) << "a row of a group is not a top row";
}

TEST_F(PropListLayout, ClosingTheGroupOfTheSelectedRowSelectsTheGroup) {
  Sheet s = propgridtest::AddSheet(list);
  // The final 0 sends no closing key, so the editor stays open with 700 typed but not yet
  // committed.
  TypeInto(s.integer, "700", 0);
  s.page->Expand(FALSE);
  // A hidden row cannot stay selected, so the selection moves up to its group.
  EXPECT_EQ(s.page, list.GetCurSel());
  EXPECT_EQ("700", propgridtest::Text(s.integer)) << "the open editor was committed first";
  EXPECT_EQ(1u, list.commits.size());
}

TEST_F(PropListLayout, GroupsOpenAndCloseByBoxDoubleClickAndKeys) {
  Sheet s = propgridtest::AddSheet(list);
  // Closing this group moves only rows below it, so the rectangle stays right for both box clicks.
  const CRect row = s.item->GetRect();
  // The box sits at the left edge in a square as wide as a row is high, so half the row height
  // hits its middle.
  const POINT box{list.GetRowHeight() / 2, row.CenterPoint().y};
  ui::test::Click(list.m_hWnd, box);
  EXPECT_FALSE(s.item->IsExpanded());
  ui::test::Click(list.m_hWnd, box);
  EXPECT_TRUE(s.item->IsExpanded());
  const POINT name = NamePoint(s.item);
  ui::test::DoubleClick(list.m_hWnd, name);
  EXPECT_FALSE(s.item->IsExpanded());
  EXPECT_EQ(s.item, list.GetCurSel());
  // The double click left the group closed. Each key starts from the state the one before left, so
  // Return is seen both opening and closing.
  const struct {
    UINT key;
    bool expanded;
  } keys[] = {{VK_RIGHT, true}, {VK_LEFT, false}, {VK_RETURN, true}, {VK_RETURN, false}};
  for (const auto& k : keys) {
    ui::test::KeyPress(k.key);
    EXPECT_EQ(k.expanded, s.item->IsExpanded() != FALSE) << k.key;
  }
  ui::test::Type("+");
  EXPECT_TRUE(s.item->IsExpanded());
  ui::test::Type("-");
  EXPECT_FALSE(s.item->IsExpanded());
  // Opening and closing changes no value, so nothing may be reported as a commit.
  EXPECT_TRUE(list.commits.empty());
}

TEST_F(PropListLayout, KeysMoveTheSelection) {
  Sheet s = propgridtest::AddSheet(list);
  ClickName(s.text);
  const struct {
    UINT key;
    const char* selected;
  } steps[] = {{VK_DOWN, "Height"},   {VK_DOWN, "PaperCount"}, {VK_UP, "Height"},      {VK_END, "FilePath"},
               {VK_HOME, "页面属性"}, {VK_NEXT, "FilePath"},   {VK_PRIOR, "页面属性"}, {VK_UP, "页面属性"}};
  // Page Down from the first row reaches the last because the sheet fits on one page. The last Up
  // stays on the first row: the selection neither wraps nor clears.
  for (const auto& step : steps) {
    ui::test::KeyPress(step.key);
    ASSERT_NE(nullptr, list.GetCurSel());
    EXPECT_STREQ(step.selected, list.GetCurSel()->GetName()) << step.key;
  }
  // Of the eight keys, the last leaves the selection where it was, which makes seven changes. The
  // click that selected the text row may add one, hence a lower bound.
  EXPECT_GE(list.selectionChanges, 7);
  // The selection is on the group, so one Down is needed to reach the text row before F2.
  ui::test::KeyPress(VK_DOWN);
  ui::test::KeyPress(VK_F2);
  EXPECT_TRUE(s.text->IsInPlaceEditing());
}

class PropListScroll : public ListTest {
 protected:
  // Four open groups of 25 rows give 4 * 26 = 104 shown rows. Group g is at index 26 * g and row i
  // of it at 26 * g + 1 + i, so index 103 is Row3_24.
  void SetUp() override {
    ListTest::SetUp();
    for (int g = 0; g < 4; ++g) {
      CString name;
      name.Format("组%d", g);
      auto* group = new CBCGPProp(name);
      for (int i = 0; i < 25; ++i) {
        CString row;
        row.Format("Row%d_%d", g, i);
        group->AddSubItem(new CBCGPProp(row, COleVariant((long)i)));
      }
      list.AddProperty(group);
    }
  }
};

TEST_F(PropListScroll, TheScrollBarShowsWhenTheRowsNeedItAndFollowsTheWheel) {
  ASSERT_EQ(104, list.GetShownCount());
  const int page = list.GetRowsPerPage();
  // The steps below need a page shorter than the list, or nothing would scroll, and longer than
  // the four rows left once the groups are closed.
  ASSERT_GT(page, 5);
  ASSERT_LT(page, 104);
  EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(list.GetScrollInfo(SB_VERT, &si));
  // nMax is the last index, not the count. With nPage set, the furthest position is nMax - nPage +
  // 1, which is the 104 - page expected after SB_BOTTOM.
  EXPECT_EQ(103, si.nMax);
  EXPECT_EQ((UINT)page, si.nPage);

  UINT lines = 3;
  // Lines per notch is a system setting, so the expected top rows are worked out from it instead
  // of a fixed 3.
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  POINT middle{100, 100};
  ClickAt(middle);  // the wheel goes to the window with the focus
  ui::test::Wheel(list.m_hWnd, middle, -WHEEL_DELTA);
  EXPECT_EQ((int)lines, list.GetTopRow());
  // The list has to carry the unused part of a notch over to the next message, or wheels that send
  // small steps would never scroll.
  ui::test::Wheel(list.m_hWnd, middle, -WHEEL_DELTA / 2);
  EXPECT_EQ((int)lines, list.GetTopRow()) << "half a notch waits for the other half";
  ui::test::Wheel(list.m_hWnd, middle, -WHEEL_DELTA / 2);
  EXPECT_EQ(2 * (int)lines, list.GetTopRow());
  // Ten notches up go far past the start, so the top row has to stop at 0.
  ui::test::Wheel(list.m_hWnd, middle, 10 * WHEEL_DELTA);
  EXPECT_EQ(0, list.GetTopRow());

  list.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(page, list.GetTopRow());
  list.SendMessage(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(page - 1, list.GetTopRow());
  list.SendMessage(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(104 - page, list.GetTopRow()) << "the last page fills the list";
  EXPECT_FALSE(list.GetShown(103)->GetRect().IsRectEmpty());
  EXPECT_TRUE(list.GetShown(0)->GetRect().IsRectEmpty());
  const CRect last = list.GetShown(103)->GetRect();
  // The last row must fit whole, not be cut off by the lower edge of the rows' area.
  EXPECT_LE(last.bottom, list.GetListRect().bottom);

  // Closing groups leaves too few rows: the bar goes and the top row comes back.
  for (int g = 0; g < 4; ++g) list.GetProperty(g)->Expand(FALSE);
  // Four rows are left, fewer than a page, so the old top row of 104 - page no longer exists.
  EXPECT_EQ(0, list.GetTopRow());
  EXPECT_FALSE(list.GetStyle() & WS_VSCROLL);
}

TEST_F(PropListScroll, MovingTheSelectionScrollsItIntoView) {
  ClickName(list.GetShown(1));
  const int page = list.GetRowsPerPage();
  for (int i = 0; i < 3; ++i) ui::test::KeyPress(VK_NEXT);
  // Each Page Down moves the selection by one page. With a page of 20 it goes from 1 to 61 and the
  // top row becomes 42: the list scrolls just far enough to make the selected row the last one in
  // view.
  const int at = 1 + 3 * page;
  ASSERT_EQ(list.GetShown(at), list.GetCurSel());
  EXPECT_EQ(at - page + 1, list.GetTopRow());
  EXPECT_FALSE(list.GetCurSel()->GetRect().IsRectEmpty());
  ui::test::KeyPress(VK_HOME);
  EXPECT_EQ(0, list.GetTopRow());
}

TEST_F(PropListScroll, ScrollingCommitsTheOpenEditor) {
  CBCGPProp* row = list.GetShown(2);
  TypeInto(row, "88", 0);
  // The editor belongs to a row that is about to move, so scrolling has to end it first, and that
  // keeps the typed text.
  ui::test::Wheel(list.m_hWnd, POINT{50, 50}, -WHEEL_DELTA);
  EXPECT_FALSE(row->IsInPlaceEditing());
  EXPECT_EQ("88", propgridtest::Text(row));
  EXPECT_EQ(1u, list.commits.size());
}

TEST_F(PropListLayout, TheDividerIsDraggedInTheHeaderAndBetweenTheRows) {
  propgridtest::AddSheet(list);
  const int before = list.GetLeftColumnWidth();
  CRect client;
  list.GetClientRect(&client);
  EXPECT_EQ(client.Width() / 2, before) << "the columns start half and half";
  const int y = list.GetHeaderHeight() / 2;
  // The press must land on the divider itself, so its x is the current width of the left column.
  ui::test::MouseDown(list.m_hWnd, POINT{before, y});
  ui::test::MouseMove(list.m_hWnd, POINT{before - 60, y});
  ui::test::MouseUp(list.m_hWnd, POINT{before - 60, y});
  EXPECT_EQ(before - 60, list.GetLeftColumnWidth());
  const int rowY = list.GetShown(2)->GetRect().CenterPoint().y;
  ui::test::MouseDown(list.m_hWnd, POINT{before - 60, rowY});
  // 5000 lies far outside the client area, which pushes the drag against its upper limit.
  ui::test::MouseMove(list.m_hWnd, POINT{5000, rowY});
  ui::test::MouseUp(list.m_hWnd, POINT{5000, rowY});
  EXPECT_EQ(client.Width() - list.GetRowHeight(), list.GetLeftColumnWidth())
      << "the value column keeps a row's width";
  // The limit stopped the divider short of the mouse, so it has to be picked up where it now
  // stands.
  ui::test::MouseDown(list.m_hWnd, POINT{list.GetLeftColumnWidth(), rowY});
  ui::test::MouseMove(list.m_hWnd, POINT{-50, rowY});
  ui::test::MouseUp(list.m_hWnd, POINT{-50, rowY});
  // The name column keeps two row heights: with rows of 20 it stops at 40, however far left the
  // mouse goes.
  EXPECT_EQ(2 * list.GetRowHeight(), list.GetLeftColumnWidth());
  EXPECT_EQ(nullptr, list.GetCurSel()) << "a drag selects nothing";
}

TEST_F(PropListLayout, RowHeightHeaderAndDescriptionArea) {
  Sheet s = propgridtest::AddSheet(list);
  list.SetRowHeight(20);
  EXPECT_EQ(20, s.text->GetRect().Height());
  // The header is two pixels higher than a row, so 20 gives 22, and the first row starts there.
  EXPECT_EQ(22, list.GetHeaderHeight());
  EXPECT_EQ(22, list.GetShown(0)->GetRect().top) << "the first row starts below the header";
  EXPECT_GT(list.GetDescriptionHeight(), 0);
  CRect client;
  list.GetClientRect(&client);
  // Header, rows and description area are stacked, so the rows end where the description begins.
  // With both switched off below, the rows get the whole client area.
  EXPECT_EQ(client.bottom - list.GetDescriptionHeight(), list.GetListRect().bottom);
  list.EnableHeaderCtrl(FALSE);
  list.EnableDescriptionArea(FALSE);
  EXPECT_EQ(0, list.GetShown(0)->GetRect().top);
  EXPECT_EQ(client, list.GetListRect());
  // A click on the header or the description area selects no row.
  list.EnableHeaderCtrl(TRUE, "Property", "Name");
  list.EnableDescriptionArea(TRUE);
  ui::test::Click(list.m_hWnd, POINT{30, 5});
  ui::test::Click(list.m_hWnd, POINT{30, client.bottom - 5});
  EXPECT_EQ(nullptr, list.GetCurSel());
  EXPECT_EQ(nullptr, list.HitTest(CPoint(30, 5)));
}

TEST_F(PropListLayout, HitTestNamesThePartsOfARow) {
  Sheet s = propgridtest::AddSheet(list);
  // Starts with a value the first check does not expect, so a HitTest that left it unset would
  // fail.
  CBCGPProp::ClickArea area = CBCGPProp::ClickValue;
  EXPECT_EQ(s.page, list.HitTest(CPoint(list.GetRowHeight() / 2, s.page->GetRect().CenterPoint().y), &area));
  EXPECT_EQ(CBCGPProp::ClickExpandBox, area);
  EXPECT_EQ(s.spin, list.HitTest(NamePoint(s.spin), &area));
  EXPECT_EQ(CBCGPProp::ClickName, area);
  EXPECT_EQ(s.spin, list.HitTest(ValuePoint(s.spin), &area));
  EXPECT_EQ(CBCGPProp::ClickValue, area);
  // The same point is tested before and after the row is selected; only the selection turns it
  // from value into spin arrow.
  list.HitTest(ButtonPoint(s.spin, 1), &area);
  EXPECT_EQ(CBCGPProp::ClickValue, area) << "only the selected row shows its buttons";
  ClickName(s.spin);
  list.HitTest(ButtonPoint(s.spin, 1), &area);
  EXPECT_EQ(CBCGPProp::ClickSpinUp, area);
  list.HitTest(ButtonPoint(s.spin, -1), &area);
  EXPECT_EQ(CBCGPProp::ClickSpinDown, area);
  ClickName(s.font);
  list.HitTest(ButtonPoint(s.font), &area);
  EXPECT_EQ(CBCGPProp::ClickButton, area);
}

TEST_F(PropListLayout, TheSelectedRowAndItsDescriptionArePainted) {
  Sheet s = propgridtest::AddSheet(list);
  ClickName(s.color);
  // Pixels can only be read once the pending paint has run, so the window tree is updated first.
  ui::UpdateWindowTree(host.m_hWnd);
  // The selected name shows in the highlight colour (the list has the focus).
  const CPoint name(s.color->GetRect().left + list.GetRowHeight() + 2, s.color->GetRect().top + 2);
  CRect window;
  list.GetWindowRect(&window);
  CRect client;
  list.GetClientRect(&client);
  list.ClientToScreen(&client);
  // Row rectangles are in client coordinates but GetWindowPixel counts from the window's corner,
  // so the border's width and height are added.
  const int dx = client.left - window.left, dy = client.top - window.top;
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), ui::GetWindowPixel(list.m_hWnd, name.x + dx, name.y + dy));
  // The colour's swatch is painted in the value column.
  const CRect row = s.color->GetRect();
  EXPECT_EQ(propgridtest::kPaperColor,
            ui::GetWindowPixel(list.m_hWnd, list.GetLeftColumnWidth() + 10 + dx, row.CenterPoint().y + dy));
  // The colour is set by code, not through an editor, and the row must still ask for its own
  // repaint.
  s.color->SetColor(RGB(0, 128, 0));
  ui::UpdateWindowTree(host.m_hWnd);
  EXPECT_EQ(RGB(0, 128, 0),
            ui::GetWindowPixel(list.m_hWnd, list.GetLeftColumnWidth() + 10 + dx, row.CenterPoint().y + dy));
  // The description area has the face colour.
  EXPECT_EQ(GetSysColor(COLOR_3DFACE),
            ui::GetWindowPixel(list.m_hWnd, client.Width() - 3 + dx, client.Height() - 3 + dy));
}

}  // namespace
