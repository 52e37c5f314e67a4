// The program `harbor` as a person starts it, on an X server of the test's own, showing the sample
// site (samples/harbor/site) from a loopback page server: two tabs (harbor-main.png); closed by
// the window's close request, it fetches the logout page of the system that shows its logout link
// before it ends, and none of a system that does not.
#include <testing/Files.h>
#include <testing/PageServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string Sample(const std::string& name) {
  return suitetest::ReadFile(std::string(HARBOR_SAMPLES) + "/" + name);
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The biggest viewable top-level window of the server, 0 when none.
Window BiggestViewable(Display* d) {
  Window root, parent, *children = nullptr, best = 0;
  unsigned n = 0;
  int area = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > area)
      area = a.width * a.height, best = children[i];
  }
  if (children) XFree(children);
  return best;
}

class HarborProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_xvfb.Start("1280x1024x24")) << m_xvfb.Error();
    m_display = XOpenDisplay(m_xvfb.Name().c_str());
    ASSERT_TRUE(m_display);
    XSetErrorHandler(IgnoreXErrors);
    m_server.SetPage("/local/", Sample("site/local/index.html"));
    m_server.SetPage("/remote/", Sample("site/remote/index.html"));
    m_server.SetPage("/plain/", "<html><body>没有退出链接</body></html>");
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_display) XCloseDisplay(m_display);
  }
  // The program with a profile of these addresses, its own runtime folder and the test's display.
  bool Start(const std::string& url, const std::string& url2) {
    // The profile as the sample's: <root>/VqPacs/harbor.ini.
    mkdir((m_folder / "VqPacs").c_str(), 0700);
    suitetest::WriteFile(m_folder / "VqPacs/harbor.ini", "[Config]\nURL=" + url + "\nURL2=" + url2 + "\n");
    mkdir((m_folder / "runtime").c_str(), 0700);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string item = *e;
      if (item.rfind("DISPLAY=", 0) && item.rfind("SUITE_DISPLAY=", 0) &&
          item.rfind("SUITE_RUNTIME_DIR=", 0) && item.rfind("SUITE_BROWSER_DISPLAY=", 0) &&
          item.rfind("SUITE_PROFILE_DIR=", 0))
        env.push_back(item);
    }
    env.push_back("DISPLAY=" + m_xvfb.Name());
    env.push_back("SUITE_DISPLAY=x11");
    env.push_back("SUITE_RUNTIME_DIR=" + m_folder / "runtime");
    env.push_back("SUITE_PROFILE_DIR=" + m_folder.path());
    std::vector<char*> envp;
    for (auto& item : env) envp.push_back(&item[0]);
    envp.push_back(nullptr);
    std::string program = HARBOR_PROGRAM;
    char* argv[] = {&program[0], nullptr};
    return posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
  }
  int Requests(const std::string& path) {
    int n = 0;
    for (const auto& r : m_server.Requests()) n += r.method == "GET" && r.path == path;
    return n;
  }
  // Both systems fetched and the window maximised with a page drawn in it.
  bool ShowsThePages(const std::string& localPath, const std::string& remotePath) {
    if (!WaitFor([&] { return Requests(localPath) > 0 && (remotePath.empty() || Requests(remotePath) > 0); }))
      return false;
    return WaitFor([&] {
      Window w = BiggestViewable(m_display);
      XWindowAttributes a;
      if (!w || !XGetWindowAttributes(m_display, w, &a) || a.width < 1000) return false;
      XImage* img = XGetImage(m_display, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
      if (!img) return false;
      // The page's head band, below the tab strip.
      const unsigned long px = XGetPixel(img, a.width / 2, 90);
      const bool drawn = ((px >> 16) & 0xFF) == 0x33 && ((px >> 8) & 0xFF) == 0x66 && (px & 0xFF) == 0x99;
      XDestroyImage(img);
      return drawn;
    });
  }
  // The window manager's close request to the program's window; its exit status, -1 when it
  // did not end.
  int CloseAndWait() {
    suitetest::SendCloseRequest(m_display, BiggestViewable(m_display));
    int status = 0;
    if (!WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 20000)) return -1;
    m_pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  suitetest::XvfbServer m_xvfb;
  Display* m_display = nullptr;
  suitetest::TempFolder m_folder{"harbor-program"};
  suitetest::PageServer m_server;
  pid_t m_pid = 0;
};

TEST_F(HarborProgram, ShowsBothSystemsAndLogsOutBeforeItEnds) {
  ASSERT_TRUE(Start(m_server.Url("/local/"), m_server.Url("/remote/")));
  ASSERT_TRUE(ShowsThePages("/local/", "/remote/"));
  XImage* img = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
  ASSERT_TRUE(img);
  const char* png = getenv("HARBOR_MAIN_PNG");
  EXPECT_TRUE(suitetest::WriteImagePng(img, png ? png : "harbor-main.png"));
  XDestroyImage(img);
  EXPECT_EQ(Requests("/remote/LoginOut.aspx"), 0);
  EXPECT_EQ(CloseAndWait(), 0);
  // Fetched while the program still ran: both pages show their logout links.
  EXPECT_EQ(Requests("/remote/LoginOut.aspx"), 1);
  EXPECT_EQ(Requests("/local/LoginOut.aspx"), 1);
}

TEST_F(HarborProgram, NoLogoutWhereThePageHasNoLogoutLink) {
  ASSERT_TRUE(Start(m_server.Url("/plain/"), m_server.Url("/remote/")));
  ASSERT_TRUE(WaitFor([&] { return Requests("/plain/") > 0 && Requests("/remote/") > 0; }));
  // The remote page is the second tab: drawn or not, its document is there once fetched.
  ASSERT_TRUE(WaitFor([&] { return BiggestViewable(m_display) != 0; }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Requests("/remote/LoginOut.aspx"), 1);
  EXPECT_EQ(Requests("/plain/LoginOut.aspx"), 0);
}

}  // namespace
