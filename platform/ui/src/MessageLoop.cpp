#include <ui/MessageLoop.h>

#include <base/Clock.h>

namespace {
thread_local CWnd* t_mainWnd = nullptr;
// A pump that meets a window painting or posting for ever still returns.
const int kMaxPending = 100000;
}  // namespace

void ui::SetMainWnd(CWnd* wnd) { t_mainWnd = wnd; }
CWnd* ui::GetMainWnd() { return t_mainWnd; }
CWnd* AfxGetMainWnd() { return t_mainWnd; }

BOOL ui::PreTranslateMessage(MSG* msg) {
  if (!msg || !msg->hwnd) return FALSE;
  HWND main = t_mainWnd ? t_mainWnd->m_hWnd : nullptr;
  if (CWnd::WalkPreTranslateTree(main, msg)) return TRUE;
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

BOOL ui::RunModalLoopUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage((int)msg.wParam);
      return FALSE;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return TRUE;
}

void ui::DispatchWaitingMessages(DWORD maxMs) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage((int)msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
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
