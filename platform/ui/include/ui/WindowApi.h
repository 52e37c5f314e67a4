// The window manager's functions, with Win32's names and results. Handles are small integer ids;
// every function taking an HWND answers a stale or unknown handle with its failure result.
// Coordinates: window rectangles of top-level windows are in screen coordinates, those of child
// windows in the client coordinates of their parent (as MoveWindow and SetWindowPos take them).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/Thread.h>
#include <ui/WindowDefs.h>
#include <ui/Desktop.h>

#include <string>

// ---- window classes ----
// Registers a class for the whole process; 0 when the name is empty or already registered.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCTSTR className, HINSTANCE hInstance);
// Fills wc with the class of that name (case-insensitive); FALSE when there is none.
BOOL GetClassInfo(HINSTANCE hInstance, LPCTSTR className, LPWNDCLASS wc);
int GetClassName(HWND hWnd, LPTSTR buffer, int maxCount);
// Class fields (GCL_*); setting one changes it for every window of the class. Returns the old value.
ULONG_PTR GetClassLongPtr(HWND hWnd, int index);
ULONG_PTR SetClassLongPtr(HWND hWnd, int index, LONG_PTR value);
DWORD GetClassLong(HWND hWnd, int index);
DWORD SetClassLong(HWND hWnd, int index, LONG value);

// ---- creation and destruction ----
// Sends, in order: WM_GETMINMAXINFO (top-level or sizing frame), WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to the parent (child windows), then, with
// WS_VISIBLE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. NULL when the class is
// unknown, the parent is invalid, or WM_NCCREATE/WM_CREATE refuse (the window is then destroyed).
// For child windows hMenu is the control id.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU hMenu, HINSTANCE hInstance, LPVOID param);
HWND CreateWindow(LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU hMenu, HINSTANCE hInstance, LPVOID param);
#define CW_USEDEFAULT ((int)0x80000000)
// Destroys owned windows first, hides the window, sends WM_DESTROY to it and then to its
// descendants, then WM_NCDESTROY to the descendants and last to the window. Only the window's
// thread destroys it; when a thread ends, its windows are removed without messages.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// Windows here are multibyte (GBK) windows: always FALSE.
BOOL IsWindowUnicode(HWND hWnd);

// ---- relations ----
// The parent of a child window, the owner of a popup, else NULL.
HWND GetParent(HWND hWnd);
// Makes hWnd a child of newParent (NULL: the desktop); returns the old parent.
HWND SetParent(HWND hWnd, HWND newParent);
HWND GetAncestor(HWND hWnd, UINT flags);
HWND GetWindow(HWND hWnd, UINT cmd);
HWND GetTopWindow(HWND hWnd);
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND hWnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hWnd);
// Next (or previous) visible, enabled WS_TABSTOP descendant of dlg after ctl, wrapping round.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);

// ---- styles and fields ----
LONG_PTR GetWindowLongPtr(HWND hWnd, int index);
LONG_PTR SetWindowLongPtr(HWND hWnd, int index, LONG_PTR value);
LONG GetWindowLong(HWND hWnd, int index);
LONG SetWindowLong(HWND hWnd, int index, LONG value);
LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Default processing of every message (frames, painting, text, hit tests, cursors, scroll bars...).
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- text ----
BOOL SetWindowText(HWND hWnd, LPCTSTR text);
int GetWindowText(HWND hWnd, LPTSTR buffer, int maxCount);
int GetWindowTextLength(HWND hWnd);

// ---- visibility, enabling, placement ----
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL IsZoomed(HWND hWnd);
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hWnd);
// The show state (minimised before maximised) and the normal rectangle (the one a maximised
// window goes back to). FALSE for a bad window or placement.
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* placement);
BOOL GetWindowRect(HWND hWnd, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND hWnd, LPRECT rect);  // (0, 0, width, height)
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL ClientToScreen(HWND hWnd, LPPOINT pt);
BOOL ScreenToClient(HWND hWnd, LPPOINT pt);
// Maps points from the client area of `from` to that of `to` (NULL: the screen); returns the
// offset packed as MAKELONG(dx, dy).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Deepest visible and enabled window under a screen point; windows answering WM_NCHITTEST with
// HTTRANSPARENT are passed over.
HWND WindowFromPoint(POINT screenPt);
// Child of parent under a point in parent's client coordinates; the parent itself when no child
// is there; NULL outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

// ---- properties ----
BOOL SetProp(HWND hWnd, LPCTSTR name, HANDLE data);
HANDLE GetProp(HWND hWnd, LPCTSTR name);
HANDLE RemoveProp(HWND hWnd, LPCTSTR name);

// ---- messages ----
// Calls the window procedure directly on the window's own thread; from another thread the call
// waits while that thread processes it (messages sent to the waiting thread are served meanwhile).
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues to the window's thread; hWnd NULL posts to the calling thread. FALSE for a bad window.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Thread ids are those of GetCurrentThreadId (base/Thread.h).
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits for a message: sent messages first, then posted and input messages, WM_QUIT, WM_PAINT
// and last WM_TIMER. Returns 0 for WM_QUIT, -1 for a bad hWnd filter, else non-zero.
BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
// Queues WM_CHAR (WM_SYSCHAR) for a key-down of a character key, following Shift and Ctrl.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (or the TIMERPROC of a WM_TIMER) and returns its result.
LRESULT DispatchMessage(const MSG* msg);
BOOL InSendMessage();
DWORD GetMessagePos();  // screen position of the last message retrieved, MAKELONG(x, y)
LONG GetMessageTime();
// Thread that owns the window; the process id is written when pid is not NULL.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD pid);

// ---- thread message hooks ----
// WH_GETMESSAGE procedures of one thread of this process (threadId; 0, a global hook, and the
// other kinds are refused with NULL and ERROR_INVALID_PARAMETER; the module is not used). When
// GetMessage or PeekMessage of that thread is about to return a message, the thread's hooks
// see it, the newest first: proc(HC_ACTION, PM_REMOVE or PM_NOREMOVE, MSG*); a hook may change
// the message, and the caller gets it as changed. A hook passes it on with CallNextHookEx
// (0 when no hook follows). A hook removed while it runs is skipped from then on.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- timers (on the driven clock of the base layer) ----
// Re-arming an existing timer replaces it. Returns the timer id (a new one when hWnd is NULL).
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

// ---- painting ----
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hWnd, const RECT* rect);
BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hWnd);
BOOL RedrawWindow(HWND hWnd, const RECT* update, HRGN region, UINT flags);
BOOL LockWindowUpdate(HWND hWnd);
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps);
// A DC on the window's client area (GetDC) or whole window (GetWindowDC); NULL: the screen.
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hdc);

// ---- focus, activation, capture ----
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- keyboard state (kept from the input messages retrieved; async: from the injected input) ----
SHORT GetKeyState(int virtKey);
SHORT GetAsyncKeyState(int virtKey);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);

// ---- cursor ----
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(LPRECT rect);
int ShowCursor(BOOL show);

// ---- mouse tracking (one tracked window per thread) ----
// TME_LEAVE: WM_MOUSELEAVE is posted once when the cursor leaves the window (at once when it is
// not over it). TME_HOVER: WM_MOUSEHOVER is posted once when the cursor rests over the window;
// headless, the cursor rests as soon as the request is made over the window, whatever the hover
// time. TME_CANCEL ends the given kinds, TME_QUERY fills the structure with what is tracked.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);

// ---- caret (one per thread) ----
BOOL CreateCaret(HWND hWnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hWnd);
BOOL HideCaret(HWND hWnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
UINT GetCaretBlinkTime();

// ---- window scroll bars (SB_HORZ, SB_VERT) and scroll bar controls (SB_CTL) ----
// Clamps the page to the range and the position to [min, max - page + 1]. A window bar whose
// range becomes unnecessary is hidden, or only disabled with SIF_DISABLENOSCROLL; a necessary
// one is shown. Returns the new position.
int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO si, BOOL redraw);
BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO si);
int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw);  // returns the old position
int GetScrollPos(HWND hWnd, int bar);
BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hWnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hWnd, UINT bar, UINT arrows);

// ---- system metrics and parameters ----
int GetSystemMetrics(int index);
// SPI_GETWORKAREA (RECT), SPI_GETWHEELSCROLLLINES (UINT), SPI_GETKEYBOARDDELAY/SPEED (int).
BOOL SystemParametersInfo(UINT action, UINT param, PVOID data, UINT winIni);

// ---- attention: the bell and the attention hint, both recorded for tests (ui/UiTest.h) ----
// Sounds the display's bell at that frequency (Hz) for that long (ms) and returns at once;
// headless it is only recorded. TRUE.
BOOL Beep(DWORD frequency, DWORD duration);
// invert TRUE asks the desktop to draw the user's attention to the window's top-level window
// (the urgency hint, which goes when the window is activated); FALSE takes the request back.
// Returns whether the window was the active one before the call.
BOOL FlashWindow(HWND hWnd, BOOL invert);

// ---- message boxes: headless, answered by ui::test scripted answers ----
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);

namespace ui {
// Size of the virtual screen (default 1920 x 1080); the work area is the whole screen.
void SetScreenSize(int width, int height);
// Writes the window's current picture (its rectangle cut from its top-level surface) to a PNG
// file after painting what is pending. FALSE for a bad window or an unwritable path.
BOOL WriteWindowPng(HWND hWnd, const char* path);
// Colour of a pixel of the window's current picture at a point of its window rectangle
// (x, y from the window's top-left corner); CLR_INVALID (0xFFFFFFFF) outside.
COLORREF GetWindowPixel(HWND hWnd, int x, int y);
// Sends WM_PAINT to the window and its descendants that have something to paint.
void UpdateWindowTree(HWND hWnd);
// How DefWindowProc reads the finished composition (GBK bytes) of a window's input context; the
// input method layer installs it. Without one a composition gives no characters.
void SetCompositionResultReader(std::string (*read)(HWND hWnd));
}  // namespace ui
