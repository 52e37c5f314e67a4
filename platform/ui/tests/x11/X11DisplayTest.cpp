// Windows on a real X server (the test's own Xvfb): what shows there, and the input, moves,
// closing, clipboard and monitors that come back. The test drives the server as a user would,
// through XTest on a connection of its own.

#include <controls/Controls.h>
#include <controls/DropFiles.h>
#include <gdi/Gdi.h>
#include <gdi/Icons.h>
#include <ui/Display.h>
#include <ui/Monitors.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <testing/XvfbServer.h>

using suitetest::SendCloseRequest;
using suitetest::WriteImagePng;
using suitetest::XvfbServer;

namespace {

const UINT kEditId = 101;
const UINT kButtonId = 102;

XvfbServer* g_server = nullptr;
Display* g_peer = nullptr;  // the test's "user" connection

// A frame holding an edit box and a button; it keeps what reaches it.
class Frame : public CWnd {
 public:
  std::vector<MSG> seen;
  int clicks = 0;
  SHORT windowsKeyAtClick = 0;  // GetKeyState of the left Windows key when the button was clicked
  CEdit edit;
  CButton button;

  bool Make(int x, int y, int w, int h) {
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    if (!CreateEx(0, cls, "X11 frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(x, y, x + w, y + h), nullptr,
                  0))
      return false;
    edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(20, 20, 220, 44), this, kEditId);
    button.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(240, 20, 320, 44), this, kButtonId);
    return true;
  }
  bool Saw(UINT msg) const {
    for (const MSG& m : seen)
      if (m.message == msg) return true;
    return false;
  }
  const MSG* Last(UINT msg) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->message == msg) return &*it;
    return nullptr;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back(MSG{m_hWnd, msg, wParam, lParam, 0, {0, 0}});
    if (msg == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
      ++clicks;
      windowsKeyAtClick = GetKeyState(0x5B);
    }
    if (msg == WM_CLOSE) return 0;  // kept, so that the test sees the request
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Runs the message loop until `done`, at most `ms` milliseconds.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    ui::PumpPendingMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

bool Viewable(unsigned long xid) {
  XWindowAttributes a;
  return xid && XGetWindowAttributes(g_peer, xid, &a) && a.map_state == IsViewable;
}

void ShowAndWait(Frame& f) {
  ASSERT_TRUE(PumpUntil([&] { return Viewable(ui::display::XWindowOf(f.m_hWnd)); }));
}

// Screen point of a client point of a window.
POINT Screen(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return pt;
}

void MoveTo(POINT pt) {
  XTestFakeMotionEvent(g_peer, -1, pt.x, pt.y, CurrentTime);
  XFlush(g_peer);
}

void ClickAt(POINT pt, unsigned button = 1) {
  MoveTo(pt);
  XTestFakeButtonEvent(g_peer, button, True, CurrentTime);
  XTestFakeButtonEvent(g_peer, button, False, CurrentTime);
  XFlush(g_peer);
}

void Key(KeySym sym, bool shift = false) {
  KeyCode shiftCode = XKeysymToKeycode(g_peer, XK_Shift_L);
  KeyCode code = XKeysymToKeycode(g_peer, sym);
  ASSERT_NE(code, 0) << "no key for keysym " << sym;
  if (shift) XTestFakeKeyEvent(g_peer, shiftCode, True, CurrentTime);
  XTestFakeKeyEvent(g_peer, code, True, CurrentTime);
  XTestFakeKeyEvent(g_peer, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(g_peer, shiftCode, False, CurrentTime);
  XFlush(g_peer);
}

CString TextOf(CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return s;
}

// Runs a program of the display with a bounded wait; stdin from `input`, stdout into `output`.
// The message loop runs meanwhile, since the program may be talking to this one.
int RunOnDisplay(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    setenv("DISPLAY", g_server->Name().c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) != (ssize_t)input.size()) {
  }
  close(in[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = -1;
  bool ended = PumpUntil(
      [&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
          if (output) output->append(buf, (size_t)n);
        return waitpid(pid, &status, WNOHANG) == pid;
      },
      10000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0)
    if (output) output->append(buf, (size_t)n);
  close(out[0]);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class X11DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_server = new XvfbServer;
    if (!g_server->Start("1280x1024x24")) return;
    g_peer = XOpenDisplay(g_server->Name().c_str());
    if (g_peer) ui::display::OpenX11(g_server->Name().c_str());
  }
  static void TearDownTestSuite() {
    ui::display::CloseX11();
    if (g_peer) XCloseDisplay(g_peer);
    g_peer = nullptr;
    delete g_server;
    g_server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(g_peer) << g_server->Error();
    ASSERT_TRUE(ui::display::IsX11());
    ui::test::ResetInput();
  }
};

TEST_F(X11DisplayTest, TopLevelWindowShowsItsPaintedPicture) {
  Frame f;
  ASSERT_TRUE(f.Make(100, 80, 420, 260));
  ShowAndWait(f);
  unsigned long xid = ui::display::XWindowOf(f.m_hWnd);
  EXPECT_EQ(ui::display::XWindowOf(f.edit.m_hWnd), 0u);  // children live in the top-level picture
  Window child;
  int x, y;
  XTranslateCoordinates(g_peer, xid, DefaultRootWindow(g_peer), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 80);

  CRect wr;
  f.GetWindowRect(&wr);
  std::vector<POINT> points;
  for (int gy = 1; gy < 8; ++gy)
    for (int gx = 1; gx < 8; ++gx) points.push_back(POINT{wr.Width() * gx / 8, wr.Height() * gy / 8});
  CRect er, br;
  f.edit.GetWindowRect(&er);
  f.button.GetWindowRect(&br);
  for (const CRect& r : {er, br}) {
    points.push_back(POINT{r.left - wr.left + 1, r.top - wr.top + 1});  // their frames
    points.push_back(POINT{r.left - wr.left + r.Width() / 2, r.top - wr.top + r.Height() / 2});
  }
  points.push_back(POINT{5, 5});  // caption
  int mismatches = -1;
  XImage* img = nullptr;
  PumpUntil([&] {
    if (img) XDestroyImage(img);
    img = XGetImage(g_peer, xid, 0, 0, (unsigned)wr.Width(), (unsigned)wr.Height(), AllPlanes, ZPixmap);
    if (!img) return false;
    mismatches = 0;
    for (POINT p : points) {
      unsigned long px = XGetPixel(img, p.x, p.y);
      COLORREF ours = ui::GetWindowPixel(f.m_hWnd, p.x, p.y);
      COLORREF shown = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      if (ours != shown) ++mismatches;
    }
    return mismatches == 0;
  });
  EXPECT_EQ(mismatches, 0);
  ASSERT_TRUE(img);
  EXPECT_TRUE(WriteImagePng(img, "x11-window.png"));  // to look at
  XDestroyImage(img);

  // Painting again after an invalidation reaches the display.
  f.edit.SetWindowText("repainted");
  POINT inEdit{er.left - wr.left + 8, er.top - wr.top + er.Height() / 2};
  EXPECT_TRUE(PumpUntil([&] {
    XImage* again =
        XGetImage(g_peer, xid, 0, 0, (unsigned)wr.Width(), (unsigned)wr.Height(), AllPlanes, ZPixmap);
    if (!again) return false;
    bool same = true;
    for (int xx = inEdit.x; xx < inEdit.x + 60; ++xx) {
      unsigned long px = XGetPixel(again, xx, inEdit.y);
      COLORREF shown = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      same = same && shown == ui::GetWindowPixel(f.m_hWnd, xx, inEdit.y);
    }
    XDestroyImage(again);
    return same;
  }));
}

TEST_F(X11DisplayTest, ClicksAndTypingReachTheControls) {
  Frame f;
  ASSERT_TRUE(f.Make(60, 60, 400, 200));
  ShowAndWait(f);
  CRect br;
  f.button.GetClientRect(&br);
  ClickAt(Screen(f.button.m_hWnd, br.Width() / 2, br.Height() / 2));
  EXPECT_TRUE(PumpUntil([&] { return f.clicks == 1; })) << "BN_CLICKED did not come";

  ClickAt(Screen(f.edit.m_hWnd, 10, 8));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == f.edit.m_hWnd; }));
  PumpFor(100);  // the window takes the keyboard focus of the display
  Key(XK_a);
  Key(XK_b);
  Key(XK_c, true);
  Key(XK_1, true);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(f.edit) == "abC!"; })) << (const char*)TextOf(f.edit);

  // A character from the keyboard's text (as an input method commits it): a free key is made
  // to give U+4E2D, which arrives in GBK.
  int minCode, maxCode;
  XDisplayKeycodes(g_peer, &minCode, &maxCode);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(g_peer, (KeyCode)minCode, maxCode - minCode + 1, &perCode);
  int freeCode = 0;
  for (int c = maxCode; c >= minCode && !freeCode; --c) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i) empty = empty && map[(c - minCode) * perCode + i] == NoSymbol;
    if (empty) freeCode = c;
  }
  XFree(map);
  ASSERT_NE(freeCode, 0);
  KeySym zhong = 0x1004E2D;
  XChangeKeyboardMapping(g_peer, freeCode, 1, &zhong, 1);
  XSync(g_peer, False);
  PumpFor(200);
  XTestFakeKeyEvent(g_peer, (unsigned)freeCode, True, CurrentTime);
  XTestFakeKeyEvent(g_peer, (unsigned)freeCode, False, CurrentTime);
  XFlush(g_peer);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(f.edit) == "abC!中"; })) << (const char*)TextOf(f.edit);
  KeySym none = NoSymbol;
  XChangeKeyboardMapping(g_peer, freeCode, 1, &none, 1);
  XSync(g_peer, False);

  // Keys without characters come as key messages only.
  size_t before = f.edit.GetWindowTextLength();
  Key(XK_BackSpace);
  EXPECT_TRUE(PumpUntil([&] { return (size_t)f.edit.GetWindowTextLength() == before - 2; }))
      << "backspace removes the double-byte character whole";
}

// A key let go while another program has the keyboard is up again for our window once it gets the
// keyboard back, as Windows updates the key state on activation; a modifier also at a click.
TEST_F(X11DisplayTest, AKeyLetGoElsewhereIsUpWhenTheKeyboardComesBack) {
  Frame f;
  ASSERT_TRUE(f.Make(60, 60, 400, 200));
  ShowAndWait(f);
  ClickAt(Screen(f.edit.m_hWnd, 10, 8));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == f.edit.m_hWnd; }));
  PumpFor(100);
  const int kLeftWindowsKey = 0x5B;
  const KeyCode windows = XKeysymToKeycode(g_peer, XK_Super_L);
  ASSERT_NE(windows, 0);
  // Another program's window takes the keyboard.
  const Window other = XCreateSimpleWindow(g_peer, DefaultRootWindow(g_peer), 600, 400, 100, 100, 0, 0, 0);
  XMapWindow(g_peer, other);
  XSync(g_peer, False);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(other); }));
  // The key is pressed while our window has the keyboard and let go while the other one has it.
  auto pressHereLetGoThere = [&] {
    XTestFakeKeyEvent(g_peer, windows, True, CurrentTime);
    XFlush(g_peer);
    EXPECT_TRUE(PumpUntil([&] { return (GetKeyState(kLeftWindowsKey) & 0x8000) != 0; }));
    XSetInputFocus(g_peer, other, RevertToParent, CurrentTime);
    XSync(g_peer, False);
    PumpFor(100);
    XTestFakeKeyEvent(g_peer, windows, False, CurrentTime);
    XSync(g_peer, False);
    PumpFor(100);
  };
  pressHereLetGoThere();
  XSetInputFocus(g_peer, ui::display::XWindowOf(f.m_hWnd), RevertToParent, CurrentTime);
  XSync(g_peer, False);
  EXPECT_TRUE(PumpUntil([&] { return (GetKeyState(kLeftWindowsKey) & 0x8000) == 0; }))
      << "the key stays down";
  EXPECT_EQ(GetAsyncKeyState(kLeftWindowsKey) & 0x8000, 0);

  // Again, and a click comes before the keyboard: the click sees the key up.
  PumpFor(100);
  pressHereLetGoThere();
  CRect br;
  f.button.GetClientRect(&br);
  const int clicks = f.clicks;
  ClickAt(Screen(f.button.m_hWnd, br.Width() / 2, br.Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return f.clicks == clicks + 1; }));
  EXPECT_EQ(f.windowsKeyAtClick & 0x8000, 0) << "the click reads the key as held";
  XDestroyWindow(g_peer, other);
  XSync(g_peer, False);
}

TEST_F(X11DisplayTest, WheelDoubleClickAndCapture) {
  Frame f;
  ASSERT_TRUE(f.Make(80, 90, 400, 260));
  ShowAndWait(f);
  POINT inside = Screen(f.m_hWnd, 200, 150);
  MoveTo(inside);
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_MOUSEMOVE); }));
  const MSG* move = f.Last(WM_MOUSEMOVE);
  ASSERT_TRUE(move);
  EXPECT_EQ((short)LOWORD(move->lParam), 200);
  EXPECT_EQ((short)HIWORD(move->lParam), 150);

  XTestFakeButtonEvent(g_peer, 5, True, CurrentTime);
  XTestFakeButtonEvent(g_peer, 5, False, CurrentTime);
  XFlush(g_peer);
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_MOUSEWHEEL); }));
  if (const MSG* w = f.Last(WM_MOUSEWHEEL)) {
    EXPECT_EQ((short)HIWORD(w->wParam), -WHEEL_DELTA);
    EXPECT_EQ((short)LOWORD(w->lParam), inside.x);
  }

  ClickAt(inside);
  ClickAt(inside);
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_LBUTTONDBLCLK); }));
  XTestFakeButtonEvent(g_peer, 3, True, CurrentTime);
  XTestFakeButtonEvent(g_peer, 3, False, CurrentTime);
  XFlush(g_peer);
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_RBUTTONUP); }));

  // With the capture the frame hears the pointer outside itself.
  f.SetCapture();
  PumpFor(100);
  f.seen.clear();
  MoveTo(POINT{inside.x + 600, inside.y + 400});
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_MOUSEMOVE); }));
  if (const MSG* m = f.Last(WM_MOUSEMOVE)) {
    POINT client = Screen(f.m_hWnd, 0, 0);
    EXPECT_EQ((short)LOWORD(m->lParam), inside.x + 600 - client.x);
  }
  ReleaseCapture();
  PumpFor(50);
  f.seen.clear();
  MoveTo(POINT{inside.x + 610, inside.y + 410});
  PumpFor(200);
  EXPECT_FALSE(f.Saw(WM_MOUSEMOVE));
}

// The pixels of the cursor the server shows now.
std::vector<unsigned long> ShownCursor() {
  XSync(g_peer, False);
  XFixesCursorImage* c = XFixesGetCursorImage(g_peer);
  if (!c) return {};
  std::vector<unsigned long> px(c->pixels, c->pixels + (size_t)c->width * c->height);
  px.push_back(((unsigned long)c->width << 16) | c->height);
  XFree(c);
  return px;
}

// The pixels of an X font cursor, as a window of the test's own shows it.
std::vector<unsigned long> FontCursor(unsigned shape) {
  Window w = XCreateSimpleWindow(g_peer, DefaultRootWindow(g_peer), 1200, 1000, 20, 20, 0, 0, 0);
  Cursor c = XCreateFontCursor(g_peer, shape);
  XDefineCursor(g_peer, w, c);
  XMapRaised(g_peer, w);
  XSync(g_peer, False);
  XTestFakeMotionEvent(g_peer, -1, 1210, 1010, CurrentTime);
  std::vector<unsigned long> px;
  PumpUntil([&] { return !(px = ShownCursor()).empty(); }, 1000);
  PumpFor(100);
  px = ShownCursor();
  XDestroyWindow(g_peer, w);
  XFreeCursor(g_peer, c);
  XSync(g_peer, False);
  return px;
}

// A square icon of side n in 0x00RRGGBB `colour`; `clearQuarter` leaves its bottom-right quarter
// transparent through the mask.
HICON SquareIcon(int n, DWORD colour, bool clearQuarter) {
  std::vector<DWORD> pixels(size_t(n * n), colour), mask(size_t(n * n), 0);
  for (int y = n / 2; clearQuarter && y < n; ++y)
    for (int x = n / 2; x < n; ++x) mask[size_t(y * n + x)] = 0x00FFFFFF;
  HBITMAP c = CreateBitmap(n, n, 1, 32, pixels.data());
  HBITMAP m = CreateBitmap(n, n, 1, 32, mask.data());
  ICONINFO info{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(c);
  DeleteObject(m);
  return icon;
}

// The window's _NET_WM_ICON cardinals as another client reads them; empty when it has none.
std::vector<unsigned long> NetWmIcon(unsigned long xid) {
  Atom prop = XInternAtom(g_peer, "_NET_WM_ICON", False), type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(g_peer, xid, prop, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < n; ++i) out.push_back((unsigned long)v[i] & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  return out;
}

TEST_F(X11DisplayTest, WindowIconsArePublishedToTheDesktop) {
  HICON big = SquareIcon(32, 0x00DC1020, true), small = SquareIcon(16, 0x0000C800, false);
  HICON other = SquareIcon(48, 0x000000E6, false);
  ASSERT_TRUE(big && small && other);
  Frame f;
  ASSERT_TRUE(f.Make(120, 90, 300, 160));
  f.SetIcon(big, TRUE);
  f.SetIcon(small, FALSE);
  ShowAndWait(f);
  unsigned long xid = ui::display::XWindowOf(f.m_hWnd);
  std::vector<unsigned long> icon;
  const size_t both = 2 + 32 * 32 + 2 + 16 * 16;
  ASSERT_TRUE(PumpUntil([&] { return (icon = NetWmIcon(xid)).size() == both; })) << icon.size();
  // The big picture first at its own size, opaque where the mask shows it, clear where not.
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  struct Probe {
    int x, y;
    unsigned long argb;
  };
  for (const Probe& p : {Probe{0, 0, 0xFFDC1020ul}, Probe{31, 0, 0xFFDC1020ul}, Probe{0, 31, 0xFFDC1020ul},
                         Probe{15, 15, 0xFFDC1020ul}, Probe{16, 16, 0ul}, Probe{31, 31, 0ul}})
    EXPECT_EQ(icon[2 + size_t(p.y * 32 + p.x)], p.argb) << p.x << "," << p.y;
  const size_t s = 2 + 32 * 32;
  EXPECT_EQ(icon[s], 16u);
  EXPECT_EQ(icon[s + 1], 16u);
  EXPECT_EQ(icon[s + 2], 0xFF00C800ul);
  EXPECT_EQ(icon[s + 2 + 16 * 16 - 1], 0xFF00C800ul);

  // A new big icon while shown, no small one: the big one again at the small size.
  f.SetIcon(other, TRUE);
  f.SetIcon(nullptr, FALSE);
  const size_t scaled = 2 + 48 * 48 + 2 + 16 * 16;
  ASSERT_TRUE(PumpUntil([&] { return (icon = NetWmIcon(xid)).size() == scaled; })) << icon.size();
  EXPECT_EQ(icon[0], 48u);
  EXPECT_EQ(icon[2 + 48 * 48 - 1], 0xFF0000E6ul);
  EXPECT_EQ(icon[2 + 48 * 48], 16u);
  EXPECT_EQ(icon[2 + 48 * 48 + 2], 0xFF0000E6ul);

  // No icon left: the property goes.
  f.SetIcon(nullptr, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return NetWmIcon(xid).empty(); }));
  f.DestroyWindow();
  for (HICON h : {big, small, other}) DestroyIcon(h);
}

TEST_F(X11DisplayTest, CursorFollowsTheWindowUnderThePointer) {
  std::vector<unsigned long> ibeam = FontCursor(XC_xterm), arrow = FontCursor(XC_left_ptr);
  ASSERT_FALSE(ibeam.empty());
  ASSERT_NE(ibeam, arrow);
  Frame f;
  ASSERT_TRUE(f.Make(100, 100, 400, 200));
  ShowAndWait(f);
  MoveTo(Screen(f.edit.m_hWnd, 30, 10));
  EXPECT_TRUE(PumpUntil([&] { return ShownCursor() == ibeam; })) << "the edit box's I-beam";
  MoveTo(Screen(f.m_hWnd, 200, 150));
  EXPECT_TRUE(PumpUntil([&] { return ShownCursor() == arrow; })) << "the frame's arrow";
}

TEST_F(X11DisplayTest, MovesSizesAndClosingComeFromTheDisplay) {
  Frame f;
  ASSERT_TRUE(f.Make(50, 50, 300, 200));
  ShowAndWait(f);
  unsigned long xid = ui::display::XWindowOf(f.m_hWnd);
  XMoveResizeWindow(g_peer, xid, 200, 150, 500, 320);
  XFlush(g_peer);
  CRect r;
  EXPECT_TRUE(PumpUntil([&] {
    f.GetWindowRect(&r);
    return r == CRect(200, 150, 700, 470);
  })) << r.left
      << "," << r.top << " " << r.Width() << "x" << r.Height();
  EXPECT_TRUE(f.Saw(WM_SIZE));
  EXPECT_TRUE(f.Saw(WM_MOVE));
  CRect client;
  f.GetClientRect(&client);
  const MSG* size = f.Last(WM_SIZE);
  ASSERT_TRUE(size);
  EXPECT_EQ(LOWORD(size->lParam), client.Width());

  // And the program's own moves reach the display.
  f.MoveWindow(10, 20, 350, 250);
  EXPECT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    Window child;
    int x, y;
    XGetWindowAttributes(g_peer, xid, &a);
    XTranslateCoordinates(g_peer, xid, DefaultRootWindow(g_peer), 0, 0, &x, &y, &child);
    return x == 10 && y == 20 && a.width == 350 && a.height == 250;
  }));

  SendCloseRequest(g_peer, xid);
  EXPECT_TRUE(PumpUntil([&] { return f.Saw(WM_CLOSE); }));

  // Hidden and destroyed windows leave the display.
  f.ShowWindow(SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(xid); }));
  f.DestroyWindow();
  EXPECT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    return !XGetWindowAttributes(g_peer, xid, &a);
  }));
  EXPECT_EQ(ui::display::XWindowOf(f.m_hWnd), 0u);
}

TEST_F(X11DisplayTest, ClipboardTextIsSharedWithOtherPrograms) {
  Frame f;
  ASSERT_TRUE(f.Make(40, 40, 300, 120));
  ShowAndWait(f);
  ASSERT_TRUE(ui::PutClipboardText(f.m_hWnd, "检查报告 report"));
  std::string pasted;
  EXPECT_EQ(RunOnDisplay({"xclip", "-selection", "clipboard", "-o"}, "", &pasted), 0);
  EXPECT_EQ(pasted, u8"检查报告 report");
  std::string targets;
  EXPECT_EQ(RunOnDisplay({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}, "", &targets), 0);
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;

  // Another program copies: xclip serves its text in the background until it has been read once.
  EXPECT_EQ(RunOnDisplay({"xclip", "-selection", "clipboard", "-i", "-loops", "1"}, u8"影像 image", nullptr),
            0);
  EXPECT_TRUE(PumpUntil([] { return ui::display::ForeignClipboardOwned(); }));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  std::string text;
  EXPECT_TRUE(ui::GetClipboardText(f.m_hWnd, text));
  EXPECT_EQ(text, "影像 image");
}

TEST_F(X11DisplayTest, MonitorsComeFromRandr) {
  std::vector<RECT> before = ui::MonitorRects();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(CRect(before[0]), CRect(0, 0, 1280, 1024));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);

  // Two monitors side by side on the one screen: the left one takes the screen's output (so the
  // output's own monitor gives way), the right one has none.
  Window root = DefaultRootWindow(g_peer);
  XRRScreenResources* res = XRRGetScreenResources(g_peer, root);
  ASSERT_TRUE(res && res->noutput >= 1);
  Atom leftName = XInternAtom(g_peer, "LEFT", False), rightName = XInternAtom(g_peer, "RIGHT", False);
  XRRMonitorInfo* left = XRRAllocateMonitor(g_peer, 1);
  left->name = leftName;
  left->primary = True;
  left->outputs[0] = res->outputs[0];
  left->x = 0, left->y = 0, left->width = 640, left->height = 1024, left->mwidth = 170, left->mheight = 270;
  XRRSetMonitor(g_peer, root, left);
  XFree(left);
  XRRMonitorInfo* right = XRRAllocateMonitor(g_peer, 0);
  right->name = rightName;
  right->x = 640, right->y = 0, right->width = 640, right->height = 1024, right->mwidth = 170,
  right->mheight = 270;
  XRRSetMonitor(g_peer, root, right);
  XFree(right);
  XRRFreeScreenResources(res);
  XSync(g_peer, False);

  std::vector<HMONITOR> found;
  EXPECT_TRUE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
        return TRUE;
      },
      (LPARAM)&found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  HMONITOR r = MonitorFromPoint(POINT{900, 10}, MONITOR_DEFAULTTONULL);
  MONITORINFOEX info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfo(r, (LPMONITORINFO)&info));
  EXPECT_EQ(CRect(info.rcMonitor), CRect(640, 0, 1280, 1024));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_STREQ(info.szDevice, "RIGHT");
  Frame f;
  ASSERT_TRUE(f.Make(700, 100, 300, 200));
  EXPECT_EQ(MonitorFromWindow(f.m_hWnd, MONITOR_DEFAULTTONEAREST), r);
  HMONITOR l = MonitorFromPoint(POINT{5, 5}, MONITOR_DEFAULTTONULL);
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfo(l, (LPMONITORINFO)&info));
  EXPECT_EQ(info.dwFlags, (DWORD)MONITORINFOF_PRIMARY);

  XRRDeleteMonitor(g_peer, root, leftName);
  XRRDeleteMonitor(g_peer, root, rightName);
  XSync(g_peer, False);
}

}  // namespace

namespace {

// A frame that takes dropped files (or not) and keeps each drop's paths and point.
class DropFrame : public Frame {
 public:
  std::vector<std::vector<std::string>> drops;
  POINT at{-1, -1};

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DROPFILES) {
      HDROP drop = (HDROP)wParam;
      std::vector<std::string> paths;
      const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char path[512];
        DragQueryFile(drop, i, path, sizeof path);
        paths.push_back(path);
      }
      DragQueryPoint(drop, &at);
      drops.push_back(paths);
      DragFinish(drop);
      return 0;
    }
    return Frame::WindowProc(msg, wParam, lParam);
  }
};

TEST_F(X11DisplayTest, FilesDraggedFromAnotherProgramArriveAsDroppedFiles) {
  DropFrame f;
  ASSERT_TRUE(f.Make(120, 100, 420, 260));
  DragAcceptFiles(f.m_hWnd, TRUE);
  ShowAndWait(f);
  // Dropped over the edit box: the frame, its parent, takes the files.
  const POINT overEdit = Screen(f.edit.m_hWnd, 10, 5);
  std::string out;
  const int code =
      RunOnDisplay({XDND_SOURCE_PATH, g_server->Name(), std::to_string(overEdit.x),
                    std::to_string(overEdit.y), "file:///data/a%20b.rpt", "http://127.0.0.1/skipped.rpt",
                    "file://localhost/data/%E8%82%BA.txt", "file://otherhost/etc/passwd"},
                   "", &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("status 1"), std::string::npos) << out;
  EXPECT_NE(out.find("finished 1"), std::string::npos) << out;
  // The drop is posted: it arrives through the message loop.
  ASSERT_TRUE(PumpUntil([&] { return !f.drops.empty(); }));
  ASSERT_EQ(f.drops.size(), 1u);
  // Names as the system's texts: the escapes' UTF-8 bytes become GBK.
  EXPECT_EQ(f.drops[0], (std::vector<std::string>{"/data/a b.rpt", "/data/\xB7\xCE.txt"}));
  POINT client = overEdit;
  ScreenToClient(f.m_hWnd, &client);
  EXPECT_EQ(f.at.x, client.x);
  EXPECT_EQ(f.at.y, client.y);

  // A list without a local file is refused when dropped.
  out.clear();
  EXPECT_EQ(RunOnDisplay({XDND_SOURCE_PATH, g_server->Name(), std::to_string(overEdit.x),
                          std::to_string(overEdit.y), "http://127.0.0.1/x.rpt"},
                         "", &out),
            2)
      << out;
  EXPECT_NE(out.find("finished 0"), std::string::npos) << out;

  // A window that takes no files refuses the drag while it is over it.
  DragAcceptFiles(f.m_hWnd, FALSE);
  out.clear();
  EXPECT_EQ(RunOnDisplay({XDND_SOURCE_PATH, g_server->Name(), std::to_string(overEdit.x),
                          std::to_string(overEdit.y), "file:///data/c.rpt"},
                         "", &out),
            2)
      << out;
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
  PumpFor(200);
  EXPECT_EQ(f.drops.size(), 1u);
}

}  // namespace
