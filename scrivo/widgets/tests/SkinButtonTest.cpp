/*
 * Checks an owner-drawn button in two ways: by the messages it sends its parent and by the pixels
 * it paints. The Parent window records each WM_TABBUTTON_MOUSE report, with the mouse message in
 * wParam and the button's tab index in lParam. Make creates a button on it in a given style, tests
 * send input, and Pixel forces a repaint before it reads a colour. The rules for check states and
 * style colours are tested without a window.
 */
#include <widgets/SkinButton.h>

#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <vector>

namespace {

// The button's parent: records what the button reports.
class Parent : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> reports;
  // Simulated clicks bring moves along, so these are left out unless asked for. The order of the
  // other reports is kept, and the tests compare it exactly.
  std::vector<WPARAM> Messages(bool withMoves = false) const {
    std::vector<WPARAM> out;
    for (auto& r : reports)
      if (withMoves || r.first != WM_MOUSEMOVE) out.push_back(r.first);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TABBUTTON_MOUSE) {
      reports.emplace_back(wParam, lParam);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr, nullptr));
  }
  void TearDown() override { ui::test::ResetInput(); }
  // The default rectangle is 120 x 30. The tab index 3 is the value every report must carry in
  // lParam.
  void Make(CSkinButton& b, const char* text, int style, RECT rc = {10, 10, 130, 40}) {
    ASSERT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE, rc, &parent, 8000));
    b.SetStyle(style);
    b.m_nTabIndex = 3;
  }
  // Coordinates are relative to the button. The repaint goes through the whole parent, so a state
  // change made just before the call is visible, and anything the button computes while painting
  // is up to date.
  COLORREF Pixel(CSkinButton& b, int x, int y) {
    b.Invalidate();
    ui::UpdateWindowTree(parent);
    return ui::GetWindowPixel(b, x, y);
  }
  Parent parent;
};

TEST(SkinButtonRules, CheckCyclingByMode) {
  struct Case {
    // Modes 0 and 2 alternate (n % 2), mode 1 has three states (n % 3), and mode 3 stays at 0
    // whatever n is.
    int mode;
    std::vector<int> states;  // for n = 0, 1, 2, 3, 4
  } cases[] = {{0, {0, 1, 0, 1, 0}}, {1, {0, 1, 2, 0, 1}}, {2, {0, 1, 0, 1, 0}}, {3, {0, 0, 0, 0, 0}}};
  for (const Case& c : cases)
    for (int n = 0; n < 5; n++)
      EXPECT_EQ(CSkinButton::CheckStateFor(c.mode, n), c.states[n]) << c.mode << "/" << n;
}

TEST(SkinButtonRules, StylesCopyTheirRowAndOthersAreIgnored) {
  CSkinButton b;
  EXPECT_EQ(b.m_nStyle, 2);
  EXPECT_EQ(b.m_crFace[2], RGB(102, 153, 204));
  b.SetStyle(4);
  EXPECT_EQ(b.m_crFace[1], RGB(181, 181, 232));
  EXPECT_EQ(b.m_crFace[4], RGB(120, 147, 224));
  EXPECT_EQ(b.m_crText[1], RGB(255, 255, 255));
  b.SetStyle(5);
  EXPECT_EQ(b.m_crText[1], RGB(0, 0, 255));
  // 6 and -1 are out of range and must leave style 5 with its colours in place.
  b.SetStyle(6);
  b.SetStyle(-1);
  EXPECT_EQ(b.m_nStyle, 5);
  EXPECT_EQ(b.m_crFace[0], RGB(207, 223, 229));
  // There is no window yet to measure text with, so both sizes come back as -1.
  SIZE none = b.GetSize();
  EXPECT_EQ(none.cx, -1);
  EXPECT_EQ(none.cy, -1);
}

TEST_F(SkinButtonTest, SizeIsTheTextExtentPlusMargins) {
  CSkinButton b;
  Make(b, "检查报告", 0);
  HDC hdc = ::GetDC(b);
  HFONT f = ::CreateFont(14, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, FF_SWISS, "宋体");
  // The old font is kept to be selected again before DeleteObject, since GDI does not delete a
  // font still selected into a device context.
  HGDIOBJ old = ::SelectObject(hdc, f);
  SIZE text{};
  ::GetTextExtentPoint32(hdc, "检查报告", 8, &text);
  ::SelectObject(hdc, old);
  ::DeleteObject(f);
  ::ReleaseDC(b, hdc);
  SIZE sz = b.GetSize();
  EXPECT_GT(text.cx, 0);
  // The margins add 30 across and 8 down to the bare text extent measured above in the same font.
  EXPECT_EQ(sz.cx, text.cx + 30);
  EXPECT_EQ(sz.cy, text.cy + 8);
  EXPECT_EQ(b.m_sizeText.cx, sz.cx);
  // Make asks only for WS_CHILD and WS_VISIBLE, so Create itself has to add the owner-draw type.
  // The mask keeps the low bits that hold the button type.
  EXPECT_EQ(b.GetStyle() & 0x0F, (DWORD)BS_OWNERDRAW);
}

TEST_F(SkinButtonTest, ClickReportsDownAndUpWithTheTabIndex) {
  CSkinButton b;
  Make(b, "Tab", 0);
  ui::test::Click(b, {20, 10});
  // The press gives the button the focus, which is reported as 514 too, before the release.
  EXPECT_EQ(parent.Messages(), (std::vector<WPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONUP}));
  for (auto& r : parent.reports) EXPECT_EQ(r.second, 3);
  // The button stays pressed after the release, as a chosen tab does.
  EXPECT_TRUE(b.m_bPressed);
  ASSERT_FALSE(parent.Messages(true).empty());
  EXPECT_EQ(parent.Messages(true).front(), (WPARAM)WM_MOUSEMOVE);
}

TEST_F(SkinButtonTest, ClickOnTheArrowIsAMenuRequest) {
  CSkinButton b;
  Make(b, "Tab", 0);
  b.ShowArrow(TRUE);
  Pixel(b, 0, 0);  // paints, which places the arrow
  ASSERT_GT(b.m_rcArrow.right, b.m_rcArrow.left);
  POINT onArrow{(b.m_rcArrow.left + b.m_rcArrow.right) / 2, (b.m_rcArrow.top + b.m_rcArrow.bottom) / 2};
  ui::test::MouseDown(b, onArrow);
  // A left press on the arrow is reported as WM_LBUTTONDOWN and then WM_RBUTTONDOWN. The
  // WM_LBUTTONUP that focus causes in a plain click must not appear, and the button does not
  // become pressed. This is checked before the mouse is released.
  EXPECT_EQ(parent.Messages(), (std::vector<WPARAM>{WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
  EXPECT_FALSE(b.m_bPressed);
  ui::test::MouseUp(b, onArrow);
}

TEST_F(SkinButtonTest, FocusIsReportedAsLeftButtonUp) {
  CSkinButton b;
  Make(b, "Tab", 0);
  b.SetFocus();
  // No mouse is involved, yet the report is the same as for a release, so a parent cannot tell the
  // two apart by the message.
  EXPECT_EQ(parent.Messages(), (std::vector<WPARAM>{WM_LBUTTONUP}));
}

TEST_F(SkinButtonTest, ThreeStateCheckCyclesOncePerPressAndOncePerDoubleClick) {
  CSkinButton b;
  Make(b, "Check", 5);
  b.m_nCheckMode = 1;
  std::vector<int> seen;
  for (int i = 0; i < 3; i++) {
    ui::test::ResetInput();
    ui::test::Click(b, {30, 10});
    seen.push_back(b.GetCheck());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
  ui::test::ResetInput();
  // The check is back at 0 here. A double click contains two presses but must move it on by one
  // state only, to 1 and not to 2.
  ui::test::DoubleClick(b, {30, 10});
  EXPECT_EQ(b.GetCheck(), 1);
  EXPECT_NE(std::count(parent.reports.begin(), parent.reports.end(),
                       std::make_pair((WPARAM)WM_LBUTTONDBLCLK, (LPARAM)3)),
            0);
}

TEST_F(SkinButtonTest, HoverComesWithTheMouseAndGoesWithIt) {
  CSkinButton b;
  Make(b, "Pill", 2);
  COLORREF rest = Pixel(b, 60, 14);
  EXPECT_EQ(rest, RGB(153, 204, 255));
  ui::test::MouseMove(b, {60, 14});
  EXPECT_TRUE(b.m_bHover);
  EXPECT_EQ(Pixel(b, 60, 4), RGB(102, 153, 204));
  // The pointer moves onto the parent, outside the button. Both flags have to clear, and the face
  // returns to its resting colour.
  ui::test::MouseMove(parent, {300, 150});
  EXPECT_FALSE(b.m_bHover);
  EXPECT_FALSE(b.m_bTracking);
  EXPECT_EQ(Pixel(b, 60, 4), RGB(153, 204, 255));
}

TEST_F(SkinButtonTest, DisabledFaces) {
  CSkinButton side, pill;
  // Empty labels keep text off the sampled pixels. The side button is 100 x 30, so (99, 29) is its
  // last pixel; the pill is 120 x 30, and its corner (0, 0) lies outside the rounded shape.
  Make(side, "", 4, {10, 10, 110, 40});
  Make(pill, "", 2, {10, 60, 130, 90});
  side.EnableWindow(FALSE);
  pill.EnableWindow(FALSE);
  EXPECT_EQ(Pixel(side, 50, 15), RGB(181, 181, 232));  // F1
  EXPECT_EQ(Pixel(side, 99, 29), RGB(120, 147, 224));  // F4 at the outer right edge
  EXPECT_EQ(Pixel(pill, 60, 4), RGB(192, 192, 192));
  EXPECT_EQ(Pixel(pill, 60, 28), RGB(64, 64, 64));  // the shadow under the shape
  EXPECT_EQ(Pixel(pill, 0, 0), RGB(207, 223, 229));
}

TEST_F(SkinButtonTest, SwatchOfOneColour) {
  CSkinButton b;
  Make(b, "", 4, {10, 10, 70, 40});
  // Make has already applied style 4, and these five colours replace that style's own. With all
  // five equal, edges and face cannot be told apart, so corners and centre of the 60 x 30 button
  // must match.
  COLORREF one[5] = {RGB(200, 10, 10), RGB(200, 10, 10), RGB(200, 10, 10), RGB(200, 10, 10),
                     RGB(200, 10, 10)};
  b.SetColors(one);
  for (POINT p : {POINT{0, 0}, POINT{59, 29}, POINT{30, 15}, POINT{58, 1}})
    EXPECT_EQ(Pixel(b, p.x, p.y), one[0]);
  ASSERT_TRUE(ui::WriteWindowPng(b, "skin_swatch.png"));
}

TEST_F(SkinButtonTest, TopTabSelectedAndNot) {
  CSkinButton b;
  Make(b, "", 0, {10, 10, 110, 40});
  EXPECT_EQ(Pixel(b, 50, 0), RGB(153, 204, 255));   // F3 line at the top
  EXPECT_EQ(Pixel(b, 50, 15), RGB(102, 153, 204));  // F0 face
  // The checks above ran without a SetSelected call, so a new button counts as selected.
  b.SetSelected(FALSE);
  EXPECT_EQ(Pixel(b, 50, 15), RGB(0, 51, 102));     // F1 face when not selected
  EXPECT_EQ(Pixel(b, 50, 28), RGB(153, 204, 255));  // F3 line under the face
  EXPECT_EQ(Pixel(b, 50, 29), RGB(102, 153, 204));
  EXPECT_EQ(Pixel(b, 99, 15), RGB(102, 153, 204));
}

TEST_F(SkinButtonTest, BitmapByHandleIsFittedWithItsTransparentColourLeftOut) {
  CSkinButton b;
  Make(b, "", 4);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap target, picture;
  target.CreateCompatibleBitmap(&mem, 40, 20);
  CBitmap* old = mem.SelectObject(&target);
  mem.FillSolidRect(0, 0, 40, 20, RGB(0, 255, 0));
  {
    CDC pdc;
    pdc.CreateCompatibleDC(nullptr);
    picture.CreateCompatibleBitmap(&pdc, 10, 10);
    CBitmap* po = pdc.SelectObject(&picture);
    pdc.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
    pdc.FillSolidRect(2, 2, 6, 6, RGB(255, 0, 0));
    // A bitmap can be selected into only one device context at a time, so the picture is released
    // here before DrawBitmap uses it.
    pdc.SelectObject(po);
  }
  // The 10 x 10 picture is doubled to 20 x 20 and starts at x = (40 - 20) / 2 = 10. Its red
  // square, 2 to 7 in the source, lands on x 14 to 25 and y 4 to 15, so (20, 10) is red and (11,
  // 1) falls on the white border.
  EXPECT_TRUE(b.DrawBitmap(&mem, (HBITMAP)picture.GetSafeHandle(), RECT{0, 0, 40, 20}, RGB(255, 255, 255)));
  // A square bitmap in a wide box: box height, centred across.
  EXPECT_EQ(mem.GetPixel(20, 10), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(11, 1), RGB(0, 255, 0));  // transparent: the background stays
  EXPECT_EQ(mem.GetPixel(5, 10), RGB(0, 255, 0));  // outside the fitted square
  EXPECT_FALSE(b.DrawBitmap(&mem, 0, RECT{0, 0, 40, 20}, 0));
  EXPECT_FALSE(b.DrawBitmap(&mem, 138, RECT{0, 0, 40, 20}, 0));  // no bitmap resources here
  // The target must be out of the device context before its destructor deletes it.
  mem.SelectObject(old);
}

TEST_F(SkinButtonTest, BitmapByResourceNumberFromTheProgramsResources) {
  CSkinButton b;
  Make(b, "", 4);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap target;
  target.CreateCompatibleBitmap(&mem, 40, 20);
  CBitmap* old = mem.SelectObject(&target);
  mem.FillSolidRect(0, 0, 40, 20, RGB(0, 255, 0));
  // Resource 140 of this program: the 20 x 20 reset picture, light grey on magenta.
  EXPECT_TRUE(b.DrawBitmap(&mem, 140, RECT{0, 0, 40, 20}, RGB(255, 0, 255)));
  int picture = 0, background = 0, magenta = 0;
  // A 20 x 20 picture fills the box height at its own size, so its colours are not blended by
  // scaling. Centred, it covers x 10 to 29, and the loops visit exactly its 400 pixels.
  for (int y = 0; y < 20; ++y)
    for (int x = 10; x < 30; ++x) {
      const COLORREF c = mem.GetPixel(x, y);
      picture += c == RGB(230, 230, 230);
      background += c == RGB(0, 255, 0);
      magenta += c == RGB(255, 0, 255);
    }
  EXPECT_GT(picture, 40) << "the picture is drawn";
  EXPECT_GT(background, 200) << "its magenta leaves the background";
  EXPECT_EQ(0, magenta);
  mem.SelectObject(old);
}

}  // namespace
