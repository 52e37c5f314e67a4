// A grid of views of a generated CT study in a real window on the test's own X server: what it
// shows, and a window-level drag that a user makes through XTest.
#include "../DisplayTestSupport.h"

#include <display/CornerTexts.h>

#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <testing/XvfbServer.h>

using displaytest::GridWindow;
using displaytest::StudyFixture;

namespace {

suitetest::XvfbServer* g_server = nullptr;
Display* g_peer = nullptr;

bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool Viewable(unsigned long xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(g_peer, xid, &a) && a.map_state == IsViewable;
}

void MoveTo(int x, int y) {
  XTestFakeMotionEvent(g_peer, -1, x, y, CurrentTime);
  XFlush(g_peer);
}

// The mean grey level of a rectangle of what the server shows in the window.
double ShownGrey(unsigned long xid, const CRect& r) {
  XImage* img = XGetImage(g_peer, xid, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()), AllPlanes, ZPixmap);
  if (!img) return -1;
  double sum = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      unsigned long px = XGetPixel(img, x, y);
      sum += (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF)) / 3.0;
    }
  XDestroyImage(img);
  return sum / (r.Width() * r.Height());
}

// The longest vertical run of the ruler's yellow that the server shows in a rectangle of the
// window, and the column it is in.
int ShownRulerLine(unsigned long xid, const CRect& r, int& column) {
  XImage* img =
      XGetImage(g_peer, xid, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()), AllPlanes, ZPixmap);
  column = -1;
  if (!img) return -1;
  int longest = 0;
  for (int x = 0; x < r.Width(); ++x)
    for (int y = 0, run = 0; y < r.Height(); ++y) {
      run = (XGetPixel(img, x, y) & 0xFFFFFF) == 0xFFFF00 ? run + 1 : 0;
      if (run > longest) longest = run, column = r.left + x;
    }
  XDestroyImage(img);
  return longest;
}

class ViewsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_server = new suitetest::XvfbServer;
    if (!g_server->Start("1024x768x24")) return;
    g_peer = XOpenDisplay(g_server->Name().c_str());
    if (g_peer) ui::display::OpenX11(g_server->Name().c_str());
  }
  static void TearDownTestSuite() {
    ui::display::CloseX11();
    if (g_peer) XCloseDisplay(g_peer);
    g_peer = nullptr;
    delete g_server;
    g_server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(g_peer) << g_server->Error();
    ASSERT_TRUE(ui::display::IsX11());
  }
};

TEST_F(ViewsOnX11, TwoByTwoGridAndAWindowLevelDrag) {
  StudyFixture data({{1, 3, "CT", 256}, {2, 3, "CT", 256}, {3, 3, "CT", 256}, {4, 3, "CT", 256}});
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(4, data.study->GetSeriesCount());
  ASSERT_EQ(1, display::LoadDicomInfoMakerMgr(&data.manager, SUITE_SAMPLES_DIR "/viewer/VqDicomInfoMaker.xml"));
  GridWindow window(600, 600, "STANDARD\\2,2");
  window.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  window.grid.SetStoreStudy(data.study);
  unsigned long xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xid = ui::display::XWindowOf(window.m_hWnd)); }));
  for (int i = 0; i < 4; ++i) ASSERT_NE(nullptr, window.grid.GetShowViewerByIndex(i)->GetStoreImage()) << i;

  // Each cell shows its image: bright tissue in the middle, black beyond the picture.
  const CRect middle(120, 120, 180, 180);
  double before = -1;
  ASSERT_TRUE(PumpUntil([&] { return (before = ShownGrey(xid, middle)) > 40; })) << before;
  for (CPoint cell : {CPoint(0, 0), CPoint(300, 0), CPoint(0, 300), CPoint(300, 300)})
    EXPECT_GT(ShownGrey(xid, CRect(cell.x + 120, cell.y + 120, cell.x + 180, cell.y + 180)), 40) << cell.x << "," << cell.y;

  // The user drags the right button up and right across the first view: a wider, higher window.
  COptic* view = window.grid.GetShowViewerByIndex(0);
  int width = view->GetImageParam()->m_nWindowWidth, centre = view->GetImageParam()->m_nWindowCenter;
  MoveTo(40 + 150, 30 + 280);
  PumpFor(100);
  XTestFakeButtonEvent(g_peer, 3, True, CurrentTime);
  XFlush(g_peer);
  PumpFor(50);
  for (int step = 1; step <= 10; ++step) {
    MoveTo(40 + 150 + 20 * step, 30 + 280 - 25 * step);
    PumpFor(20);
  }
  XTestFakeButtonEvent(g_peer, 3, False, CurrentTime);
  XFlush(g_peer);
  // Every 20 pixels right widen by 40 (step 2), every 25 up raise by 50: the server may merge the
  // first moves with the press, so the test counts steps rather than pixels. The related views
  // follow at the release.
  ASSERT_TRUE(PumpUntil([&] {
    return view->GetImageParam()->m_nWindowWidth > width &&
           window.grid.GetShowViewerByIndex(3)->GetImageParam()->m_nWindowWidth == view->GetImageParam()->m_nWindowWidth;
  }));
  int dw = view->GetImageParam()->m_nWindowWidth - width, dc = view->GetImageParam()->m_nWindowCenter - centre;
  EXPECT_EQ(0, dw % 40);
  EXPECT_EQ(dw / 40, dc / 50) << dw << " " << dc;
  EXPECT_GE(dw / 40, 5);
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(view->GetImageParam()->m_nWindowCenter, window.grid.GetShowViewerByIndex(i)->GetImageParam()->m_nWindowCenter);

  // Raising the centre darkens the tissue on the screen, in every view.
  double after = -1;
  EXPECT_TRUE(PumpUntil([&] { return (after = ShownGrey(xid, middle)) < before - 20; })) << before << " " << after;
  EXPECT_LT(ShownGrey(xid, CRect(420, 420, 480, 480)), before - 20);

  XImage* img = XGetImage(g_peer, xid, 0, 0, 600, 600, AllPlanes, ZPixmap);
  ASSERT_NE(nullptr, img);
  EXPECT_TRUE(suitetest::WriteImagePng(img, "views-x11.png"));  // to look at
  XDestroyImage(img);
  window.grid.SetStoreStudy(nullptr);
  display::FreeDicomInfoMakerMgr(&data.manager);
}

// The ruler in a real window: a round length of centimetres down the picture's right edge at the
// view's scale, following the zoom.
TEST_F(ViewsOnX11, TheRulerShowsDownThePicturesRightEdge) {
  StudyFixture data({{1, 1, "CT", 256}});
  ASSERT_NE(nullptr, data.study);
  GridWindow window(420, 420, "STANDARD\\1,1");
  window.SetWindowPos(nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  window.grid.SetStoreStudy(data.study);
  unsigned long xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return Viewable(xid = ui::display::XWindowOf(window.m_hWnd)); }));
  COptic* view = window.grid.GetShowViewerByIndex(0);
  ASSERT_NE(nullptr, view->GetStoreImage());
  CDicomImage* image = view->GetDicomImage(1);
  ASSERT_NE(nullptr, image);
  const double spacing = image->GetDicomInfo()->m_dPixelSpacing[0];
  ASSERT_GT(spacing, 0);
  // Where the picture stands: screen pixels an image row, and its right edge.
  auto place = [&](double& pixelsPerRow, double& right) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const CRect display = view->GetDisplayRect();
    image->ImageToClient(0, 0, *view->GetImageParam(), display, x0, y0);
    image->ImageToClient(image->GetColumns() - 1, 1, *view->GetImageParam(), display, x1, y1);
    pixelsPerRow = y1 - y0;
    right = std::min(x1 + pixelsPerRow / 2, double(display.right));
  };
  // The longest 1, 2 or 5 times a power of ten millimetres within half the view's height.
  auto expected = [&](double& millimetres, double& right) {
    double pixelsPerRow = 0;
    place(pixelsPerRow, right);
    const double pixelsPerMm = pixelsPerRow / spacing;
    const double room = view->GetDisplayRect().Height() / 2.0 / pixelsPerMm;
    millimetres = 0;
    for (double step = 1; step <= 1000; step *= 10)
      for (double m : {1.0, 2.0, 5.0})
        if (m * step <= room) millimetres = m * step;
    return millimetres * pixelsPerMm;
  };
  const CRect client(0, 0, 420, 420);
  double millimetres = 0, right = 0, length = expected(millimetres, right);
  int column = -1, shown = -1;
  // The line is one pixel longer than the length: both ends are drawn.
  auto shownAsExpected = [&] {
    return std::abs((shown = ShownRulerLine(xid, client, column)) - length - 1) <= 1.5;
  };
  ASSERT_TRUE(PumpUntil(shownAsExpected)) << shown << " for " << length << " (" << millimetres << " mm)";
  EXPECT_NEAR(right - 8, column, 1.5);
  XImage* img = XGetImage(g_peer, xid, 0, 0, 420, 420, AllPlanes, ZPixmap);
  ASSERT_NE(nullptr, img);
  EXPECT_TRUE(suitetest::WriteImagePng(img, "ruler-x11.png"));  // to look at
  XDestroyImage(img);

  // Larger than the view: the ruler stands inside the view's right edge.
  view->SetIsResetSize(0);
  view->GetImageParam()->m_fOffsetScale += 1.0f;
  window.Paint();
  const double before = millimetres;
  length = expected(millimetres, right);
  EXPECT_LT(millimetres, before) << "a shorter round length at the larger scale";
  EXPECT_TRUE(PumpUntil(shownAsExpected))
      << shown << " for " << length << " (" << millimetres << " mm) zoomed";
  EXPECT_NEAR(view->GetDisplayRect().right - 8, column, 1.5);
  img = XGetImage(g_peer, xid, 0, 0, 420, 420, AllPlanes, ZPixmap);
  ASSERT_NE(nullptr, img);
  EXPECT_TRUE(suitetest::WriteImagePng(img, "ruler-x11-zoomed.png"));
  XDestroyImage(img);
  window.grid.SetStoreStudy(nullptr);
}

}  // namespace
