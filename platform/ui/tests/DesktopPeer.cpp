// A second process for the desktop tests: shows a top-level window and answers what the tests
// send it, writing one line to stdout for every thing it receives.
//   desktop_peer host <title> <property>
// It has two child windows, "Shared" (id 7, shared with other processes) and "Private", with the same
// procedure. Lines: "ready <hwnd>", "got <dwData> <text>", "posted <wParam> <lParam>", "busy", "bye".
// WM_COPYDATA codes: 5 calls the sender back (WM_USER+5, then WM_COPYDATA 6 with the same text)
// and answers 100 + what the callbacks answered; 7 never answers; 2 answers cbData + 1 when
// lpData is NULL; others answer cbData. WM_USER+1 answers wParam + lParam, WM_USER+3 shows the
// window with show command wParam (and answers 1), the registered message "SuiteDesktopPing"
// wParam * 2. Where messages came from: WM_USER+10 answers 1 when it came from another process,
// plus 2 when a WM_USER+11 it sends itself meanwhile did; a posted WM_USER+6 says "origin <1 or
// 0>", and WM_USER+7 posts the peer a WM_USER+6 of its own.
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

UINT g_ping = 0;

void Say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lParam;
    if (!cds) return -1;
    std::string text;
    if (cds->lpData) text.assign((const char*)cds->lpData, strnlen((const char*)cds->lpData, cds->cbData));
    Say("got " + std::to_string(cds->dwData) + " " + text);
    switch (cds->dwData) {
      case 5: {
        HWND back = (HWND)wParam;
        LRESULT first = SendMessage(back, WM_USER + 5, cds->cbData, 0);
        COPYDATASTRUCT echo{6, (DWORD)text.size(), (PVOID)text.data()};
        LRESULT second = SendMessage(back, WM_COPYDATA, (WPARAM)hwnd, (LPARAM)&echo);
        return 100 + first + second;
      }
      case 7:
        Say("busy");
        for (;;) pause();
      case 2:
        return cds->lpData ? -1 : (LRESULT)cds->cbData + 1;
    }
    return (LRESULT)cds->cbData;
  }
  if (msg == WM_USER + 1) return (LRESULT)(wParam + (WPARAM)lParam);
  if (msg == WM_USER + 3) {
    ShowWindow(hwnd, (int)wParam);
    return 1;
  }
  if (msg == WM_USER + 10) {
    const LRESULT own = SendMessage(hwnd, WM_USER + 11, 0, 0);
    return (ui::MessageFromOtherProcess() ? 1 : 0) + (own ? 2 : 0);
  }
  if (msg == WM_USER + 11) return ui::MessageFromOtherProcess();
  if (msg == WM_USER + 6) {
    Say(std::string("origin ") + (ui::MessageFromOtherProcess() ? "1" : "0"));
    return 0;
  }
  if (msg == WM_USER + 7) return PostMessage(hwnd, WM_USER + 6, 0, 0);
  if (msg == WM_USER + 2) {
    Say("posted " + std::to_string((long long)wParam) + " " + std::to_string((long long)lParam));
    return 0;
  }
  if (g_ping && msg == g_ping) return (LRESULT)(wParam * 2);
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || strcmp(argv[1], "host") != 0) {
    fprintf(stderr, "usage: desktop_peer host <title> <property>\n");
    return 2;
  }
  g_ping = RegisterWindowMessage("SuiteDesktopPing");
  WNDCLASS wc{};
  wc.lpszClassName = "DesktopPeerHost";
  wc.lpfnWndProc = HostProc;
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "DesktopPeerHost", argv[2], WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  SetProp(hwnd, argv[3], (HANDLE)1);
  // Two children: one shared with other processes, one not.
  HWND shared = CreateWindowEx(0, "DesktopPeerHost", "Shared", WS_CHILD, 0, 0, 10, 10, hwnd, (HMENU)7,
                               nullptr, nullptr);
  CreateWindowEx(0, "DesktopPeerHost", "Private", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
  ui::ShareChildWindow(shared);
  ShowWindow(hwnd, SW_SHOW);
  char line[64];
  snprintf(line, sizeof line, "ready %d", (int)(intptr_t)hwnd);
  Say(line);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  Say("bye");
  return 0;
}
