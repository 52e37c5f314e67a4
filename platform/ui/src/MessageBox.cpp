// Message boxes answered by scripts, the record of them, and window drags by script.
#include "ModalScript.h"
#include "WindowTable.h"

#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>

#include <errno.h>

using namespace ui::detail;

namespace {

std::string& AppName() {
  static std::string* name = new std::string(program_invocation_short_name);
  return *name;
}

// The button a box answers with when nobody scripted one.
int DefaultAnswer(UINT type) {
  static const int buttons[][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
  UINT kind = type & MB_TYPEMASK;
  if (kind > 5) kind = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return buttons[kind][def];
}

}  // namespace

namespace ui {
namespace detail {

ModalScript& Script() {
  static ModalScript* s = new ModalScript;
  return *s;
}

test::DialogAnswer ShowCommonDialog(const test::ShownDialog& shown) {
  std::lock_guard<std::mutex> lock(Script().lock);
  test::DialogAnswer answer;
  answer.result = IDCANCEL;
  if (!Script().dialogAnswers.empty()) {
    answer = Script().dialogAnswers.front();
    Script().dialogAnswers.pop_front();
  }
  Script().shownDialogs.push_back(shown);
  Script().shownDialogs.back().result = answer.result;
  return answer;
}

bool TakeScriptedDrag(POINT& offset) {
  std::lock_guard<std::mutex> lock(Script().lock);
  if (Script().drags.empty()) return false;
  offset = Script().drags.front();
  Script().drags.pop_front();
  return true;
}

}  // namespace detail
}  // namespace ui

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  ui::test::ShownMessageBox box;
  box.owner = owner;
  box.text = text ? text : "";
  box.caption = caption ? caption : "Error";
  box.type = type;
  std::function<int(const ui::test::ShownMessageBox&)> answer;
  {
    std::lock_guard<std::mutex> lock(Script().lock);
    if (!Script().boxAnswers.empty()) {
      answer = std::move(Script().boxAnswers.front());
      Script().boxAnswers.pop_front();
    }
  }
  // The box is modal to its owner's top-level window while it is shown.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  bool disabled = top && IsWindowEnabled(top);
  if (disabled) EnableWindow(top, FALSE);
  box.answer = answer ? answer(box) : DefaultAnswer(type);
  if (disabled && IsWindow(top)) EnableWindow(top, TRUE);
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().shownBoxes.push_back(box);
  return box.answer;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  HWND owner = GetActiveWindow();
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  return MessageBox(owner, text, AfxGetAppName(), type);
}

LPCTSTR AfxGetAppName() { return AppName().c_str(); }
void ui::SetAppName(LPCTSTR name) { AppName() = name ? name : ""; }

namespace ui {
namespace test {

void AnswerMessageBox(int answer) {
  AnswerMessageBox([answer](const ShownMessageBox&) { return answer; });
}

void AnswerMessageBox(std::function<int(const ShownMessageBox&)> answer) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().boxAnswers.push_back(std::move(answer));
}

std::vector<ShownMessageBox> ShownMessageBoxes() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownBoxes;
}

void ScriptDrag(int dx, int dy) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().drags.push_back(POINT{dx, dy});
}

void ChooseMenuItem(UINT id) {
  ChooseMenuItem([id](const ShownMenu&) { return id; });
}

void ChooseMenuItem(std::function<UINT(const ShownMenu&)> choose) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().menuChoices.push_back(std::move(choose));
}

std::vector<ShownMenu> ShownMenus() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownMenus;
}

void AnswerDialog(const DialogAnswer& answer) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().dialogAnswers.push_back(answer);
}

std::vector<ShownDialog> ShownDialogs() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownDialogs;
}

void ResetModal() {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().dialogAnswers.clear();
  Script().shownDialogs.clear();
  Script().boxAnswers.clear();
  Script().shownBoxes.clear();
  Script().menuChoices.clear();
  Script().shownMenus.clear();
  Script().drags.clear();
}

}  // namespace test
}  // namespace ui
