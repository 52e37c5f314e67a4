/*
 * Holds one peer session on either of two carriers, a UDP socket or a UDT connection. Sends pick
 * the carrier under m_csCarrier, UDP first, and return 0 when there is none. Disconnect takes the
 * same lock, so it waits for a send in progress before it detaches the socket. Pins are counted
 * under a separate lock and hold up destruction.
 */
#include <udt/UDTWork.h>
#include <udt/UDPSocket.h>
#include <udt/UDTServer.h>

#include <udt/udt.h>

#include <atomic>

namespace {
// Status reports quote this key, so each work in the process gets its own, starting at 1.
std::atomic<unsigned int> g_nextRequestKey{1};
}

CUDTWork::CUDTWork() : m_evConnect(FALSE, FALSE), m_nRequestKey(g_nextRequestKey.fetch_add(1)) {}

CUDTWork::~CUDTWork() {
  Disconnect();
  // A connection the server still lists must not call back into a work that is gone.
  if (m_pServer) m_pServer->ForgetWork(this);
  // Waiting releases m_pinLock, so Unpin can get in. A thread that destroys the work while holding
  // a pin itself would wait forever.
  std::unique_lock<std::mutex> lock(m_pinLock);
  m_pinReleased.wait(lock, [&] { return m_nPins == 0; });
}

void CUDTWork::Pin() {
  std::lock_guard<std::mutex> lock(m_pinLock);
  ++m_nPins;
}

void CUDTWork::Unpin() {
  std::lock_guard<std::mutex> lock(m_pinLock);
  // Notified under the lock, so the destructor cannot go on to destroy the condition variable
  // during the call.
  if (--m_nPins == 0) m_pinReleased.notify_all();
}

int CUDTWork::SendToSelf(CNDKMessage* msg) {
  CSingleLock lock(&m_csCarrier, TRUE);
  return m_pUDPSocket ? m_pUDPSocket->SendMsgToSelf(msg) : 0;
}

int CUDTWork::SendToPeer(CNDKMessage* msg) {
  CSingleLock lock(&m_csCarrier, TRUE);
  if (m_pUDPSocket) return m_pUDPSocket->SendMsg(msg);
  if (!m_pUDTContext || !m_pServer) return 0;
  int r = CUDTServer::SendMsg(m_pUDTContext, msg);
  if (r == UDT::ERROR) m_strLastError.Format("SendToPeer(Msg):%s", UDT::getlasterror_desc());
  return r;
}

int CUDTWork::SendToPeerByServer(CNDKMessage* msg) {
  if (!m_pServer) return 0;
  // Needs no carrier: the server passes the message on to m_nRelayTarget.
  int r = m_pServer->SendMsgToPeerByServer(msg, m_nRelayTarget);
  if (r == UDT::ERROR) m_strLastError.Format("SendMsgToPeerByServer(Msg):%s", UDT::getlasterror_desc());
  return r;
}

int CUDTWork::SendToPeer(char* data, int length) {
  CSingleLock lock(&m_csCarrier, TRUE);
  if (m_pUDPSocket) return m_pUDPSocket->SendBuffer(data, length);
  if (!m_pUDTContext || !m_pServer) return 0;
  int r = CUDTServer::SendMsg(m_pUDTContext, data, length, 0);
  if (r == UDT::ERROR) m_strLastError.Format("SendToPeer(Buf):%s", UDT::getlasterror_desc());
  return r;
}

int CUDTWork::SendToPeerWithOutCtrl(char* data, int length) {
  CSingleLock lock(&m_csCarrier, TRUE);
  return m_pUDPSocket ? m_pUDPSocket->SendBufferWithOutCtrl(data, length) : 0;
}

int CUDTWork::SendToPeerDicomMessage(char* data, int length) {
  CSingleLock lock(&m_csCarrier, TRUE);
  return m_pUDPSocket ? m_pUDPSocket->SendDicomBuffer(data, length) : 0;
}

void CUDTWork::Disconnect() {
  CUDPSocket* socket = nullptr;
  CClientContext* ctx = nullptr;
  {
    CSingleLock lock(&m_csCarrier, TRUE);
    socket = m_pUDPSocket;
    // Cleared under the lock, so a second Disconnect finds no socket to end.
    m_pUDPSocket = nullptr;
    if (m_pUDTContext && m_pServer) {
      ctx = m_pUDTContext;
      // Set before the close, so the receiving thread it wakes already sees it.
      ctx->m_bNoCallback = 1;
      // Closing makes the connection's receiving thread remove it; the work is not told.
      CUDTServer::AbortiveClose(ctx);
    }
  }
  if (socket) {
    socket->MarkEnded();
    // The peer is told while the socket can still send, hence before Shutdown.
    socket->SendDisconnect();
    socket->SetReceiver(nullptr, socket);
    socket->m_bDeleteOnExit = 1;
    socket->Shutdown();
  }
}

BOOL CUDTWork::GetIsConnect() {
  CSingleLock lock(&m_csCarrier, TRUE);
  if (m_pUDPSocket) return !m_pUDPSocket->IsTimeOut();
  return m_pUDTContext != nullptr;
}
