// Message queues per thread: sending (also between threads), posting, retrieval in Windows'
// order of priority, translation of keys to characters, dispatching, and timers.
#include "DisplayBridge.h"
#include "MessageHooks.h"
#include "WindowTable.h"
#include "DesktopWindows.h"

#include <base/Profile.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>

using namespace ui::detail;

namespace {

const UINT kMinTimerElapse = 10;  // Windows raises shorter intervals to this
// How long a thread showing windows on a display waits for its events before looking at its
// queue again (posts from other threads wake only the queue, not the display connection).
const int kDisplayWaitMs = 10;

bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool MatchesWindow(HWND msgWnd, HWND filter) {
  if (!filter) return true;
  if (filter == (HWND)-1) return msgWnd == nullptr;
  if (msgWnd == filter) return true;
  for (Window* w = Find(msgWnd); w && w->parent; w = Find(w->parent))
    if (w->parent == filter) return true;
  return false;
}

// First window of the thread needing WM_PAINT: parents before children, lower siblings first.
HWND FindPaintLocked(ThreadQueue& q, HWND hwnd, HWND filter) {
  Window* w = Find(hwnd);
  if (!w || w->queue != &q || !(w->style & WS_VISIBLE)) return nullptr;
  if (NeedsPaintLocked(*w) && MatchesWindow(hwnd, filter)) return hwnd;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (HWND h = FindPaintLocked(q, *it, filter)) return h;
  return nullptr;
}

bool PeekLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock, MSG* out, HWND filter, UINT lo, UINT hi,
                UINT flags) {
  ServeIncomingLocked(q, lock);
  bool remove = (flags & PM_REMOVE) != 0;
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!InRange(it->message, lo, hi) || !MatchesWindow(it->hwnd, filter)) continue;
    *out = *it;
    if (remove) {
      q.posted.erase(it);
      TrackKeyStateLocked(q, *out);
      q.lastMsg = *out;
    }
    return true;
  }
  if (q.quit && InRange(WM_QUIT, lo, hi)) {
    *out = MSG{nullptr, WM_QUIT, (WPARAM)q.quitCode, 0, Now(), CursorPosLocked()};
    if (remove) q.quit = false;
    return true;
  }
  if (InRange(WM_PAINT, lo, hi) && filter != (HWND)-1) {
    for (HWND top : TopLevels()) {
      if (HWND h = FindPaintLocked(q, top, filter)) {
        *out = MSG{h, WM_PAINT, 0, 0, Now(), CursorPosLocked()};
        return true;
      }
    }
  }
  if (InRange(WM_TIMER, lo, hi)) {
    DWORD now = Now();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
      if ((int)(now - t.due) < 0 || !MatchesWindow(t.hwnd, filter)) continue;
      if (!best || (int)(t.due - best->due) < 0) best = &t;
    }
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, (LPARAM)best->proc, now, CursorPosLocked()};
      if (remove) {
        best->due = now + best->elapse;
        q.lastMsg = *out;
      }
      return true;
    }
  }
  return false;
}

WCHAR CharOfKey(UINT vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return (WCHAR)(vk - 'A' + 1);
    return (WCHAR)((shift != caps) ? vk : vk - 'A' + 'a');
  }
  if (ctrl) {
    if (vk == VK_RETURN) return 10;
    if (vk == VK_BACK) return 127;
    if (vk == VK_SPACE) return ' ';
    return 0;
  }
  if (vk >= '0' && vk <= '9') return shift ? (WCHAR) ")!@#$%^&*("[vk - '0'] : (WCHAR)vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return (WCHAR)('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return 13;
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_ESCAPE:
      return 27;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
  }
  static const struct {
    UINT vk;
    char plain, shifted;
  } oem[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
             {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
             {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
  for (const auto& o : oem)
    if (o.vk == vk) return (WCHAR)(shift ? o.shifted : o.plain);
  return 0;
}

}  // namespace

// Serves messages sent to this thread from other threads and processes; the lock is released
// around each call.
void ui::detail::ServeIncomingLocked(ThreadQueue& q, std::unique_lock<std::mutex>& lock) {
  while (!q.incoming.empty()) {
    SentMessage* s = q.incoming.front();
    q.incoming.pop_front();
    ++q.sendDepth;
    lock.unlock();
    LRESULT r = s->call ? s->call()
                        : CallProcFrom(s->fromOtherProcess, s->msg.hwnd, s->msg.message, s->msg.wParam,
                                       s->msg.lParam);
    lock.lock();
    --q.sendDepth;
    s->result = r;
    FinishSentLocked(s);
  }
}

// ---- sending and posting ----

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lock(Lock());
      tops.assign(TopLevels().begin(), TopLevels().end());
    }
    for (HWND h : tops) SendMessage(h, msg, wParam, lParam);
    return 0;
  }
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) {
    lock.unlock();
    return SendToOtherProcess(hWnd, msg, wParam, lParam);
  }
  ThreadQueue* target = w->queue;
  ThreadQueue& self = CurrentQueue();
  if (target == &self) {
    lock.unlock();
    return CallProc(hWnd, msg, wParam, lParam);
  }
  if (!target || !target->alive) return 0;
  SentMessage s;
  s.msg = MSG{hWnd, msg, wParam, lParam, Now(), CursorPosLocked()};
  s.from = &self;
  target->incoming.push_back(&s);
  target->wake.notify_all();
  WakeDisplayWait();
  while (!s.done) {
    if (!self.incoming.empty())
      ServeIncomingLocked(self, lock);
    else
      self.wake.wait(lock);
  }
  return s.result;
}

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::unique_lock<std::mutex> lock(Lock());
  if (hWnd == HWND_BROADCAST) {
    for (HWND h : TopLevels())
      if (Window* w = Find(h)) PostLocked(*w->queue, MSG{h, msg, wParam, lParam, Now(), CursorPosLocked()});
    return TRUE;
  }
  ThreadQueue* q;
  if (!hWnd) {
    q = &CurrentQueue();
  } else {
    Window* w = Find(hWnd);
    if (!w) {
      lock.unlock();
      return PostToOtherProcess(hWnd, msg, wParam, lParam);
    }
    if (!w->queue->alive) return FALSE;
    q = w->queue;
  }
  PostLocked(*q, MSG{hWnd, msg, wParam, lParam, Now(), CursorPosLocked()});
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue* q = threadId == GetCurrentThreadId() ? &CurrentQueue() : QueueOfThread(threadId);
  if (!q) return FALSE;
  PostLocked(*q, MSG{nullptr, msg, wParam, lParam, Now(), CursorPosLocked()});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  q.quit = true;
  q.quitCode = exitCode;
  q.wake.notify_all();
}

// ---- retrieval ----

// The queue is empty and the thread is about to wait: the settings changed since the last wait
// reach their files, one write per file. True when it wrote (the lock was let go meanwhile).
static bool FlushSettingsWhenIdle(std::unique_lock<std::mutex>& lock) {
  if (!base::ProfileWritesPending()) return false;
  lock.unlock();
  base::FlushProfileWritesWhenIdle();
  lock.lock();
  return true;
}

BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  ServiceDisplay(-1);
  std::unique_lock<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  MSG m{};
  if (!PeekLocked(q, lock, &m, hWnd, filterMin, filterMax, removeFlags)) {
    lock.unlock();
    ServiceDisplay(0);  // idle: the display gets the pictures painted so far
    return FALSE;
  }
  lock.unlock();
  RunGetMessageHooks(&m, removeFlags);
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  std::unique_lock<std::mutex> lock(Lock());
  if (hWnd && hWnd != (HWND)-1 && !Find(hWnd)) return -1;
  ThreadQueue& q = CurrentQueue();
  MSG m{};
  bool tryDisplay = true;
  bool flushed = false;
  while (!PeekLocked(q, lock, &m, hWnd, filterMin, filterMax, PM_REMOVE)) {
    if (!flushed && FlushSettingsWhenIdle(lock)) {
      flushed = true;
      continue;
    }
    if (tryDisplay) {
      lock.unlock();
      tryDisplay = ServiceDisplay(kDisplayWaitMs);
      lock.lock();
      continue;  // the queue again: a post may have come while the lock was let go
    }
    // A driven clock may be advanced by another thread: look at the timers now and then.
    if (q.timers.empty())
      q.wake.wait(lock);
    else
      q.wake.wait_for(lock, std::chrono::milliseconds(5));
    tryDisplay = true;
  }
  lock.unlock();
  const BOOL result = m.message == WM_QUIT ? FALSE : TRUE;
  RunGetMessageHooks(&m, PM_REMOVE);
  if (msg) *msg = m;
  return result;
}

BOOL WaitMessage() {
  std::unique_lock<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  MSG m{};
  bool tryDisplay = true;
  bool flushed = false;
  while (!PeekLocked(q, lock, &m, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!flushed && FlushSettingsWhenIdle(lock)) {
      flushed = true;
      continue;
    }
    if (tryDisplay) {
      lock.unlock();
      tryDisplay = ServiceDisplay(kDisplayWaitMs);
      lock.lock();
      continue;
    }
    if (q.timers.empty())
      q.wake.wait(lock);
    else
      q.wake.wait_for(lock, std::chrono::milliseconds(5));
    tryDisplay = true;
  }
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue& q = CurrentQueue();
  bool shift = (q.keyState[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (q.keyState[VK_CONTROL] & 0x80) != 0;
  bool caps = (q.keyState[VK_CAPITAL] & 0x01) != 0;
  WCHAR ch = CharOfKey((UINT)msg->wParam, shift, ctrl && msg->message == WM_KEYDOWN, caps);
  if (ch) {
    UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character comes before anything queued after the key.
    // A key another process posted gives a character of that process too.
    q.posted.push_front(MSG{msg->hwnd, charMsg, (WPARAM)ch, msg->lParam, msg->time, msg->pt, msg->lPrivate});
  }
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  NoteDispatch();
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(Lock());
      // Only a timer that exists calls its procedure: lParam of a posted message proves nothing.
      for (const Timer& t : CurrentQueue().timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && (LPARAM)t.proc == msg->lParam) proc = t.proc;
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, Now());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    int before;
    {
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(msg->hwnd);
      if (!w) return 0;
      before = w->paintCount;
    }
    LRESULT r = CallProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    std::lock_guard<std::mutex> lock(Lock());
    // A handler that painted nothing would be asked again for ever.
    if (Window* w = Find(msg->hwnd); w && w->paintCount == before) ValidateLocked(*w);
    return r;
  }
  return CallProcFrom(msg->lPrivate == kPostedByOtherProcess, msg->hwnd, msg->message, msg->wParam,
                      msg->lParam);
}

BOOL InSendMessage() {
  std::lock_guard<std::mutex> lock(Lock());
  return CurrentQueue().sendDepth > 0;
}

DWORD GetMessagePos() {
  std::lock_guard<std::mutex> lock(Lock());
  const MSG& m = CurrentQueue().lastMsg;
  return (DWORD)MAKELONG(m.pt.x, m.pt.y);
}

LONG GetMessageTime() {
  std::lock_guard<std::mutex> lock(Lock());
  return (LONG)CurrentQueue().lastMsg.time;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid) {
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) {
    lock.unlock();
    DesktopEntry e;
    if (!LookupRemote(hWnd, e)) return 0;
    if (pid) *pid = (DWORD)e.pid;
    return e.tid;
  }
  if (pid) *pid = (DWORD)getpid();
  return w->queue->threadId;
}

// ---- timers ----

namespace {
// Thread timer ids are unique in the process, so any thread can kill one by its id.
UINT_PTR g_nextThreadTimer = 0x7F00;
}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue* target = &CurrentQueue();
  if (hWnd) {
    // A window's timer runs on the window's thread, whichever thread arms it.
    Window* w = FindLive(hWnd);
    if (!w || !w->queue || !w->queue->alive) return 0;
    target = w->queue;
  } else {
    bool existing = false;
    for (const Timer& t : target->timers) existing = existing || (!t.hwnd && t.id == id && id != 0);
    if (!existing) id = g_nextThreadTimer++;
  }
  ThreadQueue& q = *target;
  elapse = std::max(elapse, kMinTimerElapse);
  DWORD due = Now() + elapse;
  for (Timer& t : q.timers) {
    if (t.hwnd == hWnd && t.id == id) {
      t.elapse = elapse, t.proc = proc, t.due = due;
      q.wake.notify_all();
      return id ? id : 1;
    }
  }
  q.timers.push_back(Timer{hWnd, id, elapse, proc, due});
  q.wake.notify_all();
  return id ? id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(Lock());
  ThreadQueue* q = &CurrentQueue();
  if (hWnd) {
    Window* w = Find(hWnd);
    if (!w || !w->queue) return FALSE;
    q = w->queue;
  }
  auto match = [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; };
  auto it = std::find_if(q->timers.begin(), q->timers.end(), match);
  if (it == q->timers.end() && !hWnd) {
    // A thread timer may be killed from another thread (a socket closed by its reader).
    for (ThreadQueue* other : LiveQueuesLocked()) {
      auto found = std::find_if(other->timers.begin(), other->timers.end(), match);
      if (found != other->timers.end()) {
        q = other, it = found;
        break;
      }
    }
  }
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  return TRUE;
}

namespace ui {
namespace detail {
void KillWindowTimersLocked(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  auto& timers = w->queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}
}  // namespace detail
}  // namespace ui
