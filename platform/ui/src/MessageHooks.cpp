// Thread message hooks (WH_GETMESSAGE): the procedures a thread's GetMessage and PeekMessage run
// on each message they are about to return.
#include "MessageHooks.h"
#include "WindowTable.h"

#include <base/Error.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Hook {
  HHOOK handle = nullptr;
  DWORD thread = 0;
  HOOKPROC proc = nullptr;
  std::atomic<bool> removed{false};
};

std::mutex& HookLock() {
  static std::mutex m;
  return m;
}
// Every thread's hooks in the order they were installed.
std::vector<std::shared_ptr<Hook>>& Hooks() {
  static auto* hooks = new std::vector<std::shared_ptr<Hook>>;
  return *hooks;
}
std::atomic<int> g_hookCount{0};
uintptr_t g_nextHandle = 0;

// The chains running on this thread, innermost last (a hook may pump messages itself): each the
// thread's hooks as they were when it started, newest first.
thread_local std::vector<std::vector<std::shared_ptr<Hook>>> t_chains;

LRESULT CallFrom(const std::vector<std::shared_ptr<Hook>>& chain, size_t from, int code, WPARAM wParam,
                 LPARAM lParam) {
  for (size_t i = from; i < chain.size(); ++i)
    if (!chain[i]->removed) return chain[i]->proc(code, wParam, lParam);
  return 0;
}

}  // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_GETMESSAGE || !proc || threadId == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId != GetCurrentThreadId()) {
    std::lock_guard<std::mutex> lock(ui::detail::Lock());
    if (!ui::detail::QueueOfThread(threadId)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto hook = std::make_shared<Hook>();
  hook->thread = threadId;
  hook->proc = proc;
  std::lock_guard<std::mutex> lock(HookLock());
  hook->handle = (HHOOK)(++g_nextHandle);
  Hooks().push_back(hook);
  ++g_hookCount;
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
  std::lock_guard<std::mutex> lock(HookLock());
  auto& hooks = Hooks();
  auto it = std::find_if(hooks.begin(), hooks.end(), [handle](const auto& h) { return h->handle == handle; });
  if (!handle || it == hooks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  (*it)->removed = true;
  hooks.erase(it);
  --g_hookCount;
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK handle, int code, WPARAM wParam, LPARAM lParam) {
  if (t_chains.empty()) return 0;
  // A copy: the hook called next may start a chain of its own.
  const std::vector<std::shared_ptr<Hook>> chain = t_chains.back();
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i]->handle == handle) return CallFrom(chain, i + 1, code, wParam, lParam);
  return 0;
}

void ui::detail::RunGetMessageHooks(MSG* msg, UINT removeFlags) {
  if (g_hookCount.load() == 0 || !msg) return;
  std::vector<std::shared_ptr<Hook>> chain;
  {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(HookLock());
    for (auto it = Hooks().rbegin(); it != Hooks().rend(); ++it)
      if ((*it)->thread == thread) chain.push_back(*it);
  }
  if (chain.empty()) return;
  t_chains.push_back(chain);
  struct Pop {
    ~Pop() { t_chains.pop_back(); }
  } pop;
  CallFrom(chain, 0, HC_ACTION, (removeFlags & PM_REMOVE) ? PM_REMOVE : PM_NOREMOVE, (LPARAM)msg);
}
