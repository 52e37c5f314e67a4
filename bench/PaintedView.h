// Whether a window and every visible window below it have painted what they were asked to (no
// update region left), for benchmarks that time a window to its first picture.
#pragma once

#include <ui/WindowApi.h>

namespace bench {

inline bool Painted(HWND hwnd) {
  if (!hwnd || !::IsWindowVisible(hwnd)) return true;
  if (::GetUpdateRect(hwnd, nullptr, FALSE)) return false;
  for (HWND c = ::GetWindow(hwnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (!Painted(c)) return false;
  return true;
}

}  // namespace bench
