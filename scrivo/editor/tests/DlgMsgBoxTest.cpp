// The message dialog: its size from the text, the buttons by count, the results of each way out
// and the count-down on the driven clock.
#include <editor/DlgMsgBox.h>

#include <base/Clock.h>
#include <gdi/CDC.h>

#include <gtest/gtest.h>
#include <controls/ControlsTest.h>
#include <ui/UiTest.h>

#include <functional>

namespace {

// A snapshot taken while the box is open, since its windows are gone once DoModal has returned.
// The window rectangle is in screen coordinates, the button rectangles in the dialog's client
// coordinates.
struct Shown {
  CRect window, text;
  bool visible[3] = {false, false, false};
  CRect button[3];
  CString caption[3];
  CString title;
  HWND focus = nullptr;
  HWND buttonWnd[3] = {nullptr, nullptr, nullptr};
};

// The position in this array is the button index used by Shown and by m_nDefault. It is not the
// result: index 2 ends the box with 3, because 2 is the result of the close box.
const UINT kButtonIds[3] = {IDOK, IDCANCEL, IDC_MSGBOX_THIRD};

Shown Look(CDialog& dlg) {
  Shown s;
  dlg.GetWindowRect(&s.window);
  s.text = static_cast<CDlgMsgBox&>(dlg).m_rcText;
  dlg.GetWindowText(s.title);
  for (int i = 0; i < 3; ++i) {
    CWnd* b = dlg.GetDlgItem((int)kButtonIds[i]);
    s.visible[i] = b->IsWindowVisible() != FALSE;
    b->GetWindowRect(&s.button[i]);
    dlg.ScreenToClient(&s.button[i]);
    b->GetWindowText(s.caption[i]);
    s.buttonWnd[i] = b->m_hWnd;
  }
  s.focus = ::GetFocus();
  return s;
}

// Runs the box with a script that first looks at it, then acts.
int RunBox(CDlgMsgBox& box, Shown& shown, std::function<void(CDialog&)> act) {
  // The script is handed over before DoModal, which does not return until the box has ended.
  // Capturing by reference is sound because shown and act outlive that call.
  ui::test::ScriptDialog([&](CDialog& dlg) {
    shown = Look(dlg);
    // Without an action the script leaves the box open, which is how the "left open" case gets its
    // result 2.
    if (act) act(dlg);
  });
  box.DoModal();
  return box.m_nResult;
}

// The extent of a text in a fresh window's device context, as the box measures it.
CSize Extent(const char* text) {
  CWnd probe;
  EXPECT_TRUE(probe.CreateEx(0, nullptr, "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  CDC* dc = probe.GetDC();
  SIZE size{0, 0};
  ::GetTextExtentPoint32(dc->GetSafeHdc(), text, (int)strlen(text), &size);
  // The device context goes back before its window is destroyed, as it belongs to that window.
  probe.ReleaseDC(dc);
  probe.DestroyWindow();
  return CSize(size.cx, size.cy);
}

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::ResetControls(); }
};

TEST_F(MsgBoxTest, ShortOneLineTextGivesTheSmallestBoxWithTheFirstButtonCentred) {
  CDlgMsgBox box;
  box.m_strText = "保存成功";
  Shown s;
  EXPECT_EQ(RunBox(box, s, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK); }), 0);
  const CSize ext = Extent("保存成功");
  // The smallest width of 300 only applies while the text plus 40 stays below it, so the text must
  // be narrower than 260.
  ASSERT_LT(ext.cx, 260);
  EXPECT_EQ(s.window.Width(), 300);
  // The height is one line more than the text has, plus 60, but at least 120. With a line height
  // of 16, one line gives 16 * 2 + 60 = 92, which is raised to 120.
  EXPECT_EQ(s.window.Height(), std::max<int>(ext.cy * 2 + 60, 120));
  EXPECT_TRUE(s.visible[0]);
  EXPECT_FALSE(s.visible[1]);
  EXPECT_FALSE(s.visible[2]);
  const int bw = s.button[0].Width();
  // The gap of 10 after the last button counts as part of the row. With a button 80 wide, the left
  // edge is (300 - 90) / 2 = 105.
  EXPECT_EQ(s.button[0].left, (300 - (bw + 10)) / 2);
  EXPECT_EQ(s.button[0].top, s.window.Height() - 60);
  EXPECT_EQ(CRect(s.text), CRect(7, 7, 300 - 14, s.window.Height() - 62));
  EXPECT_STREQ(s.title, "提示信息");
  EXPECT_STREQ(s.caption[0], "确定");
}

TEST_F(MsgBoxTest, ThreeLinesGiveFourLineHeightsAndThreeButtons) {
  CDlgMsgBox box;
  // The longest line stands in the middle, so the width is right only if the box measures more
  // than the first or the last line.
  const char* longest = "当前报告还没有书写内容，是否继续保存这一份很长的报告呢？";
  box.m_strText = CString("第一行\n") + longest + "\n三";
  box.m_strTitle = "保存";
  box.m_nButtons = 3;
  box.m_strButton1 = "是";
  box.m_strButton2 = "否";
  Shown s;
  EXPECT_EQ(
      RunBox(box, s,
             [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MSGBOX_THIRD, BN_CLICKED)); }),
      3);
  const CSize ext = Extent(longest);
  EXPECT_EQ(s.window.Width(), std::max<int>(ext.cx + 40, 300));
  EXPECT_EQ(s.window.Height(), std::max<int>(ext.cy * 4 + 60, 120));
  EXPECT_TRUE(s.visible[0] && s.visible[1] && s.visible[2]);
  const int bw = s.button[0].Width(), W = s.window.Width();
  EXPECT_EQ(s.button[0].left, (W - (bw + 10) * 3) / 2);
  EXPECT_EQ(s.button[1].left, s.button[0].left + bw + 10);
  EXPECT_EQ(s.button[2].left, s.button[0].left + 2 * (bw + 10));
  EXPECT_STREQ(s.caption[0], "是");
  EXPECT_STREQ(s.caption[1], "否");
  EXPECT_STREQ(s.caption[2], "暂存报告");  // an empty third caption keeps the resource's
  EXPECT_STREQ(s.title, "保存");
}

TEST_F(MsgBoxTest, EachWayOutHasItsResult) {
  const struct {
    const char* name;
    std::function<void(CDialog&)> act;
    int result;
  } cases[] = {
      {"first", [](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK); }, 0},
      {"second", [](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL); }, 1},
      {"escape", [](CDialog&) { ui::test::KeyPress(VK_ESCAPE); }, 1},
      {"close box", [](CDialog& d) { d.SendMessage(WM_CLOSE); }, 2},
      {"third", [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MSGBOX_THIRD, BN_CLICKED)); }, 3},
      {"left open", nullptr, 2},  // ended from outside: never closed by the user
  };
  for (const auto& c : cases) {
    CDlgMsgBox box;
    box.m_strText = "是否保存？";
    box.m_nButtons = 3;
    box.m_strButton3 = "暂存";
    Shown s;
    EXPECT_EQ(RunBox(box, s, c.act), c.result) << c.name;
    EXPECT_STREQ(s.caption[2], "暂存");
  }
}

TEST_F(MsgBoxTest, DefaultButtonGetsTheFocus) {
  // The focus is compared for defaults 1 and 2; for 0 the box is only run and closed.
  for (int def = 0; def < 3; ++def) {
    CDlgMsgBox box;
    box.m_nButtons = 3;
    box.m_nDefault = def;
    Shown s;
    RunBox(box, s, [](CDialog& d) { d.SendMessage(WM_COMMAND, IDOK); });
    if (def > 0) {
      EXPECT_EQ(s.focus, s.buttonWnd[def]) << def;
    }
  }
}

TEST_F(MsgBoxTest, CountDownShowsTheSecondsAndPressesTheDefault) {
  // The driven clock has to be in place before the box opens, so that the count-down runs on it.
  base::ScopedTestClock clock;
  CDlgMsgBox box;
  box.m_strText = "报告将自动保存";
  box.m_nButtons = 2;
  box.m_nCountdown = 10;
  std::vector<CString> captions;
  bool closedEarly = false;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    base::TestClock::Advance(1000);
    ui::test::PumpMessages();
    CString text;
    dlg.GetDlgItemText(IDOK, text);
    captions.push_back(text);
    // Time moves in single seconds with the messages pumped after each, so that every tick is
    // handled. After these eight and the first, nine of ten seconds are gone and the caption shows
    // 1.
    for (int i = 2; i <= 9; ++i) {
      base::TestClock::Advance(1000);
      ui::test::PumpMessages();
    }
    dlg.GetDlgItemText(IDOK, text);
    captions.push_back(text);
    closedEarly = !dlg.IsWindowVisible();
    // The tenth second ends the box with the default button's result, 0.
    base::TestClock::Advance(1000);
    ui::test::PumpMessages();
  });
  box.DoModal();
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_STREQ(captions[0], "确定(9)");
  EXPECT_STREQ(captions[1], "确定(1)");
  EXPECT_FALSE(closedEarly);
  EXPECT_EQ(box.m_nResult, 0);
}

TEST_F(MsgBoxTest, CountDownWithAnotherDefaultCountsOnTheSecondButtonAndCancels) {
  base::ScopedTestClock clock;
  CDlgMsgBox box;
  box.m_nButtons = 3;
  // The default is the third button, yet the seconds appear on the second one and the box ends
  // with the second one's result, 1.
  box.m_nDefault = 2;
  box.m_nCountdown = 3;
  box.m_strButton2 = "不保存";
  CString second, first;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    base::TestClock::Advance(1000);
    ui::test::PumpMessages();
    dlg.GetDlgItemText(IDCANCEL, second);
    dlg.GetDlgItemText(IDOK, first);
    // The first tick took the count from 3 to 2, so two more bring it to the end.
    for (int i = 0; i < 2; ++i) {
      base::TestClock::Advance(1000);
      ui::test::PumpMessages();
    }
  });
  box.DoModal();
  EXPECT_STREQ(second, "不保存(2)");
  EXPECT_STREQ(first, "确定");
  EXPECT_EQ(box.m_nResult, 1);
}

TEST_F(MsgBoxTest, WithoutCountDownTheClockChangesNothing) {
  base::ScopedTestClock clock;
  CDlgMsgBox box;
  box.m_nButtons = 2;
  bool open = false;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    // A whole minute passes in one step. The box must still be open afterwards, so the result 1
    // comes from the command sent below.
    base::TestClock::Advance(60000);
    ui::test::PumpMessages();
    open = dlg.IsWindowVisible() != FALSE;
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
  });
  box.DoModal();
  EXPECT_TRUE(open);
  EXPECT_EQ(box.m_nResult, 1);
}

}  // namespace
