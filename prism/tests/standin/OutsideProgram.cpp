// Stands in for the outside programs the viewer starts (ClearCanvas, the report program, RadiAnt,
// Mergo, a 3D workstation). It appends to the file named by OUTSIDE_LOG one line per argument
// ("arg <text>"), and with OUTSIDE_TITLE set it shows a top-level window of that title that
// records every WM_COPYDATA as "copydata <code> <cbData> <text>" and answers 1 (0 when the text
// holds "refuse"). Without a title it ends at once; the last line is always "end".
#include <ui/Ui.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Record(const std::string& line) {
  const char* path = getenv("OUTSIDE_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return 0;
    std::string text;
    if (data->lpData) text.assign(static_cast<const char*>(data->lpData), data->cbData);
    Record("copydata " + std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " + text);
    return text.find("refuse") == std::string::npos ? 1 : 0;
  }
  if (msg == WM_CLOSE) {
    Record("close");
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) Record(std::string("arg ") + argv[i]);
  const char* title = getenv("OUTSIDE_TITLE");
  if (title && *title) {
    WNDCLASS wc{};
    wc.lpszClassName = "OutsideStandIn";
    wc.lpfnWndProc = WindowProc;
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, "OutsideStandIn", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    Record("window");
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  Record("end");
  return 0;
}
