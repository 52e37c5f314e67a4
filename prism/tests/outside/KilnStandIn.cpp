// Stands in for the disc burner Kiln in the viewer control's tests: shows a window titled with
// the text after "-Caption" and writes one line per WM_COPYDATA to the file named by KILN_LOG:
// "<code> <cbData> <hex of the payload>". Answers 1, and 0 for an item whose text holds "refuse".
#include <ui/Ui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Record(const std::string& line) {
  const char* path = getenv("KILN_LOG");
  if (!path) return;
  if (FILE* f = fopen(path, "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

LRESULT CALLBACK KilnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return 0;
    std::string bytes;
    if (data->lpData) bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
    std::string hex;
    for (unsigned char c : bytes) {
      char two[3];
      snprintf(two, sizeof two, "%02x", c);
      hex += two;
    }
    Record(std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " + hex +
           (wParam ? " sender" : ""));
    return bytes.find("refuse") == std::string::npos ? 1 : 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  std::string caption;
  for (int i = 1; i + 1 < argc; ++i)
    if (strcmp(argv[i], "-Caption") == 0) caption = argv[i + 1];
  if (caption.empty()) return 2;
  WNDCLASS wc{};
  wc.lpszClassName = "KilnStandIn";
  wc.lpfnWndProc = KilnProc;
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "KilnStandIn", caption.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
  if (!hwnd) return 1;
  ShowWindow(hwnd, SW_SHOW);
  Record("started " + caption);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}
