/*
 * Packs user operations into messages and hands a received one to the window registered for its
 * source. Each sender lets Begin write the common head (elapsed time, source, code), appends its
 * own arguments in a fixed order and passes the result to Send. On receipt, OnServerMessage
 * filters by message id and DoUserOperation looks up the window, so SetMsgSourceHWND must have run
 * for that source first.
 */
#include <udt/MsgManager.h>

#include <base/Clock.h>
#include <ui/WindowApi.h>

// Neither overload sends anything: the raw form returns 0, the message form 1.
int CMsgManager::SendMessageToServer(char*, int) { return 0; }
int CMsgManager::SendMessageToServer(CNDKMessage&) { return 1; }

void CMsgManager::ResetStartTime() { m_dwStartTick = GetTickCount(); }

void CMsgManager::SetMsgSourceHWND(int index, HWND hwnd) {
  // An index out of range is ignored without notice; storing null makes DoUserOperation drop that
  // source's operations.
  if (index >= 0 && index < kSourceCount) m_hSourceWnd[index] = hwnd;
}

// DoUserOperation passes an index read from a received message, so the range check keeps it inside
// the array.
HWND CMsgManager::GetMsgSourceHWND(int index) const {
  return index >= 0 && index < kSourceCount ? m_hSourceWnd[index] : nullptr;
}

// The order is a contract with DoUserOperation, which reads the source at index 1 and the code at
// index 2; arguments start at 3.
CNDKMessage CMsgManager::Begin(int source, unsigned int code) const {
  CNDKMessage m(kOperationMessageId);
  // Start 0xFFFFFF00 and now 0x100 give 0x200, that is 512 ms.
  const DWORD elapsed = GetTickCount() - m_dwStartTick;  // modulo 2^32 across the wrap
  m.Add((unsigned long)elapsed);
  m.Add(source);
  m.Add(code);
  return m;
}

// A negative view leaves out both elements, so the message is two shorter; view 0 is still sent.
void CMsgManager::AddViewPair(CNDKMessage& message, int view, char tag) {
  if (view < 0) return;
  message.Add(view);
  message.Add(tag);
}

// Flags, x and y take indices 3 to 5, the optional view and tag 6 and 7.
void CMsgManager::Pointer(int source, unsigned int code, unsigned int flags, double x, double y, int view,
                          char tag) {
  CNDKMessage m = Begin(source, code);
  m.Add(flags);
  m.Add(x);
  m.Add(y);
  AddViewPair(m, view, tag);
  Send(m);
}

void CMsgManager::SendMouseMove(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpMouseMove, f, x, y, v, t);
}
void CMsgManager::SendLButtonDown(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpLButtonDown, f, x, y, v, t);
}
void CMsgManager::SendLButtonUp(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpLButtonUp, f, x, y, v, t);
}
void CMsgManager::SendLButtonDblClk(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpLButtonDblClk, f, x, y, v, t);
}
void CMsgManager::SendRButtonDown(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpRButtonDown, f, x, y, v, t);
}
void CMsgManager::SendRButtonUp(int s, unsigned int f, double x, double y, int v, char t) {
  Pointer(s, kOpRButtonUp, f, x, y, v, t);
}

void CMsgManager::SendMouseHover(int source, unsigned long a, unsigned long b, int view, char tag) {
  CNDKMessage m = Begin(source, kOpMouseHover);
  m.Add(a);
  m.Add(b);
  AddViewPair(m, view, tag);
  Send(m);
}

void CMsgManager::SendMouseLeave(int source, unsigned long a, unsigned long b, int view, char tag) {
  CNDKMessage m = Begin(source, kOpMouseLeave);
  m.Add(a);
  m.Add(b);
  AddViewPair(m, view, tag);
  Send(m);
}

// The delta sits at index 4, which moves x and y to 5 and 6, one later than in Pointer.
void CMsgManager::SendMouseWheel(int source, unsigned int flags, short delta, double x, double y, int view,
                                 char tag) {
  CNDKMessage m = Begin(source, kOpMouseWheel);
  m.Add(flags);
  m.Add(delta);
  m.Add(x);
  m.Add(y);
  AddViewPair(m, view, tag);
  Send(m);
}

void CMsgManager::SendImageWLAdjust(int source, char mode, long first, long second, int view, char tag) {
  CNDKMessage m = Begin(source, kOpImageWLAdjust);
  m.Add(mode);
  m.Add(first);
  m.Add(second);
  AddViewPair(m, view, tag);
  Send(m);
}

void CMsgManager::SendMoveImage(int source, double x, double y, int view, char tag) {
  CNDKMessage m = Begin(source, kOpMoveImage);
  m.Add(x);
  m.Add(y);
  AddViewPair(m, view, tag);
  Send(m);
}

// The size is also an element of its own, at index 3 before the bytes; SendSynchronize adds none.
void CMsgManager::SendOverlayData(int source, unsigned char* data, unsigned int size, int view, char tag) {
  CNDKMessage m = Begin(source, kOpOverlayData);
  m.Add(size);
  m.Add(data, size, 1, 0);
  AddViewPair(m, view, tag);
  Send(m);
}

void CMsgManager::SendRunCommand(int source, int command) {
  CNDKMessage m = Begin(source, kOpRunCommand);
  m.Add(command);
  Send(m);
}

void CMsgManager::SendVScroll(int source, long first, long second) {
  CNDKMessage m = Begin(source, kOpVScroll);
  m.Add(first);
  m.Add(second);
  Send(m);
}

void CMsgManager::SendHScroll(int source, long first, long second) {
  CNDKMessage m = Begin(source, kOpHScroll);
  m.Add(first);
  m.Add(second);
  Send(m);
}

void CMsgManager::SendStudyActive(int source, int study) {
  CNDKMessage m = Begin(source, kOpStudyActive);
  m.Add(study);
  Send(m);
}

// The caller picks the code; DoUserOperation drops one below WM_USER.
void CMsgManager::SendSelChange(int source, unsigned int code, const CString& text) {
  CNDKMessage m = Begin(source, code);
  m.Add(text);
  Send(m);
}

void CMsgManager::SendBtnClick(int source, unsigned int code, int value) {
  CNDKMessage m = Begin(source, code);
  m.Add(value);
  Send(m);
}

void CMsgManager::SendReport(int source, int value, const CString& first, const CString& second) {
  CNDKMessage m = Begin(source, kOpReport);
  m.Add(value);
  m.Add(first);
  m.Add(second);
  Send(m);
}

void CMsgManager::SendOpenExam(int source, const CString& first, const CString& second, char flag) {
  CNDKMessage m = Begin(source, kOpOpenExam);
  m.Add(first);
  m.Add(second);
  m.Add(flag);
  Send(m);
}

void CMsgManager::SendSynchronize(int source, unsigned char kind, unsigned char* data, unsigned int size) {
  CNDKMessage m = Begin(source, kOpSynchronize);
  m.Add(kind);
  m.Add(data, size, 0, 0);
  Send(m);
}

void CMsgManager::OnServerMessage(long param, CNDKMessage& message) {
  if (message.GetId() == kOperationMessageId) DoUserOperation(param, message);
}

void CMsgManager::OnClientMessage(long, CNDKMessage&) {}

void CMsgManager::DoUserOperation(long, CNDKMessage& message) {
  // With 0 as the start value, a code that GetAt leaves unset ends at the WM_USER test.
  int source = 0;
  unsigned int code = 0;
  message.GetAt(1, source);
  message.GetAt(2, code);
  // Operations are the application's own messages. One of the system's (below WM_USER) from a
  // peer could close the window, or have the message read as that message's own arguments.
  if (code < WM_USER) return;
  HWND target = GetMsgSourceHWND(source);
  // SendMessage returns only after the window has handled the call, so the pointer to the caller's
  // message stays valid meanwhile; a handler must not keep it.
  if (target) ::SendMessage(target, code, 0, (LPARAM)&message);
}
