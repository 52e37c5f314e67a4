// CUDTServer: relay (turning) UDP sockets at the server and the dispatch of UDP session datagrams
// to their work.
#include <udt/UDTServer.h>

#include "ControlPacket.h"

#include <base/Clock.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

using conduit::GetU32;

namespace {
void BuildControl(char* out, int type, unsigned int ip, int port) {
  conduit::BuildControlPacket(out, type, ip, port);
}
}  // namespace

// ---- relay sockets ----

BOOL CUDTServer::AddUDPTurningSocket(CUDPSocket* socket) {
  if (!socket || socket->GetLocalPort() == 0) return 0;
  CSingleLock lock(&m_csTurning, TRUE);
  m_mapTurningSockets.SetAt(socket->GetLocalPort(), socket);
  return 1;
}

CUDPSocket* CUDTServer::FindUDPTurningSocket(int port) {
  CSingleLock lock(&m_csTurning, TRUE);
  CUDPSocket* s = nullptr;
  return m_mapTurningSockets.Lookup(port, s) ? s : nullptr;
}

void CUDTServer::RemoveUDPTurningSocket(int port) {
  CUDPSocket* s = nullptr;
  {
    CSingleLock lock(&m_csTurning, TRUE);
    if (!m_mapTurningSockets.Lookup(port, s)) return;
    m_mapTurningSockets.RemoveKey(port);
    m_mapTurningOwners.erase(port);
  }
  // What the relay has taken in still goes on: a session's last 'i' precedes the release.
  s->WaitUntilDrained(200);
  s->Close();
  delete s;
}

void CUDTServer::RemoveAllUDPTurningSocket() {
  CArray<CUDPSocket*, CUDPSocket*> all;
  {
    CSingleLock lock(&m_csTurning, TRUE);
    POSITION pos = m_mapTurningSockets.GetStartPosition();
    while (pos) {
      int port = 0;
      CUDPSocket* s = nullptr;
      m_mapTurningSockets.GetNextAssoc(pos, port, s);
      all.Add(s);
    }
    m_mapTurningSockets.RemoveAll();
    m_mapTurningOwners.clear();
  }
  for (INT_PTR i = 0; i < all.GetSize(); ++i) {
    all[i]->Close();
    delete all[i];
  }
}

int CUDTServer::CreateTurningSocketFor(CClientContext* ctx) {
  CString user;
  {
    CSingleLock tableLock(&m_csContexts, TRUE);
    if (!ctx->m_bLogon) return 0;  // a port and a thread for whoever connects: no
    user = ctx->m_user.m_strUserId;
  }
  {
    // Each socket costs a port and a thread: one user may hold only a few at once, however
    // many connections it opens.
    CSingleLock lock(&m_csTurning, TRUE);
    int held = 0;
    for (const auto& owner : m_mapTurningOwners)
      if (owner.second.user == user) ++held;
    if (held >= m_nMaxTurningSocketsPerUser) return 0;
  }
  CUDPSocket* s = new CUDPSocket;
  s->SetReceiver(&CUDTServer::OnUDPNameServer, s);
  int port = s->Create(0, SOCK_DGRAM);
  if (!port) {
    delete s;
    return 0;
  }
  CSingleLock lock(&m_csTurning, TRUE);
  m_mapTurningSockets.SetAt(port, s);
  m_mapTurningOwners[port] = TurningOwner{ctx->m_nKey, user};
  return port;
}

void CUDTServer::RemoveTurningSocketOf(CClientContext* ctx, int port) {
  {
    // Only the connection that asked for a relay port may give it back.
    CSingleLock lock(&m_csTurning, TRUE);
    auto owner = m_mapTurningOwners.find(port);
    if (owner == m_mapTurningOwners.end() || owner->second.key != ctx->m_nKey) return;
  }
  RemoveUDPTurningSocket(port);
}

void CUDTServer::RemoveTurningSocketsOf(int key) {
  std::vector<int> ports;
  {
    CSingleLock lock(&m_csTurning, TRUE);
    for (const auto& owner : m_mapTurningOwners)
      if (owner.second.key == key) ports.push_back(owner.first);
  }
  for (int port : ports) RemoveUDPTurningSocket(port);
}

namespace {

// The relay's two ends: the first socket that registers (type 1) is end A, the next other one
// end B; later senders become neither, so a stranger cannot take a session's place.
bool IsRelayEnd(const CUDPSocket* s, const sockaddr_in& from) {
  return (s->m_addrRelayA.sin_port != 0 && CUDPSocket::IsSameAddr(from, s->m_addrRelayA)) ||
         (s->m_addrRelayB.sin_port != 0 && CUDPSocket::IsSameAddr(from, s->m_addrRelayB));
}

bool RegisterRelayEnd(CUDPSocket* s, const sockaddr_in& from) {
  if (IsRelayEnd(s, from)) return true;
  if (s->m_addrRelayA.sin_port == 0) {
    s->m_addrRelayA = from;
    return true;
  }
  if (s->m_addrRelayB.sin_port == 0) {
    s->m_addrRelayB = from;
    return true;
  }
  return false;
}

}  // namespace

void CUDTServer::OnUDPNameServer(char* data, int length, sockaddr_in* from, void* user) {
  if (length < 12) return;
  CUDPSocket* s = (CUDPSocket*)user;
  const int type = (unsigned char)data[0];
  char p[12];
  const unsigned int ip = ntohl(from->sin_addr.s_addr);
  const int port = ntohs(from->sin_port);
  if (type == 1) {
    RegisterRelayEnd(s, *from);
    BuildControl(p, 2, ip, port);
    s->SendTo(p, 12, from);
  } else if (type == 3) {
    // Answers go to the packet's source; the introduction goes on only to the other end that
    // registered, never to an address a packet merely names.
    if (!IsRelayEnd(s, *from)) return;
    sockaddr_in target;
    CUDPSocket::MakeAddrFromHost(target, GetU32(data + 4),
                                 (int)((unsigned char)data[8] | (unsigned int)(unsigned char)data[9] << 8));
    if (IsRelayEnd(s, target) && !CUDPSocket::IsSameAddr(target, *from)) {
      BuildControl(p, 3, ip, port);
      s->SendTo(p, 12, &target);
    }
    s->SendTo(data, 12, from);
  } else if (type == 5) {
    BuildControl(p, 6, ip, port);
    s->SendTo(p, 12, from);
  } else if (type == 8) {
    if (!IsRelayEnd(s, *from)) return;  // only a session's own end switches its relay
    std::memcpy(p, data, 12);
    p[0] = 9;
    // This runs on the socket's own thread under its callback lock: the switch is safe.
    s->m_pfnReceive = &CUDTServer::OnUDPTurning;
    s->SendTo(p, 12, from);
  }
}

void CUDTServer::OnUDPTurning(char* data, int length, sockaddr_in* from, void* user) {
  CUDPSocket* s = (CUDPSocket*)user;
  // Forwarding runs only between the two ends that registered; an end that registers late
  // (the other one switched first) is still taken in and answered as in set-up.
  if (CUDPSocket::IsSameAddr(*from, s->m_addrRelayA)) {
    if (s->m_addrRelayB.sin_port != 0) s->SendTo(data, length, &s->m_addrRelayB);
  } else if (s->m_addrRelayB.sin_port != 0 && CUDPSocket::IsSameAddr(*from, s->m_addrRelayB)) {
    s->SendTo(data, length, &s->m_addrRelayA);
  } else if (s->m_addrRelayB.sin_port == 0 && length == 12 && data[0] == 1) {
    OnUDPNameServer(data, length, from, user);
  }
}

// ---- session datagrams ----

void CUDTServer::OnUDPReceiveWork(char* data, int length, sockaddr_in* from, void* user) {
  CUDTWork* work = (CUDTWork*)user;
  if (!work || length < 1 || !from) return;
  CUDPSocket* s;
  {
    CSingleLock carrier(&work->m_csCarrier, TRUE);
    s = work->m_pUDPSocket;
  }
  // Only the peer the set-up agreed on speaks in a session: a stranger's datagram neither
  // reaches the work nor keeps the session alive.
  if (!s || !s->IsFromSessionPeer(*from)) return;
  {
    DWORD now = GetTickCount();
    s->m_dwLastReceived = now ? now : 1;
  }
  if (length == 12 && data[0] == 11) {
    // The peer's confirmation of the hole came after this side's own was answered: answer it
    // still, or the peer would give the punched session up.
    char p[12];
    std::memcpy(p, data, 12);
    p[0] = 12;
    s->SendTo(p, 12, from);
    return;
  }
  switch (data[0]) {
    case 'd': {
      if (!s || length < 5 || !s->m_pRecvMsg) return;
      CNDKMessage& msg = *s->m_pRecvMsg;
      msg.RemoveAll();
      msg.SetId((long)(int)GetU32(data + 1));
      if (length > 5 && msg.BufferToData(data + 5, length - 5, 0) != length - 5) return;
      msg.ResetCurrentIndex();
      work->OnNDKMessage(msg, nullptr);
      break;
    }
    case 'i':
      if (!s || !s->Claim()) return;
      s->m_bDeleteOnExit = 1;
      s->Shutdown();  // stops the keep-alive and gives the relay port back
      work->OnDisconnect(nullptr);
      break;
    case 'j':
      if (s) s->SendActive(1);
      break;
    case 'g':
      work->OnMessage(data, length, nullptr);
      break;
    case 'h':
      work->OnMessageWithOutCtrl(data, length);
      break;
    case 'k':
      work->OnDicomMessage(data, length);
      break;
    default:
      break;
  }
}

UINT CUDTServer::ThreadCloseUDPSocket(LPVOID param) {
  CUDPSocket* s = (CUDPSocket*)param;
  if (!s) return kThreadExitCode;
  s->SendDisconnect();
  Sleep(100);
  s->Close();
  delete s;
  return kThreadExitCode;
}
