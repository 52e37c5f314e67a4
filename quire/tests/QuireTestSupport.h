// What the report control's tests share: the program's folders under a scratch folder of the
// test program (registry, temporary folder), the control's library reached through a folder of
// its own (a link to the built library, with "Scrivo.ini" and the sample template database
// beside it, so that the library's folder is the test's), loaded and registered; and comhost
// runs.
#pragma once

#include <ui/WindowApi.h>

#include <functional>
#include <string>
#include <vector>

namespace quiretest {

// The scratch folder of the test program, made on first use.
const std::string& Scratch();
// The library's folder and file under the scratch folder.
std::string LibraryDir();
std::string LibraryPath();
// Sets the environment (registry file, temporary folder), writes the library's folder with its
// settings file (LogLevel 1) and loads and registers the library once; false with the reason.
bool LoadAndRegister(std::string& error);
// Runs comhost with the arguments and the extra environment ("NAME=value"); its standard output
// and exit code (-1 when it did not end normally within the time).
std::string RunComhost(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status,
                       int timeoutSeconds = 120);

// ---- windows ----
std::string ClassOf(HWND hWnd);
// The first descendant of a window (depth first) that passes the test; none.
HWND FindDescendant(HWND root, const std::function<bool(HWND)>& test);
// The enabled, visible tab-stop buttons of the first bar of the report dialog inside the
// control that has such buttons, in tab order.
std::vector<HWND> BarButtons(HWND control);

// The host's own message loop: takes each message and dispatches it, translating nothing
// itself (no pre-translation, no dialog keys), and counts the messages the control's hook took
// (emptied to id 0).
struct HostLoop {
  int emptied = 0;
  void Run();
  // Runs until done(), at most ms milliseconds; whether done() came.
  bool RunUntil(const std::function<bool()>& done, int ms = 5000);
};

}  // namespace quiretest
