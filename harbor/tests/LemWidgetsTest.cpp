// The web client's tab strip and its buttons, headless: the button's colour table, sizes, check
// kinds, the drop-down mark and the look of an active tab; the strip's notifications, layouts,
// side windows, floating through the profile, the Tab walk and its painting.
#include <harbor/LemTab.h>

#include <base/AppProfile.h>
#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <testing/TempFolder.h>

namespace {

struct Note {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Note& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
};

// The parent of buttons and strips: writes down the button reports and the tab changes.
class Parent : public CWnd {
 public:
  std::vector<Note> notes;
  std::vector<WPARAM> ButtonReports() const {
    std::vector<WPARAM> out;
    for (const Note& n : notes)
      if (n.msg == WM_TABBUTTON_MOUSE && n.wParam != WM_MOUSEMOVE) out.push_back(n.wParam);
    return out;
  }
  std::vector<Note> Changes() const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.msg == WM_TAB_CHANGING || n.msg == WM_TAB_CHANGED) out.push_back(n);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TABBUTTON_MOUSE || msg == WM_TAB_CHANGING || msg == WM_TAB_CHANGED) {
      notes.push_back({msg, wParam, lParam});
      if (msg != WM_TABBUTTON_MOUSE) return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class LemWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetInput();
    ui::test::ResetModal();
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, nullptr, nullptr));
  }
  void TearDown() override {
    ui::test::ResetInput();
    ui::test::ResetModal();
  }
  void MakeButton(CLemButton& b, const char* text, int style, RECT rc = {10, 10, 130, 40}) {
    ASSERT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE, rc, &parent, 8000));
    b.SetStyle(style);
    b.m_nTabIndex = 5;
  }
  COLORREF Pixel(CWnd& w, int x, int y) {
    w.Invalidate();
    ui::UpdateWindowTree(parent);
    return ui::GetWindowPixel(w, x, y);
  }
  // How many pixels inside the button's face (2 pixels in from every edge) differ from the colour:
  // the text's.
  int Inked(CWnd& w, COLORREF face) {
    w.Invalidate();
    ui::UpdateWindowTree(parent);
    CRect rc;
    w.GetClientRect(&rc);
    int n = 0;
    for (int y = 3; y < rc.Height() - 3; y++)
      for (int x = 3; x < rc.Width() - 3; x++) n += ui::GetWindowPixel(w, x, y) != face;
    return n;
  }
  void MakeStrip(int position = 0) {
    strip.m_nTabPos = position;
    ASSERT_TRUE(strip.Create(nullptr, "LemTab", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 400), &parent, 9988));
  }
  CWnd* NewPage(CWnd* owner = nullptr) {
    auto page = std::make_unique<CWnd>();
    EXPECT_TRUE(page->Create(nullptr, "page", WS_CHILD, CRect(0, 0, 10, 10), owner ? owner : &strip,
                             100 + (UINT)pages.size()));
    pages.push_back(std::move(page));
    return pages.back().get();
  }
  TabItem Add(const char* title, CMenu* menu = nullptr) {
    TabItem item;
    item.pWnd = NewPage();
    item.strCaption = title;
    item.pMenu = menu;
    EXPECT_TRUE(strip.AddTab(item));
    return item;
  }
  RECT ButtonRect(int i) {
    RECT r;
    strip.m_arrTabs[i].pButton->GetWindowRect(&r);
    strip.ScreenToClient(&r);
    return r;
  }
  POINT Middle(int i) {
    RECT r = ButtonRect(i);
    return POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
  }

  Parent parent;
  CLemTab strip;
  std::vector<std::unique_ptr<CWnd>> pages;
};

TEST(LemButtonRules, EveryStyleTakesItsRowOfTheColourTable) {
  struct Row {
    int style;
    COLORREF face, inactive, hover, border, shadow, emphasised, normal;
  } rows[] = {
      {0, RGB(102, 153, 204), RGB(0, 51, 102), RGB(153, 204, 255), RGB(153, 204, 255), RGB(153, 204, 255),
       RGB(204, 255, 204), RGB(255, 255, 255)},
      {1, RGB(102, 153, 204), RGB(0, 51, 102), RGB(153, 204, 255), RGB(0, 102, 150), RGB(0, 102, 150),
       RGB(204, 255, 204), RGB(255, 255, 255)},
      {2, RGB(153, 204, 255), RGB(153, 204, 255), RGB(102, 153, 204), RGB(153, 204, 255), RGB(153, 204, 255),
       RGB(204, 255, 204), RGB(255, 255, 255)},
      {3, RGB(153, 204, 255), RGB(153, 204, 255), RGB(102, 153, 204), RGB(153, 204, 255), RGB(153, 204, 255),
       RGB(204, 255, 204), RGB(255, 255, 255)},
      {4, RGB(153, 204, 255), RGB(181, 181, 232), RGB(139, 227, 243), RGB(179, 217, 255), RGB(120, 147, 224),
       RGB(204, 255, 204), RGB(255, 255, 255)},
      {5, RGB(207, 223, 229), RGB(0, 51, 102), RGB(153, 204, 255), RGB(0, 102, 150), RGB(0, 102, 150),
       RGB(255, 255, 255), RGB(0, 0, 255)},
  };
  CLemButton b;
  // A new button carries row 2, the web client's 12-pixel "宋体" and the pale background.
  EXPECT_EQ(b.m_nStyle, 2);
  EXPECT_EQ(b.m_font.nHeight, 12);
  EXPECT_EQ(CString(b.m_font.strFaceName), CString("宋体"));
  EXPECT_EQ(b.m_crBack, RGB(207, 223, 229));
  for (const Row& r : rows) {
    b.SetStyle(r.style);
    const COLORREF want[7] = {r.face, r.inactive, r.hover, r.border, r.shadow, r.emphasised, r.normal};
    const COLORREF got[7] = {b.m_crFace[0], b.m_crFace[1], b.m_crFace[2], b.m_crFace[3],
                             b.m_crFace[4], b.m_crText[0], b.m_crText[1]};
    for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], want[i]) << "style " << r.style << " colour " << i;
  }
  // Style 6 changes nothing.
  b.SetStyle(6);
  EXPECT_EQ(b.m_nStyle, 5);
  EXPECT_EQ(b.m_crText[1], RGB(0, 0, 255));
}

TEST(LemButtonRules, CheckStatesByKind) {
  struct Case {
    int kind;
    std::vector<int> values, states;
  } cases[] = {
      {0, {0, 1, 2, 3, 7}, {0, 1, 0, 1, 1}},
      {1, {0, 1, 2, 3, 5}, {0, 1, 2, 0, 2}},
      {2, {0, 1, 2, 3}, {0, 1, 0, 1}},
      {3, {0, 1, 2, 5}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CLemButton b;
    b.m_nCheckMode = c.kind;
    for (size_t i = 0; i < c.values.size(); i++) {
      b.SetCheckState(c.values[i]);
      EXPECT_EQ(b.m_nCheck, c.states[i]) << "kind " << c.kind << " value " << c.values[i];
    }
  }
}

TEST_F(LemWidgets, SizeOfEmptyTextIsTheMarginsAndNoDeviceContextGivesMinusOne) {
  CLemButton none;
  SIZE missing = none.GetTextSize();
  EXPECT_EQ(missing.cx, -1);
  EXPECT_EQ(missing.cy, -1);
  CLemButton empty, text;
  MakeButton(empty, "", 0);
  MakeButton(text, "本地系统", 0);
  SIZE e = empty.GetTextSize(), t = text.GetTextSize();
  EXPECT_EQ(e.cx, 30);
  EXPECT_EQ(empty.m_sizeText.cx, 30);
  EXPECT_GT(t.cx, 30);
  EXPECT_EQ(t.cy, e.cy);
  // The 12-pixel font: a row lower than the report windows' 14-pixel buttons.
  CSkinButton report;
  ASSERT_TRUE(report.Create("本地系统", WS_CHILD | WS_VISIBLE, CRect(10, 50, 130, 80), &parent, 8001));
  EXPECT_LT(t.cy, report.GetSize().cy);
}

TEST_F(LemWidgets, CheckBoxButtonsCycleWithEachPress) {
  CLemButton three, two;
  MakeButton(three, "三态", 5);
  MakeButton(two, "两态", 5, {10, 50, 130, 80});
  three.m_nCheckMode = 1;
  std::vector<int> seen3, seen2;
  for (int i = 0; i < 4; i++) {
    ui::test::ResetInput();
    ui::test::Click(three, {40, 10});
    seen3.push_back(three.m_nCheck);
    ui::test::ResetInput();
    ui::test::Click(two, {40, 10});
    seen2.push_back(two.m_nCheck);
  }
  EXPECT_EQ(seen3, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(seen2, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(LemWidgets, AClickOnTheMarkAsksForTheMenuAndDoesNotPress) {
  CLemButton b;
  MakeButton(b, "远程系统", 0);
  b.m_bShowArrow = TRUE;
  Pixel(b, 0, 0);  // painting places the mark
  ASSERT_GT(b.m_rcArrow.right, b.m_rcArrow.left);
  const POINT mark{(b.m_rcArrow.left + b.m_rcArrow.right) / 2, (b.m_rcArrow.top + b.m_rcArrow.bottom) / 2};
  ui::test::MouseDown(b, mark);
  EXPECT_EQ(parent.ButtonReports(), (std::vector<WPARAM>{WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
  for (const Note& n : parent.notes) EXPECT_EQ(n.lParam, 5);
  EXPECT_FALSE(b.m_bPressed);
  ui::test::MouseUp(b, mark);
  // Beside the mark a press is a press.
  parent.notes.clear();
  ui::test::ResetInput();
  ui::test::MouseDown(b, {4, 10});
  EXPECT_TRUE(b.m_bPressed);
  ui::test::MouseUp(b, {4, 10});
}

TEST_F(LemWidgets, FacesAtChosenPointsPerStyle) {
  struct Case {
    int style;
    BOOL active;
    POINT at;
    COLORREF want;
  } cases[] = {
      {0, TRUE, {50, 0}, RGB(153, 204, 255)},    // border line at the top
      {0, TRUE, {50, 15}, RGB(102, 153, 204)},   // face
      {0, FALSE, {50, 15}, RGB(0, 51, 102)},     // inactive face
      {0, FALSE, {50, 28}, RGB(153, 204, 255)},  // border under the inactive face
      {1, TRUE, {50, 29}, RGB(0, 102, 150)},     // border line at the bottom
      {1, FALSE, {50, 15}, RGB(0, 51, 102)},
      {1, FALSE, {1, 15}, RGB(102, 153, 204)},   // face strip left of the inactive face
      {4, TRUE, {50, 15}, RGB(153, 204, 255)},   // face
      {4, TRUE, {119, 29}, RGB(120, 147, 224)},  // shadow at the outer corner
      {4, TRUE, {1, 1}, RGB(179, 217, 255)},     // border
      {2, TRUE, {60, 4}, RGB(153, 204, 255)},    // capsule face
      {2, TRUE, {60, 28}, RGB(64, 64, 64)},      // its shadow
      {2, TRUE, {0, 0}, RGB(207, 223, 229)},     // background outside the shape
      {3, TRUE, {60, 14}, RGB(153, 204, 255)},   // rounded rectangle face
      {3, TRUE, {0, 0}, RGB(207, 223, 229)},     // outside its corner circle
      {5, TRUE, {80, 2}, RGB(207, 223, 229)},    // check face
  };
  for (const Case& c : cases) {
    CLemButton b;
    MakeButton(b, "", c.style, {10, 10, 130, 40});
    b.m_bSelected = c.active;
    EXPECT_EQ(Pixel(b, c.at.x, c.at.y), c.want)
        << "style " << c.style << " active " << c.active << " at " << c.at.x << "," << c.at.y;
  }
}

TEST_F(LemWidgets, ATabIsBoldOnlyWhileItIsActive) {
  // Two tabs of the same text, one active first and then not: the same picture as one never active.
  CLemButton once, never;
  MakeButton(once, "本地系统", 0, {10, 10, 130, 40});
  MakeButton(never, "本地系统", 0, {10, 50, 130, 80});
  never.m_bSelected = FALSE;
  const COLORREF face = RGB(102, 153, 204), inactiveFace = RGB(0, 51, 102);
  const int bold = Inked(once, face);
  const int plain = Inked(never, inactiveFace);
  ASSERT_GT(plain, 0);
  EXPECT_GT(bold, plain);  // bold text covers more pixels
  once.m_bSelected = FALSE;
  EXPECT_EQ(Inked(once, inactiveFace), plain);
  EXPECT_EQ(once.m_font.nWeight, 400);
}

TEST_F(LemWidgets, FirstTabIsActiveSilentlyAndChangesAreToldBeforeAndAfter) {
  MakeStrip();
  EXPECT_EQ(strip.m_btnColor.m_font.nHeight, 12);
  EXPECT_EQ(strip.m_crStrip[1], RGB(0, 51, 102));
  TabItem none;
  EXPECT_FALSE(strip.AddTab(none));
  TabItem a = Add("本地系统"), b = Add(""), c = Add("远程系统");
  EXPECT_EQ(CString(b.strCaption), CString("Null"));
  EXPECT_EQ(strip.m_nActive, 0);
  EXPECT_TRUE(parent.Changes().empty());
  ASSERT_NE(strip.GetTabButton(2), nullptr);
  EXPECT_EQ(strip.GetTabButton(2)->GetDlgCtrlID(), 8002);
  EXPECT_EQ(strip.GetTabButton(3), nullptr);
  EXPECT_TRUE(a.pWnd->IsWindowVisible());
  EXPECT_FALSE(c.pWnd->IsWindowVisible());

  // A click on the active tab tells nothing; one on another tells before and after.
  ui::test::Click(*strip.m_arrTabs[0].pButton, Middle(0));
  EXPECT_TRUE(parent.Changes().empty());
  ui::test::ResetInput();
  ui::test::Click(*strip.m_arrTabs[2].pButton, Middle(2));
  EXPECT_EQ(parent.Changes(), (std::vector<Note>{{WM_TAB_CHANGING, 0, 2}, {WM_TAB_CHANGED, 0, 2}}));
  EXPECT_EQ(strip.m_nActive, 2);
  EXPECT_TRUE(c.pWnd->IsWindowVisible());
  EXPECT_FALSE(a.pWnd->IsWindowVisible());
  strip.SetActiveTab(7);
  EXPECT_EQ(parent.Changes().size(), 2u);
}

TEST_F(LemWidgets, RemovingTheActiveTabShowsTheNewActivePageAtOnce) {
  MakeStrip();
  TabItem a = Add("A"), b = Add("B");
  ASSERT_EQ(strip.m_nActive, 0);
  EXPECT_FALSE(b.pWnd->IsWindowVisible());
  EXPECT_TRUE(strip.RemoveTab(0));
  EXPECT_EQ(strip.m_nActive, 0);
  EXPECT_TRUE(parent.Changes().empty());
  EXPECT_TRUE(b.pWnd->IsWindowVisible());
  EXPECT_EQ(strip.GetTabButton(0)->m_nTabIndex, 0);
  EXPECT_FALSE(strip.RemoveTab(3));
}

TEST_F(LemWidgets, AtTheBottomTabsGrowFromTheRightEdgeLeftwards) {
  MakeStrip(1);
  Add("本地系统");
  Add("远程系统");
  Add("第三");
  const RECT r0 = ButtonRect(0), r1 = ButtonRect(1), r2 = ButtonRect(2);
  EXPECT_EQ(r0.right, 640 - 1);
  EXPECT_EQ(r1.right, r0.left);
  EXPECT_EQ(r2.right, r1.left);
  EXPECT_EQ(r0.bottom, 400 - 2);
  EXPECT_EQ(strip.GetTabButton(0)->m_nStyle, 1);
  RECT page;
  strip.m_arrTabs[0].pWnd->GetWindowRect(&page);
  strip.ScreenToClient(&page);
  EXPECT_EQ(page.bottom, 400 - 50);
}

TEST_F(LemWidgets, ARightClickWithoutAnyMenuOnlyActivates) {
  MakeStrip();
  Add("A");
  Add("B");
  ui::test::Click(*strip.m_arrTabs[1].pButton, Middle(1), ui::test::kRight);
  EXPECT_EQ(strip.m_nActive, 1);
  EXPECT_TRUE(ui::test::ShownMenus().empty());
  // With the strip's menu and its owner the menu shows at the cursor.
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 4001, "关闭");
  strip.m_pPopupMenu = &menu;
  strip.m_pMenuOwner = &parent;
  ui::test::ResetInput();
  ui::test::Click(*strip.m_arrTabs[0].pButton, Middle(0), ui::test::kRight);
  EXPECT_EQ(strip.m_nActive, 0);
  EXPECT_EQ(ui::test::ShownMenus().size(), 1u);
}

TEST_F(LemWidgets, PagesOfTheParentAreLeftWhereTheOwnerPutsThem) {
  // As the main window has it: pages are its children and it places them.
  strip.m_bPageLayout = FALSE;
  strip.m_bOverlay = TRUE;
  ASSERT_TRUE(strip.Create(nullptr, "LemTab", WS_CHILD | WS_VISIBLE, CRect(0, 20, 640, 50), &parent, 9988));
  TabItem item;
  item.pWnd = NewPage(&parent);
  item.strCaption = "本地系统";
  ASSERT_TRUE(strip.AddTab(item));
  item.pWnd->MoveWindow(0, 50, 640, 350);
  strip.MoveWindow(0, 20, 640, 30);
  RECT page;
  item.pWnd->GetWindowRect(&page);
  parent.ScreenToClient(&page);
  EXPECT_EQ(page.top, 50);
  EXPECT_EQ(page.bottom, 400);
  // The page rectangle is still worked out, in the parent's coordinates.
  EXPECT_EQ(strip.m_rcPage.top, 20 + 50);
}

TEST_F(LemWidgets, TheActiveTabsSideWindowTakesTheLeftOfThePageArea) {
  MakeStrip();
  TabItem a;
  a.pWnd = NewPage();
  a.pSideWnd = NewPage();
  a.nSideWidth = 120;
  a.strCaption = "A";
  ASSERT_TRUE(strip.AddTab(a));
  TabItem b;
  b.pWnd = NewPage();
  b.pSideWnd = NewPage();
  b.nSideWidth = 80;
  b.bFill = TRUE;
  b.strCaption = "B";
  ASSERT_TRUE(strip.AddTab(b));
  strip.RecalcLayout();
  auto rect = [&](CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    strip.ScreenToClient(&r);
    return r;
  };
  RECT side = rect(a.pSideWnd), page = rect(a.pWnd);
  EXPECT_EQ(side.left, 0);
  EXPECT_EQ(side.right, 120);
  EXPECT_EQ(side.top, 50);
  EXPECT_EQ(page.left, 120);
  EXPECT_EQ(page.right, 640);
  EXPECT_TRUE(a.pSideWnd->IsWindowVisible());
  EXPECT_FALSE(b.pSideWnd->IsWindowVisible());
  strip.SetActiveTab(1);
  EXPECT_TRUE(b.pSideWnd->IsWindowVisible());
  EXPECT_FALSE(a.pSideWnd->IsWindowVisible());
  EXPECT_EQ(rect(b.pSideWnd).right, 80);
  EXPECT_EQ(rect(b.pWnd).left, 0);  // fill: the whole page area
}

TEST_F(LemWidgets, FloatAndDockThroughTheProfile) {
  suitetest::TempFolder dir("harbor-widgets-profile");
  setenv("SUITE_PROFILE_DIR", dir.path().c_str(), 1);
  base::AppProfile profile("VqPacs", "HarborWidgets");
  base::SetCurrentAppProfile(&profile);
  base::WriteProfileString("LemTab", "1", "(60,70,460,370)");
  MakeStrip();
  Add("A");
  TabItem b = Add("远程系统");
  strip.ToggleFloat(1);  // not allowed yet
  EXPECT_EQ(b.pWnd->GetStyle() & WS_CAPTION, 0u);
  strip.m_bCanFloat = TRUE;
  ui::test::DoubleClick(*strip.m_arrTabs[1].pButton, Middle(1));
  EXPECT_EQ(b.pWnd->GetStyle() & WS_CAPTION, (DWORD)WS_CAPTION);
  RECT floated;
  b.pWnd->GetWindowRect(&floated);
  EXPECT_EQ(floated.left, 60);
  EXPECT_EQ(floated.bottom, 370);
  CString title;
  b.pWnd->GetWindowText(title);
  EXPECT_EQ(title, CString("远程系统"));
  b.pWnd->MoveWindow(100, 110, 300, 200);
  b.pWnd->GetWindowRect(&floated);
  strip.ToggleFloat(1);
  EXPECT_EQ(b.pWnd->GetStyle() & WS_CAPTION, 0u);
  EXPECT_EQ(b.pWnd->GetParent(), &strip);
  CString stored;
  stored.Format("(%d,%d,%d,%d)", (int)floated.left, (int)floated.top, (int)floated.right,
                (int)floated.bottom);
  EXPECT_EQ(base::GetProfileString("LemTab", "1", ""), stored);
  base::SetCurrentAppProfile(nullptr);
  unsetenv("SUITE_PROFILE_DIR");
}

TEST_F(LemWidgets, TabGoesForwardAndShiftTabBackByTheKeyboardsState) {
  MakeStrip();
  TabItem a = Add("A"), b = Add("B"), c = Add("C");
  CWnd outside;
  ASSERT_TRUE(
      outside.Create(nullptr, "outside", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 5, 5), &parent, 77));
  a.pButton->SetFocus();
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), b.pButton);
  ui::test::KeyDown(VK_SHIFT);
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), a.pButton);
  // Shift let go while the focus is outside the strip: Tab goes forward again.
  outside.SetFocus();
  ui::test::KeyUp(VK_SHIFT);
  a.pButton->SetFocus();
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), b.pButton);
  ui::test::KeyPress(VK_TAB);
  EXPECT_EQ(CWnd::GetFocus(), c.pButton);
}

TEST_F(LemWidgets, TheBandWithItsCaptionAndTip) {
  MakeStrip();
  Add("本地系统");
  strip.m_strTip = "欢迎";
  strip.m_strRedTip = "网络断开";
  strip.Invalidate();
  ui::UpdateWindowTree(parent);
  EXPECT_EQ(ui::GetWindowPixel(strip, 400, 1), RGB(0, 51, 102));       // the buttons' row
  EXPECT_EQ(ui::GetWindowPixel(strip, 400, 27), RGB(102, 153, 204));   // the rest of the band
  EXPECT_EQ(ui::GetWindowPixel(strip, 400, 34), RGB(153, 204, 255));   // the line over the corner's third
  EXPECT_EQ(ui::GetWindowPixel(strip, 400, 42), RGB(207, 223, 229));   // the page side
  EXPECT_EQ(ui::GetWindowPixel(strip, 400, 200), RGB(207, 223, 229));  // the page area
  int red = 0, white = 0, redLeft = 640;
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 640; x++) {
      const COLORREF px = ui::GetWindowPixel(strip, x, y);
      if (px == RGB(200, 0, 0)) red++, redLeft = std::min(redLeft, x);
      if (px == RGB(255, 255, 255) && x > 560) white++;
    }
  EXPECT_GT(red, 0);
  EXPECT_GE(redLeft, 20);
  EXPECT_GT(white, 0);  // the caption, at the right
  ASSERT_TRUE(ui::WriteWindowPng(parent, "harbor-tab-strip.png"));
}

}  // namespace
