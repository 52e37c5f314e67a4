// The viewer control on the test's own X server: created by its ProgID in a top-level host
// window, it shows a generated CT study it opened from an open parameter.
#include <com/ControlContainer.h>
#include <com/Server.h>

#include <base/Library.h>

#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include "../../control/PrismIds.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool Viewable(Display* peer, unsigned long xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(peer, xid, &a) && a.map_state == IsViewable;
}

// The mean grey level of a rectangle of what the server shows in the window.
double ShownGrey(Display* peer, unsigned long xid, int x, int y, int w, int h) {
  XImage* img = XGetImage(peer, xid, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return -1;
  double sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long px = XGetPixel(img, i, j);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  XDestroyImage(img);
  return sum / (w * h);
}

TEST(PrismOnX11, TheControlShowsAGeneratedCtStudy) {
  suitetest::TempFolder scratch("prism-x11");
  std::filesystem::create_directories(scratch / "tmp");
  setenv("SUITE_REGISTRY_FILE", (scratch / "registry.reg").c_str(), 1);
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  const std::string studies = scratch / "ct";
  ASSERT_EQ(0, std::system((std::string(MAKE_TEST_STUDY) + " " + studies + " 4").c_str()));

  suitetest::XvfbServer server;
  ASSERT_TRUE(server.Start("1024x768x24")) << server.Error();
  Display* peer = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(nullptr, peer);
  ui::display::OpenX11(server.Name().c_str());
  ASSERT_TRUE(ui::display::IsX11());

  HMODULE library = LoadLibrary(PRISM_LIBRARY);
  ASSERT_NE(nullptr, library);
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  ASSERT_NE(nullptr, reg);
  ASSERT_EQ(S_OK, reg());
  ASSERT_EQ(S_OK, CoInitialize(nullptr));
  AfxEnableControlContainer();
  {
    CWnd host, ctrl;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Prism host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(20, 20, 660, 500), nullptr, 0));
    CRect client;
    host.GetClientRect(&client);
    ASSERT_TRUE(ctrl.CreateControl(PRISM_PROGID, "Prism", WS_CHILD | WS_VISIBLE, client, &host, 1032));
    unsigned long xid = 0;
    ASSERT_TRUE(PumpUntil([&] { return Viewable(peer, xid = ui::display::XWindowOf(host.m_hWnd)); }, 5000));
    long opened = 0;
    const std::string param = "<exam><Study Type='4' DisplayName='CT' LocalDir='" + studies + "'/></exam>";
    ctrl.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &opened, (const BYTE*)VTS_BSTR, param.c_str());
    ASSERT_EQ(1, opened);
    // The image pool decodes the first image: the first view's quarter of the window turns from
    // black to tissue grey.
    double grey = -1;
    EXPECT_TRUE(PumpUntil(
        [&] { return (grey = ShownGrey(peer, xid, 0, 0, client.Width() / 3, client.Height() / 2)) > 30; }, 20000))
        << grey;
    XWindowAttributes whole;
    ASSERT_TRUE(XGetWindowAttributes(peer, xid, &whole));
    XImage* img = XGetImage(peer, xid, 0, 0, unsigned(whole.width), unsigned(whole.height), AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, img);
    EXPECT_TRUE(suitetest::WriteImagePng(img, "prism-x11.png"));  // to look at
    XDestroyImage(img);

    // The teaching panel split beside the study, its bar along the bottom.
    long panel = -9;
    ctrl.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &panel, (const BYTE*)VTS_BSTR, "<MTPanel PanelSize='300X200'/>");
    ASSERT_EQ(0, panel);
    HWND bar = nullptr;
    for (HWND c = ::GetWindow(ctrl.m_hWnd, GW_CHILD); c && !bar; c = ::GetWindow(c, GW_HWNDNEXT))
      if (::GetDlgItem(c, 401)) bar = c;
    ASSERT_NE(nullptr, bar);
    ::SendMessage(bar, WM_COMMAND, WPARAM(401), LPARAM(::GetDlgItem(bar, 401)));
    // The panel's dialog (grey 150) shows around its 300 x 200 frame in the right half.
    double around = -1;
    EXPECT_TRUE(PumpUntil(
        [&] {
          around = ShownGrey(peer, xid, client.Width() * 5 / 8, client.Height() * 3 / 4, client.Width() / 4, 20);
          return around > 140 && around < 160;
        },
        10000))
        << around;
    EXPECT_GT(ShownGrey(peer, xid, 0, 0, client.Width() / 4, client.Height() / 2), 30) << "the study on the left";
    img = XGetImage(peer, xid, 0, 0, unsigned(whole.width), unsigned(whole.height), AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, img);
    EXPECT_TRUE(suitetest::WriteImagePng(img, "prism-x11-panel.png"));  // to look at
    XDestroyImage(img);
    host.DestroyWindow();
  }
  CoUninitialize();
  ui::display::CloseX11();
  XCloseDisplay(peer);
}

}  // namespace
