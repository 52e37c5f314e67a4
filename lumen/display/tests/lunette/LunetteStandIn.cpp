// Stands in for the outside 64-bit viewer in the view tests: shows a top-level window and
// answers the viewer's WM_COPYDATA codes, writing one line per message to the file named by
// LUNETTE_LOG: "open <path>" (answers 1, 0 for a path holding "refuse"), "frame" (answers 7),
// "save <path>" (answers 1), and "quit" when its message loop ends.
#include <ui/Ui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Record(const std::string& line) {
  const char* path = getenv("LUNETTE_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

LRESULT CALLBACK ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return 0;
    std::string text;
    if (data->lpData) text.assign(static_cast<const char*>(data->lpData), data->cbData);
    switch (data->dwData) {
      case 100:
        Record("open " + text);
        return text.find("refuse") == std::string::npos ? 1 : 0;
      case 110:
        Record("frame" + std::string(data->cbData ? " with data" : ""));
        return 7;
      case 111:
        Record("save " + text);
        return 1;
    }
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASS wc{};
  wc.lpszClassName = "LunetteStandIn";
  wc.lpfnWndProc = ViewerProc;
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "LunetteStandIn", "Lunette", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                             nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, SW_SHOW);
  Record("started");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  Record("quit");
  return 0;
}
