// Reads the status window while the operation that shows it still runs: a message posted just
// before the call is handled by the window's own message pumping, after its first line.
#pragma once

#include <base/Thread.h>
#include <ui/CWnd.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>

#include <string>
#include <vector>

namespace prismtest {

struct StatusSeen {
  std::string title;
  std::string text;
  bool topmost = false;
  bool pictured = false;
};

class StatusLogWatch : public CWnd {
 public:
  // With a PNG path, the first status window seen is written there as well.
  explicit StatusLogWatch(std::string png = std::string()) : m_png(std::move(png)) {
    CreateEx(0, AfxRegisterWndClass(0), "status watch", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  }
  ~StatusLogWatch() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  // One look at the next message pumping of this thread.
  void Arm() { PostMessage(kLook); }

  // The status windows of this process on screen: top-level, visible, with the log box and
  // the "确定" button.
  static std::vector<HWND> StatusWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND h, LPARAM param) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid == GetCurrentProcessId() && ::IsWindowVisible(h) && ::GetDlgItem(h, 1001) && ::GetDlgItem(h, IDOK))
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  std::vector<StatusSeen> seen;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != kLook) return CWnd::WindowProc(msg, wParam, lParam);
    for (HWND h : StatusWindows()) {
      StatusSeen one;
      char buffer[4096] = {};
      ::GetWindowText(h, buffer, sizeof buffer);
      one.title = buffer;
      ::GetWindowText(::GetDlgItem(h, 1001), buffer, sizeof buffer);
      one.text = buffer;
      one.topmost = (::GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      if (!m_png.empty() && seen.empty()) {
        ui::UpdateWindowTree(h);
        one.pictured = ui::WriteWindowPng(h, m_png.c_str()) != FALSE;
      }
      seen.push_back(one);
    }
    return 0;
  }

 private:
  static constexpr UINT kLook = WM_USER + 731;
  std::string m_png;
};

}  // namespace prismtest
