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
// A folder of the control's library (a link to the built library) with the settings file text
// `ini`, the sample template database "LemLib.Dll" and the sample report mode "CT"; the path of
// the library in it, empty with the reason in error.
std::string MakeLibraryFolder(const std::string& folder, const std::string& ini, std::string& error);
// Runs comhost with the arguments and the extra environment ("NAME=value"); its standard output
// and exit code (-1 when it did not end normally within the time).
std::string RunComhost(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status,
                       int timeoutSeconds = 120);

// ---- comhost's output ----
// One line of it: an event ("event", its dispatch id, its arguments), a result ("=", the kind
// in `kind`, the value in args[0]) or an error ("error", the whole line in args[0]). Texts
// are UTF-8 with comhost's escapes undone.
struct ComhostLine {
  std::string what, kind;
  int id = 0;
  std::vector<std::string> args;
};
std::vector<ComhostLine> ParseComhost(const std::string& out);
// The events of that id, in order.
std::vector<ComhostLine> EventsOf(const std::vector<ComhostLine>& lines, int id);
// The results, in order.
std::vector<std::string> Results(const std::vector<ComhostLine>& lines);
// A text as a quoted comhost argument.
std::string Quoted(const std::string& text);

// ---- examinations ----
// The sample examination (UTF-8, on one line) with the report mode "CT" beside the library,
// `infoAttributes` added to its info element and `elements` to its root.
std::string SampleExam(const std::string& infoAttributes = "", const std::string& elements = "");
// XML compared after parsing: the canonical form of a text (UTF-8) with the root's children of
// the listed names removed; empty when the text is no XML.
std::string Canonical(const std::string& xml, const std::vector<std::string>& removedRootChildren = {});
// The names of the root's children, in order.
std::vector<std::string> RootChildren(const std::string& xml);
// An attribute of the first element of that name (anywhere); "(none)" when missing.
std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& attribute);
// The values of an attribute of every element of that name, in document order.
std::vector<std::string> AttributesOf(const std::string& xml, const std::string& element,
                                      const std::string& attribute);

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
