// Update regions, WM_PAINT and WM_ERASEBKGND, and what ends up in the window's picture.
#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace uitest;

namespace {

class Paint : public UiTest {};

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

TEST_F(Paint, ChildrenPaintOverTheirParentInsideTheirOwnArea) {
  Recorder top, child;
  top.paintColor = kRed;
  child.paintColor = kBlue;
  ASSERT_TRUE(top.CreateTop(CRect(50, 60, 150, 140), WS_POPUP | WS_VISIBLE | WS_BORDER));
  ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 30, 40), 1));
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 0, 0), GetSysColor(COLOR_WINDOWFRAME));  // the border
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 5, 5), kRed);
  // The child is placed in client coordinates while the pixel is read in window coordinates; the
  // added 1 is the top window's border. Right and bottom edges are exclusive, so (29, 39) is the
  // child's last pixel and (30, 40) is the parent's again.
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 1 + 10, 1 + 10), kBlue);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 1 + 29, 1 + 39), kBlue);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 1 + 30, 1 + 40), kRed);
  EXPECT_EQ(ui::GetWindowPixel(child.m_hWnd, 0, 0), kBlue);
  EXPECT_EQ(ui::GetWindowPixel(child.m_hWnd, 20, 0), CLR_INVALID);  // outside the child
  // Moving the child repaints what it uncovered.
  child.MoveWindow(50, 10, 20, 30);
  // Window pixel (16, 16) lay in the child's old place, 11 to 31 across, and lies outside the new
  // one, 51 to 71.
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 1 + 15, 1 + 15), kRed);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 1 + 55, 1 + 15), kBlue);
}

TEST_F(Paint, TemporaryDcWrappersGoWithTheirDc) {
  Recorder top;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 60, 40)));
  HDC first = ::GetDC(top.m_hWnd);
  CDC::FromHandle(first);
  ::ReleaseDC(top.m_hWnd, first);
  // The baseline is taken after one full round of get, wrap and release, so what the first use
  // leaves behind is already counted and the loop below may add nothing.
  const size_t flat = gdi::TemporaryDCCount();
  for (int i = 0; i < 1000; ++i) {
    HDC dc = ::GetDC(top.m_hWnd);
    CDC* wrapper = CDC::FromHandle(dc);
    ASSERT_EQ(wrapper->m_hDC, dc);
    wrapper->FillSolidRect(0, 0, 2, 2, kBlue);
    ::ReleaseDC(top.m_hWnd, dc);
  }
  EXPECT_LE(gdi::TemporaryDCCount(), flat);

  // A wrapper held through a paint outlives other DCs coming and going; it goes with its own DC.
  top.hooks[WM_PAINT] = [&](WPARAM, LPARAM, LRESULT&) {
    PAINTSTRUCT ps;
    HDC paint = ::BeginPaint(top.m_hWnd, &ps);
    CDC* held = CDC::FromHandle(paint);
    // Each round creates and releases another DC with its own wrapper while the paint DC is still
    // in use. Cleaning up for those must not take the held wrapper, which is why it is looked up
    // again and drawn with afterwards.
    for (int i = 0; i < 3; ++i) {
      CClientDC other(&top);
      CDC* inner = CDC::FromHandle(other.m_hDC);
      EXPECT_NE(inner, held);
    }
    CDC* again = CDC::FromHandle(paint);
    EXPECT_EQ(again, held);
    EXPECT_EQ(held->m_hDC, paint);
    held->FillSolidRect(0, 0, 60, 40, kRed);
    ::EndPaint(top.m_hWnd, &ps);
    return true;
  };
  top.Invalidate();
  top.UpdateWindow();
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 10, 10), kRed);
  EXPECT_LE(gdi::TemporaryDCCount(), flat + 1);
}

TEST_F(Paint, DrawingBeyondTheClientAreaIsClipped) {
  Recorder top, child;
  top.paintColor = kRed;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(20, 20, 40, 40), 1, WS_VISIBLE | WS_BORDER));
  child.hooks[WM_PAINT] = [&](WPARAM, LPARAM, LRESULT&) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(child.m_hWnd, &ps);
    // The child's client area starts at (21, 21) of the top window, so without clipping this fill
    // would cover the child's border and the whole parent.
    RECT huge{-100, -100, 500, 500};
    HBRUSH b = CreateSolidBrush(kBlue);
    FillRect(dc, &huge, b);
    DeleteObject(b);
    EndPaint(child.m_hWnd, &ps);
    return true;
  };
  child.Invalidate();
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 20, 20),
            GetSysColor(COLOR_WINDOWFRAME));  // the child's border stays
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 21, 21), kBlue);
  // The child covers 20 up to but not including 40 in both directions, so 19 and 41 are just
  // outside its left and right sides.
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 19, 30), kRed);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 41, 30), kRed);
}

TEST_F(Paint, PaintComesAfterPostedMessagesAndOnlyWhenVisible) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50), WS_POPUP));
  w.Invalidate();
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 0);  // hidden windows are not painted
  w.ShowWindow(SW_SHOWNA);
  // The window has been invalid since before this message was posted, so the order checked below
  // comes from WM_PAINT's lower priority and not from the order of arrival.
  w.PostMessage(WM_USER);
  // Clearing the log here leaves only what the pump delivers; showing the window may already have
  // sent messages of its own.
  Log().clear();
  ui::test::PumpMessages();
  std::vector<UINT> got = Messages(w.m_hWnd, {});
  auto user = std::find(got.begin(), got.end(), (UINT)WM_USER);
  auto paint = std::find(got.begin(), got.end(), (UINT)WM_PAINT);
  ASSERT_NE(paint, got.end());
  EXPECT_LT(user, paint);
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 1);
  EXPECT_GE(Count(w.m_hWnd, WM_ERASEBKGND), 1);
  // Nothing left to paint: no more WM_PAINT.
  Log().clear();
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 0);
}

TEST_F(Paint, AChildItsParentClipsAwayWholeWaitsUntilItCanBeSeen) {
  Recorder top, panel, inside, beyond, below;
  top.paintColor = kRed;
  beyond.paintColor = kBlue;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 100)));
  ASSERT_TRUE(panel.CreateChild(&top, CRect(0, 0, 100, 50), 1));
  // 10 of its 40 columns, 90 to 100, lie within the panel, which is enough for it to be painted.
  ASSERT_TRUE(inside.CreateChild(&panel, CRect(90, 0, 130, 20), 2));   // partly inside the panel
  ASSERT_TRUE(beyond.CreateChild(&panel, CRect(120, 0, 160, 20), 3));  // right of the panel
  ASSERT_TRUE(below.CreateChild(&top, CRect(0, 120, 40, 140), 4));     // below the top window
  ui::test::PumpMessages();
  // The first painting after creation is dropped from the log, so the counts below belong to the
  // invalidations alone.
  Log().clear();
  for (Recorder* w : {&inside, &beyond, &below}) w->Invalidate();
  ui::test::PumpMessages();
  EXPECT_EQ(Count(inside.m_hWnd, WM_PAINT), 1);
  EXPECT_EQ(Count(beyond.m_hWnd, WM_PAINT), 0);
  EXPECT_EQ(Count(below.m_hWnd, WM_PAINT), 0);
  // Asking for the paint directly makes no difference: a window with nothing showing is passed
  // over here as it is by the pump.
  UpdateWindow(beyond.m_hWnd);
  EXPECT_EQ(Count(beyond.m_hWnd, WM_PAINT), 0);
  // The update stays; moved into view, the child paints, and shows.
  RECT r;
  EXPECT_TRUE(GetUpdateRect(beyond.m_hWnd, &r, FALSE));
  // The child now covers (50, 20) to (90, 40) in the panel, wholly in view, and the update kept
  // from before is painted without a new call to invalidate.
  beyond.MoveWindow(50, 20, 40, 20);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(beyond.m_hWnd, WM_PAINT), 1);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 60, 30), kBlue);
  // A parent that grows over it lets it paint too.
  top.MoveWindow(0, 0, 200, 150);
  ui::test::PumpMessages();
  // The top window is now 150 high and the child spans 120 to 140, so it has come into view.
  EXPECT_GE(Count(below.m_hWnd, WM_PAINT), 1);
  EXPECT_FALSE(GetUpdateRect(below.m_hWnd, &r, FALSE));
  // An internal paint is owed even where nothing shows.
  beyond.MoveWindow(120, 0, 40, 20);
  ui::test::PumpMessages();
  Log().clear();
  // The child is beyond the panel's edge again. RDW_INTERNALPAINT asks for a WM_PAINT regardless
  // of what is visible, so one is delivered where the plain invalidation above got none.
  RedrawWindow(beyond.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT);
  ui::test::PumpMessages();
  EXPECT_EQ(Count(beyond.m_hWnd, WM_PAINT), 1);
}

TEST_F(Paint, HandlerThatPaintsNothingIsNotAskedForEver) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50)));
  // No BeginPaint is called, so the handler itself validates nothing. The update has to be dropped
  // after delivery all the same, or the pump would find the window in need of painting again and
  // never finish.
  w.hooks[WM_PAINT] = [](WPARAM, LPARAM, LRESULT&) { return true; };
  w.Invalidate();
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 1);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w.m_hWnd, &r, FALSE));
}

TEST_F(Paint, RedrawOffKeepsTheWindowFromPainting) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50)));
  ui::test::PumpMessages();
  Log().clear();
  w.SetRedraw(FALSE);
  // With redraw off the invalidation is still recorded; only its painting is held back, and it
  // follows once redraw is on again.
  w.Invalidate();
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 0);
  w.SetRedraw(TRUE);
  // On Windows, turning redraw off works by clearing WS_VISIBLE, so turning it on must bring the
  // visible state back.
  EXPECT_TRUE(w.IsWindowVisible());
  ui::test::PumpMessages();
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 1);  // the pending update is kept
}

TEST_F(Paint, UpdateRegionGrowsAndValidatesAndUpdateWindowPaintsAtOnce) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 100, 100)));
  ui::test::PumpMessages();
  CRect a(10, 10, 20, 20), b(50, 60, 70, 80), r;
  w.InvalidateRect(&a, FALSE);
  w.InvalidateRect(&b, FALSE);
  ASSERT_TRUE(GetUpdateRect(w.m_hWnd, &r, FALSE));
  // GetUpdateRect gives the bounding box of the region: (10, 10, 20, 20) and (50, 60, 70, 80)
  // together make (10, 10, 70, 80).
  EXPECT_EQ(r, CRect(10, 10, 70, 80));
  w.ValidateRect(nullptr);
  EXPECT_FALSE(GetUpdateRect(w.m_hWnd, &r, FALSE));
  CRect outside(200, 200, 300, 300);
  w.InvalidateRect(&outside);
  // Invalidation is cut to the client area, and a rectangle wholly outside it leaves no update
  // behind.
  EXPECT_FALSE(GetUpdateRect(w.m_hWnd, &r, FALSE));
  Log().clear();
  w.InvalidateRect(&a);
  w.UpdateWindow();
  // No messages are pumped in between, so the paint must have been sent from within UpdateWindow.
  EXPECT_EQ(Count(w.m_hWnd, WM_PAINT), 1);
  PAINTSTRUCT ps{};
  w.hooks[WM_PAINT] = [&](WPARAM, LPARAM, LRESULT&) {
    BeginPaint(w.m_hWnd, &ps);
    EndPaint(w.m_hWnd, &ps);
    return true;
  };
  // Nothing else is pending at this point, so rcPaint has to be exactly b. RDW_ERASE is not given,
  // hence fErase is expected to be false.
  w.RedrawWindow(&b, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(CRect(ps.rcPaint), b);
  EXPECT_FALSE(ps.fErase);
}

TEST_F(Paint, ClassBackgroundErasesWithASystemColour) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  // A class background may be a system colour index plus one in place of a brush handle. The one
  // keeps index 0 apart from a null brush, which means no background.
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_3DFACE + 1);
  wc.lpszClassName = "PaintFaceClass";
  RegisterClass(&wc);
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 40, 40), WS_POPUP | WS_VISIBLE, "PaintFaceClass"));
  EXPECT_EQ(ui::GetWindowPixel(w.m_hWnd, 20, 20), GetSysColor(COLOR_3DFACE));
}

TEST_F(Paint, ClientDcDrawsOnlyOnAVisibleClientArea) {
  Recorder top, child;
  top.paintColor = kRed;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 60, 60)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 30, 30), 1, WS_BORDER));  // hidden
  // Everything pending is painted first, so that the red is in place before the direct drawing and
  // no late paint can change the result.
  ui::UpdateWindowTree(top.m_hWnd);
  // Reaches beyond the child on every side, so any pixel that turns blue outside its client area
  // shows missing clipping.
  CRect all(-10, -10, 100, 100);
  {
    CClientDC dc(&child);
    dc.FillSolidRect(&all, kBlue);
  }
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 15, 15), kRed);
  child.ShowWindow(SW_SHOW);
  // Showing the child makes a paint due; done later, it could cover the blue drawn directly below.
  ui::UpdateWindowTree(top.m_hWnd);
  {
    CClientDC dc(&child);
    dc.FillSolidRect(&all, kBlue);
    // The window DC has its origin at the child's outer corner, so (0, 0) is the border pixel at
    // (10, 10) of the top window. The client DC's origin is one pixel further in, at (11, 11).
    CWindowDC frame(&child);
    frame.FillSolidRect(0, 0, 1, 1, RGB(0, 255, 0));  // the frame's corner, in window coordinates
  }
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 11, 11), kBlue);
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 10, 10), RGB(0, 255, 0));
  EXPECT_EQ(ui::GetWindowPixel(top.m_hWnd, 31, 31), kRed);
}

TEST_F(Paint, PrintDrawsFrameBackgroundAndChildrenIntoAnyDc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_3DFACE + 1);
  wc.lpszClassName = "PaintPrintClass";
  RegisterClass(&wc);
  Recorder top;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 60, 40), WS_POPUP | WS_BORDER, "PaintPrintClass"));  // hidden
  HWND child = CreateWindowEx(0, "PaintPrintClass", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 20, 10,
                              top.m_hWnd, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 40);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 60, 40};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(mem, &all, white);
  // The window is hidden and PRF_CHECKVISIBLE is set, so the white fill must stay untouched. The
  // next call leaves that flag out and prints the same hidden window.
  top.SendMessage(WM_PRINT, (WPARAM)mem, PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(255, 255, 255));  // hidden: nothing printed
  top.SendMessage(WM_PRINT, (WPARAM)mem, PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  EXPECT_EQ(GetPixel(mem, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(GetPixel(mem, 5, 5), GetSysColor(COLOR_3DFACE));
  // The top window's border adds 1 to the child's position of 10. Frame colour at this pixel shows
  // that PRF_CHILDREN printed the child, since the parent alone would leave its background here.
  EXPECT_EQ(GetPixel(mem, 1 + 10, 1 + 10), GetSysColor(COLOR_WINDOWFRAME));  // the child's frame
  EXPECT_EQ(GetPixel(mem, 1 + 15, 1 + 15), GetSysColor(COLOR_3DFACE));
  // A bitmap must not be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteObject(white);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DestroyWindow(child);
}

TEST_F(Paint, WindowPictureIsWrittenAsPng) {
  Recorder top;
  top.paintColor = kRed;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 64, 32)));
  suitetest::TempFolder folder("ui-paint");
  const std::string path = folder / "window.png";
  ASSERT_TRUE(ui::WriteWindowPng(top.m_hWnd, path.c_str()));
  const std::string png = suitetest::ReadFile(path);
  // 24 bytes cover the 8 of the signature, 4 of chunk length, 4 of chunk type and 4 each of width
  // and height.
  ASSERT_GE(png.size(), 24u);
  const unsigned char* head = reinterpret_cast<const unsigned char*>(png.data());
  EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
  // PNG stores its integers with the highest byte first, so they are put together by shifts,
  // whatever the byte order of the machine. The width is in bytes 16 to 19, the height in 20 to
  // 23.
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 64);  // IHDR width
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 32);
  remove(path.c_str());
  EXPECT_FALSE(ui::WriteWindowPng(top.m_hWnd, "/nonexistent-folder/x.png"));
  EXPECT_FALSE(ui::WriteWindowPng((HWND)(uintptr_t)0x7FFFFFF, path.c_str()));
}

// Borderless child windows of one parent as the invalidation rule sees them: what a window will
// paint is invalid in the visible siblings above it that it overlaps, since they paint over it.
struct StackModel {
  struct Item {
    CRect rect;    // in the parent's client area
    CRect update;  // pending, in the item's client area
    bool visible = true;
  };
  std::vector<Item> items;
  std::vector<int> z;  // top first

  static void Unite(CRect& u, const CRect& r) {
    if (r.IsRectEmpty()) return;
    // An empty u is replaced and not joined, so that its zero corner cannot stretch the result:
    // nothing united with (50, 60, 70, 80) is just that rectangle.
    if (u.IsRectEmpty())
      u = r;
    else
      u |= r;
  }
  static CRect Client(const Item& it) { return CRect(0, 0, it.rect.Width(), it.rect.Height()); }
  void Invalidate(int i, const CRect* rc) {
    Item& it = items[i];
    CRect area = rc ? *rc : Client(it);
    Unite(it.update, area & Client(it));
    // Taken from the area as given, not from the part cut to the item. With the item at (10, 10),
    // an area of (0, 0, 50, 50) and a sibling above at (40, 40, 90, 90), mine is (10, 10, 60, 60),
    // the shared part is (40, 40, 60, 60), and the sibling's update gains (0, 0, 20, 20) in its
    // own coordinates.
    CRect mine = area + it.rect.TopLeft();
    for (int s : z) {
      // z runs from the top down, so stopping at the item itself leaves out everything below it.
      if (s == i) break;
      Item& above = items[s];
      if (!above.visible) continue;
      CRect part = mine & above.rect;
      if (part.IsRectEmpty()) continue;
      Unite(above.update, (part - above.rect.TopLeft()) & Client(above));
    }
  }
  void Raise(int i, int pos) {
    z.erase(std::find(z.begin(), z.end(), i));
    // pos counts in the list after the removal: 0 is the top, and size minus one before the call
    // is the end, the bottom.
    z.insert(z.begin() + pos, i);
  }
};

// A long random run of invalidating, validating, painting, restacking, moving, hiding and showing
// many overlapping windows: each window's update rectangle follows the model after every step,
// including windows whose whole area was pending already when a step reached them.
TEST_F(Paint, InvalidationReachesExactlyTheVisibleOverlappingSiblingsAbove) {
  Recorder top;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 400, 300)));
  // The seed is fixed so that a failing step can be reproduced.
  std::mt19937 rng(20261217);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto randomRect = [&](int width, int height) {
    // Starts up to 20 pixels left of or above the origin and may run past the far edges, so
    // clipping is exercised too. Width and height are at least 1, so it is never empty.
    CRect r(rnd(-20, width), rnd(-20, height), 0, 0);
    r.right = r.left + rnd(1, 120);
    r.bottom = r.top + rnd(1, 90);
    return r;
  };
  const int n = 70;
  StackModel model;
  std::vector<std::unique_ptr<Recorder>> kids;
  for (int i = 0; i < n; ++i) {
    kids.push_back(std::make_unique<Recorder>());
    CRect rc = randomRect(360, 260);
    ASSERT_TRUE(kids.back()->CreateChild(&top, rc, 100 + i));
    model.items.push_back({rc, CRect(), true});
    model.z.push_back(i);  // child windows start at the bottom
    // A new window is pending as a whole, and since it starts at the bottom, its creation also
    // reaches each earlier sibling it overlaps.
    model.Invalidate(i, nullptr);
  }
  // Reports the first window that differs and returns false. The caller's ASSERT_TRUE then ends
  // the test, since after one difference the later steps would only repeat it.
  auto check = [&](int step) {
    for (int i = 0; i < n; ++i) {
      CRect r;
      GetUpdateRect(kids[i]->m_hWnd, &r, FALSE);
      if (r != model.items[i].update) {
        ADD_FAILURE() << "step " << step << ", window " << i << ": update (" << r.left << "," << r.top << ","
                      << r.right << "," << r.bottom << ")";
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(check(-1));
  // SWP_NOREDRAW keeps moving and restacking from invalidating anything, so the model need not
  // work out which areas were uncovered.
  const UINT still = SWP_NOREDRAW | SWP_NOACTIVATE;
  for (int step = 0; step < 3000; ++step) {
    const int i = rnd(0, n - 1);
    HWND h = kids[i]->m_hWnd;
    StackModel::Item& it = model.items[i];
    // Out of 100 draws about 40 invalidate, 10 validate, 10 paint, 15 restack, 13 move or resize
    // and 12 switch visibility.
    const int op = rnd(0, 99);
    if (op < 40) {
      if (rnd(0, 2) == 0) {
        InvalidateRect(h, nullptr, TRUE);
        model.Invalidate(i, nullptr);
      } else {
        CRect rc = randomRect(it.rect.Width(), it.rect.Height());
        InvalidateRect(h, &rc, TRUE);
        model.Invalidate(i, &rc);
      }
    } else if (op < 50) {
      ValidateRect(h, nullptr);
      it.update.SetRectEmpty();
    } else if (op < 60) {
      UpdateWindow(h);  // paints (and so validates) a visible window with something pending
      // A hidden window is not painted, so its update stays pending in the model as well.
      if (it.visible) it.update.SetRectEmpty();
    } else if (op < 75) {
      int where = rnd(0, 2);
      if (where == 0) {
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | still);
        model.Raise(i, 0);
      } else if (where == 1) {
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | still);
        model.Raise(i, n - 1);
      } else {
        int after = rnd(0, n - 1);
        if (after == i) continue;
        // SetWindowPos puts the window directly below the one named, hence the position after it
        // in z. The model searches for that position after removing i, because the removal may
        // shift it.
        SetWindowPos(h, kids[after]->m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | still);
        model.z.erase(std::find(model.z.begin(), model.z.end(), i));
        model.z.insert(std::find(model.z.begin(), model.z.end(), after) + 1, i);
      }
    } else if (op < 88) {
      // Half the time the window gets a new place and size; otherwise it shifts sideways by at
      // most 5 pixels, which keeps most of its overlaps.
      CRect rc =
          rnd(0, 1) ? randomRect(360, 260) : CRect(it.rect.TopLeft() + CPoint(rnd(-5, 5), 0), it.rect.Size());
      SetWindowPos(h, nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | still);
      // The pending rectangle is left alone: it is in client coordinates, and a move without
      // redraw neither adds to it nor cuts it.
      it.rect = rc;
    } else if (it.visible) {
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW | still);
      it.visible = false;
    } else {
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | still);
      it.visible = true;
      // Showing invalidates in spite of SWP_NOREDRAW, and it reaches the visible siblings above as
      // any invalidation does. Hiding, in the branch before, changes no update.
      model.Invalidate(i, nullptr);  // shown: all of it is to be painted
    }
    ASSERT_TRUE(check(step));
  }
}

// A window whose whole area is pending already still passes invalidations on to a child it
// gains afterwards, whether made in it or moved into it, and to itself after its size changed.
TEST_F(Paint, PendingWindowPassesInvalidationToLaterChildrenAndNewArea) {
  Recorder top, below, above, made, moved;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 300, 200)));
  ASSERT_TRUE(above.CreateChild(&top, CRect(10, 10, 110, 110), 1));
  ASSERT_TRUE(below.CreateChild(&top, CRect(0, 0, 200, 150), 2));  // created later: lower
  ASSERT_TRUE(moved.CreateChild(&top, CRect(250, 150, 280, 180), 3));
  CRect r, part(0, 0, 60, 60);
  // Invalidating the lower window reaches the upper one, which then has everything pending.
  below.InvalidateRect(nullptr);
  ASSERT_TRUE(GetUpdateRect(above.m_hWnd, &r, FALSE));
  EXPECT_EQ(r, CRect(0, 0, 100, 100));
  // This call reaches the upper window while all of it is pending already, the state in which
  // stopping early would look harmless.
  below.InvalidateRect(nullptr);
  ASSERT_TRUE(made.CreateChild(&above, CRect(5, 5, 25, 25), 4));
  // Validated so that only the next invalidation can mark it. The part covers (0, 0, 50, 50) of
  // the upper window, and the child at (5, 5, 25, 25) lies wholly within, so all its 20 by 20
  // pixels are expected.
  made.ValidateRect(nullptr);
  below.InvalidateRect(&part);
  ASSERT_TRUE(GetUpdateRect(made.m_hWnd, &r, FALSE));
  EXPECT_EQ(r, CRect(0, 0, 20, 20));
  made.DestroyWindow();
  // Puts the upper window back into the fully pending state before the other child is moved into
  // it.
  below.InvalidateRect(nullptr);
  ASSERT_NE(::SetParent(moved.m_hWnd, above.m_hWnd), nullptr);
  ::SetWindowPos(moved.m_hWnd, nullptr, 40, 40, 30, 30, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  moved.ValidateRect(nullptr);
  below.InvalidateRect(&part);
  ASSERT_TRUE(GetUpdateRect(moved.m_hWnd, &r, FALSE));
  EXPECT_EQ(r, CRect(0, 0, 10, 10));  // (40,40)-(50,50) of the upper window lies under the part
  // The upper window grows with what was pending kept; invalidating comes into the new area.
  moved.DestroyWindow();
  below.InvalidateRect(nullptr);
  ::SetWindowPos(above.m_hWnd, nullptr, 0, 0, 180, 120,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  ASSERT_TRUE(GetUpdateRect(above.m_hWnd, &r, FALSE));
  // Growing without redraw adds nothing, so the update still has the old size of 100 by 100.
  EXPECT_EQ(r, CRect(0, 0, 100, 100));
  below.InvalidateRect(nullptr);
  ASSERT_TRUE(GetUpdateRect(above.m_hWnd, &r, FALSE));
  // The grown window reaches from (10, 10) to (190, 130), still inside the lower one's 200 by 150,
  // so the invalidation covers all of its new size.
  EXPECT_EQ(r, CRect(0, 0, 180, 120));
}

}  // namespace
