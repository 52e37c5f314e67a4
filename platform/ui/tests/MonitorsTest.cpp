// Headless monitors: the configured list, the queries over it and the virtual screen.
#include "TestSupport.h"

#include <ui/Display.h>
#include <ui/Monitors.h>

#include <cstdlib>

using namespace uitest;

namespace {

// Both sources of the monitor list, the one set by the program and the SUITE_MONITORS variable,
// belong to the process and not to a test. TearDown clears both, or a list left behind would
// change what the headless default test sees.
class Monitors : public UiTest {
 protected:
  void TearDown() override {
    ui::SetMonitors({});
    unsetenv("SUITE_MONITORS");
    UiTest::TearDown();
  }
  static std::vector<HMONITOR> All() {
    std::vector<HMONITOR> out;
    // The callback has no captures, so that it converts to a plain function pointer; the vector
    // travels as its address in the LPARAM. Monitors are appended in enumeration order, and the
    // tests use that order as their index.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
          reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
          return TRUE;
        },
        (LPARAM)&out);
    return out;
  }
  static MONITORINFOEX Info(HMONITOR m) {
    MONITORINFOEX info{};
    // The caller states the structure size before the call; it is how GetMonitorInfo tells the
    // extended structure from the short one.
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetMonitorInfo(m, (LPMONITORINFO)&info));
    return info;
  }
};

TEST_F(Monitors, HeadlessDefaultIsOneMonitorCoveringTheScreen) {
  ASSERT_FALSE(ui::display::IsX11());
  std::vector<HMONITOR> all = All();
  ASSERT_EQ(all.size(), 1u);
  MONITORINFOEX info = Info(all[0]);
  EXPECT_EQ(CRect(info.rcMonitor), CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_EQ(CRect(info.rcWork), CRect(info.rcMonitor));
  EXPECT_EQ(info.dwFlags, (DWORD)MONITORINFOF_PRIMARY);
  EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY1");
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
  // The short structure is filled too; a wrong size is refused.
  MONITORINFO small{};
  small.cbSize = sizeof small;
  EXPECT_TRUE(GetMonitorInfo(all[0], &small));
  // 7 is the size of neither structure, so the call has to fail although the monitor handle is
  // good.
  small.cbSize = 7;
  EXPECT_FALSE(GetMonitorInfo(all[0], &small));
  EXPECT_FALSE(GetMonitorInfo(nullptr, (LPMONITORINFO)&small));
}

TEST_F(Monitors, ConfiguredListAnswersTheQueries) {
  // Left of the primary, as a second screen often is.
  ui::SetMonitors({RECT{0, 0, 1920, 1080}, RECT{-1280, 56, 0, 1080}});
  std::vector<HMONITOR> all = All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  // The virtual screen is the bounding box of both rectangles: left is min(0, -1280), right is
  // 1920, so the width is 3200. The second monitor starts at y 56, but the primary keeps the top
  // at 0.
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
  EXPECT_EQ(Info(all[0]).dwFlags, (DWORD)MONITORINFOF_PRIMARY);
  EXPECT_EQ(Info(all[1]).dwFlags, 0u);

  struct PointCase {
    POINT pt;
    DWORD flags;
    int expected;  // index into all, -1 for none
  } cases[] = {
      {{10, 10}, MONITOR_DEFAULTTONULL, 0},       {{-5, 500}, MONITOR_DEFAULTTONULL, 1},
      {{-5, 10}, MONITOR_DEFAULTTONULL, -1},    // above the second one
      {{-5, 10}, MONITOR_DEFAULTTONEAREST, 0},  // 5 pixels from the primary, 46 from the other
      {{-1000, 20}, MONITOR_DEFAULTTONEAREST, 1}, {{5000, 5000}, MONITOR_DEFAULTTONEAREST, 0},
      {{-5000, 10}, MONITOR_DEFAULTTOPRIMARY, 0},
  };
  // The nearest monitor is found by distance to the rectangle. (-1000, 20) is 36 pixels above the
  // second monitor but 1000 left of the primary, so index 1 is expected.
  for (const PointCase& c : cases) {
    HMONITOR m = MonitorFromPoint(c.pt, c.flags);
    EXPECT_EQ(m, c.expected < 0 ? nullptr : all[(size_t)c.expected]) << c.pt.x << "," << c.pt.y;
  }
  // The larger overlap decides: 1000 of the 1200 columns lie on the second monitor and 200 on the
  // primary.
  RECT mostlyLeft{-1000, 100, 200, 300};
  EXPECT_EQ(MonitorFromRect(&mostlyLeft, MONITOR_DEFAULTTONULL), all[1]);

  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, CRect(1500, 100, 1700, 200), nullptr, 0));
  EXPECT_EQ(MonitorFromWindow(w.m_hWnd, MONITOR_DEFAULTTONULL), all[0]);
  w.MoveWindow(-900, 300, 200, 100);
  EXPECT_EQ(MonitorFromWindow(w.m_hWnd, MONITOR_DEFAULTTONULL), all[1]);
  w.DestroyWindow();
  EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL), nullptr);

  // Clipping and stopping the walk.
  RECT clip{-100, 0, 100, 100};
  std::vector<RECT> seen;
  // The callback gets each monitor cut to the clip rectangle. The second begins at y 56, so its
  // part is (-100, 56, 0, 100) and not the clip's full height.
  EnumDisplayMonitors(
      nullptr, &clip,
      [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
        return TRUE;
      },
      (LPARAM)&seen);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(CRect(seen[0]), CRect(0, 0, 100, 100));
  EXPECT_EQ(CRect(seen[1]), CRect(-100, 56, 0, 100));
  int calls = 0;
  // Returning FALSE from the callback ends the walk and becomes the result of the whole call, so
  // one call is counted although two monitors are configured.
  EXPECT_FALSE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
        ++*reinterpret_cast<int*>(data);
        return FALSE;
      },
      (LPARAM)&calls));
  EXPECT_EQ(calls, 1);
}

TEST_F(Monitors, EnvironmentListIsReadAndMalformedOnesIgnored) {
  struct EnvCase {
    const char* text;
    // Empty means the text yields no list, and the one monitor covering the screen is expected
    // instead. One bad entry discards the good ones before it too.
    std::vector<CRect> expected;
  } cases[] = {
      {"1920x1080+0+0,1280x1024+1920+0", {CRect(0, 0, 1920, 1080), CRect(1920, 0, 3200, 1024)}},
      {"800x600-800+0", {CRect(-800, 0, 0, 600)}},
      {"1920x1080+0+0,garbage", {}},
      {"0x1080+0+0", {}},
      {"99999999999x1+0+0", {}},
      {"", {}},
  };
  for (const EnvCase& c : cases) {
    // The variable changes between cases in one process, so each MonitorRects call has to see its
    // current value.
    setenv("SUITE_MONITORS", c.text, 1);
    std::vector<RECT> got = ui::MonitorRects();
    std::vector<CRect> expected = c.expected;
    if (expected.empty())
      expected.push_back(CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    ASSERT_EQ(got.size(), expected.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(CRect(got[i]), expected[i]) << c.text;
  }
  // A list set by the program comes before the environment's.
  setenv("SUITE_MONITORS", "800x600+0+0", 1);
  ui::SetMonitors({RECT{0, 0, 1024, 768}});
  ASSERT_EQ(ui::MonitorRects().size(), 1u);
  EXPECT_EQ(CRect(ui::MonitorRects()[0]), CRect(0, 0, 1024, 768));
}

}  // namespace
