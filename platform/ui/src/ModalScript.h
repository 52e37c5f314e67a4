// Scripted answers for modal things and the record of what they showed (tests set and read them
// through ui/UiTest.h). Guarded by its own lock; callbacks run without it.
#pragma once

#include <ui/UiTest.h>

#include <deque>
#include <mutex>

namespace ui {
namespace detail {

struct ModalScript {
  std::mutex lock;
  std::deque<std::function<int(const test::ShownMessageBox&)>> boxAnswers;
  std::vector<test::ShownMessageBox> shownBoxes;
  std::deque<std::function<UINT(const test::ShownMenu&)>> menuChoices;
  std::vector<test::ShownMenu> shownMenus;
  std::deque<POINT> drags;
  std::deque<std::function<test::DialogAnswer(const test::ShownDialog&)>> dialogAnswers;
  std::vector<test::ShownDialog> shownDialogs;
  std::vector<test::Sounded> beeps;
  std::vector<test::Flashed> flashes;
};

// Records a common dialog and returns its answer (IDCANCEL when none was scripted).
test::DialogAnswer ShowCommonDialog(const test::ShownDialog& shown);

ModalScript& Script();

}  // namespace detail
}  // namespace ui
