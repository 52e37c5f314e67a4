// CUDTWork: one session with one peer user, carried either by a UDP socket (punched or relayed)
// or by a UDT connection (direct, or forwarded by the server). An application derives from it and
// overrides the handlers; the sends pick the carrier the session has.
#pragma once

#include <base/CString.h>
#include <base/Sync.h>
#include <udt/ClientContext.h>
#include <udt/NDKMessage.h>

#include <condition_variable>
#include <mutex>

class CUDTServer;
class CUDPSocket;

class CUDTWork {
 public:
  CUDTWork();
  CUDTWork(const CUDTWork&) = delete;
  CUDTWork& operator=(const CUDTWork&) = delete;
  // Calls Disconnect first.
  virtual ~CUDTWork();

  // The outcome of a connection attempt (10, 20, 30, 31, 32, 40, 50).
  virtual void OnConnected(int status) { (void)status; }
  // The session ended; ctx is null for a UDP session.
  virtual void OnDisconnect(CClientContext* ctx) { (void)ctx; }
  virtual int OnNDKMessage(CNDKMessage& msg, CClientContext* ctx) { return (void)msg, (void)ctx, 0; }
  virtual int OnCmd(CNDKMessage& msg, CClientContext* ctx) { return (void)msg, (void)ctx, 0; }
  virtual int OnGetInfo(CNDKMessage& request, CNDKMessage& reply, CClientContext* ctx) {
    return (void)request, (void)reply, (void)ctx, 0;
  }
  // Raw bytes: a 'g' datagram with its letter, or a raw-bytes frame.
  virtual int OnMessage(char* data, int length, CClientContext* ctx) {
    return (void)data, (void)length, (void)ctx, 0;
  }
  // An 'h' / 'k' datagram, letter included.
  virtual int OnMessageWithOutCtrl(char* data, int length) { return (void)data, (void)length, 0; }
  virtual int OnDicomMessage(char* data, int length) { return (void)data, (void)length, 0; }

  // Over UDP: SendMsgToSelf; otherwise 0.
  int SendToSelf(CNDKMessage* msg);
  int SendToSelf(CNDKMessage& msg) { return SendToSelf(&msg); }
  // Over UDP a 'd' datagram, over UDT a message frame; 0 without a carrier.
  int SendToPeer(CNDKMessage* msg);
  int SendToPeer(CNDKMessage& msg) { return SendToPeer(&msg); }
  // A message frame on the server connection, relayed to the relay target.
  int SendToPeerByServer(CNDKMessage* msg);
  int SendToPeerByServer(CNDKMessage& msg) { return SendToPeerByServer(&msg); }
  // Over UDP a 'g' datagram (the first byte is replaced), over UDT a raw-bytes frame.
  int SendToPeer(char* data, int length);
  // UDP only: an 'h' / 'k' datagram.
  int SendToPeerWithOutCtrl(char* data, int length);
  int SendToPeerDicomMessage(char* data, int length);
  // Ends the session from this side (no OnDisconnect); a second call does nothing.
  void Disconnect();
  BOOL GetIsConnect();

  // The key under which the set-up of this work waits at the server connection; sent as the
  // request key instead of the object's address, so nothing from the wire is ever dereferenced.
  unsigned int GetRequestKey() const { return m_nRequestKey; }

  // Fields in the order of the record.
  int m_nAppValue = 0;
  CClientContext* m_pUDTContext = nullptr;
  CUDTServer* m_pServer = nullptr;
  CUDPSocket* m_pUDPSocket = nullptr;
  CEvent m_evConnect;
  CString m_strLastError;
  int m_nConnectState = 0;
  // The state of a request that waits for the peer to connect back (status reports do not fit it).
  enum { kWaitingReverseConnect = 20 };
  unsigned int m_nPeerIP = 0;
  int m_nPeerPort = 0;
  int m_nPeerLocalPort = 0;
  int m_nRelayTarget = 0;

  // Guards the two carriers: whoever takes a carrier out of the work under this lock is the one
  // that ends it, so the application, the receiving thread and the keep-alive timer never end
  // a session twice or use a socket another of them has let go.
  CCriticalSection m_csCarrier;

 private:
  friend class CUDTServer;
  // A receiving thread pins the work while it calls a handler; the destructor waits for the
  // pins, so no handler runs on a work that is gone. (A handler must not delete its own work.)
  void Pin();
  void Unpin();

  const unsigned int m_nRequestKey;
  std::mutex m_pinLock;
  std::condition_variable m_pinReleased;
  int m_nPins = 0;
};
