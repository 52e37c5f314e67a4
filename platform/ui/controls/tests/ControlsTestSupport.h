// Fixtures of the controls' tests: a driven clock, clean input, modal scripts and clipboard, and
// a parent window that records the notifications its controls send.
#pragma once

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <controls/Controls.h>
#include <controls/ControlsTest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <string>
#include <vector>

namespace controlstest {

// One notification as the parent saw it: WM_COMMAND (id, code) or WM_NOTIFY (id, code).
struct Note {
  UINT msg;
  int id;
  UINT code;
  bool operator==(const Note& o) const { return msg == o.msg && id == o.id && code == o.code; }
};

inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << (n.msg == WM_COMMAND  ? "WM_COMMAND("
                : n.msg == WM_NOTIFY ? "WM_NOTIFY("
                                     : "WM_HSCROLL(")
            << n.id << ", " << (int)n.code << ")";
}

inline Note Cmd(int id, UINT code) { return Note{WM_COMMAND, id, code}; }
inline Note Ntf(int id, UINT code) { return Note{WM_NOTIFY, id, code}; }

// A top-level window holding the controls under test.
class Host : public CWnd {
 public:
  std::vector<Note> notes;
  // Answer given to a WM_NOTIFY code (e.g. TRUE to refuse TVN_SELCHANGING).
  std::vector<std::pair<UINT, LRESULT>> answers;

  BOOL CreateHost(int width = 400, int height = 300) {
    return CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
  }
  std::vector<Note> Codes(int id) const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.id == id) out.push_back(n);
    return out;
  }
  int CountOf(int id, UINT code) const {
    int k = 0;
    for (const Note& n : notes) k += n.id == id && n.code == code;
    return k;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam) notes.push_back(Note{WM_COMMAND, (int)LOWORD(wParam), (UINT)HIWORD(wParam)});
    return CWnd::OnCommand(wParam, lParam);
  }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override {
    // Any sending control (slider, spin) comes as a CScrollBar standing for it.
    const MSG* m = GetCurrentMessage();
    EXPECT_EQ(m ? (HWND)m->lParam : nullptr, bar ? bar->m_hWnd : nullptr);
    notes.push_back(Note{WM_HSCROLL, bar ? bar->GetDlgCtrlID() : 0, code});
    CWnd::OnHScroll(code, pos, bar);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* hdr = (NMHDR*)lParam;
    if (hdr && hdr->code != NM_CUSTOMDRAW) notes.push_back(Note{WM_NOTIFY, (int)wParam, hdr->code});
    for (auto& a : answers)
      if (hdr && a.first == hdr->code) {
        *result = a.second;
        return TRUE;
      }
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  Host host;

  void SetUp() override {
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    ui::test::ResetInput();
    ui::ResetClipboard();
    ReleaseCapture();
    SetFocus(nullptr);
    ASSERT_TRUE(host.CreateHost());
  }
  void TearDown() override {
    host.DestroyWindow();
    ui::test::PumpMessages();
    MSG m;
    for (int i = 0; i < 1000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
    ui::ResetClipboard();
    base::TestClock::Uninstall();
  }
  static CString TextOf(const CWnd& w) {
    CString s;
    w.GetWindowText(s);
    return s;
  }
  // A key pressed with a modifier held.
  static void KeyWith(UINT modifier, UINT vk) {
    ui::test::KeyDown(modifier);
    ui::test::KeyPress(vk);
    ui::test::KeyUp(modifier);
  }
};

}  // namespace controlstest
