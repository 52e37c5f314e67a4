// Fixtures of the window layer's tests: a driven clock, clean modal scripts and input state,
// and a window object that records the messages it receives.
#pragma once

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uitest {

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// One log for every Recorder, so the order across windows shows.
inline std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

// Messages of interest only (painting and cursor queries come and go with the environment).
inline std::vector<UINT> Messages(HWND hwnd = nullptr,
                                  std::vector<UINT> ignore = {WM_NCHITTEST, WM_SETCURSOR, WM_NCPAINT,
                                                              WM_ERASEBKGND, WM_PAINT, WM_GETTEXT,
                                                              WM_GETTEXTLENGTH}) {
  std::vector<UINT> out;
  for (const Logged& l : Log()) {
    if (hwnd && l.hwnd != hwnd) continue;
    bool skip = false;
    for (UINT i : ignore) skip = skip || i == l.msg;
    if (!skip) out.push_back(l.msg);
  }
  return out;
}

inline int Count(HWND hwnd, UINT msg) {
  int n = 0;
  for (const Logged& l : Log()) n += (l.hwnd == hwnd && l.msg == msg) ? 1 : 0;
  return n;
}

inline const Logged* Last(HWND hwnd, UINT msg) {
  for (auto it = Log().rbegin(); it != Log().rend(); ++it)
    if (it->hwnd == hwnd && it->msg == msg) return &*it;
  return nullptr;
}

// A window object that logs every message and lets a test hook any of them.
class Recorder : public CWnd {
 public:
  std::map<UINT, std::function<bool(WPARAM, LPARAM, LRESULT&)>> hooks;  // true: handled, result set
  std::function<BOOL(MSG*)> filter;                                     // PreTranslateMessage
  std::function<BOOL(UINT, WPARAM, LPARAM, LRESULT*)> childNotify;      // OnChildNotify
  COLORREF paintColor = CLR_INVALID;                                    // fills the client on WM_PAINT

  BOOL PreTranslateMessage(MSG* msg) override { return filter ? filter(msg) : FALSE; }

  BOOL CreateChild(CWnd* parent, const RECT& rc, UINT id, DWORD style = WS_VISIBLE, LPCTSTR cls = nullptr) {
    return Create(cls, "child", style, rc, parent, id);
  }
  BOOL CreateTop(const RECT& rc, DWORD style = WS_POPUP | WS_VISIBLE, LPCTSTR cls = nullptr, DWORD ex = 0) {
    return CreateEx(ex, cls, "top", style, rc, nullptr, 0);
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    Log().push_back(Logged{m_hWnd, msg, wParam, lParam});
    auto it = hooks.find(msg);
    LRESULT r = 0;
    if (it != hooks.end() && it->second(wParam, lParam, r)) return r;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  void OnPaint() override {
    if (paintColor == CLR_INVALID) return CWnd::OnPaint();
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    HBRUSH brush = CreateSolidBrush(paintColor);
    FillRect(dc.m_hDC, &rc, brush);
    DeleteObject(brush);
  }
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    return childNotify ? childNotify(msg, wParam, lParam, result)
                       : CWnd::OnChildNotify(msg, wParam, lParam, result);
  }
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::TestClock::Install(100000);
    Log().clear();
    ui::test::ResetModal();
    ui::test::ResetInput();
    ReleaseCapture();
    SetFocus(nullptr);
    ClipCursor(nullptr);
  }
  void TearDown() override {
    ui::test::PumpMessages();
    MSG m;
    for (int i = 0; i < 1000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
    base::TestClock::Uninstall();
  }
};

}  // namespace uitest
