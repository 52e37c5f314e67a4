// Windows of every process of the user. Each top-level window a program shows, names (a
// non-empty title) or gives a property is listed in the runtime folder (base::RuntimeFolder):
// its handle, title, class, properties, owning process and thread, and the local socket of that
// thread's queue. The functions below, and IsWindow, IsWindowVisible, GetWindowText,
// GetDlgItem (a shared child by its id), WM_GETTEXT (answered from the listed title), GetClassName, GetProp,
// GetWindowThreadProcessId, GetWindow, GetForegroundWindow, SetForegroundWindow, SendMessage and PostMessage,
// see those windows as well as this process's.
//
// Handles are ids from a counter in the runtime folder, below 2^31 (they survive "%d" and back)
// and never given twice while the folder lives. Across processes, messages are copied, never
// pointers: WM_COPYDATA carries dwData, cbData and the cbData bytes of lpData (at most
// kMaxCopyData); messages from WM_USER up and a few numeric system messages (WM_CLOSE, WM_QUIT,
// WM_COMMAND, WM_SYSCOMMAND, keys, clipboard chain) carry wParam and lParam as numbers; other
// system messages are refused (SendMessage 0, PostMessage FALSE with ERROR_MESSAGE_SYNC_ONLY).
// While a send waits, the sending thread serves messages sent to it. A send to a process that
// died answers 0 at once, to one that does not answer 0 after the send bound; either way the
// window's entry is removed. Only processes of the same user are talked to (the folder is 0700
// and each connection's peer credentials are checked).
#pragma once

#include <ui/WindowDefs.h>

#include <cstddef>

typedef DWORD_PTR* PDWORD_PTR;
#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif

// ---- finding windows ----
// Top-level windows by class and title (exact, case-insensitive for the class; NULL matches
// any), after `after` in z-order (NULL: from the top). NULL when none. With a parent of another
// process, its shared children (ui::ShareChildWindow).
HWND FindWindow(LPCTSTR className, LPCTSTR windowName);
HWND FindWindowEx(HWND parent, HWND after, LPCTSTR className, LPCTSTR windowName);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
// Calls proc for every top-level window, topmost first, until it returns FALSE.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

// ---- sending with a time-out ----
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020
// Sends and waits at most timeoutMs (real time): non-zero with *result set when the window
// answered, 0 when it did not (GetLastError() ERROR_TIMEOUT) or the window is gone.
LRESULT SendMessageTimeout(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result);

// ---- messages known by name in every process of the user ----
// The same name (case-insensitive) gives the same number, 0xC000 to 0xFFFF; 0 for no name.
UINT RegisterWindowMessage(LPCTSTR name);

namespace ui {
// Largest WM_COPYDATA payload sent to or taken from another process.
const size_t kMaxCopyData = 64u << 20;
// How long SendMessage waits for a window of another process before it gives up (real time;
// default 30000 ms, or $SUITE_SEND_TIMEOUT_MS).
void SetCrossProcessSendTimeout(DWORD ms);
DWORD GetCrossProcessSendTimeout();
// Lists a child window in the runtime folder as well, so that other processes find it with
// FindWindowEx(its parent, ...) and send it messages, as any window can be reached on Windows.
// Children are not listed otherwise (there are many and few are meant for other programs).
// FALSE for a top-level window or one of another process.
BOOL ShareChildWindow(HWND hwnd);
// Whether the message the calling thread's window procedure handles now came from another
// process (sent or posted there): its wParam and lParam are that process's numbers, never
// pointers into this one. FALSE outside a window procedure and for this process's own messages,
// also for those a handler sends on while it serves another process's message.
BOOL MessageFromOtherProcess();
}  // namespace ui
