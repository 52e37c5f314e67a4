// The common dialogs on a real X server (the test's own Xvfb): the desktop's own dialogs, shown by
// the dialog helper over a window of ours, answered by a "user" who types and clicks through XTest
// on an X connection of its own and reads back what the server shows. Screenshots of each dialog
// are written into the working folder (dialog-*.png) for a person to look at.

#include <base/CodePage.h>
#include <gdi/Gdi.h>
#include <ui/CColorDialog.h>
#include <ui/CFileDialog.h>
#include <ui/CFontDialog.h>
#include <ui/CPrintDialog.h>
#include <ui/Display.h>
#include <ui/ShellBrowse.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <testing/CupsServer.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

#include <testing/X11TestSupport.h>

using suitetest::TempFolder;
using x11test::PumpFor;
using x11test::PumpUntil;

namespace {

TempFolder* g_home = nullptr;  // the helper's private home and desktop folders

// The dialogs' owner: it counts the clicks that reach it and repaints in a new colour at each
// tick of its timer, so a reader of the server's pixels sees whether it keeps painting.
class Owner : public CWnd {
 public:
  int clicks = 0;
  int ticks = 0;
  std::function<void()> onTick;

  bool Make() {
    LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW));
    if (!CreateEx(0, cls, "报告窗口", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 1240, 960), nullptr, 0))
      return false;
    SetTimer(1, 100, nullptr);
    return true;
  }
  static COLORREF Shade(int tick) { return tick % 2 ? RGB(200, 40, 40) : RGB(40, 40, 200); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_LBUTTONDOWN:
        ++clicks;
        break;
      case WM_TIMER:
        ++ticks;
        Invalidate(FALSE);
        if (onTick) onTick();
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        CRect r;
        GetClientRect(&r);
        HBRUSH brush = CreateSolidBrush(Shade(ticks));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ::EndPaint(m_hWnd, &ps);
        return 0;
      }
      default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The person at the screen, on a thread and an X connection of their own while a dialog runs on
// the test's thread. Each wait is bounded; what goes wrong is kept for the test to report.
class User {
 public:
  explicit User(std::function<void(User&)> script)
      : m_thread([this, script] {
          dpy = XOpenDisplay(x11test::Server()->Name().c_str());
          if (!dpy) {
            Fail("no X connection");
            return;
          }
          script(*this);
          XCloseDisplay(dpy);
          // A dialog the script could not answer must not hold the test: its helper is ended.
          auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!m_answered && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (!m_answered) {
            Fail("the dialog did not answer; its helper was ended");
            KillHelpers();
          }
        }) {}
  ~User() { Join(); }
  // The test's thread calls this when the dialog call has returned.
  void Join() {
    m_answered = true;
    if (m_thread.joinable()) m_thread.join();
  }
  static void KillHelpers();

  Display* dpy = nullptr;
  std::vector<std::string> problems;

  void Fail(const std::string& what) { problems.push_back(what); }

  // The viewable top-level window with that title (UTF-8); 0 when none came in time.
  Window WaitForWindow(const std::string& title, int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (Window w = suitetest::FindWindowByTitle(dpy, title)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Fail("no window titled " + title);
    return 0;
  }
  bool Gone(Window w, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (!Viewable(w)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool Viewable(Window w) {
    XWindowAttributes a;
    XSync(dpy, False);
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  }
  // Viewable top-level windows now.
  std::set<Window> TopLevels() {
    std::set<Window> out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
      for (unsigned i = 0; i < n; ++i)
        if (Viewable(children[i])) out.insert(children[i]);
    if (children) XFree(children);
    return out;
  }
  // A top-level window that is not among `before`; 0 when none came in time.
  Window WaitForNewWindow(const std::set<Window>& before, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      for (Window w : TopLevels())
        if (!before.count(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Fail("no new window");
    return 0;
  }
  XRectangle Geometry(Window w) {
    XWindowAttributes a{};
    Window child;
    int x = 0, y = 0;
    XGetWindowAttributes(dpy, w, &a);
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return XRectangle{(short)x, (short)y, (unsigned short)a.width, (unsigned short)a.height};
  }
  // The screen's pixel at a point, 0x00RRGGBB.
  unsigned long Pixel(int x, int y) {
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long px = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return px;
  }
  // Writes what the screen shows of the window as a PNG file.
  void Shot(Window w, const char* file) {
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // let it finish drawing
    XRectangle r = Geometry(w);
    int x = std::max(0, (int)r.x), y = std::max(0, (int)r.y);
    int width = std::min((int)r.width, DisplayWidth(dpy, 0) - x),
        height = std::min((int)r.height, DisplayHeight(dpy, 0) - y);
    XImage* img =
        XGetImage(dpy, DefaultRootWindow(dpy), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!img || !suitetest::WriteImagePng(img, file)) Fail(std::string("no screenshot ") + file);
    if (img) XDestroyImage(img);
  }
  void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // GTK has read its folder or its queues and drawn them, and takes keys for what it shows.
  void Settle(Window w) { suitetest::WaitUntilStill(dpy, w); }
  // Return in a typed entry: a completion list that opened late takes the first press, as a
  // person sees it, so Return is pressed again while the dialog stays (three times at most).
  void EnterUntilGone(Window w) {
    for (int i = 0; i < 3; ++i) {
      Type("\n");
      if (Gone(w, 2000)) return;
    }
  }
  void Key(KeySym sym, bool shift = false, bool control = false, bool alt = false) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!code) return Fail("no key for keysym " + std::to_string(sym));
    const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L),
                  controlCode = XKeysymToKeycode(dpy, XK_Control_L),
                  altCode = XKeysymToKeycode(dpy, XK_Alt_L);
    if (alt) XTestFakeKeyEvent(dpy, altCode, True, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy, controlCode, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
    if (control) XTestFakeKeyEvent(dpy, controlCode, False, CurrentTime);
    if (alt) XTestFakeKeyEvent(dpy, altCode, False, CurrentTime);
    XSync(dpy, False);
    Pause(30);
  }
  // Types ASCII text on the server's keyboard.
  void Type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = c == '\n' ? XK_Return : (KeySym)(unsigned char)c;
      const KeyCode code = XKeysymToKeycode(dpy, sym);
      const bool shift = code && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
      Key(sym, shift);
    }
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    Pause(30);
  }
  bool HasState(Window w, const char* state) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom wanted = XInternAtom(dpy, state, False);
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &n, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n; ++i) found = found || ((Atom*)data)[i] == wanted;
    if (data) XFree(data);
    return found;
  }
  // The window that has the keyboard focus, up to its top-level window.
  Window FocusTopLevel() {
    Window focus = 0, root = 0, parent = 0, *children = nullptr;
    int revert;
    unsigned n;
    XGetInputFocus(dpy, &focus, &revert);
    while (focus && focus != PointerRoot && XQueryTree(dpy, focus, &root, &parent, &children, &n)) {
      if (children) XFree(children);
      if (parent == root) break;
      focus = parent;
    }
    return focus;
  }

 private:
  std::atomic<bool> m_answered{false};
  std::thread m_thread;
};

std::string Utf8(const char* gbk) { return base::AnsiToUtf8(CString(gbk)); }

// dialog-host processes that are children of this one.
std::vector<pid_t> HelperChildren() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    int ppid = 0;
    char state;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
        name == "dialog-host")
      found.push_back((pid_t)atoi(e->d_name));
  }
  if (proc) closedir(proc);
  return found;
}

void User::KillHelpers() {
  for (pid_t pid : HelperChildren()) kill(pid, SIGKILL);
}

class CommonDialogX11Test : public x11test::X11Test {
 protected:
  static void SetUpTestSuite() {
    X11Test::SetUpTestSuite();
    // The helper runs without a session bus, accessibility bus or the user's settings and files,
    // and draws its own title bars (there is no window manager here).
    g_home = new TempFolder("dialog-home");
    for (const std::string& e : suitetest::PrivateDesktopEnvironment(g_home->path())) {
      const size_t eq = e.find('=');
      if (eq + 1 == e.size())
        unsetenv(e.substr(0, eq).c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  static void TearDownTestSuite() {
    X11Test::TearDownTestSuite();
    delete g_home;
    g_home = nullptr;
  }
  void SetUp() override {
    X11Test::SetUp();
    ui::test::ResetModal();
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(PumpUntil([&] { return ui::display::XWindowOf(owner.m_hWnd) != 0; }));
    PumpFor(300);
  }
  void TearDown() override {
    if (owner.GetSafeHwnd()) owner.DestroyWindow();
    EXPECT_TRUE(HelperChildren().empty()) << "a helper process was left behind";
  }
  void Report(User& user) {
    user.Join();
    for (const std::string& p : user.problems) ADD_FAILURE() << p;
  }

  Owner owner;
};

// Screen point inside the owner's client area that the centred dialogs leave uncovered.
POINT OwnerProbe(const Owner& owner) {
  CRect r;
  owner.GetClientRect(&r);
  POINT pt{8, r.Height() / 2};
  ClientToScreen(owner.m_hWnd, &pt);
  return pt;
}

// While a dialog shows: a click on the owner does not reach it, and the owner keeps painting
// (its timer changes its colour, which the server shows).
void CheckOwnerWhileModal(User& u, POINT probe) {
  u.Click(probe.x, probe.y);
  std::set<unsigned long> seen;
  for (int i = 0; i < 60 && seen.size() < 2; ++i) {
    seen.insert(u.Pixel(probe.x, probe.y));
    u.Pause(50);
  }
  const unsigned long red = 0xC82828, blue = 0x2828C8;
  if (!seen.count(red) || !seen.count(blue)) u.Fail("the owner did not keep repainting under the dialog");
}

TEST_F(CommonDialogX11Test, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  TempFolder folder("dialog-save");
  folder.Write("exists.rpt", "old");
  const POINT probe = OwnerProbe(owner);
  const Window ownerWindow = ui::display::XWindowOf(owner.m_hWnd);
  {
    CFileDialog dlg(FALSE, "rpt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "报告文件(*.rpt)|*.rpt|所有文件(*.*)|*.*||", &owner);
    dlg.m_ofn.lpstrInitialDir = folder.path().c_str();
    dlg.m_ofn.lpstrTitle = "保存报告";
    XRectangle where{};
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("保存报告"));
      if (!w) return;
      where = u.Geometry(w);
      for (int i = 0; i < 40 && u.FocusTopLevel() != w; ++i) u.Pause(50);
      if (u.FocusTopLevel() != w) u.Fail("the dialog does not have the keyboard focus");
      Window parent = 0;
      if (!XGetTransientForHint(u.dpy, w, &parent) || parent != ownerWindow)
        u.Fail("the dialog is not transient for its owner");
      if (!u.HasState(w, "_NET_WM_STATE_MODAL")) u.Fail("the dialog is not modal");
      CheckOwnerWhileModal(u, probe);
      u.Shot(w, "dialog-file-save.png");
      u.Type("report1");
      u.Pause(300);  // GTK's entry takes Enter once it has looked the name up
      u.Type("\n");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(std::string(dlg.GetPathName()), folder / "report1.rpt");
    EXPECT_EQ(dlg.GetFileName(), CString("report1.rpt"));
    EXPECT_EQ(dlg.GetFileExt(), CString("rpt"));
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
    EXPECT_EQ(owner.clicks, 0);
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The keyboard goes back to the owner.
    EXPECT_TRUE(PumpUntil([&] {
      Window focus = 0;
      int revert;
      XGetInputFocus(x11test::Peer(), &focus, &revert);
      return focus == ownerWindow;
    }));
    // Centred on the owner.
    CRect r;
    owner.GetWindowRect(&r);
    EXPECT_NEAR(where.x + where.width / 2, r.CenterPoint().x, 40);
    EXPECT_NEAR(where.y + where.height / 2, r.CenterPoint().y, 40);
  }
  {
    // The typed name gets the extension before GTK looks whether it exists: the question comes.
    CFileDialog dlg(FALSE, "rpt", "exists", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "报告文件(*.rpt)|*.rpt||",
                    &owner);
    dlg.m_ofn.lpstrInitialDir = folder.path().c_str();
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("另存为"));
      if (!w) return;
      u.Pause(300);
      const std::set<Window> before = u.TopLevels();
      u.Type("\n");
      Window question = u.WaitForNewWindow(before);
      if (!question) return;
      u.Shot(question, "dialog-file-overwrite.png");
      u.Type("\n");  // its default: replace
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(std::string(dlg.GetPathName()), folder / "exists.rpt");
  }
  {
    // A name typed without an extension takes the chosen filter's, not the default one.
    CFileDialog dlg(FALSE, "tif", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "PDF格式(*.pdf)|*.pdf|TIFF格式(*.tif)|*.tif|", &owner);
    dlg.m_ofn.lpstrInitialDir = folder.path().c_str();
    User user([&](User& u) {
      if (!u.WaitForWindow(Utf8("另存为"))) return;
      u.Pause(300);
      u.Type("scan");
      u.Pause(300);
      u.Type("\n");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(std::string(dlg.GetPathName()), folder / "scan.pdf");
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
  }
}

TEST_F(CommonDialogX11Test, OpenDialogTakesATypedPathAndSeveralFiles) {
  TempFolder folder("dialog-open");
  folder.Write("a.txt", "a");
  folder.Write("b.TXT", "b");
  folder.Write("c.dat", "c");
  const std::filesystem::path typed = std::filesystem::path(g_home->path()) / "typed";
  std::filesystem::create_directories(typed);
  std::ofstream(typed / "c.dat") << "c";
  {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                    "文本文件|*.txt|所有文件|*.*||", &owner);
    dlg.m_ofn.lpstrInitialDir = folder.path().c_str();
    dlg.m_ofn.nFilterIndex = 2;
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("打开"));
      if (!w) return;
      u.Settle(w);
      u.Shot(w, "dialog-file-open.png");
      u.Key(XK_l, false, true);  // the location entry
      u.Settle(w);
      // From the home folder: the shared temporary folder holds other runs' folders, and
      // their completion list would take the keys half way.
      u.Type("~/typed/c.dat");
      u.Settle(w);  // its completion has looked the name up
      u.EnterUntilGone(w);
    });
    const INT_PTR answer = dlg.DoModal();
    Report(user);
    ASSERT_EQ(answer, IDOK);
    EXPECT_EQ(std::string(dlg.GetPathName()), (typed / "c.dat").string());
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
  }
  {
    // Several files, all that the filter shows (its pattern ignores case as Windows does).
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, "文本文件|*.txt||",
                    &owner);
    dlg.m_ofn.lpstrInitialDir = folder.path().c_str();
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("打开"));
      if (!w) return;
      u.Settle(w);  // the folder is listed
      u.Key(XK_a, false, true);
      u.Settle(w);
      u.Shot(w, "dialog-file-several.png");
      u.Type("\n");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    std::vector<std::string> chosen;
    for (POSITION pos = dlg.GetStartPosition(); pos;) chosen.push_back((const char*)dlg.GetNextPathName(pos));
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<std::string>{folder.path() + "\\a.txt", folder.path() + "\\b.TXT"}));
  }
}

int CALLBACK StartIn(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) ::SendMessage(hwnd, BFFM_SETSELECTION, TRUE, data);
  return 0;
}

TEST_F(CommonDialogX11Test, FolderBrowserReturnsTheChosenFolder) {
  TempFolder folder("dialog-folder");
  mkdir((folder / "studies").c_str(), 0755);
  mkdir((folder / "studies/ct").c_str(), 0755);
  const std::string start = folder / "studies";
  BROWSEINFO info{};
  info.hwndOwner = owner.m_hWnd;
  info.lpszTitle = "请选择要打开的图像目录";
  info.lpfn = StartIn;
  info.lParam = (LPARAM)start.c_str();
  char name[MAX_PATH] = {0};
  info.pszDisplayName = name;
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("浏览文件夹"));
    if (!w) return;
    u.Pause(300);
    u.Shot(w, "dialog-folder.png");
    u.Type("\n");
  });
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  Report(user);
  ASSERT_NE(chosen, nullptr);
  char path[MAX_PATH] = {0};
  EXPECT_TRUE(SHGetPathFromIDList(chosen, path));
  EXPECT_EQ(std::string(path), start);
  EXPECT_STREQ(name, "studies");
  ILFree(chosen);
}

TEST_F(CommonDialogX11Test, ColourDialogReturnsATypedOrClickedColour) {
  {
    CColorDialog dlg(RGB(10, 20, 30), CC_FULLOPEN, &owner);
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("颜色"));
      if (!w) return;
      u.Pause(300);
      u.Shot(w, "dialog-color-editor.png");
      u.Key(XK_a, false, true);
      u.Type("#3366cc\n");
      u.Pause(200);
      u.Shot(w, "dialog-color-typed.png");
      u.Key(XK_s, false, false, true);  // "Select"
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(dlg.GetColor(), RGB(0x33, 0x66, 0xcc));
  }
  {
    // A swatch of the palette, clicked and chosen: the colour the screen showed there.
    CColorDialog dlg(RGB(10, 20, 30), 0, &owner);
    unsigned long shown = 0;
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("颜色"));
      if (!w) return;
      u.Pause(300);
      u.Shot(w, "dialog-color.png");
      const XRectangle r = u.Geometry(w);
      const int x = r.x + 40, y = r.y + 60;
      shown = u.Pixel(x, y);
      u.Click(x, y);
      u.Pause(200);
      u.Key(XK_s, false, false, true);  // "Select"
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(dlg.GetColor(), RGB((shown >> 16) & 0xFF, (shown >> 8) & 0xFF, shown & 0xFF));
    EXPECT_NE(dlg.GetColor(), RGB(10, 20, 30));
  }
  {
    // Escape cancels and the colour stays.
    CColorDialog dlg(RGB(10, 20, 30), 0, &owner);
    User user([&](User& u) {
      if (!u.WaitForWindow(Utf8("颜色"))) return;
      u.Pause(300);
      u.Key(XK_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    Report(user);
    EXPECT_EQ(dlg.GetColor(), RGB(10, 20, 30));
  }
}

TEST_F(CommonDialogX11Test, FontDialogReturnsFaceSizeWeightAndCharset) {
  const int dpi = GetDeviceCaps(::GetDC(nullptr), LOGPIXELSY);
  LOGFONT initial{};
  strcpy(initial.lfFaceName, "DejaVu Sans");
  initial.lfHeight = -MulDiv(12, dpi, 72);
  initial.lfWeight = FW_NORMAL;
  struct Case {
    const char* search;
    bool underline;  // toggled in the dialog's effects
    const char* face;
    bool bold;
    BYTE charset;
    const char* shot;
  } cases[] = {
      {"WenQuanYi Micro Hei", true, "WenQuanYi Micro Hei", false, GB2312_CHARSET, "dialog-font.png"},
      {"DejaVu Sans Mono Bold", false, "DejaVu Sans Mono", true, ANSI_CHARSET, "dialog-font-bold.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    CFontDialog dlg(&initial, CF_SCREENFONTS | CF_EFFECTS, nullptr, &owner);
    User user([&](User& u) {
      Window w = u.WaitForWindow(Utf8("字体"));
      if (!w) return;
      u.Pause(300);
      u.Type(c.search);
      u.Pause(500);
      u.Key(XK_Down);  // the first face found
      if (c.underline) u.Key(XK_u, false, false, true);
      u.Pause(300);
      u.Shot(w, c.shot);
      u.Type("\n");
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Report(user);
    EXPECT_EQ(dlg.GetFaceName(), CString(c.face));
    EXPECT_EQ(dlg.IsBold(), c.bold);
    EXPECT_EQ(dlg.GetWeight(), c.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_FALSE(dlg.IsItalic());
    EXPECT_EQ(dlg.IsUnderline(), c.underline);
    EXPECT_EQ(dlg.GetSize(), 120);  // tenths of a point
    EXPECT_EQ(dlg.m_lf.lfHeight, -MulDiv(12, dpi, 72));
    EXPECT_EQ(dlg.m_lf.lfCharSet, c.charset);
    EXPECT_EQ(dlg.GetColor(), RGB(0, 0, 0));
  }
}

class PrintDialogX11Test : public CommonDialogX11Test {
 protected:
  void SetUp() override {
    CommonDialogX11Test::SetUp();
    if (!suitetest::CupsServer::Unavailable().empty()) GTEST_SKIP() << suitetest::CupsServer::Unavailable();
    ASSERT_TRUE(cupsd.Start()) << cupsd.Error();
    ASSERT_TRUE(cupsd.AddFileQueue("SuiteQueue", out / "SuiteQueue.pdf")) << cupsd.Error();
    ASSERT_TRUE(cupsd.SetDefaultQueue("SuiteQueue")) << cupsd.Error();
    setenv("CUPS_SERVER", cupsd.ServerAddress().c_str(), 1);
    gdi::RefreshPrinters();
    film.name = "Film";
    film.folder = out.path();
    film.kind = gdi::PrinterKind::Png;
    gdi::SetPrinters({film}, "");
  }
  void TearDown() override {
    unsetenv("CUPS_SERVER");
    CommonDialogX11Test::TearDown();
  }
  TempFolder out{"dialog-print"};
  suitetest::CupsServer cupsd;
  gdi::PrinterConfig film;  // a file printer beside the queue
};

TEST_F(PrintDialogX11Test, ListsTheCupsQueueAndReturnsIt) {
  // The program's default printer is another one: only the print server's list can give the queue
  // (GTK selects the server's default queue).
  gdi::SetPrinters({film}, "Film");
  CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_NOSELECTION, &owner);
  dlg.m_pd.nMinPage = 1;
  dlg.m_pd.nMaxPage = 5;
  dlg.m_pd.nCopies = 2;
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("打印"));
    if (!w) return;
    u.Pause(1500);  // GTK asks the print server for its queues
    u.Shot(w, "dialog-print.png");
    u.Type("\n");
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  Report(user);
  EXPECT_EQ(dlg.GetDeviceName(), CString("SuiteQueue"));
  EXPECT_EQ(dlg.GetCopies(), 2);
  ASSERT_NE(dlg.GetDevMode(), nullptr);
  EXPECT_EQ(dlg.GetDevMode()->dmCopies, 2);
  EXPECT_TRUE(dlg.PrintAll());
  ASSERT_NE(dlg.GetPrinterDC(), nullptr);
  DeleteDC(dlg.GetPrinterDC());
}

TEST_F(PrintDialogX11Test, AFilePrinterChosenOnItsTabWins) {
  CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_NOSELECTION, &owner);
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("打印"));
    if (!w) return;
    u.Pause(1500);
    u.Key(XK_Page_Down, false, true);  // the page set-up tab
    u.Key(XK_Page_Down, false, true);  // the file printers
    u.Key(XK_Tab);
    u.Key(XK_Down);
    u.Key(XK_Down);
    u.Pause(300);
    u.Shot(w, "dialog-print-file-printers.png");
    u.Key(XK_p, false, false, true);  // "Print"
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  Report(user);
  EXPECT_EQ(dlg.GetDeviceName(), CString("Film"));
  ASSERT_NE(dlg.GetPrinterDC(), nullptr);
  DeleteDC(dlg.GetPrinterDC());
}

TEST_F(PrintDialogX11Test, SetupCarriesPaperAndOrientationThroughTheDevMode) {
  CPrintDialog dlg(TRUE, PD_ALLPAGES, &owner);
  ASSERT_TRUE(dlg.GetDefaults());
  dlg.GetDevMode()->dmPaperSize = DMPAPER_A5;
  dlg.GetDevMode()->dmOrientation = DMORIENT_LANDSCAPE;
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("打印设置"));
    if (!w) return;
    u.Pause(1500);
    u.Key(XK_Page_Down, false, true);
    u.Pause(300);
    u.Shot(w, "dialog-print-setup.png");
    u.Key(XK_Page_Down, false, true);  // a tab where Alt+P means only "Print"
    u.Key(XK_p, false, false, true);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  Report(user);
  EXPECT_EQ(dlg.GetDeviceName(), CString("SuiteQueue"));
  ASSERT_NE(dlg.GetDevMode(), nullptr);
  EXPECT_EQ(dlg.GetDevMode()->dmPaperSize, DMPAPER_A5);
  EXPECT_EQ(dlg.GetDevMode()->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dlg.GetPrinterDC(), nullptr);  // set-up makes no DC
}

TEST_F(CommonDialogX11Test, AnOwnerDestroyedMeanwhileCancelsAndEndsTheHelper) {
  std::atomic<bool> destroy{false};
  owner.onTick = [&] {
    if (destroy) owner.DestroyWindow();
  };
  CColorDialog dlg(RGB(1, 2, 3), 0, &owner);
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("颜色"));
    if (!w) return;
    destroy = true;
    if (!u.Gone(w)) u.Fail("the dialog stayed after its owner went");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Report(user);
  EXPECT_FALSE(owner.GetSafeHwnd() && ::IsWindow(owner.m_hWnd));
  EXPECT_TRUE(HelperChildren().empty());
}

TEST_F(CommonDialogX11Test, AQuitMessageCancelsAndStaysForTheOuterLoop) {
  std::atomic<bool> quit{false};
  owner.onTick = [&] {
    if (quit.exchange(false)) PostQuitMessage(7);
  };
  CColorDialog dlg(RGB(1, 2, 3), 0, &owner);
  User user([&](User& u) {
    Window w = u.WaitForWindow(Utf8("颜色"));
    if (!w) return;
    quit = true;
    if (!u.Gone(w)) u.Fail("the dialog stayed after the quit");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Report(user);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(CommonDialogX11Test, AHelperThatDiesOrCannotStartCancels) {
  {
    CFontDialog dlg(nullptr, CF_SCREENFONTS, nullptr, &owner);
    User user([&](User& u) {
      if (!u.WaitForWindow(Utf8("字体"))) return;
      User::KillHelpers();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    Report(user);
    EXPECT_TRUE(owner.IsWindowEnabled());
  }
  setenv("SUITE_DIALOG_HOST", "/nonexistent/dialog-host", 1);
  CColorDialog dlg(RGB(1, 2, 3), 0, &owner);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  unsetenv("SUITE_DIALOG_HOST");
  EXPECT_TRUE(owner.IsWindowEnabled());
  const std::vector<ui::test::ShownDialog> shown = ui::test::ShownDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].kind, CString("color"));
  EXPECT_EQ(shown[1].result, IDCANCEL);
}

// The helper's wire: a request it cannot trust is refused whole, before anything is shown.
TEST(DialogHostRequest, MalformedRequestsAreRefused) {
  auto frame = [](const std::string& body) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back((char)((body.size() >> (8 * i)) & 0xff));
    return out + body;
  };
  auto field = [](const std::string& name, const std::string& value) {
    std::string out(1, (char)name.size());
    out += name;
    for (int i = 0; i < 4; ++i) out.push_back((char)((value.size() >> (8 * i)) & 0xff));
    return out + value;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a length past the bound", std::string("\xff\xff\xff\x7f", 4)},
      {"a field running past the end", frame(field("kind", "color").substr(0, 8))},
      {"no kind first", frame(field("color", "112233") + field("kind", "color"))},
      {"an unknown kind", frame(field("kind", "shell"))},
      {"a field the kind has not", frame(field("kind", "color") + field("command", "rm"))},
      {"a bad field name", frame(field("kind", "color") + field("Color", "112233"))},
      {"a title that is not UTF-8", frame(field("kind", "font") + field("title", "\xd7\xd6\xcc\xe5"))},
      {"bytes after the request", frame(field("kind", "color")) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(pair[1], 3);
      unsetenv("DISPLAY");
      execl(DIALOG_HOST_PATH, DIALOG_HOST_PATH, "--fd", "3", (char*)nullptr);
      _exit(127);
    }
    close(pair[1]);
    ASSERT_EQ(write(pair[0], c.bytes.data(), c.bytes.size()), (ssize_t)c.bytes.size());
    shutdown(pair[0], SHUT_WR);
    int status = -1;
    for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the helper did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    close(pair[0]);
  }
}

}  // namespace
