// The HTML view as a person uses it: in a top-level window on an X server of the test's own,
// clicked into and typed at through the X server (XTest), its picture read back from the
// server and written to browser-x11.png (BROWSER_X11_PNG names another file).
#include <browser/HtmlView.h>

#include <ui/Display.h>
#include <ui/MessageLoop.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int DarkPixels(XImage* img, int top, int bottom, int width) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      if (((p >> 16) & 0xff) < 80 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) ++n;
    }
  return n;
}

TEST(HtmlViewX11, APageInAWindowTakesClicksAndKeysFromTheXServer) {
  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  setenv("SUITE_BROWSER_DISPLAY", server.Name().c_str(), 1);
  Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_TRUE(peer);
  ASSERT_TRUE(ui::display::OpenX11(server.Name().c_str()));

  suitetest::TempFolder temp("browser-x11");
  std::ofstream(temp / "page.htm")
      << "<html><head><meta charset='gbk'></head><body style='margin:0'>"
         "<input id='name' style='position:absolute;left:20px;top:20px;width:200px;height:30px'>"
         "<p style='position:absolute;left:20px;top:80px;margin:0;font-size:36px'>超声检查报告</p></body></html>";
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "页面", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 500, 300, nullptr, nullptr));
  CRect client;
  frame.GetClientRect(&client);
  CHtmlView* view = new CHtmlView;
  ASSERT_TRUE(view->Create(nullptr, "html", WS_CHILD | WS_VISIBLE, client, &frame, 0xe900));
  view->Navigate2((temp / "page.htm").c_str());
  ASSERT_TRUE(view->WaitForDocumentComplete(30000));

  unsigned long xid = 0;
  ASSERT_TRUE(PumpUntil([&] {
    xid = ui::display::XWindowOf(frame.m_hWnd);
    XWindowAttributes a;
    return xid && XGetWindowAttributes(peer, xid, &a) && a.map_state == IsViewable;
  }));
  // Click into the input and type, as a person would.
  CPoint at(60, 35);
  view->ClientToScreen(&at);
  ASSERT_TRUE(PumpUntil([&] { return view->GetPictureCount() > 0; }));
  XTestFakeMotionEvent(peer, -1, at.x, at.y, 0);
  XTestFakeButtonEvent(peer, 1, True, 0);
  XTestFakeButtonEvent(peer, 1, False, 0);
  XSync(peer, False);
  PumpUntil([] { return false; }, 300);
  for (KeySym key : {XK_a, XK_b, XK_c}) {
    KeyCode code = XKeysymToKeycode(peer, key);
    XTestFakeKeyEvent(peer, code, True, 0);
    XTestFakeKeyEvent(peer, code, False, 0);
  }
  XSync(peer, False);
  CString value;
  EXPECT_TRUE(PumpUntil([&] { return view->GetElementValue("name", value) && value == "abc"; }));
  EXPECT_EQ(std::string(value), "abc");

  // The window on the server shows the page: the typed text and the Chinese line.
  unsigned pictures = view->GetPictureCount();
  PumpUntil([&] { return view->GetPictureCount() > pictures; }, 2000);
  PumpUntil([] { return false; }, 300);
  CRect viewRect, frameRect;
  view->GetWindowRect(&viewRect);
  frame.GetWindowRect(&frameRect);
  int top = viewRect.top - frameRect.top;
  XImage* img = XGetImage(peer, xid, 0, 0, (unsigned)frameRect.Width(), (unsigned)frameRect.Height(), AllPlanes,
                          ZPixmap);
  ASSERT_TRUE(img);
  EXPECT_GT(DarkPixels(img, top + 85, top + 120, frameRect.Width()), 400);  // the Chinese line's strokes
  EXPECT_GT(DarkPixels(img, top + 24, top + 48, frameRect.Width()), 10);  // the typed letters
  const char* png = getenv("BROWSER_X11_PNG");
  EXPECT_TRUE(suitetest::WriteImagePng(img, png ? png : "browser-x11.png"));
  XDestroyImage(img);

  frame.DestroyWindow();
  ui::display::CloseX11();
  XCloseDisplay(peer);
}

}  // namespace
