// The teaching viewer's grids on the test's own X server: a strip of a generated CT examination
// feeding a 2 x 3 main grid, a window-level drag and a line drawn with the mouse through XTest.
#include <ImageBoxGrid.h>

#include <stratum/CDcmImage.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>

#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>
// Xlib's names (None, Status, ...) come after the window layer's headers.
#include <testing/X11TestSupport.h>

namespace {

class GridOnX11 : public x11test::X11Test {
 protected:
  void TearDown() override {
    if (m_host.m_hWnd) m_host.DestroyWindow();
  }
  // A left-button drag through XTest from a to b in client points of hwnd, in small steps.
  static void Drag(HWND hwnd, POINT a, POINT b) {
    x11test::MoveTo(x11test::ScreenPoint(hwnd, a.x, a.y));
    x11test::PumpFor(60);
    XTestFakeButtonEvent(x11test::Peer(), 1, True, CurrentTime);
    XFlush(x11test::Peer());
    x11test::PumpFor(60);
    for (int step = 1; step <= 8; ++step) {
      x11test::MoveTo(x11test::ScreenPoint(hwnd, a.x + (b.x - a.x) * step / 8, a.y + (b.y - a.y) * step / 8));
      x11test::PumpFor(30);
    }
    XTestFakeButtonEvent(x11test::Peer(), 1, False, CurrentTime);
    XFlush(x11test::Peer());
    x11test::PumpFor(100);
  }
  suitetest::TempFolder m_dir{"aula-grid-x11"};
  CWnd m_host;
  CImageBoxGrid m_strip, m_main;
};

TEST_F(GridOnX11, AStripFeedsTheMainGridAndTheMouseWindowsAndDraws) {
  CStringArray files;
  for (int i = 0; i < 12; ++i) {
    radix_test::ImageSpec spec = radix_test::CtSlice(i * 4, 256);
    const std::string path = m_dir / ("ct" + std::to_string(i) + ".dcm");
    radix_test::WriteNative(path, spec);
    files.Add(path.c_str());
  }
  ASSERT_TRUE(m_host.CreateEx(0, AfxRegisterWndClass(0), "Aula grids", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                              40, 960, 780, nullptr, nullptr));
  CRect client;
  m_host.GetClientRect(&client);
  m_strip.SetLayoutMode(1);
  m_main.SetLayoutMode(3);
  ASSERT_TRUE(m_strip.CreateEx(0, nullptr, "ImageBox", WS_CHILD | WS_VISIBLE, CRect(0, 0, client.right, 160),
                               &m_host, 9001));
  ASSERT_TRUE(m_main.CreateEx(0, nullptr, "ImageBoxMain", WS_CHILD | WS_VISIBLE,
                              CRect(0, 164, client.right, client.bottom), &m_host, 9000));
  m_main.SetLayout(2, 3, TRUE);
  m_strip.SetLink(&m_main);
  m_strip.SetLinked(1);
  m_strip.LoadFileImages(files);
  ASSERT_TRUE(x11test::PumpUntil([&] { return m_strip.IsLoaded() != FALSE; }, 30000));
  ASSERT_EQ(m_main.GetBoxCount(), 6);
  ASSERT_EQ(m_main.GetImageCount(), 12);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(m_main.GetBox(i)->GetImage(), m_strip.GetBox(i)->GetImage()) << i;
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(m_main.GetBox(i)->IsWindowVisible()) << i;
  EXPECT_TRUE(x11test::PumpUntil([&] { return x11test::ShownOnDisplay(m_host.m_hWnd); }));

  // A drag right and down in the first box widens the window and raises its centre.
  CImageBox* first = m_main.GetBox(0);
  CDcmImage* image = first->GetImage();
  const double width = image->GetWindowWidth(), center = image->GetWindowCenter();
  CRect box;
  first->GetClientRect(&box);
  Drag(first->m_hWnd, CPoint(box.Width() / 2, box.Height() / 2),
       CPoint(box.Width() / 2 + 120, box.Height() / 2 + 60));
  EXPECT_GT(image->GetWindowWidth(), width);
  EXPECT_GT(image->GetWindowCenter(), center);
  EXPECT_TRUE(image->GetWindowWidthLevelChanged());

  // A line in the second box: the command picks the shape, the mouse draws it.
  CImageBox* second = m_main.GetBox(1);
  x11test::ClickAt(x11test::ScreenPoint(second->m_hWnd, 20, 20));  // makes it the active box
  x11test::PumpFor(100);
  ASSERT_EQ(m_main.GetActiveIndex(), 1);
  ASSERT_TRUE(m_main.RunCommand(5107, -1));
  second->GetClientRect(&box);
  Drag(second->m_hWnd, CPoint(box.Width() / 4, box.Height() / 4),
       CPoint(box.Width() * 3 / 4, box.Height() * 3 / 4));
  COverLayManager* overlays = second->GetImage()->GetDicomImage()->CreateOverLayManager();
  ASSERT_EQ(overlays->GetCount(), 1);
  EXPECT_EQ(overlays->GetOverLayAtIndex(0)->m_nKind, OVERLAY_LINE);

  EXPECT_TRUE(x11test::ShowsItsPicture(m_host.m_hWnd, "aula-grid.png"));
}

}  // namespace
