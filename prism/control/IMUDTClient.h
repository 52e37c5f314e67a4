// The viewer control's messaging: CIMUDTClient, its UDT server object, and CIMUDTWork, its session
// with one peer. Both run their handlers on Conduit's threads and hand everything to the owning
// control, which passes it on to its UI thread (reports as OnIMMsg, 'k' datagrams to the panel).
#pragma once

#include <udt/UDTServer.h>
#include <udt/UDTWork.h>

#include <atomic>

class CPrismCtrl;

class CIMUDTClient : public CUDTServer {
 public:
  CIMUDTClient() = default;
  ~CIMUDTClient() override;

  void SetOwner(CPrismCtrl* owner) { m_owner.store(owner); }
  CPrismCtrl* GetOwner() const { return m_owner.load(); }

  void AppendLog(CString text) override;
  // Without an owning control the peer finds no session; otherwise the control decides.
  CUDTWork* OnRequestUDTWork(NetUserInfo& user, int workId) override;
  // Wakes WaitServerGone when the main connection has been removed.
  void OnDisconnect(CClientContext* ctx) override;

  // Waits (dispatching messages) until the main connection is gone; FALSE after ms.
  BOOL WaitServerGone(DWORD ms);

 private:
  std::atomic<CPrismCtrl*> m_owner{nullptr};
  CEvent m_evServerGone{FALSE, FALSE};
};

class CIMUDTWork : public CUDTWork {
 public:
  explicit CIMUDTWork(CPrismCtrl* owner) : m_owner(owner) {}
  // Ends the session before this class's handlers go, so none runs on a half-destroyed work.
  ~CIMUDTWork() override;

  // No more reports from this work (it is being replaced).
  void Detach() { m_owner.store(nullptr); }

  void OnConnected(int status) override;
  void OnDisconnect(CClientContext* ctx) override;
  int OnNDKMessage(CNDKMessage& msg, CClientContext* ctx) override;
  int OnCmd(CNDKMessage& msg, CClientContext* ctx) override;
  int OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) override;
  int OnMessage(char* data, int length, CClientContext* ctx) override;
  int OnMessageWithOutCtrl(char* data, int length) override;
  // A 'k' datagram: a copy goes to the control's UI thread, whose teaching panel gets the
  // bytes after the letter.
  int OnDicomMessage(char* data, int length) override;

  // "OnNDKMessage(<count>):" and the text of element 0 when it is a text.
  static CString DescribeMessage(const CNDKMessage& msg);

 private:
  void Report(const CString& text);
  std::atomic<CPrismCtrl*> m_owner;
};
