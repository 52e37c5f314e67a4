// Focus, activation, capture, keyboard state, cursor and caret.
#include "WindowTable.h"
#include "DesktopWindows.h"
#include "DisplayBridge.h"

#include <algorithm>

using namespace ui::detail;

namespace {

// Keeps the input state and implements the window functions that read and change it. What the
// whole process shares, such as cursor, clip, capture and physical keys, lives here; focus, active
// window, caret and message-driven key state live in each thread's queue. Both are guarded by the
// window lock, and functions ending in Locked expect the caller to hold it. Functions that notify
// windows change state under the lock, release it, and only then call the window procedure, which
// may call back into them.
struct InputState {
  POINT cursorPos{0, 0};
  bool clipped = false;
  RECT clip{};
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  HWND capture = nullptr;
  HWND foreground = nullptr;
  BYTE asyncKeys[256] = {};
  UINT doubleClickTime = 500;
};

InputState& S() {
  // Allocated once and never deleted, so it remains usable while other statics are destroyed at
  // exit.
  static InputState* s = new InputState;
  return *s;
}

// Must equal the constant of the same name in DisplayBridge.cpp, which takes the cursor id back
// out of the handle.
const uintptr_t kCursorBase = 0x20000;

bool Contains(const std::vector<HWND>& list, HWND h) {
  return h && std::find(list.begin(), list.end(), h) != list.end();
}

void ClampToClip(POINT& pt) {
  // Runs with the window lock held, so GetSystemMetrics must not take that lock.
  RECT r = S().clipped ? S().clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The right and bottom edges are outside the rectangle: on a screen 1024 wide, x = 2000 becomes
  // 1023.
  pt.x = std::max<LONG>(r.left, std::min<LONG>(pt.x, r.right - 1));
  pt.y = std::max<LONG>(r.top, std::min<LONG>(pt.y, r.bottom - 1));
}

}  // namespace

namespace ui {
namespace detail {

POINT CursorPosLocked() { return S().cursorPos; }

void ForgetWindowsLocked(const std::vector<HWND>& tree) {
  if (tree.empty()) return;
  // The first window leads to the thread queue, so this must run while it is still in the table;
  // otherwise only the shared state is cleared. Only that one queue is cleaned, and no window is
  // told.
  Window* w = Find(tree.front());
  if (Contains(tree, S().capture)) S().capture = nullptr;
  if (Contains(tree, S().foreground)) S().foreground = nullptr;
  if (!w) return;
  ThreadQueue& q = *w->queue;
  if (Contains(tree, q.focus)) q.focus = nullptr;
  if (Contains(tree, q.active)) q.active = nullptr;
  if (Contains(tree, q.capture)) q.capture = nullptr;
  if (Contains(tree, q.caret.hwnd)) q.caret = Caret{};
}

void TrackKeyStateLocked(ThreadQueue& q, const MSG& msg) {
  auto press = [&](int vk, bool down) {
    BYTE& s = q.keyState[vk & 0xFF];
    // Bit 0x80 means down, bit 0x01 is the toggle. The toggle flips only when the key was up, so
    // auto-repeat leaves it alone: from 0x00 a press gives 0x81, a repeat 0x81, release 0x01, the
    // next press 0x80.
    if (down && !(s & 0x80)) s ^= 0x01;
    s = down ? (BYTE)(s | 0x80) : (BYTE)(s & ~0x80);
  };
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      press((int)msg.wParam, true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      press((int)msg.wParam, false);
      break;
    case WM_LBUTTONDOWN:
    // The second press of a double-click arrives as this message instead of a button-down, so it
    // has to count as a press.
    case WM_LBUTTONDBLCLK:
      press(VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
      press(VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      press(VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      press(VK_RBUTTON, false);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      press(VK_MBUTTON, true);
      break;
    case WM_MBUTTONUP:
      press(VK_MBUTTON, false);
      break;
  }
}

// Injected input: the physical state that GetAsyncKeyState reports.
void SetAsyncKeyLocked(int vk, bool down) {
  BYTE& s = S().asyncKeys[vk & 0xFF];
  s = down ? (BYTE)(s | 0x80) : (BYTE)(s & ~0x80);
}
bool AsyncKeyDownLocked(int vk) { return (S().asyncKeys[vk & 0xFF] & 0x80) != 0; }
void ReleaseKeysNotHeld(HWND hwnd, const bool held[256]) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hwnd);
  for (int vk = 0; vk < 256; ++vk) {
    // The mouse buttons are the pointer's, not the keyboard's.
    if (held[vk] || vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) continue;
    S().asyncKeys[vk] &= (BYTE)~0x80;
    // Only the down bit goes; the toggle bit stays, so Caps Lock keeps its state. Keys are only
    // released here, never pressed, and no key-up message is sent.
    if (w && w->queue) w->queue->keyState[vk] &= (BYTE)~0x80;
  }
}
void SetCursorPosLocked(POINT pt) {
  ClampToClip(pt);
  S().cursorPos = pt;
}
HWND CaptureLocked() { return S().capture; }

}  // namespace detail
}  // namespace ui

// ---- focus and activation ----

HWND SetFocus(HWND hWnd) {
  // Works in stages, with the lock dropped for each call that can run a window procedure. Such
  // code may move the focus or destroy windows, so the state is read again after each stage.
  HWND top = nullptr, old = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    ThreadQueue& q = CurrentQueue();
    old = q.focus;
    if (hWnd) {
      Window* w = Find(hWnd);
      // Only a live window of the calling thread can take the focus; NULL is allowed and just
      // removes it.
      if (!w || w->queue != &q || w->destroying) return nullptr;
      if (hWnd == old) return old;
      top = TopLevelOf(w)->hwnd;
      // The top-level window is already active, so no activation is needed.
      if (q.active == top) top = nullptr;
    }
  }
  if (top) SetActiveWindow(top);
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Activation may have changed the focus through its handlers, so the earlier value of old is
    // stale.
    old = CurrentQueue().focus;
    if (old == hWnd) return old;
  }
  if (old) CallProc(old, WM_KILLFOCUS, (WPARAM)hWnd, 0);
  {
    std::lock_guard<std::mutex> lock(Lock());
    // The WM_KILLFOCUS handler may have destroyed the new window. Until the next line GetFocus
    // still returns the old one.
    if (hWnd && !Find(hWnd)) return old;
    CurrentQueue().focus = hWnd;
  }
  if (hWnd) CallProc(hWnd, WM_SETFOCUS, (WPARAM)old, 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(Lock());
  return CurrentQueue().focus;
}

HWND SetActiveWindow(HWND hWnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(Lock());
    ThreadQueue& q = CurrentQueue();
    old = q.active;
    if (hWnd) {
      Window* w = Find(hWnd);
      // Child windows and windows of other threads are refused. NULL passes and deactivates the
      // current window, leaving the foreground window as it is.
      if (!w || w->queue != &q || w->parent) return nullptr;
    }
    if (old == hWnd) return old;
    q.active = hWnd;
    if (hWnd) {
      S().foreground = hWnd;
      Window* w = Find(hWnd);
      SiblingOrder& list = SiblingList(*w);  // the top-level windows
      auto it = list.begin();
      // A topmost window goes to the very front, any other just below the topmost ones. With T1
      // and T2 topmost above A and B, activating B stops the search at A, giving T1, T2, B, A. The
      // window's own entry is skipped so that the position does not refer to itself.
      if (!(w->exStyle & WS_EX_TOPMOST))
        while (it != list.end() && (*it == hWnd || (Find(*it) && (Find(*it)->exStyle & WS_EX_TOPMOST)))) ++it;
      PlaceInSiblings(*w, it);
    }
  }
  // The old window hears of its loss before the new one is activated. It may be gone already, so
  // it is checked first.
  if (old && IsWindow(old)) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hWnd);
  }
  if (hWnd) {
    DesktopSync(hWnd, true);
    DesktopSetForeground(hWnd);
    CallProc(hWnd, WM_NCACTIVATE, TRUE, 0);
    // The high word tells the window whether it is being activated while minimized.
    CallProc(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hWnd) ? 1 : 0), (LPARAM)old);
  }
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(Lock());
  return CurrentQueue().active;
}

// The desktop's foreground window when it still exists (it may be another process's),
// else this process's own.
HWND GetForegroundWindow() {
  HWND shared = DesktopForeground();
  HWND own;
  {
    std::lock_guard<std::mutex> lock(Lock());
    own = S().foreground;
    // The desktop's handle may be stale: it counts only if this process's table or, below, another
    // process's entry knows it.
    if (shared && Find(shared)) return shared;
  }
  DesktopEntry e;
  if (shared && LookupRemote(shared, e)) return shared;
  return own;
}

BOOL SetForegroundWindow(HWND hWnd) {
  DesktopEntry e;
  if (LookupRemote(hWnd, e)) {
    // The window's own thread activates it, as a click there would.
    DesktopSetForeground(hWnd);
    return RemoteActivate(e) ? TRUE : FALSE;
  }
  if (!IsWindow(hWnd)) return FALSE;
  // A child stands for its top-level window, since only those can be active.
  HWND top = GetAncestor(hWnd, GA_ROOT);
  bool mine;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(top);
    mine = w && w->queue == &CurrentQueue();
    // For a window of another thread here only the foreground is recorded; SetActiveWindow would
    // refuse it, so no activation messages are sent from this call.
    if (!mine && w) S().foreground = top;
  }
  // Also when the thread's active window already was this one (another process had the foreground).
  DesktopSync(top, true);
  DesktopSetForeground(top);
  if (mine) SetActiveWindow(top);
  return TRUE;
}

// ---- capture ----

HWND SetCapture(HWND hWnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    // A bad handle leaves the present capture untouched.
    if (!w) return nullptr;
    old = S().capture;
    S().capture = hWnd;
    w->queue->capture = hWnd;
  }
  // Sent once the new capture is in place, so the loser's handler already sees the change.
  // Capturing the same window again sends nothing.
  if (old && old != hWnd) CallProc(old, WM_CAPTURECHANGED, 0, (LPARAM)hWnd);
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(Lock());
    old = S().capture;
    // Cleared before WM_CAPTURECHANGED goes out, so a handler that asks finds no capture.
    S().capture = nullptr;
    if (Window* w = Find(old)) w->queue->capture = nullptr;
  }
  if (old) CallProc(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(S().capture);
  // The capture is shared by the process but shown only to the thread owning the window; other
  // threads get NULL.
  return (w && w->queue == &CurrentQueue()) ? S().capture : nullptr;
}

// ---- keyboard state ----

SHORT GetKeyState(int virtKey) {
  std::lock_guard<std::mutex> lock(Lock());
  BYTE s = CurrentQueue().keyState[virtKey & 0xFF];
  if (virtKey == VK_SHIFT || virtKey == VK_CONTROL || virtKey == VK_MENU) {
    const ThreadQueue& q = CurrentQueue();
    int left = virtKey == VK_SHIFT ? VK_LSHIFT : virtKey == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    // The general Shift, Ctrl and Alt codes also count as down when either side's key is. Each
    // right-hand code follows its left one, as VK_RSHIFT is VK_LSHIFT + 1. Only the down bit is
    // merged, not the toggle.
    s |= (BYTE)((q.keyState[left] | q.keyState[left + 1]) & 0x80);
  }
  // A key that is down makes the result negative, as callers test for: 0x81 becomes 0xFF81, or
  // -127. A key that is up but toggled gives 1.
  return (SHORT)(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int virtKey) {
  // On a display the modifier keys are read from its keyboard, whichever window has the focus.
  bool down = false;
  // The display can only add a held key. When it says up or cannot tell, the injected state below
  // decides, so injected modifiers still count.
  if (ui::detail::DisplayModifierDown(virtKey, &down) && down) return (SHORT)0x8000;
  std::lock_guard<std::mutex> lock(Lock());
  return (S().asyncKeys[virtKey & 0xFF] & 0x80) ? (SHORT)0x8000 : 0;
}

UINT GetDoubleClickTime() {
  std::lock_guard<std::mutex> lock(Lock());
  return S().doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms) {
  std::lock_guard<std::mutex> lock(Lock());
  // Zero restores the default of 500 milliseconds.
  S().doubleClickTime = ms ? ms : 500;
  return TRUE;
}

// ---- cursor ----

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR name) {
  // Only the system cursors exist: there are no cursor resources.
  if (hInstance || !IS_INTRESOURCE(name)) return nullptr;
  UINT id = (UINT)(ULONG_PTR)name;
  bool known = (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647);
  // The handle is computed, not allocated, so loading a cursor twice gives the same value and
  // there is nothing to free.
  return known ? reinterpret_cast<HCURSOR>(kCursorBase + id) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(Lock());
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(Lock());
  return S().cursor;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  *pt = S().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> lock(Lock());
  SetCursorPosLocked(POINT{x, y});
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  std::lock_guard<std::mutex> lock(Lock());
  if (!rect) {
    S().clipped = false;
    return TRUE;
  }
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT r;
  // An empty rectangle, or one off the screen, shrinks to a single pixel at its top left corner,
  // so the clip is never empty: (100,100)-(100,100) pins the cursor at (100,100).
  if (!IntersectRect(&r, rect, &screen)) r = RECT{rect->left, rect->top, rect->left + 1, rect->top + 1};
  S().clip = r;
  S().clipped = true;
  // A cursor outside the new clip is moved in at once, not at its next move.
  ClampToClip(S().cursorPos);
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  *rect = S().clipped ? S().clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

int ShowCursor(BOOL show) {
  std::lock_guard<std::mutex> lock(Lock());
  return show ? ++S().cursorCount : --S().cursorCount;
}

// ---- caret ----

BOOL CreateCaret(HWND hWnd, HBITMAP, int width, int height) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || w->queue != &CurrentQueue()) return FALSE;
  Caret& c = CurrentQueue().caret;
  // A thread has one caret, so creating another replaces the old one and its position.
  c = Caret{};
  c.hwnd = hWnd;
  // Zero or negative sizes fall back to the width of a system border, as the height does below.
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  return TRUE;
}

BOOL DestroyCaret() {
  std::lock_guard<std::mutex> lock(Lock());
  Caret& c = CurrentQueue().caret;
  if (!c.hwnd) return FALSE;
  c = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Caret& c = CurrentQueue().caret;
  // Hiding is counted: two HideCaret calls need two ShowCaret calls. A caret with a count of 0 is
  // already shown, and FALSE comes back instead of the count going below zero. A NULL window means
  // whichever one has the thread's caret.
  if (!c.hwnd || (hWnd && hWnd != c.hwnd) || c.hideCount == 0) return FALSE;
  --c.hideCount;
  return TRUE;
}

BOOL HideCaret(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Caret& c = CurrentQueue().caret;
  if (!c.hwnd || (hWnd && hWnd != c.hwnd)) return FALSE;
  ++c.hideCount;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  std::lock_guard<std::mutex> lock(Lock());
  Caret& c = CurrentQueue().caret;
  // The position belongs to an existing caret of the calling thread; without one it is not kept
  // for later.
  if (!c.hwnd) return FALSE;
  c.pos = POINT{x, y};
  return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  Caret& c = CurrentQueue().caret;
  // Without a caret *pt is left unwritten.
  if (!c.hwnd) return FALSE;
  *pt = c.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }
