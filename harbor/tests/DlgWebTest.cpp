// The page window base on the real engine, its own windows headless: its template and start, the
// addresses it resolves, the page folder that follows the page, navigations that leave no history
// and come from the server, the page commands "alert" and "beep" with the main window, VqOpen to
// the main window, and its window messages routed to the operations of a derived window.
#include "HarborTestSupport.h"

#include <harbor/DlgWeb.h>

#include <controls/DialogTemplate.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <testing/PageServer.h>

using harbortest::CRecordingSink;

namespace {

// A page window whose operations write down that they ran.
class CRecordingDlgWeb : public CDlgWeb {
 public:
  // In order of arrival. Tests compare whole lists, so another override that records would change
  // what they expect.
  std::vector<std::string> calls;
  BOOL canClose = TRUE;
  BOOL handles = FALSE;  // the command operations say they handled it

  BOOL OnInitWeb() override {
    calls.push_back("init");
    return TRUE;
  }
  void OnSizeWeb(UINT type, int cx, int cy) override {
    calls.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    // The one operation here that also runs the base version; the message test goes on to compare
    // the view's size with the client area.
    CDlgWeb::OnSizeWeb(type, cx, cy);
  }
  BOOL OnSysCommandWeb(UINT id, LPARAM) override {
    calls.push_back("syscommand " + std::to_string(id));
    return handles;
  }
  BOOL OnCommandWeb(WPARAM wParam, LPARAM) override {
    calls.push_back("command " + std::to_string(LOWORD(wParam)));
    return handles;
  }
  BOOL OnCmdMsgWeb(UINT id, int, void*, AFX_CMDHANDLERINFO*) override {
    calls.push_back("cmdmsg " + std::to_string(id));
    // FALSE whatever handles says, so a command that OnCommandWeb leaves alone is recorded here
    // and still counts as unhandled.
    return FALSE;
  }
  // Records whether the window still exists at this point, which shows that the operation runs
  // before the handle is gone.
  void OnDestroyWeb() override { calls.push_back(std::string("destroy ") + (m_hWnd ? "window" : "none")); }
  BOOL CanClose() override {
    calls.push_back("canclose");
    return canClose;
  }
  void OnLButtonDownWeb(UINT, int x, int y) override {
    calls.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnLButtonDblClkWeb(UINT, int x, int y) override {
    calls.push_back("dblclk " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnTimerWeb(UINT_PTR id) override { calls.push_back("timer " + std::to_string(id)); }
  void OnPaintWeb(CDC* dc) override { calls.push_back(dc ? "paint" : "paint without dc"); }
};

class DlgWeb : public harbortest::EngineTest {
 protected:
  void SetUp() override {
    harbortest::EngineTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so its result has to be checked
    // here.
    if (HasFatalFailure()) return;
    // The tests count message boxes, beeps and flashes from zero.
    ui::test::ResetModal();
    m_server.SetPage("/his/app/index.htm", "<html><head><title>首页</title></head><body>首页</body></html>");
    // depth() lets a test read the length of the history from inside the page, to see whether a
    // navigation added an entry.
    m_server.SetPage(
        "/his/app/exam/list.htm",
        "<html><head><title>列表</title><script>function depth() { return history.length; }</script>"
        "</head><body>列表</body></html>");
    m_server.SetPage(
        "/his/app/exam/study.htm",
        "<html><head><title>检查</title><script>function depth() { return history.length; }</script>"
        "</head><body>检查</body></html>");
    m_server.SetPage("/his/report.htm", "<html><head><title>报告</title></head><body>报告</body></html>");
  }
  void TearDown() override {
    // The main window is withdrawn before it is destroyed, so nothing can look it up while it
    // goes. Tests that never called CreateMain have no handle to destroy.
    ui::SetMainWnd(nullptr);
    if (m_main.GetSafeHwnd()) m_main.DestroyWindow();
  }
  void CreateMain() {
    ASSERT_TRUE(m_main.CreateEx(0, nullptr, "Harbor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                                nullptr, nullptr));
    ui::SetMainWnd(&m_main);
  }
  // The folders are set before the window is made, because Create already navigates when m_strURL
  // is filled. A failed ASSERT in these helpers ends the helper and not the test that called it.
  void Create(CDlgWeb& dlg, CWnd* parent = nullptr) {
    dlg.m_strSystemFolder = m_server.Url("/his/app/").c_str();
    dlg.m_strAppFolder = "/opt/harbor";
    ASSERT_TRUE(dlg.Create(CDlgWeb::IDD, parent));
  }
  // Gives up after 30 seconds and then prints the address that was being loaded.
  void Wait(CDlgWeb& dlg) { ASSERT_TRUE(dlg.m_wndView.WaitForDocumentComplete(30000)) << dlg.m_strURL; }

  suitetest::PageServer m_server;
  harbortest::CRecordingMainWindow m_main;
};

TEST_F(DlgWeb, TheTemplateAndTheStartMakeAHiddenWindowWithItsView) {
  const DialogTemplate& t = CDlgWeb::Template();
  EXPECT_EQ(t.cx, 679);
  EXPECT_EQ(t.cy, 356);
  EXPECT_EQ(std::string(t.caption), "Dialog");
  // WS_VISIBLE is not among the styles, in keeping with the check below that the window is still
  // hidden after Create.
  EXPECT_EQ(t.style,
            (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

  CreateMain();
  CRecordingDlgWeb dlg;
  EXPECT_FALSE(dlg.m_bEmbedded);
  Create(dlg, &m_main);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(std::count(dlg.calls.begin(), dlg.calls.end(), "init"), 1);
  // The view: id 4000, over the client area (its client edge, made while it was in frame mode,
  // inside), out of frame mode, reporting to the parent.
  ASSERT_TRUE(dlg.m_wndView.GetSafeHwnd());
  EXPECT_EQ(dlg.GetDlgItem(CDlgWeb::kViewId), &dlg.m_wndView);
  EXPECT_FALSE(dlg.m_wndView.m_bFrameMode);
  // The cast picks the CWebEvent part of the window, whose address can differ from that of the
  // window itself.
  EXPECT_EQ(dlg.m_wndView.m_pSink, static_cast<CWebEvent*>(&dlg));
  EXPECT_EQ(dlg.m_wndView.m_nNotifyMsg, (UINT)WM_WEB_NEWWINDOW);
  EXPECT_EQ(dlg.m_wndView.m_hNotifyWnd, m_main.m_hWnd);
  CRect client, view;
  dlg.GetClientRect(&client);
  dlg.m_wndView.GetWindowRect(&view);
  // One rectangle is in client coordinates and the other in screen coordinates, so only their
  // sizes can be compared.
  EXPECT_EQ(view.Size(), client.Size());
  EXPECT_TRUE(dlg.m_wndView.GetExStyle() & WS_EX_CLIENTEDGE);
  // No address: no navigation.
  EXPECT_TRUE(dlg.m_strURL.IsEmpty());
  EXPECT_FALSE(dlg.m_wndView.GetBusy());

  // Without a parent the view tells nobody of new windows.
  CDlgWeb top;
  Create(top);
  // With no window to notify, the view's OnNewWindow2 skips its message and goes straight to the
  // sink.
  EXPECT_EQ(top.m_wndView.m_hNotifyWnd, nullptr);
}

TEST_F(DlgWeb, NavigateResolvesAddressesAgainstTheFolders) {
  CDlgWeb dlg;  // no window: the addresses alone
  struct Case {
    const char *pageFolder, *systemFolder, *address, *url;
  } cases[] = {
      {"", "http://his/app/", "exam/list.htm", "http://his/app/exam/list.htm"},
      {"", "http://his/app///", "list.htm", "http://his/app/list.htm"},
      {"http://his/app/exam", "http://his/app", "study.htm", "http://his/app/exam/study.htm"},
      {"http://his/app/exam/", "http://his/app", "../r.htm", "http://his/app/exam/../r.htm"},
      {"", "http://his/app", "HTTP://Ris/Report.aspx", "HTTP://Ris/Report.aspx"},
      {"", "http://his/app", "hTTpS://ris/r", "hTTpS://ris/r"},
      {"", "http://his/app", "http:\\\\ris\\app\\r.htm", "http:\\\\ris\\app\\r.htm"},
      {"", "http://his/app", "exam\\list.htm", "http://his/app/exam\\list.htm"},
      {"", "", "list.htm", "/list.htm"},
      {"http://his/app", "http://his", "", "about:blank"},
  };
  for (const Case& c : cases) {
    // Both folders are set for each row, so no row depends on the one before.
    dlg.m_strPageFolder = c.pageFolder;
    dlg.m_strSystemFolder = c.systemFolder;
    dlg.Navigate(c.address);
    EXPECT_EQ(std::string(dlg.m_strURL), c.url) << c.address;
  }
  // The page folder of a completed navigation.
  struct Folder {
    const char *address, *folder;
  } folders[] = {
      {"http://his/app/exam/list.htm", "http://his/app/exam"},
      {"http://his/app/", "http://his/app"},
      {"C:\\his\\app\\index.htm", "C:/his/app"},
      {"/index.htm", ""},
      {"about:blank", ""},
      {"", ""},
  };
  for (const Folder& f : folders) {
    // Called directly in place of the browser's event, so no page is loaded.
    dlg.OnNavigateComplete2(f.address);
    EXPECT_EQ(std::string(dlg.m_strPageFolder), f.folder) << f.address;
  }
}

TEST_F(DlgWeb, RelativeAddressesFollowThePageShownWithoutHistoryOrCache) {
  CDlgWeb dlg;
  // No page has been shown yet, so this first address is taken from the system folder that Create
  // sets.
  dlg.m_strURL = "exam/list.htm";
  Create(dlg);
  Wait(dlg);
  // Navigate writes the full address back over the relative one.
  EXPECT_EQ(std::string(dlg.m_strURL), m_server.Url("/his/app/exam/list.htm"));
  EXPECT_EQ(std::string(dlg.m_strPageFolder), m_server.Url("/his/app/exam"));
  // Now relative to the page's folder.
  dlg.Navigate("study.htm");
  Wait(dlg);
  EXPECT_EQ(std::string(dlg.m_wndView.GetLocationURL()), m_server.Url("/his/app/exam/study.htm"));
  CString depth;
  ASSERT_TRUE(dlg.m_wndView.CallPageFunction("depth", &depth));
  EXPECT_EQ(std::string(depth), "1");  // the page replaced the one before in the history
  // The same page again comes from the server again.
  dlg.Navigate("study.htm");
  Wait(dlg);
  // Counts over all requests since the test began: one for the first visit to study.htm and one
  // for the second. A page taken from a cache would leave it at 1.
  int asked = 0;
  for (const auto& r : m_server.Requests()) asked += r.path == "/his/app/exam/study.htm";
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(dlg.m_wndView.CallPageFunction("depth", &depth));
  EXPECT_EQ(std::string(depth), "1");
  // An absolute address, and the empty one.
  dlg.Navigate(m_server.Url("/his/report.htm").c_str());
  Wait(dlg);
  // The folder moves with an absolute address too, here up from "/his/app/exam" to "/his".
  EXPECT_EQ(std::string(dlg.m_strPageFolder), m_server.Url("/his"));
  dlg.Navigate("");
  Wait(dlg);
  EXPECT_EQ(std::string(dlg.m_strURL), "about:blank");
  EXPECT_EQ(std::string(dlg.m_wndView.GetLocationURL()), "about:blank");
}

TEST_F(DlgWeb, AlertBringsTheMainWindowForwardAndLeavesItsSize) {
  CreateMain();
  CDlgWeb dlg;
  Create(dlg);
  dlg.ShowWindow(SW_SHOW);
  // A maximized main window stays maximized, a minimized one is restored, and a normal one is left
  // as it is.
  struct Case {
    int state, after;
  } cases[] = {{SW_MAXIMIZE, SW_SHOWMAXIMIZED}, {SW_MINIMIZE, SW_SHOWNORMAL}, {SW_SHOWNORMAL, SW_SHOWNORMAL}};
  for (const Case& c : cases) {
    m_main.ShowWindow(c.state);
    // The answer is prepared first, because the box opens and closes inside VqRun. The result is
    // the box's answer as text: IDOK is 1, so "1".
    ui::test::AnswerMessageBox(IDOK);
    EXPECT_EQ(std::string(dlg.VqRun("alert", "保存成功")), "1");
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement fails unless length is set beforehand.
    placement.length = sizeof placement;
    ASSERT_TRUE(::GetWindowPlacement(m_main.m_hWnd, &placement));
    EXPECT_EQ(placement.showCmd, (UINT)c.after) << c.state;
    // The main window comes forward, but the focus ends at the page window that gave the alert.
    EXPECT_EQ(::GetFocus(), dlg.m_hWnd) << c.state;
  }
  const auto shown = ui::test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(std::string(shown[0].text), "保存成功");
  // The low four bits hold the choice of buttons; the mask leaves out the icon and other flags.
  EXPECT_EQ(shown[0].type & 0xF, (UINT)MB_OK);
  // Any case; the answer of the box is the result.
  ui::test::AnswerMessageBox(IDCANCEL);
  EXPECT_EQ(std::string(dlg.VqRun("ALERT", "x")), "2");
  // The whole name has to match: "Alerts" shows no box and returns an empty string.
  EXPECT_EQ(std::string(dlg.VqRun("Alerts", "x")), "");
  // Three boxes from the loop and one from "ALERT".
  EXPECT_EQ(ui::test::ShownMessageBoxes().size(), 4u);
}

TEST_F(DlgWeb, BeepSoundsTheBellAndFlashesTheMainWindowOnce) {
  CDlgWeb dlg;
  Create(dlg);
  // Without a main window only the bell.
  EXPECT_EQ(std::string(dlg.VqRun("beep", "")), "");
  EXPECT_TRUE(ui::test::FlashedWindows().empty());
  CreateMain();
  EXPECT_EQ(std::string(dlg.VqRun("Beep", "ignored")), "");
  const auto beeps = ui::test::Beeps();
  // Both calls sound, though the first found no main window.
  ASSERT_EQ(beeps.size(), 2u);
  // Frequency in hertz and duration in milliseconds, as Beep takes them.
  EXPECT_EQ(beeps[1].frequency, 3000u);
  EXPECT_EQ(beeps[1].duration, 200u);
  const auto flashed = ui::test::FlashedWindows();
  // Only the second call had a main window to flash, so one entry stands against two beeps.
  ASSERT_EQ(flashed.size(), 1u);
  EXPECT_EQ(flashed[0].hwnd, m_main.m_hWnd);
  EXPECT_TRUE(flashed[0].invert);
  EXPECT_EQ(std::string(dlg.VqRun("other", "x")), "");
  // An unknown command returns the same empty string as "beep", so only the unchanged count tells
  // them apart.
  EXPECT_EQ(ui::test::Beeps().size(), 2u);
}

TEST_F(DlgWeb, VqOpenGoesToTheMainWindow) {
  CDlgWeb dlg;
  Create(dlg);
  // No main window is set at this point, so nothing can open the address.
  EXPECT_FALSE(dlg.VqOpen("View", "http://his/v.htm", "http://his"));
  CWnd plain;  // a main window that opens no windows
  ASSERT_TRUE(plain.CreateEx(0, nullptr, "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  ui::SetMainWnd(&plain);
  EXPECT_FALSE(dlg.VqOpen("View", "http://his/v.htm", "http://his"));
  plain.DestroyWindow();
  CreateMain();
  EXPECT_TRUE(dlg.VqOpen("Report", "http://his/r.htm", "http://his"));
  // The record holds the kind and the address; the third argument, the page's folder, does not
  // appear in it.
  EXPECT_EQ(m_main.opened, std::vector<std::string>{"Report|http://his/r.htm"});
}

TEST_F(DlgWeb, WindowMessagesReachTheOperationsOfTheDerivedWindow) {
  CRecordingDlgWeb dlg;
  Create(dlg);
  dlg.ShowWindow(SW_SHOW);
  // Drops what creating and showing the window recorded.
  dlg.calls.clear();
  dlg.SetWindowPos(nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  CRect client;
  dlg.GetClientRect(&client);
  ASSERT_FALSE(dlg.calls.empty());
  // Only the last entry is checked, since one change of size may be reported more than once. The 0
  // is SIZE_RESTORED.
  EXPECT_EQ(dlg.calls.back(),
            "size 0 " + std::to_string(client.Width()) + "x" + std::to_string(client.Height()));
  CRect view;
  dlg.m_wndView.GetWindowRect(&view);
  EXPECT_EQ(view.Size(), client.Size());

  dlg.calls.clear();
  // SendMessage returns after the window has dealt with the message, so the records appear in the
  // order of these lines. The command is offered to OnCommandWeb first and, being left unhandled,
  // to OnCmdMsgWeb, which makes two records.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED), 0);
  // 0xF100 is the 61696 of the expected list.
  dlg.SendMessage(WM_SYSCOMMAND, 0xF100, 0);
  dlg.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
  dlg.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 6));
  dlg.SendMessage(WM_TIMER, 77, 0);
  // RDW_UPDATENOW paints before the call returns, so "paint" is surely the last entry.
  dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  std::vector<std::string> expected = {
      "command 1234", "cmdmsg 1234", "syscommand 61696", "down 12,34", "dblclk 5,6", "timer 77", "paint"};
  EXPECT_EQ(dlg.calls, expected);

  // Handled commands go no further.
  dlg.handles = TRUE;
  dlg.calls.clear();
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // IDCANCEL is 2. There is no "cmdmsg" entry after it, and the window stays visible, although a
  // dialog by default closes on this command.
  EXPECT_EQ(dlg.calls, std::vector<std::string>{"command 2"});
  EXPECT_TRUE(dlg.IsWindowVisible());

  // Closing hides the window only when it may close.
  dlg.handles = FALSE;
  dlg.canClose = FALSE;
  dlg.calls.clear();
  // CanClose is asked first, and its FALSE stops the close with the window still shown.
  dlg.SendMessage(WM_CLOSE);
  EXPECT_EQ(dlg.calls, std::vector<std::string>{"canclose"});
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.canClose = TRUE;
  dlg.SendMessage(WM_CLOSE);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(dlg.m_wndView.GetSafeHwnd());  // a hidden window keeps its view

  dlg.calls.clear();
  dlg.DestroyWindow();
  // "destroy window" means the operation ran while m_hWnd was still set.
  EXPECT_EQ(dlg.calls, std::vector<std::string>{"destroy window"});
}

TEST_F(DlgWeb, APageOfTheWindowReachesItsCommands) {
  harbortest::ScopedProfile profile;
  // Has to come before Create, because the view reads its bridge origins from the profile there.
  // This address gives the test server's origin, which is also that of cmd.htm.
  profile.Set("Config", "URL", m_server.Url("/his/app/index.htm"));
  m_server.SetPage("/his/app/cmd.htm",
                   "<html><body><script>function go(c, a) { return window.external.VqRun(c, a); }</script>"
                   "</body></html>");
  CreateMain();
  CDlgWeb dlg;
  dlg.m_strURL = "cmd.htm";
  Create(dlg);
  Wait(dlg);
  ui::test::AnswerMessageBox(IDOK);
  CString result;
  // The full round trip: CallPageFunction runs go() in the page, which calls
  // window.external.VqRun; that passes through the view to this window, and the box's answer comes
  // back as the function's result.
  ASSERT_TRUE(dlg.m_wndView.CallPageFunction("go", "alert", "来自页面", &result));
  EXPECT_EQ(std::string(result), "1");
  // CallPageFunction reports its own failures in a box, so a count of one also shows that there
  // was none.
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), 1u);
  // The Chinese text went into the page and out again and must arrive unchanged.
  EXPECT_EQ(std::string(ui::test::ShownMessageBoxes()[0].text), "来自页面");
  ASSERT_TRUE(dlg.m_wndView.CallPageFunction("go", "beep", "", &result));
  EXPECT_EQ(std::string(result), "");
  EXPECT_EQ(ui::test::Beeps().size(), 1u);
}

}  // namespace
