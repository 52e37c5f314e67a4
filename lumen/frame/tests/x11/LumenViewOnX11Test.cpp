// lumen-view on the test's own X server: the study's first image in a real window, a fast key
// typed by the user, clicks on tool buttons, the wheel, a zoom drag, and the close button.
#include "../FrameTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <testing/Files.h>
#include <testing/XvfbServer.h>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double ShownGrey(Display* d, Window w, int x0, int y0, int x1, int y1) {
  XImage* img = XGetImage(d, w, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!img) return -1;
  double sum = 0;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) {
      unsigned long px = XGetPixel(img, x, y);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  XDestroyImage(img);
  return sum / ((x1 - x0) * (y1 - y0));
}

// lumen-view with the settings folder and the study on the display; its process id.
pid_t StartView(const std::string& display, const std::string& settings, const char* size,
                const std::string& study) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SUITE_DISPLAY");
    execl(LUMEN_VIEW, LUMEN_VIEW, "--settings", settings.c_str(), "--size", size, study.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Whether the program ended by itself with 0 (it is killed when it does not end).
void ExpectEnds(pid_t pid) {
  int status = -1;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the program did not end on the close request";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// lumen-view on the display with the study, its settings folder holding the named sample files
// (and the sample tool boxes when asked); its window once it shows (0 when it never does), its
// process id in `pid`.
Window OpenView(Display* d, const suitetest::XvfbServer& server, const suitetest::TempFolder& settings,
                std::initializer_list<const char*> samples, bool toolBoxes, const char* size,
                const std::string& study, pid_t* pid) {
  frametest::CopyViewerSamples(settings, samples);
  if (toolBoxes) frametest::CopyToolBoxSamples(settings);
  *pid = StartView(server.Name(), settings.path(), size, study);
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = suitetest::FindWindowByTitle(d, "lumen-view - " + study)) != 0; }));
  return w;
}

void MoveTo(Display* d, Window w, int x, int y) {
  int rootX, rootY;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
  XTestFakeMotionEvent(d, -1, rootX + x, rootY + y, CurrentTime);
  XFlush(d);
}

void ClickAt(Display* d, Window w, int x, int y, unsigned button = 1) {
  MoveTo(d, w, x, y);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XFlush(d);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void TypeKey(Display* d, KeySym sym) {
  KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

// The grey values of a square of the window about a point.
std::vector<int> Patch(Display* d, Window w, int x, int y, int half) {
  std::vector<int> grey;
  XImage* img =
      XGetImage(d, w, x - half, y - half, unsigned(2 * half), unsigned(2 * half), AllPlanes, ZPixmap);
  if (!img) return grey;
  for (int j = 0; j < 2 * half; ++j)
    for (int i = 0; i < 2 * half; ++i) {
      unsigned long px = XGetPixel(img, i, j);
      grey.push_back(int(((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3);
    }
  XDestroyImage(img);
  return grey;
}

// How far two patches differ: the mean of their pixels' differences.
double Difference(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.empty() || a.size() != b.size()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(a.size());
}

// The first and last bright pixel of the window's row y between x0 and x1: the body's extent.
std::pair<int, int> BodyOnRow(Display* d, Window w, int y, int x0, int x1) {
  std::pair<int, int> span(-1, -1);
  XImage* img = XGetImage(d, w, x0, y, unsigned(x1 - x0), 1, AllPlanes, ZPixmap);
  if (!img) return span;
  for (int x = 0; x < x1 - x0; ++x) {
    unsigned long px = XGetPixel(img, x, 0);
    const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    // Bright grey: the image's body, not the coloured ruler and texts drawn over it.
    if ((r + g + b) / 3 > 60 && std::max({r, g, b}) - std::min({r, g, b}) < 40) {
      if (span.first < 0) span.first = x0 + x;
      span.second = x0 + x;
    }
  }
  XDestroyImage(img);
  return span;
}

}  // namespace

TEST(LumenViewOnX11, ShowsTheStudyTakesAFastKeyAndClosesOnRequest) {
  suitetest::TempFolder data("lumen-view-x11");
  suitetest::TempFolder settings("lumen-view-x11-settings");
  const std::string study = frametest::WriteStudy(data, "ct", "CT", 1, 4, 256);

  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  pid_t pid = -1;
  const Window w = OpenView(d, server, settings,
                            {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml", "VqDicomInfoMaker.xml"},
                            false, "640x480", study, &pid);
  if (w) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    // The CT settings show the slices 2 by 2: each cell has the bright body in its middle.
    const int cw = a.width / 2, ch = a.height / 2;
    EXPECT_TRUE(WaitFor([&] {
      return ShownGrey(d, w, cw / 2 - 10, ch / 2 - 10, cw / 2 + 10, ch / 2 + 10) > 150 &&
             ShownGrey(d, w, cw + cw / 2 - 10, ch / 2 - 10, cw + cw / 2 + 10, ch / 2 + 10) > 150 &&
             ShownGrey(d, w, cw / 2 - 10, ch + ch / 2 - 10, cw / 2 + 10, ch + ch / 2 + 10) > 150;
    }));
    EXPECT_LT(ShownGrey(d, w, a.width / 2 - 5, a.height / 2 - 5, a.width / 2 + 5, a.height / 2 + 5), 60)
        << "between the cells";
    if (XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, "lumen-view-x11.png");  // to look at
      XDestroyImage(img);
    }

    // The user clicks the first view and types 1: the sample fast key shows one view.
    ClickAt(d, w, cw / 2, ch / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    KeyCode one = XKeysymToKeycode(d, XK_1);
    XTestFakeKeyEvent(d, one, True, CurrentTime);
    XTestFakeKeyEvent(d, one, False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(WaitFor([&] {
      return ShownGrey(d, w, a.width / 2 - 5, a.height / 2 - 5, a.width / 2 + 5, a.height / 2 + 5) > 150;
    })) << "one view fills the frame";
    if (XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, "lumen-view-x11-one.png");  // to look at
      XDestroyImage(img);
    }
    suitetest::SendCloseRequest(d, w);
  }
  ExpectEnds(pid);
  XCloseDisplay(d);
}

TEST(LumenViewOnX11, AClickOnAToolButtonRunsItsCommand) {
  suitetest::TempFolder data("lumen-view-x11");
  suitetest::TempFolder settings("lumen-view-x11-settings");
  const std::string study = frametest::WriteStudy(data, "ct", "CT", 1, 4, 256);

  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  pid_t pid = -1;
  const Window w = OpenView(d, server, settings, {"VqViewSetting.xml", "VqDicomInfoMaker.xml"}, true,
                            "800x600", study, &pid);
  if (w) {
    // The window draws its own caption (27 pixels) and borders (4): its client area is 792 by 569
    // from (4, 27). The views lie right of the layout column (76) and between the bars (68 on top,
    // 28 at the bottom), 2 by 2 for CT, so their middle is the dark gap between the cells.
    const int left = 4 + 76, top = 27 + 68, width = 792 - 76, height = 569 - 68 - 28;
    const int midX = left + width / 2, midY = top + height / 2;
    const int cellX = left + width / 4, cellY = top + height / 4;
    EXPECT_TRUE(
        WaitFor([&] { return ShownGrey(d, w, cellX - 10, cellY - 10, cellX + 10, cellY + 10) > 150; }));
    EXPECT_LT(ShownGrey(d, w, midX - 5, midY - 5, midX + 5, midY + 5), 60);
    // The first button of the column, "1×1", shows one view: the body fills the middle.
    ClickAt(d, w, 4 + 38, top + 4 + 15);
    EXPECT_TRUE(WaitFor([&] { return ShownGrey(d, w, midX - 5, midY - 5, midX + 5, midY + 5) > 150; }))
        << "one view after the layout button";
    if (XImage* img = XGetImage(d, w, 0, 0, 800, 600, AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, "lumen-view-x11-toolbutton.png");  // to look at
      XDestroyImage(img);
    }
    suitetest::SendCloseRequest(d, w);
  }
  ExpectEnds(pid);
  XCloseDisplay(d);
}

TEST(LumenViewOnX11, AfterToolClicksTheWheelPagesTheKeysWorkAndAZoomDragZooms) {
  suitetest::TempFolder data("lumen-view-x11");
  suitetest::TempFolder settings("lumen-view-x11-settings");
  const std::string study = frametest::WriteStudy(data, "ct", "CT", 1, 12, 256);

  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  pid_t pid = -1;
  const Window w = OpenView(
      d, server, settings,
      {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml", "VqDicomInfoMaker.xml", "ImageMark.txt"}, true,
      "800x600", study, &pid);
  if (w) {
    // The client area is 792 by 569 from (4, 27); the views lie right of the layout column (76)
    // and between the bars (68 on top, 28 at the bottom). The tool bar's buttons: 窗宽窗位 from
    // x 4 to 68, 缩放 to 128, 平移 to 188, ..., 38 high; the column's 2×2 from y 102 to 132.
    const int left = 4 + 76, top = 27 + 68, width = 792 - 76, height = 569 - 68 - 28;
    const int midX = left + width / 2, midY = top + height / 2;
    // The middles of the first two cells of 2 by 2, and a place on the first below its body.
    const int cell0X = left + width / 4, cell1X = left + width * 3 / 4, cellY = top + height / 4;
    const int wheelY = top + height / 2 - 12;
    auto twoByTwo = [&] {
      return ShownGrey(d, w, cell0X - 10, cellY - 10, cell0X + 10, cellY + 10) > 150 &&
             ShownGrey(d, w, midX - 5, midY - 5, midX + 5, midY + 5) < 60;
    };
    auto one = [&] { return ShownGrey(d, w, midX - 5, midY - 5, midX + 5, midY + 5) > 150; };
    // A click on a tool button, then the wheel over the first view shows the next image there
    // (the one the second view showed), and the key 1 shows one view.
    auto clickThenWheelAndKey = [&](const char* what, int x, int y) {
      SCOPED_TRACE(what);
      ASSERT_TRUE(WaitFor(twoByTwo));
      Pause(300);
      const std::vector<int> second = Patch(d, w, cell1X, cellY, 40);
      ASSERT_GT(Difference(Patch(d, w, cell0X, cellY, 40), second), 5) << "the slices differ";
      ClickAt(d, w, x, y);
      Pause(300);
      MoveTo(d, w, cell0X, wheelY);
      Pause(50);
      XTestFakeButtonEvent(d, 5, True, CurrentTime);
      XTestFakeButtonEvent(d, 5, False, CurrentTime);
      XFlush(d);
      EXPECT_TRUE(WaitFor([&] { return Difference(Patch(d, w, cell0X, cellY, 40), second) < 1.5; }, 5000))
          << "the wheel pages after the click";
      Pause(200);
      TypeKey(d, XK_1);
      EXPECT_TRUE(WaitFor(one, 5000)) << "the key 1 after the click";
    };
    clickThenWheelAndKey("缩放", 4 + 98, 27 + 20);
    // One view now, 缩放 chosen: a left drag of 64 pixels down enlarges by 64 over 256 rows, so
    // the body (0.8 of the 256 rows wide) grows by 0.8 times 64 pixels on the screen.
    Pause(300);
    const std::pair<int, int> was = BodyOnRow(d, w, midY, left + 3, left + width - 3);
    EXPECT_GT(was.second - was.first, 100);
    MoveTo(d, w, midX - 30, midY - 40);
    Pause(50);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    Pause(50);
    for (int i = 1; i <= 16; ++i) {
      MoveTo(d, w, midX - 30, midY - 40 + 4 * i);
      Pause(20);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::pair<int, int> now;
    EXPECT_TRUE(WaitFor(
        [&] {
          now = BodyOnRow(d, w, midY, left + 3, left + width - 3);
          return std::abs((now.second - now.first) - (was.second - was.first) - 51) <= 3;
        },
        5000))
        << "the body is " << now.second - now.first << " wide, was " << was.second - was.first;
    EXPECT_NEAR((was.first + was.second) / 2.0, (now.first + now.second) / 2.0, 2.0) << "about the middle";
    if (XImage* img = XGetImage(d, w, 0, 0, 800, 600, AllPlanes, ZPixmap)) {
      suitetest::WriteImagePng(img, "lumen-view-x11-zoomed.png");  // to look at
      XDestroyImage(img);
    }
    // The column's 2×2 brings four views back: the wheel and the keys still work after it.
    Pause(600);
    ClickAt(d, w, 4 + 38, 27 + 117);
    clickThenWheelAndKey("窗宽窗位", 4 + 36, 27 + 20);
    suitetest::SendCloseRequest(d, w);
  }
  ExpectEnds(pid);
  XCloseDisplay(d);
}
