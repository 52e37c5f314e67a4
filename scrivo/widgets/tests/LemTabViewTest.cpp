/*
 * Tests CLemTabView, a strip of tab buttons that shows one page window at a time. The static
 * layout and text functions are checked without a window. The other tests put a 600 by 400 view
 * into a Host that records the tab change messages, add pages, and then check the active index,
 * the messages, the rectangles and the painted pixels. Tab actions come in by direct calls, by
 * simulated input, or as WM_TABBUTTON_MOUSE with the mouse message and the tab index.
 */
#include <widgets/LemTabView.h>

#include <base/AppProfile.h>
#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <testing/TempFolder.h>

namespace {

struct Change {
  UINT msg;
  WPARAM from;
  LPARAM to;
  bool operator==(const Change& o) const { return msg == o.msg && from == o.from && to == o.to; }
};

class Host : public CWnd {
 public:
  std::vector<Change> changes;

 protected:
  // Both messages are recorded and answered with 0, which lets the view carry the change through.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TAB_CHANGING || msg == WM_TAB_CHANGED) {
      changes.push_back({msg, wParam, lParam});
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The strip is 50 high, 34 without the shelf: at the top the page starts there, at the bottom it
// ends at 400 - 50 = 350 or 400 - 34 = 366. Position 2 leaves the whole rectangle.
TEST(LemTabViewRules, PageRectangleLeavesTheStrip) {
  struct Case {
    int pos;
    BOOL shelf;
    RECT page;
  } cases[] = {{0, TRUE, {0, 50, 600, 400}},
               {0, FALSE, {0, 34, 600, 400}},
               {1, TRUE, {0, 0, 600, 350}},
               {1, FALSE, {0, 0, 600, 366}},
               {2, TRUE, {0, 0, 600, 400}}};
  for (const Case& c : cases) {
    RECT r = CLemTabView::StripPageRect(RECT{0, 0, 600, 400}, c.pos, 50, c.shelf);
    EXPECT_TRUE(::EqualRect(&r, &c.page)) << c.pos << "/" << c.shelf << ": " << r.top << " " << r.bottom;
  }
}

// Text that lacks a bracket, a number or digits must give an empty rectangle, not a partly read
// one.
TEST(LemTabViewRules, RectanglesAsProfileText) {
  EXPECT_EQ(CString(CLemTabView::RectText(RECT{10, -20, 300, 400})), CString("(10,-20,300,400)"));
  RECT r = CLemTabView::RectFromText("(10,-20,300,400)");
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, -20);
  EXPECT_EQ(r.bottom, 400);
  for (const char* bad : {"", "(1,2,3)", "1,2,3,4", "(1,2,3,4", "(a,b,c,d)"}) {
    RECT e = CLemTabView::RectFromText(bad);
    EXPECT_TRUE(::IsRectEmpty(&e)) << bad;
  }
}

class LemTabViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ui::test::ResetModal();
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr));
    ASSERT_TRUE(
        view.Create(nullptr, "LemTabView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &host, 9900));
  }
  void TearDown() override {
    ui::test::ResetInput();
    ui::test::ResetModal();
  }
  // A page window owned by the test (or handed over with bAutoDelete).
  CWnd* NewPage() {
    CWnd* page = new CWnd;
    EXPECT_TRUE(
        page->Create(nullptr, "page", WS_CHILD, CRect(0, 0, 10, 10), &view, 100 + (UINT)pages.size()));
    return page;
  }
  // An owned page is handed over with bAutoDelete and left out of pages, since two owners would
  // delete it twice. AddTab fills in pButton and a missing caption, so the returned copy carries
  // them.
  TabPage Add(const char* caption, BOOL activate = FALSE, BOOL owned = FALSE) {
    TabPage tab;
    tab.pWnd = NewPage();
    if (!owned) pages.emplace_back(tab.pWnd);
    tab.strCaption = caption;
    tab.bAutoDelete = owned;
    EXPECT_TRUE(view.AddTab(tab, activate));
    return tab;
  }
  RECT ButtonRect(int i) {
    RECT r;
    view.m_arrTabs[i].pButton->GetWindowRect(&r);
    view.ScreenToClient(&r);
    return r;
  }
  // Destruction runs in reverse: the pages go first, then the view, then the host that is its
  // parent.
  Host host;
  CLemTabView view;
  std::vector<std::unique_ptr<CWnd>> pages;
};

// The first tab becomes active although Add passes FALSE, and no message is sent, nor when it is
// activated again. A tab without a window is refused. Button ids count up from 8000.
TEST_F(LemTabViewTest, FirstTabIsActiveWithoutMessagesAndGetsTheStripLessRect) {
  TabPage none;
  EXPECT_FALSE(view.AddTab(none, TRUE));
  EXPECT_EQ(view.m_crStrip[1], RGB(0, 51, 102));
  EXPECT_EQ(view.m_nActive, -1);
  TabPage t = Add("");
  EXPECT_EQ(CString(t.strCaption), CString("Null"));
  ASSERT_NE(t.pButton, nullptr);
  EXPECT_EQ(t.pButton->GetDlgCtrlID(), 8000);
  EXPECT_EQ(view.m_nActive, 0);
  view.SetActiveTab(0);
  EXPECT_TRUE(host.changes.empty());
  RECT r;
  t.pWnd->GetWindowRect(&r);
  view.ScreenToClient(&r);
  EXPECT_EQ(r.top, 50);
  EXPECT_TRUE(t.pWnd->IsWindowVisible());

  // The new setting takes effect with RecalcLayout; dropping the shelf moves the page from 50 up
  // to 34.
  view.m_bShelf = FALSE;
  view.RecalcLayout();
  t.pWnd->GetWindowRect(&r);
  view.ScreenToClient(&r);
  EXPECT_EQ(r.top, 34);
  EXPECT_EQ(view.m_rcPage.top, 34);
}

TEST_F(LemTabViewTest, ActivationSendsChangingAndChangedAndShowsOnlyThatPage) {
  TabPage a = Add("Alpha"), b = Add("Beta");
  EXPECT_EQ(b.pButton->GetDlgCtrlID(), 8001);
  // Changing comes before changed, both with the old index first and the new one second.
  view.SetActiveTab(1);
  EXPECT_EQ(host.changes, (std::vector<Change>{{WM_TAB_CHANGING, 0, 1}, {WM_TAB_CHANGED, 0, 1}}));
  EXPECT_FALSE(a.pWnd->IsWindowVisible());
  EXPECT_TRUE(b.pWnd->IsWindowVisible());
  EXPECT_FALSE(a.pButton->m_bSelected);
  EXPECT_TRUE(b.pButton->m_bSelected);
  // Buttons sit left to right from x = 1, y = 2, each as wide as its text needs.
  RECT r0 = ButtonRect(0), r1 = ButtonRect(1);
  EXPECT_EQ(r0.left, 1);
  EXPECT_EQ(r0.top, 2);
  EXPECT_EQ(r1.left, r0.right);
  view.SetActiveTab(7);
  EXPECT_EQ(host.changes.size(), 2u);
  ui::test::Click(*a.pButton, {5, 5});
  EXPECT_EQ(view.m_nActive, 0);
}

TEST_F(LemTabViewTest, RemovingKeepsTheSamePageActiveAndRenumbers) {
  Add("A");
  Add("B");
  TabPage c = Add("C");
  view.SetActiveTab(2);
  host.changes.clear();
  // Removing the active last tab goes over to its neighbour 1, with the usual pair of messages.
  EXPECT_TRUE(view.RemoveTab(2));
  EXPECT_EQ(host.changes, (std::vector<Change>{{WM_TAB_CHANGING, 2, 1}, {WM_TAB_CHANGED, 2, 1}}));
  EXPECT_EQ(view.m_nActive, 1);

  // Here the active tab D moves from index 2 to 1 because an earlier one goes. Its page stays the
  // active one, so no message is sent.
  TabPage d = Add("D");
  view.SetActiveTab(2);
  host.changes.clear();
  EXPECT_TRUE(view.RemoveTab(0));
  EXPECT_TRUE(host.changes.empty());
  EXPECT_EQ(view.m_nActive, 1);
  EXPECT_EQ(view.m_arrTabs[1].pWnd, d.pWnd);
  EXPECT_EQ(view.m_arrTabs[0].pButton->m_nTabIndex, 0);
  EXPECT_EQ(view.m_arrTabs[1].pButton->m_nTabIndex, 1);
  EXPECT_EQ(view.m_arrTabs[1].pButton->GetDlgCtrlID(), 8003);  // ids are never reused

  EXPECT_FALSE(view.RemoveTab(5));
  EXPECT_TRUE(view.RemoveTab(0));
  EXPECT_TRUE(view.RemoveTab(0));
  EXPECT_EQ(view.m_nActive, -1);
  EXPECT_TRUE(view.m_arrTabs.empty());
}

TEST_F(LemTabViewTest, StackedTabsAroundTheActiveOne) {
  view.m_nTabPos = 2;
  for (const char* c : {"0", "1", "2", "3", "4"}) Add(c);
  view.SetActiveTab(2);
  // The active tab 2 and those before it stack down from y = 2, the rest stack up from 400 - 2 =
  // 398, and the page fills the gap. With h = 24 that is 2 + 72 = 74 to 398 - 48 = 350.
  int h = view.m_arrTabs[0].pButton->GetSize().cy;
  for (int i = 0; i < 3; i++) {
    RECT r = ButtonRect(i);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 599);
    EXPECT_EQ(r.top, 2 + i * h) << i;
  }
  EXPECT_EQ(ButtonRect(4).bottom, 398);
  EXPECT_EQ(ButtonRect(3).bottom, 398 - h);
  EXPECT_EQ(view.m_rcPage.top, 2 + 3 * h);
  EXPECT_EQ(view.m_rcPage.bottom, 398 - 2 * h);
  EXPECT_EQ(view.m_arrTabs[0].pButton->m_nStyle, 4);
}

TEST_F(LemTabViewTest, DoubleClickClosesOnlyOwnedTabs) {
  view.m_bCloseOnDblClk = TRUE;
  TabPage mine = Add("Mine");
  Add("Owned", FALSE, TRUE);
  // Sent as a tab button would send it. Page 0 is not auto-deleted, so its tab stays, yet the
  // answer is 1.
  EXPECT_EQ(view.SendMessage(WM_TABBUTTON_MOUSE, WM_LBUTTONDBLCLK, 0), 1);
  ui::test::PumpMessages();
  EXPECT_EQ(view.m_arrTabs.size(), 2u);
  ui::test::DoubleClick(*view.m_arrTabs[1].pButton, {5, 5});
  ui::test::PumpMessages();
  ASSERT_EQ(view.m_arrTabs.size(), 1u);
  EXPECT_EQ(view.m_arrTabs[0].pWnd, mine.pWnd);
  EXPECT_EQ(view.SendMessage(WM_TABBUTTON_MOUSE, WM_LBUTTONDBLCLK, 9), 1);  // out of range
}

TEST_F(LemTabViewTest, DropArrowOpensTheTabsMenuForItsPage) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 301, "Close");
  Add("First");
  TabPage tab;
  tab.pWnd = NewPage();
  pages.emplace_back(tab.pWnd);
  tab.strCaption = "Second";
  tab.pMenu = &menu;
  ASSERT_TRUE(view.AddTab(tab, FALSE));
  EXPECT_TRUE(tab.pButton->m_bShowArrow);
  // The arrow's rectangle is set while painting, so a paint is forced before it is read.
  ui::UpdateWindowTree(host);
  RECT a = tab.pButton->m_rcArrow;
  ASSERT_GT(a.right, a.left);
  // One press on the arrow activates the tab and opens its menu, with the page as the owner.
  ui::test::MouseDown(*tab.pButton, {(a.left + a.right) / 2, (a.top + a.bottom) / 2});
  EXPECT_EQ(view.m_nActive, 1);
  auto shown = ui::test::ShownMenus();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, tab.pWnd->GetSafeHwnd());
  EXPECT_TRUE(shown[0].flags & TPM_RIGHTBUTTON);

  // Without its own menu and without a default one a right click shows nothing.
  view.SendMessage(WM_TABBUTTON_MOUSE, WM_RBUTTONDOWN, 0);
  EXPECT_EQ(ui::test::ShownMenus().size(), 1u);
  EXPECT_EQ(view.m_nActive, 0);
}

TEST_F(LemTabViewTest, FloatingKeepsThePositionInTheProfile) {
  suitetest::TempFolder dir("widgets-profile");
  setenv("SUITE_PROFILE_DIR", dir.path().c_str(), 1);
  base::AppProfile profile("LemSoft", "WidgetsTest");
  base::SetCurrentAppProfile(&profile);
  view.m_bCanFloat = TRUE;
  TabPage t = Add("Report");
  RECT before;
  t.pWnd->GetWindowRect(&before);
  view.ToggleFloat(0);
  EXPECT_EQ(t.pWnd->GetStyle() & WS_CAPTION, (DWORD)WS_CAPTION);
  CString title;
  t.pWnd->GetWindowText(title);
  EXPECT_EQ(title, CString("Report"));
  t.pWnd->MoveWindow(100, 120, 300, 200);
  RECT floated;
  t.pWnd->GetWindowRect(&floated);
  // Docking stores the floating rectangle under the tab's index, takes the caption off and puts
  // the page back into m_rcPage.
  view.ToggleFloat(0);
  EXPECT_EQ(t.pWnd->GetStyle() & WS_CAPTION, 0u);
  EXPECT_EQ(t.pWnd->GetParent(), &view);
  EXPECT_EQ(base::GetProfileString("LemTabView", "0", ""), CLemTabView::RectText(floated));
  RECT docked;
  t.pWnd->GetWindowRect(&docked);
  view.ScreenToClient(&docked);
  EXPECT_TRUE(::EqualRect(&docked, &view.m_rcPage));
  // Floating again goes back to the stored place.
  view.ToggleFloat(0);
  RECT again;
  t.pWnd->GetWindowRect(&again);
  EXPECT_EQ(again.left, floated.left);
  EXPECT_EQ(again.top, floated.top);
  view.ToggleFloat(0);
  // profile is a local, so the pointer to it must be withdrawn before it is destroyed.
  base::SetCurrentAppProfile(nullptr);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(LemTabViewTest, StripIsPaintedInItsColours) {
  Add("A");
  view.m_strTip = "tip";
  view.Invalidate();
  ui::UpdateWindowTree(host);
  // x = 300 lies right of the single tab button, so these pixels belong to the strip. The shelf
  // line at 34 is where the page would start without the shelf.
  EXPECT_EQ(ui::GetWindowPixel(view, 300, 1), RGB(0, 51, 102));      // tab row band, colour 1
  EXPECT_EQ(ui::GetWindowPixel(view, 300, 30), RGB(102, 153, 204));  // rest of the strip, colour 0
  EXPECT_EQ(ui::GetWindowPixel(view, 300, 34), RGB(153, 204, 255));  // the shelf line, colour 3
  EXPECT_EQ(ui::GetWindowPixel(view, 300, 40), RGB(207, 223, 229));  // shelf, page background
  ASSERT_TRUE(ui::WriteWindowPng(host, "lem_tab_view.png"));
}

TEST_F(LemTabViewTest, TabKeyWalksTheTabStopsAndShiftTabWalksBack) {
  TabPage a = Add("A"), b = Add("B"), c = Add("C");
  a.pButton->SetFocus();
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), b.pButton);
  EXPECT_EQ(view.m_nActive, 1);  // a tab button taking the focus activates its tab
  ui::test::KeyDown(VK_SHIFT);
  // From B the first press goes back to A, the second wraps to C; the forward press after that
  // wraps from C to A.
  ui::test::KeyPress(VK_TAB);
  ui::test::KeyPress(VK_TAB);
  ui::test::KeyUp(VK_SHIFT);
  EXPECT_EQ(CWnd::GetFocus(), c.pButton);  // back past the first, round to the last
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), a.pButton);
}

}  // namespace
