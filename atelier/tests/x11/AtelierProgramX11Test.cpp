// The atelier program on an X server of the test's own, used as a person uses it through XTest:
// atelier-host hands it the sample template and keeps the file the editor sends back; two items
// are Control-clicked, "左对齐" pressed, a new report name typed into the property list and
// "保存" pressed, and the host's file shows the item's new POSITION and the NAME. Without a host
// "保存" shows the desktop's save dialog, into which a file name is typed.
//
// The places of the buttons, items and rows come from a twin of the dialog made headless in the
// test process over the same template (the layout is the same on both); the screenshots
// (atelier-program-*.png in the working folder) are for a person to look at.
#include <AtelierDlg.h>

#include <base/CodePage.h>
#include <report/ReportItemKinds.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <testing/Files.h>
#include <testing/PipedProcess.h>
#include <testing/TempFolder.h>
#include <testing/XvfbServer.h>

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(SUITE_SAMPLES_DIR) + "/report-template/ct_chest.xml";

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// What a program of the test printed so far, read without waiting.
class Output {
 public:
  explicit Output(suitetest::PipedProcess& p) : m_fd(p.Output()) {
    if (m_fd >= 0) fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  }
  const std::string& Text() {
    char bytes[4096];
    ssize_t n;
    while (m_fd >= 0 && (n = read(m_fd, bytes, sizeof bytes)) > 0) m_text.append(bytes, (size_t)n);
    return m_text;
  }
  bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }

 private:
  int m_fd;
  std::string m_text;
};

class AtelierProgramOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallReportItemKinds();
    ASSERT_TRUE(server.Start("1280x1024x24")) << server.Error();
    display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(nullptr, display);
    XSetErrorHandler(IgnoreXErrors);
    for (const char* sub : {"rt", "windows", "tmp", "out"}) fs::create_directories(folder / sub);
    env = {"DISPLAY=" + server.Name(), "SUITE_DISPLAY=x11", "SUITE_RUNTIME_DIR=" + (folder / "rt"),
           "SUITE_WINDOWS_DIR=" + (folder / "windows"), "TMPDIR=" + (folder / "tmp")};
    for (const std::string& e : suitetest::PrivateDesktopEnvironment(folder / "home")) env.push_back(e);
    // The twin, headless in this process, over the same template.
    ASSERT_TRUE(twin.Create(IDD_ATELIER_DIALOG, nullptr));
    twin.ShowWindow(SW_SHOW);
    ui::test::PumpMessages();
  }
  void TearDown() override {
    if (editor && display) suitetest::SendCloseRequest(display, editor);
    if (program) WaitFor([&] { return !Viewable(editor); }, 10000);
    host.reset();
    program.reset();
    if (twin.m_hWnd) twin.DestroyWindow();
    if (display) XCloseDisplay(display);
  }
  // A program of ours with the test's environment ("NAME=" removes a variable), in `workIn` when
  // one is given.
  std::unique_ptr<suitetest::PipedProcess> Start(const std::vector<std::string>& args,
                                                 const std::string& workIn = std::string()) {
    std::vector<std::string> all{"env"};
    if (!workIn.empty()) all.insert(all.end(), {"-C", workIn});
    for (const std::string& e : env)  // env takes its options before the settings
      if (e.back() == '=') all.insert(all.end(), {"-u", e.substr(0, e.size() - 1)});
    for (const std::string& e : env)
      if (e.back() != '=') all.push_back(e);
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<suitetest::PipedProcess>(all);
  }
  bool Viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
  }
  // Starts atelier (in `workIn` when given) and waits until its window shows and stays still.
  void StartEditor(const std::string& workIn = std::string()) {
    program = Start({ATELIER_PATH}, workIn);
    ASSERT_TRUE(WaitFor([&] { return (editor = suitetest::FindWindowByTitle(display, "Atelier")) != 0; }))
        << "no editor window";
    ASSERT_TRUE(WaitFor([&] { return Viewable(editor); }));
    suitetest::WaitUntilStill(display, editor);
    Window child;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), 0, 0, &origin.x, &origin.y, &child);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, editor, &a));
    CRect rc;
    twin.GetWindowRect(&rc);
    ASSERT_EQ(rc.Width(), a.width) << "the twin's layout is not the program's";
    ASSERT_EQ(rc.Height(), a.height);
  }
  // The screen point of a point of one of the twin's windows.
  CPoint OnScreen(CWnd* w, CPoint pt) {
    CRect in, all;
    w->GetWindowRect(&in);
    twin.GetWindowRect(&all);
    return CPoint(origin.x + in.left - all.left + pt.x, origin.y + in.top - all.top + pt.y);
  }
  CPoint CentreOf(CWnd* w) {
    CRect rc;
    w->GetWindowRect(&rc);
    return OnScreen(w, CPoint(rc.Width() / 2, rc.Height() / 2));
  }
  void Key(KeySym sym, KeySym held = 0) {
    if (held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, held), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, CurrentTime);
    if (held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, held), False, CurrentTime);
    XSync(display, False);
    Pause(40);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = c == '/'   ? XK_slash
                         : c == '.' ? XK_period
                         : c == '-' ? XK_minus
                                    : (KeySym)(unsigned char)c;
      const bool shift = (c >= 'A' && c <= 'Z') || c == '_';
      Key(c == '_' ? XK_underscore : sym, shift ? XK_Shift_L : 0);
    }
  }
  void Click(CPoint pt, bool control = false) {
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    if (control) XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
    XTestFakeMotionEvent(display, -1, pt.x, pt.y, CurrentTime);
    XSync(display, False);
    Pause(60);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    Pause(60);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    XSync(display, False);
    Pause(250);
  }
  XImage* Grab(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, w, &a)) return nullptr;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    x = std::max(0, x), y = std::max(0, y);
    const int width = std::min(a.width, DisplayWidth(display, 0) - x);
    const int height = std::min(a.height, DisplayHeight(display, 0) - y);
    return XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)width, (unsigned)height, AllPlanes,
                     ZPixmap);
  }
  void Shot(const char* png, Window w = 0) {
    suitetest::WaitUntilStill(display, w ? w : editor, 3000);
    if (XImage* img = Grab(w ? w : editor)) {
      suitetest::WriteImagePng(img, png);
      XDestroyImage(img);
    }
  }
  // The colour the screen shows at a point of the twin's item window (below and right of its
  // frame, where no text is drawn, as the headless tests look).
  unsigned long ShownAt(CReportItem* item) {
    CRect rc;
    item->m_pWnd->GetWindowRect(&rc);
    const CPoint pt = OnScreen(item->m_pWnd, CPoint(rc.Width() - 6, rc.Height() - 6));
    XImage* img = XGetImage(display, DefaultRootWindow(display), pt.x, pt.y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
  // What the twin shows at the same point (headless, the same drawing).
  unsigned long TwinShows(CReportItem* item) {
    ui::UpdateWindowTree(twin.m_hWnd);
    CRect rc;
    item->m_pWnd->GetWindowRect(&rc);
    const COLORREF c = ui::GetWindowPixel(item->m_pWnd->m_hWnd, rc.Width() - 6, rc.Height() - 6);
    return ((unsigned long)GetRValue(c) << 16) | ((unsigned long)GetGValue(c) << 8) | GetBValue(c);
  }
  CReportItem* TwinItem(const char* name) {
    CReportItem* item = nullptr;
    twin.m_wndReport.GetItem(CString(name), item);
    return item;
  }

  suitetest::XvfbServer server;
  Display* display = nullptr;
  suitetest::TempFolder folder{"atelier-program"};
  std::vector<std::string> env;
  CAtelierDlg twin;
  std::unique_ptr<suitetest::PipedProcess> program, host;
  Window editor = 0;
  struct {
    int x = 0, y = 0;
  } origin;
};

TEST_F(AtelierProgramOnX11, AlignAndRenameThroughTheWindowThenSaveToTheHost) {
  ASSERT_NO_FATAL_FAILURE(StartEditor());
  Shot("atelier-program-started.png");
  ASSERT_EQ(1, twin.m_wndReport.LoadReport(kSample.c_str(), 1));
  ui::test::PumpMessages();
  CReportItem* title = TwinItem("title");
  CReportItem* seen = TwinItem("seenLabel");
  ASSERT_TRUE(title && seen && title->m_pWnd && seen->m_pWnd);

  // The host hands the template over and keeps what comes back.
  const std::string back = folder / "out/back.xml";
  host = Start({ATELIER_HOST_PATH, "--out", back, "edit", kSample});
  Output said(*host);
  ASSERT_TRUE(WaitFor([&] { return said.Has("sent 50 1"); })) << said.Text();
  // The canvas shows the page with its items as the twin does.
  ASSERT_TRUE(WaitFor([&] { return ShownAt(title) == TwinShows(title); }, 10000))
      << std::hex << ShownAt(title) << " " << TwinShows(title);
  Shot("atelier-program-loaded.png");

  // Two items Control-clicked: the title, then the label below it, which is then focused.
  Click(CentreOf(title->m_pWnd), true);
  Click(CentreOf(seen->m_pWnd), true);
  // The marks as the screen shows them (red, green, blue): RGB(200,240,200) for the one added
  // first, RGB(200,200,240) for the one clicked last.
  EXPECT_TRUE(WaitFor([&] { return ShownAt(title) == 0xC8F0C8 && ShownAt(seen) == 0xC8C8F0; }, 5000))
      << std::hex << ShownAt(title) << " " << ShownAt(seen);
  Shot("atelier-program-selected.png");

  // "左对齐": the title moves to the label's left edge (40).
  Click(CentreOf(twin.GetDlgItem(IDC_ALIGN_LEFT)));
  Shot("atelier-program-aligned.png");

  // The report name typed into the property list's "ReportName" row, ended with Enter. The twin
  // shows the list as the program does after the click (the page group alone).
  twin.BuildItemProperties(seen);
  CBCGPProp* page = twin.m_wndPropList.GetProperty(0);
  ASSERT_NE(nullptr, page);
  CBCGPProp* nameRow = page->GetSubItem(1);
  ASSERT_STREQ("ReportName", nameRow->GetName());
  const CRect row = nameRow->GetRect();
  ASSERT_FALSE(row.IsRectEmpty());
  Click(OnScreen(&twin.m_wndPropList, CPoint(row.right - 20, row.CenterPoint().y)));
  Pause(200);
  Key(XK_End);
  for (int i = 0; i < 20; ++i) Key(XK_BackSpace);
  Type("ChestCT_v2");
  Shot("atelier-program-typing.png");
  Key(XK_Return);
  Pause(300);

  // "保存" sends the template to the host, which writes it.
  Click(CentreOf(twin.GetDlgItem(IDC_SAVE)));
  ASSERT_TRUE(WaitFor([&] { return said.Has("wrote " + back); }, 10000)) << said.Text();
  Shot("atelier-program-saved.png");
  const std::string saved = suitetest::ReadFile(back);
  EXPECT_NE(std::string::npos, saved.find("<REPORT NAME=\"ChestCT_v2\"")) << saved.substr(0, 400);
  EXPECT_NE(std::string::npos, saved.find("<NAME>title</NAME>")) << saved;
  // The title kept its size at the label's left; the label stayed.
  EXPECT_NE(std::string::npos, saved.find("<POSITION>(40,40,340,80)</POSITION>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<POSITION>(40,110,200,135)</POSITION>")) << saved;
  EXPECT_EQ(std::string::npos, saved.find("<POSITION>(233,40,533,80)</POSITION>")) << saved;
}

TEST_F(AtelierProgramOnX11, WithoutAHostSaveAsksTheDesktopsDialogAndKeepsTheNamesCapitals) {
  // The dialog opens in the editor's working folder, so that a person types the name alone (a
  // path typed into it pops up the names that begin alike, which take the keys).
  ASSERT_NO_FATAL_FAILURE(StartEditor(folder / "out"));
  Click(CentreOf(twin.GetDlgItem(IDC_SAVE)));
  Window dialog = 0;
  ASSERT_TRUE(WaitFor([&] {
    return (dialog = suitetest::FindWindowByTitle(display, base::AnsiToUtf8(CString("另存为")))) != 0;
  })) << "no save dialog came up";
  Pause(400);
  suitetest::WaitUntilStill(display, dialog);
  const std::string chosen = folder / "out/ChestTemplate";
  Type("ChestTemplate");
  suitetest::WaitUntilStill(display, dialog, 3000);
  Shot("atelier-program-save-dialog.png", dialog);
  Key(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(chosen + ".xml"); }, 20000)) << "no file was written";
  EXPECT_FALSE(fs::exists(folder / "out/chesttemplate.xml"));
  ASSERT_TRUE(
      WaitFor([&] { return suitetest::ReadFile(chosen + ".xml").find("</REPORT>") != std::string::npos; }));
  EXPECT_NE(std::string::npos, suitetest::ReadFile(chosen + ".xml").find("<REPORT"));
}

}  // namespace
