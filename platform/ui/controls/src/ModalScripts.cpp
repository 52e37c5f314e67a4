/*
 * Keeps one process-wide set of queued answers and records. Tests push scripts at the back,
 * TakeFront() pops them from the front, and each test function holds the shared mutex while it
 * touches them.
 */
#include "ModalScripts.h"

namespace ui {
namespace controls {
namespace detail {

ControlScripts& Scripts() {
  // Allocated once and not deleted, so the queues and their mutex stay usable while other static
  // objects are destroyed.
  static auto* scripts = new ControlScripts;
  return *scripts;
}

}  // namespace detail
}  // namespace controls

namespace test {

using controls::detail::Scripts;

void ScriptDialog(std::function<void(CDialog&)> script) {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  Scripts().dialogs.push_back(std::move(script));
}

std::vector<ShownModalDialog> ShownModalDialogs() {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  return Scripts().shownDialogs;
}

void ScriptDragDrop(std::vector<DragStep> steps, bool cancel) {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  Scripts().drags.push_back({std::move(steps), cancel});
}

void ScriptTrack(std::vector<POINT> points, bool cancel) {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  Scripts().tracks.push_back({std::move(points), cancel});
}

void ResetControls() {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  auto& s = Scripts();
  s.dialogs.clear();
  s.shownDialogs.clear();
  s.drags.clear();
  s.tracks.clear();
}

}  // namespace test
}  // namespace ui
