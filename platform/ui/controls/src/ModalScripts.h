// The scripted answers of the controls layer's modal things and their records.
#pragma once

#include <controls/ControlsTest.h>

#include <deque>
#include <mutex>

namespace ui {
namespace controls {
namespace detail {

struct ControlScripts {
  std::mutex lock;
  std::deque<std::function<void(CDialog&)>> dialogs;
  std::vector<test::ShownModalDialog> shownDialogs;
  std::deque<std::pair<std::vector<test::DragStep>, bool>> drags;
  std::deque<std::pair<std::vector<POINT>, bool>> tracks;
};

ControlScripts& Scripts();

template <class T>
bool TakeFront(std::deque<T>& queue, T& out) {
  std::lock_guard<std::mutex> lock(Scripts().lock);
  if (queue.empty()) return false;
  out = std::move(queue.front());
  queue.pop_front();
  return true;
}

}  // namespace detail
}  // namespace controls
}  // namespace ui
