/*
 * Models the notification area in memory: icons are (window, id) pairs, and whether a call
 * succeeds depends on whether its pair is present. Calls are logged with their results for later
 * reading, and one mutex guards both lists.
 */
#include <ui/ShellNotify.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {
struct NotifyState {
  std::mutex mutex;
  std::vector<ui::ShellNotifyCall> calls;
  std::vector<std::pair<HWND, UINT>> icons;
};

// Built on first use, so it exists even for a call made during static initialisation.
NotifyState& State() {
  static NotifyState state;
  return state;
}
}  // namespace

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATA data) {
  NotifyState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!data) return FALSE;
  auto key = std::make_pair(data->hWnd, data->uID);
  auto it = std::find(state.icons.begin(), state.icons.end(), key);
  BOOL result = FALSE;
  switch (message) {
    case NIM_ADD:
      if (it == state.icons.end()) {
        state.icons.push_back(key);
        result = TRUE;
      }
      break;
    case NIM_MODIFY:
      result = it != state.icons.end();
      break;
    case NIM_DELETE:
      if (it != state.icons.end()) {
        state.icons.erase(it);
        result = TRUE;
      }
      break;
    default:
      break;
  }
  // Failed calls and unknown messages are logged too, with result FALSE. Only a null data leaves
  // no entry.
  state.calls.push_back({message, *data, result});
  return result;
}

namespace ui {
std::vector<ShellNotifyCall> ShellNotifyCalls() {
  // The returned vector is copied before the lock is released.
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().calls;
}

void ResetShellNotify() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().calls.clear();
  State().icons.clear();
}

BOOL HasShellNotifyIcon(HWND window, UINT id) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const auto& icons = State().icons;
  return std::find(icons.begin(), icons.end(), std::make_pair(window, id)) != icons.end();
}
}  // namespace ui
