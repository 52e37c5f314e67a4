/*
 * Keeps the process-wide tables of windows, window classes and per-thread queues, the sibling
 * lists that hold the stacking order, and the geometry and procedure calls built on them. One
 * mutex guards the tables: lookups and list helpers expect the caller to hold it, while
 * CallProcFrom takes it and lets go before running a window procedure. A window enters through
 * NewWindow, is listed by PlaceInSiblings and leaves through EraseWindow. CurrentQueue creates a
 * thread's queue on first use and arms the guard that removes the thread's windows at its end.
 */
#include "WindowTable.h"
#include "Desktop.h"
#include "DisplayBridge.h"

#include <ui/CWnd.h>
#include <ui/WindowApi.h>
#include <gdi/Surface.h>

#include <strings.h>

#include <algorithm>
#include <unordered_map>
#include <base/Clock.h>

namespace ui {
namespace detail {

namespace {

struct Tables {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  SiblingOrder topLevels;
  std::map<std::string, std::unique_ptr<WindowClass>, NoCaseLess> classes;
  std::map<DWORD, std::unique_ptr<ThreadQueue>> queues;
  // Queues of ended threads: windows they left behind still point at them.
  std::vector<std::unique_ptr<ThreadQueue>> ended;
};

Tables& T() {
  static Tables* t = new Tables;  // never destroyed: windows may outlive static destruction order
  return *t;
}

// When a thread ends its windows go with it (without messages: nothing of the thread can run
// any more), and senders waiting on its queue return.
struct QueueGuard {
  // Stays null in a thread that never asked for its queue, and the destructor then does nothing.
  ThreadQueue* queue = nullptr;
  ~QueueGuard() {
    if (!queue) return;
    std::unique_lock<std::mutex> lock(Lock());
    queue->alive = false;
    std::deque<SentMessage*> unanswered;
    unanswered.swap(queue->incoming);
    for (SentMessage* s : unanswered) FinishSentLocked(s);
    std::vector<HWND> left;
    for (auto& kv : T().windows)
      if (kv.second->queue == queue) left.push_back(kv.second->hwnd);
    std::sort(left.begin(), left.end());  // in the order they were made
    // The lock has been held since the handles were collected, so each is still found. The CWnd
    // objects may live on, so their handles are cleared before the windows are erased.
    for (HWND h : left) {
      Window* w = Find(h);
      TakeFromSiblings(*w);
      if (w->permanent) w->permanent->m_hWnd = nullptr;
      if (w->temporary) w->temporary->m_hWnd = nullptr;
    }
    for (HWND h : left) EraseWindow(h);
    // The desktop and queue notices are given without the lock.
    lock.unlock();
    for (HWND h : left) DesktopForget(h);
    QueueEnded(queue->threadId);
  }
};
thread_local QueueGuard t_queueGuard;

}  // namespace

// Makes names that differ only in case the same key: "Button" finds "BUTTON".
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Not recursive: a thread that holds it must not call anything that locks again. It is never
// destroyed, so guards of threads ending late can still use it.
std::mutex& Lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Call with the lock held; the pointer is good only until the window is erased, so look it up
// again after letting go.
Window* Find(HWND hwnd) {
  auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == T().windows.end() ? nullptr : it->second.get();
}

Window* FindLive(HWND hwnd) {
  Window* w = Find(hwnd);
  return (w && !w->destroying) ? w : nullptr;
}

// The reference survives growth of the table, which owns the window through a pointer. The window
// is in no sibling list yet.
Window& NewWindow() {
  auto w = std::make_unique<Window>();
  uintptr_t id = AllocateWindowHandleLocked();
  w->hwnd = reinterpret_cast<HWND>(id);
  Window& ref = *w;
  T().windows[id] = std::move(w);
  return ref;
}

// Children stay in the table, but their places point into the list that dies here. Marking them
// unlisted keeps TakeFromSiblings from using those iterators.
void EraseWindow(HWND hwnd) {
  auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == T().windows.end()) return;
  Window& w = *it->second;
  TakeFromSiblings(w);
  // The list of its children goes with it: children still in it are in no list any more.
  for (HWND c : w.children)
    if (Window* child = Find(c); child && child->listed && child->listOwner == hwnd) child->listed = false;
  T().windows.erase(it);
}

const SiblingOrder& TopLevels() { return T().topLevels; }

SiblingOrder& SiblingList(Window& w) {
  if (w.parent) {
    if (Window* p = Find(w.parent)) return p->children;
  }
  return T().topLevels;
}

namespace {

// Gives the window at `at` a key between its neighbours' (renumbering the list when there is no
// room or a neighbour is a stale entry).
void NumberInSiblings(SiblingOrder& list, SiblingOrder::iterator at) {
  // Keys rise from the uppermost window down. A gap of 2^20 can be halved 20 times at the same
  // spot before the list needs renumbering.
  const long long kGap = 1LL << 20;
  Window* w = Find(*at);
  if (!w) return;
  const bool first = at == list.begin();
  const bool last = std::next(at) == list.end();
  Window* above = first ? nullptr : Find(*std::prev(at));
  Window* below = last ? nullptr : Find(*std::next(at));
  if ((!first && !above) || (!last && !below)) {
    above = below = nullptr;  // a stale entry: number the list afresh below
  } else if (!above && !below) {
    w->zkey = 0;
    return;
  } else if (!above) {
    w->zkey = below->zkey - kGap;
    return;
  } else if (!below) {
    w->zkey = above->zkey + kGap;
    return;
  } else if (below->zkey - above->zkey > 1) {
    // Takes the middle: between 0 and 1048576 the new key is 524288.
    w->zkey = above->zkey + (below->zkey - above->zkey) / 2;
    return;
  }
  // Gives every window in the list a new key, 1048576 apart; entries without a window are passed
  // over.
  long long key = 0;
  for (HWND h : list)
    if (Window* s = Find(h)) s->zkey = (key += kGap);
}

}  // namespace

void TakeFromSiblings(Window& w) {
  if (!w.listed) return;
  w.listed = false;
  // Goes by the list recorded when the window was placed, since w.parent may name another one by
  // now.
  if (!w.listOwner) {
    T().topLevels.erase(w.place);
  } else if (Window* p = Find(w.listOwner)) {
    p->children.erase(w.place);
  }
}

void PlaceInSiblings(Window& w, SiblingOrder::iterator before) {
  SiblingOrder& list = SiblingList(w);
  // Removing w would leave `before` pointing at an erased entry, so it steps on first.
  if (w.listed && w.place == before) ++before;  // putting it before itself leaves it where it is
  TakeFromSiblings(w);
  w.place = list.insert(before, w.hwnd);
  w.listed = true;
  // Records the list really used: if the parent is not found, SiblingList falls back to the
  // top-level list, and the owner must then be null.
  w.listOwner = &list == &T().topLevels ? nullptr : w.parent;
  NumberInSiblings(list, w.place);
}

WindowClass* FindClass(const std::string& name) {
  auto it = T().classes.find(name);
  return it == T().classes.end() ? nullptr : it->second.get();
}

std::map<std::string, std::unique_ptr<WindowClass>, NoCaseLess>& Classes() { return T().classes; }

// Climbs the parents together with ScreenWindowRect. With a top-level window at (100,50) and
// client offset (4,23), a child at (10,10) lies at (114,83) on screen.
CPoint ClientOrigin(const Window& w) {
  CRect r = ScreenWindowRect(w);
  return CPoint(r.left + w.clientInWindow.left, r.top + w.clientInWindow.top);
}

CRect ScreenWindowRect(const Window& w) {
  CRect r = w.rect;
  if (w.parent) {
    if (Window* p = Find(w.parent)) r.OffsetRect(ClientOrigin(*p));
  }
  return r;
}

CRect FrameInsets(DWORD style, DWORD exStyle) {
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = 3 + ((style & WS_BORDER) ? 1 : 0);
  else if (style & WS_DLGFRAME)
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) frame += GetSystemMetrics(SM_CXBORDER);
  CRect in(frame, frame, frame, frame);
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain test would give every
  // bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

CRect ClientFromWindow(const CRect& windowRect, DWORD style, DWORD exStyle) {
  CRect in = FrameInsets(style, exStyle);
  CRect c(in.left, in.top, windowRect.Width() - in.right, windowRect.Height() - in.bottom);
  // A window 6 wide with a frame of 4 would get right 2 and left 4; it gets an empty width
  // instead.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = Find(w->parent);
  return w;
}

// One hidden ancestor hides the window. A parent not found in the table just ends the walk.
bool IsVisibleLocked(const Window& w) {
  const Window* p = &w;
  while (p) {
    if (!(p->style & WS_VISIBLE)) return false;
    p = p->parent ? Find(p->parent) : nullptr;
  }
  return true;
}

void CollectTree(HWND hwnd, std::vector<HWND>& out) {
  Window* w = Find(hwnd);
  if (!w) return;
  out.push_back(hwnd);
  for (HWND c : w->children) CollectTree(c, out);
}

ThreadQueue& CurrentQueue() {
  DWORD tid = GetCurrentThreadId();
  auto& q = T().queues[tid];
  // The system can reuse a thread id, so an entry may belong to an ended thread; that queue is set
  // aside and a fresh one made.
  if (!q || !q->alive) {
    if (q) T().ended.push_back(std::move(q));
    q = std::make_unique<ThreadQueue>();
    q->threadId = tid;
    t_queueGuard.queue = q.get();
  }
  return *q;
}

ThreadQueue* QueueOfThread(DWORD threadId) {
  auto it = T().queues.find(threadId);
  return (it == T().queues.end() || !it->second->alive) ? nullptr : it->second.get();
}

std::vector<ThreadQueue*> LiveQueuesLocked() {
  std::vector<ThreadQueue*> out;
  for (auto& kv : T().queues)
    if (kv.second->alive) out.push_back(kv.second.get());
  return out;
}

DWORD Now() { return GetTickCount(); }

namespace {
// The origin of the message the thread's window procedure handles now.
thread_local bool t_fromOtherProcess = false;

class OriginScope {
 public:
  // Remembers the outer value so that nested procedure calls on one thread each see their own
  // origin.
  explicit OriginScope(bool fromOtherProcess) : m_outer(t_fromOtherProcess) {
    t_fromOtherProcess = fromOtherProcess;
  }
  ~OriginScope() { t_fromOtherProcess = m_outer; }
  OriginScope(const OriginScope&) = delete;
  OriginScope& operator=(const OriginScope&) = delete;

 private:
  bool m_outer;
};
}  // namespace

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProcFrom(false, hwnd, msg, wParam, lParam);
}

LRESULT CallProcFrom(bool fromOtherProcess, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Copied under the lock and called without it, because the procedure may call functions that
    // lock.
    proc = w->proc;
  }
  OriginScope origin(fromOtherProcess);
  return proc ? proc(hwnd, msg, wParam, lParam) : ::DefWindowProc(hwnd, msg, wParam, lParam);
}

void FinishSentLocked(SentMessage* s) {
  // Set before the wake-up, so the waiting sender finds it done.
  s->done = true;
  if (s->from) s->from->wake.notify_all();
  if (s->onDone) {
    // Moved out first, so the message no longer holds the callback while it runs. It runs under
    // the caller's lock and must not take it again.
    std::function<void()> done = std::move(s->onDone);
    done();
  }
}

void PostLocked(ThreadQueue& q, const MSG& msg) {
  q.posted.push_back(msg);
  q.wake.notify_all();
  WakeDisplayWait();  // the display thread may be waiting for X events instead
}

}  // namespace detail

BOOL MessageFromOtherProcess() { return detail::t_fromOtherProcess; }

}  // namespace ui
