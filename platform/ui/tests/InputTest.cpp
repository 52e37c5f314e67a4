// Focus, capture, mouse and keyboard routing, the message loop's filter, cursors, caret, drags.
#include "TestSupport.h"

using namespace uitest;

namespace {

// Tests how focus, mouse, keyboard and wheel input find their window, and how cursors, the caret
// and caption drags behave. Most tests inject input through the ui::test helpers, whose points are
// client coordinates of the window passed in, and then read what the Recorder windows logged. A
// Recorder's filter sees a message before it is dispatched and can change or stop it, while its
// hooks run when the window handles it. Focus, capture, activation and the clock outlast single
// calls, so the order of steps within a test matters.
class Input : public UiTest {};

TEST_F(Input, FocusMovesWithKillThenSet) {
  Recorder top, a, b;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 200)));
  ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 50, 50), 1));
  ASSERT_TRUE(b.CreateChild(&top, CRect(60, 0, 110, 50), 2));
  // Gives the focus a known old holder before the log is cleared, so that only the change from a
  // to b is recorded.
  a.SetFocus();
  Log().clear();
  EXPECT_EQ(b.SetFocus(), &a);
  std::vector<Logged> focus;
  for (const Logged& l : Log())
    if (l.msg == WM_KILLFOCUS || l.msg == WM_SETFOCUS) focus.push_back(l);
  // An ASSERT, because the lines below index both entries. In each message wParam names the other
  // party: the window gaining the focus in the first, the one losing it in the second.
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].hwnd, a.m_hWnd);
  EXPECT_EQ(focus[0].msg, (UINT)WM_KILLFOCUS);
  EXPECT_EQ((HWND)focus[0].wParam, b.m_hWnd);
  EXPECT_EQ(focus[1].hwnd, b.m_hWnd);
  EXPECT_EQ(focus[1].msg, (UINT)WM_SETFOCUS);
  EXPECT_EQ((HWND)focus[1].wParam, a.m_hWnd);
  EXPECT_EQ(CWnd::GetFocus(), &b);
  // A focused window that is hidden or destroyed hands the focus to its parent.
  b.ShowWindow(SW_HIDE);
  EXPECT_EQ(GetFocus(), top.m_hWnd);
  a.SetFocus();
  a.DestroyWindow();
  EXPECT_EQ(GetFocus(), top.m_hWnd);
  // Disabling the focus window takes the focus away.
  top.EnableWindow(FALSE);
  // The focus had just come back to top, so disabling top leaves no window with the focus.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Input, ClicksGoToTheWindowUnderThePointInItsClientCoordinates) {
  Recorder top, child;
  ASSERT_TRUE(top.CreateTop(CRect(100, 100, 300, 300)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(20, 30, 120, 130), 1, WS_VISIBLE | WS_BORDER));
  Log().clear();
  ui::test::Click(top.m_hWnd, CPoint(25, 35));  // 4 px into the child's client area
  const Logged* down = Last(child.m_hWnd, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  // The child sits at (20, 30) with a 1 px border, so the click at (25, 35) arrives as 25 - 20 - 1
  // = 4 and 35 - 30 - 1 = 4.
  EXPECT_EQ(down->lParam, MAKELPARAM(4, 4));
  EXPECT_EQ(down->wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON);
  // The button flags describe the state after the event, so the release no longer carries the left
  // button.
  EXPECT_EQ(Last(child.m_hWnd, WM_LBUTTONUP)->wParam & MK_LBUTTON, 0u);
  EXPECT_EQ(Count(top.m_hWnd, WM_LBUTTONDOWN), 0);
  EXPECT_GE(Count(child.m_hWnd, WM_MOUSEACTIVATE), 1);
  POINT cursor;
  GetCursorPos(&cursor);
  // The helper moves the cursor as well, in screen coordinates: the corner (100, 100) of top plus
  // (25, 35).
  EXPECT_EQ(CPoint(cursor), CPoint(125, 135));
  // On the child's border the press is a non-client one.
  ui::test::Click(top.m_hWnd, CPoint(20, 60));
  // The point x = 20 is the child's leftmost column, which is its border. The hit-test code
  // travels in wParam of the non-client message.
  const Logged* nc = Last(child.m_hWnd, WM_NCLBUTTONDOWN);
  ASSERT_NE(nc, nullptr);
  EXPECT_EQ(nc->wParam, (WPARAM)HTBORDER);
  // A hidden child lets the click through to its parent.
  child.ShowWindow(SW_HIDE);
  ui::test::Click(top.m_hWnd, CPoint(50, 50));
  EXPECT_EQ(Last(top.m_hWnd, WM_LBUTTONDOWN)->lParam, MAKELPARAM(50, 50));
}

TEST_F(Input, CaptureTakesTheMouseWhereverItGoes) {
  Recorder top, a, b;
  ASSERT_TRUE(top.CreateTop(CRect(100, 100, 400, 400)));
  ASSERT_TRUE(a.CreateChild(&top, CRect(0, 0, 100, 100), 1));
  ASSERT_TRUE(b.CreateChild(&top, CRect(150, 150, 250, 250), 2));
  EXPECT_EQ(a.SetCapture(), nullptr);
  EXPECT_EQ(GetCapture(), a.m_hWnd);
  Log().clear();
  ui::test::MouseMove(top.m_hWnd, CPoint(200, 200));  // over b
  EXPECT_EQ(Count(b.m_hWnd, WM_MOUSEMOVE), 0);
  const Logged* move = Last(a.m_hWnd, WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  // The point arrives unchanged because a lies at the origin of top, so their client coordinates
  // agree. It is well outside a, which ends at 100.
  EXPECT_EQ(move->lParam, MAKELPARAM(200, 200));
  EXPECT_EQ(Count(a.m_hWnd, WM_SETCURSOR), 0);        // no cursor queries under capture
  ui::test::MouseMove(top.m_hWnd, CPoint(-20, 310));  // outside the window: negative client points
  // GET_X_LPARAM reads the word as signed. LOWORD would give 65516 here instead of -20.
  EXPECT_EQ(GET_X_LPARAM(Last(a.m_hWnd, WM_MOUSEMOVE)->lParam), -20);
  // Taking the capture away tells the old holder.
  b.SetCapture();
  const Logged* changed = Last(a.m_hWnd, WM_CAPTURECHANGED);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ((HWND)changed->lParam, b.m_hWnd);
  ReleaseCapture();
  // Releasing the capture names no new holder, so lParam is 0 where the change from a to b carried
  // b's handle.
  EXPECT_EQ(Last(b.m_hWnd, WM_CAPTURECHANGED)->lParam, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  ui::test::MouseMove(top.m_hWnd, CPoint(200, 201));
  // The mouse did not move while b held the capture, so a WM_MOUSEMOVE found for b can only come
  // from ordinary routing by position.
  EXPECT_NE(Last(b.m_hWnd, WM_MOUSEMOVE), nullptr);
}

TEST_F(Input, DoubleClicksNeedTheClassStyleTheTimeAndThePlace) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = "InputDblClass";
  RegisterClass(&wc);
  // The second class differs from the first only in lacking CS_DBLCLKS, so a difference in the
  // results comes from that style.
  wc.style = 0;
  wc.lpszClassName = "InputPlainClass";
  RegisterClass(&wc);
  Recorder dbl, plain;
  ASSERT_TRUE(dbl.CreateTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE, "InputDblClass"));
  ASSERT_TRUE(plain.CreateTop(CRect(200, 0, 300, 100), WS_POPUP | WS_VISIBLE, "InputPlainClass"));
  ui::test::DoubleClick(dbl.m_hWnd, CPoint(10, 10));
  EXPECT_EQ(Count(dbl.m_hWnd, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(Count(dbl.m_hWnd, WM_LBUTTONDBLCLK), 1);
  ui::test::DoubleClick(plain.m_hWnd, CPoint(10, 10));
  // Without the class style the second press is not lost; it arrives as another plain
  // WM_LBUTTONDOWN.
  EXPECT_EQ(Count(plain.m_hWnd, WM_LBUTTONDOWN), 2);
  EXPECT_EQ(Count(plain.m_hWnd, WM_LBUTTONDBLCLK), 0);
  // Too late, or too far away, the second press is a plain one.
  base::TestClock::Advance(1000);
  ui::test::Click(dbl.m_hWnd, CPoint(10, 10));
  // One millisecond past the limit, so the next press at the same place starts afresh.
  base::TestClock::Advance(GetDoubleClickTime() + 1);
  ui::test::Click(dbl.m_hWnd, CPoint(10, 10));
  // In time but 3 px to the side, so it is a plain press again. It also becomes the press that the
  // next one is measured against, which is why (13, 11) then makes a double click.
  ui::test::Click(dbl.m_hWnd, CPoint(13, 10));
  EXPECT_EQ(Count(dbl.m_hWnd, WM_LBUTTONDBLCLK), 1);
  ui::test::Click(dbl.m_hWnd, CPoint(13, 11));  // within 2 px of the last press, in time
  EXPECT_EQ(Count(dbl.m_hWnd, WM_LBUTTONDBLCLK), 2);
}

TEST_F(Input, KeyStateFollowsTheMessagesAsTheyAreRetrieved) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 50, 50)));
  SHORT ctrlAtP = 0, shiftAtP = 0;
  // Returns false so that the key still gets its normal handling. The hook only samples the
  // modifier state at the moment 'P' is handled.
  w.hooks[WM_KEYDOWN] = [&](WPARAM wp, LPARAM, LRESULT&) {
    if (wp == 'P') ctrlAtP = GetKeyState(VK_CONTROL), shiftAtP = GetKeyState(VK_SHIFT);
    return false;
  };
  // Queue everything first: the state seen while handling 'P' is the state of that moment.
  PostMessage(w.m_hWnd, WM_KEYDOWN, VK_CONTROL, 1);
  PostMessage(w.m_hWnd, WM_KEYDOWN, 'P', 1);
  PostMessage(w.m_hWnd, WM_KEYUP, 'P', 0xC0000001);
  PostMessage(w.m_hWnd, WM_KEYUP, VK_CONTROL, 0xC0000001);
  ui::test::PumpMessages();
  // A key that is down sets the high bit, which makes the SHORT negative. Control reads as down
  // although its release was already in the queue; Shift was not pressed at all.
  EXPECT_LT(ctrlAtP, 0);
  EXPECT_GE(shiftAtP, 0);
  // With the release retrieved as well, Control reads as up again.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  // Injected keys also set the physical state.
  ui::test::KeyDown(VK_SHIFT);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  ui::test::KeyUp(VK_SHIFT);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  ui::test::KeyDown(VK_MENU);
  ui::test::KeyPress('X');
  ui::test::KeyUp(VK_MENU);
  // While Alt is held the keys arrive as system messages. The key code stays 'X', but the
  // character is a small 'x' because Shift is up again.
  EXPECT_EQ(Last(w.m_hWnd, WM_SYSKEYDOWN)->wParam, (WPARAM)'X');
  EXPECT_EQ(Last(w.m_hWnd, WM_SYSCHAR)->wParam, (WPARAM)'x');
}

TEST_F(Input, ParentsFilterTheirChildrensMessagesFirst) {
  Recorder top, canvas, item;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 300, 300)));
  ASSERT_TRUE(canvas.CreateChild(&top, CRect(0, 0, 200, 200), 1));
  ASSERT_TRUE(item.CreateChild(&canvas, CRect(10, 10, 50, 50), 2));
  std::vector<HWND> seen;  // who filtered which key message
  // The range takes in key presses, releases and characters, so one physical key can add several
  // entries to seen.
  auto key = [](MSG* m) { return m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST; };
  // Returning true ends the message's journey: no filter further up is asked and the window does
  // not receive it.
  canvas.filter = [&](MSG* m) {
    if (key(m)) seen.push_back(canvas.m_hWnd);
    if (m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE) m->wParam = 0;  // the key changes on its way
    return m->message == WM_KEYDOWN && m->wParam == VK_DELETE;              // and this one stops here
  };
  // The cast to void gives both arms of the conditional the same type, and the comma then yields
  // FALSE, so this filter only records and lets the message pass.
  item.filter = [&](MSG* m) { return key(m) ? seen.push_back(item.m_hWnd) : void(), FALSE; };
  top.filter = [&](MSG* m) { return key(m) ? seen.push_back(top.m_hWnd) : void(), FALSE; };
  item.SetFocus();
  Log().clear();
  ui::test::KeyDown(VK_DELETE);
  EXPECT_EQ(Count(item.m_hWnd, WM_KEYDOWN), 0);
  // Filters run from the target window upwards. The canvas stopped the key, so top was not asked.
  EXPECT_EQ(seen, (std::vector<HWND>{item.m_hWnd, canvas.m_hWnd}));
  seen.clear();
  ui::test::KeyDown(VK_ESCAPE);
  ASSERT_NE(Last(item.m_hWnd, WM_KEYDOWN), nullptr);
  // The filters share one MSG, so the change made by the canvas is what top and finally the item
  // see.
  EXPECT_EQ(Last(item.m_hWnd, WM_KEYDOWN)->wParam, 0u);
  EXPECT_EQ(seen, (std::vector<HWND>{item.m_hWnd, canvas.m_hWnd, top.m_hWnd}));
  EXPECT_EQ(Count(item.m_hWnd, WM_CHAR), 0);  // key code 0 makes no character
  // The main window filters what comes to windows outside its tree too.
  Recorder other;
  ASSERT_TRUE(other.CreateTop(CRect(400, 0, 450, 50)));
  ui::SetMainWnd(&top);
  seen.clear();
  other.SetFocus();
  ui::test::KeyPress('A');
  // Put back before the check, so that a local window does not stay registered as the main window.
  ui::SetMainWnd(nullptr);
  // The receiving window is not a child of top, so these three entries exist only because top is
  // the main window.
  EXPECT_EQ(seen, (std::vector<HWND>{top.m_hWnd, top.m_hWnd, top.m_hWnd}));  // down, character, up
}

TEST_F(Input, WheelGoesToTheWindowUnderThePointerAndDefaultPassesItUp) {
  Recorder top, child, other;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 200, 200)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(0, 0, 50, 50), 1));
  ASSERT_TRUE(other.CreateChild(&top, CRect(100, 100, 150, 150), 2));
  // The keyboard is elsewhere: the window under the pointer scrolls, as on the desktop.
  other.SetFocus();
  Log().clear();
  ui::test::Wheel(top.m_hWnd, CPoint(20, 20), -WHEEL_DELTA);
  const Logged* wheel = Last(child.m_hWnd, WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
  // The top window lies at the screen origin, so screen and client coordinates are the same
  // numbers here.
  EXPECT_EQ(wheel->lParam, MAKELPARAM(20, 20));  // screen coordinates
  EXPECT_NE(Last(top.m_hWnd, WM_MOUSEWHEEL), nullptr) << "a child passes it up";
  EXPECT_EQ(Last(other.m_hWnd, WM_MOUSEWHEEL), nullptr);
  struct Case {
    const char* what;
    CPoint at;
    bool disabled, captured;
    // The first two rows end at top for different reasons: nothing lies over it, or the child
    // there is disabled. The other two fall back to the focus window.
    Recorder* target;
  } cases[] = {
      {"over the top-level window itself", CPoint(180, 20), false, false, &top},
      {"over a disabled child: the window under it", CPoint(20, 20), true, false, &top},
      {"while the mouse is captured: the focus window", CPoint(20, 20), false, true, &other},
      {"outside every window: the focus window", CPoint(500, 500), false, false, &other},
  };
  for (const Case& c : cases) {
    // Sets the state for every row, so a child disabled by one row is enabled again for the next.
    child.EnableWindow(!c.disabled);
    if (c.captured) top.SetCapture();
    // Focus is set anew for each row and before the log is cleared, so the fallback target is
    // known and its messages are not counted.
    other.SetFocus();
    Log().clear();
    ui::test::Wheel(top.m_hWnd, c.at, WHEEL_DELTA);
    // Released before the checks, so that the capture does not reach into the next row.
    if (c.captured) ReleaseCapture();
    EXPECT_NE(Last(c.target->m_hWnd, WM_MOUSEWHEEL), nullptr) << c.what;
    // Only the two children are checked for silence. The top window may see the wheel in any row,
    // because a child passes it up by default.
    for (Recorder* r : {&child, &other})
      if (r != c.target) EXPECT_EQ(Last(r->m_hWnd, WM_MOUSEWHEEL), nullptr) << c.what;
  }
  child.EnableWindow(TRUE);
  // A window under a modal one (its top-level window disabled) gets nothing: the modal one's
  // focus window does.
  Recorder dialog;
  ASSERT_TRUE(dialog.CreateTop(CRect(300, 0, 400, 100)));
  dialog.SetFocus();
  // The dialog already has the focus, so disabling top does not take it away. The point (20, 20)
  // lies outside the dialog, which starts at x = 300, so position alone cannot explain the result.
  top.EnableWindow(FALSE);
  Log().clear();
  ui::test::Wheel(top.m_hWnd, CPoint(20, 20), WHEEL_DELTA);
  EXPECT_NE(Last(dialog.m_hWnd, WM_MOUSEWHEEL), nullptr);
  EXPECT_EQ(Last(child.m_hWnd, WM_MOUSEWHEEL), nullptr);
  top.EnableWindow(TRUE);
}

TEST_F(Input, ClassCursorShowsOverTheClientArea) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpszClassName = "InputCursorClass";
  RegisterClass(&wc);
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE | WS_THICKFRAME, "InputCursorClass"));
  ui::test::MouseMove(w.m_hWnd, CPoint(10, 10));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
  // Replaces the cursor of the class while the window exists; the next mouse move over the client
  // area must pick it up.
  SetClassLong(w.m_hWnd, GCL_HCURSOR, (LONG)(uintptr_t)LoadCursor(nullptr, IDC_CROSS));
  ui::test::MouseMove(w.m_hWnd, CPoint(11, 10));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_CROSS));
  // Negative x lies left of the client area, within the sizing frame, where the sizing cursor wins
  // over the class cursor.
  ui::test::MouseMove(w.m_hWnd, CPoint(-2, 40));  // on the left sizing edge
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
  // An identifier that names no system cursor gives null and not a default cursor.
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_NE(LoadCursor(nullptr, IDC_HAND), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(Input, WaitCursorShowsForItsLifetime) {
  // A cursor that is neither the wait cursor nor the arrow, so the last check can tell what was
  // restored.
  SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
  {
    CWaitCursor wait;
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
    // Stands for code that changes the cursor during the wait. Restore() brings the wait cursor
    // back, and the end of the scope returns to the cursor from before the wait, not to this
    // arrow.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    wait.Restore();
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
  }
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
}

TEST_F(Input, ClipCursorHoldsTheCursorInside) {
  CRect clip(100, 100, 200, 150);
  ClipCursor(&clip);
  SetCursorPos(500, 20);
  POINT pt;
  GetCursorPos(&pt);
  // The right and bottom edges of the clip are exclusive, so x = 500 is held at 199. The top edge
  // is inclusive, so y = 20 is raised to 100.
  EXPECT_EQ(CPoint(pt), CPoint(199, 100));
  CRect got;
  GetClipCursor(&got);
  EXPECT_EQ(got, clip);
  // Null lifts the limit, and the same position is then taken as given.
  ClipCursor(nullptr);
  SetCursorPos(500, 20);
  GetCursorPos(&pt);
  EXPECT_EQ(CPoint(pt), CPoint(500, 20));
}

TEST_F(Input, CaretBelongsToOneWindowAndCountsItsHides) {
  Recorder w;
  ASSERT_TRUE(w.CreateTop(CRect(0, 0, 100, 100)));
  EXPECT_FALSE(ShowCaret(w.m_hWnd));  // no caret yet
  w.CreateSolidCaret(2, 14);
  // A new caret starts hidden, so it needs one show before the hides below are counted.
  w.ShowCaret();
  CWnd::SetCaretPos(CPoint(7, 8));
  EXPECT_EQ(CWnd::GetCaretPos(), CPoint(7, 8));
  // Hides add up: two of them need two shows. The third show has nothing left to undo and fails.
  EXPECT_TRUE(HideCaret(w.m_hWnd));
  EXPECT_TRUE(HideCaret(w.m_hWnd));
  EXPECT_TRUE(ShowCaret(w.m_hWnd));
  EXPECT_TRUE(ShowCaret(w.m_hWnd));
  EXPECT_FALSE(ShowCaret(w.m_hWnd));  // already shown
  w.DestroyWindow();
  POINT pt;
  EXPECT_FALSE(GetCaretPos(&pt));  // the caret went with its window
}

TEST_F(Input, CaptionDragMovesTheWindowThroughWmMoving) {
  Recorder canvas, item;
  ASSERT_TRUE(canvas.CreateTop(CRect(0, 0, 400, 400)));
  ASSERT_TRUE(item.CreateChild(&canvas, CRect(10, 20, 60, 70), 1));
  // The drag is set up beforehand because the message below runs the whole move loop before it
  // returns.
  ui::test::ScriptDrag(15, -5);
  Log().clear();
  // The hit code is sent directly, so the item needs no caption of its own to be dragged.
  item.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(30, 40));
  std::vector<UINT> got = Messages(item.m_hWnd);
  auto moving = std::find(got.begin(), got.end(), (UINT)WM_MOVING);
  auto moved = std::find(got.begin(), got.end(), (UINT)WM_MOVE);
  ASSERT_NE(moving, got.end());
  ASSERT_NE(moved, got.end());
  // Both iterators point into the same list, so comparing them compares the order in which the
  // messages first came.
  EXPECT_LT(moving, moved);
  // The start (10, 20) plus the drag (15, -5) gives (25, 15), in the client coordinates of the
  // canvas.
  EXPECT_EQ(Last(item.m_hWnd, WM_MOVE)->lParam, MAKELPARAM(25, 15));
  // Without a scripted drag the move loop ends at once.
  Log().clear();
  // The scripted drag was used up by the first press, so this one has no movement to follow.
  item.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
  EXPECT_EQ(Count(item.m_hWnd, WM_MOVE), 0);
  // A program move has no WM_MOVING.
  item.MoveWindow(0, 0, 50, 50);
  // The log was not cleared after the second press, so this covers the empty drag and the program
  // move together.
  EXPECT_EQ(Count(item.m_hWnd, WM_MOVING), 0);
  EXPECT_EQ(Count(item.m_hWnd, WM_MOVE), 1);
}

}  // namespace

namespace {

TEST_F(Input, HidingTheActiveWindowActivatesTheNextOne) {
  Recorder first, second;
  ASSERT_TRUE(first.CreateTop(CRect(0, 0, 50, 50)));
  ASSERT_TRUE(second.CreateTop(CRect(100, 0, 150, 50)));
  // The window created last is the active one, which leaves first as the one to fall back to.
  EXPECT_EQ(GetActiveWindow(), second.m_hWnd);
  Log().clear();
  second.ShowWindow(SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), first.m_hWnd);
  EXPECT_EQ(GetFocus(), first.m_hWnd);
  const Logged* off = Last(second.m_hWnd, WM_ACTIVATE);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(LOWORD(off->wParam), WA_INACTIVE);
  // Maximizing fills the work area; restoring brings the old place back.
  first.ShowWindow(SW_MAXIMIZE);
  CRect r;
  first.GetWindowRect(&r);
  // The work area is the whole screen here, with nothing set aside at its edges.
  EXPECT_EQ(r, CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  EXPECT_TRUE(first.IsZoomed());
  EXPECT_EQ(Last(first.m_hWnd, WM_SIZE)->wParam, (WPARAM)SIZE_MAXIMIZED);
  first.ShowWindow(SW_RESTORE);
  first.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(0, 0, 50, 50));
  EXPECT_FALSE(first.IsZoomed());
}

}  // namespace

namespace {

TEST_F(Input, MouseActivateAnswerCanEatThePress) {
  Recorder other, top, child;
  ASSERT_TRUE(top.CreateTop(CRect(0, 0, 100, 100)));
  // Created after top and so active. The click on top's child could change that, which makes the
  // activation visible.
  ASSERT_TRUE(other.CreateTop(CRect(200, 0, 300, 100)));
  ASSERT_TRUE(child.CreateChild(&top, CRect(0, 0, 50, 50), 1));
  EXPECT_EQ(GetActiveWindow(), other.m_hWnd);
  // This answer refuses the activation and drops the press, but not the release: the child still
  // gets WM_LBUTTONUP.
  child.hooks[WM_MOUSEACTIVATE] = [](WPARAM, LPARAM, LRESULT& r) { return r = MA_NOACTIVATEANDEAT, true; };
  ui::test::Click(top.m_hWnd, CPoint(10, 10));
  EXPECT_EQ(Count(child.m_hWnd, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(Count(child.m_hWnd, WM_LBUTTONUP), 1);
  EXPECT_EQ(GetActiveWindow(), other.m_hWnd);
  child.hooks.erase(WM_MOUSEACTIVATE);  // the default asks the parent, then activates
  // Moves well past the last click, so that the next press cannot count as the second half of a
  // double click.
  base::TestClock::Advance(1000);
  ui::test::Click(top.m_hWnd, CPoint(10, 10));
  // The log still holds the first click, so a total of one also confirms that the earlier press
  // was eaten.
  EXPECT_EQ(Count(child.m_hWnd, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(GetActiveWindow(), top.m_hWnd);
  EXPECT_GE(Count(top.m_hWnd, WM_MOUSEACTIVATE), 1);
}

}  // namespace
