// Stands in for the print program Sepiar in the viewer control's tests: shows a window of the
// dialog class "#32770" titled "Sepiar" and writes one line per WM_COPYDATA to the file named by
// SEPIAR_LOG: "<code> <cbData> <text>" (code 2 carries no data). Answers 1.
#include <ui/Ui.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Record(const std::string& line) {
  const char* path = getenv("SEPIAR_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

LRESULT CALLBACK SepiarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return 0;
    std::string text = data->lpData ? std::string(static_cast<const char*>(data->lpData), data->cbData) : "(null)";
    Record(std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " + text + (wParam ? " sender" : ""));
    return 1;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  WNDCLASS wc{};
  wc.lpszClassName = "#32770";
  wc.lpfnWndProc = SepiarProc;
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "#32770", "Sepiar", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                             nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, SW_SHOW);
  Record("started");
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}
