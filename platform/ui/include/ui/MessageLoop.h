// The thread's message loop: the application filter (PreTranslateMessage up the window tree of
// the message, then the main window), translation and dispatch.
#pragma once

#include <ui/CWnd.h>

#include <functional>

namespace ui {
// The calling thread's main window (what AfxGetMainWnd returns); the application object sets it.
void SetMainWnd(CWnd* wnd);
CWnd* GetMainWnd();
// The filter of the message loop: PreTranslateMessage of the message's window and its parents,
// then of the main window when the message is outside its tree. TRUE: handled, not dispatched.
BOOL PreTranslateMessage(MSG* msg);
// Waits for one message, filters, translates and dispatches it; FALSE when it was WM_QUIT.
BOOL PumpMessage();
// Runs until WM_QUIT and returns its exit code. A filter given takes the place of
// PreTranslateMessage (the application object's, which calls it in turn).
int RunMessageLoop(const std::function<BOOL(MSG*)>& filter = nullptr);
// Filters, translates and dispatches what is waiting (painting and due timers included) without
// waiting; a WM_QUIT met stays queued and ends the call. Returns the number of messages handled.
int PumpPendingMessages();
// Translates and dispatches what is waiting, without the application filter, for at most
// `maxMs` milliseconds (INFINITE: until the queue is empty). A WM_QUIT met stays queued for the
// main loop and ends the call.
void DispatchWaitingMessages(DWORD maxMs);

// ---- modal things: message boxes, modal dialogs, menus, the common dialogs ----
// Whether a modal thing shown now by the calling thread is a window a person sees and answers:
// windows show on an X display and this thread is the one whose windows show there (or none has
// shown one yet). Headless runs answer by script or take the default.
bool ModalShowsOnDisplay();
enum class ModalEnd { kDone, kWindowGone, kQuit };
// The nested loop of a modal thing: filters, translates and dispatches the thread's messages
// until done() is true (asked after every message) or `window` (when given) is gone. A WM_QUIT
// ends it and is posted again for the outer loop. `filter`, when given, sees each message first
// and takes it by returning true. Something that ends the loop from another thread must post the
// thread a message so that the loop looks again.
ModalEnd RunModalLoop(HWND window, const std::function<bool()>& done,
                      const std::function<bool(MSG*)>& filter = nullptr);
// Marks a top-level window as shown modally to its owner (before it is shown): the desktop keeps
// it above the owner and tells the user it must be answered first.
void MarkModal(HWND hwnd, bool modal);
// Moves a top-level window to the middle of its owner (the owner's monitor when it has none),
// kept inside that monitor's work area.
void CenterOnOwner(HWND window, HWND owner);
// A modal thing nobody answered (headless and unscripted) is written to the program's log with
// its text and the answer it took; without a log set, to standard error (as UTF-8).
void SetModalLog(std::function<void(const CString& line)> log);
void LogUnansweredModal(const char* kind, const CString& text, const char* answer);
}  // namespace ui

CWnd* AfxGetMainWnd();
