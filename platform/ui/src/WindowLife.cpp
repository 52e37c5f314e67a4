// Window classes, creation and destruction, relations, texts, fields and properties.
//
// [SECTION] classes
// [SECTION] creation
// [SECTION] relations
// [SECTION] fields
// [SECTION] text
// [SECTION] properties
#include "WindowTable.h"
#include "DesktopWindows.h"

#include <ui/CMenu.h>
#include <ui/CWnd.h>
#include <gdi/Surface.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace ui::detail;

namespace {

// Guarded by Lock(), since RegisterLocked counts it up. Atom 0 is kept for failure.
ATOM g_nextAtom = 0xC000;
// Atomic because KnowsClass reads it without holding Lock().
std::atomic<void (*)()> g_standardClasses{nullptr};

// Turns a name or an integer resource into one map key: MAKEINTRESOURCE(5) becomes "#5". Null
// gives an empty key, which RegisterLocked refuses. Window properties use the same keys.
std::string ClassKey(LPCTSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) {
    char buf[16];
    snprintf(buf, sizeof buf, "#%u", (unsigned)(ULONG_PTR)name);
    return buf;
  }
  return name;
}

// The caller holds Lock(). The pointer is good only until UnregisterClass erases the class, so
// callers look it up again after they have released the lock.
WindowClass* LookupClass(LPCTSTR name) {
  if (name && IS_INTRESOURCE(name)) {
    ATOM atom = (ATOM)(ULONG_PTR)name;
    for (auto& kv : Classes())
      if (kv.second->atom == atom) return kv.second.get();
    return nullptr;
  }
  return FindClass(ClassKey(name));
}

// The caller holds Lock(). Returns 0 for a missing or empty name and for one already registered,
// so an existing class is not replaced.
ATOM RegisterLocked(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  std::string name = ClassKey(wc->lpszClassName);
  if (name.empty() || FindClass(name)) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->name = name;
  cls->atom = g_nextAtom++;
  cls->wc = *wc;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
  cls->extra.assign(wc->cbClsExtra > 0 ? (size_t)wc->cbClsExtra : 0, 0);
  WindowClass* raw = cls.get();
  Classes()[name] = std::move(cls);
  // The copied WNDCLASS still points at the caller's strings, which may not outlive this call. It
  // is redirected to the strings of the record, whose heap address does not change when its
  // unique_ptr moves into the map.
  raw->wc.lpszClassName = raw->name.c_str();
  if (!raw->menuName.empty()) raw->wc.lpszMenuName = raw->menuName.c_str();
  return raw->atom;
}

HWND NormalizeParent(HWND parent) { return parent == kDesktop ? nullptr : parent; }

// The caller holds Lock() and has set parent and exStyle, which choose the list and the place.
// With topmost T1, T2 and a normal N1 in the list, a new normal window goes between T2 and N1 and
// a new topmost one before T1.
void InsertInSiblings(Window& w) {
  SiblingOrder& list = SiblingList(w);
  if (w.parent) {
    PlaceInSiblings(w, list.end());  // child windows start at the bottom: tab order is creation order
    UnsettleLocked(w);
    if (Window* p = Find(w.parent)) UnsettleLocked(*p);
    return;
  }
  // Top-level windows start on top, below the topmost ones unless topmost themselves.
  auto it = list.begin();
  if (!(w.exStyle & WS_EX_TOPMOST)) {
    while (it != list.end()) {
      Window* o = Find(*it);
      if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
      ++it;
    }
  }
  PlaceInSiblings(w, it);
}

// Keeps the rule that top-level windows own a surface and child windows have none. SetParent
// relies on it: a window that becomes a child drops its surface, and one that becomes top-level
// gains one. Negative sizes are clamped to 0.
void SetSurfaceSizeLocked(Window& w) {
  if (w.parent) {
    w.surface.reset();
    return;
  }
  int cx = std::max<int>(0, w.rect.Width()), cy = std::max<int>(0, w.rect.Height());
  if (!w.surface)
    w.surface = std::make_unique<gdi::Surface>(cx, cy);
  else if (w.surface->Width() != cx || w.surface->Height() != cy)
    w.surface->Resize(cx, cy);
}

// Sends WM_NCDESTROY children first and frees each record afterwards.
void FinalDestroy(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    // Copied because the recursion runs without the lock and changes the real list as it goes.
    children.assign(w->children.begin(), w->children.end());
  }
  for (HWND c : children) FinalDestroy(c);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  // Declared outside the locked block so that the CWnd is deleted after Lock() is released; its
  // destructor may call functions that take the lock.
  std::unique_ptr<CWnd> temporary;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Looked up again because the WM_NCDESTROY handler may have removed the record.
    Window* w = Find(hwnd);
    if (!w) return;
    // The object may have been attached to another window by now; then its handle must stay.
    if (w->permanent && w->permanent->m_hWnd == hwnd) w->permanent->m_hWnd = nullptr;
    temporary = std::move(w->temporary);
    if (temporary) temporary->m_hWnd = nullptr;
    TakeFromSiblings(*w);
    KillWindowTimersLocked(hwnd);
    // The record is gone after this, so w must not be used any more.
    EraseWindow(hwnd);
  }
  DesktopForget(hwnd);
}

// WM_DESTROY goes to the parent before its children, the reverse of WM_NCDESTROY in FinalDestroy.
// The children are read after the parent's handler has run, so those it destroyed itself are not
// visited.
void SendDestroy(HWND hwnd) {
  CallProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return;
    children.assign(w->children.begin(), w->children.end());
  }
  for (HWND c : children) SendDestroy(c);
}

}  // namespace

namespace ui {
namespace detail {

void EnsureSystemClasses();  // defined with the scroll bar control

}  // namespace detail
}  // namespace ui

// [SECTION] classes

void ui::SetStandardClassRegistrar(void (*registerClasses)()) { g_standardClasses = registerClasses; }

namespace {
// Registers the standard classes when `className` is unknown; true when it is known afterwards.
bool KnowsClass(LPCTSTR className) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (LookupClass(className)) return true;
  }
  // Runs without Lock(), because RegisterClass takes it. The class is then looked up once more, as
  // the registrar may not know it either.
  void (*registerClasses)() = g_standardClasses;
  if (!registerClasses) return false;
  registerClasses();
  std::lock_guard<std::mutex> lock(Lock());
  return LookupClass(className) != nullptr;
}
}  // namespace

ATOM RegisterClass(const WNDCLASS* wc) {
  EnsureSystemClasses();
  std::lock_guard<std::mutex> lock(Lock());
  return RegisterLocked(wc);
}

namespace ui {
namespace detail {
// For callers that already hold Lock(), which RegisterClass would try to take a second time.
ATOM RegisterClassLocked(const WNDCLASS* wc) { return RegisterLocked(wc); }
}  // namespace detail
}  // namespace ui

BOOL UnregisterClass(LPCTSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(Lock());
  WindowClass* cls = LookupClass(className);
  if (!cls) return FALSE;
  // No use count is kept, so the window trees are searched. Erasing a class in use would leave
  // Window::cls dangling.
  for (HWND h : TopLevels()) {
    std::vector<HWND> tree;
    CollectTree(h, tree);
    for (HWND t : tree)
      if (Find(t)->cls == cls) return FALSE;  // still in use
  }
  Classes().erase(cls->name);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR className, LPWNDCLASS wc) {
  EnsureSystemClasses();
  if (!KnowsClass(className)) return FALSE;
  std::lock_guard<std::mutex> lock(Lock());
  // KnowsClass released the lock, so its result may be out of date and the class is looked up
  // afresh.
  WindowClass* cls = LookupClass(className);
  if (!cls) return FALSE;
  if (wc) *wc = cls->wc;
  return TRUE;
}

int GetClassName(HWND hWnd, LPTSTR buffer, int maxCount) {
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!buffer || maxCount <= 0) return 0;
  DesktopEntry e;
  if (!w && hWnd != kDesktop) {
    // Released before the lookup of a foreign window. From here on w is null, so the name below
    // comes from e and no record is read without the lock.
    lock.unlock();
    if (!LookupRemote(hWnd, e)) return 0;
  }
  std::string name = hWnd == kDesktop ? "#32769" : w ? w->cls->name : e.cls;
  // One character is kept for the terminator: with maxCount 5, "Button" becomes "Butt" and the
  // result is 4.
  int n = std::min<int>((int)name.size(), maxCount - 1);
  memcpy(buffer, name.data(), (size_t)n);
  buffer[n] = 0;
  return n;
}

// The named negative indexes pick fields of the WNDCLASS; an index from 0 up is a byte offset into
// the extra class bytes.
ULONG_PTR GetClassLongPtr(HWND hWnd, int index) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return 0;
  const WNDCLASS& wc = w->cls->wc;
  switch (index) {
    case GCL_HCURSOR:
      return (ULONG_PTR)wc.hCursor;
    case GCL_HBRBACKGROUND:
      return (ULONG_PTR)wc.hbrBackground;
    case GCL_HICON:
      return (ULONG_PTR)wc.hIcon;
    case GCL_STYLE:
      return wc.style;
    case GCL_WNDPROC:
      return (ULONG_PTR)wc.lpfnWndProc;
    case GCL_CBWNDEXTRA:
      return (ULONG_PTR)wc.cbWndExtra;
    case GCL_CBCLSEXTRA:
      return (ULONG_PTR)wc.cbClsExtra;
  }
  // The whole LONG must fit: with 8 extra bytes and a 4-byte LONG, offsets 0 to 4 pass. memcpy is
  // used because the offset need not be aligned.
  if (index >= 0 && (size_t)index + sizeof(LONG) <= w->cls->extra.size()) {
    LONG v;
    memcpy(&v, &w->cls->extra[(size_t)index], sizeof v);
    return (ULONG_PTR)(LONG_PTR)v;
  }
  return 0;
}

// Changes the record shared by the windows of the class and returns the old value. A new
// GCL_WNDPROC affects only windows created later, since CreateWindowEx copies the procedure into
// each window.
ULONG_PTR SetClassLongPtr(HWND hWnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return 0;
  WNDCLASS& wc = w->cls->wc;
  ULONG_PTR old = 0;
  switch (index) {
    case GCL_HCURSOR:
      old = (ULONG_PTR)wc.hCursor;
      wc.hCursor = (HCURSOR)value;
      return old;
    case GCL_HBRBACKGROUND:
      old = (ULONG_PTR)wc.hbrBackground;
      wc.hbrBackground = (HBRUSH)value;
      return old;
    case GCL_HICON:
      old = (ULONG_PTR)wc.hIcon;
      wc.hIcon = (HICON)value;
      return old;
    case GCL_STYLE:
      old = wc.style;
      wc.style = (UINT)value;
      return old;
    case GCL_WNDPROC:
      old = (ULONG_PTR)wc.lpfnWndProc;
      wc.lpfnWndProc = (WNDPROC)value;
      return old;
  }
  if (index >= 0 && (size_t)index + sizeof(LONG) <= w->cls->extra.size()) {
    LONG v = (LONG)value, o;
    memcpy(&o, &w->cls->extra[(size_t)index], sizeof o);
    memcpy(&w->cls->extra[(size_t)index], &v, sizeof v);
    return (ULONG_PTR)(LONG_PTR)o;
  }
  return 0;
}

// These forms cut the value to 32 bits, so pointers and handles need the Ptr forms where they are
// wider.
DWORD GetClassLong(HWND hWnd, int index) { return (DWORD)GetClassLongPtr(hWnd, index); }
DWORD SetClassLong(HWND hWnd, int index, LONG value) { return (DWORD)SetClassLongPtr(hWnd, index, value); }

// [SECTION] creation

HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU hMenu, HINSTANCE hInstance, LPVOID param) {
  EnsureSystemClasses();
  if (!KnowsClass(className)) return nullptr;
  // The desktop as parent means no parent, so a WS_CHILD window asked for there is refused below.
  parent = NormalizeParent(parent);
  HWND hwnd = nullptr;
  CWnd* hook = nullptr;
  bool visible = (style & WS_VISIBLE) != 0;
  CREATESTRUCT cs{};
  std::string name = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
  {
    std::lock_guard<std::mutex> lock(Lock());
    WindowClass* cls = LookupClass(className);
    if (!cls) return nullptr;
    Window* parentWnd = parent ? FindLive(parent) : nullptr;
    if (parent && !parentWnd) return nullptr;
    if ((style & WS_CHILD) && !parentWnd) return nullptr;
    bool child = (style & WS_CHILD) != 0;
    // CW_USEDEFAULT in x replaces y as well, and in width it replaces height. A top-level window
    // then gets 800 x 600 at (100, 100), a child an empty rectangle at the origin.
    if (x == CW_USEDEFAULT) x = child ? 0 : 100, y = child ? 0 : 100;
    if (width == CW_USEDEFAULT) width = child ? 0 : 800, height = child ? 0 : 600;
    Window& w = NewWindow();
    hwnd = w.hwnd;
    w.queue = &CurrentQueue();
    w.cls = cls;
    w.proc = cls->wc.lpfnWndProc;
    w.instance = hInstance;
    if (child) {
      w.parent = parent;
      w.id = (UINT_PTR)hMenu;
    } else {
      // An owner has to be a top-level window, so a control passed as parent is replaced by the
      // window that contains it.
      w.owner = TopLevelOf(parentWnd) ? TopLevelOf(parentWnd)->hwnd : nullptr;
      w.id = (UINT_PTR)hMenu;
    }
    w.style = style & ~WS_VISIBLE;  // shown at the end, as Windows does
    w.exStyle = exStyle;
    w.rect = CRect(x, y, x + width, y + height);
    // A first estimate, so that handlers find a usable client area before WM_NCCALCSIZE settles
    // it.
    w.clientInWindow = ClientFromWindow(w.rect, w.style, w.exStyle);
    w.extra.assign(cls->wc.cbWndExtra > 0 ? (size_t)cls->wc.cbWndExtra : 0, 0);
    InsertInSiblings(w);
    SetSurfaceSizeLocked(w);
    // The waiting CWnd is attached before the first message is sent, so it takes part in the
    // creation messages too.
    hook = TakeCreatingWnd();
    if (hook) AttachWnd(w, hook);
    cs.lpCreateParams = param;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = parent;
    cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
    cs.style = (LONG)style;
    cs.lpszName = windowName;
    cs.lpszClass = cls->name.c_str();
    cs.dwExStyle = exStyle;
  }
  // Called without the lock, since the hook may itself call window functions. The same holds for
  // the messages below, which is why the window is looked up again after them.
  if (hook) CallPreSubclass(hook);

  if (!(style & WS_CHILD) || (style & WS_THICKFRAME)) {
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    CallProc(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  }
  // A refusal here ends the window with WM_NCDESTROY alone; it has not seen WM_CREATE and gets no
  // WM_DESTROY.
  if (!CallProc(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
    FinalDestroy(hwnd);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hwnd)) {
      w->created = true;
      // A text that the WM_NCCREATE handler has already set is kept.
      if (w->text.empty()) w->text = name;
    }
  }
  NCCALCSIZE_PARAMS ncp{};
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    ncp.rgrc[0] = w->rect;
  }
  CallProc(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&ncp.rgrc[0]);
  CRect client;
  CPoint clientPos;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    CRect c(ncp.rgrc[0]);
    // The handler shrinks the window rectangle in place, and the result is made relative to the
    // window. Window (100, 100, 900, 700) with answer (104, 127, 896, 696) gives client (4, 27,
    // 796, 596), so WM_SIZE reports 792 x 569 and WM_MOVE (104, 127).
    c.OffsetRect(-w->rect.left, -w->rect.top);
    // A window smaller than its frame can yield an inverted rectangle; it is made empty so that
    // the sizes are not negative.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    w->clientInWindow = c;
    UnsettleLocked(*w);
    client = c;
    clientPos = CPoint(w->rect.left + c.left, w->rect.top + c.top);
  }
  // By now the window may have children and resources, so a failure takes the full DestroyWindow
  // route, WM_DESTROY included.
  if (CallProc(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window even though it reported success.
  if (!IsWindow(hwnd)) return nullptr;
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(clientPos.x, clientPos.y));
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && parent) {
    // Read from the window rather than from hMenu, so an id changed by a handler is the one
    // reported.
    int id = GetDlgCtrlID(hwnd);
    SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, id), (LPARAM)hwnd);
  }
  if (!IsWindow(hwnd)) return nullptr;
  // Shown last, so that the window is created and sized before it first becomes visible.
  if (visible) ShowWindow(hwnd, SW_SHOW);
  if (!(style & WS_CHILD)) DesktopSync(hwnd, false);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU hMenu, HINSTANCE hInstance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, hMenu, hInstance,
                        param);
}

// Takes a window down in a fixed order: owned windows, notice to the parent, hiding, release of
// capture and focus, WM_DESTROY from the top down, then WM_NCDESTROY and removal from the bottom
// up. Handlers run between the steps without the lock, so state is fetched again for each. Returns
// FALSE for an unknown window, the desktop or a window of another thread.
BOOL DestroyWindow(HWND hWnd) {
  std::vector<HWND> owned;
  HWND parent = nullptr;
  UINT id = 0;
  bool notifyParent = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindLive(hWnd);
    if (!w || hWnd == kDesktop) return FALSE;
    if (w->queue != &CurrentQueue()) return FALSE;  // only the owning thread destroys a window
    // Set before a message goes out, so that code run by the handlers can see the window is on its
    // way out.
    w->destroying = true;
    for (HWND t : TopLevels())
      if (Window* o = Find(t); o && o->owner == hWnd && !o->destroying) owned.push_back(t);
    parent = w->parent;
    id = (UINT)w->id;
    notifyParent = (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (notifyParent && parent) SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), (LPARAM)hWnd);
  if (IsWindowVisible(hWnd) || (GetWindowLong(hWnd, GWL_STYLE) & WS_VISIBLE))
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Collected only now, because the handlers run so far may have added or removed children.
    std::vector<HWND> tree;
    CollectTree(hWnd, tree);
    for (HWND t : tree)
      if (Window* w = Find(t)) w->destroying = true;
  }
  // Capture and focus are given up before WM_DESTROY, while the handles are still valid for the
  // messages this causes.
  if (GetCapture() && (GetCapture() == hWnd || IsChild(hWnd, GetCapture()))) ReleaseCapture();
  if (GetFocus() && (GetFocus() == hWnd || IsChild(hWnd, GetFocus()))) {
    // A focused window that disappears hands the focus to its parent.
    SetFocus(parent && IsWindow(parent) ? parent : nullptr);
  }
  SendDestroy(hWnd);
  HMENU systemMenu = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    // Fetched before FinalDestroy erases the record. The menu itself is destroyed last, when no
    // window refers to it through that record.
    if (Window* w = Find(hWnd)) systemMenu = w->systemMenu;
    std::vector<HWND> tree;
    CollectTree(hWnd, tree);
    ForgetWindowsLocked(tree);
  }
  FinalDestroy(hWnd);
  if (systemMenu) DestroyMenu(systemMenu);
  return TRUE;
}

// A window being destroyed still counts until FinalDestroy erases its record, so its handlers can
// go on using the handle.
BOOL IsWindow(HWND hWnd) {
  if (hWnd == kDesktop) return TRUE;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Find(hWnd)) return TRUE;
  }
  DesktopEntry e;
  return LookupRemote(hWnd, e) ? TRUE : FALSE;
}

// [SECTION] relations

HWND GetParent(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // An owned window without WS_POPUP gets null here; GetWindow with GW_OWNER still finds its
  // owner.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hWnd, HWND newParent) {
  newParent = NormalizeParent(newParent);
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindLive(hWnd);
    if (!w || hWnd == kDesktop) return nullptr;
    if (newParent) {
      Window* np = FindLive(newParent);
      if (!np) return nullptr;
      // The walk begins at the new parent itself, so a window cannot become its own parent either.
      for (Window* p = np; p; p = p->parent ? Find(p->parent) : nullptr)
        if (p == w) return nullptr;  // no cycles
    }
    // A top-level window reports the desktop as its old parent, so that null is left to mean
    // failure.
    old = w->parent ? w->parent : kDesktop;
    if (w->parent != newParent) {
      // The area being left is invalidated while the window still belongs to the old parent; the
      // call at the end covers its new place.
      if (w->parent) InvalidateWholeLocked(*w, true);
      // Must come before parent changes, because the parent decides which sibling list SiblingList
      // returns. The window then enters its new list at the front, which is the top.
      TakeFromSiblings(*w);
      w->parent = newParent;
      PlaceInSiblings(*w, SiblingList(*w).begin());
      UnsettleLocked(*w);
      if (Window* np = newParent ? Find(newParent) : nullptr) UnsettleLocked(*np);
      SetSurfaceSizeLocked(*w);
      InvalidateWholeLocked(*w, true);
    }
  }
  return old;
}

HWND GetAncestor(HWND hWnd, UINT flags) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w || hWnd == kDesktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // Unlike GetParent, this gives the desktop for a top-level window and does not look at its
      // owner.
      return w->parent ? w->parent : kDesktop;
    case GA_ROOT:
      return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
      // Climbs from owner to owner and stops at a window whose owner is unset or no longer exists.
      Window* r = TopLevelOf(w);
      while (r->owner && Find(r->owner)) r = TopLevelOf(Find(r->owner));
      return r->hwnd;
    }
  }
  return nullptr;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetWindow(HWND hWnd, UINT cmd) {
  std::unique_lock<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  // The desktop's children are the top-level windows of every process.
  if (hWnd == kDesktop || !w || (!w->parent && cmd != GW_CHILD && cmd != GW_OWNER)) {
    // Noted before the unlock, since w must not be followed once the lock is gone.
    bool top = hWnd == kDesktop || w;
    lock.unlock();
    DesktopEntry e;
    if (!top && !LookupRemote(hWnd, e)) return nullptr;
    if (!top && cmd == GW_OWNER) return (HWND)(uintptr_t)e.owner;
    if (!top && cmd == GW_CHILD) return nullptr;
    return DesktopNeighbour(hWnd, cmd);
  }
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  // A window outside its sibling list has no valid place iterator to step from.
  if (!w->listed) return nullptr;
  const SiblingOrder& list = SiblingList(*w);
  // The stored iterator leads to the neighbours without a search through the list.
  const auto it = w->place;
  switch (cmd) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      return std::next(it) == list.end() ? nullptr : *std::next(it);
    case GW_HWNDPREV:
      return it == list.begin() ? nullptr : *std::prev(it);
  }
  return nullptr;
}

HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : kDesktop, GW_CHILD); }

// Follows parents, not owners, so an owned popup is no child. A window is not its own child
// either.
BOOL IsChild(HWND parent, HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* p = Find(parent)) {
      // Looks at direct children only; when ids repeat, the one nearest the top wins.
      for (HWND c : p->children)
        if (Window* w = Find(c); w && (int)w->id == id) return c;
      return nullptr;
    }
  }
  // A window of another process: the children it shared, by their control id.
  DesktopEntry e;
  if (!LookupRemote(parent, e)) return nullptr;
  for (const DesktopEntry& c : RemoteChildEntries(e.hwnd))
    if (c.id == id) return (HWND)(uintptr_t)c.hwnd;
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  // A top-level window keeps its menu handle in id, so 0 is returned instead of a meaningless
  // number.
  return (w && w->parent) ? (int)w->id : 0;
}

namespace {
bool IsTabCandidate(const Window& w, bool group) {
  // For a group search want is 0, the style test then holds for any style, and being visible and
  // enabled is enough.
  DWORD want = group ? 0 : WS_TABSTOP;
  return IsVisibleLocked(w) && !(w.style & WS_DISABLED) && (w.style & want) == want;
}

HWND NextItem(HWND dlg, HWND ctl, BOOL previous, bool group) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* d = Find(dlg);
  if (!d) return nullptr;
  std::vector<HWND> items;
  // ctl stays in the list even when hidden or disabled, because the search needs its position to
  // start from.
  for (HWND c : d->children)
    if (Window* w = Find(c); w && (IsTabCandidate(*w, group) || c == ctl)) items.push_back(c);
  if (items.empty()) return nullptr;
  auto it = std::find(items.begin(), items.end(), ctl);
  int n = (int)items.size();
  // If ctl is not a child of dlg, the start is chosen so that the first step lands on the first
  // item, or on the last one when going back.
  int start = it == items.end() ? (previous ? 0 : n - 1) : (int)(it - items.begin());
  // Going up to n ends on ctl itself, so a lone tab stop is returned again rather than null.
  for (int step = 1; step <= n; ++step) {
    // The second remainder is needed because C++ keeps the sign: going back from 0 among 4 items
    // gives -1, then 3.
    int i = ((start + (previous ? -step : step)) % n + n) % n;
    Window* w = Find(items[(size_t)i]);
    if (w && IsTabCandidate(*w, group)) return items[(size_t)i];
  }
  return nullptr;
}
}  // namespace

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) { return NextItem(dlg, ctl, previous, false); }
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) { return NextItem(dlg, ctl, previous, true); }

// [SECTION] fields

LONG_PTR GetWindowLongPtr(HWND hWnd, int index) {
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE:
      return (LONG_PTR)(LONG)w->exStyle;
    case GWL_ID:
      return (LONG_PTR)w->id;
    case GWL_WNDPROC:
      return (LONG_PTR)w->proc;
    case GWL_USERDATA:
      return w->userData;
    case GWL_HWNDPARENT:
      // A child reports its parent, a top-level window its owner.
      return (LONG_PTR)(w->parent ? w->parent : w->owner);
    case GWL_HINSTANCE:
      return (LONG_PTR)w->instance;
  }
  if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    memcpy(&v, &w->extra[(size_t)index], sizeof v);
    return v;
  }
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND hWnd, int index, LONG_PTR value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      std::lock_guard<std::mutex> lock(Lock());
      Window* w = Find(hWnd);
      if (!w) return 0;
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = (DWORD)value;
    // Sent without the lock. The handler may edit ss.styleNew, and the edited value is the one
    // stored below.
    CallProc(hWnd, WM_STYLECHANGING, (WPARAM)index, (LPARAM)&ss);
    {
      std::lock_guard<std::mutex> lock(Lock());
      // The handler may have destroyed the window, so the earlier pointer is not reused.
      Window* w = Find(hWnd);
      if (!w) return 0;
      (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
    }
    CallProc(hWnd, WM_STYLECHANGED, (WPARAM)index, (LPARAM)&ss);
    return (LONG_PTR)(LONG)ss.styleOld;
  }
  std::lock_guard<std::mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_ID:
      old = (LONG_PTR)w->id;
      w->id = (UINT_PTR)value;
      return old;
    case GWL_WNDPROC:
      old = (LONG_PTR)w->proc;
      // Replaces the procedure of this window alone. A caller that subclasses keeps the returned
      // one and passes messages on to it through CallWindowProc.
      w->proc = (WNDPROC)value;
      return old;
    case GWL_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWL_HWNDPARENT:
      old = (LONG_PTR)w->owner;
      // A child window's owner is left alone; SetParent is the call that moves a child.
      if (!w->parent) w->owner = (HWND)value;
      return old;
    case GWL_HINSTANCE:
      old = (LONG_PTR)w->instance;
      w->instance = (HINSTANCE)value;
      return old;
  }
  // An offset at which a whole LONG_PTR does not fit changes nothing and returns 0.
  if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
    memcpy(&old, &w->extra[(size_t)index], sizeof old);
    memcpy(&w->extra[(size_t)index], &value, sizeof value);
  }
  return old;
}

LONG GetWindowLong(HWND hWnd, int index) { return (LONG)GetWindowLongPtr(hWnd, index); }
LONG SetWindowLong(HWND hWnd, int index, LONG value) { return (LONG)SetWindowLongPtr(hWnd, index, value); }

LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hWnd, msg, wParam, lParam) : 0;
}

// [SECTION] text

namespace {
bool IsLocal(HWND hWnd) {
  std::lock_guard<std::mutex> lock(Lock());
  return hWnd == kDesktop || Find(hWnd);
}
}  // namespace

BOOL SetWindowText(HWND hWnd, LPCTSTR text) {
  // The text pointer has no meaning in another process, so foreign windows are refused.
  if (!IsLocal(hWnd)) return FALSE;
  BOOL ok = (BOOL)SendMessage(hWnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
  DesktopSync(hWnd, false);
  return ok;
}

// A window of another process answers with the title its entry lists.
int GetWindowText(HWND hWnd, LPTSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // Leaves a valid empty string in the buffer even if the lookup below fails.
  buffer[0] = 0;
  if (IsLocal(hWnd)) return (int)SendMessage(hWnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)buffer);
  DesktopEntry e;
  if (!LookupRemote(hWnd, e)) return 0;
  int n = std::min<int>((int)e.title.size(), maxCount - 1);
  memcpy(buffer, e.title.data(), (size_t)n);
  buffer[n] = 0;
  return n;
}

int GetWindowTextLength(HWND hWnd) {
  // The length leaves out the terminator, so a caller needs a buffer one larger for GetWindowText.
  if (IsLocal(hWnd)) return (int)SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0);
  DesktopEntry e;
  return LookupRemote(hWnd, e) ? (int)e.title.size() : 0;
}

// [SECTION] properties

BOOL SetProp(HWND hWnd, LPCTSTR name, HANDLE data) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w || !name) return FALSE;
    // Overwrites an earlier value under the same key. The handle is stored as given and its owner
    // remains responsible for it.
    w->props[ClassKey(name)] = data;
  }
  // Called after the lock is released, as RemoveProp does.
  DesktopSync(hWnd, false);
  return TRUE;
}

// Properties of a window of another process are read from its entry (values as numbers).
HANDLE GetProp(HWND hWnd, LPCTSTR name) {
  if (!name) return nullptr;
  {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hWnd)) {
      auto it = w->props.find(ClassKey(name));
      return it == w->props.end() ? nullptr : it->second;
    }
  }
  DesktopEntry e;
  if (!LookupRemote(hWnd, e)) return nullptr;
  std::string key = ClassKey(name);
  // Two names are equal without regard to case when neither sorts before the other.
  for (const auto& p : e.props)
    if (!NoCaseLess()(p.first, key) && !NoCaseLess()(key, p.first)) return (HANDLE)(uintptr_t)p.second;
  return nullptr;
}

// Hands the stored value back and frees nothing. Null can mean that the property was missing or
// that null was stored.
HANDLE RemoveProp(HWND hWnd, LPCTSTR name) {
  HANDLE h;
  {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(ClassKey(name));
    if (it == w->props.end()) return nullptr;
    h = it->second;
    w->props.erase(it);
  }
  DesktopSync(hWnd, false);
  return h;
}

// Window texts are byte strings throughout this layer, so the answer does not depend on the
// window.
BOOL IsWindowUnicode(HWND) { return FALSE; }
