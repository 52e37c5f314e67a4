/*
 * Tests CHoverButton, an owner-drawn button, mostly by simulated mouse input and by reading pixels
 * back. The rule tests use a button without a window. The others create a plain system button on a
 * Panel and subclass it in Bind, which also gives the hover, rest and focus states distinct
 * colours, so that the colour Pixel returns tells the state. Panel records WM_COMMAND, so a test
 * can see that a click still gets through.
 */
#include <widgets/HoverButton.h>

#include <gtest/gtest.h>
#include <controls/ControlDefs.h>
#include <ui/UiTest.h>

#include <vector>

namespace {

class Panel : public CWnd {
 public:
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) commands.push_back(wParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

const COLORREF kRest = RGB(10, 100, 10), kHot = RGB(200, 200, 0), kFocus = RGB(0, 0, 160);

class HoverButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr));
  }
  void TearDown() override { ui::test::ResetInput(); }
  // A dialog button bound to a CHoverButton, as a panel's control binding does.
  void Bind(CHoverButton& b, DWORD type, const char* text, int x, UINT id) {
    HWND h = ::CreateWindowEx(0, "Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | type, x, 10, 80, 30,
                              panel, (HMENU)(UINT_PTR)id, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // The type has to be in the window style before this call, as subclassing reads it and
    // replaces it by BS_OWNERDRAW.
    ASSERT_TRUE(b.SubclassWindow(h));
    b.SetColor(0, kHot, FALSE);
    b.SetColor(2, kRest, FALSE);
    b.SetColor(4, kFocus, FALSE);
  }
  // Repaints before reading, so the colour shows the button's present state and not the last
  // paint.
  COLORREF Pixel(CHoverButton& b, int x, int y) {
    b.Invalidate();
    ui::UpdateWindowTree(panel);
    return ui::GetWindowPixel(b, x, y);
  }
  Panel panel;
};

HBITMAP SolidBitmap(int w, int h, COLORREF c) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(dc.GetSafeHdc(), w, h);
  // Deselected again below, because a bitmap can be in just one DC at a time and the caller passes
  // it on.
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bmp);
  dc.FillSolidRect(0, 0, w, h, c);
  ::SelectObject(dc.GetSafeHdc(), old);
  return bmp;
}

TEST(HoverButtonRules, ColourIndexOutOfRangeChangesNothing) {
  CHoverButton b;
  EXPECT_EQ(b.m_crColors[2], ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(b.m_crColors[3], ::GetSysColor(COLOR_BTNTEXT));
  // 3 is the refusal for an index outside the six slots, 0 means success; a refused call must
  // leave the slots as they were.
  EXPECT_EQ(b.SetColor(6, RGB(1, 2, 3)), 3);
  EXPECT_EQ(b.SetColor(-1, RGB(1, 2, 3)), 3);
  EXPECT_EQ(b.SetColor(5, RGB(1, 2, 3)), 0);
  EXPECT_EQ(b.m_crColors[5], RGB(1, 2, 3));
  for (int i = 0; i < 5; i++) EXPECT_NE(b.m_crColors[i], RGB(1, 2, 3));
  b.SetCheck(1);
  EXPECT_EQ(b.GetCheck(), 0);                // not a check box
  EXPECT_EQ(b.SetBitmaps(138, 0, 0, 0), 0);  // no bitmap resources here: no images
  EXPECT_EQ(b.m_bmpIn.hBitmap, nullptr);
}

TEST(HoverButtonRules, SetBitmapsLoadsTheProgramsResourcesByNumber) {
  CHoverButton b;
  // Resource 140 of this program: a 20 x 20 picture; 0 for the normal bitmap loads nothing.
  EXPECT_EQ(b.SetBitmaps(140, RGB(255, 0, 255), 0, 0), 0);
  ASSERT_NE(b.m_bmpIn.hBitmap, nullptr);
  EXPECT_EQ(b.m_bmpIn.nWidth, 20);
  EXPECT_EQ(b.m_bmpIn.nHeight, 20);
  EXPECT_EQ(b.m_bmpIn.crTransparent, RGB(255, 0, 255));
  EXPECT_EQ(b.m_bmpOut.hBitmap, nullptr);
}

// Once bound, the style's type bits say BS_OWNERDRAW, so the original type survives in m_bDefault,
// m_bCheckBox and the WM_GETDLGCODE answer. BM_SETSTYLE may clear the default mark but must not
// take owner drawing away.
TEST_F(HoverButtonTest, BindingReadsTheTypeAndMakesItOwnerDrawn) {
  CHoverButton def, check;
  Bind(def, BS_DEFPUSHBUTTON, "OK", 10, 1);
  Bind(check, BS_AUTOCHECKBOX, "Check", 100, 2);
  EXPECT_TRUE(def.m_bDefault);
  EXPECT_FALSE(def.m_bCheckBox);
  EXPECT_TRUE(check.m_bCheckBox);
  EXPECT_EQ(def.GetStyle() & 0x1F, (DWORD)BS_OWNERDRAW);
  EXPECT_EQ(check.GetStyle() & 0x1F, (DWORD)BS_OWNERDRAW);
  EXPECT_TRUE(def.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
  EXPECT_TRUE(check.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
  def.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(def.m_bDefault);
  EXPECT_EQ(def.GetStyle() & 0x1F, (DWORD)BS_OWNERDRAW);
}

// Corner pixels tell the frame: (0, 0) is face colour when flat, highlight when raised and shadow
// when sunken; (79, 29) is the last pixel of the 80 by 30 button.
TEST_F(HoverButtonTest, FlatAtRestRaisedOnHoverSunkenWhilePressed) {
  CHoverButton b;
  Bind(b, BS_PUSHBUTTON, "", 10, 1);
  EXPECT_EQ(Pixel(b, 0, 0), kRest);
  EXPECT_EQ(Pixel(b, 40, 15), kRest);
  ui::test::MouseMove(b, {40, 15});
  EXPECT_TRUE(b.m_bHover);
  EXPECT_EQ(Pixel(b, 0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(b, 79, 29), ::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(b, 40, 15), kHot);
  ui::test::MouseDown(b, {40, 15});
  EXPECT_EQ(Pixel(b, 0, 0), ::GetSysColor(COLOR_BTNSHADOW));
  ui::test::MouseUp(b, {40, 15});
  EXPECT_EQ(panel.commands.size(), 1u);  // the click still reaches the parent
  ui::test::MouseMove(panel, {300, 150});
  EXPECT_FALSE(b.m_bHover);
  EXPECT_EQ(Pixel(b, 40, 15), kFocus);  // the click left the focus on it
}

TEST_F(HoverButtonTest, DraggingOntoTheButtonGivesNoHover) {
  CHoverButton b;
  Bind(b, BS_PUSHBUTTON, "", 10, 1);
  // The mouse button goes down on the panel, so the move onto b arrives with it held.
  ui::test::MouseDown(panel, {300, 150});
  ui::test::MouseMove(b, {40, 15});
  EXPECT_FALSE(b.m_bHover);
  ui::test::MouseUp(b, {40, 15});
}

TEST_F(HoverButtonTest, CheckButtonTogglesAndStaysPressedWhileChecked) {
  CHoverButton b;
  Bind(b, BS_AUTOCHECKBOX, "", 10, 1);
  ui::test::Click(b, {40, 15});
  EXPECT_EQ(b.GetCheck(), 1);
  EXPECT_EQ(b.SendMessage(BM_GETCHECK), 1);
  ui::test::MouseMove(panel, {300, 150});
  EXPECT_EQ(Pixel(b, 0, 0), ::GetSysColor(COLOR_BTNSHADOW));  // sunken while checked
  ui::test::ResetInput();
  ui::test::Click(b, {40, 15});
  EXPECT_EQ(b.GetCheck(), 0);
  // Sent as a message, 2 counts as checked and 7 as unchecked.
  b.SendMessage(BM_SETCHECK, 2);
  EXPECT_EQ(b.GetCheck(), 1);
  b.SendMessage(BM_SETCHECK, 7);
  EXPECT_EQ(b.GetCheck(), 0);
}

TEST_F(HoverButtonTest, DisablingTheFocusedButtonMovesTheFocusOn) {
  CHoverButton a, b, c;
  Bind(a, BS_PUSHBUTTON, "A", 10, 1);
  Bind(b, BS_PUSHBUTTON, "B", 100, 2);
  Bind(c, BS_PUSHBUTTON, "C", 200, 3);
  c.SetFocus();
  a.EnableWindow(FALSE);  // not focused: the focus stays where it is
  EXPECT_EQ(CWnd::GetFocus(), &c);
  // Enabled again first, since a disabled window cannot take the focus. Disabling it while focused
  // must pass the focus to the next tab stop, b.
  a.EnableWindow(TRUE);
  a.SetFocus();
  a.EnableWindow(FALSE);
  EXPECT_EQ(CWnd::GetFocus(), &b);
}

// Pixel (40, 15) is the middle of the button and lies inside the picture, so its colour tells
// which bitmap is drawn: given two, the second one at rest and the first under the mouse.
TEST_F(HoverButtonTest, BitmapsByState) {
  CHoverButton b;
  Bind(b, BS_PUSHBUTTON, "", 10, 1);
  ASSERT_EQ(b.SetBitmapHandles(SolidBitmap(10, 10, RGB(255, 0, 0)), RGB(1, 1, 1), nullptr, 0), 0);
  EXPECT_EQ(Pixel(b, 40, 15), RGB(255, 0, 0));  // only a hot bitmap: shown at rest too
  ASSERT_EQ(b.SetBitmapHandles(SolidBitmap(10, 10, RGB(255, 0, 0)), RGB(1, 1, 1),
                               SolidBitmap(10, 10, RGB(0, 0, 255)), RGB(1, 1, 1)),
            0);
  EXPECT_EQ(Pixel(b, 40, 15), RGB(0, 0, 255));
  ui::test::MouseMove(b, {40, 15});
  EXPECT_EQ(Pixel(b, 40, 15), RGB(255, 0, 0));
  ui::test::MouseMove(panel, {300, 150});
  b.EnableWindow(FALSE);
  EXPECT_EQ(Pixel(b, 40, 15), ::GetSysColor(COLOR_BTNSHADOW));  // greyed
  ASSERT_TRUE(ui::WriteWindowPng(panel, "hover_button_disabled.png"));
  // A transparent colour that covers the whole bitmap lets the background through.
  b.EnableWindow(TRUE);
  ASSERT_EQ(b.SetBitmapHandles(SolidBitmap(10, 10, RGB(255, 0, 0)), RGB(255, 0, 0), nullptr, 0), 0);
  EXPECT_EQ(Pixel(b, 40, 15), kRest);
  // An unusable handle gives 1 and leaves no image stored.
  EXPECT_EQ(b.SetBitmapHandles((HBITMAP)(UINT_PTR)0x7FFF0000, 0, nullptr, 0), 1);
  EXPECT_EQ(b.m_bmpIn.hBitmap, nullptr);
}

TEST_F(HoverButtonTest, TransparentModeShowsTheParentsPixels) {
  CHoverButton b;
  Bind(b, BS_PUSHBUTTON, "", 10, 1);
  b.SetTransparent(TRUE);
  // The button sits at (10, 10) in the panel, so its (40, 15) is the panel's (50, 25).
  COLORREF under = ui::GetWindowPixel(panel, 50, 25);
  EXPECT_EQ(Pixel(b, 40, 15), under);
  EXPECT_EQ(b.SendMessage(WM_CTLCOLORBTN), 0);  // not reflected: sent to the button itself
}

}  // namespace
