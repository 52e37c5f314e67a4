/*
 * Drives buttons and static texts on a parent window with simulated mouse and keyboard input, then
 * checks their state, the notifications the parent recorded and the pixels they painted. Each test
 * creates its controls on the shared host, injects input and reads the outcome back from the
 * control and from host. Where painting matters, ui::UpdateWindowTree has to run before a pixel or
 * a recorded draw is read, because the windows are repainted there.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ButtonTest : public ControlsTest {};

struct ClickCase {
  DWORD style;
  std::vector<int> states;  // check state after each of three clicks
};

TEST_F(ButtonTest, ClicksCycleTheAutomaticKindsAndAlwaysNotify) {
  // The three-state kind steps from unchecked to checked to indeterminate and back, hence 1, 2, 0.
  // A radio button stays at 1 because clicking it again does not uncheck it.
  const ClickCase cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}},   {BS_CHECKBOX, {0, 0, 0}},  // not automatic: the owner sets the state
      {BS_AUTOCHECKBOX, {1, 0, 1}}, {BS_AUTO3STATE, {1, 2, 0}}, {BS_AUTORADIOBUTTON, {1, 1, 1}},
  };
  for (const ClickCase& c : cases) {
    CButton b;
    ASSERT_TRUE(b.Create("b", WS_VISIBLE | c.style, CRect(0, 0, 80, 24), &host, 10));
    // Cleared after creation, so the count of three below comes from the clicks alone. The host is
    // shared by all the cases, and without this the counts would add up.
    host.notes.clear();
    for (int expected : c.states) {
      base::TestClock::Advance(1000);  // separate clicks, not a double-click
      ui::test::Click(b.m_hWnd, CPoint(10, 10));
      EXPECT_EQ(expected, b.GetCheck()) << "style " << c.style;
    }
    EXPECT_EQ(3, host.CountOf(10, BN_CLICKED)) << "style " << c.style;
    // Each case reuses id 10 and the same rectangle, so the old button must go before the next one
    // is made.
    b.DestroyWindow();
  }
}

TEST_F(ButtonTest, ReleaseOutsideCancelsTheClick) {
  CButton b;
  ASSERT_TRUE(b.Create("b", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 24), &host, 10));
  // The press only sets the pushed state. The check and the notification wait for a release inside
  // the button, and x = 200 is well past its width of 80.
  ui::test::MouseDown(b.m_hWnd, CPoint(10, 10));
  EXPECT_TRUE(b.GetState() & BST_PUSHED);
  ui::test::MouseMove(b.m_hWnd, CPoint(200, 10));
  ui::test::MouseUp(b.m_hWnd, CPoint(200, 10));
  EXPECT_EQ(0, b.GetCheck());
  EXPECT_EQ(0, host.CountOf(10, BN_CLICKED));
}

TEST_F(ButtonTest, AutoRadioButtonsUncheckTheirGroupOnly) {
  // Groups follow the order of creation, not the names: a and b form the first, and the WS_GROUP
  // style on other starts a second one that c joins.
  CButton a, b, c, other;
  ASSERT_TRUE(a.Create("a", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 0, 80, 20), &host, 1009));
  ASSERT_TRUE(b.Create("b", WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(0, 20, 80, 40), &host, 1010));
  ASSERT_TRUE(
      other.Create("o", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, CRect(0, 40, 80, 60), &host, 1011));
  ASSERT_TRUE(c.Create("c", WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(0, 60, 80, 80), &host, 1012));
  // Checked from code beforehand, so the test can see that clicks in the first group leave it
  // alone. Clicking a and then b must move the check from a to b.
  other.SetCheck(BST_CHECKED);
  ui::test::Click(a.m_hWnd, CPoint(5, 5));
  ui::test::Click(b.m_hWnd, CPoint(5, 5));
  EXPECT_EQ(0, a.GetCheck());
  EXPECT_EQ(1, b.GetCheck());
  EXPECT_EQ(1, other.GetCheck());
  EXPECT_EQ(0, c.GetCheck());
}

TEST_F(ButtonTest, DoubleClickOnARadioButtonIsReported) {
  CButton b;
  ASSERT_TRUE(b.Create("r", WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(0, 0, 80, 24), &host, 10));
  ui::test::DoubleClick(b.m_hWnd, CPoint(10, 10));
  // The whole list is compared, so the order counts and the second press must not add another
  // BN_CLICKED.
  EXPECT_EQ((std::vector<Note>{Cmd(10, BN_CLICKED), Cmd(10, BN_DOUBLECLICKED)}), host.Codes(10));
  EXPECT_EQ(1, b.GetCheck());
}

TEST_F(ButtonTest, SpaceBarClicksTheFocusedButton) {
  CButton b;
  ASSERT_TRUE(b.Create("b", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 24), &host, 10));
  // KeyPress names no window: the key goes to the focused one, so the focus has to be set first.
  b.SetFocus();
  ui::test::KeyPress(VK_SPACE);
  EXPECT_EQ(1, b.GetCheck());
  EXPECT_EQ(1, host.CountOf(10, BN_CLICKED));
}

// The focus rectangle goes with the focus: a button that lost it looks as one that never had it.
TEST_F(ButtonTest, APushButtonThatLosesTheFocusLosesItsFocusRectangle) {
  // The first two buttons share text, style and size, so focus is what can make their pixels
  // differ. The third exists to take the focus away.
  CButton was, never, other;
  ASSERT_TRUE(was.Create("OK", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 80, 24), &host, 10));
  ASSERT_TRUE(never.Create("OK", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 40, 80, 64), &host, 11));
  ASSERT_TRUE(other.Create("next", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 80, 80, 104), &host, 12));
  auto differingPixels = [&] {
    // Repaints first, since a focus change may leave a button waiting for its paint. The result is
    // the number of differing pixels out of 80 x 24.
    ui::UpdateWindowTree(host.m_hWnd);
    int differ = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x)
        differ += ui::GetWindowPixel(was.m_hWnd, x, y) != ui::GetWindowPixel(never.m_hWnd, x, y);
    return differ;
  };
  was.SetFocus();
  // Guards the check below, which would also pass if a focus rectangle were never drawn.
  EXPECT_GT(differingPixels(), 0) << "no focus rectangle was drawn";
  other.SetFocus();
  EXPECT_EQ(0, differingPixels());
}

TEST_F(ButtonTest, SetCheckKeepsIndeterminateForThreeStateOnly) {
  CButton two, three;
  ASSERT_TRUE(two.Create("2", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 24), &host, 10));
  ASSERT_TRUE(three.Create("3", WS_VISIBLE | BS_3STATE, CRect(0, 30, 80, 54), &host, 11));
  two.SetCheck(BST_INDETERMINATE);
  three.SetCheck(BST_INDETERMINATE);
  // A two-state button turns the indeterminate value 2 into checked, 1. Setting the check from
  // code also sends the parent no notification.
  EXPECT_EQ(BST_CHECKED, two.GetCheck());
  EXPECT_EQ(BST_INDETERMINATE, three.GetCheck());
  EXPECT_TRUE(host.notes.empty());
}

// Records the state passed to each paint and fills the item with one flat colour, so a test can
// tell from a single pixel that DrawItem ran.
class OwnerDrawn : public CButton {
 public:
  std::vector<UINT> states;
  COLORREF fill = RGB(0, 128, 0);
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    states.push_back(dis->itemState);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dis->hDC, &dis->rcItem, brush);
    DeleteObject(brush);
  }
};

TEST_F(ButtonTest, OwnerDrawnButtonPaintsThroughDrawItemAndClicks) {
  OwnerDrawn b;
  ASSERT_TRUE(b.Create("od", WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 100, 50), &host, 12));
  ui::UpdateWindowTree(host.m_hWnd);
  ASSERT_FALSE(b.states.empty());
  EXPECT_EQ(RGB(0, 128, 0), ui::GetWindowPixel(b.m_hWnd, 40, 15));
  ui::test::MouseDown(b.m_hWnd, CPoint(5, 5));
  // The pressed look reaches DrawItem with the next paint, so the update must come before the last
  // recorded state is read.
  ui::UpdateWindowTree(host.m_hWnd);
  EXPECT_TRUE(b.states.back() & ODS_SELECTED);
  ui::test::MouseUp(b.m_hWnd, CPoint(5, 5));
  EXPECT_EQ(1, host.CountOf(12, BN_CLICKED));
}

// A dialog's group box comes before the controls it frames, so it lies above them: they must show
// through it, also when only the group box is painted again.
TEST_F(ButtonTest, ControlsInsideAGroupBoxShowThroughIt) {
  CButton group;
  ASSERT_TRUE(group.Create("常规配置", WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 200, 120), &host, 0xFFFF));
  OwnerDrawn inside;
  // Lies wholly within the frame and is created after it, so the frame's area covers this button.
  ASSERT_TRUE(inside.Create("od", WS_VISIBLE | BS_OWNERDRAW, CRect(30, 40, 110, 70), &host, 12));
  ui::UpdateWindowTree(host.m_hWnd);
  EXPECT_EQ(RGB(0, 128, 0), ui::GetWindowPixel(inside.m_hWnd, 40, 15));
  // Only the frame is marked for repainting here. If it painted its whole area, the green of the
  // button would be lost.
  group.Invalidate();
  ui::UpdateWindowTree(host.m_hWnd);
  EXPECT_EQ(RGB(0, 128, 0), ui::GetWindowPixel(inside.m_hWnd, 40, 15));
  // Its frame is drawn all the same.
  EXPECT_NE(ui::GetWindowPixel(group.m_hWnd, 100, 119), ui::GetWindowPixel(group.m_hWnd, 100, 60));
}

TEST_F(ButtonTest, DisabledButtonIgnoresTheMouse) {
  CButton b;
  ASSERT_TRUE(b.Create("b", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 24), &host, 10));
  b.EnableWindow(FALSE);
  ui::test::Click(b.m_hWnd, CPoint(10, 10));
  EXPECT_EQ(0, b.GetCheck());
  EXPECT_EQ(0, host.CountOf(10, BN_CLICKED));
}

TEST_F(ButtonTest, StaticIsTransparentUnlessItNotifies) {
  CStatic label, notifying;
  ASSERT_TRUE(label.Create("label", WS_VISIBLE | SS_LEFT, CRect(0, 0, 100, 20), &host, 20));
  ASSERT_TRUE(notifying.Create("link", WS_VISIBLE | SS_NOTIFY, CRect(0, 30, 100, 50), &host, 21));
  ui::test::Click(label.m_hWnd, CPoint(5, 5));
  ui::test::Click(notifying.m_hWnd, CPoint(5, 5));
  // Comparing all the notes, not just those of id 21, also proves that the click on the plain
  // label reported nothing.
  EXPECT_EQ((std::vector<Note>{Cmd(21, STN_CLICKED)}), host.notes);
  EXPECT_STREQ("label", TextOf(label));
}

}  // namespace
