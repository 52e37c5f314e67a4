// Internal state of the window manager: the handle table of windows, the window classes, the
// per-thread message queues, and the one lock that guards them. Window procedures and other
// outside code are never called with the lock held.
#pragma once

#include <ui/WindowApi.h>
#include <base/Geometry.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWnd;
namespace gdi {
class Surface;
}

namespace ui {
namespace detail {

struct ThreadQueue;

// Siblings in z-order, top first. Each window keeps its place in the list that holds it
// (Window::place), so finding, moving and removing one of thousands of siblings walks nothing.
using SiblingOrder = std::list<HWND>;

// Case-insensitive ordering of class and property names (as Windows compares them).
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  WNDCLASS wc{};  // lpszClassName/lpszMenuName point into the strings below
  std::string menuName;
  std::vector<BYTE> extra;  // cbClsExtra bytes
};

// One scroll bar's state: of a window (SB_HORZ, SB_VERT) or of a scroll bar control (SB_CTL).
struct ScrollState {
  int nMin = 0;
  int nMax = 100;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
  bool tracking = false;  // the thumb is being dragged
  UINT disabledArrows = ESB_ENABLE_BOTH;
  int pressed = 0;  // ScrollPart held down on a scroll bar control
  int grab = 0;     // mouse offset into the thumb while dragging
};

struct Window {
  HWND hwnd = nullptr;
  ThreadQueue* queue = nullptr;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  CWnd* permanent = nullptr;        // the CWnd attached by Create or Attach
  std::unique_ptr<CWnd> temporary;  // made by CWnd::FromHandle for windows without one
  HWND parent = nullptr;            // NULL for top-level windows
  HWND owner = nullptr;
  SiblingOrder children;  // z-order, top first
  long long zkey = 0;     // place among its siblings: smaller is higher (see PlaceInSiblings)
  // Where the window is in its siblings' list while `listed`; listOwner is the parent whose
  // `children` hold it (NULL: the top-level list).
  SiblingOrder::iterator place;
  bool listed = false;
  HWND listOwner = nullptr;
  // Children an invalidation may still change (see UnsettleLocked); settled ones leave the list
  // lazily, so loading thousands of overlapping windows does not walk them all on every change.
  std::vector<HWND> unsettled;
  HWND listedIn = nullptr;  // the parent whose `unsettled` list holds this window
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;  // control id of a child, menu handle of a top-level window
  HMENU systemMenu = nullptr;  // made by GetSystemMenu, destroyed with the window
  HINSTANCE instance = nullptr;
  CRect rect;            // window rectangle: screen (top-level) or parent client
  CRect clientInWindow;  // client rectangle relative to the window's top-left
  CRect normalRect;      // where SW_RESTORE puts a maximized window back
  std::string text;
  bool destroying = false;
  bool created = false;  // WM_NCCREATE has been answered
  // Pending painting: the bounding box of the update region in client coordinates.
  CRect update;
  bool updateErase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  int paintCount = 0;  // BeginPaint/ValidateRect calls, to see handlers that skip painting
  std::map<std::string, HANDLE, NoCaseLess> props;
  ScrollState scroll[3];    // SB_HORZ, SB_VERT, SB_CTL
  std::vector<BYTE> extra;  // cbWndExtra bytes
  LONG_PTR userData = 0;
  // WM_SETICON's icons (not owned: the program destroys them); iconSerial counts changes so the
  // display publishes them again.
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  unsigned iconSerial = 0;
  bool modal = false;                     // shown by a modal loop
  std::unique_ptr<gdi::Surface> surface;  // top-level windows only
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct SentMessage {
  MSG msg{};
  LRESULT result = 0;
  bool done = false;
  ThreadQueue* from = nullptr;
  bool fromOtherProcess = false;  // sent by a window of another process
  std::function<LRESULT()> call;  // run instead of the window procedure (on the window's thread)
  std::function<void()> onDone;   // after done is set (lock held); may free the message
};

struct Caret {
  HWND hwnd = nullptr;
  int width = 0;
  int height = 0;
  POINT pos{0, 0};
  int hideCount = 1;  // a new caret is hidden until ShowCaret
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::deque<MSG> posted;             // posted and input messages in arrival order
  std::deque<SentMessage*> incoming;  // sent from other threads, waiting to be served
  std::condition_variable wake;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  Caret caret;
  BYTE keyState[256] = {};  // as GetKeyState reports: 0x80 down, 0x01 toggled
  MSG lastMsg{};
  int sendDepth = 0;  // > 0 while serving a message sent from another thread
  bool alive = true;
};

// The lock over everything in this header.
std::mutex& Lock();

// ---- window table (call with the lock held) ----
Window* Find(HWND hwnd);      // NULL for unknown or destroyed handles
Window* FindLive(HWND hwnd);  // also NULL once its destruction has begun
Window& NewWindow();          // a record with a fresh handle
void EraseWindow(HWND hwnd);
const SiblingOrder& TopLevels();       // z-order, top first
SiblingOrder& SiblingList(Window& w);  // the list that holds (or would hold) w
// Puts w into its siblings' list before `before` (the list's end: at the bottom), taking it out
// of its old place first, and gives it a key between its neighbours' (renumbering the list when
// there is no room), so that comparing keys tells which of two siblings is higher.
void PlaceInSiblings(Window& w, SiblingOrder::iterator before);
// Takes w out of its siblings' list (nothing when it is in none).
void TakeFromSiblings(Window& w);
WindowClass* FindClass(const std::string& name);
std::map<std::string, std::unique_ptr<WindowClass>, NoCaseLess>& Classes();
void EnsureSystemClasses();               // registers "SCROLLBAR" once
CRect ScreenWindowRect(const Window& w);  // window rectangle in screen coordinates
CPoint ClientOrigin(const Window& w);     // client top-left in screen coordinates
// Client-relative insets of the frame, edges and scroll bars for a style.
CRect FrameInsets(DWORD style, DWORD exStyle);
CRect ClientFromWindow(const CRect& windowRect, DWORD style, DWORD exStyle);  // both relative
Window* TopLevelOf(Window* w);
bool IsVisibleLocked(const Window& w);  // WS_VISIBLE on the window and all its ancestors
// All windows of the tree under w, w first, children in z-order (top first).
void CollectTree(HWND hwnd, std::vector<HWND>& out);

// The desktop window's handle: not in the table; top-level windows have parent NULL.
const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t(0x1000));
// Drops focus, capture, activation and caret that point into the windows of the list (lock held).
void ForgetWindowsLocked(const std::vector<HWND>& tree);
// Removes the thread's timers of a window (lock held).
void KillWindowTimersLocked(HWND hwnd);
// Marks the whole window (frame included) as needing paint, and what it covers in its parent.
void InvalidateWholeLocked(Window& w, bool erase);
// Adds a client rectangle (NULL: all of it) to the window's update region. The parts of child
// windows it covers are invalidated too (they paint over their parent), and, when `upward`, the
// overlapping siblings above the window, so the picture stays right without clipping.
void InvalidateLocked(Window& w, const RECT* rc, bool erase, bool frame, bool upward);
// Whether the queue owes the window WM_PAINT: something to repaint, and for a child some part
// of it its ancestors let show.
bool NeedsPaintLocked(const Window& w);
void ValidateLocked(Window& w);
// True when no invalidation can change the window any more: it has no children and its whole
// client area, erasing and frame are pending already.
bool SettledLocked(const Window& w);
// Puts the window on its parent's list of children an invalidation may change. Call whenever
// its pending painting shrinks, its client area changes or it gains a child.
void UnsettleLocked(Window& w);

// Flags SetWindowPos adds when the client area did not change size or place (WM_SIZE/WM_MOVE).
const UINT kNoClientSize = 0x0800;
const UINT kNoClientMove = 0x1000;

// ---- thread queues ----
ThreadQueue& CurrentQueue();  // made on first use
ThreadQueue* QueueOfThread(DWORD threadId);
std::vector<ThreadQueue*> LiveQueuesLocked();
DWORD Now();  // the driven clock's tick count

// Calls a window procedure without the lock; answers 0 for an unknown window.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same for a message whose origin is known: while the procedure runs,
// ui::MessageFromOtherProcess answers fromOtherProcess on this thread.
LRESULT CallProcFrom(bool fromOtherProcess, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// MSG::lPrivate of a message another process posted.
const DWORD kPostedByOtherProcess = 1;

// The CWnd waiting in CWnd::CreateEx on this thread, handed over once (creation hook).
CWnd* TakeCreatingWnd();
// Attaches a CWnd to a window record: the window procedure becomes the CWnd dispatcher and the
// previous one the CWnd's super procedure (lock held).
void AttachWnd(Window& w, CWnd* wnd);
void CallPreSubclass(CWnd* wnd);
// The dispatcher procedure of windows with a CWnd.
LRESULT CALLBACK CWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The cursor position on the screen (lock held).
POINT CursorPosLocked();
// Keeps GetKeyState's view when a thread retrieves an input message (lock held).
void TrackKeyStateLocked(ThreadQueue& q, const MSG& msg);

// Injected input state (Input.cpp).
void SetAsyncKeyLocked(int vk, bool down);
bool AsyncKeyDownLocked(int vk);
void SetCursorPosLocked(POINT pt);
HWND CaptureLocked();

// The next drag a test scripted for a window move (WM_NCLBUTTONDOWN on the caption, SC_MOVE).
bool TakeScriptedDrag(POINT& offset);

// Marks a sent message answered and tells whoever waits for it (lock held); the message may be
// gone afterwards.
void FinishSentLocked(SentMessage* s);
// Serves the messages sent to this thread; the lock is released around each call.
void ServeIncomingLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock);

// Posts into a queue and wakes its thread (lock held).
void PostLocked(ThreadQueue& q, const MSG& msg);

// Mouse tracking: called (without the lock) for every injected move, with the window now under
// the cursor; posts the leave and hover notifications that became due.
void MouseTrackingOnMove(HWND under, POINT screen);

}  // namespace detail
}  // namespace ui
