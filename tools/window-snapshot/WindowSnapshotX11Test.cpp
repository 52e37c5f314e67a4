// window-snapshot --x11 as a person uses it: started on a display of the test's own (Xvfb), its
// window found by title, typed into and clicked through XTest, and closed by the close request.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <testing/XvfbServer.h>

using suitetest::SendCloseRequest;
using suitetest::WriteImagePng;
using suitetest::XvfbServer;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Title(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format,
                         &n, &after, &data) == Success &&
      data) {
    out.assign((const char*)data, n);
    XFree(data);
  }
  return out;
}

Window FindByTitle(Display* d, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        Title(d, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

void Press(Display* d, KeySym sym) {
  KeyCode c = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, c, True, CurrentTime);
  XTestFakeKeyEvent(d, c, False, CurrentTime);
  XFlush(d);
}

TEST(WindowSnapshotX11, ShowsItsWindowTakesInputAndClosesOnRequest) {
  XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* d = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(d);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("SUITE_DISPLAY");
    execl(WINDOW_SNAPSHOT, WINDOW_SNAPSHOT, "--x11", (char*)nullptr);
    _exit(127);
  }
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = FindByTitle(d, "Window snapshot")) != 0; }));
  if (w) {
    // What it shows is its painted window: grey around the white paper, as the PNG of the headless mode.
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    EXPECT_EQ(a.width, 420);
    EXPECT_EQ(a.height, 300);
    unsigned long grey = 0, paper = 0;
    EXPECT_TRUE(WaitFor([&] {
      XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
      if (!img) return false;
      grey = XGetPixel(img, 8, 40) & 0xFFFFFF;
      paper = XGetPixel(img, 100, 100) & 0xFFFFFF;
      if (grey == 0x8A8A8A && paper == 0xFFFFFF) WriteImagePng(img, "window-snapshot-x11.png");  // to look at
      XDestroyImage(img);
      return grey == 0x8A8A8A && paper == 0xFFFFFF;
    })) << std::hex
        << grey << " " << paper;

    // The edit box has the focus: typed text goes there, the button puts it into the caption.
    int x, y;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x + 100, y + 100, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Press(d, XK_h);
    Press(d, XK_i);
    // The button sits at (260, 210)-(350, 234) of the client area, below a 23-pixel caption and a 3-pixel
    // frame.
    XTestFakeMotionEvent(d, -1, x + 3 + 300, y + 3 + 23 + 222, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(WaitFor([&] { return Title(d, w) == "hi"; })) << Title(d, w);

    SendCloseRequest(d, w);
  }
  int status = -1;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the program did not end on the close request";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  XCloseDisplay(d);
}

}  // namespace
