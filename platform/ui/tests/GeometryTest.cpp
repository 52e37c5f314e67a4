// Frames, client areas, placement messages, coordinates, hit testing and tab order.
#include "TestSupport.h"

#include <algorithm>
#include <memory>

using namespace uitest;

namespace {

// Tests how styles, placement calls and parent chains turn into client rectangles, messages,
// screen coordinates, hit-test answers and sibling order. Each test builds its own small tree of
// Recorder windows, acts on it, and compares what the API then reports with numbers worked out by
// hand. Creating windows fills the same log that the tests read, so a test that counts messages or
// compares their sequence clears the log once its windows exist. The sibling-order test keeps a
// plain vector beside the real windows and compares the two after every stage.
class Geometry : public UiTest {};

struct InsetCase {
  DWORD style;
  DWORD exStyle;
  // Widths taken off each side of the window, so the CRect serves as four numbers and not as a
  // position.
  CRect insets;  // left, top, right, bottom
};

TEST_F(Geometry, FramesAndBarsTakeTheirInsetsFromTheWindow) {
  // The vertical bar's width also stands in for the horizontal bar's height in the table, so the
  // row with both bars holds only while the two metrics are equal.
  const int cap = GetSystemMetrics(SM_CYCAPTION), bar = GetSystemMetrics(SM_CXVSCROLL);
  // Edges add up when styles combine: border 1 and sizing frame 3 give 4, border 1 and client edge
  // 2 give 3. WS_CAPTION contains the bits of WS_BORDER and WS_DLGFRAME, yet its row expects 3 at
  // the sides and not 4.
  const InsetCase cases[] = {
      {0, 0, CRect(0, 0, 0, 0)},
      {WS_BORDER, 0, CRect(1, 1, 1, 1)},
      {WS_THICKFRAME, 0, CRect(3, 3, 3, 3)},
      {WS_BORDER | WS_THICKFRAME, 0, CRect(4, 4, 4, 4)},
      {WS_DLGFRAME, 0, CRect(3, 3, 3, 3)},
      {0, WS_EX_CLIENTEDGE, CRect(2, 2, 2, 2)},
      {WS_BORDER, WS_EX_CLIENTEDGE, CRect(3, 3, 3, 3)},
      {0, WS_EX_STATICEDGE, CRect(1, 1, 1, 1)},
      {WS_VSCROLL, 0, CRect(0, 0, bar, 0)},
      {WS_HSCROLL | WS_VSCROLL | WS_BORDER, 0, CRect(1, 1, 1 + bar, 1 + bar)},
      {WS_CAPTION, 0, CRect(3, 3 + cap, 3, 3)},
  };
  Recorder parent;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 400, 400)));
  for (const InsetCase& c : cases) {
    Recorder child;
    ASSERT_TRUE(child.CreateEx(c.exStyle, nullptr, "", WS_CHILD | WS_VISIBLE | c.style,
                               CRect(20, 30, 220, 130), &parent, 1));
    CRect client, window;
    child.GetClientRect(&client);
    child.GetWindowRect(&window);
    // The sizes alone cannot tell a left inset from a right one. Mapping the client origin to the
    // screen pins down the left and top insets separately.
    CPoint origin(0, 0);
    child.ClientToScreen(&origin);
    EXPECT_EQ(client.Width(), 200 - c.insets.left - c.insets.right)
        << std::hex << c.style << " " << c.exStyle;
    EXPECT_EQ(client.Height(), 100 - c.insets.top - c.insets.bottom)
        << std::hex << c.style << " " << c.exStyle;
    EXPECT_EQ(origin, CPoint(window.left + c.insets.left, window.top + c.insets.top));
    CRect adjusted(0, 0, 10, 10);
    // AdjustWindowRectEx makes no room for scroll bars, so their bits are masked out. Only the
    // left side is compared: with border and sizing frame it moves from 0 to -4.
    AdjustWindowRectEx(&adjusted, c.style & ~(WS_VSCROLL | WS_HSCROLL), FALSE, c.exStyle);
    EXPECT_EQ(-adjusted.left, c.insets.left);
  }
}

TEST_F(Geometry, StyleChangesReachTheClientAreaOnFrameChange) {
  Recorder parent, child;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 400, 400)));
  ASSERT_TRUE(child.CreateChild(&parent, CRect(0, 0, 100, 50), 1));
  Log().clear();
  EXPECT_TRUE(child.ModifyStyle(0, WS_BORDER));  // without a frame change nothing moves yet
  CRect client;
  child.GetClientRect(&client);
  EXPECT_EQ(client.Width(), 100);
  EXPECT_FALSE(child.ModifyStyle(0, WS_BORDER));  // nothing to change
  // The border bit set earlier takes effect together with the sizing frame: 1 + 3 = 4 on each
  // side, so 100 x 50 becomes 92 x 42.
  EXPECT_TRUE(child.ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED));
  child.GetClientRect(&client);
  EXPECT_EQ(client, CRect(0, 0, 92, 42));
  const Logged* size = Last(child.m_hWnd, WM_SIZE);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(LOWORD(size->lParam), 92);
  // One calculation for two successful style changes, because only the second asked for a frame
  // change. The call that found nothing to change adds no WM_STYLECHANGED to the count below.
  EXPECT_EQ(Count(child.m_hWnd, WM_NCCALCSIZE), 1);
  EXPECT_EQ(Count(child.m_hWnd, WM_STYLECHANGED), 2);
}

TEST_F(Geometry, PlacementSendsOnlyTheChangesMessages) {
  Recorder parent, child;
  ASSERT_TRUE(parent.CreateTop(CRect(100, 100, 500, 500)));
  ASSERT_TRUE(child.CreateChild(&parent, CRect(10, 10, 60, 60), 1));
  Log().clear();
  // The size stays 50 x 50, so neither WM_NCCALCSIZE nor WM_SIZE may appear. The position is
  // relative to the parent's client area, and WM_MOVE reports it in the same terms.
  child.MoveWindow(20, 30, 50, 50);  // moved, same size
  EXPECT_EQ(Messages(child.m_hWnd), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
  EXPECT_EQ(Last(child.m_hWnd, WM_MOVE)->lParam, MAKELPARAM(20, 30));
  Log().clear();
  // SWP_NOMOVE makes the two zeros meaningless: the child stays at (20, 30), which the rectangle
  // at the end of the test relies on.
  child.SetWindowPos(nullptr, 0, 0, 70, 80, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Messages(child.m_hWnd),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
  EXPECT_EQ(Last(child.m_hWnd, WM_SIZE)->lParam, MAKELPARAM(70, 80));
  Log().clear();
  child.ShowWindow(SW_HIDE);
  EXPECT_EQ(Messages(child.m_hWnd),
            (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  EXPECT_FALSE(child.IsWindowVisible());
  EXPECT_FALSE(child.ShowWindow(SW_SHOW));  // it was hidden
  EXPECT_TRUE(child.IsWindowVisible());
  parent.ShowWindow(SW_HIDE);
  EXPECT_FALSE(child.IsWindowVisible());  // visible only when the ancestors are
  CRect r;
  // A hidden window keeps its rectangle. The parent's corner (100, 100) plus (20, 30) gives (120,
  // 130), and the size 70 x 80 gives the far corner (190, 210).
  child.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(120, 130, 190, 210));
}

TEST_F(Geometry, ChangingHandlerCanCorrectThePlacement) {
  Recorder parent, child;
  ASSERT_TRUE(parent.CreateTop(CRect(0, 0, 300, 300)));
  ASSERT_TRUE(child.CreateChild(&parent, CRect(0, 0, 50, 50), 1));
  // The message points to the placement while it is still being decided, so writing to it changes
  // what is applied. The width asked for is 250 and becomes 100; the height of 40 passes through
  // untouched.
  child.hooks[WM_WINDOWPOSCHANGING] = [](WPARAM, LPARAM l, LRESULT&) {
    auto* wp = (WINDOWPOS*)l;
    if (wp->cx > 100) wp->cx = 100;
    return true;
  };
  child.MoveWindow(0, 0, 250, 40);
  CRect r;
  child.GetClientRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 100, 40));
}

TEST_F(Geometry, PointsMapBetweenNestedWindows) {
  Recorder top, mid, leaf;
  ASSERT_TRUE(top.CreateTop(CRect(100, 50, 500, 450), WS_POPUP | WS_VISIBLE | WS_BORDER));
  ASSERT_TRUE(mid.CreateChild(&top, CRect(10, 20, 210, 220), 1, WS_VISIBLE | WS_BORDER));
  ASSERT_TRUE(leaf.CreateChild(&mid, CRect(5, 5, 55, 55), 2));
  CPoint pt(0, 0);
  leaf.ClientToScreen(&pt);
  // Both bordered ancestors add their position and 1 px of border, and the borderless leaf adds
  // only its position: 117 across and 77 down.
  EXPECT_EQ(pt, CPoint(100 + 1 + 10 + 1 + 5, 50 + 1 + 20 + 1 + 5));
  leaf.ScreenToClient(&pt);
  EXPECT_EQ(pt, CPoint(0, 0));
  CRect rc(0, 0, 10, 10);
  // Mapping to the client area of top leaves out the position and border of top itself, so the
  // shift is 16 across and 26 down. Both corners move by it and the size stays 10 x 10.
  leaf.MapWindowPoints(&top, &rc);
  EXPECT_EQ(rc, CRect(10 + 1 + 5, 20 + 1 + 5, 10 + 1 + 5 + 10, 20 + 1 + 5 + 10));
  POINT p{1, 1};
  // The result packs the shift added to the points, with the horizontal part in the low word.
  // Going down into the leaf makes it -16, and LOWORD is unsigned, hence the cast to SHORT.
  int packed = MapWindowPoints(top.m_hWnd, leaf.m_hWnd, &p, 1);
  EXPECT_EQ(p.x, 1 - 16);
  EXPECT_EQ((SHORT)LOWORD(packed), -16);
}

TEST_F(Geometry, HitTestingFindsTheDeepestVisibleEnabledWindow) {
  Recorder top, a, b, inner;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 400, 400)));
  ASSERT_TRUE(a.CreateChild(&top, CRect(10, 10, 110, 110), 1));
  ASSERT_TRUE(b.CreateChild(&top, CRect(50, 50, 150, 150), 2));  // below a in z-order
  ASSERT_TRUE(inner.CreateChild(&b, CRect(60, 60, 90, 90), 3));
  EXPECT_EQ(WindowFromPoint(CPoint(60, 60)), a.m_hWnd);  // a lies above b where they overlap
  EXPECT_EQ(WindowFromPoint(CPoint(145, 145)), b.m_hWnd);
  // The child inner starts at 50 + 60 = 110 on the screen and ends before 140. So (115, 115) is
  // inside it and just past a, while (145, 145) above hits only b.
  EXPECT_EQ(WindowFromPoint(CPoint(115, 115)), inner.m_hWnd);
  a.ShowWindow(SW_HIDE);
  EXPECT_EQ(WindowFromPoint(CPoint(60, 60)), b.m_hWnd);
  // A disabled child is passed over and its parent answers for the point.
  inner.EnableWindow(FALSE);
  EXPECT_EQ(WindowFromPoint(CPoint(115, 115)), b.m_hWnd);
  // HTTRANSPARENT makes the search go on to what lies beneath b. With a still hidden, that is the
  // top window.
  b.hooks[WM_NCHITTEST] = [](WPARAM, LPARAM, LRESULT& r) { return r = HTTRANSPARENT, true; };
  EXPECT_EQ(WindowFromPoint(CPoint(145, 145)), top.m_hWnd);
  EXPECT_EQ(WindowFromPoint(CPoint(1000, 1000)), nullptr);
  // ChildWindowFromPoint looks at direct children only, hidden ones included.
  EXPECT_EQ(top.ChildWindowFromPoint(CPoint(20, 20)), &a);
  // Only a covers (20, 20), and it is still hidden from the step above. With hidden children
  // skipped, the parent answers for a point in its own client area; a point outside the parent
  // gives null.
  EXPECT_EQ(ChildWindowFromPointEx(top.m_hWnd, CPoint(20, 20), CWP_SKIPINVISIBLE), top.m_hWnd);
  EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, CPoint(500, 20)), nullptr);
}

TEST_F(Geometry, TabOrderFollowsCreationAndSkipsWhatCannotTakeFocus) {
  Recorder dlg, c1, c2, c3, c4, c5;
  ASSERT_TRUE(dlg.CreateTop(CRect(0, 0, 300, 300)));
  ASSERT_TRUE(c1.CreateChild(&dlg, CRect(0, 0, 10, 10), 1, WS_VISIBLE | WS_TABSTOP));
  ASSERT_TRUE(c2.CreateChild(&dlg, CRect(0, 20, 10, 30), 2, WS_VISIBLE));  // no tab stop
  ASSERT_TRUE(c3.CreateChild(&dlg, CRect(0, 40, 10, 50), 3, WS_VISIBLE | WS_TABSTOP));
  ASSERT_TRUE(c4.CreateChild(&dlg, CRect(0, 60, 10, 70), 4, WS_TABSTOP));  // hidden
  ASSERT_TRUE(c5.CreateChild(&dlg, CRect(0, 80, 10, 90), 5, WS_VISIBLE | WS_TABSTOP | WS_DISABLED));
  // Only c1 and c3 are visible, enabled and marked as tab stops, so the answers below that start
  // from a window move between these two.
  EXPECT_EQ(dlg.GetNextDlgTabItem(&c1), &c3);
  EXPECT_EQ(dlg.GetNextDlgTabItem(&c3), &c1);        // wraps round
  EXPECT_EQ(dlg.GetNextDlgTabItem(&c1, TRUE), &c3);  // backwards wraps too
  EXPECT_EQ(dlg.GetNextDlgTabItem(&c2), &c3);        // from a window that is no tab stop
  EXPECT_EQ(dlg.GetNextDlgTabItem(nullptr), &c1);
  // A new child goes below its earlier siblings, which is why creation order and tab order agree
  // at first.
  EXPECT_EQ(GetWindow(c1.m_hWnd, GW_HWNDNEXT), c2.m_hWnd);
  // Tab order is sibling order, so raising c3 changes it to c3, c1, c2, c4, c5. The step from c3
  // to c1 no longer wraps.
  c3.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(dlg.GetWindow(GW_CHILD), &c3);
  EXPECT_EQ(dlg.GetNextDlgTabItem(&c3), &c1);
}

// Many siblings moved about as a canvas of report items moves them: every way of placing a
// window keeps the order the walks, hit testing and the keys of the siblings see, checked against
// a plain list after each step.
TEST_F(Geometry, ZOrderOfManySiblingsFollowsEveryMove) {
  Recorder top;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 400, 400)));
  const int kCount = 300;
  // Held by pointer, so that growing the vector does not move the window objects themselves.
  std::vector<std::unique_ptr<Recorder>> kids;
  std::vector<HWND> model;  // top first
  for (int i = 0; i < kCount; ++i) {
    kids.push_back(std::make_unique<Recorder>());
    ASSERT_TRUE(kids.back()->CreateChild(&top, CRect(10, 10, 110, 110), 100 + i));  // all overlap
    model.push_back(kids.back()->m_hWnd);
  }
  // Compares the real siblings with the model in both directions. Each walk stops one entry past
  // the model's size, so a chain that loops fails the comparison instead of running for ever.
  auto check = [&](const char* step) {
    std::vector<HWND> down, up;
    for (HWND h = GetWindow(top.m_hWnd, GW_CHILD); h && down.size() <= model.size();
         h = GetWindow(h, GW_HWNDNEXT))
      down.push_back(h);
    HWND last = model.empty() ? nullptr : GetWindow(model.front(), GW_HWNDLAST);
    for (HWND h = last; h && up.size() <= model.size(); h = GetWindow(h, GW_HWNDPREV))
      up.insert(up.begin(), h);
    EXPECT_EQ(down, model) << step;
    EXPECT_EQ(up, model) << step;
    if (!model.empty()) {
      EXPECT_EQ(GetWindow(model.back(), GW_HWNDFIRST), model.front()) << step;
      EXPECT_EQ(WindowFromPoint(CPoint(50, 50)), model.front()) << step;
      // What a window in the middle paints, the siblings above it paint over; those below not.
      for (HWND h : model) ValidateRect(h, nullptr);
      // Update areas were emptied just before, so what is found now comes from this one
      // invalidation. With 300 windows the middle is place 150: places 0 to 150 need painting, 151
      // to 299 do not.
      const size_t middle = model.size() / 2;
      InvalidateRect(model[middle], nullptr, TRUE);
      for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(GetUpdateRect(model[i], nullptr, FALSE) != FALSE, i <= middle) << step << ", place " << i;
    }
  };
  // Makes the same move in the model and in the real windows. The handles are taken by value
  // because callers pass elements of model, which the erase shifts. The window must be in the
  // model, as erasing at end() is undefined.
  auto move = [&](HWND h, HWND after) {
    model.erase(std::find(model.begin(), model.end(), h));
    if (after == HWND_TOP) {
      model.insert(model.begin(), h);
    } else if (after == HWND_BOTTOM) {
      model.push_back(h);
    } else {
      auto it = std::find(model.begin(), model.end(), after);
      // A handle that is not found means the top. That covers a window that is no sibling, and
      // also h placed after itself, since h has just been erased.
      model.insert(it == model.end() ? model.begin() : it + 1, h);
    }
    SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  };
  check("created: the first on top");
  // Each to the top in turn, twice: the order turns round and back.
  for (int round = 0; round < 2; ++round) {
    // A copy, because move() reorders the model during the loop. Raising 0, 1, 2 in turn leaves 2,
    // 1, 0, and a second round restores 0, 1, 2.
    const std::vector<HWND> order = model;
    for (HWND h : order) move(h, HWND_TOP);
    check(round ? "each to the top again" : "each to the top");
  }
  // After a sibling, after itself, after the last one, to the bottom, and after a window that is
  // no sibling (it goes to the top).
  for (int i = 0; i < kCount; i += 7) move(model[(size_t)i], model[(size_t)(kCount - 1 - i)]);
  check("after another");
  move(model[5], model[5]);
  move(model[9], model.back());
  move(model[0], HWND_BOTTOM);
  move(model[3], top.m_hWnd);
  check("after itself, the last, the bottom and no sibling");
  // Between two neighbours again and again, so that the keys between them run out.
  for (int i = 0; i < 80; ++i) move(model.back(), model[10]);
  // Each of the 80 moves put the last window directly below place 10, between that window and the
  // one that arrived just before.
  check("between the same neighbours");
  // Windows destroyed and one given to another parent and back.
  for (int i = kCount - 1; i >= 0; i -= 5) {
    // The handle is looked up before the window is destroyed, while the object still holds it.
    // Every fifth window goes, 60 of the 300, which leaves enough for place 20 below.
    model.erase(std::find(model.begin(), model.end(), kids[(size_t)i]->m_hWnd));
    kids[(size_t)i]->DestroyWindow();
  }
  check("some destroyed");
  Recorder other;
  ASSERT_TRUE(other.CreateTop(CRect(500, 0, 600, 100)));
  const HWND moved = model[20];
  SetParent(moved, other.m_hWnd);
  model.erase(model.begin() + 20);
  check("one given away");
  EXPECT_EQ(GetWindow(other.m_hWnd, GW_CHILD), moved);
  EXPECT_EQ(GetWindow(moved, GW_HWNDNEXT), nullptr);
  SetParent(moved, top.m_hWnd);
  // A window that returns to its old parent does not get its former place 20 back.
  model.insert(model.begin(), moved);
  check("and taken back: on top");
}

}  // namespace

namespace {

TEST_F(Geometry, PlacementTellsTheShowStateAndTheNormalRectangle) {
  Recorder top, child;
  ASSERT_TRUE(top.CreateTop(CRect(100, 100, 500, 400)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(10, 10, 60, 60), 1));
  struct Case {
    int show;
    UINT state;
  } cases[] = {{SW_MAXIMIZE, SW_SHOWMAXIMIZED}, {SW_MINIMIZE, SW_SHOWMINIMIZED}, {SW_RESTORE, SW_SHOWNORMAL}};
  // The cases build on one another: the minimise starts from the maximised window, and the restore
  // must then reach the normal state. The normal rectangle stays the same throughout.
  for (const Case& c : cases) {
    top.ShowWindow(c.show);
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(top.m_hWnd, &placement));
    // The structure was passed in zeroed, so the call itself fills in the length.
    EXPECT_EQ(placement.length, sizeof placement);
    EXPECT_EQ(placement.showCmd, c.state) << c.show;
    // A maximised window goes back to where it was.
    EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(100, 100, 500, 400)) << c.show;
  }
  WINDOWPLACEMENT placement{};
  ASSERT_TRUE(GetWindowPlacement(child.m_hWnd, &placement));
  EXPECT_EQ(placement.showCmd, (UINT)SW_SHOWNORMAL);
  EXPECT_FALSE(GetWindowPlacement(top.m_hWnd, nullptr));
  EXPECT_FALSE(GetWindowPlacement(GetDesktopWindow(), &placement));
  top.DestroyWindow();
  // Destroying the top window takes its child along, so the child has no placement to report
  // either.
  EXPECT_FALSE(GetWindowPlacement(child.m_hWnd, &placement));
}

}  // namespace
