// Popup menus and the menu bar on a real X server (the test's own Xvfb), used as a person uses
// them: input through XTest on a connection of the test's own, what shows read back from the
// server. While a menu is open its own loop runs; the user's steps run from a thread timer that
// this loop dispatches, each waiting for what the user would wait for.

#include <gdi/Gdi.h>
#include <ui/Display.h>
#include <ui/Monitors.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/XvfbServer.h>

#include <testing/X11TestSupport.h>

using suitetest::WriteImagePng;
using x11test::ClickAt;
using x11test::Key;
using x11test::MoveTo;
using x11test::Peer;
using x11test::PixelOf;
using x11test::PumpUntil;

namespace {

// The ids are non-zero because TrackPopupMenu with TPM_RETURNCMD answers 0 when nothing is chosen.
// They also lie well above the row positions 0 to 5, since WM_MENUSELECT names a sub-menu's item
// by position and other items by id.
const UINT kOwnerDrawn = 201, kChecked = 202, kGrey = 203, kSaveAs = 205, kSubOne = 301, kSubTwo = 302;
// Goes in as the owner-drawn item's data and must come back unchanged in both WM_MEASUREITEM and
// WM_DRAWITEM.
const ULONG_PTR kOwnerValue = 0x5A5A;
const COLORREF kOwnerColour = RGB(0, 128, 0), kOwnerSelected = RGB(0, 220, 0);

// ---- the user's side: XTest and the server's pixels ----

void Button(unsigned button, bool down) {
  // Xlib buffers requests, so without the flush the fake event could stay in this connection's
  // buffer while the test waits for its effect.
  XTestFakeButtonEvent(Peer(), button, down ? True : False, CurrentTime);
  XFlush(Peer());
}

void Press(KeySym sym, bool down) {
  // A keysym with no key on the server's keyboard gives code 0 and nothing is sent; the step that
  // waits for the key's effect then fails by its own name.
  KeyCode code = XKeysymToKeycode(Peer(), sym);
  if (code) XTestFakeKeyEvent(Peer(), code, down ? True : False, CurrentTime);
  XFlush(Peer());
}

// Alt goes down before the key and comes up after it, so the program gets the key with Alt held.
void AltKey(KeySym sym) {
  Press(XK_Alt_L, true);
  Key(sym);
  Press(XK_Alt_L, false);
}

// What the server shows in a screen rectangle; null when it cannot be read.
XImage* Grab(const RECT& r) {
  // The right and bottom edges are exclusive. The rectangle must lie wholly on the screen, because
  // X answers XGetImage outside the root window with an error. The caller owns the image and frees
  // it with XDestroyImage.
  return XGetImage(Peer(), DefaultRootWindow(Peer()), r.left, r.top, (unsigned)(r.right - r.left),
                   (unsigned)(r.bottom - r.top), AllPlanes, ZPixmap);
}

// Pixels of a screen rectangle that are far from a colour.
int CountUnlike(const RECT& r, COLORREF colour) {
  XImage* img = Grab(r);
  // With -1 both kinds of check fail, "more than n pixels differ" as well as "exactly 0 differ",
  // so an unreadable screen does not pass for an empty one.
  if (!img) return -1;
  int n = 0;
  for (int y = 0; y < r.bottom - r.top; ++y)
    for (int x = 0; x < r.right - r.left; ++x) {
      COLORREF c = PixelOf(img, x, y);
      // The distance is the sum over the three channels, 0 to 765. Against white, (230,230,230) is
      // 75 away and does not count, while (220,220,220) is 105 away and does.
      int d = std::abs(GetRValue(c) - GetRValue(colour)) + std::abs(GetGValue(c) - GetGValue(colour)) +
              std::abs(GetBValue(c) - GetBValue(colour));
      if (d > 90) ++n;
    }
  XDestroyImage(img);
  return n;
}

COLORREF ShownAt(POINT screen) {
  XImage* img = Grab(RECT{screen.x, screen.y, screen.x + 1, screen.y + 1});
  // CLR_INVALID equals no RGB() value, so a failed read does not match the colour a caller
  // compares with.
  if (!img) return CLR_INVALID;
  COLORREF c = PixelOf(img, 0, 0);
  XDestroyImage(img);
  return c;
}

void Screenshot(const RECT& r, const char* name) {
  XImage* img = Grab(r);
  // In a helper ASSERT_TRUE leaves only the helper: the test is marked failed but its step goes
  // on.
  ASSERT_TRUE(img);
  EXPECT_TRUE(WriteImagePng(img, name));  // to look at
  XDestroyImage(img);
}

// Halves are cut to whole pixels: RECT{10, 20, 41, 46} gives (25, 33).
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// ---- the program's side ----

// The screen rectangle of an item of a menu that shows now.
RECT ItemRect(HMENU menu, UINT pos, HWND frame = nullptr) {
  // The call's result is not looked at; r starts as zeros so that it is not read uninitialised. A
  // popup is asked for with a null frame, a menu bar with the window that carries it.
  RECT r{};
  GetMenuItemRect(frame, menu, pos, &r);
  return r;
}

// The tests' probe for open or closed: it takes success of GetMenuItemRect as "this menu shows
// now", so it can be polled before the menu opens and after it closes.
bool ItemShows(HMENU menu, UINT pos) {
  RECT r{};
  return GetMenuItemRect(nullptr, menu, pos, &r) != FALSE;
}

// The menu's window when it shows and the server has its picture as the program painted it.
HWND PresentedMenuWindow(HMENU menu) {
  // Works back from the menu to its window: the centre of item 0 gives a point, the point gives
  // the window there. If some other window lies at that point, the class check below turns it
  // down.
  RECT item;
  if (!GetMenuItemRect(nullptr, menu, 0, &item)) return nullptr;
  HWND wnd = WindowFromPoint(Centre(item));
  char cls[32] = {};
  GetClassName(wnd, cls, sizeof cls);
  unsigned long xid = ui::display::XWindowOf(wnd);
  XWindowAttributes a;
  // "#32768" is the window class of popup menus. The tests run left to right, so the server is
  // asked only about a window that exists, and the image is read only from a viewable one, as X
  // refuses XGetImage on an unmapped window.
  if (std::string(cls) != "#32768" || !xid || !XGetWindowAttributes(Peer(), xid, &a) ||
      a.map_state != IsViewable)
    return nullptr;
  CRect wr;
  GetWindowRect(wnd, &wr);
  XImage* img = XGetImage(Peer(), xid, 0, 0, (unsigned)wr.Width(), (unsigned)wr.Height(), AllPlanes, ZPixmap);
  if (!img) return nullptr;
  bool same = true;
  // Compares a sample, every third row and seventh column, and stops at the first difference. A
  // 150 by 150 window takes 50 * 22 = 1100 reads instead of 22500. Equality means that what the
  // program painted has reached the server, so later pixel checks do not race with the painting.
  for (int y = 1; y < wr.Height() && same; y += 3)
    for (int x = 1; x < wr.Width() && same; x += 7)
      same = PixelOf(img, x, y) == ui::GetWindowPixel(wnd, x, y);
  XDestroyImage(img);
  return same ? wnd : nullptr;
}

// The user's steps while a menu is open: each waits for its condition (at most 5 s), then acts.
// They run from a thread timer, which every message loop dispatches, the menu's own included.
class User {
 public:
  // A step with no condition still takes a timer tick of its own, so the message loop gets a turn
  // between it and the step before.
  void Then(const char* what, std::function<void()> act) {
    Wait(
        what, [] { return true; }, std::move(act));
  }
  // `ready` may be called many times, once per tick until it holds, and so should only look; `act`
  // runs once. Both are kept until Run, so whatever they capture by reference must still exist
  // then.
  void Wait(
      const char* what, std::function<bool()> ready, std::function<void()> act = [] {}) {
    m_steps.push_back(Step{what, std::move(ready), std::move(act)});
  }
  // Runs the steps with the message loop until they are done and `finished` holds.
  void Run(const std::function<bool()>& finished) {
    // The timer callback carries no pointer of the caller's, so the running User is found through
    // the static s_current. Hence only one User can be in Run at a time.
    s_current = this;
    m_next = 0;
    m_since = std::chrono::steady_clock::now();
    // With no window the system picks the timer's id; the returned value is the one KillTimer
    // needs.
    UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    // `finished` is asked only once all steps have started or one has failed. It is still needed
    // then: the last step merely sends a key or click, and the menu has yet to act on it and
    // return.
    bool ended =
        PumpUntil([&] { return (m_next >= m_steps.size() || !m_failed.empty()) && finished(); }, 30000);
    KillTimer(nullptr, timer);
    s_current = nullptr;
    EXPECT_TRUE(m_failed.empty()) << "the user waited in vain for: " << m_failed;
    EXPECT_TRUE(ended) << "the program did not come back after the user's steps";
  }

 private:
  struct Step {
    std::string what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  // An action may run a loop of its own (a menu opened by a step): the next steps run inside it.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    User* u = s_current;
    // After a failure the later steps are dropped, since they build on a state that did not come
    // about.
    if (!u || u->m_next >= u->m_steps.size() || !u->m_failed.empty()) return;
    Step& s = u->m_steps[u->m_next];
    if (s.ready()) {
      // The step is counted and the clock restarted before acting, because the action may not
      // return for a long time. If step 0 calls TrackPopupMenu, the menu's loop dispatches this
      // timer again and Tick is re-entered while step 0 still runs: m_next is already 1, so the
      // inner call goes on with "the menu shows" instead of opening the menu again. For the same
      // reason an action must not add steps: m_steps could move while `s` is in use.
      ++u->m_next;
      u->m_since = std::chrono::steady_clock::now();
      s.act();
    } else if (std::chrono::steady_clock::now() - u->m_since > std::chrono::seconds(5)) {
      // Recording the name stops further steps, and EndMenu lets an open menu's loop return.
      // Without it Run would stay inside that loop, where its own time limit is not looked at.
      u->m_failed = s.what;
      EndMenu();
    }
  }
  static User* s_current;
  std::vector<Step> m_steps;
  size_t m_next = 0;
  std::string m_failed;
  std::chrono::steady_clock::time_point m_since;
};
User* User::s_current = nullptr;

// A frame that tracks its menu on a right click and keeps what reaches it.
class Frame : public CWnd {
 public:
  // Holds every message that reaches WindowProc since the last Reset or clear, in order of
  // arrival. An lParam that pointed to a structure is kept as a bare number and must not be
  // followed later.
  std::vector<MSG> seen;
  std::vector<MEASUREITEMSTRUCT> measured;
  // Copies of the structures; the device context in them is of use only while WM_DRAWITEM is
  // handled.
  std::vector<DRAWITEMSTRUCT> drawn;
  HMENU menu = nullptr;
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
  bool onPress = false;  // tracks on the press (and the menu takes the release), else on the release
  bool tracked = false;
  // -1 means the menu has not returned yet, which keeps "not tracked" apart from 0, "nothing
  // chosen".
  BOOL result = -1;
  // The screen point of the last click that opened the menu, against which the menu's corner is
  // checked.
  POINT at{0, 0};

  bool Make(int x, int y, int w, int h) {
    LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_WINDOW + 1));
    return CreateEx(0, cls, "Menu owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(x, y, x + w, y + h),
                    nullptr, 0);
  }
  // Clears only what was recorded. The menu, flags and onPress are settings and stay, so a table
  // of cases must set them anew for each case.
  void Reset() {
    seen.clear(), measured.clear(), drawn.clear();
    tracked = false;
    result = -1;
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const MSG& m : seen) n += m.message == msg;
    return n;
  }
  // For a command item the low word is its id, for an item with a sub-menu its position:
  // SawSelect(kSaveAs) looks for 205, SawSelect(kRowMore) for 4. A high word of 0xFFFF marks the
  // menu's closing and is left out. The answer covers the whole record, not the present highlight,
  // so clear `seen` first when an earlier selection would count.
  bool SawSelect(UINT item) const {
    for (const MSG& m : seen)
      if (m.message == WM_MENUSELECT && LOWORD(m.wParam) == item && HIWORD(m.wParam) != 0xFFFF) return true;
    return false;
  }
  // Keeps the listed messages in order of arrival, repeats included, so a comparison with a fixed
  // list also checks how often each one came.
  std::vector<UINT> Order(std::initializer_list<UINT> of) const {
    std::vector<UINT> out;
    for (const MSG& m : seen)
      for (UINT w : of)
        if (m.message == w) out.push_back(w);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Recorded before it is handled: the right-button message that opens the menu does not return
    // until the menu has closed, and what arrives in between must stand after it.
    seen.push_back(MSG{m_hWnd, msg, wParam, lParam, 0, {0, 0}});
    if (msg == WM_MEASUREITEM) {
      auto* mis = (MEASUREITEMSTRUCT*)lParam;
      // Copied before the size is filled in, so the record shows the request as the menu sent it.
      measured.push_back(*mis);
      mis->itemWidth = 120;
      mis->itemHeight = 26;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = (DRAWITEMSTRUCT*)lParam;
      drawn.push_back(*dis);
      HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? kOwnerSelected : kOwnerColour);
      RECT r = dis->rcItem;
      // The inset leaves a two-pixel edge of menu background around the block; the tests read its
      // colour at the centre.
      InflateRect(&r, -2, -2);
      FillRect(dis->hDC, &r, b);
      DeleteObject(b);
      return TRUE;
    }
    // The case that does not match, such as the press when onPress is false, falls through to the
    // base class. A null menu turns tracking off, which the menu bar and system menu tests rely
    // on.
    if (menu && ((msg == WM_RBUTTONDOWN && onPress) || (msg == WM_RBUTTONUP && !onPress))) {
      at = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The mouse message gives client coordinates, TrackPopupMenu takes screen coordinates.
      ClientToScreen(&at);
      // Blocks until the menu closes; the user's remaining steps run inside this call. `tracked`
      // is set only afterwards, so it tells Run that the menu's loop has really returned.
      result = ::TrackPopupMenu(menu, flags, at.x, at.y, 0, m_hWnd, nullptr);
      tracked = true;
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The menu of the tests: an owner-drawn item, a checked item with an accelerator, a grey item, a
// separator, a sub-menu and the default item.
struct TestMenu {
  CMenu menu, sub;
  TestMenu() {
    menu.CreatePopupMenu();
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING, kSubOne, "Sub &one");
    sub.AppendMenu(MF_STRING, kSubTwo, "Sub &two");
    // With MF_OWNERDRAW the string argument is not text but a value handed back to the owner.
    menu.AppendMenu(MF_OWNERDRAW, kOwnerDrawn, (LPCTSTR)kOwnerValue);
    // The tab splits the label from the accelerator text, which is drawn at the right of the row.
    menu.AppendMenu(MF_STRING | MF_CHECKED, kChecked, "&Checked\tCtrl+K");
    menu.AppendMenu(MF_STRING | MF_GRAYED, kGrey, "&Grey");
    // The separator takes a position too: it is row 3, and the sub-menu's item after it is row 4.
    menu.AppendMenu(MF_SEPARATOR);
    // With MF_POPUP the id argument is the sub-menu's handle, and from here on the parent menu
    // owns it.
    menu.AppendMenu(MF_POPUP, (UINT_PTR)sub.m_hMenu, "&More");
    menu.AppendMenu(MF_STRING, kSaveAs, "另存报告(&S)");
    menu.SetDefaultItem(kSaveAs);
  }
  // This body runs before the members' destructors, so `sub` no longer holds the handle when its
  // own destructor runs, and the sub-menu is destroyed once, through its parent.
  ~TestMenu() { sub.Detach(); }  // destroyed with the menu
};
// Positions from 0, in the order of the AppendMenu calls in TestMenu; a row inserted there must be
// inserted here as well.
enum Row { kRowOwnerDrawn, kRowChecked, kRowGrey, kRowSeparator, kRowMore, kRowSaveAs };

class MenuOnX11Test : public x11test::X11Test {
 public:
  void SetUp() override {
    X11Test::SetUp();
    ASSERT_TRUE(frame.Make(100, 80, 600, 420));
    frame.menu = m.menu.m_hMenu;
    // Waits for the server's view of the window, not the program's: input sent through XTest can
    // only reach a window that is already mapped.
    ASSERT_TRUE(PumpUntil([&] {
      unsigned long xid = ui::display::XWindowOf(frame.m_hWnd);
      XWindowAttributes a;
      return xid && XGetWindowAttributes(Peer(), xid, &a) && a.map_state == IsViewable;
    }));
    // A condition that is never true makes this a plain wait with messages running, so its result
    // is not checked.
    PumpUntil([] { return false; }, 100);  // the frame takes the keyboard focus of the display
  }
  void TearDown() override {
    // The system menu test destroys the frame itself, hence the check.
    if (frame.m_hWnd) frame.DestroyWindow();
    PumpUntil([] { return false; }, 50);
  }

  // The user opens the menu with a right click in the frame and waits for it to show.
  void OpenByRightClick(User& user) {
    // Button 3 is the right button in X.
    user.Then("a right click", [this] { ClickAt(InFrame(150, 60), 3); });
    WaitShown(user, m.menu.m_hMenu);
  }
  void WaitShown(User& user, HMENU menu) {
    user.Wait("the menu shows", [menu] { return PresentedMenuWindow(menu) != nullptr; });
  }
  // A pause in which nothing is expected to change; `still` must hold at its end.
  void Pause(User& user, const char* what, std::function<bool()> still) {
    // Pause returns long before the steps run, so the time lives in a shared object that both
    // steps hold; a captured local would be gone by then.
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    user.Then("a pause", [since] { *since = std::chrono::steady_clock::now(); });
    // `still` is asked only after 300 ms, so a menu that closes late in the pause is caught. If it
    // does not hold, the step keeps polling and fails after the usual 5 s.
    user.Wait(what, [since, still] {
      return std::chrono::steady_clock::now() - *since > std::chrono::milliseconds(300) && still();
    });
  }
  POINT InFrame(int x, int y) {
    POINT p{x, y};
    ClientToScreen(frame.m_hWnd, &p);
    return p;
  }
  // Looked up anew at each call, because the menu stands elsewhere whenever it opens at another
  // point. Call it inside a step: while the steps are being queued no menu shows.
  RECT Row(int row) { return ItemRect(m.menu.m_hMenu, (UINT)row); }
  RECT SubRow(int row) { return ItemRect(m.sub.m_hMenu, (UINT)row); }
  bool MenuOpen() { return ItemShows(m.menu.m_hMenu, 0); }

  Frame frame;
  TestMenu m;
};

TEST_F(MenuOnX11Test, RightClickShowsTheItemsAndKeysWalkIntoTheSubMenu) {
  User user;
  OpenByRightClick(user);
  // Filled by one step and used by later ones, so it lives outside them all.
  RECT whole{};
  user.Then("a look at it", [&] {
    HWND wnd = PresentedMenuWindow(m.menu.m_hMenu);
    GetWindowRect(wnd, &whole);
    EXPECT_EQ(whole.left, frame.at.x);  // at the click, left and top aligned
    EXPECT_EQ(whole.top, frame.at.y);
    Screenshot(RECT{whole.left - 20, whole.top - 20, whole.right + 140, whole.bottom + 20}, "menu-open.png");
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // Texts: the GBK item, the accelerator right of the checked item, the check mark in its column.
    RECT save = Row(kRowSaveAs), checked = Row(kRowChecked), grey = Row(kRowGrey);
    // Texts start about 22 pixels in, right of the check mark's column; three pixels at top and
    // bottom are left out to keep clear of the rows' edges.
    EXPECT_GT(CountUnlike(RECT{save.left + 22, save.top + 3, save.left + 110, save.bottom - 3}, menu), 40);
    EXPECT_GT(
        CountUnlike(RECT{checked.right - 80, checked.top + 3, checked.right - 18, checked.bottom - 3}, menu),
        20)
        << "the accelerator text";
    EXPECT_GT(
        CountUnlike(RECT{checked.left + 4, checked.top + 3, checked.left + 20, checked.bottom - 3}, menu), 10)
        << "the check mark";
    // The same 16 pixels wide strip as in the check above, in a row without a mark. That it is
    // blank also makes it the place to read a row's background colour further down.
    EXPECT_EQ(CountUnlike(RECT{save.left + 4, save.top + 3, save.left + 20, save.bottom - 3}, menu), 0)
        << "no check mark on an unchecked item";
    // The grey item's text is grey: drawn, and nothing as dark as the other texts.
    RECT greyText{grey.left + 22, grey.top + 3, grey.left + 80, grey.bottom - 3};
    EXPECT_GT(CountUnlike(greyText, menu), 10);
    int darkInGrey = 0, darkInSave = 0;
    // Both grabs are 80 - 22 = 58 pixels wide and the loop takes its height from the grey one, so
    // this relies on the two text rows being equally high.
    XImage* g = Grab(greyText);
    XImage* s = Grab(RECT{save.left + 22, save.top + 3, save.left + 80, save.bottom - 3});
    for (int y = 0; g && s && y < greyText.bottom - greyText.top; ++y)
      for (int x = 0; x < greyText.right - greyText.left; ++x) {
        // Green alone serves as brightness, since black and grey text have about equal channels.
        darkInGrey += GetGValue(PixelOf(g, x, y)) < 60;
        darkInSave += GetGValue(PixelOf(s, x, y)) < 60;
      }
    if (g) XDestroyImage(g);
    if (s) XDestroyImage(s);
    EXPECT_EQ(darkInGrey, 0) << "the grey item is drawn grey";
    EXPECT_GT(darkInSave, 20) << "the other items in the menu's text colour";
    // The owner drew its item, at the size it asked for.
    RECT od = Row(kRowOwnerDrawn);
    // The height is exactly what WM_MEASUREITEM answered. The width is only a lower limit, as the
    // widest item sets the width of the whole menu.
    EXPECT_EQ(od.bottom - od.top, 26);
    EXPECT_GE(od.right - od.left, 120);
    EXPECT_EQ(ShownAt(Centre(od)), kOwnerColour);
    // The sub-menu's arrow at the right of its row.
    RECT more = Row(kRowMore);
    EXPECT_GT(CountUnlike(RECT{more.right - 18, more.top + 3, more.right - 2, more.bottom - 3}, menu), 6);
  });
  // The highlight follows the pointer.
  user.Then("the pointer over an item", [&] { MoveTo(Centre(Row(kRowSaveAs))); });
  // Asks for the owner's message and the pixel, since the message alone does not show that the
  // highlight was painted. The point 8 right and 4 down lies in the empty check column, clear of
  // the text.
  user.Wait("the item under it highlighted", [&] {
    RECT save = Row(kRowSaveAs);
    return frame.SawSelect(kSaveAs) &&
           ShownAt(POINT{save.left + 8, save.top + 4}) == GetSysColor(COLOR_HIGHLIGHT);
  });
  user.Then("a look at the highlight", [&] {
    Screenshot(RECT{whole.left - 20, whole.top - 20, whole.right + 140, whole.bottom + 20},
               "menu-highlight.png");
    MoveTo(POINT{whole.right + 60, whole.bottom + 10});  // away again: the highlight goes
  });
  user.Wait("no highlight", [&] {
    RECT save = Row(kRowSaveAs);
    return ShownAt(POINT{save.left + 8, save.top + 4}) == GetSysColor(COLOR_MENU);
  });
  // Keys: Up from nothing wraps to the last item, Down from there to the first; Down twice skips
  // the grey item and the separator; Right opens the sub-menu at its first item; Down, Enter.
  user.Then("Up", [&] {
    // Hovering has already recorded a selection of kSaveAs. Without the clear, the next wait would
    // hold at once, before the key Up had done anything.
    frame.seen.clear();
    Key(XK_Up);
  });
  user.Wait(
      "the last item highlighted", [&] { return frame.SawSelect(kSaveAs); }, [] { Key(XK_Down); });
  // Read from the screen, as the selected colour can only come from the owner's drawing with
  // ODS_SELECTED. The two Downs then go from row 0 to row 1 and over rows 2 and 3 to row 4.
  user.Wait(
      "the owner-drawn item highlighted",
      [&] { return ShownAt(Centre(Row(kRowOwnerDrawn))) == kOwnerSelected; },
      [] {
        Key(XK_Down);
        Key(XK_Down);
      });
  // kRowMore and not an id: an item with a sub-menu is reported by its position.
  user.Wait(
      "the sub-menu's item highlighted", [&] { return frame.SawSelect(kRowMore); }, [] { Key(XK_Right); });
  user.Wait(
      "the sub-menu shows", [&] { return PresentedMenuWindow(m.sub.m_hMenu) != nullptr; },
      [&] {
        RECT more = Row(kRowMore), first = SubRow(0);
        // The sub-menu may overlap its parent's edge by up to 8 pixels.
        EXPECT_GE(first.left, more.right - 8) << "beside its item";
        EXPECT_NEAR(first.top, more.top, 4);
        EXPECT_TRUE(frame.SawSelect(kSubOne)) << "its first item highlighted";
        Screenshot(RECT{whole.left - 20, whole.top - 20, whole.right + 200, whole.bottom + 20},
                   "menu-submenu.png");
        Key(XK_Down);
      });
  user.Wait(
      "its second item highlighted", [&] { return frame.SawSelect(kSubTwo); }, [] { Key(XK_Return); });
  // The steps above are only queued so far; nothing has been clicked yet, so this drops just what
  // came while the frame was set up.
  frame.Reset();
  user.Run([&] { return frame.tracked; });

  EXPECT_EQ(frame.result, (BOOL)kSubTwo);
  EXPECT_EQ(frame.Count(WM_COMMAND), 0) << "TPM_RETURNCMD: the id comes back, no command";
  EXPECT_FALSE(MenuOpen());
  EXPECT_EQ(GetCapture(), nullptr);
  // What the owner heard, in order (the record starts again at the key Up).
  std::vector<UINT> order = frame.Order({WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP});
  // Only the sub-menu's WM_INITMENUPOPUP is here, as the main menu's came before the record was
  // cleared. Both menus close after that, which makes two WM_UNINITMENUPOPUP before the loop ends.
  EXPECT_EQ(order,
            (std::vector<UINT>{WM_INITMENUPOPUP, WM_UNINITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP}));
  for (const MSG& msg : frame.seen)
    if (msg.message == WM_INITMENUPOPUP) {
      EXPECT_EQ((HMENU)msg.wParam, m.sub.m_hMenu);
      EXPECT_EQ(LOWORD(msg.lParam), (WORD)kRowMore);
    }
  bool drawnSelected = false;
  // `drawn` was not cleared at the key Up, so it holds the owner's drawing from the first opening
  // on.
  for (const DRAWITEMSTRUCT& d : frame.drawn) {
    EXPECT_EQ(d.CtlType, (UINT)ODT_MENU);
    EXPECT_EQ(d.itemID, kOwnerDrawn);
    EXPECT_EQ(d.itemData, kOwnerValue);
    // For a menu item hwndItem carries the menu's handle, not a window's.
    EXPECT_EQ(d.hwndItem, (HWND)m.menu.m_hMenu);
    drawnSelected |= (d.itemState & ODS_SELECTED) != 0;
  }
  EXPECT_TRUE(drawnSelected);
  // The selection of a sub-menu's item names the menu it is in, and the menu's end comes last.
  const MSG* close = nullptr;
  for (const MSG& msg : frame.seen) {
    if (msg.message != WM_MENUSELECT) continue;
    if (LOWORD(msg.wParam) == kSubTwo) {
      EXPECT_EQ((HMENU)msg.lParam, m.sub.m_hMenu);
    }
    if (LOWORD(msg.wParam) == kRowMore && HIWORD(msg.wParam) != 0xFFFF) {
      EXPECT_TRUE(HIWORD(msg.wParam) & MF_POPUP);
      EXPECT_EQ((HMENU)msg.lParam, m.menu.m_hMenu);
    }
    // Left pointing at the last WM_MENUSELECT. It points into frame.seen, so no messages may be
    // dispatched while it is in use, as the vector could grow and move.
    close = &msg;
  }
  ASSERT_TRUE(close);
  EXPECT_EQ(HIWORD(close->wParam), 0xFFFF);
  EXPECT_EQ(close->lParam, 0);
  std::vector<ui::test::ShownMenu> shown = ui::test::ShownMenus();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().choice, kSubTwo);
  // The six rows of the main menu, separator included; the two items of the sub-menu are not
  // counted among them.
  EXPECT_EQ(shown.back().items.size(), 6u);
}

TEST_F(MenuOnX11Test, OpeningTellsTheOwnerAndMeasuresItsItem) {
  // A bitmap item shows its picture.
  std::vector<DWORD> red(20 * 12, 0x00E00000);
  HBITMAP picture = CreateBitmap(20, 12, 1, 32, red.data());
  // Becomes position 6, after the six rows of TestMenu. The menu gets only the handle, so the
  // bitmap must exist for as long as the menu shows.
  m.menu.AppendMenu(MF_BITMAP, 206, (LPCTSTR)picture);
  User user;
  OpenByRightClick(user);
  user.Then("a look at the picture", [&] {
    RECT r = Row(6);
    // 22 pixels to where the item's content starts, then half of the picture's 20.
    EXPECT_EQ(ShownAt(POINT{r.left + 22 + 10, (r.top + r.bottom) / 2}), RGB(0xE0, 0, 0));
    Key(XK_Escape);
  });
  user.Run([&] { return frame.tracked; });
  EXPECT_EQ(frame.result, 0);
  std::vector<UINT> order = frame.Order(
      {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM, WM_UNINITMENUPOPUP, WM_EXITMENULOOP});
  // Guards the fixed indexes below. Only the first three and last two messages are tied to a
  // place; the number of WM_DRAWITEM in the middle is left open.
  ASSERT_GE(order.size(), 6u);
  EXPECT_EQ(order[0], (UINT)WM_ENTERMENULOOP);
  EXPECT_EQ(order[1], (UINT)WM_INITMENUPOPUP);
  EXPECT_EQ(order[2], (UINT)WM_MEASUREITEM) << "measured after the owner updated the menu";
  EXPECT_EQ(order[order.size() - 2], (UINT)WM_UNINITMENUPOPUP);
  EXPECT_EQ(order.back(), (UINT)WM_EXITMENULOOP);
  ASSERT_EQ(frame.measured.size(), 1u);
  EXPECT_EQ(frame.measured[0].CtlType, (UINT)ODT_MENU);
  EXPECT_EQ(frame.measured[0].itemID, kOwnerDrawn);
  EXPECT_EQ(frame.measured[0].itemData, kOwnerValue);
  DeleteObject(picture);
  for (const MSG& msg : frame.seen) {
    if (msg.message == WM_ENTERMENULOOP || msg.message == WM_EXITMENULOOP) {
      // TRUE says that the loop belongs to a popup opened by TrackPopupMenu and not to a menu bar.
      EXPECT_EQ(msg.wParam, (WPARAM)TRUE);
    }
    if (msg.message == WM_INITMENUPOPUP) {
      EXPECT_EQ((HMENU)msg.wParam, m.menu.m_hMenu);
    }
  }
}

// One way of answering an open menu, and what the program then sees.
struct Answer {
  const char* name;
  UINT flags;
  bool onPress;  // the menu opens on the press of the right button (the user's steps press it)
  // Queues steps on the User and returns; nothing happens on the screen until Run.
  std::function<void(User&, MenuOnX11Test&)> steps;
  // With TPM_RETURNCMD this is the chosen id, or 0 for none, and no WM_COMMAND comes. Without it,
  // it is just TRUE for success and the id travels by message: the first case returns TRUE and
  // posts 202.
  BOOL returned;
  UINT command;  // the WM_COMMAND posted to the owner, 0 for none
};

TEST_F(MenuOnX11Test, ClicksKeysAndMnemonicsChooseOrDismiss) {
  const Answer answers[] = {
      {"a click on an item posts its command", TPM_RIGHTBUTTON, false,
       [](User& u, MenuOnX11Test& t) { u.Then("click", [&t] { ClickAt(Centre(t.Row(kRowChecked))); }); },
       TRUE, kChecked},
      {"a click on the grey item chooses nothing; Escape closes", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         u.Then("click the grey item", [&t] { ClickAt(Centre(t.Row(kRowGrey))); });
         t.Pause(u, "the menu still open", [&t] { return t.MenuOpen(); });
         u.Then("Escape", [] { Key(XK_Escape); });
       },
       0, 0},
      {"a click outside dismisses it and is not passed on", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         u.Then("click outside", [&t] {
           // Drops what came before, so that the count of WM_LBUTTONDOWN checked after the run
           // covers this click alone.
           t.frame.seen.clear();
           ClickAt(t.InFrame(40, 300));
         });
       },
       0, 0},
      {"Enter on nothing does nothing, a mnemonic letter chooses", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test&) {
         u.Then("Enter, c", [] {
           // If Enter closed the menu here, the letter after it would find no menu and the result
           // would not be kChecked.
           Key(XK_Return);
           Key(XK_c);
         });
       },
       kChecked, 0},
      {"a mnemonic opens the sub-menu, another chooses in it", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         u.Then("m", [] { Key(XK_m); });
         // The second letter must wait until the sub-menu shows, since a key sent earlier would be
         // looked up in the main menu.
         t.WaitShown(u, t.m.sub.m_hMenu);
         u.Then("t", [] { Key(XK_t); });
       },
       kSubTwo, 0},
      {"Escape and Left close only the sub-menu, Escape then the menu", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         u.Then("m", [] { Key(XK_m); });
         t.WaitShown(u, t.m.sub.m_hMenu);
         u.Then("Escape", [] { Key(XK_Escape); });
         // The highlight stays on the parent's item when the sub-menu closes, which is why Right
         // can open it again.
         u.Wait(
             "the sub-menu went, the menu stays",
             [&t] { return !ItemShows(t.m.sub.m_hMenu, 0) && t.MenuOpen(); }, [] { Key(XK_Right); });
         t.WaitShown(u, t.m.sub.m_hMenu);
         u.Then("Left", [] { Key(XK_Left); });
         u.Wait(
             "the sub-menu went", [&t] { return !ItemShows(t.m.sub.m_hMenu, 0) && t.MenuOpen(); },
             [] { Key(XK_Escape); });
       },
       0, 0},
      {"hovering opens the sub-menu, a click chooses in it", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         u.Then("the pointer over the sub-menu's item", [&t] { MoveTo(Centre(t.Row(kRowMore))); });
         t.WaitShown(u, t.m.sub.m_hMenu);
         u.Then("click in it", [&t] { ClickAt(Centre(t.SubRow(0))); });
       },
       kSubOne, 0},
      {"press, drag onto an item, release", TPM_RETURNCMD | TPM_RIGHTBUTTON, true,
       [](User& u, MenuOnX11Test& t) {
         u.Then("press the right button", [&t] {
           MoveTo(t.InFrame(150, 60));
           // Only pressed here: the button stays down through the drag, and the release over the
           // highlighted item makes the choice.
           Button(3, true);
         });
         t.WaitShown(u, t.m.menu.m_hMenu);
         u.Then("drag", [&t] { MoveTo(Centre(t.Row(kRowSaveAs))); });
         u.Wait(
             "the item highlighted", [&t] { return t.frame.SawSelect(kSaveAs); }, [] { Button(3, false); });
       },
       kSaveAs, 0},
      {"the release of the opening press leaves it open, over an item too",
       TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_CENTERALIGN | TPM_VCENTERALIGN, true,
       [](User& u, MenuOnX11Test& t) {
         u.Then("press the right button", [&t] {
           // Centred on the pointer, the menu has its third row beneath it. Were that row still
           // grey, the release could not choose it anyway and the case would prove nothing; the
           // loop below greys it again.
           t.m.menu.EnableMenuItem(kGrey, MF_ENABLED);  // the item in the middle, under the pointer
           MoveTo(t.InFrame(150, 200));
           Button(3, true);
         });
         t.WaitShown(u, t.m.menu.m_hMenu);
         u.Then("release it", [&t] {
           POINT p = t.InFrame(150, 200);
           RECT r = t.Row(kRowGrey);
           // Checks the case's own premise, since the menu staying open means little unless the
           // release really falls on an item.
           EXPECT_TRUE(PtInRect(&r, p)) << "the press is over an item";
           Button(3, false);
         });
         t.Pause(u, "the menu still open", [&t] { return t.MenuOpen(); });
         u.Then("click the owner-drawn item", [&t] { ClickAt(Centre(t.Row(kRowOwnerDrawn))); });
       },
       kOwnerDrawn, 0},
      {"without TPM_RIGHTBUTTON the right button does not choose", TPM_RETURNCMD, false,
       [](User& u, MenuOnX11Test& t) {
         // The item is enabled, so only the missing flag can keep the right button from choosing
         // it. The left click afterwards shows that the menu still works.
         u.Then("right click an item", [&t] { ClickAt(Centre(t.Row(kRowChecked)), 3); });
         t.Pause(u, "the menu still open", [&t] { return t.MenuOpen(); });
         u.Then("click it", [&t] { ClickAt(Centre(t.Row(kRowChecked))); });
       },
       kChecked, 0},
      {"TPM_NONOTIFY: a click posts nothing", TPM_NONOTIFY, false,
       [](User& u, MenuOnX11Test& t) { u.Then("click", [&t] { ClickAt(Centre(t.Row(kRowSaveAs))); }); }, TRUE,
       0},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    frame.Reset();
    frame.flags = a.flags;
    frame.onPress = a.onPress;
    User user;
    // When the menu opens on the press, the case's own steps press the button, so no click is
    // queued for it here.
    if (!a.onPress) OpenByRightClick(user);
    a.steps(user, *this);
    user.Run([&] { return frame.tracked && !MenuOpen(); });
    EXPECT_EQ(frame.result, a.returned);
    // The command is posted, not sent, so it may still be in the queue when TrackPopupMenu
    // returns. The wait also gives an unwanted command time to show up.
    PumpUntil([] { return false; }, 100);  // a posted command arrives
    UINT command = 0;
    for (const MSG& msg : frame.seen)
      if (msg.message == WM_COMMAND) command = LOWORD(msg.wParam);
    EXPECT_EQ(command, a.command);
    // The case is picked by the word "outside" in its name; renaming it would silently drop this
    // check.
    if (std::string(a.name).find("outside") != std::string::npos) {
      EXPECT_EQ(frame.Count(WM_LBUTTONDOWN), 0) << "the dismissing click reached the window under it";
    }
    EXPECT_EQ(GetCapture(), nullptr);
    m.menu.EnableMenuItem(kGrey, MF_GRAYED);
    ui::test::ResetInput();
  }
}

// What ends an open menu from the program's side.
struct Ending {
  const char* name;
  std::function<void(HWND owner)> end;
  // Whether the ending itself destroys the owner; if not, the window must still exist afterwards.
  bool ownerGoes;
};

TEST_F(MenuOnX11Test, OwnerDestroyedEndMenuAndCancelModeDismissIt) {
  const Ending endings[] = {
      {"the owner destroyed", [](HWND owner) { DestroyWindow(owner); }, true},
      {"EndMenu", [](HWND) { EndMenu(); }, false},
      {"WM_CANCELMODE to the owner", [](HWND owner) { SendMessage(owner, WM_CANCELMODE, 0, 0); }, false},
  };
  for (const Ending& e : endings) {
    for (bool child : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (child ? " (a child window)" : " (a top-level window)"));
      // The owner is a window of its own: a top-level one takes its menu windows with it.
      LPCTSTR cls = AfxRegisterWndClass(0);
      HWND owner = child ? CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, frame.m_hWnd,
                                          nullptr, nullptr, nullptr)
                         : CreateWindowEx(0, cls, "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 720, 80, 200,
                                          100, nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(owner);
      // Steps write to these by reference. They are local to one pass, which works because Run
      // returns only after the menu has ended or time is up.
      bool ended = false;
      BOOL result = -1;
      User user;
      user.Then("the menu opens", [&] {
        POINT p = InFrame(200, 100);
        // Called from inside a step, so Tick is still on the stack while the menu's loop runs and
        // dispatches the following steps.
        result = ::TrackPopupMenu(m.menu.m_hMenu, TPM_RETURNCMD, p.x, p.y, 0, owner, nullptr);
        ended = true;
      });
      WaitShown(user, m.menu.m_hMenu);
      user.Then("the pointer over an item", [&] { MoveTo(Centre(Row(kRowSaveAs))); });
      user.Wait(
          "it is highlighted",
          [&] {
            RECT save = Row(kRowSaveAs);
            return ShownAt(POINT{save.left + 8, save.top + 4}) == GetSysColor(COLOR_HIGHLIGHT);
          },
          [&] {
            // While it is open the menu holds the pointer: no other program can take it.
            EXPECT_EQ(XGrabPointer(Peer(), DefaultRootWindow(Peer()), False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime),
                      AlreadyGrabbed);
            e.end(owner);
          });
      user.Run([&] { return ended; });
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(MenuOpen());
      EXPECT_EQ(GetCapture(), nullptr);
      EXPECT_EQ(IsWindow(owner) != FALSE, !e.ownerGoes);
      // The pointer is free again: another client can grab it.
      PumpUntil([] { return false; }, 100);
      EXPECT_EQ(XGrabPointer(Peer(), DefaultRootWindow(Peer()), False, ButtonPressMask, GrabModeAsync,
                             GrabModeAsync, None, None, CurrentTime),
                GrabSuccess);
      // The test has just taken the grab itself; unless it lets go, the next pass's menu could not
      // get the pointer.
      XUngrabPointer(Peer(), CurrentTime);
      XFlush(Peer());
      // In the first ending the owner has already gone.
      if (IsWindow(owner)) DestroyWindow(owner);
      // The menu survives its owner and opens again.
      ui::test::ResetInput();
    }
  }
}

struct Placement {
  const char* name;
  POINT pt;  // screen
  UINT flags;
  // Gets the menu's rectangle, the point asked for and the work area, and is called while the menu
  // is open.
  std::function<void(const RECT& menu, POINT pt, const RECT& work)> check;
};

TEST_F(MenuOnX11Test, AlignmentFlagsPlaceItAndTheMonitorKeepsIt) {
  MONITORINFO mi{};
  // GetMonitorInfo fails unless cbSize is set first.
  mi.cbSize = sizeof mi;
  GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT work = mi.rcWork;
  const Placement placements[] = {
      {"right and bottom aligned", POINT{640, 500}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN,
       [](const RECT& r, POINT pt, const RECT&) {
         EXPECT_EQ(r.right, pt.x);
         EXPECT_EQ(r.bottom, pt.y);
       }},
      {"centred", POINT{640, 500}, TPM_CENTERALIGN | TPM_VCENTERALIGN,
       [](const RECT& r, POINT pt, const RECT&) {
         // Halving an odd sum loses half a pixel: a menu from 564 to 715 has its centre at 639 for
         // a point at 640.
         EXPECT_NEAR((r.left + r.right) / 2, pt.x, 1);
         EXPECT_NEAR((r.top + r.bottom) / 2, pt.y, 1);
       }},
      {"at the bottom-right corner it opens up and left of the point", POINT{work.right - 5, work.bottom - 5},
       0,
       [](const RECT& r, POINT pt, const RECT& w) {
         EXPECT_EQ(r.right, pt.x);
         EXPECT_EQ(r.bottom, pt.y);
         EXPECT_GE(r.left, w.left);
       }},
      {"right-aligned at the left edge it stays on the screen", POINT{work.left + 3, 300}, TPM_RIGHTALIGN,
       [](const RECT& r, POINT, const RECT& w) { EXPECT_EQ(r.left, w.left); }},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.name);
    bool ended = false;
    User user;
    user.Then("the menu opens", [&] {
      ::TrackPopupMenu(m.menu.m_hMenu, p.flags | TPM_RETURNCMD, p.pt.x, p.pt.y, 0, frame.m_hWnd, nullptr);
      ended = true;
    });
    WaitShown(user, m.menu.m_hMenu);
    user.Then("where is it", [&] {
      CRect r;
      GetWindowRect(PresentedMenuWindow(m.menu.m_hMenu), &r);
      p.check(r, p.pt, work);
      // The right and bottom edges are exclusive, so they may equal those of the work area.
      EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right &&
                  r.bottom <= work.bottom);
      Key(XK_Escape);
    });
    user.Run([&] { return ended; });
  }
  // A sub-menu that has no room on the right opens on the left.
  bool ended = false;
  User user;
  user.Then("the menu opens at the right edge", [&] {
    ::TrackPopupMenu(m.menu.m_hMenu, TPM_RIGHTALIGN | TPM_RETURNCMD, work.right - 2, 200, 0, frame.m_hWnd,
                     nullptr);
    ended = true;
  });
  WaitShown(user, m.menu.m_hMenu);
  user.Then("m", [] { Key(XK_m); });
  WaitShown(user, m.sub.m_hMenu);
  user.Then("where is it", [&] {
    // The sub-menu's right edge must not lie past its parent's left edge by more than 8 pixels,
    // the overlap also allowed when it opens on the right.
    EXPECT_LT(SubRow(0).right, Row(kRowMore).left + 8);
    // The first Escape closes only the sub-menu, the second the main menu.
    Key(XK_Escape);
    Key(XK_Escape);
  });
  user.Run([&] { return ended; });
}

TEST_F(MenuOnX11Test, MenuBarUnderTheCaptionOpensByClickAltF10AndMnemonics) {
  CMenu bar, file, edit;
  bar.CreateMenu();
  file.CreatePopupMenu();
  edit.CreatePopupMenu();
  file.AppendMenu(MF_STRING, 401, "&Open");
  file.AppendMenu(MF_STRING, 402, "另存报告(&A)");
  edit.AppendMenu(MF_STRING, 411, "&Copy");
  edit.AppendMenu(MF_STRING, 412, "&Paste");
  // Detach hands the popup over to the bar, which destroys it; its handle is fetched back below
  // with GetSubMenu. `edit` stays attached for use in the cases and is detached at the end.
  bar.AppendMenu(MF_POPUP, (UINT_PTR)file.Detach(), "&File");
  bar.AppendMenu(MF_POPUP, (UINT_PTR)edit.m_hMenu, "&Edit");
  bar.AppendMenu(MF_STRING, 421, "&Help");
  HMENU fileMenu = GetSubMenu(bar.m_hMenu, 0);
  CRect before, after;
  frame.GetClientRect(&before);
  ASSERT_TRUE(SetMenu(frame.m_hWnd, bar.m_hMenu));
  EXPECT_EQ(GetMenu(frame.m_hWnd), bar.m_hMenu);
  frame.GetClientRect(&after);
  EXPECT_EQ(after.Height(), before.Height() - GetSystemMetrics(SM_CYMENU)) << "the bar takes its room";
  // Keeps the frame from opening the tests' popup on a right click.
  frame.menu = nullptr;

  // The bar shows its items under the caption.
  RECT fileItem = ItemRect(bar.m_hMenu, 0, frame.m_hWnd), editItem = ItemRect(bar.m_hMenu, 1, frame.m_hWnd);
  POINT client{0, 0};
  ClientToScreen(frame.m_hWnd, &client);
  // The bar lies outside the client area, right above it, so an item's bottom is the client area's
  // top.
  EXPECT_EQ(fileItem.bottom, client.y);
  EXPECT_GT(editItem.left, fileItem.left);
  // Waits until the bar's text is on the server, as the screenshot and the cases read the screen.
  ASSERT_TRUE(PumpUntil([&] { return CountUnlike(fileItem, GetSysColor(COLOR_MENUBAR)) > 20; }));
  CRect wr;
  frame.GetWindowRect(&wr);
  Screenshot(RECT{wr.left, wr.top, wr.right, wr.top + 90}, "menu-bar.png");

  struct BarCase {
    const char* name;
    std::function<void(User&)> steps;
    UINT command;
  };
  const BarCase cases[] = {
      {"a click opens the popup under its item, Right the next one, Enter chooses",
       [&](User& u) {
         u.Then("click File", [&] { ClickAt(Centre(fileItem)); });
         WaitShown(u, fileMenu);
         u.Then("look", [&] {
           RECT first = ItemRect(fileMenu, 0);
           EXPECT_GE(first.top, fileItem.bottom);
           EXPECT_NEAR(first.left, fileItem.left, 4);
           // A corner of the item, clear of its text, so it shows the pure highlight colour.
           RECT lit{fileItem.left + 2, fileItem.top + 2, fileItem.left + 5, fileItem.top + 5};
           EXPECT_EQ(ShownAt(POINT{lit.left, lit.top}), GetSysColor(COLOR_HIGHLIGHT)) << "File highlighted";
           CRect w;
           frame.GetWindowRect(&w);
           Screenshot(RECT{w.left, w.top, w.right, w.top + 160}, "menu-bar-open.png");
           Key(XK_Right);
         });
         WaitShown(u, edit.m_hMenu);
         u.Then("Down, Enter", [] {
           // Right opened Edit with its first item, 411, highlighted, so one Down and Enter give
           // 412.
           Key(XK_Down);
           Key(XK_Return);
         });
       },
       412},
      {"Alt alone highlights the bar, Down opens, a letter chooses",
       [&](User& u) {
         u.Then("Alt", [] { Key(XK_Alt_L); });
         u.Wait(
             "File highlighted",
             [&] {
               return ShownAt(POINT{fileItem.left + 2, fileItem.top + 2}) == GetSysColor(COLOR_HIGHLIGHT);
             },
             [] { Key(XK_Down); });
         WaitShown(u, fileMenu);
         u.Then("o", [] { Key(XK_o); });
       },
       401},
      {"Alt with a letter opens that popup, Escape twice leaves",
       [&](User& u) {
         u.Then("Alt+E", [] { AltKey(XK_e); });
         WaitShown(u, edit.m_hMenu);
         // Closes the popup only; the bar stays active and needs the second Escape, sent once the
         // popup is seen to be gone.
         u.Then("Escape", [] { Key(XK_Escape); });
         u.Wait(
             "the popup closed, the bar still highlighted",
             [&] {
               return !ItemShows(edit.m_hMenu, 0) &&
                      ShownAt(POINT{editItem.left + 2, editItem.top + 2}) == GetSysColor(COLOR_HIGHLIGHT);
             },
             [] { Key(XK_Escape); });
       },
       0},
      {"F10, Right twice and Enter choose a command of the bar itself",
       [&](User& u) {
         u.Then("F10", [] { Key(XK_F10); });
         u.Wait(
             "File highlighted",
             [&] {
               return ShownAt(POINT{fileItem.left + 2, fileItem.top + 2}) == GetSysColor(COLOR_HIGHLIGHT);
             },
             [] {
               // From File, position 0, two steps lead to position 2, which has no popup, so Enter
               // sends its command 421 straight away.
               Key(XK_Right);
               Key(XK_Right);
               Key(XK_Return);
             });
       },
       421},
      {"a click on the open item closes the menu",
       [&](User& u) {
         u.Then("click File", [&] { ClickAt(Centre(fileItem)); });
         WaitShown(u, fileMenu);
         u.Then("click File again", [&] { ClickAt(Centre(fileItem)); });
       },
       0},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame.Reset();
    User user;
    c.steps(user);
    bool loopRan = false;
    user.Run([&] {
      // "No popup shows" is also true before one opens and while only the bar is highlighted.
      // Seeing WM_EXITMENULOOP is what proves that the menu has run and ended.
      loopRan = loopRan || frame.Count(WM_EXITMENULOOP) > 0;
      return loopRan && !ItemShows(fileMenu, 0) && !ItemShows(edit.m_hMenu, 0);
    });
    PumpUntil([] { return false; }, 100);
    UINT command = 0;
    for (const MSG& msg : frame.seen)
      if (msg.message == WM_COMMAND) command = LOWORD(msg.wParam);
    EXPECT_EQ(command, c.command);
    std::vector<UINT> order = frame.Order({WM_ENTERMENULOOP, WM_INITMENU, WM_EXITMENULOOP});
    // Exactly one of each, also in the case that moves from File to Edit: changing popups stays
    // within one menu loop.
    EXPECT_EQ(order, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_EXITMENULOOP}));
    for (const MSG& msg : frame.seen)
      if (msg.message == WM_INITMENU) {
        EXPECT_EQ((HMENU)msg.wParam, bar.m_hMenu);
      }
    EXPECT_EQ(GetCapture(), nullptr);
    ui::test::ResetInput();
  }
  // The bar owns this popup, so the wrapper must let go of it before both are destructed. The bar
  // is then taken off the frame before its own menu is destroyed.
  edit.Detach();
  SetMenu(frame.m_hWnd, nullptr);
}

// The system menu is the window's own: made once, none for a child, destroyed and given up by
// revert. The caption's icon and Alt+Space open it, and the choice comes back as WM_SYSCOMMAND.
TEST_F(MenuOnX11Test, SystemMenuOpensFromTheCaptionIconAndByAltSpace) {
  EXPECT_EQ(GetSystemMenu(frame.m_hWnd, TRUE), nullptr);
  HMENU sys = GetSystemMenu(frame.m_hWnd, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(frame.m_hWnd, FALSE), sys);
  ASSERT_NE(frame.GetSystemMenu(FALSE), nullptr);
  EXPECT_EQ(frame.GetSystemMenu(FALSE)->m_hMenu, sys);
  // The low four bits of a WM_SYSCOMMAND value are the system's own, and its commands start at
  // 0xF000. An item's id should therefore be a multiple of 16 below that, as 0x10 and 0x20 are.
  const UINT kAbout = 0x10, kTabOrder = 0x20;
  // The menu was empty, so the separator is position 0 and the two commands are 1 and 2.
  AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sys, MF_STRING, kAbout, "关于(&A)...");
  AppendMenu(sys, MF_STRING, kTabOrder, "&Tab order");
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &frame, 7));
  EXPECT_EQ(GetSystemMenu(child.m_hWnd, FALSE), nullptr);
  frame.menu = nullptr;

  // Without an icon the caption has no place that opens the menu.
  CRect wr;
  frame.GetWindowRect(&wr);
  // Asks the frame what lies at each point of the 40 by 40 pixels at its top left corner, row by
  // row, and takes the first that answers HTSYSMENU; x is -1 when none does.
  auto iconPoint = [&]() -> POINT {
    for (int y = wr.top; y < wr.top + 40; ++y)
      for (int x = wr.left; x < wr.left + 40; ++x)
        if (frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTSYSMENU) return POINT{x, y};
    return POINT{-1, -1};
  };
  EXPECT_EQ(iconPoint().x, -1);
  std::vector<DWORD> pixels(16 * 16, 0x00C00000);
  HBITMAP bits = CreateBitmap(16, 16, 1, 32, pixels.data());
  ICONINFO info{TRUE, 0, 0, nullptr, bits};
  HICON icon = CreateIconIndirect(&info);
  // The icon has its own copy of the picture, so the bitmap can go at once.
  DeleteObject(bits);
  frame.SetIcon(icon, FALSE);
  POINT at = iconPoint();
  ASSERT_NE(at.x, -1) << "the icon is where a click opens the system menu";

  struct SysCase {
    const char* name;
    std::function<void(User&)> steps;
    UINT command;
  };
  const SysCase cases[] = {
      {"a click on the icon opens it under the caption, a click chooses",
       [&](User& u) {
         u.Then("click the icon", [&] { ClickAt(at); });
         WaitShown(u, sys);
         u.Then("look and click the second item", [&] {
           RECT about = ItemRect(sys, 1);
           POINT top{0, 0};
           ClientToScreen(frame.m_hWnd, &top);
           EXPECT_NEAR(ItemRect(sys, 0).top, top.y, 4) << "the menu opens at the caption's foot";
           EXPECT_NEAR(about.left, wr.left, 8);
           Screenshot(RECT{wr.left, wr.top, wr.left + 300, wr.top + 120}, "system-menu.png");
           ClickAt(Centre(about));
         });
       },
       kAbout},
      {"Alt+Space opens it and a mnemonic chooses",
       [&](User& u) {
         u.Then("Alt+Space", [] { AltKey(XK_space); });
         WaitShown(u, sys);
         u.Then("t", [] { Key(XK_t); });
       },
       kTabOrder},
      {"Escape leaves it with no command",
       [&](User& u) {
         u.Then("Alt+Space", [] { AltKey(XK_space); });
         WaitShown(u, sys);
         u.Then("Escape", [] { Key(XK_Escape); });
       },
       0},
  };
  for (const SysCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame.Reset();
    User user;
    c.steps(user);
    // The item's position here is 1, the first command; the message count shows that the loop was
    // entered and left, since the menu is hidden before it opens too.
    user.Run([&] { return frame.Count(WM_EXITMENULOOP) > 0 && !ItemShows(sys, 1); });
    PumpUntil([] { return false; }, 100);
    UINT command = 0;
    // Masks the low four bits and leaves out the system's own commands from 0xF000 up, such as the
    // SC_KEYMENU that Alt+Space can cause, so only an id added above is taken for the choice.
    for (const MSG& msg : frame.seen)
      if (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) < 0xF000) command = (UINT)msg.wParam;
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(frame.Count(WM_COMMAND), 0) << "the choice is a system command only";
    ui::test::ResetInput();
  }

  EXPECT_EQ(GetSystemMenu(frame.m_hWnd, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys)) << "revert destroys the menu";
  HMENU fresh = GetSystemMenu(frame.m_hWnd, FALSE);
  ASSERT_NE(fresh, nullptr);
  // A new menu without the separator and the two items added above: revert gives up the changes
  // with the old menu.
  EXPECT_EQ(GetMenuItemCount(fresh), 0);
  frame.DestroyWindow();
  EXPECT_FALSE(IsMenu(fresh)) << "the window takes its system menu with it";
  // The window only uses the icon and does not own it, so it is destroyed here, after the window
  // has gone.
  DestroyIcon(icon);
}

}  // namespace
