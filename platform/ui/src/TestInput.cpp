// Injected input for tests, routed as Windows routes mouse and keyboard input.
#include "DisplayBridge.h"
#include "WindowTable.h"

#include <ui/MessageLoop.h>
#include <ui/UiTest.h>

#include <cstdlib>

using namespace ui::detail;

namespace {

// The last press that was not itself turned into a double click. Button compares the next press
// with it.
struct ClickTracker {
  bool valid = false;
  HWND hwnd = nullptr;
  int button = 0;
  DWORD time = 0;
  POINT pt{0, 0};
};
ClickTracker g_lastPress;

// The three tables run in parallel, indexed by button number: 0 left, 1 right, 2 middle.
const int kButtonVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
const UINT kButtonDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kNcButtonDown[] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};

// The caller holds Lock(). The flags show the state after the current event, because Button
// records the button before it asks.
WPARAM MouseKeysLocked() {
  WPARAM mk = 0;
  if (AsyncKeyDownLocked(VK_LBUTTON)) mk |= MK_LBUTTON;
  if (AsyncKeyDownLocked(VK_RBUTTON)) mk |= MK_RBUTTON;
  if (AsyncKeyDownLocked(VK_MBUTTON)) mk |= MK_MBUTTON;
  if (AsyncKeyDownLocked(VK_SHIFT)) mk |= MK_SHIFT;
  if (AsyncKeyDownLocked(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

bool OnThisThread(HWND h) { return GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId(); }

// Messages for a window of another thread wait in that thread's queue, so pumping here would not
// deliver them.
void PumpIfMine(HWND target) {
  if (!target || OnThisThread(target)) ui::PumpPendingMessages();
}

POINT ToScreen(HWND hwnd, POINT pt) {
  ClientToScreen(hwnd, &pt);
  return pt;
}

// Places the cursor and finds the target: the capture window, else the window under the cursor.
HWND Route(POINT& screen, LRESULT& hit, bool& captured) {
  HWND capture;
  {
    // The lock ends before WindowFromPoint and SendMessage run: window procedures call functions
    // that take Lock() themselves, and a std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> lock(Lock());
    SetCursorPosLocked(screen);
    // Read back so that the caller goes on with the position the cursor really has.
    screen = CursorPosLocked();
    capture = CaptureLocked();
  }
  captured = capture != nullptr;
  if (capture) {
    hit = HTCLIENT;
    return capture;
  }
  HWND target = WindowFromPoint(screen);
  // A window of another thread is not asked for its hit code, which would block on that thread; it
  // is treated as client area.
  hit = target && OnThisThread(target) ? SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y))
                                       : HTCLIENT;
  return target;
}

LPARAM ClientPoint(HWND target, POINT screen) {
  POINT c = screen;
  ScreenToClient(target, &c);
  return MAKELPARAM(c.x, c.y);
}

void Button(POINT screen, int button, bool down, bool pump) {
  LRESULT hit;
  bool captured;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Recorded before routing, so the button counts as held or released even when no window is
    // hit. It also makes a left press carry MK_LBUTTON while its release does not.
    SetAsyncKeyLocked(kButtonVk[button], down);
  }
  HWND target = Route(screen, hit, captured);
  if (!target) return;
  bool client = hit == HTCLIENT;
  UINT downMsg = client ? kButtonDown[button] : kNcButtonDown[button];
  // Windows numbers these messages in threes: down, up, double click. WM_LBUTTONDOWN is 0x201, so
  // its release is 0x202 and its double click 0x203; the non-client messages follow the same
  // pattern.
  UINT msg = down ? downMsg : downMsg + 1;
  // The window is asked about activation on a press only, and not while the mouse is captured,
  // since capture bypasses hit testing.
  if (down && !captured && OnThisThread(target)) {
    HWND top = GetAncestor(target, GA_ROOT);
    LRESULT ma = SendMessage(target, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(hit, downMsg));
    if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && GetActiveWindow() != top) SetActiveWindow(top);
    // An eaten press is neither posted nor remembered in g_lastPress.
    if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
    SendMessage(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(hit, downMsg));
  }
  if (down) {
    DWORD now = ui::detail::Now();
    // Client double clicks need CS_DBLCLKS in the class; non-client ones do not.
    bool dblClass = !client || (GetClassLong(target, GCL_STYLE) & CS_DBLCLKS);
    const ClickTracker& t = g_lastPress;
    // The unsigned difference stays right when the tick count wraps round. The metrics are 4, so
    // the second press may lie up to 2 pixels away in each direction.
    bool dbl = t.valid && t.hwnd == target && t.button == button && now - t.time <= GetDoubleClickTime() &&
               std::abs(screen.x - t.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(screen.y - t.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl && dblClass) {
      msg = downMsg + 2;
      // Forgetting the press makes a third quick one an ordinary press again: down, double click,
      // down.
      g_lastPress.valid = false;
    } else {
      g_lastPress = ClickTracker{true, target, button, now, screen};
    }
  }
  WPARAM wParam;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Client messages carry the MK_ flags and client coordinates; non-client ones carry the hit
    // code and screen coordinates.
    wParam = client ? MouseKeysLocked() : (WPARAM)hit;
  }
  PostMessage(target, msg, wParam, client ? ClientPoint(target, screen) : MAKELPARAM(screen.x, screen.y));
  if (pump) PumpIfMine(target);
}

void Key(UINT vk, bool down, bool pump) {
  bool wasDown, alt, ctrl;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Read before the new state is stored, because bit 30 of lParam reports the previous state.
    wasDown = AsyncKeyDownLocked((int)vk);
    SetAsyncKeyLocked((int)vk, down);
    alt = AsyncKeyDownLocked(VK_MENU);
    ctrl = AsyncKeyDownLocked(VK_CONTROL);
  }
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  // Alt with Ctrl counts as ordinary input. Testing vk covers the release of Alt itself, when alt
  // is already false, and F10, which is a system key without Alt.
  bool sys = (alt && !ctrl) || vk == VK_MENU || vk == VK_F10;
  UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // Bit 0 is a repeat count of 1, bit 29 says Alt is down, bit 30 that the key was down before and
  // bit 31 that it is released. Releasing a held letter key gives 0xC0000001.
  LPARAM lParam = 1 | (alt ? (1L << 29) : 0) | (wasDown ? (1L << 30) : 0) | (down ? 0 : (1L << 31));
  PostMessage(target, msg, vk, (LPARAM)(DWORD)lParam);
  if (pump) PumpIfMine(target);
}

void Move(POINT screen, bool pump) {
  LRESULT hit;
  bool captured;
  HWND target = Route(screen, hit, captured);
  // Tracking follows the window under the cursor even when another one has the capture. It comes
  // before the null check so that leaving the last window is reported too.
  MouseTrackingOnMove(WindowFromPoint(screen), screen);
  if (!target) return;
  if (!captured && OnThisThread(target))
    SendMessage(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(hit, WM_MOUSEMOVE));
  WPARAM mk;
  {
    std::lock_guard<std::mutex> lock(Lock());
    mk = MouseKeysLocked();
  }
  if (hit == HTCLIENT)
    PostMessage(target, WM_MOUSEMOVE, mk, ClientPoint(target, screen));
  else
    PostMessage(target, WM_NCMOUSEMOVE, (WPARAM)hit, MAKELPARAM(screen.x, screen.y));
  if (pump) PumpIfMine(target);
}

// Whether input may reach the window: it and every window above it are enabled.
bool TakesInput(HWND h) {
  // GetParent also returns the owner of a WS_POPUP window, so a popup of a disabled owner is
  // refused as well.
  for (; h; h = GetParent(h))
    if (!IsWindowEnabled(h)) return false;
  return true;
}

// The wheel goes to the window under the pointer, as the desktop delivers it, so that a view
// scrolls under the pointer whichever control holds the keyboard; while the mouse is captured,
// or over no window that takes input, it goes to the focus window.
void WheelAt(POINT screen, int delta, bool pump) {
  HWND capture;
  {
    std::lock_guard<std::mutex> lock(Lock());
    SetCursorPosLocked(screen);
    screen = CursorPosLocked();
    capture = CaptureLocked();
  }
  HWND under = capture ? nullptr : WindowFromPoint(screen);
  HWND target = under && TakesInput(under) ? under : GetFocus();
  // With no focus window the wheel falls back to the window under the pointer, even a disabled
  // one. During capture under is null and the event is dropped.
  if (!target) target = under;
  if (!target) return;
  WPARAM mk;
  {
    std::lock_guard<std::mutex> lock(Lock());
    mk = MouseKeysLocked();
  }
  // The casts keep the sign in the high word: -120 travels as 0xFF88.
  PostMessage(target, WM_MOUSEWHEEL, MAKEWPARAM(mk, (WORD)(SHORT)delta), MAKELPARAM(screen.x, screen.y));
  if (pump) PumpIfMine(target);
}

// Posts the character alone, with no key messages around it and no change to the key state.
void CharTo(UINT ch, bool pump) {
  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (!target) return;
  PostMessage(target, WM_CHAR, ch, 1);
  if (pump) PumpIfMine(target);
}

}  // namespace

namespace ui {
namespace detail {
// These pass pump = false and leave the posted message to the message loop. The functions in
// ui::test pump before they return, so a test can check the effect at once.
void InjectMouseMove(POINT screen) { Move(screen, false); }
void InjectButton(POINT screen, int button, bool down) { Button(screen, button, down, false); }
void InjectWheel(POINT screen, int delta) { WheelAt(screen, delta, false); }
void InjectKey(UINT vk, bool down) { Key(vk, down, false); }
void InjectChar(UINT ch) { CharTo(ch, false); }
}  // namespace detail

namespace test {

void MouseMove(HWND hwnd, POINT pt) { Move(ToScreen(hwnd, pt), true); }
void MouseDown(HWND hwnd, POINT pt, MouseButton button) { Button(ToScreen(hwnd, pt), button, true, true); }
void MouseUp(HWND hwnd, POINT pt, MouseButton button) { Button(ToScreen(hwnd, pt), button, false, true); }

void Click(HWND hwnd, POINT pt, MouseButton button) {
  POINT screen = pt, cursor;
  ClientToScreen(hwnd, &screen);
  GetCursorPos(&cursor);
  // Without this check the second half of DoubleClick would put a needless mouse move between the
  // two presses.
  if (cursor.x != screen.x || cursor.y != screen.y) MouseMove(hwnd, pt);
  MouseDown(hwnd, pt, button);
  MouseUp(hwnd, pt, button);
}

void DoubleClick(HWND hwnd, POINT pt, MouseButton button) {
  Click(hwnd, pt, button);
  Click(hwnd, pt, button);
}

void Wheel(HWND hwnd, POINT pt, int delta) { WheelAt(ToScreen(hwnd, pt), delta, true); }

void KeyDown(UINT vk) { Key(vk, true, true); }
void KeyUp(UINT vk) { Key(vk, false, true); }
void KeyPress(UINT vk) {
  Key(vk, true, true);
  Key(vk, false, true);
}

void Char(UINT ch) { CharTo(ch, true); }

void Type(const char* text) {
  // The cast keeps bytes above 127 from turning negative. A multibyte character arrives as one
  // WM_CHAR for each byte.
  for (const char* p = text; p && *p; ++p) Char((UINT)(unsigned char)*p);
}

void PumpMessages() { ui::PumpPendingMessages(); }

void ResetInput() {
  // Without this a press in one test could pair with the next test's first press as a double
  // click.
  g_lastPress = ClickTracker{};
  std::lock_guard<std::mutex> lock(Lock());
  for (int vk = 0; vk < 256; ++vk) SetAsyncKeyLocked(vk, false);
  // Clears the synchronous key state of the calling thread's queue; other threads keep theirs.
  ThreadQueue& q = CurrentQueue();
  for (BYTE& s : q.keyState) s = 0;
}

}  // namespace test
}  // namespace ui
