// Stands in for the function selector program in tests: a hidden top-level window titled
// "SundrySelector" with a shared child window of id 2000, answering WM_COPYDATA as the selector
// does. Every message it gets is appended to the log file as one line "got <code> <text>".
//   SundryStandIn --log <file> [--choose <n>] [--list <text>] [--cancel] [--no-child]
//                 [--delay <ms>] [--die]
// Code 100 answers --choose (0 when not given) after --delay milliseconds, as a person takes
// time in the dialog, or with --die ends the process without answering; code 200 puts --list
// into child 2000 and answers 1, or 0 with --cancel. WM_CLOSE ends it ("bye" in the log).
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string g_log;
int g_choose = 0;
std::string g_list;
bool g_cancel = false;
int g_delayMs = 0;
bool g_die = false;
HWND g_child = nullptr;

void Log(const std::string& line) {
  FILE* f = fopen(g_log.c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

LRESULT CALLBACK SelectorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lParam;
    if (!cds) return 0;
    std::string text;
    if (cds->lpData) text.assign((const char*)cds->lpData, cds->cbData);
    // The sender gives no terminating zero: a zero byte inside would show as "\0" here.
    if (text.find('\0') != std::string::npos) text = "(zero byte)";
    Log("got " + std::to_string(cds->dwData) + " " + text);
    if (cds->dwData == 100) {
      if (g_die) _exit(3);
      if (g_delayMs > 0) usleep((useconds_t)g_delayMs * 1000);
      return g_choose;
    }
    if (cds->dwData == 200) {
      if (g_cancel) return 0;
      if (g_child) SetWindowText(g_child, g_list.c_str());
      return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_CLOSE) {
    Log("bye");
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  bool child = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--log" && i + 1 < argc)
      g_log = argv[++i];
    else if (a == "--choose" && i + 1 < argc)
      g_choose = atoi(argv[++i]);
    else if (a == "--list" && i + 1 < argc)
      g_list = argv[++i];
    else if (a == "--cancel")
      g_cancel = true;
    else if (a == "--no-child")
      child = false;
    else if (a == "--delay" && i + 1 < argc)
      g_delayMs = atoi(argv[++i]);
    else if (a == "--die")
      g_die = true;
  }
  if (g_log.empty()) {
    fprintf(stderr,
            "usage: SundryStandIn --log <file> [--choose n] [--list text] [--cancel] [--no-child] [--delay "
            "ms] [--die]\n");
    return 2;
  }
  WNDCLASS wc{};
  wc.lpszClassName = "SundryStandIn";
  wc.lpfnWndProc = SelectorProc;
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "SundryStandIn", "SundrySelector", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  if (!hwnd) return 1;
  if (child) {
    g_child =
        CreateWindowEx(0, "SundryStandIn", "", WS_CHILD, 0, 0, 10, 10, hwnd, (HMENU)2000, nullptr, nullptr);
    ui::ShareChildWindow(g_child);
  }
  Log("ready");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}
