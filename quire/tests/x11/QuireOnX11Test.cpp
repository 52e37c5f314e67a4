// The report control on an X server of the test's own. Keys a person types (XTest) reach the
// report window while the host's own loop translates nothing: text into the template pane's
// search box, Return to its search, Tab through the report dialog's buttons; still after one of
// two controls of the thread went, and for a control of a second thread. And comhost shows the
// report window with its template pane as a person starts it (quire-shell.png, to look at), and
// the sample script's filled and saved report (quire-sample.png).
#include <testing/X11TestSupport.h>

#include <com/ControlContainer.h>
#include <com/Server.h>

#include <ui/WindowApi.h>

#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../QuireTestSupport.h"
#include "../../control/QuireIds.h"

namespace {

using quiretest::BarButtons;
using quiretest::HostLoop;
using x11test::ClickAt;
using x11test::Key;
using x11test::Peer;
using x11test::ScreenPoint;
using x11test::ShownOnDisplay;
using x11test::TypeKeys;

const UINT kTemplatePaneId = 130;
const UINT kSearchEditId = 1031;
const int kStrip = 30;  // the host's own strip below its controls

CString TextOf(HWND h) {
  char text[256] = "";
  ::GetWindowText(h, text, sizeof text);
  return text;
}

// The window comhost shows the control in, waited for up to a minute; 0 when none came.
unsigned long ComhostWindow() {
  unsigned long window = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(window = suitetest::FindWindowByTitle(Peer(), "comhost - QUIRE.QuireCtrl.1")) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return window;
}

// Pictures of the window, each once it stands still, until `shows` finds what it looks for in one
// (at most 30 s); each is written to `png` to look at. False when none showed it.
bool LookUntilShown(unsigned long window, const char* png,
                    const std::function<bool(XImage*, int, int)>& shows) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(Peer(), window, &a)) return false;
  const auto looking = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < looking) {
    suitetest::WaitUntilStill(Peer(), window, 3000);
    XImage* img = XGetImage(Peer(), window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img) return false;
    const bool seen = shows(img, a.width, a.height);
    suitetest::WriteImagePng(img, png);
    XDestroyImage(img);
    if (seen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The person closes the window: the process ends by itself with status 0 (checked); its output.
std::string CloseAndCollect(suitetest::PipedProcess& process, unsigned long window) {
  suitetest::SendCloseRequest(Peer(), window);
  int status = -1;
  const auto ending = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  while ((done = waitpid(process.Pid(), &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < ending)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done, process.Pid()) << "the process did not end";
  if (done != process.Pid()) kill(process.Pid(), SIGKILL);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(process.Output(), buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  return out;
}

// A top-level host with its controls side by side above a strip of its own.
class CHost : public CWnd {
 public:
  bool Make(int x, int y, int width, int height) {
    return CreateEx(0, AfxRegisterWndClass(0), "Quire host", WS_POPUP | WS_VISIBLE,
                    CRect(x, y, x + width, y + height), nullptr, 0) != FALSE;
  }
  // A click on the strip makes the host the window the keyboard types into.
  void Focus() {
    CRect r;
    GetClientRect(&r);
    ClickAt(ScreenPoint(m_hWnd, r.Width() / 2, r.bottom - kStrip / 2));
  }
};

class QuireOnX11 : public x11test::X11Test {
 protected:
  static void SetUpTestSuite() {
    X11Test::SetUpTestSuite();
    std::string error;
    registered = quiretest::LoadAndRegister(error);
    registerError = error;
  }
  void SetUp() override {
    X11Test::SetUp();
    ASSERT_TRUE(registered) << registerError;
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    AfxEnableControlContainer();
  }
  void TearDown() override { CoUninitialize(); }
  static bool MakeControl(CWnd& ctrl, CWnd& host, const CRect& rect, UINT id) {
    return ctrl.CreateControl(QUIRE_PROGID, "Quire", WS_CHILD | WS_VISIBLE, rect, &host, id) != FALSE;
  }
  static BOOL ShowTemplate(CWnd& ctrl) {
    BOOL result = -1;
    ctrl.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &result, (const BYTE*)VTS_BOOL, TRUE);
    return result;
  }
  // Tab typed on the first usable button of the control's bar moves the focus to the second.
  static void TabMovesTheFocus(HWND control, HostLoop& loop) {
    const std::vector<HWND> buttons = BarButtons(control);
    ASSERT_GE(buttons.size(), 2u);
    ::SetFocus(buttons[0]);
    ASSERT_EQ(::GetFocus(), buttons[0]);
    const int before = loop.emptied;
    Key(XK_Tab);
    EXPECT_TRUE(loop.RunUntil([&] { return ::GetFocus() == buttons[1]; })) << "the focus stayed";
    EXPECT_GT(loop.emptied, before);
  }
  static bool registered;
  static std::string registerError;
};
bool QuireOnX11::registered = false;
std::string QuireOnX11::registerError;

TEST_F(QuireOnX11, TypedKeysReachTheReportWindowWhileTheHostLoopTranslatesNothing) {
  HostLoop loop;
  CHost host;
  ASSERT_TRUE(host.Make(20, 20, 900, 700 + kStrip));
  CWnd first, second;
  ASSERT_TRUE(MakeControl(first, host, CRect(0, 0, 900, 350), 1));
  ASSERT_TRUE(MakeControl(second, host, CRect(0, 350, 900, 700), 2));
  ASSERT_TRUE(loop.RunUntil([&] { return ShownOnDisplay(host.m_hWnd); }));
  ASSERT_TRUE(ShowTemplate(first));
  HWND pane = ::GetDlgItem(first.m_hWnd, kTemplatePaneId);
  ASSERT_NE(nullptr, pane);
  HWND search = ::GetDlgItem(pane, kSearchEditId);
  ASSERT_NE(nullptr, search);
  loop.RunUntil([] { return false; }, 300);

  // Text typed into the template pane's search box; Return is the pane's (it searches).
  host.Focus();
  loop.RunUntil([] { return false; }, 100);
  ::SetFocus(search);
  TypeKeys("SJS");
  EXPECT_TRUE(loop.RunUntil([&] { return TextOf(search) == "SJS"; })) << (LPCTSTR)TextOf(search);
  const int beforeReturn = loop.emptied;
  Key(XK_Return);
  EXPECT_TRUE(loop.RunUntil([&] { return loop.emptied > beforeReturn; })) << "Return went past the pane";
  EXPECT_EQ(TextOf(search), "SJS");

  // Tab through the report dialog's buttons, in either control.
  TabMovesTheFocus(first.m_hWnd, loop);
  TabMovesTheFocus(second.m_hWnd, loop);
  // One of the two goes; the other keeps its keys.
  first.DestroyWindow();
  loop.Run();
  TabMovesTheFocus(second.m_hWnd, loop);
  host.DestroyWindow();
}

TEST_F(QuireOnX11, AControlOnASecondThreadGetsTheKeysTypedAtIt) {
  std::atomic<int> stage{0};  // 1: ready for the click, 2: clicked, 3: ready for Tab, 4: typed, 5: done
  std::atomic<bool> moved{false};
  std::atomic<HWND> hostWnd{nullptr};
  std::string failure;
  std::thread other([&] {
    CoInitialize(nullptr);
    {
      HostLoop loop;
      CHost host;
      CWnd ctrl;
      std::vector<HWND> buttons;
      if (!host.Make(100, 100, 800, 600 + kStrip) || !MakeControl(ctrl, host, CRect(0, 0, 800, 600), 1)) {
        failure = "no control";
      } else if (!loop.RunUntil([&] { return ShownOnDisplay(host.m_hWnd); })) {
        failure = "not shown";
      } else if ((buttons = BarButtons(ctrl.m_hWnd)).size() < 2) {
        failure = "no buttons";
      }
      hostWnd = host.m_hWnd;
      stage = 1;
      if (failure.empty()) {
        loop.RunUntil([&] { return stage == 2; }, 10000);
        loop.RunUntil([] { return false; }, 200);
        ::SetFocus(buttons[0]);
        stage = 3;
        loop.RunUntil([&] { return stage == 4; }, 10000);
        moved = loop.RunUntil([&] { return ::GetFocus() == buttons[1]; }) && loop.emptied > 0;
      }
      stage = 5;
      host.DestroyWindow();
    }
    CoUninitialize();
  });
  auto waitFor = [&](int s) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (stage < s && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stage >= s;
  };
  ASSERT_TRUE(waitFor(1));
  if (failure.empty()) {
    CRect r;
    ::GetClientRect(hostWnd, &r);
    ClickAt(ScreenPoint(hostWnd, r.Width() / 2, r.bottom - kStrip / 2));
    stage = 2;
    EXPECT_TRUE(waitFor(3));
    Key(XK_Tab);
    stage = 4;
  }
  other.join();
  EXPECT_TRUE(failure.empty()) << failure;
  EXPECT_TRUE(moved) << "the second thread's control did not take Tab";
}

TEST_F(QuireOnX11, ComhostShowsTheReportWindowWithItsTemplatePane) {
  suitetest::TempFolder folder("quire-comhost");
  std::string out;
  {
    suitetest::PipedProcess comhost(
        {"env", "DISPLAY=" + x11test::Server()->Name(), "SUITE_DISPLAY=x11",
         "SUITE_REGISTRY_FILE=" + folder.path() + "/registry.reg", "TMPDIR=" + folder.path(), COMHOST_PATH,
         "--register", quiretest::LibraryPath(), "--progid", "QUIRE.QuireCtrl.1", "--url",
         "http://127.0.0.1:8080/app/p.html", "-e", "get BaseURL", "-e", "call ShowTemplate true"});
    ASSERT_GT(comhost.Pid(), 0);
    const unsigned long window = ComhostWindow();
    ASSERT_NE(window, 0u) << "no comhost window";
    // The template pane on the left, its tree listing the sample templates; the blue bar; the
    // report dialog in its colour beside.
    int tree = 0, bar = 0, dialog = 0;
    const bool seen = LookUntilShown(window, "quire-shell.png", [&](XImage* img, int width, int height) {
      // The frame's caption and border come first; the pane is the left 200 pixels of the client.
      tree = suitetest::CountPixelsNear(img, 20, height / 6, 190, height / 3,
                                        0x000000);  // inside the tree's border
      bar = suitetest::CountPixelsNear(img, 180, height / 2, 240, height / 2 + 100, 0x0000FF);
      dialog = suitetest::CountPixelsNear(img, 240, 0, width, height, 0xCFDFE5);
      return tree > 50 && bar >= 200 && dialog > 2000;
    });
    EXPECT_TRUE(seen) << "tree " << tree << " bar " << bar << " dialog " << dialog;
    // The person closes the window: comhost ends.
    out = CloseAndCollect(comhost, window);
  }
  EXPECT_NE(out.find("= BSTR \"http://127.0.0.1:8080/app\""), std::string::npos) << out;
  EXPECT_NE(out.find("= BOOL -1"), std::string::npos) << out;
}

// samples/quire/open-and-save.sh on the display: the sample examination filled in and saved,
// its events printed; the report window shows the findings written into it.
TEST_F(QuireOnX11, TheSampleScriptShowsTheFilledReportAndPrintsTheSaveEvents) {
  suitetest::TempFolder folder("quire-sample");
  // The build folder holds platform/com/comhost.
  const std::string build =
      std::filesystem::path(COMHOST_PATH).parent_path().parent_path().parent_path().string();
  std::string out;
  {
    suitetest::PipedProcess script({"env", "DISPLAY=" + x11test::Server()->Name(), "SUITE_DISPLAY=x11",
                                    "SUITE_RUNTIME_DIR=" + folder.path() + "/run", "sh",
                                    std::string(SAMPLES_DIR) + "/quire/open-and-save.sh", build});
    ASSERT_GT(script.Pid(), 0);
    const unsigned long window = ComhostWindow();
    ASSERT_NE(window, 0u) << "no comhost window";
    // The report's white page with the findings' black text on its left half.
    int paper = 0, text = 0;
    const bool seen = LookUntilShown(window, "quire-sample.png", [&](XImage* img, int width, int height) {
      paper = suitetest::CountPixelsNear(img, 0, 0, width, height, 0xFFFFFF, 8);
      text = suitetest::CountPixelsNear(img, 40, height / 5, width / 2, height * 3 / 5, 0x000000, 60);
      return paper > 100000 && text > 800;
    });
    EXPECT_TRUE(seen) << "paper " << paper << " text " << text;
    out = CloseAndCollect(script, window);
  }
  const auto lines = quiretest::ParseComhost(out);
  EXPECT_EQ(quiretest::EventsOf(lines, 1).size(), 1u) << out;
  EXPECT_EQ(quiretest::EventsOf(lines, 5).size(), 2u) << out;
}

}  // namespace
