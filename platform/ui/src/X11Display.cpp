// The X11 display back end: top-level windows as X windows, their pictures copied there, the
// display's input turned into the messages of injected input, the CLIPBOARD selection and the
// XRandR monitors. One connection per process, served by the thread that shows windows.
#include "DisplayBridge.h"

#include <base/CodePage.h>
#include <base/Thread.h>
#include <ui/Display.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace ui::detail;

namespace {

enum Mode { kUndecided, kHeadless, kWanted, kOpen };

struct XWin {
  ::Window xid = 0;
  XIC ic = nullptr;
  RECT pushed{};          // the geometry last asked of the display
  bool mapped = false;    // asked to be shown
  bool viewable = false;  // the display says it is shown
  bool exposed = true;    // needs its whole picture again
  std::string title;
  unsigned iconSerial = 0;  // of the icons published last (0: none yet)
  unsigned long cursor = 0;
  bool modal = false;  // the _NET_WM_STATE published last
  bool topmost = false;
  bool urgent = false;  // the urgency hint is set
  // The picture as the server last got it: only the rows that differ from it are sent again.
  std::vector<unsigned char> shown;
  int shownStride = 0, shownHeight = 0;
};

struct State {
  std::recursive_mutex m;  // every use of the connection
  std::atomic<int> mode{kUndecided};
  std::atomic<DWORD> thread{0};  // the thread whose windows show, once one has
  std::atomic<int> wake{-1};     // ends the display thread's wait for events (WakeDisplayWait)
  Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XIM im = nullptr;
  ::Window selWin = 0;  // hidden window for the clipboard
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, netWmPing = 0, utf8 = 0, clipboard = 0, targets = 0,
       text = 0, incr = 0, selProp = 0, netWmIcon = 0;
  Atom netWmState = 0, netWmStateModal = 0, netWmStateAbove = 0, netWmWindowType = 0, netWmTypeDialog = 0,
       netWmTypeNormal = 0, netWorkArea = 0, netCurrentDesktop = 0, netActiveWindow = 0;
  bool randr = false;
  int randrEvent = 0;
  std::map<HWND, XWin> wins;
  std::map<::Window, HWND> byX;
  unsigned long presented = ~0ul;
  HWND focused = nullptr;
  HWND grabbed = nullptr;
  unsigned int cursorShape = 0;
  std::map<unsigned int, Cursor> cursors;
  // Clipboard.
  std::string clipUtf8;
  bool clipOwned = false;
  std::optional<XSelectionEvent> selNotify;
  bool warnedDepth = false;
  // Files dragged from other programs (XDND).
  Atom xdndAware = 0, xdndEnter = 0, xdndPosition = 0, xdndStatus = 0, xdndLeave = 0, xdndDrop = 0,
       xdndFinished = 0, xdndSelection = 0, xdndActionCopy = 0, xdndTypeList = 0, uriList = 0, xdndProp = 0;
  struct Drag {
    ::Window source = 0;
    ::Window over = 0;      // our X window it is over
    bool uriList = false;   // the source offers text/uri-list
    HWND target = nullptr;  // the window that takes the files, none when refused
    POINT pt{};
    bool dropping = false;  // dropped; the list asked of the source
  } drag;
};

State& S() {
  static State* s = new State;  // outlives static destruction: windows may close late
  return *s;
}

thread_local bool t_inService = false;

// Window procedures run from the display's service may start a modal loop of their own, which
// must serve the display in turn: for the call the lock is let go and the thread is out of the
// service.
class Callout {
 public:
  explicit Callout(std::unique_lock<std::recursive_mutex>& lock) : m_lock(lock) {
    m_lock.unlock();
    t_inService = false;
  }
  ~Callout() {
    t_inService = true;
    m_lock.lock();
  }
  Callout(const Callout&) = delete;
  Callout& operator=(const Callout&) = delete;

 private:
  std::unique_lock<std::recursive_mutex>& m_lock;
};

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window gone meanwhile is no fault

const char* DisplayWanted() {
  const char* forced = getenv("SUITE_DISPLAY");
  if (forced && strcmp(forced, "headless") == 0) return nullptr;
  const char* name = getenv("DISPLAY");
  return name && *name ? name : nullptr;
}

// Xlib's input method works in the encoding of the locale it was opened in; the program keeps its
// own locale, so the method is opened in a UTF-8 one and UTF-8 is asked of it.
XIM OpenInputMethod(Display* dpy) {
  const char* cur = setlocale(LC_CTYPE, nullptr);
  std::string saved = cur ? cur : "C";
  const char* candidates[] = {"C.UTF-8", "en_US.UTF-8", "C.utf8"};
  bool utf8 = saved.find("UTF-8") != std::string::npos || saved.find("utf8") != std::string::npos;
  for (const char* c : candidates) {
    if (utf8) break;
    if (setlocale(LC_CTYPE, c) && XSupportsLocale()) utf8 = true;
  }
  XSetLocaleModifiers("");
  XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  if (!im) {
    XSetLocaleModifiers("@im=none");
    im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  }
  setlocale(LC_CTYPE, saved.c_str());
  return im;
}

// The name of the display the windows use, for the keyboard's own connection.
std::mutex g_keyboardMutex;
std::string g_windowsDisplayName;

bool OpenLocked(const char* name) {
  State& s = S();
  if (s.dpy) return true;
  Display* dpy = XOpenDisplay(name);
  if (!dpy) return false;
  {
    std::lock_guard<std::mutex> lock(g_keyboardMutex);
    g_windowsDisplayName = DisplayString(dpy);
  }
  XSetErrorHandler(IgnoreErrors);
  s.dpy = dpy;
  s.screen = DefaultScreen(dpy);
  s.root = RootWindow(dpy, s.screen);
  s.visual = DefaultVisual(dpy, s.screen);
  s.depth = DefaultDepth(dpy, s.screen);
  s.gc = XCreateGC(dpy, s.root, 0, nullptr);
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "_NET_WM_PING",
                         "UTF8_STRING",  "CLIPBOARD",        "TARGETS",      "TEXT",
                         "INCR",         "SUITE_SELECTION"};
  Atom atoms[10];
  XInternAtoms(dpy, const_cast<char**>(names), 10, False, atoms);
  s.wmProtocols = atoms[0], s.wmDelete = atoms[1], s.netWmName = atoms[2], s.netWmPing = atoms[3];
  s.utf8 = atoms[4], s.clipboard = atoms[5], s.targets = atoms[6], s.text = atoms[7], s.incr = atoms[8];
  s.selProp = atoms[9];
  s.netWmIcon = XInternAtom(dpy, "_NET_WM_ICON", False);
  const char* ewmh[] = {"_NET_WM_STATE",       "_NET_WM_STATE_MODAL",        "_NET_WM_STATE_ABOVE",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL",
                        "_NET_WORKAREA",       "_NET_CURRENT_DESKTOP",       "_NET_ACTIVE_WINDOW"};
  Atom e[9];
  XInternAtoms(dpy, const_cast<char**>(ewmh), 9, False, e);
  s.netWmState = e[0], s.netWmStateModal = e[1], s.netWmStateAbove = e[2], s.netWmWindowType = e[3];
  s.netWmTypeDialog = e[4], s.netWmTypeNormal = e[5], s.netWorkArea = e[6], s.netCurrentDesktop = e[7];
  s.netActiveWindow = e[8];
  const char* dnd[] = {"XdndAware",      "XdndEnter",    "XdndPosition",  "XdndStatus",
                       "XdndLeave",      "XdndDrop",     "XdndFinished",  "XdndSelection",
                       "XdndActionCopy", "XdndTypeList", "text/uri-list", "SUITE_XDND"};
  Atom d[12];
  XInternAtoms(dpy, const_cast<char**>(dnd), 12, False, d);
  s.xdndAware = d[0], s.xdndEnter = d[1], s.xdndPosition = d[2], s.xdndStatus = d[3], s.xdndLeave = d[4];
  s.xdndDrop = d[5], s.xdndFinished = d[6], s.xdndSelection = d[7], s.xdndActionCopy = d[8];
  s.xdndTypeList = d[9], s.uriList = d[10], s.xdndProp = d[11];
  s.drag = State::Drag();
  s.selWin = XCreateSimpleWindow(dpy, s.root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(dpy, s.selWin, PropertyChangeMask);
  s.im = OpenInputMethod(dpy);
  int ev, err;
  s.randr = XRRQueryExtension(dpy, &ev, &err) != 0;
  if (s.randr) {
    s.randrEvent = ev;
    // Screens added, removed or resized change the screen size and the monitors.
    XRRSelectInput(dpy, s.root, RRScreenChangeNotifyMask);
  }
  s.presented = ~0ul;
  s.mode = kOpen;
  ScreenSizeFromDisplay(DisplayWidth(dpy, s.screen), DisplayHeight(dpy, s.screen));
  return true;
}

void ForgetWindowLocked(HWND hwnd) {
  State& s = S();
  auto it = s.wins.find(hwnd);
  if (it == s.wins.end()) return;
  if (it->second.ic) XDestroyIC(it->second.ic);
  XDestroyWindow(s.dpy, it->second.xid);
  s.byX.erase(it->second.xid);
  if (s.focused == hwnd) s.focused = nullptr;
  if (s.grabbed == hwnd) {
    XUngrabPointer(s.dpy, CurrentTime);
    s.grabbed = nullptr;
  }
  s.wins.erase(it);
}

void SetTitleLocked(XWin& xw, const std::string& utf8) {
  State& s = S();
  xw.title = utf8;
  XChangeProperty(s.dpy, xw.xid, s.netWmName, s.utf8, 8, PropModeReplace, (const unsigned char*)utf8.data(),
                  (int)utf8.size());
  XStoreName(s.dpy, xw.xid, utf8.c_str());
}

// The window's icons for the desktop's task bar and switcher; none set: the property goes.
void SetIconLocked(XWin& xw, HWND hwnd, unsigned serial) {
  State& s = S();
  xw.iconSerial = serial;
  std::vector<unsigned long> cardinals = IconCardinals(hwnd);
  if (cardinals.empty()) {
    XDeleteProperty(s.dpy, xw.xid, s.netWmIcon);
    return;
  }
  // Format 32 properties travel as an array of long, whatever its width.
  std::vector<long> data(cardinals.begin(), cardinals.end());
  XChangeProperty(s.dpy, xw.xid, s.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  (const unsigned char*)data.data(), (int)data.size());
}

// The desktop's state of a window: modal to its owner, above the others. Before mapping the
// window manager reads the property; afterwards the change must be asked with a client message.
void SetStateLocked(XWin& xw, const TopLevelView& v) {
  State& s = S();
  if (xw.mapped) {
    auto ask = [&](Atom which, bool on) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = xw.xid;
      ev.xclient.message_type = s.netWmState;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
      ev.xclient.data.l[1] = (long)which;
      ev.xclient.data.l[3] = 1;  // asked by a normal program
      XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
    };
    if (xw.modal != v.modal) ask(s.netWmStateModal, v.modal);
    if (xw.topmost != v.topmost) ask(s.netWmStateAbove, v.topmost);
  } else {
    Atom states[2];
    int n = 0;
    if (v.modal) states[n++] = s.netWmStateModal;
    if (v.topmost) states[n++] = s.netWmStateAbove;
    XChangeProperty(s.dpy, xw.xid, s.netWmState, XA_ATOM, 32, PropModeReplace, (const unsigned char*)states,
                    n);
  }
  xw.modal = v.modal;
  xw.topmost = v.topmost;
}

void SetUrgentLocked(XWin& xw, bool urgent) {
  State& s = S();
  XWMHints* hints = XGetWMHints(s.dpy, xw.xid);
  XWMHints none{};
  XWMHints* h = hints ? hints : &none;
  if (urgent)
    h->flags |= XUrgencyHint;
  else
    h->flags &= ~XUrgencyHint;
  XSetWMHints(s.dpy, xw.xid, h);
  if (hints) XFree(hints);
  xw.urgent = urgent;
}

void CreateWindowLocked(const TopLevelView& v) {
  State& s = S();
  XSetWindowAttributes a{};
  a.background_pixmap = None;  // the picture comes from the surface, no flash of a background
  a.bit_gravity = NorthWestGravity;
  a.override_redirect = v.popup ? True : False;
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                 ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;
  int w = std::max<int>(1, v.rect.right - v.rect.left), h = std::max<int>(1, v.rect.bottom - v.rect.top);
  ::Window xid =
      XCreateWindow(s.dpy, s.root, v.rect.left, v.rect.top, (unsigned)w, (unsigned)h, 0, s.depth, InputOutput,
                    s.visual, CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask, &a);
  XWin xw;
  xw.xid = xid;
  xw.pushed = v.rect;
  Atom protocols[] = {s.wmDelete, s.netWmPing};
  XSetWMProtocols(s.dpy, xid, protocols, 2);
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PPosition | PSize;
  hints->x = v.rect.left, hints->y = v.rect.top, hints->width = w, hints->height = h;
  XSetWMNormalHints(s.dpy, xid, hints);
  XFree(hints);
  XClassHint* cls = XAllocClassHint();
  std::string res = v.className.empty() ? "window" : v.className;
  cls->res_name = const_cast<char*>(res.c_str());
  cls->res_class = const_cast<char*>(res.c_str());
  XSetClassHint(s.dpy, xid, cls);
  XFree(cls);
  if (v.owner) {
    auto o = s.wins.find(v.owner);
    if (o != s.wins.end()) XSetTransientForHint(s.dpy, xid, o->second.xid);
  }
  if (!v.popup) {
    Atom type = v.dialog || v.modal ? s.netWmTypeDialog : s.netWmTypeNormal;
    XChangeProperty(s.dpy, xid, s.netWmWindowType, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&type,
                    1);
  }
  SetStateLocked(xw, v);
  SetTitleLocked(xw, v.titleUtf8);
  if (v.iconSerial) SetIconLocked(xw, v.hwnd, v.iconSerial);
  if (s.im) {
    xw.ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid,
                      XNFocusWindow, xid, nullptr);
    if (xw.ic) {
      long filter = 0;
      XGetICValues(xw.ic, XNFilterEvents, &filter, nullptr);
      XSelectInput(s.dpy, xid, a.event_mask | filter);
    }
  }
  if (!v.popup) {
    // Files can be dragged onto it from other programs (XDND version 5).
    const long version = 5;
    XChangeProperty(s.dpy, xid, s.xdndAware, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&version, 1);
  }
  s.byX[xid] = v.hwnd;
  s.wins[v.hwnd] = xw;
}

unsigned int XCursorShape(unsigned int idc) {
  switch (idc) {
    case 32513:
      return XC_xterm;
    case 32514:
      return XC_watch;
    case 32515:
      return XC_crosshair;
    case 32516:
      return XC_center_ptr;
    case 32640:
    case 32646:
      return XC_fleur;
    case 32642:
      return XC_bottom_right_corner;
    case 32643:
      return XC_bottom_left_corner;
    case 32644:
      return XC_sb_h_double_arrow;
    case 32645:
      return XC_sb_v_double_arrow;
    case 32648:
      return XC_X_cursor;
    case 32649:
      return XC_hand2;
    case 32650:
      return XC_watch;
    case 32651:
      return XC_question_arrow;
  }
  return XC_left_ptr;
}

// Brings the X windows in line with the thread's top-level windows.
void ReconcileLocked() {
  State& s = S();
  std::vector<TopLevelView> tops = ThreadTopLevels();
  std::map<HWND, bool> seen;
  // Lower windows first, so that raising keeps the window manager's order like ours.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const TopLevelView& v = *it;
    seen[v.hwnd] = true;
    auto found = s.wins.find(v.hwnd);
    if (found == s.wins.end()) {
      if (!v.visible) continue;
      CreateWindowLocked(v);
      found = s.wins.find(v.hwnd);
    }
    XWin& xw = found->second;
    if (xw.title != v.titleUtf8) SetTitleLocked(xw, v.titleUtf8);
    if (xw.iconSerial != v.iconSerial) SetIconLocked(xw, v.hwnd, v.iconSerial);
    if (xw.modal != v.modal || xw.topmost != v.topmost) SetStateLocked(xw, v);
    RECT r = v.rect;
    if (memcmp(&r, &xw.pushed, sizeof r) != 0) {
      int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
      XMoveResizeWindow(s.dpy, xw.xid, r.left, r.top, (unsigned)w, (unsigned)h);
      if (xw.pushed.right - xw.pushed.left != w || xw.pushed.bottom - xw.pushed.top != h) xw.exposed = true;
      xw.pushed = r;
    }
    if (v.visible && !xw.mapped) {
      XMapRaised(s.dpy, xw.xid);
      xw.mapped = true;
      xw.exposed = true;
    } else if (!v.visible && xw.mapped) {
      XUnmapWindow(s.dpy, xw.xid);
      xw.mapped = xw.viewable = false;
    }
  }
  std::vector<HWND> gone;
  for (auto& kv : s.wins)
    if (!seen.count(kv.first)) gone.push_back(kv.first);
  for (HWND h : gone) ForgetWindowLocked(h);

  HWND active = ActiveWindowHere();
  if (active != s.focused) {
    auto it = s.wins.find(active);
    if (it != s.wins.end() && it->second.viewable) {
      XSetInputFocus(s.dpy, it->second.xid, RevertToParent, CurrentTime);
      s.focused = active;
    } else if (!active) {
      s.focused = nullptr;
    }
  }
  HWND capture = CaptureTopLevelHere();
  if (capture != s.grabbed) {
    if (s.grabbed) XUngrabPointer(s.dpy, CurrentTime);
    s.grabbed = nullptr;
    auto it = s.wins.find(capture);
    if (it != s.wins.end() && it->second.viewable &&
        XGrabPointer(s.dpy, it->second.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
      s.grabbed = capture;
  }
  unsigned int shape = XCursorShape(CurrentCursorShape());
  auto& c = s.cursors[shape];
  if (!c) c = XCreateFontCursor(s.dpy, shape);
  for (auto& kv : s.wins) {
    if (kv.second.cursor == c) continue;
    XDefineCursor(s.dpy, kv.second.xid, c);
    kv.second.cursor = c;
  }
}

void PresentLocked() {
  State& s = S();
  unsigned long n = DispatchCount();
  bool changed = n != s.presented;
  s.presented = n;
  if (s.depth != 24 && s.depth != 32) {
    if (!s.warnedDepth) fprintf(stderr, "display: depth %d is not shown (24 or 32 bits needed)\n", s.depth);
    s.warnedDepth = true;
    return;
  }
  for (auto& kv : s.wins) {
    XWin& xw = kv.second;
    if (!xw.viewable || (!changed && !xw.exposed)) continue;
    const bool whole = xw.exposed;
    xw.exposed = false;
    WithPicture(kv.first, [&](const unsigned char* data, int stride, int w, int h) {
      // The rows that changed since the server got the picture (all of them after an exposure or
      // a new size): a whole frame per message would keep the connection busy.
      const size_t bytes = (size_t)stride * (size_t)h;
      int first = 0, last = h - 1;
      if (!whole && xw.shownStride == stride && xw.shownHeight == h && xw.shown.size() == bytes) {
        const unsigned char* old = xw.shown.data();
        while (first < h &&
               memcmp(data + (size_t)first * stride, old + (size_t)first * stride, (size_t)stride) == 0)
          ++first;
        if (first == h) return;
        while (last > first &&
               memcmp(data + (size_t)last * stride, old + (size_t)last * stride, (size_t)stride) == 0)
          --last;
      }
      XImage* img = XCreateImage(s.dpy, s.visual, (unsigned)s.depth, ZPixmap, 0, (char*)data, (unsigned)w,
                                 (unsigned)h, 32, stride);
      if (!img) return;
      img->byte_order = LSBFirst;  // cairo's ARGB32 in memory on this machine
      XPutImage(s.dpy, xw.xid, s.gc, img, 0, first, 0, first, (unsigned)w, (unsigned)(last - first + 1));
      img->data = nullptr;  // the surface's, not Xlib's to free
      XDestroyImage(img);
      xw.shown.resize(bytes);
      memcpy(xw.shown.data() + (size_t)first * stride, data + (size_t)first * stride,
             (size_t)(last - first + 1) * stride);
      xw.shownStride = stride;
      xw.shownHeight = h;
    });
  }
  XFlush(s.dpy);
}

// ---- keyboard ----

UINT VkOfKeysym(KeySym k) {
  if (k >= XK_a && k <= XK_z) return (UINT)('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return (UINT)k;
  if (k >= XK_0 && k <= XK_9) return (UINT)k;
  if (k >= XK_F1 && k <= XK_F24) return (UINT)(0x70 + (k - XK_F1));
  if (k >= XK_KP_0 && k <= XK_KP_9) return (UINT)(0x60 + (k - XK_KP_0));
  static const struct {
    KeySym sym;
    UINT vk;
  } table[] = {
      {XK_BackSpace, 0x08},    {XK_Tab, 0x09},        {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
      {XK_KP_Enter, 0x0D},     {XK_Shift_L, 0x10},    {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
      {XK_Control_R, 0x11},    {XK_Alt_L, 0x12},      {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
      {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},  {XK_Escape, 0x1B},       {XK_space, 0x20},
      {XK_Prior, 0x21},        {XK_Next, 0x22},       {XK_End, 0x23},          {XK_Home, 0x24},
      {XK_Left, 0x25},         {XK_Up, 0x26},         {XK_Right, 0x27},        {XK_Down, 0x28},
      {XK_Print, 0x2C},        {XK_Insert, 0x2D},     {XK_Delete, 0x2E},       {XK_Super_L, 0x5B},
      {XK_Super_R, 0x5C},      {XK_Menu, 0x5D},       {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},
      {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E}, {XK_KP_Divide, 0x6F},    {XK_KP_Home, 0x24},
      {XK_KP_End, 0x23},       {XK_KP_Prior, 0x21},   {XK_KP_Next, 0x22},      {XK_KP_Left, 0x25},
      {XK_KP_Up, 0x26},        {XK_KP_Right, 0x27},   {XK_KP_Down, 0x28},      {XK_KP_Insert, 0x2D},
      {XK_KP_Delete, 0x2E},    {XK_Num_Lock, 0x90},   {XK_Scroll_Lock, 0x91},  {XK_semicolon, 0xBA},
      {XK_equal, 0xBB},        {XK_comma, 0xBC},      {XK_minus, 0xBD},        {XK_period, 0xBE},
      {XK_slash, 0xBF},        {XK_grave, 0xC0},      {XK_bracketleft, 0xDB},  {XK_backslash, 0xDC},
      {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
  };
  for (const auto& e : table)
    if (e.sym == k) return e.vk;
  return 0;
}

// The keys the server holds down now, by virtual key.
void KeysHeldLocked(bool held[256]) {
  char keys[32] = {};
  XQueryKeymap(S().dpy, keys);
  for (int code = 8; code < 256; ++code)
    if (keys[code / 8] & (1 << (code % 8)))
      if (UINT vk = VkOfKeysym(XkbKeycodeToKeysym(S().dpy, (KeyCode)code, 0, 0))) held[vk & 0xFF] = true;
}

// The keys held at a click: every key but the modifiers the click's state says are up (the state
// is the one at the click, so a modifier let go in another program reads as up at once).
void ModifiersAtClickLocked(unsigned int state, bool held[256]) {
  std::fill(held, held + 256, true);
  XModifierKeymap* map = XGetModifierMapping(S().dpy);
  if (!map) return;
  for (int mod = 0; mod < 8; ++mod) {
    if (mod == LockMapIndex || (state & (1u << mod))) continue;
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
      const UINT vk = code ? VkOfKeysym(XkbKeycodeToKeysym(S().dpy, code, 0, 0)) : 0;
      // Lock keys stand for their light here, not for being held.
      if (vk && vk != 0x14 && vk != 0x90 && vk != 0x91) held[vk & 0xFF] = false;
    }
  }
  XFreeModifiermap(map);
}

const UINT kVkProcessKey = 0xE5;  // a key whose character comes from the input method

bool IsCharacterKey(UINT vk) {
  return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == 0x20 || (vk >= 0xBA && vk <= 0xDE) ||
         (vk >= 0x60 && vk <= 0x6F);
}

std::string LookupText(XWin* xw, XKeyEvent& ev) {
  char buf[256];
  KeySym sym = 0;
  if (xw && xw->ic) {
    Status st = 0;
    int n = Xutf8LookupString(xw->ic, &ev, buf, sizeof buf - 1, &sym, &st);
    if (st == XBufferOverflow) {
      std::string big((size_t)n + 1, '\0');
      n = Xutf8LookupString(xw->ic, &ev, &big[0], n + 1, &sym, &st);
      big.resize(st == XLookupChars || st == XLookupBoth ? (size_t)std::max(n, 0) : 0);
      return big;
    }
    if (st != XLookupChars && st != XLookupBoth) return {};
    return std::string(buf, (size_t)std::max(n, 0));
  }
  // Without an input method: Latin-1 characters, brought to UTF-8.
  int n = XLookupString(&ev, buf, sizeof buf - 1, &sym, nullptr);
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)buf[i];
    if (c < 0x80) {
      out += (char)c;
    } else {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void OnKey(XWin* xw, XKeyEvent& ev, bool press) {
  UINT vk = ev.keycode ? VkOfKeysym(XLookupKeysym(&ev, 0)) : 0;
  if (!press) {
    if (vk) InjectKey(vk, false);
    return;
  }
  std::string text = LookupText(xw, ev);
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  // The character of a key comes from TranslateMessage for the keys it knows; other text (another
  // layout's letters, the input method's words) is sent as characters, and the key as a processed one.
  if (vk && !text.empty() && !ascii && IsCharacterKey(vk)) vk = kVkProcessKey;
  if (vk) InjectKey(vk, true);
  if (!text.empty() && (!vk || vk == kVkProcessKey || !ascii)) {
    CString gbk = base::Utf8ToAnsi(text);
    const char* p = gbk;
    for (int i = 0; i < gbk.GetLength(); ++i) InjectChar((UINT)(unsigned char)p[i]);
  }
  if (vk == kVkProcessKey) InjectKey(vk, false);
}

// ---- clipboard ----

void AnswerSelectionRequest(const XSelectionRequestEvent& req) {
  State& s = S();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = s.dpy;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;
  Atom prop = req.property != None ? req.property : req.target;  // obsolete requestors name none
  // One request holds what is sent: larger texts are refused rather than cut.
  long room =
      (XExtendedMaxRequestSize(s.dpy) ? XExtendedMaxRequestSize(s.dpy) : XMaxRequestSize(s.dpy)) * 4 - 64;
  if (req.selection == s.clipboard && s.clipOwned) {
    if (req.target == s.targets) {
      Atom list[] = {s.targets, s.utf8, XA_STRING, s.text};
      XChangeProperty(s.dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace, (unsigned char*)list, 4);
      reply.property = prop;
    } else if ((req.target == s.utf8 || req.target == s.text) && (long)s.clipUtf8.size() <= room) {
      XChangeProperty(s.dpy, req.requestor, prop, s.utf8, 8, PropModeReplace,
                      (const unsigned char*)s.clipUtf8.data(), (int)s.clipUtf8.size());
      reply.property = prop;
    } else if (req.target == XA_STRING && (long)s.clipUtf8.size() <= room) {
      std::u16string wide = base::Utf8ToWide(s.clipUtf8);
      std::string latin;
      for (char16_t c : wide) latin += c < 0x100 ? (char)c : '?';
      XChangeProperty(s.dpy, req.requestor, prop, XA_STRING, 8, PropModeReplace,
                      (const unsigned char*)latin.data(), (int)latin.size());
      reply.property = prop;
    }
  }
  XSendEvent(s.dpy, req.requestor, False, 0, (XEvent*)&reply);
  XFlush(s.dpy);
}

// ---- files dragged from other programs (XDND) ----

void SendXdnd(::Window to, Atom type, long l1, long l2, long l3, long l4, ::Window from) {
  State& s = S();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = s.dpy;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)from;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(s.dpy, to, False, NoEventMask, &ev);
  XFlush(s.dpy);
}

// Whether the source offers text/uri-list: in the message, or in its type list when it has more.
bool OffersUriList(const XClientMessageEvent& enter) {
  State& s = S();
  if (!(enter.data.l[1] & 1)) {
    for (int i = 2; i < 5; ++i)
      if ((Atom)enter.data.l[i] == s.uriList) return true;
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(s.dpy, (::Window)enter.data.l[0], s.xdndTypeList, 0, 1024, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const Atom* atoms = (const Atom*)data;
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == s.uriList;
  }
  if (data) XFree(data);
  return found;
}

// Handles an XDND message to one of our windows; the lock is let go around the window layer.
void OnXdnd(XWin* xw, const XClientMessageEvent& msg, std::unique_lock<std::recursive_mutex>& lock) {
  State& s = S();
  State::Drag& d = s.drag;
  const ::Window source = (::Window)msg.data.l[0];
  if (msg.message_type == s.xdndEnter) {
    d = State::Drag();
    d.source = source;
    d.over = xw->xid;
    d.uriList = (msg.data.l[1] >> 24) >= 2 && OffersUriList(msg);
    return;
  }
  if (source != d.source) return;  // messages of another drag than the one we know
  if (msg.message_type == s.xdndPosition) {
    if (d.dropping) return;
    const POINT pt{(LONG)((unsigned long)msg.data.l[2] >> 16), (LONG)((unsigned long)msg.data.l[2] & 0xFFFF)};
    d.pt = pt;
    HWND target = nullptr;
    if (d.uriList) {
      Callout out(lock);
      target = DropTargetFromDisplay(pt);
    }
    d.target = target;
    // Accepted or not, the source is told on every move (no rectangle to stay quiet in).
    SendXdnd(source, s.xdndStatus, target ? 3 : 2, 0, 0, target ? (long)s.xdndActionCopy : (long)None,
             d.over);
  } else if (msg.message_type == s.xdndLeave) {
    d = State::Drag();
  } else if (msg.message_type == s.xdndDrop) {
    if (!d.target || d.dropping) {
      SendXdnd(source, s.xdndFinished, 0, (long)None, 0, 0, d.over);
      d = State::Drag();
      return;
    }
    d.dropping = true;
    XDeleteProperty(s.dpy, d.over, s.xdndProp);
    XConvertSelection(s.dpy, s.xdndSelection, s.uriList, s.xdndProp, d.over, (Time)msg.data.l[2]);
    XFlush(s.dpy);
  }
}

// The source's answer to the drop: the list, handed to the window as dropped files.
void OnXdndData(const XSelectionEvent& sel, std::unique_lock<std::recursive_mutex>& lock) {
  State& s = S();
  State::Drag d = s.drag;
  s.drag = State::Drag();
  if (!d.dropping || sel.requestor != d.over) return;
  std::string list;
  if (sel.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 4 MiB of names: more is a peer's fault, and a list sent in pieces is not taken.
    if (XGetWindowProperty(s.dpy, d.over, s.xdndProp, 0, 1024L * 1024, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8 && type != s.incr && after == 0)
      list.assign((const char*)data, count);
    if (data) XFree(data);
  }
  bool taken;
  {
    Callout out(lock);
    taken = DropFilesFromDisplay(d.target, d.pt, list);
  }
  if (s.dpy)
    SendXdnd(d.source, s.xdndFinished, taken ? 1 : 0, taken ? (long)s.xdndActionCopy : (long)None, 0, 0,
             d.over);
}

// ---- events ----

XWin* WinOf(::Window xid, HWND* hwnd) {
  State& s = S();
  auto it = s.byX.find(xid);
  if (it == s.byX.end()) return nullptr;
  *hwnd = it->second;
  auto w = s.wins.find(it->second);
  return w == s.wins.end() ? nullptr : &w->second;
}

// Handles one event; called with the connection's lock held, which is let go around anything that
// runs window procedures.
void HandleEvent(XEvent& ev, std::unique_lock<std::recursive_mutex>& lock) {
  State& s = S();
  if (ev.type == SelectionRequest) {
    AnswerSelectionRequest(ev.xselectionrequest);
    return;
  }
  if (ev.type == SelectionClear) {
    if (ev.xselectionclear.selection == s.clipboard) {
      s.clipOwned = false;
      s.clipUtf8.clear();
    }
    return;
  }
  if (ev.type == SelectionNotify) {
    if (ev.xselection.selection == s.xdndSelection)
      OnXdndData(ev.xselection, lock);
    else
      s.selNotify = ev.xselection;
    return;
  }
  if (ev.type == MappingNotify) {
    XRefreshKeyboardMapping(&ev.xmapping);
    return;
  }
  if (s.randr && ev.type == s.randrEvent + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&ev);
    const int width = DisplayWidth(s.dpy, s.screen), height = DisplayHeight(s.dpy, s.screen);
    Callout out(lock);
    ScreenSizeFromDisplay(width, height);
    return;
  }
  HWND hwnd = nullptr;
  XWin* xw = WinOf(ev.xany.window, &hwnd);
  if (!xw) return;
  switch (ev.type) {
    case Expose:
      xw->exposed = true;
      break;
    case MapNotify:
      xw->viewable = true;
      xw->exposed = true;
      break;
    case UnmapNotify:
      xw->viewable = false;
      break;
    case ConfigureNotify: {
      int x = ev.xconfigure.x, y = ev.xconfigure.y;
      if (!ev.xconfigure.send_event) {
        ::Window child;
        XTranslateCoordinates(s.dpy, xw->xid, s.root, 0, 0, &x, &y, &child);
      }
      RECT r{x, y, x + ev.xconfigure.width, y + ev.xconfigure.height};
      if (ev.xconfigure.width != xw->pushed.right - xw->pushed.left ||
          ev.xconfigure.height != xw->pushed.bottom - xw->pushed.top)
        xw->exposed = true;
      xw->pushed = r;
      Callout out(lock);
      PlaceFromDisplay(hwnd, r);
      break;
    }
    case ClientMessage:
      if (ev.xclient.message_type == s.wmProtocols && (Atom)ev.xclient.data.l[0] == s.wmDelete) {
        Callout out(lock);
        CloseFromDisplay(hwnd);
      } else if (ev.xclient.message_type == s.wmProtocols && (Atom)ev.xclient.data.l[0] == s.netWmPing) {
        XEvent pong = ev;
        pong.xclient.window = s.root;
        XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
      } else if (ev.xclient.format == 32 &&
                 (ev.xclient.message_type == s.xdndEnter || ev.xclient.message_type == s.xdndPosition ||
                  ev.xclient.message_type == s.xdndLeave || ev.xclient.message_type == s.xdndDrop)) {
        OnXdnd(xw, ev.xclient, lock);
      }
      break;
    case FocusIn: {
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
      if (xw->ic) XSetICFocus(xw->ic);
      if (xw->urgent) SetUrgentLocked(*xw, false);  // the attention asked for is there
      s.focused = hwnd;
      bool held[256] = {};
      KeysHeldLocked(held);
      Callout out(lock);
      ReleaseKeysNotHeld(hwnd, held);
      ActivateFromDisplay(hwnd);
      break;
    }
    case FocusOut:
      if (xw->ic && ev.xfocus.mode != NotifyGrab) XUnsetICFocus(xw->ic);
      break;
    case MotionNotify: {
      // Only the latest position matters: a slow handler must not fall behind the pointer.
      XEvent next;
      while (XCheckTypedWindowEvent(s.dpy, ev.xmotion.window, MotionNotify, &next)) ev = next;
      POINT pt{ev.xmotion.x_root, ev.xmotion.y_root};
      Callout out(lock);
      InjectMouseMove(pt);
      break;
    }
    case LeaveNotify:
    case EnterNotify:
      if (ev.xcrossing.mode == NotifyNormal) {
        POINT pt{ev.xcrossing.x_root, ev.xcrossing.y_root};
        Callout out(lock);
        InjectMouseMove(pt);
      }
      break;
    case ButtonPress:
    case ButtonRelease: {
      POINT pt{ev.xbutton.x_root, ev.xbutton.y_root};
      bool down = ev.type == ButtonPress;
      unsigned b = ev.xbutton.button;
      const bool grabbed = s.grabbed != nullptr;
      HWND blocking = nullptr;
      bool held[256];
      if (down) ModifiersAtClickLocked(ev.xbutton.state, held);
      {
        Callout out(lock);
        if (down) ReleaseKeysNotHeld(hwnd, held);
        if (!grabbed && !WindowEnabledHere(hwnd)) {
          // A window under a modal one takes no clicks: the one to answer comes forward instead.
          if (down && (blocking = ModalBlocking(hwnd))) ActivateFromDisplay(blocking);
        } else if (b == Button4 || b == Button5) {
          if (down) InjectWheel(pt, b == Button4 ? 120 : -120);
        } else if (b == Button1 || b == Button2 || b == Button3) {
          InjectButton(pt, b == Button1 ? 0 : b == Button3 ? 1 : 2, down);
        }
      }
      auto it = blocking ? s.wins.find(blocking) : s.wins.end();
      if (it != s.wins.end() && it->second.viewable) XRaiseWindow(s.dpy, it->second.xid);
      break;
    }
    case KeyPress:
    case KeyRelease: {
      bool press = ev.type == KeyPress;
      // A held key repeats as release and press at the same moment: only the presses count.
      if (!press && XEventsQueued(s.dpy, QueuedAfterReading)) {
        XEvent next;
        XPeekEvent(s.dpy, &next);
        if (next.type == KeyPress && next.xkey.time == ev.xkey.time && next.xkey.keycode == ev.xkey.keycode)
          break;
      }
      XKeyEvent key = ev.xkey;
      // The text is looked up before letting go of the lock: it needs the input context.
      XWin copy = *xw;
      Callout out(lock);
      OnKey(&copy, key, press);
      break;
    }
  }
}

void ProcessEventsLocked(std::unique_lock<std::recursive_mutex>& lock) {
  State& s = S();
  int budget = 10000;  // a flood of events still lets the queue run
  while (s.dpy && budget-- > 0 && XPending(s.dpy)) {
    XEvent ev;
    XNextEvent(s.dpy, &ev);
    if (XFilterEvent(&ev, None)) continue;  // the input method's
    HandleEvent(ev, lock);
  }
}

}  // namespace

namespace ui {
namespace detail {

bool ServiceDisplay(int waitMs) {
  State& s = S();
  int mode = s.mode.load();
  if (mode == kHeadless || t_inService) return false;
  DWORD me = GetCurrentThreadId();
  DWORD owner = s.thread.load();
  if (owner && owner != me) return false;
  if (mode == kUndecided) {
    std::lock_guard<std::recursive_mutex> lock(s.m);
    if (s.mode == kUndecided) s.mode = DisplayWanted() ? kWanted : kHeadless;
    mode = s.mode;
    if (mode == kHeadless) return false;
  }
  if (!owner) {
    // The first thread that shows a window is the one whose windows the display shows.
    if (!HasVisibleTopLevelHere()) return false;
    std::lock_guard<std::recursive_mutex> lock(s.m);
    if (s.mode == kWanted && !OpenLocked(nullptr)) {
      fprintf(stderr, "display: cannot open %s, windows stay headless\n",
              getenv("DISPLAY") ? getenv("DISPLAY") : "");
      s.mode = kHeadless;
      return false;
    }
    if (s.mode != kOpen) return false;
    DWORD none = 0;
    if (!s.thread.compare_exchange_strong(none, me) && none != me) return false;
  }
  t_inService = true;
  std::unique_lock<std::recursive_mutex> lock(s.m);
  if (!s.dpy) {
    t_inService = false;
    return false;
  }
  ProcessEventsLocked(lock);
  if (waitMs >= 0) {
    // Idle: the X windows catch up with the windows and show their pictures.
    ReconcileLocked();
    PresentLocked();
    if (waitMs > 0 && s.dpy && !XPending(s.dpy)) {
      int wake = s.wake.load();
      if (wake < 0) {
        const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (made >= 0 && !s.wake.compare_exchange_strong(wake, made)) close(made);
        wake = s.wake.load();
      }
      pollfd p[2] = {{ConnectionNumber(s.dpy), POLLIN, 0}, {wake, POLLIN, 0}};
      lock.unlock();
      poll(p, wake >= 0 ? 2 : 1, waitMs);
      eventfd_t posts;
      if (wake >= 0) eventfd_read(wake, &posts);
      lock.lock();
      ProcessEventsLocked(lock);
    }
  }
  if (s.dpy) XFlush(s.dpy);
  t_inService = false;
  return true;
}

void WakeDisplayWait() {
  State& s = S();
  const int wake = s.wake.load();
  if (wake >= 0 && s.thread.load() != GetCurrentThreadId()) eventfd_write(wake, 1);
}

bool DisplayShowsThisThread() {
  if (!ui::display::IsX11()) return false;
  const DWORD owner = S().thread.load();
  return owner == 0 || owner == GetCurrentThreadId();
}

bool DisplayMonitors(std::vector<MonitorView>& out) {
  if (!ui::display::IsX11()) return false;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (!s.dpy) return false;
  out.clear();
  int n = 0;
  XRRMonitorInfo* mons = s.randr ? XRRGetMonitors(s.dpy, s.root, True, &n) : nullptr;
  for (int i = 0; mons && i < n; ++i) {
    MonitorView v;
    v.rect = RECT{mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height};
    v.primary = mons[i].primary != 0;
    char* name = mons[i].name ? XGetAtomName(s.dpy, mons[i].name) : nullptr;
    v.name = name ? name : "\\\\.\\DISPLAY" + std::to_string(i + 1);
    if (name) XFree(name);
    out.push_back(v);
  }
  if (mons) XRRFreeMonitors(mons);
  if (out.empty()) {
    MonitorView v;
    v.rect = RECT{0, 0, DisplayWidth(s.dpy, s.screen), DisplayHeight(s.dpy, s.screen)};
    v.primary = true;
    v.name = "\\\\.\\DISPLAY1";
    out.push_back(v);
  }
  // A window manager with panels tells the area they leave (of the current desktop, over all
  // monitors); each monitor's share of it is what its windows may fill.
  RECT area{0, 0, 0, 0};
  bool haveArea = false;
  {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long desktop = 0;
    if (XGetWindowProperty(s.dpy, s.root, s.netCurrentDesktop, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
      desktop = ((long*)data)[0];
    if (data) XFree(data);
    data = nullptr;
    if (desktop >= 0 && desktop < 64 &&
        XGetWindowProperty(s.dpy, s.root, s.netWorkArea, desktop * 4, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
      const long* l = (const long*)data;
      area = RECT{(LONG)l[0], (LONG)l[1], (LONG)(l[0] + l[2]), (LONG)(l[1] + l[3])};
      haveArea = l[2] > 0 && l[3] > 0;
    }
    if (data) XFree(data);
  }
  for (MonitorView& v : out) {
    v.work = v.rect;
    const RECT cut{std::max(v.rect.left, area.left), std::max(v.rect.top, area.top),
                   std::min(v.rect.right, area.right), std::min(v.rect.bottom, area.bottom)};
    if (haveArea && cut.left < cut.right && cut.top < cut.bottom) v.work = cut;
  }
  return true;
}

bool DisplayModifierDown(int vk, bool* down) {
  KeySym syms[2] = {NoSymbol, NoSymbol};
  switch (vk) {
    case 0x10:
      syms[0] = XK_Shift_L, syms[1] = XK_Shift_R;
      break;
    case 0x11:
      syms[0] = XK_Control_L, syms[1] = XK_Control_R;
      break;
    case 0x12:
      syms[0] = XK_Alt_L, syms[1] = XK_Alt_R;
      break;
    case 0xA0:
      syms[0] = XK_Shift_L;
      break;
    case 0xA1:
      syms[0] = XK_Shift_R;
      break;
    case 0xA2:
      syms[0] = XK_Control_L;
      break;
    case 0xA3:
      syms[0] = XK_Control_R;
      break;
    case 0xA4:
      syms[0] = XK_Alt_L;
      break;
    case 0xA5:
      syms[0] = XK_Alt_R;
      break;
    default:
      return false;
  }
  // A connection of its own: any thread may ask, and the windows' connection is left alone. It
  // goes to the display the windows use, else to the one the environment names.
  static Display* keyboard = nullptr;
  static std::string keyboardName;
  std::lock_guard<std::mutex> lock(g_keyboardMutex);
  std::string name = g_windowsDisplayName;
  if (name.empty() && DisplayWanted()) name = DisplayWanted();
  if (name.empty()) return false;
  if (name != keyboardName) {
    if (keyboard) XCloseDisplay(keyboard);
    keyboard = XOpenDisplay(name.c_str());
    keyboardName = name;
  }
  if (!keyboard) return false;
  char keys[32];
  XQueryKeymap(keyboard, keys);
  *down = false;
  for (KeySym sym : syms) {
    if (sym == NoSymbol) continue;
    const KeyCode code = XKeysymToKeycode(keyboard, sym);
    if (code && (keys[code / 8] & (1 << (code % 8)))) *down = true;
  }
  return true;
}

}  // namespace detail
}  // namespace ui

bool ui::display::IsX11() {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (s.mode == kUndecided) s.mode = DisplayWanted() ? kWanted : kHeadless;
  if (s.mode == kWanted && !OpenLocked(nullptr)) {
    fprintf(stderr, "display: cannot open %s, windows stay headless\n",
            getenv("DISPLAY") ? getenv("DISPLAY") : "");
    s.mode = kHeadless;
  }
  return s.mode == kOpen;
}

bool ui::display::OpenX11(const char* name) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (s.dpy) return true;
  if (!OpenLocked(name)) return false;
  s.thread = 0;
  return true;
}

void ui::display::CloseX11() {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (!s.dpy) {
    s.mode = kHeadless;
    return;
  }
  std::vector<HWND> all;
  for (auto& kv : s.wins) all.push_back(kv.first);
  for (HWND h : all) ForgetWindowLocked(h);
  for (auto& kv : s.cursors) XFreeCursor(s.dpy, kv.second);
  s.cursors.clear();
  if (s.im) XCloseIM(s.im);
  s.im = nullptr;
  XFreeGC(s.dpy, s.gc);
  XDestroyWindow(s.dpy, s.selWin);
  XCloseDisplay(s.dpy);
  s.dpy = nullptr;
  s.clipOwned = false;
  s.clipUtf8.clear();
  s.selNotify.reset();
  s.focused = s.grabbed = nullptr;
  s.thread = 0;
  s.mode = kHeadless;
}

bool ui::display::RingBell(int pitchHz, int durationMs) {
  if (!IsX11()) return false;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (!s.dpy) return false;
  XKeyboardState before{};
  XGetKeyboardControl(s.dpy, &before);
  XKeyboardControl bell{};
  bell.bell_pitch = pitchHz;
  bell.bell_duration = durationMs;
  XChangeKeyboardControl(s.dpy, KBBellPitch | KBBellDuration, &bell);
  XBell(s.dpy, 0);
  bell.bell_pitch = before.bell_pitch;
  bell.bell_duration = before.bell_duration;
  XChangeKeyboardControl(s.dpy, KBBellPitch | KBBellDuration, &bell);
  XFlush(s.dpy);
  return true;
}

bool ui::display::SetUrgent(HWND hwnd, bool urgent) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  auto it = s.wins.find(hwnd);
  if (!s.dpy || it == s.wins.end()) return false;
  SetUrgentLocked(it->second, urgent);
  XFlush(s.dpy);
  return true;
}

unsigned long ui::display::XWindowOf(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  auto it = s.wins.find(hwnd);
  return it == s.wins.end() ? 0 : it->second.xid;
}

std::string ui::display::Name() {
  if (!IsX11()) return std::string();
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  return s.dpy ? std::string(DisplayString(s.dpy)) : std::string();
}

bool ui::display::OfferClipboardText(const std::string& gbk) {
  if (!IsX11()) return false;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (!s.dpy) return false;
  s.clipUtf8 = base::AnsiToUtf8(CString(gbk.c_str()));
  XSetSelectionOwner(s.dpy, s.clipboard, s.selWin, CurrentTime);
  s.clipOwned = XGetSelectionOwner(s.dpy, s.clipboard) == s.selWin;
  XFlush(s.dpy);
  return s.clipOwned;
}

bool ui::display::ForeignClipboardOwned() {
  if (!IsX11()) return false;
  State& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.m);
  if (!s.dpy) return false;
  ::Window owner = XGetSelectionOwner(s.dpy, s.clipboard);
  return owner != None && owner != s.selWin;
}

bool ui::display::ReadForeignClipboardText(std::string& gbk) {
  if (!ForeignClipboardOwned()) return false;
  State& s = S();
  std::unique_lock<std::recursive_mutex> lock(s.m);
  if (!s.dpy) return false;
  for (Atom target : {s.utf8, (Atom)XA_STRING}) {
    s.selNotify.reset();
    XDeleteProperty(s.dpy, s.selWin, s.selProp);
    XConvertSelection(s.dpy, s.clipboard, target, s.selProp, s.selWin, CurrentTime);
    XFlush(s.dpy);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::optional<XSelectionEvent> got;
    while (!got && std::chrono::steady_clock::now() < until) {
      XEvent ev;
      // Only the selection's events are taken here; the rest wait for the message loop.
      while (XCheckTypedWindowEvent(s.dpy, s.selWin, SelectionRequest, &ev))
        AnswerSelectionRequest(ev.xselectionrequest);
      if (XCheckTypedWindowEvent(s.dpy, s.selWin, SelectionNotify, &ev))
        got = ev.xselection;
      else if (s.selNotify)
        got = s.selNotify;
      if (got) break;
      pollfd p{ConnectionNumber(s.dpy), POLLIN, 0};
      lock.unlock();
      poll(&p, 1, 20);
      lock.lock();
      if (!s.dpy) return false;
    }
    s.selNotify.reset();
    if (!got || got->property == None) continue;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 64 MiB: more than a clipboard text is a peer's fault.
    XGetWindowProperty(s.dpy, s.selWin, s.selProp, 0, 16L * 1024 * 1024, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    std::string raw = data && format == 8 ? std::string((const char*)data, count) : std::string();
    if (data) XFree(data);
    if (type == s.incr || format != 8) return false;  // texts sent in pieces are not taken
    if (type == XA_STRING) {
      std::u16string wide;
      for (unsigned char c : raw) wide += (char16_t)c;
      raw = base::WideToUtf8(wide);
    }
    gbk = (const char*)base::Utf8ToAnsi(raw);
    return true;
  }
  return false;
}
