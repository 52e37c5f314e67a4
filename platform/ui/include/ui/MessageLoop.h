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
}  // namespace ui

CWnd* AfxGetMainWnd();
