// report-host: the hospital system's side of the report program's protocol, from the command
// line. It makes a host window, finds the running report program's frame (the top-level window
// with the property "scrivo"), runs its commands in order and prints every message the program
// sends it:
//   ready <own handle>       frame <frame handle>       gone (no frame found; exit code 3)
//   sent <code> <answer>     got <code> <text>          back <code> <answer>
// Commands:
//   host | host-text         code 2 with the own handle in cbData | code 102 with it as text
//   open FILE | open-xml FILE  host, then code 3 with the path | code 4 with the file's text
//   close | close-tab KEY    WM_CLOSE to the frame | code 15 with KEY
//   send CODE TEXT           code CODE with TEXT ("-": no data)
//   send-file CODE FILE      code CODE with the file's bytes
//   send-null CODE N         code CODE with cbData N and no data
//   sys ID                   WM_SYSCOMMAND ID to the frame
//   db CODE TEXT             code CODE with TEXT to the frame's child window "DBWnd"
//   wait MS | wait-for CODE [MS]   serve messages MS ms | until CODE came (10000 ms at most)
// Options: --answers FILE (lines "CODE ANSWER [BACKCODE BACKTEXT]": what to answer a code, and a
// message to send back while handling it; "{token}" in a back text of 8000 is the query's token;
// the back message of 8000 goes to the querying window, others to the frame), --prop NAME,
// --die-on CODE (end at once, without answering, when CODE comes).
#include <ui/Desktop.h>
#include <ui/Ui.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Answer {
  long long value = 1;
  bool back = false;
  unsigned backCode = 0;
  std::string backText;
};

std::map<unsigned, Answer> g_answers;
HWND g_frame = nullptr;
HWND g_self = nullptr;
long long g_dieOn = -1;
std::map<unsigned, int> g_received;

void Say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  out = s.str();
  return true;
}

void LoadAnswers(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    unsigned code = 0;
    Answer a;
    if (!(in >> code >> a.value)) continue;
    if (in >> a.backCode) {
      a.back = true;
      std::getline(in, a.backText);
      if (!a.backText.empty() && a.backText[0] == ' ') a.backText.erase(0, 1);
    }
    g_answers[code] = a;
  }
}

LRESULT SendCopy(HWND to, unsigned code, const char* data, DWORD size) {
  COPYDATASTRUCT cds{code, size, (PVOID)data};
  return SendMessage(to, WM_COPYDATA, (WPARAM)g_self, (LPARAM)&cds);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA && lParam) {
    const COPYDATASTRUCT* cds = (const COPYDATASTRUCT*)lParam;
    std::string text;
    if (cds->lpData) text.assign((const char*)cds->lpData, strnlen((const char*)cds->lpData, cds->cbData));
    Say("got " + std::to_string(cds->dwData) + " " + text);
    g_received[(unsigned)cds->dwData]++;
    if ((long long)cds->dwData == g_dieOn) _exit(0);
    Answer a;
    auto it = g_answers.find((unsigned)cds->dwData);
    if (it != g_answers.end()) a = it->second;
    if (a.back) {
      std::string back = a.backText;
      HWND to = g_frame;
      if (cds->dwData == 8000) {
        // "handle;token;kind;sql"
        size_t s1 = text.find(';'), s2 = s1 == std::string::npos ? s1 : text.find(';', s1 + 1);
        to = (HWND)(intptr_t)atoll(text.c_str());
        std::string token = s2 == std::string::npos ? "0" : text.substr(s1 + 1, s2 - s1 - 1);
        size_t t = back.find("{token}");
        if (t != std::string::npos) back.replace(t, 7, token);
      }
      LRESULT r = SendCopy(to, a.backCode, back.data(), (DWORD)back.size());
      Say("back " + std::to_string(a.backCode) + " " + std::to_string((long long)r));
    }
    return (LRESULT)a.value;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lParam) {
  if (GetProp(hwnd, (const char*)lParam)) {
    g_frame = hwnd;
    return FALSE;
  }
  return TRUE;
}

void Serve(int ms, long long untilCode = -1) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (untilCode >= 0 && g_received[(unsigned)untilCode]) return;
    MSG m;
    bool any = false;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void Sent(unsigned code, LRESULT r) {
  Say("sent " + std::to_string(code) + " " + std::to_string((long long)r));
}

int Usage() {
  fprintf(
      stderr,
      "usage: report-host [--answers FILE] [--prop NAME] [--die-on CODE] COMMAND...\n"
      "  host | host-text | open FILE | open-xml FILE | close | close-tab KEY | send CODE TEXT\n"
      "  send-file CODE FILE | send-null CODE N | sys ID | db CODE TEXT | wait MS | wait-for CODE [MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prop = "scrivo";
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    std::string o = argv[i];
    if (i + 1 >= argc) return Usage();
    if (o == "--answers")
      LoadAnswers(argv[++i]);
    else if (o == "--prop")
      prop = argv[++i];
    else if (o == "--die-on")
      g_dieOn = atoll(argv[++i]);
    else
      return Usage();
  }
  if (i >= argc) return Usage();
  WNDCLASS wc{};
  wc.lpszClassName = "ReportHost";
  wc.lpfnWndProc = HostProc;
  RegisterClass(&wc);
  g_self = CreateWindowEx(0, "ReportHost", "report-host", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
  if (!g_self) return 1;
  Say("ready " + std::to_string((long long)(intptr_t)g_self));
  EnumWindows(FindFrame, (LPARAM)prop.c_str());
  if (!g_frame) {
    Say("gone");
    return 3;
  }
  Say("frame " + std::to_string((long long)(intptr_t)g_frame));

  auto need = [&](int n) { return i + n < argc; };
  auto host = [&] {
    LRESULT r = SendCopy(g_frame, 2, nullptr, (DWORD)(uintptr_t)g_self);
    Sent(2, r);
  };
  for (; i < argc; ++i) {
    std::string c = argv[i];
    if (c == "host") {
      host();
    } else if (c == "host-text") {
      std::string h = std::to_string((long long)(intptr_t)g_self);
      Sent(102, SendCopy(g_frame, 102, h.data(), (DWORD)h.size()));
    } else if ((c == "open" || c == "open-xml") && need(1)) {
      std::string arg = argv[++i], text;
      host();
      if (c == "open") {
        Sent(3, SendCopy(g_frame, 3, arg.data(), (DWORD)arg.size()));
      } else if (ReadFile(arg, text)) {
        Sent(4, SendCopy(g_frame, 4, text.data(), (DWORD)text.size()));
      } else {
        fprintf(stderr, "report-host: cannot read %s\n", arg.c_str());
        return 1;
      }
    } else if (c == "close") {
      Sent(0, SendMessage(g_frame, WM_CLOSE, 0, 0));
    } else if (c == "close-tab" && need(1)) {
      std::string key = argv[++i];
      Sent(15, SendCopy(g_frame, 15, key.data(), (DWORD)key.size()));
    } else if (c == "send" && need(2)) {
      unsigned code = (unsigned)atoi(argv[++i]);
      std::string text = argv[++i];
      if (text == "-")
        Sent(code, SendCopy(g_frame, code, nullptr, 0));
      else
        Sent(code, SendCopy(g_frame, code, text.data(), (DWORD)text.size()));
    } else if (c == "send-file" && need(2)) {
      unsigned code = (unsigned)atoi(argv[++i]);
      std::string text;
      if (!ReadFile(argv[++i], text)) return 1;
      Sent(code, SendCopy(g_frame, code, text.data(), (DWORD)text.size()));
    } else if (c == "send-null" && need(2)) {
      unsigned code = (unsigned)atoi(argv[++i]);
      DWORD n = (DWORD)atoll(argv[++i]);
      Sent(code, SendCopy(g_frame, code, nullptr, n));
    } else if (c == "sys" && need(1)) {
      UINT id = (UINT)atoi(argv[++i]);
      Sent(id, SendMessage(g_frame, WM_SYSCOMMAND, id, 0));
    } else if (c == "db" && need(2)) {
      unsigned code = (unsigned)atoi(argv[++i]);
      std::string text = argv[++i];
      HWND db = FindWindowEx(g_frame, nullptr, nullptr, "DBWnd");
      if (!db) {
        Say("nodb");
        continue;
      }
      if (text == "@self") text = std::to_string((long long)(intptr_t)g_self);
      Sent(code, SendCopy(db, code, text.data(), (DWORD)text.size()));
    } else if (c == "wait" && need(1)) {
      Serve(atoi(argv[++i]));
    } else if (c == "wait-for" && need(1)) {
      long long code = atoll(argv[++i]);
      int ms = 10000;
      if (need(1) && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') ms = atoi(argv[++i]);
      Serve(ms, code);
      if (!g_received[(unsigned)code]) Say("timeout " + std::to_string(code));
    } else {
      return Usage();
    }
  }
  DestroyWindow(g_self);
  return 0;
}
