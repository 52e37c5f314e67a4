// The main frame shown on an X server of the test's own: the tab container with the empty main
// report tab fills it. The picture is written to scrivo-main-frame.png to look at.
#include "ProgramFixture.h"
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using suitetest::WriteImagePng;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Window BiggestViewable(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  int best = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > best)
      best = a.width * a.height, found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

TEST(ScrivoX11, MainFrameShowsTheTabContainerWithTheEmptyReportTab) {
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  XSetErrorHandler(IgnoreXErrors);
  ProgramFolder folder;
  ProgramRun run = folder.StartScrivo({"/HideTemplate"}, {"DISPLAY=" + server.Name(), "SUITE_DISPLAY=x11"});
  struct KillAtEnd {
    ProgramRun& run;
    ~KillAtEnd() { run.Kill(); }
  } killAtEnd{run};
  EXPECT_TRUE(WaitFor([&] { return BiggestViewable(d) != 0; }));
  // The screen as a person sees it: the maximised frame fills it.
  const int width = DisplayWidth(d, 0), height = DisplayHeight(d, 0);
  bool sawTabs = false;
  EXPECT_TRUE(WaitFor([&] {
    XImage* img =
        XGetImage(d, DefaultRootWindow(d), 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img) return false;
    // The container's background, RGB(207,223,229), below its tab strip.
    int background = 0, samples = 0;
    for (int y = height / 3; y < height - 20; y += 20)
      for (int x = 20; x < width - 20; x += 20, ++samples)
        if ((XGetPixel(img, x, y) & 0xFFFFFF) == 0xCFDFE5) ++background;
    sawTabs = background * 2 > samples;
    WriteImagePng(img, "scrivo-main-frame.png");
    XDestroyImage(img);
    return sawTabs;
  }));
  EXPECT_TRUE(sawTabs);
  XCloseDisplay(d);
}

}  // namespace
