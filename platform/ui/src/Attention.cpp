// The bell and the attention hint: shown on the display when there is one, recorded always.
#include "ModalScript.h"

#include <ui/Display.h>
#include <ui/WindowApi.h>

BOOL Beep(DWORD frequency, DWORD duration) {
  {
    // The inner block releases the script lock before the display is called, so no display work
    // runs under it.
    std::lock_guard<std::mutex> lock(ui::detail::Script().lock);
    ui::detail::Script().beeps.push_back(ui::test::Sounded{frequency, duration});
  }
  ui::display::RingBell((int)frequency, (int)duration);
  return TRUE;
}

BOOL FlashWindow(HWND hWnd, BOOL invert) {
  // A child's handle resolves to its root, so the record and the hint both name the top-level
  // window.
  HWND top = GetAncestor(hWnd, GA_ROOT);
  if (!top) return FALSE;
  // Read before the hint changes, because the result reports the state before the call.
  const BOOL wasActive = GetActiveWindow() == top;
  {
    std::lock_guard<std::mutex> lock(ui::detail::Script().lock);
    ui::detail::Script().flashes.push_back(ui::test::Flashed{top, invert});
  }
  ui::display::SetUrgent(top, invert != FALSE);
  return wasActive;
}

namespace ui {
namespace test {

std::vector<Sounded> Beeps() {
  // The list is copied under the lock; later beeps don't alter the caller's copy.
  std::lock_guard<std::mutex> lock(detail::Script().lock);
  return detail::Script().beeps;
}

std::vector<Flashed> FlashedWindows() {
  std::lock_guard<std::mutex> lock(detail::Script().lock);
  return detail::Script().flashes;
}

}  // namespace test
}  // namespace ui
