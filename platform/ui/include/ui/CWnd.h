// CWnd: a C++ object bound to a window handle. Messages reach the object through WindowProc,
// which calls OnWndMsg; OnWndMsg calls the virtual handler of each standard message (OnSize,
// OnPaint, ...), and every handler of this class does the default processing (Default()), so a
// subclass overrides the handlers it needs and calls the base for the default. Custom messages
// are handled by overriding WindowProc and passing the rest to CWnd::WindowProc.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/WindowApi.h>

class CDC;
class CFile;
struct IUnknown;
struct AFX_EVENT;
struct AFX_CMDHANDLERINFO;
class CFont;
class CRgn;
class CMenu;
class CScrollBar;

namespace ui {
namespace detail {
struct WndAccess;
}
}  // namespace ui

class CWnd {
 public:
  CWnd();
  // Destroys the window when the object still has one.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  // Callers check the pointer first: calling through NULL is undefined here as anywhere.
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The object attached to a window; for a window without one, a temporary object that lives
  // until the window is destroyed (for a window of another process, as long as this process).
  // NULL for NULL or an unknown handle.
  static CWnd* FromHandle(HWND hWnd);
  // The attached object only (NULL when the window has none).
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWnd);
  HWND Detach();
  // Attaches to an existing window and routes its messages through this object; the previous
  // window procedure becomes the default processing.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // ---- creation ----
  // A child window (WS_CHILD is added); className NULL: the framework's default class "AfxWnd".
  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id, void* context = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // ---- messages ----
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Sends to every child (and their children when deep); onlyPermanent skips windows without a CWnd.
  void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                BOOL onlyPermanent = FALSE);
  // Message filter called by the message loop before dispatching; TRUE means handled.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Calls PreTranslateMessage of the message's window and its parents up to stop; TRUE if one
  // of them handled it.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  // The message being handled by this thread's innermost WindowProc.
  static const MSG* GetCurrentMessage();

  // ---- relations ----
  CWnd* GetParent() const;
  CWnd* SetParent(CWnd* newParent);
  CWnd* GetOwner() const;  // the owner, else the parent
  void SetOwner(CWnd* owner);
  CWnd* GetTopLevelParent() const;
  BOOL IsChild(const CWnd* wnd) const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);
  CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const;
  CWnd* GetWindow(UINT cmd) const;
  static CWnd* GetFocus();
  CWnd* SetFocus();
  static CWnd* GetCapture();
  CWnd* SetCapture();
  static CWnd* GetActiveWindow();
  CWnd* SetActiveWindow();
  static CWnd* GetDesktopWindow();
  // ::FindWindow as an object (of this or another process; see FromHandle).
  static CWnd* FindWindow(LPCTSTR className, LPCTSTR windowName);
  static CWnd* WindowFromPoint(POINT pt);
  CWnd* ChildWindowFromPoint(POINT pt) const;

  // ---- styles ----
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // Removes then adds style bits; with flags != 0 also SetWindowPos(flags | SWP_NOSIZE |
  // SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE). FALSE when nothing changed.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  static BOOL ModifyStyle(HWND hWnd, DWORD remove, DWORD add, UINT flags);
  static BOOL ModifyStyleEx(HWND hWnd, DWORD remove, DWORD add, UINT flags);

  // ---- geometry ----
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT pt) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT pt) const;
  void ScreenToClient(LPRECT rect) const;
  void MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const;
  void MapWindowPoints(CWnd* to, LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  void BringWindowToTop();
  // Centres on the alternate window, else the owner or parent, else the work area.
  void CenterWindow(CWnd* alternate = nullptr);
  // Places for SetWindowPos.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // ---- text and font ----
  void SetWindowText(LPCTSTR text);
  int GetWindowText(LPTSTR buffer, int maxCount) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  // WM_SETICON / WM_GETICON: the big (TRUE) or small icon; SetIcon returns the one it replaces.
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  // The window's system menu (::GetSystemMenu); NULL with revert TRUE or for a child window.
  CMenu* GetSystemMenu(BOOL revert) const;
  // WM_SETFONT / WM_GETFONT: windows that keep a font answer them (controls, grids).
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;

  // ---- painting ----
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT update = nullptr, CRgn* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void SetRedraw(BOOL redraw = TRUE);  // WM_SETREDRAW
  BOOL LockWindowUpdate();
  void UnlockWindowUpdate();
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* dc);
  CDC* BeginPaint(LPPAINTSTRUCT ps);
  void EndPaint(LPPAINTSTRUCT ps);

  // ---- timers ----
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL KillTimer(UINT_PTR id);

  // ---- scroll bars ----
  BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
  BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL);
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
  int GetScrollPos(int bar) const;
  void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
  void GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const;
  void ShowScrollBar(UINT bar, BOOL show = TRUE);
  BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);
  // Enables (shows) or disables (hides) the window's own scroll bars or its sibling bar controls.
  void EnableScrollBarCtrl(int bar, BOOL enable = TRUE);
  int GetScrollLimit(int bar);
  // A sibling scroll bar control standing in for a window bar; none here.
  virtual CScrollBar* GetScrollBarCtrl(int bar) const;

  // ---- properties, caret, message box ----
  BOOL SetProp(LPCTSTR name, HANDLE data);
  HANDLE GetProp(LPCTSTR name) const;
  HANDLE RemoveProp(LPCTSTR name);
  void CreateSolidCaret(int width, int height);
  void CreateGrayCaret(int width, int height);
  void ShowCaret();
  void HideCaret();
  static void SetCaretPos(POINT pt);
  static CPoint GetCaretPos();
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // ---- ActiveX controls: the control container of platform/com (PlatformCom) defines these ----
  // Creates the registered control clsid (or progId) as a child of parent with this object as
  // its wrapper: m_hWnd becomes the control's window, the control's events go to parent's
  // OnEvent. FALSE when the class cannot be created or activated (COM not initialised, not
  // registered). Persistence data and licence keys are not supported (persist must be NULL).
  BOOL CreateControl(REFCLSID clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     CFile* persist = nullptr, BOOL storage = FALSE, BSTR licenceKey = nullptr);
  BOOL CreateControl(LPCTSTR progId, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                     CFile* persist = nullptr, BOOL storage = FALSE, BSTR licenceKey = nullptr);
  // Calls the wrapped control by dispatch id (see COleDispatchDriver::InvokeHelper).
  void InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* result, const BYTE* paramInfo, ...);
  void SetProperty(DISPID dispid, VARTYPE vtProp, ...);
  void GetProperty(DISPID dispid, VARTYPE vtProp, void* value) const;
  // The wrapped control (not AddRef'd), or NULL.
  IUnknown* GetControlUnknown();
  // An event of the child control idCtrl (platform/com's event sink map answers it); TRUE when
  // handled. The base handles none.
  virtual BOOL OnEvent(UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo);

  // Default processing of the current message.
  LRESULT Default();

 protected:
  // Where every message of the window arrives; calls OnWndMsg, else DefWindowProc.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Calls the handler of a standard message; FALSE when there is none.
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The previous window procedure of a subclassed window, else ::DefWindowProc.
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Called before creation; may change the CREATESTRUCT. FALSE cancels the creation.
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  // Called when the object is attached to its window (creation or subclassing).
  virtual void PreSubclassWindow();
  // Called last, after WM_NCDESTROY, once the object is detached; the place for `delete this`.
  virtual void PostNcDestroy();
  // WM_COMMAND: TRUE when handled. The base reflects control notifications to the control.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: TRUE when handled (the result in *result). The base reflects to the sender.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A notification of this control reflected by its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
  // WM_HSCROLL/WM_VSCROLL, WM_CTLCOLOR*, WM_PARENTNOTIFY); TRUE when the control handled it,
  // then the parent does not. The base handles nothing.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers the parent's current message to the child's OnChildNotify.
  static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
  BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);

  WNDPROC m_pfnSuper = nullptr;
  HWND m_hWndOwner = nullptr;  // SetOwner: kept by the object, as MFC keeps it

  // ---- handlers of the standard messages (each does the default processing) ----
  virtual BOOL OnNcCreate(LPCREATESTRUCT cs);
  virtual int OnCreate(LPCREATESTRUCT cs);
  virtual void OnDestroy();
  virtual void OnNcDestroy();  // detaches the object and calls PostNcDestroy
  virtual void OnClose();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnMoving(UINT side, LPRECT rect);
  virtual void OnWindowPosChanging(WINDOWPOS* pos);
  virtual void OnWindowPosChanged(WINDOWPOS* pos);
  virtual void OnGetMinMaxInfo(MINMAXINFO* info);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnEnable(BOOL enable);
  virtual void OnPaint();
  virtual BOOL OnEraseBkgnd(CDC* dc);
  virtual void OnNcPaint();
  virtual LRESULT OnNcHitTest(CPoint pt);
  virtual HCURSOR OnQueryDragIcon();
  virtual void OnTimer(UINT_PTR id);
  virtual void OnSetFocus(CWnd* oldWnd);
  virtual void OnKillFocus(CWnd* newWnd);
  virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
  virtual int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg);
  virtual void OnCaptureChanged(CWnd* wnd);
  virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT msg);
  virtual void OnMouseMove(UINT flags, CPoint pt);
  virtual void OnLButtonDown(UINT flags, CPoint pt);
  virtual void OnLButtonUp(UINT flags, CPoint pt);
  virtual void OnLButtonDblClk(UINT flags, CPoint pt);
  virtual void OnRButtonDown(UINT flags, CPoint pt);
  virtual void OnRButtonUp(UINT flags, CPoint pt);
  virtual void OnRButtonDblClk(UINT flags, CPoint pt);
  virtual void OnMButtonDown(UINT flags, CPoint pt);
  virtual void OnMButtonUp(UINT flags, CPoint pt);
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  virtual void OnNcLButtonDown(UINT hitTest, CPoint pt);
  virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
  virtual void OnChar(UINT ch, UINT repeat, UINT flags);
  virtual void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
  virtual void OnSysKeyUp(UINT ch, UINT repeat, UINT flags);
  virtual void OnSysChar(UINT ch, UINT repeat, UINT flags);
  virtual UINT OnGetDlgCode();
  virtual void OnContextMenu(CWnd* wnd, CPoint pt);
  // `bar`: the sending control (a CScrollBar standing for a slider or spin); NULL for the window's own bars.
  virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  virtual void OnSysCommand(UINT id, LPARAM lParam);
  virtual void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  virtual void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  virtual void OnParentNotify(UINT msg, LPARAM lParam);
  virtual void OnSysColorChange();
  virtual void OnSettingChange(UINT flags, LPCTSTR section);
  virtual void OnStyleChanged(int type, LPSTYLESTRUCT styles);

 private:
  friend struct ui::detail::WndAccess;
  explicit CWnd(HWND placement) : m_hWnd(placement) {}  // wndTop and the other places
};

// Registers a window class with the framework's default procedure (AfxWndProc equivalent) and
// returns its generated name, the same name for the same arguments.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

namespace ui {
// The kind of object CWnd::FromHandle makes for windows of a class that have none (a control
// layer registers its classes here, so a temporary object of a scroll bar is a CScrollBar).
void RegisterTemporaryWndType(LPCTSTR className, CWnd* (*make)());
// Called (outside any lock) when CreateWindowEx or GetClassInfo meets a class nobody registered,
// before the name is looked up again; the control layer installs its class registration here so
// the standard controls exist without InitCommonControls, as they always do on Windows.
void SetStandardClassRegistrar(void (*registerClasses)());
}  // namespace ui
