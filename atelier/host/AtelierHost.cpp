// atelier-host: a host program's side of the template editor's window protocol, for integrators
// and tests. It makes a window of its own, finds the running editor (the top-level window with
// the property "Atelier", or with --title the dialog of that title) and runs its commands in
// order, printing one line for each event:
//   ready <own handle>    window <editor handle>    gone (no editor found; exit code 3)
//   sent <code> <answer>  got 52 <bytes>            wrote <file>
// Commands:
//   edit FILE          host, then load FILE, then serve until the editor's window is gone,
//                      writing every template that comes back into --out (default FILE)
//   host | host-none   code 102 with the own handle as decimal text | code 102 without data
//   load FILE          code 50 with the file's bytes
//   load-text TEXT     code 50 with TEXT ("" for an empty payload)
//   load-none          code 50 without data
//   activate           code 1
//   press ID           WM_COMMAND BN_CLICKED of control ID to the editor
//   sys ID             WM_SYSCOMMAND ID to the editor
//   send MSG W L       message MSG with the numbers W and L ("sent message MSG <answer>")
//   wait MS            serve messages for MS ms
//   wait-for-save [MS] serve until a template came back since the last wait-for-save (also
//                      while an earlier command waited; 10000 ms at most; "timeout" if none)
// Options: --answer N (the answer to code 52, 1 unless given), --out FILE (where a template
// that comes back is written; without it nothing is written), --title TITLE.
// Templates travel as GBK text. A file is read as UTF-8 (XML's own default) unless it declares a
// GB encoding, and a template that comes back is written as UTF-8 (its text declares none).
#include "AtelierResources.h"

#include <base/CodePage.h>
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

HWND g_editor = nullptr;
HWND g_self = nullptr;
LRESULT g_answer = 1;
std::string g_out;
int g_saves = 0;      // templates that came back
int g_savesSeen = 0;  // of them, those a wait-for-save has reported

void Print(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

std::string Number(long long n) { return std::to_string(n); }

bool Slurp(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A template file as the protocol's text.
std::string TemplateText(const std::string& bytes) {
  std::string head = bytes.substr(0, 256);
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return (char)std::tolower(c); });
  const size_t encoding = head.find("encoding=");
  if (encoding != std::string::npos && head.compare(encoding + 10, 2, "gb") == 0) return bytes;
  std::string gbk;
  return base::Utf8ToAnsiExact(bytes, gbk) ? gbk : bytes;
}

LRESULT CopyData(ULONG_PTR code, const void* bytes, size_t size) {
  COPYDATASTRUCT data{code, (DWORD)size, (PVOID)bytes};
  const LRESULT answer = SendMessage(g_editor, WM_COPYDATA, (WPARAM)g_self, (LPARAM)&data);
  Print("sent " + Number((long long)code) + " " + Number((long long)answer));
  return answer;
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA || !lParam) return DefWindowProc(hwnd, msg, wParam, lParam);
  const auto* data = (const COPYDATASTRUCT*)lParam;
  if (data->dwData != CDS_ATELIER_SAVE_TEMPLATE) return 0;
  const size_t size = data->lpData ? data->cbData : 0;
  Print("got 52 " + Number((long long)size));
  ++g_saves;
  if (!g_out.empty()) {
    const std::string gbk((const char*)data->lpData, strnlen((const char*)data->lpData, size));
    std::string utf8;
    if (!base::AnsiToUtf8Exact(gbk, utf8)) utf8 = gbk;
    std::ofstream out(g_out, std::ios::binary | std::ios::trunc);
    out.write(utf8.data(), (std::streamsize)utf8.size());
    Print(out ? "wrote " + g_out : "cannot write " + g_out);
  }
  return g_answer;
}

// Serves the messages sent and posted to this process until the time is up or done() holds.
template <typename Done>
void ServeUntil(int ms, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) {
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

BOOL CALLBACK FindEditor(HWND hwnd, LPARAM) {
  if (!GetProp(hwnd, "Atelier")) return TRUE;
  g_editor = hwnd;
  return FALSE;
}

int Usage() {
  fputs(
      "usage: atelier-host [--answer N] [--out FILE] [--title TITLE] COMMAND...\n"
      "  edit FILE | host | host-none | load FILE | load-text TEXT | load-none | activate\n"
      "  press ID | sys ID | send MSG W L | wait MS | wait-for-save [MS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title;
  int next = 1;
  while (next + 1 < argc && strncmp(argv[next], "--", 2) == 0) {
    const std::string option = argv[next];
    const char* value = argv[next + 1];
    if (option == "--answer")
      g_answer = (LRESULT)atoll(value);
    else if (option == "--out")
      g_out = value;
    else if (option == "--title")
      title = value;
    else
      return Usage();
    next += 2;
  }
  if (next >= argc) return Usage();

  WNDCLASS wc{};
  wc.lpszClassName = "AtelierHost";
  wc.lpfnWndProc = HostWindowProc;
  RegisterClass(&wc);
  g_self = CreateWindowEx(0, "AtelierHost", "atelier-host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                          nullptr, nullptr);
  if (!g_self) return 1;
  Print("ready " + Number((long long)(intptr_t)g_self));
  if (title.empty())
    EnumWindows(FindEditor, 0);
  else
    g_editor = FindWindow("#32770", title.c_str());
  if (!g_editor) {
    Print("gone");
    return 3;
  }
  Print("window " + Number((long long)(intptr_t)g_editor));

  const std::string self = Number((long long)(intptr_t)g_self);
  for (; next < argc; ++next) {
    const std::string command = argv[next];
    const bool hasArgument = next + 1 < argc;
    if (command == "edit" && hasArgument) {
      const std::string path = argv[++next];
      std::string bytes;
      if (!Slurp(path, bytes)) {
        fprintf(stderr, "atelier-host: cannot read %s\n", path.c_str());
        return 1;
      }
      if (g_out.empty()) g_out = path;
      bytes = TemplateText(bytes);
      CopyData(CDS_ATELIER_HOST_WND, self.data(), self.size());
      CopyData(CDS_ATELIER_LOAD_TEMPLATE, bytes.data(), bytes.size());
      ServeUntil(INT32_MAX, [] { return !IsWindow(g_editor); });
    } else if (command == "host") {
      CopyData(CDS_ATELIER_HOST_WND, self.data(), self.size());
    } else if (command == "host-none") {
      CopyData(CDS_ATELIER_HOST_WND, nullptr, 0);
    } else if (command == "load" && hasArgument) {
      std::string bytes;
      if (!Slurp(argv[++next], bytes)) {
        fprintf(stderr, "atelier-host: cannot read %s\n", argv[next]);
        return 1;
      }
      bytes = TemplateText(bytes);
      CopyData(CDS_ATELIER_LOAD_TEMPLATE, bytes.data(), bytes.size());
    } else if (command == "load-text" && hasArgument) {
      const std::string text = argv[++next];
      CopyData(CDS_ATELIER_LOAD_TEMPLATE, text.c_str(), text.size());
    } else if (command == "load-none") {
      CopyData(CDS_ATELIER_LOAD_TEMPLATE, nullptr, 0);
    } else if (command == "activate") {
      CopyData(CDS_ATELIER_ACTIVATE, nullptr, 0);
    } else if (command == "press" && hasArgument) {
      const int id = atoi(argv[++next]);
      const LRESULT answer = SendMessage(g_editor, WM_COMMAND, MAKEWPARAM(id, 0 /* BN_CLICKED */), 0);
      Print("sent press " + Number(id) + " " + Number((long long)answer));
    } else if (command == "sys" && hasArgument) {
      const int id = atoi(argv[++next]);
      const LRESULT answer = SendMessage(g_editor, WM_SYSCOMMAND, (WPARAM)id, 0);
      Print("sent sys " + Number(id) + " " + Number((long long)answer));
    } else if (command == "send" && next + 3 < argc) {
      const UINT msg = (UINT)atoll(argv[next + 1]);
      const WPARAM w = (WPARAM)atoll(argv[next + 2]);
      const LPARAM l = (LPARAM)atoll(argv[next + 3]);
      next += 3;
      const LRESULT answer = SendMessage(g_editor, msg, w, l);
      Print("sent message " + Number(msg) + " " + Number((long long)answer));
    } else if (command == "wait" && hasArgument) {
      ServeUntil(atoi(argv[++next]), [] { return false; });
    } else if (command == "wait-for-save") {
      int ms = 10000;
      if (hasArgument && argv[next + 1][0] >= '0' && argv[next + 1][0] <= '9') ms = atoi(argv[++next]);
      ServeUntil(ms, [] { return g_saves > g_savesSeen; });
      if (g_saves == g_savesSeen) Print("timeout");
      g_savesSeen = g_saves;
    } else {
      return Usage();
    }
  }
  DestroyWindow(g_self);
  return 0;
}
