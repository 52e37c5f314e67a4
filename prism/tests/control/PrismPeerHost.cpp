// A second process with one viewer control, for the messaging tests. It reads commands from its
// standard input, one a line, fields separated by tabs, and prints one answer line for each:
//   connect <ip> <port> | login <uid> <pwd> | peer <uid> | disconnect | open <param> | close
//   | in <text> | show <n>                      -> "RESULT <n>"
//   error                                      -> "ERROR <text>"
//   panel                                      -> "PANEL <w>x<h>" of the panel frame, "PANEL none"
// The control's events print "IM <event>\t<param>" and "OUT <text>". Every line is flushed at once.
// The program ends when its standard input closes. The control's registration is the caller's
// (the same registry file, named in the environment).
#include <com/ControlContainer.h>
#include <com/OleControl.h>

#include <ui/MessageLoop.h>
#include <ui/WindowApi.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../control/PrismIds.h"

namespace {

const UINT kCtrlId = 1032;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class CHost : public CWnd {
 public:
  DECLARE_EVENTSINK_MAP()
  void OnOut(LPCTSTR text) { Say(std::string("OUT ") + text); }
  void OnIM(LPCTSTR event, LPCTSTR param) { Say(std::string("IM ") + event + "\t" + param); }
};

BEGIN_EVENTSINK_MAP(CHost, CWnd)
ON_EVENT(CHost, kCtrlId, 2, OnOut, VTS_BSTR)
ON_EVENT(CHost, kCtrlId, 3, OnIM, VTS_BSTR VTS_BSTR)
END_EVENTSINK_MAP()

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

HWND FindByName(HWND root, const char* name) {
  for (HWND child = ::GetWindow(root, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char text[64] = {0};
    ::GetWindowText(child, text, sizeof text);
    if (std::string(text) == name) return child;
    if (HWND found = FindByName(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

int main() {
  if (CoInitialize(nullptr) != S_OK) return 1;
  AfxEnableControlContainer();
  CHost host;
  CWnd ctrl;
  if (!host.CreateEx(0, AfxRegisterWndClass(0), "peer host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr,
                     0) ||
      !ctrl.CreateControl(PRISM_PROGID, "Prism", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, kCtrlId)) {
    Say("READY 0");
    return 1;
  }
  Say("READY 1");
  std::string pending;
  bool open = true;
  while (open) {
    ui::PumpPendingMessages();
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0) break;
    pending.append(chunk, size_t(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::vector<std::string> f = Fields(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      const std::string& cmd = f[0];
      auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
      long result = -99;
      if (cmd == "connect") {
        ctrl.InvokeHelper(17, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_I4), arg(1).c_str(),
                          atol(arg(2).c_str()));
      } else if (cmd == "login") {
        ctrl.InvokeHelper(19, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)(VTS_BSTR VTS_BSTR), arg(1).c_str(),
                          arg(2).c_str());
      } else if (cmd == "peer") {
        ctrl.InvokeHelper(20, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, arg(1).c_str());
      } else if (cmd == "disconnect") {
        ctrl.InvokeHelper(18, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
      } else if (cmd == "open") {
        ctrl.InvokeHelper(12, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, arg(1).c_str());
      } else if (cmd == "close") {
        ctrl.InvokeHelper(13, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_NONE);
      } else if (cmd == "in") {
        ctrl.InvokeHelper(14, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_BSTR, arg(1).c_str());
      } else if (cmd == "show") {
        ctrl.InvokeHelper(22, DISPATCH_METHOD, VT_I4, &result, (const BYTE*)VTS_I4, atol(arg(1).c_str()));
      } else if (cmd == "error") {
        CString text;
        ctrl.InvokeHelper(21, DISPATCH_METHOD, VT_BSTR, &text, (const BYTE*)VTS_NONE);
        Say(std::string("ERROR ") + text.GetString());
        continue;
      } else if (cmd == "panel") {
        HWND panel = FindByName(ctrl.m_hWnd, "PanelWnd");
        if (!panel) {
          Say("PANEL none");
        } else {
          RECT r{};
          ::GetWindowRect(panel, &r);
          Say("PANEL " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        }
        continue;
      } else if (cmd == "quit") {
        open = false;
        break;
      }
      Say("RESULT " + std::to_string(result));
    }
  }
  host.DestroyWindow();
  CoUninitialize();
  return 0;
}
