// Monitors on a fake desktop of two screens: the list, nearest and primary monitors, centring and
// clipping of rectangles and windows, and the desktop's rectangle.
#include <display/Monitors.h>

#include <gtest/gtest.h>

#include <gdi/GdiApi.h>
#include <ui/CWnd.h>
#include <ui/Monitors.h>
#include <ui/UiTest.h>

namespace {

// Each test starts with two screens side by side, 1920x1080 and 1280x1024, meeting at x = 1920.
// The list set through ui::SetMonitors outlives a test, so TearDown empties it and a test that
// needs another layout calls Use itself.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { Use({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3200, 1024}}); }
  void TearDown() override { ui::SetMonitors({}); }
  static void Use(const std::vector<RECT>& screens) { ui::SetMonitors(screens); }
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult IsRect(const RECT& got, RECT want) {
  // Returns an AssertionResult rather than a bool so that a failed check prints the rectangle it
  // got.
  if (Same(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << got.left << "," << got.top << "," << got.right << "," << got.bottom << ")";
}

TEST_F(MonitorTest, TwoScreensSideBySide) {
  CMonitors monitors;
  ASSERT_EQ(2, monitors.GetCount());
  EXPECT_EQ(2, CMonitors::GetMonitorCount());
  CMonitor first = monitors.GetMonitor(0), second = monitors.GetMonitor(1);
  RECT r;
  first.GetMonitorRect(&r);
  EXPECT_TRUE(IsRect(r, {0, 0, 1920, 1080}));
  second.GetWorkAreaRect(&r);
  EXPECT_TRUE(IsRect(r, {1920, 0, 3200, 1024}));
  CString name;
  second.GetName(name);
  EXPECT_FALSE(name.IsEmpty());
  first.GetName(name);
  EXPECT_NE(CString(""), name);

  EXPECT_TRUE(first.IsPrimaryMonitor());
  EXPECT_FALSE(second.IsPrimaryMonitor());
  EXPECT_TRUE(CMonitors::GetPrimaryMonitor() == first);
  EXPECT_TRUE(first != second);

  // The nearest monitor of points and rectangles outside every screen.
  EXPECT_TRUE(CMonitors::GetNearestMonitor(POINT{2500, 1100}) == second);
  EXPECT_TRUE(CMonitors::GetNearestMonitor(POINT{-300, 500}) == first);
  RECT across{1800, 100, 2300, 300};  // mostly on the second
  EXPECT_TRUE(CMonitors::GetNearestMonitor(&across) == second);
  // Overlap is enough here: 120 of the 500 columns lie on the first screen and 380 on the second,
  // so both report it, while the nearest monitor is a single choice.
  EXPECT_TRUE(first.IsOnMonitor(&across));
  EXPECT_TRUE(second.IsOnMonitor(&across));
  // Right edges are exclusive, so x = 1920 belongs to the second screen alone.
  EXPECT_TRUE(second.IsOnMonitor(POINT{1920, 0}));
  EXPECT_FALSE(first.IsOnMonitor(POINT{1920, 0}));

  EXPECT_TRUE(CMonitors::IsOnScreen(POINT{3000, 1000}));
  EXPECT_FALSE(CMonitors::IsOnScreen(POINT{3000, 1050}));  // below the smaller screen
  RECT gone{4000, 0, 4100, 100};
  EXPECT_FALSE(CMonitors::IsOnScreen(&gone));

  RECT desktop;
  CMonitors::GetVirtualDesktopRect(&desktop);
  // The bounding box of both screens: width from the second, height from the first. It therefore
  // covers points such as (3000, 1050) that are on no screen.
  EXPECT_TRUE(IsRect(desktop, {0, 0, 3200, 1080}));
  EXPECT_TRUE(CMonitors::AllMonitorsShareDisplayFormat());
  EXPECT_EQ(32, first.GetBitsPerPixel());
}

// Centring halves the spare space, which may be negative: (1920 - 300) / 2 = 810, on the second
// screen 1920 + (1280 - 100) / 2 = 2510, and for a width of 2000 it is -40. Clipping moves a
// rectangle and keeps its size: 1800..2100 shifts left by 300 to 1620..1920. If it is wider than
// the screen, the left edge wins and the right one sticks out.
TEST_F(MonitorTest, CentringAndClipping) {
  CMonitors monitors;
  CMonitor first = monitors.GetMonitor(0), second = monitors.GetMonitor(1);
  struct Case {
    const char* what;
    // A reference, so first and second must outlive the table.
    const CMonitor& monitor;
    bool centre;
    RECT in, out;
  } cases[] = {
      {"centre 300x200", first, true, {0, 0, 300, 200}, {810, 440, 1110, 640}},
      {"centre on the second", second, true, {5, 5, 105, 55}, {2510, 487, 2610, 537}},
      {"centre larger than the screen", first, true, {0, 0, 2000, 1080}, {-40, 0, 1960, 1080}},
      {"clip past the right edge", first, false, {1800, 100, 2100, 400}, {1620, 100, 1920, 400}},
      {"clip wider than the screen", first, false, {500, 0, 2500, 100}, {0, 0, 2000, 100}},
      {"clip above and left", second, false, {1000, -50, 1100, 50}, {1920, 0, 2020, 100}},
      {"clip inside stays", second, false, {2000, 10, 2100, 20}, {2000, 10, 2100, 20}},
  };
  for (const Case& c : cases) {
    // Both calls change the rectangle in place, so they work on a copy.
    RECT r = c.in;
    if (c.centre)
      c.monitor.CenterRectToMonitor(&r, TRUE);
    else
      c.monitor.ClipRectToMonitor(&r, FALSE);
    EXPECT_TRUE(IsRect(r, c.out)) << c.what;
  }
}

TEST_F(MonitorTest, WindowsAreCentredAndFound) {
  CWnd wnd;
  ASSERT_TRUE(
      wnd.CreateEx(0, AfxRegisterWndClass(0), "popup", WS_POPUP, CRect(2000, 100, 2400, 400), nullptr, 0));
  CMonitors monitors;
  CMonitor second = monitors.GetMonitor(1);
  EXPECT_TRUE(second.IsOnMonitor(&wnd));
  EXPECT_FALSE(monitors.GetMonitor(0).IsOnMonitor(&wnd));
  EXPECT_TRUE(CMonitors::GetNearestMonitor(&wnd) == second);
  EXPECT_TRUE(CMonitors::IsOnScreen(&wnd));
  second.CenterWindowToMonitor(&wnd, FALSE);
  CRect r;
  wnd.GetWindowRect(&r);
  // The 400x300 size is kept: left is 1920 + (1280 - 400) / 2 = 2360, top is (1024 - 300) / 2 =
  // 362.
  EXPECT_EQ(CRect(2360, 362, 2760, 662), r);
  wnd.DestroyWindow();
}

TEST_F(MonitorTest, HandlesOfScreensThatWentAway) {
  CMonitor none;
  EXPECT_FALSE(none.IsMonitor());
  EXPECT_FALSE(CMonitors::IsMonitor(nullptr));
  CMonitor second;
  {
    CMonitors monitors;
    second = monitors.GetMonitor(1);
    EXPECT_TRUE(second.IsMonitor());
  }
  // The copy outlives the list; the screen then goes away.
  EXPECT_TRUE(second.IsMonitor());
  Use({RECT{0, 0, 1920, 1080}});
  EXPECT_FALSE(second.IsMonitor());
  // Filled with non-zero values so that the check shows the call really clears the rectangle for a
  // screen that is gone.
  RECT r{1, 2, 3, 4};
  second.GetMonitorRect(&r);
  EXPECT_TRUE(IsRect(r, {0, 0, 0, 0}));
  EXPECT_EQ(nullptr, second.CreateDCA());
  // Detach still hands out the old handle after the screen has gone, and leaves the object holding
  // null.
  HMONITOR handle = second.Detach();
  EXPECT_NE(nullptr, handle);
  EXPECT_EQ(nullptr, static_cast<HMONITOR>(second));
}

TEST_F(MonitorTest, DesktopThatDoesNotStartAtTheOrigin) {
  // A second screen left of and above the primary one.
  Use({RECT{0, 0, 1920, 1080}, RECT{-1280, -200, 0, 824}});
  RECT desktop;
  CMonitors::GetVirtualDesktopRect(&desktop);
  EXPECT_TRUE(IsRect(desktop, {-1280, -200, 1920, 1080}));
  CMonitors monitors;
  // The primary monitor stays the one at the origin, though the other has the smaller coordinates.
  EXPECT_TRUE(CMonitors::GetPrimaryMonitor() == monitors.GetMonitor(0));
  // A DC of the left screen draws in desktop coordinates.
  HDC dc = monitors.GetMonitor(1).CreateDCA();
  ASSERT_NE(nullptr, dc);
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  // The viewport origin is the negated top left corner of the screen, so desktop point (-1280,
  // -200) lands on device pixel (0, 0).
  EXPECT_EQ(1280, origin.x);
  EXPECT_EQ(200, origin.y);
  // The caller owns the DC from CreateDCA and has to delete it.
  DeleteDC(dc);
}

}  // namespace
