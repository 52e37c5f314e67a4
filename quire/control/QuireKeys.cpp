// The key hook of the report control: one WH_GETMESSAGE hook per thread that has controls,
// counted by them. A message taken from the queue for a window inside a control (keys 0x100 to
// 0x108, left button presses and double-clicks) is offered to the control's windows before the
// host dispatches it; one they take is emptied.
#include "QuireCtrl.h"
#include "QuireApp.h"

#include <ui/WindowApi.h>

#include <map>
#include <mutex>

namespace {

struct ThreadHook {
  HHOOK hook = nullptr;
  int controls = 0;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::map<DWORD, ThreadHook>& Hooks() {
  static auto* hooks = new std::map<DWORD, ThreadHook>;
  return *hooks;
}

HHOOK HookOfThisThread() {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Hooks().find(GetCurrentThreadId());
  return it == Hooks().end() ? nullptr : it->second.hook;
}

bool Routed(UINT message) {
  return (message >= WM_KEYFIRST && message <= 0x108) || message == WM_LBUTTONDOWN ||
         message == WM_LBUTTONDBLCLK;
}

LRESULT CALLBACK ControlKeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  if (code >= 0 && wParam == PM_REMOVE && msg && Routed(msg->message)) {
    if (CQuireCtrl* control = CQuireCtrl::OfWindow(msg->hwnd)) {
      if (CWnd::WalkPreTranslateTree(control->m_hWnd, msg)) {
        msg->message = 0;
        msg->wParam = 0;
        msg->lParam = 0;
      }
    }
  }
  return CallNextHookEx(HookOfThisThread(), code, wParam, lParam);
}

}  // namespace

DWORD AttachControlKeyHook() {
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard<std::mutex> lock(Lock());
  ThreadHook& entry = Hooks()[thread];
  if (!entry.hook) entry.hook = SetWindowsHookEx(WH_GETMESSAGE, &ControlKeyboardHook, nullptr, thread);
  ++entry.controls;
  return thread;
}

void DetachControlKeyHook(DWORD thread) {
  std::lock_guard<std::mutex> lock(Lock());
  auto it = Hooks().find(thread);
  if (it == Hooks().end()) return;
  if (--it->second.controls > 0) return;
  if (it->second.hook) UnhookWindowsHookEx(it->second.hook);
  Hooks().erase(it);
}
