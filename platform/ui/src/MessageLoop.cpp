/*
 * Takes a thread's messages from its queue and hands them on: offered first to a filter or the
 * pretranslate step, then translated and dispatched. The loops differ in when they end and in
 * whether WM_QUIT is consumed or put back for a loop further out. The main window is kept per
 * thread, so each thread that pumps sees only the one it set itself. The rest supports modal
 * windows: placing them over their owner and logging those answered without being shown.
 */
#include <ui/MessageLoop.h>

#include "DisplayBridge.h"

#include <base/Clock.h>
#include <base/CodePage.h>
#include <ui/Monitors.h>

#include <cstdio>
#include <mutex>

namespace {
thread_local CWnd* t_mainWnd = nullptr;
// A pump that meets a window painting or posting for ever still returns.
const int kMaxPending = 100000;
}  // namespace

void ui::SetMainWnd(CWnd* wnd) { t_mainWnd = wnd; }
CWnd* ui::GetMainWnd() { return t_mainWnd; }
CWnd* AfxGetMainWnd() { return t_mainWnd; }

// TRUE means the message was consumed and must not be dispatched. Messages without a window are
// refused at once, so thread messages skip this step.
BOOL ui::PreTranslateMessage(MSG* msg) {
  if (!msg || !msg->hwnd) return FALSE;
  HWND main = t_mainWnd ? t_mainWnd->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(main, msg)) return TRUE;
  // The main window is asked directly only for a message whose root window is another one.
  if (main && IsWindow(main) && GetAncestor(msg->hwnd, GA_ROOT) != main)
    return t_mainWnd->PreTranslateMessage(msg);
  return FALSE;
}

BOOL ui::PumpMessage() {
  MSG msg;
  if (!GetMessage(&msg, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return TRUE;
}

// A filter given here replaces PreTranslateMessage altogether. The result is the exit code carried
// by WM_QUIT.
int ui::RunMessageLoop(const std::function<BOOL(MSG*)>& filter) {
  MSG msg;
  for (;;) {
    BOOL r = GetMessage(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) break;
    if (!(filter ? filter(&msg) : PreTranslateMessage(&msg))) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return (int)msg.wParam;
}

void ui::DispatchWaitingMessages(DWORD maxMs) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessage has already cleared the quit state, so it is set again; otherwise the outer
      // loop would never end.
      PostQuitMessage((int)msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // Tested after a dispatch, so at least one waiting message is handled even with maxMs 0. The
    // unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (maxMs != INFINITE && DWORD(GetTickCount() - start) > maxMs) break;
  }
}

int ui::PumpPendingMessages() {
  MSG msg;
  int handled = 0;
  while (handled < kMaxPending && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage((int)msg.wParam);
      break;
    }
    ++handled;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return handled;
}

bool ui::ModalShowsOnDisplay() { return ui::detail::DisplayShowsThisThread(); }

ui::ModalEnd ui::RunModalLoop(HWND window, const std::function<bool()>& done,
                              const std::function<bool(MSG*)>& filter) {
  for (;;) {
    // Tested before each wait, so a handler that finishes the modal state ends the loop without
    // another message. When the window is gone as well, kDone wins.
    if (done && done()) return ModalEnd::kDone;
    if (window && !IsWindow(window)) return ModalEnd::kWindowGone;
    MSG msg;
    BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      // The quit is posted again so that the loops around this one end too.
      PostQuitMessage(got == 0 ? (int)msg.wParam : 0);
      return ModalEnd::kQuit;
    }
    // Unlike in RunMessageLoop, a message the filter declines still goes through
    // PreTranslateMessage.
    if (filter && filter(&msg)) continue;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

void ui::CenterOnOwner(HWND window, HWND owner) {
  RECT me;
  if (!GetWindowRect(window, &me)) return;
  RECT around{};
  HMONITOR monitor = nullptr;
  if (owner && IsWindow(owner) && IsWindowVisible(owner) && GetWindowRect(owner, &around)) {
    monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
  } else {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfo(monitor, &info)) info.rcWork = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Still empty when there is no usable owner; the window is then centred in the work area of the
  // cursor's monitor.
  if (around.right <= around.left) around = info.rcWork;
  const RECT& work = info.rcWork;
  const int w = me.right - me.left, h = me.bottom - me.top;
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  // The left and top limits are applied last: a window 1000 wide in a work area from 0 to 800 gets
  // -200 from the inner min, then 0, so its left edge stays reachable.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
std::mutex g_modalLogLock;
// Allocated once and never destroyed, so logging still works while static objects are being torn
// down.
std::function<void(const CString&)>& ModalLog() {
  static auto* log = new std::function<void(const CString&)>;
  return *log;
}
}  // namespace

// An empty function sends the lines back to stderr.
void ui::SetModalLog(std::function<void(const CString& line)> log) {
  std::lock_guard<std::mutex> lock(g_modalLogLock);
  ModalLog() = std::move(log);
}

void ui::LogUnansweredModal(const char* kind, const CString& text, const char* answer) {
  CString line;
  line.Format("%s not shown (no display), answered %s: %s", kind, answer, text.GetString());
  std::function<void(const CString&)> log;
  {
    std::lock_guard<std::mutex> lock(g_modalLogLock);
    // Copied so that the callback runs without the lock and may call SetModalLog itself.
    log = ModalLog();
  }
  if (log)
    log(line);
  else
    fprintf(stderr, "%s\n", base::AnsiToUtf8(line).c_str());
}
