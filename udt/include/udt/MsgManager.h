// CMsgManager: turns viewer user operations into operation messages (identifier 1000) and replays
// received ones into the window registered as their source. The base class sends nothing: a host
// overrides SendMessageToServer to put the message on its connection.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>
#include <udt/NDKMessage.h>

class CMsgManager {
 public:
  // Identifier of every operation message.
  enum { kOperationMessageId = 1000, kSourceCount = 7 };

  // Operation codes (element 2): the window message that the source window receives on replay,
  // so the numbers are fixed by the peers.
  enum Operation : unsigned int {
    kOpLButtonDblClk = 5024,
    kOpLButtonDown = 5025,
    kOpLButtonUp = 5026,
    kOpMouseHover = 5034,
    kOpMouseLeave = 5035,
    kOpMouseMove = 5036,
    kOpMouseWheel = 5037,
    kOpRButtonDown = 5045,
    kOpRButtonUp = 5046,
    kOpMoveImage = 5054,
    kOpOverlayData = 5064,
    kOpImageWLAdjust = 5124,
    kOpRunCommand = 5134,
    kOpVScroll = 5144,
    kOpHScroll = 5149,
    kOpStudyActive = 5154,
    kOpOpenExam = 5189,
    kOpReport = 5194,
    kOpSynchronize = 5204,
  };

  CMsgManager() = default;
  CMsgManager(const CMsgManager& other) = default;
  CMsgManager& operator=(const CMsgManager& other) = default;
  virtual ~CMsgManager() = default;

  // Raw bytes to the host's connection; the base sends nothing and returns 0.
  virtual int SendMessageToServer(char* buffer, int length);
  // One operation message to the host's connection; the base sends nothing and returns 1.
  virtual int SendMessageToServer(CNDKMessage& message);

  // Element 0 of every later message counts milliseconds from now.
  void ResetStartTime();
  // The send and receive switches are kept for the host; the manager itself never reads them.
  void SetSendMessageOut(int on) { m_bSendMessageOut = on; }
  void SetReceiveMessage(int on) { m_bReceiveMessage = on; }
  int GetSendMessageOut() const { return m_bSendMessageOut; }
  int GetReceiveMessage() const { return m_bReceiveMessage; }
  // Registers the window of source index 0 to 6; other indices are ignored.
  void SetMsgSourceHWND(int index, HWND hwnd);
  // The window of a source, NULL for an index outside 0 to 6.
  HWND GetMsgSourceHWND(int index) const;

  // Senders. view/tag are added only when view >= 0 (operations that take them).
  void SendMouseMove(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendMouseHover(int source, unsigned long a, unsigned long b, int view = -1, char tag = 0);
  void SendMouseLeave(int source, unsigned long a, unsigned long b, int view = -1, char tag = 0);
  void SendLButtonDown(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendLButtonUp(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendLButtonDblClk(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendRButtonDown(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendRButtonUp(int source, unsigned int flags, double x, double y, int view = -1, char tag = 0);
  void SendMouseWheel(int source, unsigned int flags, short delta, double x, double y, int view = -1,
                      char tag = 0);
  void SendImageWLAdjust(int source, char mode, long first, long second, int view = -1, char tag = 0);
  void SendMoveImage(int source, double x, double y, int view = -1, char tag = 0);
  // The data is referred to, not copied, while the message is sent.
  void SendOverlayData(int source, unsigned char* data, unsigned int size, int view = -1, char tag = 0);
  void SendRunCommand(int source, int command);
  void SendVScroll(int source, long first, long second);
  void SendHScroll(int source, long first, long second);
  void SendStudyActive(int source, int study);
  void SendSelChange(int source, unsigned int code, const CString& text);
  void SendBtnClick(int source, unsigned int code, int value);
  void SendReport(int source, int value, const CString& first, const CString& second);
  void SendOpenExam(int source, const CString& first, const CString& second, char flag);
  // The data is copied into the message.
  void SendSynchronize(int source, unsigned char kind, unsigned char* data, unsigned int size);

  // Replays a message of identifier 1000 through DoUserOperation; others are ignored.
  virtual void OnServerMessage(long param, CNDKMessage& message);
  virtual void OnClientMessage(long param, CNDKMessage& message);
  // Sends the source window (element 1) the window message numbered by element 2, wParam 0 and
  // lParam the address of message, and returns when the window has handled it. Numbers below
  // WM_USER (the system's own messages) are dropped.
  void DoUserOperation(long param, CNDKMessage& message);

 private:
  // A message of identifier 1000 with the elapsed time, source and code.
  CNDKMessage Begin(int source, unsigned int code) const;
  void Pointer(int source, unsigned int code, unsigned int flags, double x, double y, int view, char tag);
  static void AddViewPair(CNDKMessage& message, int view, char tag);
  void Send(CNDKMessage& message) { SendMessageToServer(message); }

  HWND m_hSourceWnd[kSourceCount] = {};
  DWORD m_dwStartTick = 0;
  int m_bSendMessageOut = 1;
  int m_bReceiveMessage = 1;
};
