// lumen-view on the test's own X server: the study's first image in a real window, a fast key
// typed by the user, and the close button.
#include "../FrameTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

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

}  // namespace

TEST(LumenViewOnX11, ShowsTheStudyTakesAFastKeyAndClosesOnRequest) {
  suitetest::TempFolder data("lumen-view-x11");
  suitetest::TempFolder settings("lumen-view-x11-settings");
  for (const char* name : {"VqViewSetting.xml", "VqFastKey.xml", "VqFunList.xml", "VqDicomInfoMaker.xml"})
    suitetest::WriteFile(settings / name,
                         suitetest::ReadFile(std::string(SUITE_SAMPLES_DIR "/viewer/") + name));
  const std::string study = frametest::WriteStudy(data, "ct", "CT", 1, 4, 256);

  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("SUITE_DISPLAY");
    execl(LUMEN_VIEW, LUMEN_VIEW, "--settings", settings.path().c_str(), "--size", "640x480", study.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = suitetest::FindWindowByTitle(d, "lumen-view - " + study)) != 0; }));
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
    int x, y;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x + cw / 2, y + ch / 2, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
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
  int status = -1;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the program did not end on the close request";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  XCloseDisplay(d);
}
