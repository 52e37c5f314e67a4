// The image window as a child window: painting, notices when shown or hidden, self-deletion.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>
#include <stratum/CxImage.h>

#include <gtest/gtest.h>
#include <ui/CMenu.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>

#include "TestImages.h"

using namespace stratum_test;

namespace {

// The message number is the test's own choice, handed over through SetNotifyShowWindow; it lies
// above WM_USER, clear of the system's messages.
constexpr UINT kShowNotice = 9022;

// The canvas's part: records the notices with the visibility the image window had by then.
class HostWnd : public CWnd {
 public:
  struct Notice {
    WPARAM wParam;
    LPARAM lParam;
    BOOL visible;
  };
  std::vector<Notice> notices;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kShowNotice) {
      // The visibility is read while the notice is being handled, which shows whether it comes
      // before or after the change. This needs wParam to point to a living window object.
      notices.push_back({wParam, lParam, reinterpret_cast<CWnd*>(wParam)->IsWindowVisible()});
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Makes an object's end visible: the count is static and can still be read when the object is
// gone. With refuseCreate set, OnCreate returns -1, which makes the creation of the window fail.
class CountedWnd : public CDicomWnd {
 public:
  static int destroyed;
  bool refuseCreate = false;
  ~CountedWnd() override { ++destroyed; }

 protected:
  int OnCreate(LPCREATESTRUCT cs) override { return refuseCreate ? -1 : CDicomWnd::OnCreate(cs); }
};
int CountedWnd::destroyed = 0;

class CDicomWndWindow : public ::testing::Test {
 protected:
  CDicomWndWindow() {
    // EXPECT is used because an ASSERT returns from its function, which a constructor does not
    // allow.
    EXPECT_TRUE(m_host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr));
    EXPECT_TRUE(
        m_wnd.Create(nullptr, "Item_1", WS_CHILD | WS_VISIBLE, CRect(10, 20, 210, 120), &m_host, 9200));
  }
  // The image window's pixel at x, y of its client area (it has no border).
  COLORREF At(int x, int y) {
    // Paints whatever is still pending, so a test may change the window and read the result at
    // once.
    ui::UpdateWindowTree(m_wnd.m_hWnd);
    return ui::GetWindowPixel(m_wnd.m_hWnd, x, y);
  }
  std::string SavePattern(int w, int h) {
    const std::string path = m_dir / "picture.png";
    EXPECT_TRUE(MakePattern(w, h).Save(path.c_str(), CXIMAGE_FORMAT_PNG));
    return path;
  }
  // The order matters: members are destroyed from the last to the first, so the image window goes
  // before its parent and the folder with the picture goes last.
  TempFolder m_dir;
  HostWnd m_host;
  CDicomWnd m_wnd;
};

// Compares channel by channel with some slack, since a scaled picture blends neighbouring pixels.
bool Near(COLORREF a, Rgb b, int tolerance) {
  return std::abs(GetRValue(a) - b.r) <= tolerance && std::abs(GetGValue(a) - b.g) <= tolerance &&
         std::abs(GetBValue(a) - b.b) <= tolerance;
}

}  // namespace

TEST_F(CDicomWndWindow, PaintsItsImageFittedOnTheBackColourAndWritesItAsPng) {
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
  m_wnd.SetBGColor(RGB(0, 0, 80));
  EXPECT_EQ(At(100, 50), RGB(0, 0, 80));  // nothing to show: back colour only

  const std::string path = SavePattern(50, 50);
  ASSERT_EQ(m_wnd.SetImage(path.c_str(), 0), 1);
  EXPECT_EQ(std::string(m_wnd.GetDCMFileName()), path);
  // A square picture in the 200 x 100 client area: 100 x 100 in the middle.
  EXPECT_EQ(At(20, 50), RGB(0, 0, 80));
  EXPECT_EQ(At(180, 50), RGB(0, 0, 80));
  // The 50 x 50 pattern is doubled and starts at x = 50, so 60, 10 shows the pattern at (60 - 50)
  // / 2 = 5 and 10 / 2 = 5. In the same way 140, 90 shows 45, 45.
  EXPECT_TRUE(Near(At(60, 10), PatternAt(5, 5, 50, 50), 8));
  EXPECT_TRUE(Near(At(140, 90), PatternAt(45, 45, 50, 50), 8));

  const std::string png = m_dir / "window.png";
  ASSERT_TRUE(ui::WriteWindowPng(m_wnd.m_hWnd, png.c_str()));
  CxImage shot;
  ASSERT_TRUE(shot.Load(png.c_str()));
  EXPECT_EQ(shot.GetWidth(), 200u);
  EXPECT_EQ(shot.GetHeight(), 100u);
  // Plain back colour must survive the file unchanged, so it is compared exactly; the picture's
  // own pixels get the tolerance.
  EXPECT_EQ(shot.GetPixelColor(20, 50), RGB(0, 0, 80));
  EXPECT_TRUE(Near(shot.GetPixelColor(60, 10), PatternAt(5, 5, 50, 50), 8));
}

TEST_F(CDicomWndWindow, FollowsItsSizeAfterAMove) {
  ASSERT_EQ(m_wnd.SetImage(SavePattern(50, 50).c_str(), 0), 1);
  m_wnd.SetBGColor(RGB(0, 80, 0));
  m_wnd.MoveWindow(0, 0, 100, 200);
  m_wnd.UpdateOverlayView();
  // Now 100 wide and 200 high: the picture fills rows 50..149.
  EXPECT_EQ(At(50, 20), RGB(0, 80, 0));
  // The fit is made for the new size: (60 - 50) / 2 = 5 rows down and 10 / 2 = 5 columns in.
  EXPECT_TRUE(Near(At(10, 60), PatternAt(5, 5, 50, 50), 8));
}

TEST_F(CDicomWndWindow, InfoTextIsDrawnOnlyWhenAsked) {
  // The picture has the size of the client area, so it covers every pixel and a difference between
  // the two readings can come only from the text.
  ASSERT_EQ(m_wnd.SetImage(SavePattern(200, 100).c_str(), 0), 1);
  std::vector<COLORREF> plain, withInfo;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) plain.push_back(At(x, y));
  m_wnd.ShowImageInfo(TRUE);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) withInfo.push_back(At(x, y));
  int changedTop = 0, changedBottom = 0;
  for (size_t i = 0; i < plain.size(); ++i)
    if (plain[i] != withInfo[i]) ++(i / 200 < 25 ? changedTop : changedBottom);
  EXPECT_GT(changedTop, 20);
  EXPECT_EQ(changedBottom, 0);
}

TEST_F(CDicomWndWindow, RightButtonShowsItsPopupMenuForTheTargetWindow) {
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 2500, "remove");
  // The list of shown menus may already hold entries from earlier tests, so only the growth is
  // checked.
  const size_t shown = ui::test::ShownMenus().size();
  // Without a menu the click is the window's own.
  ui::test::Click(m_wnd.m_hWnd, CPoint(30, 40), ui::test::kRight);
  EXPECT_EQ(ui::test::ShownMenus().size(), shown);
  m_wnd.SetPopupMenu(menu, m_host.m_hWnd);
  ui::test::Click(m_wnd.m_hWnd, CPoint(30, 40), ui::test::kRight);
  ASSERT_EQ(ui::test::ShownMenus().size(), shown + 1);
  const ui::test::ShownMenu seen = ui::test::ShownMenus().back();
  EXPECT_EQ(seen.owner, m_host.m_hWnd);
  CRect rc;
  m_wnd.GetWindowRect(&rc);
  // The menu is placed in screen coordinates. The window has no border, so the client point is
  // simply added to the window's corner.
  EXPECT_EQ(seen.pt.x, rc.left + 30);
  EXPECT_EQ(seen.pt.y, rc.top + 40);
  // A target that is gone: the commands go to the image window itself.
  CWnd gone;
  ASSERT_TRUE(gone.CreateEx(0, nullptr, "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // The handle is copied first because DestroyWindow clears the one in the object.
  const HWND goneHandle = gone.m_hWnd;
  gone.DestroyWindow();
  m_wnd.SetPopupMenu(menu, goneHandle);
  ui::test::Click(m_wnd.m_hWnd, CPoint(30, 40), ui::test::kRight);
  EXPECT_EQ(ui::test::ShownMenus().back().owner, m_wnd.m_hWnd);
  // The window is told to forget the menu before it is destroyed here, as the menu belongs to the
  // caller.
  m_wnd.SetPopupMenu(nullptr, nullptr);
  DestroyMenu(menu);
}

TEST_F(CDicomWndWindow, TellsItsNoticeWindowWhenShownOrHidden) {
  m_wnd.SetNotifyShowWindow(kShowNotice, &m_host);
  m_wnd.ShowWindow(SW_HIDE);
  m_wnd.ShowWindow(SW_HIDE);  // no change, no notice
  m_wnd.ShowWindow(SW_SHOW);
  // Counted right after the calls, without running a message loop, so the notices have to be sent
  // and not posted.
  ASSERT_EQ(m_host.notices.size(), 2u);
  EXPECT_EQ(m_host.notices[0].wParam, reinterpret_cast<WPARAM>(&m_wnd));
  EXPECT_EQ(m_host.notices[0].lParam, reinterpret_cast<LPARAM>(static_cast<CWnd*>(&m_host)));
  // The notice follows the change: the window is already hidden when the first arrives and visible
  // again at the second.
  EXPECT_FALSE(m_host.notices[0].visible);
  EXPECT_TRUE(m_host.notices[1].visible);
  // A null window ends the notices, and the hide below must leave the count at 2.
  m_wnd.SetNotifyShowWindow(0, nullptr);
  m_wnd.ShowWindow(SW_HIDE);
  EXPECT_EQ(m_host.notices.size(), 2u);
}

TEST_F(CDicomWndWindow, DestroyingTellsButDeletingDoesNot) {
  auto* destroyed = new CDicomWnd;
  ASSERT_TRUE(destroyed->Create(nullptr, "a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_host, 9301));
  destroyed->SetNotifyShowWindow(kShowNotice, &m_host);
  destroyed->DestroyWindow();
  ASSERT_EQ(m_host.notices.size(), 1u);
  // Without m_bAutoDelete the object outlives its window, so its address can still be compared and
  // it is deleted by hand below.
  EXPECT_EQ(m_host.notices[0].wParam, reinterpret_cast<WPARAM>(destroyed));
  delete destroyed;

  auto* deleted = new CDicomWnd;
  ASSERT_TRUE(deleted->Create(nullptr, "b", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &m_host, 9302));
  deleted->SetNotifyShowWindow(kShowNotice, &m_host);
  // Deleting the object takes its window along but stays silent: a notice would hand the parent a
  // pointer to an object already being destroyed.
  delete deleted;
  EXPECT_EQ(m_host.notices.size(), 1u);
}

TEST_F(CDicomWndWindow, NoNoticeGoesToAWindowThatIsGone) {
  auto other = std::make_unique<HostWnd>();
  ASSERT_TRUE(other->CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  m_wnd.SetNotifyShowWindow(kShowNotice, other.get());
  // Both the window and its object are freed while the image window still has them as its target.
  other.reset();
  m_wnd.ShowWindow(SW_HIDE);  // must not reach the deleted object
  EXPECT_FALSE(m_wnd.IsWindowVisible());
}

// Follows one running count through four endings: 1 after DestroyWindow, 2 after a delete by the
// owner, still 2 after a refused creation and 3 once the caller deletes that object, then 4 when
// the parent goes.
TEST(CDicomWndLife, AutoDeleteFreesTheObjectWithItsWindowOnce) {
  HostWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  CountedWnd::destroyed = 0;
  auto* wnd = new CountedWnd;
  wnd->m_bAutoDelete = TRUE;
  ASSERT_TRUE(wnd->Create(nullptr, "Item_3", WS_CHILD, CRect(0, 0, 10, 10), &host, 9203));
  CString text;
  wnd->GetWindowText(text);
  EXPECT_EQ(std::string(text), "Item_3");
  // The object frees itself in this call, so wnd must not be used afterwards. The count in the
  // next line is static for that reason.
  wnd->DestroyWindow();
  EXPECT_EQ(CountedWnd::destroyed, 1);

  // Deleted by its owner while the window exists: the window goes, the object is freed once.
  auto* owned = new CountedWnd;
  owned->m_bAutoDelete = TRUE;
  ASSERT_TRUE(owned->Create(nullptr, "Item_4", WS_CHILD, CRect(0, 0, 10, 10), &host, 9204));
  // Taken before the delete, since the object can no longer be asked for its handle.
  const HWND hwnd = owned->m_hWnd;
  delete owned;
  EXPECT_EQ(CountedWnd::destroyed, 2);
  EXPECT_FALSE(::IsWindow(hwnd));

  // A failed creation leaves the object to its caller, whatever the flag says.
  auto* refused = new CountedWnd;
  refused->m_bAutoDelete = TRUE;
  refused->refuseCreate = true;
  // If the failed window freed the object here, the delete below would free it a second time.
  EXPECT_FALSE(refused->Create(nullptr, "Item_6", WS_CHILD, CRect(0, 0, 10, 10), &host, 9206));
  EXPECT_EQ(CountedWnd::destroyed, 2);
  delete refused;
  EXPECT_EQ(CountedWnd::destroyed, 3);

  // Destroying the parent destroys the child, which frees itself.
  auto* child = new CountedWnd;
  child->m_bAutoDelete = TRUE;
  ASSERT_TRUE(child->Create(nullptr, "Item_5", WS_CHILD, CRect(0, 0, 10, 10), &host, 9205));
  // No delete for child follows: it has gone with its parent's window, and deleting it here would
  // free it twice.
  host.DestroyWindow();
  EXPECT_EQ(CountedWnd::destroyed, 4);
}
