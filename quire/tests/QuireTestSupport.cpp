#include "QuireTestSupport.h"

#include <com/Server.h>

#include <base/Library.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quiretest {

namespace {
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

const std::string& Scratch() {
  static suitetest::TempFolder folder("quire-test");  // removed when the test program ends
  return folder.path();
}

std::string LibraryDir() { return Scratch() + "/bin"; }
std::string LibraryPath() { return LibraryDir() + "/libQuire.so"; }

bool LoadAndRegister(std::string& error) {
  static bool done = false;
  static std::string failure;
  if (done) return error = failure, failure.empty();
  done = true;
  namespace fs = std::filesystem;
  fs::create_directories(Scratch() + "/tmp");
  fs::create_directories(LibraryDir());
  // An earlier "Quire" folder of the temporary folder, open to others, is made this user's alone.
  fs::create_directories(Scratch() + "/tmp/Quire");
  chmod((Scratch() + "/tmp/Quire").c_str(), 0755);
  setenv("SUITE_REGISTRY_FILE", (Scratch() + "/registry.reg").c_str(), 1);
  setenv("TMPDIR", (Scratch() + "/tmp").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (Scratch() + "/windows").c_str(), 1);
  std::error_code ec;
  fs::create_symlink(QUIRE_LIBRARY, LibraryPath(), ec);
  if (ec) return error = failure = "cannot link the library: " + ec.message(), false;
  fs::copy_file(SAMPLE_TEMPLATE_DB, LibraryDir() + "/LemLib.Dll", fs::copy_options::overwrite_existing, ec);
  std::ofstream(LibraryDir() + "/Scrivo.ini") << "[Config]\r\nLogLevel=1\r\n[Template]\r\nDB=LemLib.Dll\r\n";
  HMODULE library = LoadLibrary(LibraryPath().c_str());
  if (!library) {
    void* again = dlopen(LibraryPath().c_str(), RTLD_NOW);
    return error = failure = std::string("cannot load the library: ") + (again ? "?" : dlerror()), false;
  }
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  if (!reg) return error = failure = "no DllRegisterServer", false;
  const HRESULT hr = reg();
  if (hr != S_OK) return error = failure = "DllRegisterServer failed", false;
  return true;
}

std::string RunComhost(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status,
                       int timeoutSeconds) {
  std::string command = "env";
  for (const std::string& e : env) command += " " + ShellQuoted(e);
  command += " timeout " + std::to_string(timeoutSeconds) + " " + ShellQuoted(COMHOST_PATH);
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  command += " 2>&1";
  return suitetest::CommandOutput(command, status);
}

std::string ClassOf(HWND hWnd) {
  char name[64] = "";
  ::GetClassName(hWnd, name, sizeof name);
  return name;
}

HWND FindDescendant(HWND root, const std::function<bool(HWND)>& test) {
  for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (test(c)) return c;
    if (HWND below = FindDescendant(c, test)) return below;
  }
  return nullptr;
}

namespace {
bool UsableButton(HWND h) {
  return ClassOf(h) == "Button" && ::IsWindowVisible(h) && ::IsWindowEnabled(h) &&
         (::GetWindowLong(h, GWL_STYLE) & WS_TABSTOP);
}
}  // namespace

std::vector<HWND> BarButtons(HWND control) {
  std::vector<HWND> buttons;
  HWND first = FindDescendant(control, UsableButton);
  if (!first) return buttons;
  for (HWND c = ::GetWindow(::GetParent(first), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (UsableButton(c)) buttons.push_back(c);
  return buttons;
}

void HostLoop::Run() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == 0) ++emptied;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

bool HostLoop::RunUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Run();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quiretest
