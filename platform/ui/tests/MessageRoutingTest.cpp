// Notifications and their reflection, subclassing, descendants, and the system's numbers.
#include "TestSupport.h"

using namespace uitest;

namespace {

// Follows messages between windows: a parent offers notifications back to the control that sent
// them, a subclass hands on what it does not answer to the earlier procedure, and a broadcast goes
// down the window tree. Each participant answers with a number of its own, such as 5, 9, 11 or 22,
// so the returned value shows who handled the message. The last test checks the system metrics and
// changes the process-wide screen size, which it sets back at the end.
class Routing : public UiTest {};

// Calls the base class first and records only what that did not take, so its lists hold the
// notifications the controls declined.
class Parent : public Recorder {
 public:
  std::vector<UINT> commands;
  std::vector<UINT> notifies;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;  // the control took it
    // The low word of wParam is the id of the control or menu command.
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (CWnd::OnNotify(wParam, lParam, result)) return TRUE;
    notifies.push_back(((NMHDR*)lParam)->code);
    *result = 5;
    return TRUE;
  }
};

TEST_F(Routing, NotificationsAreOfferedToTheControlFirst) {
  Parent parent;
  Recorder button;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 100, 100)));
  ASSERT_TRUE(button.CreateChild(&parent, CRect(0, 0, 10, 10), 7));
  std::vector<UINT> reflected;
  button.childNotify = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) -> BOOL {
    if (msg == WM_COMMAND) {
      reflected.push_back(HIWORD(wp));
      // The high word is the notification code. Code 0 is taken here and stays out of the parent's
      // list, while code 5 is declined and reaches it.
      return HIWORD(wp) == 0;  // BN_CLICKED handled by the control itself
    }
    // Stores 9 as the result and then returns TRUE, so the parent's own 5 is never set for a
    // click.
    if (msg == WM_NOTIFY && ((NMHDR*)lp)->code == NM_CLICK) return *r = 9, TRUE;
    return FALSE;
  };
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 0), (LPARAM)button.m_hWnd);
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(7, 5), (LPARAM)button.m_hWnd);
  parent.SendMessage(WM_COMMAND, MAKEWPARAM(2005, 0), 0);  // a menu command: nothing to reflect
  EXPECT_EQ(reflected, (std::vector<UINT>{0, 5}));
  // The 7 comes from the second command, with code 5; the first was taken by the button. 2005 has
  // no control in lParam, so it goes straight to the parent.
  EXPECT_EQ(parent.commands, (std::vector<UINT>{7, 2005}));
  NMHDR click{button.m_hWnd, 7, NM_CLICK}, other{button.m_hWnd, 7, NM_DBLCLK};
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 7, (LPARAM)&click), 9);
  EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 7, (LPARAM)&other), 5);
  EXPECT_EQ(parent.notifies, std::vector<UINT>{NM_DBLCLK});
}

// Plays the old procedure: 11 and DLGC_WANTARROWS are the answers that show a message got through
// to it.
LRESULT CALLBACK CountingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 1) return 11;
  if (msg == WM_GETDLGCODE) return DLGC_WANTARROWS;
  return DefWindowProc(h, msg, wp, lp);
}

// Answers WM_USER + 2 itself and leaves the rest to CWnd, which falls back to the procedure the
// window had before. OnGetDlgCode adds a flag to the old answer instead of replacing it.
class Subclass : public CWnd {
 public:
  bool presubclassed = false;

 protected:
  void PreSubclassWindow() override { presubclassed = true; }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_USER + 2) return 22;
    return CWnd::WindowProc(msg, wp, lp);
  }
  UINT OnGetDlgCode() override { return CWnd::OnGetDlgCode() | DLGC_WANTCHARS; }
};

TEST_F(Routing, SubclassedWindowKeepsItsOldProcedureAsDefault) {
  WNDCLASS wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "RoutingCounting";
  RegisterClass(&wc);
  Recorder parent;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 100, 100)));
  // For a child window the menu argument carries the control id, and SubclassDlgItem finds the
  // window by this 42.
  HWND raw = CreateWindowEx(0, "RoutingCounting", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent.m_hWnd,
                            (HMENU)(UINT_PTR)42, nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  Subclass sub;
  ASSERT_TRUE(sub.SubclassDlgItem(42, &parent));
  EXPECT_TRUE(sub.presubclassed);
  EXPECT_EQ(CWnd::FromHandle(raw), &sub);
  EXPECT_EQ(SendMessage(raw, WM_USER + 2, 0, 0), 22);
  EXPECT_EQ(SendMessage(raw, WM_USER + 1, 0, 0), 11);  // through Default to the old procedure
  EXPECT_EQ(SendMessage(raw, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  // Gives the window back without destroying it. WM_USER + 2 then goes through CountingProc to
  // DefWindowProc and yields 0, and the test has to destroy the window itself.
  EXPECT_EQ(sub.UnsubclassWindow(), raw);
  EXPECT_EQ(SendMessage(raw, WM_USER + 2, 0, 0), 0);
  EXPECT_EQ(GetWindowLongPtr(raw, GWL_WNDPROC), (LONG_PTR)CountingProc);
  DestroyWindow(raw);
}

TEST_F(Routing, MessagesReachAllDescendantsOrOnlyChildren) {
  Recorder top, a, b, aa;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
  ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 10, 10), 1));
  ASSERT_TRUE(b.CreateChild(&top, CRect(0, 0, 10, 10), 2));
  ASSERT_TRUE(aa.CreateChild(&a, CRect(0, 0, 5, 5), 3));
  top.SendMessageToDescendants(WM_USER + 5);
  // The third window is aa, a child of a, so a total of 3 needs the message to go below the first
  // level.
  EXPECT_EQ(Count(a.m_hWnd, WM_USER + 5) + Count(b.m_hWnd, WM_USER + 5) + Count(aa.m_hWnd, WM_USER + 5), 3);
  EXPECT_EQ(Count(top.m_hWnd, WM_USER + 5), 0);
  // FALSE turns off the descent: b is a direct child and gets the message, aa is a grandchild and
  // does not.
  top.SendMessageToDescendants(WM_USER + 6, 0, 0, FALSE);
  EXPECT_EQ(Count(aa.m_hWnd, WM_USER + 6), 0);
  EXPECT_EQ(Count(b.m_hWnd, WM_USER + 6), 1);
}

struct MetricCase {
  int index;
  int value;
};

TEST_F(Routing, SystemNumbersAreThoseOfADefaultDesktop) {
  const MetricCase cases[] = {{SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CXVSCROLL, 17},
                              {SM_CYHSCROLL, 17},  {SM_CXBORDER, 1},    {SM_CXEDGE, 2},
                              {SM_CXFRAME, 4},     {SM_CXDOUBLECLK, 4}};
  for (const MetricCase& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
  UINT lines = 0;
  EXPECT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  NONCLIENTMETRICS ncm{};
  // The record states its own size, which has to be set before the call.
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 340, &ncm, 0));
  EXPECT_STREQ(ncm.lfMessageFont.lfFaceName, "宋体");
  EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 100, &ncm, 0));  // too small a record
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  // The work area follows the new size in full, with nothing set aside for a taskbar.
  ui::SetScreenSize(1280, 1024);
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(CRect(work), CRect(0, 0, 1280, 1024));
  // The size is shared by the whole process, so it is put back for the tests that run later.
  ui::SetScreenSize(1920, 1080);
}

}  // namespace
