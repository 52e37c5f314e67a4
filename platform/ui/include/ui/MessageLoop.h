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
// A nested modal loop on the calling thread until `done` returns true (asked before each wait
// and after each message): messages are translated and dispatched without the application's
// filter, so painting, timers and the display go on while a modal thing owns the input. Whoever
// makes `done` true from another thread posts the thread a message to wake it. A WM_QUIT ends
// the loop early and stays queued for the outer loop: FALSE then, TRUE when `done` ended it.
BOOL RunModalLoopUntil(const std::function<bool()>& done);
}  // namespace ui

CWnd* AfxGetMainWnd();
