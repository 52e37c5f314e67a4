// CWnd: binding of objects to windows, the creation hook, message dispatch to the handlers,
// reflection of notifications, and the member wrappers of the window functions.
//
// [SECTION] binding
// [SECTION] creation
// [SECTION] dispatch
// [SECTION] default handlers
// [SECTION] messages
// [SECTION] relations
// [SECTION] styles
// [SECTION] geometry
// [SECTION] text and font
// [SECTION] painting
// [SECTION] timers
// [SECTION] scroll bars
// [SECTION] properties, caret, message box
#include "WindowTable.h"
#include "DesktopWindows.h"

#include <ui/CScrollBar.h>
#include <ui/MessageBox.h>
#include <gdi/Gdi.h>

#include <cstdio>
#include <set>

using namespace ui::detail;

namespace ui {
namespace detail {

// Static forwarders that give the free functions of this namespace one narrow route to CWnd's
// window procedure, its saved previous procedure and its subclassing hook.
struct WndAccess {
  static LRESULT WindowProc(CWnd* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    return w->WindowProc(msg, wParam, lParam);
  }
  static void SetSuper(CWnd* w, WNDPROC proc) { w->m_pfnSuper = proc; }
  static WNDPROC Super(CWnd* w) { return w->m_pfnSuper; }
  static void PreSubclass(CWnd* w) { w->PreSubclassWindow(); }
};

void CallPreSubclass(CWnd* wnd) { WndAccess::PreSubclass(wnd); }

namespace {
// Hands the object from CreateEx to whoever calls TakeCreatingWnd while the window is being made.
// It is per thread, so windows created on two threads at once cannot swap objects.
thread_local CWnd* t_creating = nullptr;
thread_local std::vector<MSG> t_current;  // the message of each WindowProc on the stack

std::map<std::string, CWnd* (*)(), NoCaseLess>& TemporaryTypes() {
  // Built on first use, so registrations made during static initialisation find it ready, and
  // never freed, so it outlives other statics at exit. The scroll bar entry lets FromHandle return
  // a real CScrollBar, which the dynamic_cast for scroll messages depends on. Callers hold Lock()
  // around each access.
  static auto* types = new std::map<std::string, CWnd* (*)(), NoCaseLess>{
      {"SCROLLBAR", []() -> CWnd* { return new CScrollBar; }}};
  return *types;
}
}  // namespace

// Clears the slot as it reads it, so the object goes to the first window that asks. Windows
// created inside that window's own creation handlers then find nullptr instead of the same object.
CWnd* TakeCreatingWnd() {
  CWnd* w = t_creating;
  t_creating = nullptr;
  return w;
}

// Makes the object permanent for the window and routes the window's messages to CWndProc. The
// former procedure becomes the object's default, except when it was CWndProc already: storing that
// would make DefWindowProc call back into the object without end.
void AttachWnd(Window& w, CWnd* wnd) {
  w.permanent = wnd;
  wnd->m_hWnd = w.hwnd;
  WNDPROC old = w.proc;
  w.proc = CWndProc;
  WndAccess::SetSuper(wnd, old == CWndProc ? nullptr : old);
}

// Entry point for the messages of bound windows. It looks up the permanent object by handle on
// each call, so a window whose object has detached falls through to the system's default handling.
LRESULT CALLBACK CWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, msg, wParam, lParam);
  // The copy lets Default and the reflection functions find the message without it being passed
  // along. A message sent from inside a handler goes on top and is popped on return, which brings
  // the outer one back.
  t_current.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
  // The object may delete itself in this call (PostNcDestroy): it is not touched afterwards.
  LRESULT r = WndAccess::WindowProc(wnd, msg, wParam, lParam);
  t_current.pop_back();
  return r;
}

}  // namespace detail
}  // namespace ui

void ui::RegisterTemporaryWndType(LPCTSTR className, CWnd* (*make)()) {
  std::lock_guard<std::mutex> lock(Lock());
  // A later registration for the same class name replaces the earlier one. Temporary objects
  // already made for such windows keep their type.
  if (className && make) TemporaryTypes()[className] = make;
}

// These four hold the special handle values that SetWindowPos takes as insertAfter; they stand for
// places in the z-order and not for windows.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;

// Destroys the window only if this object is its permanent one, so a temporary or borrowed wrapper
// can go without closing anything. The derived part is already gone here, so messages sent during
// the destruction reach CWnd's own handlers and its empty PostNcDestroy, not an override that
// would delete the object again.
CWnd::~CWnd() {
  if (!m_hWnd || m_hWnd == kDesktop) return;
  bool mine = false;
  {
    // The lock ends with this block because DestroyWindow sends messages, and their dispatch takes
    // the same non-recursive mutex in FromHandlePermanent.
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(m_hWnd);
    mine = w && w->permanent == this;
  }
  // If the window could not be destroyed, the link is cut so the table does not keep a pointer to
  // a dead object.
  if (mine && !::DestroyWindow(m_hWnd)) Detach();
}

// [SECTION] binding

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (hWnd == kDesktop) {
    // One desktop object is shared by all callers and never freed.
    static CWnd* desktop = new CWnd(kDesktop);
    return desktop;
  }
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hWnd)) {
      if (w->permanent) return w->permanent;
      // The temporary object is made once and kept in the window's table entry, so repeated calls
      // give the same pointer and the caller does not own it. The factory runs with Lock() held
      // and must not call anything that takes that lock, such as FromHandle.
      if (!w->temporary) {
        auto it = TemporaryTypes().find(w->cls->name);
        w->temporary.reset(it != TemporaryTypes().end() ? it->second() : new CWnd);
        w->temporary->m_hWnd = hWnd;
      }
      return w->temporary.get();
    }
  }
  // Handles missing from this process's table are passed on after the lock has been released.
  return OtherProcessWnd(hWnd);
}

CWnd* CWnd::FindWindow(LPCTSTR className, LPCTSTR windowName) {
  return FromHandle(::FindWindow(className, windowName));
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  return w ? w->permanent : nullptr;
}

// Links object and window without touching the window procedure, so messages do not start to
// arrive; SubclassWindow adds that step. Fails for an unknown handle, a window that already has a
// permanent object, or an object that already has a window.
BOOL CWnd::Attach(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || w->permanent || m_hWnd) return FALSE;
  w->permanent = this;
  m_hWnd = hWnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  std::lock_guard<std::mutex> lock(Lock());
  // The entry is cleared only if it names this object, so detaching a temporary wrapper leaves the
  // permanent link intact. The window's procedure is not changed here; UnsubclassWindow does that
  // first.
  if (Window* w = Find(h); w && w->permanent == this) w->permanent = nullptr;
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  // The hook runs with the object attached but before messages are rerouted, and outside the lock
  // so that it may call window functions. Because it could destroy the window, the entry is looked
  // up again below.
  PreSubclassWindow();
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  WNDPROC old = w->proc;
  w->proc = CWndProc;
  m_pfnSuper = old == CWndProc ? nullptr : old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND item = parent ? ::GetDlgItem(parent->m_hWnd, (int)id) : nullptr;
  return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(m_hWnd);
    if (!w) return nullptr;
    // Puts back the procedure SubclassWindow saved. A null one means there was none besides
    // CWndProc, so the system default takes over.
    w->proc = m_pfnSuper ? m_pfnSuper : ::DefWindowProc;
    m_pfnSuper = nullptr;
  }
  // Called after the block has released the lock, since Detach takes it again.
  return Detach();
}

// [SECTION] creation

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
  // WS_CHILD is added whatever the caller passes, and for a child window the menu argument carries
  // the control id. The rectangle becomes a position and size: left 10, right 110 gives x 10 and
  // width 100.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, (HMENU)(UINT_PTR)id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, (HMENU)(UINT_PTR)id, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // An object holds one window at a time; it must be destroyed or detached before a new one is
  // created.
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hMenu = idOrMenu;
  cs.hwndParent = parent;
  cs.cy = height, cs.cx = width, cs.y = y, cs.x = x;
  cs.style = (LONG)style;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Overrides may change any field, which is why the creation call below reads everything back
  // from cs and not from the parameters.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // Set as late as possible, after PreCreateWindow, so that a window created by an override of it
  // does not pick up this object.
  t_creating = this;
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, (DWORD)cs.style, cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Clears the slot in case creation failed before anyone took the object; a stale pointer would
  // otherwise be bound to the next window made on this thread.
  t_creating = nullptr;
  return hwnd != nullptr;
}

// Supplies the class "AfxWnd" when none was named and registers it on first use. An override that
// does not call this version has to set lpszClass itself if the caller passed null.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    WNDCLASS wc{};
    if (!::GetClassInfo(nullptr, "AfxWnd", &wc)) {
      wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = ::DefWindowProc;
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.lpszClassName = "AfxWnd";
      ::RegisterClass(&wc);
    }
    cs.lpszClass = "AfxWnd";
  }
  return TRUE;
}

// Builds the class name from the arguments, so equal arguments share one class: style 8 with null
// cursor, brush and icon gives "Afx:8:0:0:0". The class is registered the first time its name
// appears.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::set<std::string>* names = new std::set<std::string>;
  char buf[96];
  snprintf(buf, sizeof buf, "Afx:%x:%lx:%lx:%lx", classStyle, (unsigned long)(uintptr_t)cursor,
           (unsigned long)(uintptr_t)background, (unsigned long)(uintptr_t)icon);
  std::string name;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Copied so that the class calls below can work without holding the lock.
    name = *names->insert(buf).first;
  }
  WNDCLASS wc{};
  if (!::GetClassInfo(nullptr, name.c_str(), &wc)) {
    wc.style = classStyle;
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name.c_str();
    ::RegisterClass(&wc);
  }
  std::lock_guard<std::mutex> lock(Lock());
  // Returns the text stored in the set, not the local copy. Set elements do not move and none is
  // erased, so the pointer stays valid for the rest of the process.
  return names->find(name)->c_str();
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

void CWnd::PreSubclassWindow() {}
BOOL CWnd::OnEvent(UINT, AFX_EVENT*, AFX_CMDHANDLERINFO*) { return FALSE; }
// Empty here, so objects on the stack or inside others survive their window. Classes whose objects
// own themselves, such as CView and CFrameWnd, override it with delete this.
void CWnd::PostNcDestroy() {}

// [SECTION] dispatch

const MSG* CWnd::GetCurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

// Repeats the message with the parameters it arrived with. A handler that changes its own
// arguments before calling the base version therefore does not change what the default handling
// sees. Outside a dispatch it returns 0.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

// Offers the message to the typed handlers first; FALSE from OnWndMsg sends it to the default
// handling. The base handlers call Default themselves, so handled messages still get the system's
// behaviour unless an override leaves it out.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(msg, wParam, lParam, &r)) r = DefWindowProc(msg, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A subclassed control continues in its previous procedure, which holds the control's real
  // behaviour.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

// Unpacks each message into the arguments of its handler. TRUE means handled, with the answer in
// *result; FALSE leaves *result unset and lets WindowProc run the default. Void handlers answer 0
// unless their case sets r.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  // Unpacked for every message but meaningful only where the handler takes a point. The words are
  // read as signed, so 0xFFF6 is -10, as happens on a monitor left of the primary one.
  CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  switch (msg) {
    case WM_COMMAND:
      if (!OnCommand(wParam, lParam)) return FALSE;
      break;
    case WM_NOTIFY:
      if (!OnNotify(wParam, lParam, &r)) return FALSE;
      break;
    case WM_NCCREATE:
      r = OnNcCreate((LPCREATESTRUCT)lParam);
      break;
    case WM_CREATE:
      r = OnCreate((LPCREATESTRUCT)lParam);
      break;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_NCDESTROY:
      OnNcDestroy();  // `this` may be gone now
      *result = 0;
      return TRUE;
    case WM_CLOSE:
      OnClose();
      break;
    case WM_SIZE:
      OnSize((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_MOVE:
      // Positions are signed, so 0xFFFB means -5 for a window beyond its parent's left edge. The
      // sizes in WM_SIZE stay unsigned.
      OnMove((SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam));
      break;
    case WM_MOVING:
      OnMoving((UINT)wParam, (LPRECT)lParam);
      r = TRUE;
      break;
    case WM_WINDOWPOSCHANGING:
      OnWindowPosChanging((WINDOWPOS*)lParam);
      break;
    case WM_WINDOWPOSCHANGED:
      OnWindowPosChanged((WINDOWPOS*)lParam);
      break;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo((MINMAXINFO*)lParam);
      break;
    case WM_SHOWWINDOW:
      OnShowWindow((BOOL)wParam, (UINT)lParam);
      break;
    case WM_ENABLE:
      OnEnable((BOOL)wParam);
      break;
    case WM_PAINT:
      OnPaint();
      break;
    case WM_ERASEBKGND: {
      // A wrapper for this message only: every paint brings a new DC handle.
      CDC dc;
      // The wrapper borrows the sender's DC and gives it up again before leaving scope, so its
      // destructor has no handle to act on.
      dc.Attach((HDC)wParam);
      r = OnEraseBkgnd(wParam ? &dc : nullptr);
      dc.Detach();
      break;
    }
    case WM_NCPAINT:
      OnNcPaint();
      break;
    case WM_NCHITTEST:
      r = OnNcHitTest(pt);
      break;
    case WM_QUERYDRAGICON:
      r = (LRESULT)OnQueryDragIcon();
      break;
    case WM_TIMER:
      OnTimer(wParam);
      break;
    case WM_SETFOCUS:
      // wParam can be null when no window had the focus; FromHandle then returns nullptr, so
      // handlers must accept that. The same holds for the other focus, activation and capture
      // cases.
      OnSetFocus(FromHandle((HWND)wParam));
      break;
    case WM_KILLFOCUS:
      OnKillFocus(FromHandle((HWND)wParam));
      break;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam), FromHandle((HWND)lParam), HIWORD(wParam));
      break;
    case WM_MOUSEACTIVATE:
      r = OnMouseActivate(FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_CAPTURECHANGED:
      OnCaptureChanged(FromHandle((HWND)lParam));
      break;
    case WM_SETCURSOR:
      r = OnSetCursor(FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_MOUSEMOVE:
      OnMouseMove((UINT)wParam, pt);
      break;
    case WM_LBUTTONDOWN:
      OnLButtonDown((UINT)wParam, pt);
      break;
    case WM_LBUTTONUP:
      OnLButtonUp((UINT)wParam, pt);
      break;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk((UINT)wParam, pt);
      break;
    case WM_RBUTTONDOWN:
      OnRButtonDown((UINT)wParam, pt);
      break;
    case WM_RBUTTONUP:
      OnRButtonUp((UINT)wParam, pt);
      break;
    case WM_RBUTTONDBLCLK:
      OnRButtonDblClk((UINT)wParam, pt);
      break;
    case WM_MBUTTONDOWN:
      OnMButtonDown((UINT)wParam, pt);
      break;
    case WM_MBUTTONUP:
      OnMButtonUp((UINT)wParam, pt);
      break;
    case WM_MOUSEWHEEL:
      // The wheel movement is signed: a high word of 0xFF88 is -120, one notch towards the user.
      // The point is in screen coordinates, unlike that of the button messages.
      r = OnMouseWheel(LOWORD(wParam), (short)HIWORD(wParam), pt);
      break;
    case WM_NCLBUTTONDOWN:
      OnNcLButtonDown((UINT)wParam, pt);
      break;
    case WM_KEYDOWN:
      // The low word is the repeat count and the high word the key flags. The previous-state bit,
      // bit 30 of lParam, therefore appears as 0x4000 in the handler's last argument.
      OnKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_KEYUP:
      OnKeyUp((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_CHAR:
      OnChar((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_SYSKEYDOWN:
      OnSysKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_SYSKEYUP:
      OnSysKeyUp((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_SYSCHAR:
      OnSysChar((UINT)wParam, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_GETDLGCODE:
      r = OnGetDlgCode();
      break;
    case WM_CONTEXTMENU:
      OnContextMenu(FromHandle((HWND)wParam), pt);
      break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // A null lParam means the window's own scroll bar moved, and the handler gets a null bar.
      CWnd* sender = lParam ? FromHandle((HWND)lParam) : nullptr;
      CScrollBar* bar = dynamic_cast<CScrollBar*>(sender);
      // A slider or spin is no scroll bar: a wrapper of its handle stands for it, as the
      // temporary object does on Windows (compare handles, not pointers).
      CScrollBar stand;
      if (sender && !bar) stand.m_hWnd = sender->m_hWnd, bar = &stand;
      if (msg == WM_HSCROLL)
        OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
      else
        OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
      // The handle was borrowed; clearing it makes the destructor return at its first check.
      stand.m_hWnd = nullptr;
      break;
    }
    case WM_SYSCOMMAND:
      OnSysCommand((UINT)wParam, lParam);
      break;
    case WM_DRAWITEM:
      OnDrawItem((int)wParam, (LPDRAWITEMSTRUCT)lParam);
      r = TRUE;
      break;
    case WM_MEASUREITEM:
      OnMeasureItem((int)wParam, (LPMEASUREITEMSTRUCT)lParam);
      r = TRUE;
      break;
    case WM_PARENTNOTIFY:
      OnParentNotify(LOWORD(wParam), lParam);
      break;
    case WM_SYSCOLORCHANGE:
      OnSysColorChange();
      break;
    case WM_SETTINGCHANGE:
      OnSettingChange((UINT)wParam, (LPCTSTR)lParam);
      break;
    case WM_STYLECHANGED:
      OnStyleChanged((int)wParam, (LPSTYLESTRUCT)lParam);
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // The control itself may choose the colours through OnChildNotify, with the brush returned
      // in r. If it declines, the default handling supplies them.
      if (!ReflectLastMsg((HWND)lParam, &r)) return FALSE;
      break;
    default:
      return FALSE;
  }
  *result = r;
  return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the permanent objects from the target window up through its parents until
// one takes it. The stop window is compared after its own turn, so it is included; if it is no
// ancestor, the walk goes to the top.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  if (!msg) return FALSE;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM lParam) {
  HWND control = (HWND)lParam;
  // Menu and accelerator commands carry no control handle, so they return FALSE here and go on to
  // the default handling.
  return control && ReflectLastMsg(control);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* hdr = (NMHDR*)lParam;
  return hdr && hdr->hwndFrom && ReflectLastMsg(hdr->hwndFrom, result);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// Sends the message being dispatched back to the control that caused it. It takes the message from
// the thread's stack, so it works only during a dispatch, and a control without a permanent object
// gets nothing.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* w = FromHandlePermanent(child);
  return w ? w->SendChildNotifyLastMsg(result) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* result) {
  const MSG* m = GetCurrentMessage();
  if (!m) return FALSE;
  LRESULT ignored = 0;
  // Gives OnChildNotify a valid place for its result even when the caller does not want one.
  return OnChildNotify(m->message, m->wParam, m->lParam, result ? result : &ignored);
}

// [SECTION] default handlers

BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return (BOOL)Default(); }
// An override that returns -1 makes the system abandon the creation of the window.
int CWnd::OnCreate(LPCREATESTRUCT) { return (int)Default(); }
void CWnd::OnDestroy() { Default(); }
// The order matters: Default still needs the handle, Detach then cuts the link, and PostNcDestroy
// comes last because it may delete the object. Nothing may use a member after it.
void CWnd::OnNcDestroy() {
  Default();
  Detach();
  PostNcDestroy();
}
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnMoving(UINT, LPRECT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return (BOOL)Default(); }
void CWnd::OnNcPaint() { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return (HCURSOR)Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return (int)Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return (BOOL)Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return (BOOL)Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return (UINT)Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // The scroll control gets the first chance to handle its own movement. The window's own bar has
  // no control, so it goes directly to Default.
  if (bar && ReflectLastMsg(bar->m_hWnd)) return;
  Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar && ReflectLastMsg(bar->m_hWnd)) return;
  Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  if (dis && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}
// The measured control has no handle in the record: it is the child with the record's id.
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) {
  // Menu items are left out because their record names no control. A missing child gives a null
  // handle, for which no permanent object is found.
  if (mis && mis->CtlType != ODT_MENU && ReflectLastMsg(::GetDlgItem(m_hWnd, (int)mis->CtlID))) return;
  Default();
}
void CWnd::OnParentNotify(UINT msg, LPARAM lParam) {
  // For these two events lParam is the child's handle. For mouse clicks it holds coordinates and
  // must not be used as a window.
  if ((msg == WM_CREATE || msg == WM_DESTROY) && ReflectLastMsg((HWND)lParam)) return;
  Default();
}
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnSettingChange(UINT, LPCTSTR) { Default(); }
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }

// [SECTION] messages

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT msg, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // The permanent test limits who receives the message, not how deep the walk goes. A child
    // without its own object is still entered through a temporary one, so permanent windows below
    // it are reached.
    if (!onlyPermanent || FromHandlePermanent(c)) ::SendMessage(c, msg, wParam, lParam);
    if (deep && ::GetWindow(c, GW_CHILD)) {
      CWnd* child = FromHandle(c);
      if (child) child->SendMessageToDescendants(msg, wParam, lParam, deep, onlyPermanent);
    }
  }
}

// [SECTION] relations

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* newParent) {
  return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr));
}
CWnd* CWnd::GetOwner() const {
  // The owner is stored as a handle so that it can be tested here: once the owner's window is
  // gone, the parent takes its place.
  return m_hWndOwner && ::IsWindow(m_hWndOwner) ? FromHandle(m_hWndOwner) : GetParent();
}
void CWnd::SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
CWnd* CWnd::GetTopLevelParent() const {
  HWND root = ::GetAncestor(m_hWnd, GA_ROOT);
  // A window that is itself top-level gets nullptr, not itself.
  return root == m_hWnd ? nullptr : FromHandle(root);
}
BOOL CWnd::IsChild(const CWnd* wnd) const { return wnd ? ::IsChild(m_hWnd, wnd->m_hWnd) : FALSE; }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return (int)::SetWindowLongPtr(m_hWnd, GWL_ID, id); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const {
  return FromHandle(::GetNextDlgTabItem(m_hWnd, ctl ? ctl->m_hWnd : nullptr, previous));
}
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
CWnd* CWnd::WindowFromPoint(POINT pt) { return FromHandle(::WindowFromPoint(pt)); }
CWnd* CWnd::ChildWindowFromPoint(POINT pt) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, pt)); }

// [SECTION] styles

DWORD CWnd::GetStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_STYLE); }
DWORD CWnd::GetExStyle() const { return (DWORD)::GetWindowLong(m_hWnd, GWL_EXSTYLE); }

namespace {
BOOL ModifyBits(HWND hWnd, int index, DWORD remove, DWORD add, UINT flags) {
  if (!::IsWindow(hWnd)) return FALSE;
  DWORD style = (DWORD)::GetWindowLong(hWnd, index);
  // Bits are removed before others are added, so a bit named in both ends up set: style 5, remove
  // 1, add 2 gives 6.
  DWORD next = (style & ~remove) | add;
  // FALSE also means nothing had to change; in that case the window is not repositioned either.
  if (style == next) return FALSE;
  ::SetWindowLong(hWnd, index, (LONG)next);
  // Flags such as SWP_FRAMECHANGED make the window apply the new style to its frame. The fixed
  // flags keep its place, size, order and activation.
  if (flags)
    ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD remove, DWORD add, UINT flags) {
  return ModifyBits(hWnd, GWL_STYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD remove, DWORD add, UINT flags) {
  return ModifyBits(hWnd, GWL_EXSTYLE, remove, add, flags);
}
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyle(m_hWnd, remove, add, flags);
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleEx(m_hWnd, remove, add, flags);
}

// [SECTION] geometry

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }
// A RECT has the memory layout of two consecutive points, so both corners are converted in one
// call.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, (LPPOINT)rect, 2); }
void CWnd::ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, (LPPOINT)rect, 2); }
void CWnd::MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, pts, count);
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
  ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, (LPPOINT)rect, 2);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (rect)
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null insertAfter equals HWND_TOP, so the window moves to the top of the order unless flags
  // contain SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

void CWnd::CenterWindow(CWnd* alternate) {
  CRect area;
  HWND parent = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : nullptr;
  HWND reference = alternate ? alternate->m_hWnd : (parent ? parent : ::GetWindow(m_hWnd, GW_OWNER));
  // A child is centred only in its own parent's client area. A top-level window uses the alternate
  // or its owner; whatever finds no usable reference goes to the middle of the work area.
  if (reference && (!(GetStyle() & WS_CHILD) || reference == parent)) {
    if (reference == parent) {
      ::GetClientRect(parent, &area);
      ::MapWindowPoints(parent, nullptr, (LPPOINT)&area, 2);
    } else {
      ::GetWindowRect(reference, &area);
    }
  } else {
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  }
  CRect me;
  GetWindowRect(&me);
  // All areas are in screen coordinates by now. An area starting at 100 and 200 wide puts a 300
  // wide window at 100 - 50 = 50, so a larger window sticks out on both sides.
  CPoint topLeft(area.left + (area.Width() - me.Width()) / 2, area.top + (area.Height() - me.Height()) / 2);
  // SetWindowPos expects a child's position relative to its parent's client area.
  if (parent) ::ScreenToClient(parent, &topLeft);
  ::SetWindowPos(m_hWnd, nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// [SECTION] text and font

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return (HICON)::SendMessage(m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)icon);
}
HICON CWnd::GetIcon(BOOL bigIcon) const {
  return (HICON)::SendMessage(m_hWnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0);
}
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const {
  return ::GetWindowText(m_hWnd, buffer, maxCount);
}
void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLength(m_hWnd);
  // One extra byte for the terminator. The string is then cut to the count actually copied, since
  // the reported length may be larger than the text.
  std::string buf((size_t)n + 1, '\0');
  int got = ::GetWindowText(m_hWnd, &buf[0], n + 1);
  text = CString(buf.data(), got);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, (WPARAM)(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
  HFONT f = (HFONT)::SendMessage(m_hWnd, WM_GETFONT, 0, 0);
  return f ? CFont::FromHandle(f) : nullptr;
}

// [SECTION] painting

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT update, CRgn* region, UINT flags) {
  return ::RedrawWindow(m_hWnd, update, region ? (HRGN)region->m_hObject : nullptr, flags);
}
void CWnd::SetRedraw(BOOL redraw) { ::SendMessage(m_hWnd, WM_SETREDRAW, redraw, 0); }
BOOL CWnd::LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
void CWnd::UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }
// The DC has to go back through ReleaseDC on the same window; the returned wrapper does not belong
// to the caller.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }
CDC* CWnd::BeginPaint(LPPAINTSTRUCT ps) { return CDC::FromHandle(::BeginPaint(m_hWnd, ps)); }
void CWnd::EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }

// [SECTION] timers

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
  return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// [SECTION] scroll bars

CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw) {
  if (!info) return FALSE;
  // A class that overrides GetScrollBarCtrl redirects the info, position, range and limit calls to
  // that control. ShowScrollBar and EnableScrollBar do not ask it and act on the window's own
  // bars.
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollInfo(info, redraw);
  ::SetScrollInfo(m_hWnd, bar, info, redraw);
  return TRUE;
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) {
  if (!info) return FALSE;
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollInfo(info, mask);
  // Overwrites the mask the caller put into the structure; the other input fields are passed as
  // they are.
  info->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, info);
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollPos(pos, redraw);
  return ::SetScrollPos(m_hWnd, bar, pos, redraw);
}

int CWnd::GetScrollPos(int bar) const {
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollPos();
  return ::GetScrollPos(m_hWnd, bar);
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->SetScrollRange(minPos, maxPos, redraw);
  ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
}

void CWnd::GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const {
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollRange(minPos, maxPos);
  ::GetScrollRange(m_hWnd, bar, minPos, maxPos);
}

void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, (int)bar, show); }
BOOL CWnd::EnableScrollBar(int bar, UINT arrows) { return ::EnableScrollBar(m_hWnd, (UINT)bar, arrows); }

void CWnd::EnableScrollBarCtrl(int bar, BOOL enable) {
  // Each direction may have its own control or none, so the two are handled separately.
  if (bar == SB_BOTH) {
    EnableScrollBarCtrl(SB_HORZ, enable);
    EnableScrollBarCtrl(SB_VERT, enable);
    return;
  }
  // A separate control is enabled or greyed, while the window's own bar is shown or hidden.
  if (CScrollBar* ctl = GetScrollBarCtrl(bar))
    ctl->EnableWindow(enable);
  else
    ::ShowScrollBar(m_hWnd, bar, enable);
}

int CWnd::GetScrollLimit(int bar) {
  if (CScrollBar* ctl = GetScrollBarCtrl(bar)) return ctl->GetScrollLimit();
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
  // The thumb stops where the last page is in view: maximum 100 with page 25 gives 76. A page of 0
  // or 1 leaves the maximum itself.
  return si.nMax - (si.nPage > 1 ? (int)si.nPage - 1 : 0);
}

// [SECTION] properties, caret, message box

BOOL CWnd::SetProp(LPCTSTR name, HANDLE data) { return ::SetProp(m_hWnd, name, data); }
HANDLE CWnd::GetProp(LPCTSTR name) const { return ::GetProp(m_hWnd, name); }
HANDLE CWnd::RemoveProp(LPCTSTR name) { return ::RemoveProp(m_hWnd, name); }
void CWnd::CreateSolidCaret(int width, int height) { ::CreateCaret(m_hWnd, nullptr, width, height); }
// CreateCaret takes the value 1 in place of a bitmap as a request for a gray caret.
void CWnd::CreateGrayCaret(int width, int height) { ::CreateCaret(m_hWnd, (HBITMAP)1, width, height); }
void CWnd::ShowCaret() { ::ShowCaret(m_hWnd); }
void CWnd::HideCaret() { ::HideCaret(m_hWnd); }
void CWnd::SetCaretPos(POINT pt) { ::SetCaretPos(pt.x, pt.y); }
CPoint CWnd::GetCaretPos() {
  CPoint pt;
  ::GetCaretPos(&pt);
  return pt;
}
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  // Without a caption the application's name becomes the title.
  return ::MessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}
