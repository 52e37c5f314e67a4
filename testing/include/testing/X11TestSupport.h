// What the tests on the test's own X server share: the server and the test's "user" connection
// (started once per test program), bounded pumps, XTest input and reading pictures back. Header
// only, for tests that link the window layer, SuiteTestingX11 and Xlib with XTest; it comes after
// the window layer's headers (Xlib's names would clash with theirs).
#pragma once

#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <testing/XvfbServer.h>

namespace x11test {

inline suitetest::XvfbServer*& Server() {
  static suitetest::XvfbServer* server = nullptr;
  return server;
}
// The test's own connection: it plays the user (XTest) and reads the screen.
inline Display*& Peer() {
  static Display* peer = nullptr;
  return peer;
}

// One Xvfb for a test program's suite; the windows of the test show there.
class X11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server() = new suitetest::XvfbServer;
    if (!Server()->Start("1280x1024x24")) return;
    Peer() = XOpenDisplay(Server()->Name().c_str());
    if (Peer()) ui::display::OpenX11(Server()->Name().c_str());
  }
  static void TearDownTestSuite() {
    ui::display::CloseX11();
    if (Peer()) XCloseDisplay(Peer());
    Peer() = nullptr;
    delete Server();
    Server() = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Peer()) << Server()->Error();
    ASSERT_TRUE(ui::display::IsX11());
    ui::test::ResetInput();
  }
};

// Runs the message loop until `done`, at most `ms` milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

inline bool Viewable(unsigned long xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(Peer(), xid, &a) && a.map_state == IsViewable;
}

inline bool ShownOnDisplay(HWND hwnd) { return Viewable(ui::display::XWindowOf(hwnd)); }

// A top-level window of this thread of the given class, when one exists (other test programs
// running beside this one have theirs).
inline HWND WindowOfClass(const char* cls) {
  struct Search {
    const char* cls;
    HWND found;
  } search{cls, nullptr};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        char name[64] = {};
        if (GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) return TRUE;
        GetClassName(h, name, sizeof name);
        if (strcmp(name, s->cls) != 0) return TRUE;
        s->found = h;
        return FALSE;
      },
      (LPARAM)&search);
  return search.found;
}

// That window, once the display shows it.
inline HWND ShownWindowOfClass(const char* cls) {
  HWND found = WindowOfClass(cls);
  return found && ShownOnDisplay(found) ? found : nullptr;
}

// Screen point of a client point of a window.
inline POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return pt;
}

inline void MoveTo(POINT pt) {
  XTestFakeMotionEvent(Peer(), -1, pt.x, pt.y, CurrentTime);
  XFlush(Peer());
}

inline void ClickAt(POINT pt, unsigned button = 1) {
  MoveTo(pt);
  XTestFakeButtonEvent(Peer(), button, True, CurrentTime);
  XTestFakeButtonEvent(Peer(), button, False, CurrentTime);
  XFlush(Peer());
}

// A key pressed and let go, with the modifiers given held around it (XK_Shift_L, XK_Alt_L, ...).
inline void KeyWith(KeySym sym, std::initializer_list<KeySym> held) {
  for (KeySym m : held) XTestFakeKeyEvent(Peer(), XKeysymToKeycode(Peer(), m), True, CurrentTime);
  KeyCode code = XKeysymToKeycode(Peer(), sym);
  ASSERT_NE(code, 0) << "no key for keysym " << sym;
  XTestFakeKeyEvent(Peer(), code, True, CurrentTime);
  XTestFakeKeyEvent(Peer(), code, False, CurrentTime);
  for (auto it = held.end(); it != held.begin();) {
    --it;
    XTestFakeKeyEvent(Peer(), XKeysymToKeycode(Peer(), *it), False, CurrentTime);
  }
  XFlush(Peer());
}

inline void Key(KeySym sym, bool shift = false) {
  if (shift)
    KeyWith(sym, {XK_Shift_L});
  else
    KeyWith(sym, {});
}

// Types ASCII text key by key.
inline void TypeKeys(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c >= 'A' && c <= 'Z')
      Key((KeySym)(XK_a + (c - 'A')), true);
    else if (c == ' ')
      Key(XK_space);
    else if (c == '.')
      Key(XK_period);
    else
      Key((KeySym)(unsigned char)c);
  }
}

inline CString TextOf(CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return s;
}

// The picture of a window as the X server shows it (24-bit TrueColor); null when unreadable.
inline XImage* GrabWindow(HWND hwnd) {
  unsigned long xid = ui::display::XWindowOf(hwnd);
  XWindowAttributes a;
  if (!xid || !XGetWindowAttributes(Peer(), xid, &a)) return nullptr;
  return XGetImage(Peer(), xid, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
}

inline COLORREF PixelOf(XImage* img, int x, int y) {
  unsigned long px = XGetPixel(img, x, y);
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// Waits until the server shows the window's own picture at a few points, then writes it as a PNG
// (for a person to look at); false when it never matched.
inline bool ShowsItsPicture(HWND hwnd, const char* png = nullptr) {
  bool same = false;
  PumpUntil([&] {
    XImage* img = GrabWindow(hwnd);
    if (!img) return false;
    same = true;
    for (int gy = 1; gy < 6 && same; ++gy)
      for (int gx = 1; gx < 6 && same; ++gx) {
        int x = img->width * gx / 6, y = img->height * gy / 6;
        same = PixelOf(img, x, y) == ui::GetWindowPixel(hwnd, x, y);
      }
    if (same && png) suitetest::WriteImagePng(img, png);
    XDestroyImage(img);
    return same;
  });
  return same;
}

// Steps a modal loop's person takes: each step runs from a timer on the loop's own thread until
// it returns true, then the next one runs. A modal call in the test then sees real input.
class Person {
 public:
  explicit Person(int everyMs = 40) {
    m_timer = SetTimer(nullptr, 0, (UINT)everyMs, &Person::Tick);
    people()[m_timer] = this;
  }
  ~Person() {
    KillTimer(nullptr, m_timer);
    people().erase(m_timer);
  }
  Person& Then(std::function<bool()> step) {
    m_steps.push_back(std::move(step));
    return *this;
  }
  // A step that does something once.
  Person& Do(std::function<void()> act) {
    return Then([act] {
      act();
      return true;
    });
  }
  // A step that waits a while without doing anything.
  Person& Wait(int ms) {
    auto until = std::make_shared<std::chrono::steady_clock::time_point>();
    return Then([until, ms] {
      auto now = std::chrono::steady_clock::now();
      if (*until == std::chrono::steady_clock::time_point()) *until = now + std::chrono::milliseconds(ms);
      return now >= *until;
    });
  }
  bool Finished() const { return m_steps.empty(); }

 private:
  // Each person by its timer, so that one person may act inside another's step.
  static std::map<UINT_PTR, Person*>& people() {
    static std::map<UINT_PTR, Person*> all;
    return all;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = people().find(id);
    Person* p = it == people().end() ? nullptr : it->second;
    if (p && !p->m_steps.empty() && !p->m_busy) {
      p->m_busy = true;
      if (p->m_steps.front()()) p->m_steps.pop_front();
      p->m_busy = false;
    }
  }
  std::deque<std::function<bool()>> m_steps;
  UINT_PTR m_timer = 0;
  bool m_busy = false;
};

}  // namespace x11test
