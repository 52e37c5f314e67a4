// CUDTServer: UDP peer sessions. The requester (ConnectToPeerUDP) and the responder (command
// 81352) learn their public addresses from a relay socket of the server, punch towards each
// other, confirm the hole with 11/12, and otherwise switch the relay socket to forwarding.
//
// Every wait is on the session socket's punch event and ends as soon as what it waits for has
// arrived; what the receiving thread stored is read under the socket's callback lock.
#include <udt/UDTServer.h>

#include "ControlPacket.h"

#include <base/Clock.h>

#include <udt/udt.h>

#include <algorithm>
#include <chrono>
#include <functional>

using conduit::BuildControlPacket;
using conduit::HostIp;
using conduit::HostPort;
using conduit::IpOfText;
using conduit::kAnswerByte;
using conduit::kAnswerMark;
using conduit::ParseControlPacket;

namespace {

const DWORD kStepMs = 2000;        // one wait of the set-up
const DWORD kStatusWaitMs = 5000;  // the requester's wait for the peer's first word

// Waits until done() holds (run under the callback lock) or ms have passed. The event is
// automatic: a change stored between the check and the wait still wakes it.
// A set-up that the server's stop has ended waits no more.
bool WaitSetup(CUDPSocket* s, DWORD ms, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (s->m_bSetupAbort) return false;
    {
      CSingleLock lock(&s->m_csCallback, TRUE);
      if (done()) return true;
    }
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return false;
    s->WaitPunchEvent(ms - elapsed);
  }
}

void SendControl(CUDPSocket* s, int type, unsigned int ip, int port, const sockaddr_in& to, int times = 1) {
  if (to.sin_port == 0 || to.sin_addr.s_addr == 0) return;  // an address nobody reported
  char p[conduit::kControlPacketSize];
  BuildControlPacket(p, type, ip, port);
  s->SendToRepeat(p, conduit::kControlPacketSize, &to, times);
}

sockaddr_in AddrOf(unsigned int ip, int port) {
  sockaddr_in a;
  CUDPSocket::MakeAddrFromHost(a, ip, port);
  return a;
}

int PunchStateOf(CUDPSocket* s) {
  CSingleLock lock(&s->m_csCallback, TRUE);
  return s->m_nPunchState;
}

sockaddr_in PeerSeen(CUDPSocket* s) {
  CSingleLock lock(&s->m_csCallback, TRUE);
  return AddrOf(s->m_nPeerSeenIP, s->m_nPeerSeenPort);
}

// Up to ten confirmations (11) of the hole, each waiting for the answer (12).
bool ConfirmHole(CUDPSocket* s, const sockaddr_in& hole, const std::function<bool()>& gaveUp) {
  for (int i = 0; i < 10; ++i) {
    SendControl(s, 11, 0, 0, hole);
    if (WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 12 || gaveUp(); }))
      return s->m_nPunchState == 12;
  }
  return false;
}

// Switches the relay socket to forwarding (8, answered 9) and checks the path through it (10,
// echoed by the other side). A check of the other side that came through already counts.
bool SwitchToRelay(CUDPSocket* s, const sockaddr_in& relay, const std::function<bool()>& gaveUp) {
  for (int i = 0; i < 3; ++i) {
    SendControl(s, 8, 0, 0, relay);
    WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 10 || s->m_nPunchState == 9 || gaveUp(); });
    if (gaveUp()) return false;
    if (s->m_nPunchState == 10) return true;
    if (s->m_nPunchState != 9) continue;
    for (int k = 0; k < 3; ++k) {
      SendControl(s, 10, 0, 0, relay);
      if (WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 10 || gaveUp(); }))
        return s->m_nPunchState == 10;
    }
    return false;
  }
  return false;
}

// One's public address from the relay socket (type 1, answered 2).
bool AskRelayAddress(CUDPSocket* s, const sockaddr_in& relay, unsigned int localIp) {
  SendControl(s, 1, localIp, s->m_nLocalPort, relay, 3);
  return WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 2; });
}

}  // namespace

// ---- set-ups in progress ----

struct CUDTServer::SetupScope {
  explicit SetupScope(CUDTServer* server) : m_server(server), ok(server->EnterSetup()) {}
  ~SetupScope() {
    if (ok) m_server->LeaveSetup();
  }
  CUDTServer* m_server;
  const bool ok;
};

bool CUDTServer::EnterSetup() {
  std::lock_guard<std::mutex> lock(m_setupLock);
  if (m_bSetupsAbort || !m_bRunning) return false;
  ++m_nSetups;
  return true;
}

void CUDTServer::LeaveSetup() {
  std::lock_guard<std::mutex> lock(m_setupLock);
  --m_nSetups;
  m_setupsEnded.notify_all();
}

void CUDTServer::RegisterSetupSocket(CUDPSocket* socket, bool add) {
  std::lock_guard<std::mutex> lock(m_setupLock);
  auto at = std::find(m_setupSockets.begin(), m_setupSockets.end(), socket);
  if (!add) {
    if (at != m_setupSockets.end()) m_setupSockets.erase(at);
    return;
  }
  if (at == m_setupSockets.end()) m_setupSockets.push_back(socket);
  if (m_bSetupsAbort) socket->m_bSetupAbort = 1;
}

void CUDTServer::AbortSetups() {
  std::unique_lock<std::mutex> lock(m_setupLock);
  m_bSetupsAbort = true;
  for (CUDPSocket* socket : m_setupSockets) {
    socket->m_bSetupAbort = 1;
    socket->SetPunchEvent();
  }
  // Real time: a set-up ends within one step once woken (a get-info on the main connection
  // at most, 5 s); the stop must not go on while one still uses the connections.
  for (int waited = 0; m_nSetups > 0; ++waited) {
    if (m_setupsEnded.wait_for(lock, std::chrono::seconds(8), [&] { return m_nSetups == 0; })) break;
    lock.unlock();
    CString text;
    text.Format("等待UDP连接结束:%d", waited);
    AppendLog(text);
    lock.lock();
  }
}

// ---- the set-up socket ----

void CUDTServer::OnUDPReceive(char* data, int length, sockaddr_in* from, void* user) {
  if (length < 1 || !user || !from) return;
  CUDPSocket* s = (CUDPSocket*)user;
  if (data[0] >= 'd' && data[0] <= 'l') {
    // The peer's session has begun before this side's: keep what it sends for the session.
    if (s->m_arrEarly.size() < (size_t)CUDPSocket::kMaxEarly)
      s->m_arrEarly.push_back({*from, std::string(data, (size_t)length)});
    return;
  }
  if (length < conduit::kControlPacketSize) return;
  const conduit::ControlPacket k = ParseControlPacket(data);
  const bool answer = data[kAnswerByte] == kAnswerMark;
  char p[conduit::kControlPacketSize];
  switch (k.type) {
    case 2:
      s->m_nPublicIP = k.ip;
      s->m_nPublicPort = k.port;
      s->m_nPunchState = 2;
      s->SetPunchEvent();
      break;
    case 4:
      // A confirmed hole is not moved by a late punch.
      if (s->m_nPunchState == 11 || s->m_nPunchState == 12) break;
      s->m_nPunchState = 4;
      if (!answer) {
        BuildControlPacket(p, 4, s->m_nPublicIP, s->m_nPublicPort);
        p[kAnswerByte] = kAnswerMark;
        s->SendToRepeat(p, conduit::kControlPacketSize, from, 2);
      }
      s->m_nPeerSeenIP = HostIp(*from);
      s->m_nPeerSeenPort = HostPort(*from);
      s->SetPunchEvent();
      break;
    case 9:
    case 12:
      s->m_nPunchState = k.type;
      s->SetPunchEvent();
      break;
    case 10:
      s->m_nPunchState = 10;
      if (!answer) {
        std::memcpy(p, data, conduit::kControlPacketSize);
        p[kAnswerByte] = kAnswerMark;
        s->SendTo(p, conduit::kControlPacketSize, from);
      }
      s->SetPunchEvent();
      break;
    case 11:
      std::memcpy(p, data, conduit::kControlPacketSize);
      p[0] = 12;
      s->SendTo(p, conduit::kControlPacketSize, from);
      break;
    default:
      break;
  }
}

void CUDTServer::AdoptUDPSession(CUDPSocket* s, CUDTWork& work, int relayTarget, int notifyResult) {
  {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    work.m_pServer = this;
    work.m_nRelayTarget = relayTarget;
    work.m_pUDPSocket = s;
  }
  StartSendActive(s);
  if (notifyResult) work.OnConnected(notifyResult);
  // The switch and the datagrams that came early happen under the callback lock, so the session
  // gets everything in the order it arrived.
  CSingleLock lock(&s->m_csCallback, TRUE);
  s->AgreeOnSessionPeer();
  std::vector<CUDPSocket::EarlyDatagram> early;
  early.swap(s->m_arrEarly);
  s->SetReceiver(&CUDTServer::OnUDPReceiveWork, &work);
  // Each is judged by where it came from, as if it arrived now.
  for (CUDPSocket::EarlyDatagram& d : early)
    OnUDPReceiveWork(&d.bytes[0], (int)d.bytes.size(), &d.from, &work);
}

// ---- the requester ----

int CUDTServer::ConnectToPeerUDP(CString uid, CUDTWork& work) {
  NetAddrInfo peer;
  if (!GetNetAddrInfoByUID(uid, peer)) return 0;
  return ConnectToPeerUDP(peer, work);
}

int CUDTServer::ConnectToPeerUDP(long handle, CUDTWork& work) {
  NetAddrInfo peer;
  if (!GetNetAddrInfoByPointer(handle, peer)) return 0;
  return ConnectToPeerUDP(peer, work);
}

int CUDTServer::ConnectToPeerUDP(NetAddrInfo& peer, CUDTWork& work) {
  SetupScope setup(this);
  if (!setup.ok) return 0;
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  int relayPort = 0;
  if (!GetCreateUDPTurningPort(relayPort)) return 0;
  sockaddr_in relay{};
  CString serverAddress;
  {
    CSingleLock state(&m_csState, TRUE);
    serverAddress = m_strServerAddress;
  }
  CUDPSocket* s = new CUDPSocket;
  s->SetReceiver(&CUDTServer::OnUDPReceive, s);
  if (!conduit::Resolve(serverAddress, relayPort, relay, SOCK_DGRAM) || !s->Create(0, SOCK_DGRAM)) {
    delete s;
    GetDestroyUDPTurningPort(relayPort);
    return 0;
  }
  RegisterSetupSocket(s, true);
  const unsigned int localIp = IpOfText(GetLocalIP(nullptr));
  const unsigned long key = work.GetRequestKey();
  bool pending = false;
  auto stopped = [&] { return s->m_bSetupAbort.load() != 0; };
  auto fail = [&]() {
    if (pending) LeaveWaitingWork(&work);
    {
      CSingleLock carrier(&work.m_csCarrier, TRUE);
      if (work.m_pUDPSocket == s) work.m_pUDPSocket = nullptr;
    }
    // Stopping: the main connection goes with the relay port it asked for.
    const bool release = !stopped();
    RegisterSetupSocket(s, false);
    s->Close();
    delete s;
    if (release) GetDestroyUDPTurningPort(relayPort);
    return 0;
  };
  auto status = [&] {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    return work.m_nConnectState;
  };
  // The peer reports -1 when it cannot (or will not) take the session: nothing more to try;
  // neither when the server stops.
  auto refused = [&] { return status() == -1; };
  auto gaveUp = [&] { return refused() || stopped(); };

  // Own public address, from the relay socket.
  if (!AskRelayAddress(s, relay, localIp)) return fail();

  // Ask the peer for its side of the session.
  s->ResetPunchEvent();
  work.m_evConnect.ResetEvent();
  {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    work.m_pUDPSocket = s;
    work.m_nConnectState = 11;
    work.m_nPeerIP = 0;
    work.m_nPeerPort = 0;
    work.m_nPeerLocalPort = 0;
  }
  // The work stays among the pending requests for the whole set-up: the peer's status 12 comes
  // only after its own first punches (three waits), later than the first wait below.
  EnterWaitingWork(&work);
  pending = true;
  CNDKMessage request(UDT_CMD_UDP_PUNCHING_UDP_SOCKET);
  request.Add(work.m_nAppValue);
  request.Add(key);
  request.Add((unsigned int)s->m_nPublicIP);
  request.Add((unsigned short)s->m_nPublicPort);
  request.Add(s->m_nLocalPort);
  request.Add(relayPort);
  NetAddrInfoToMsg(main->m_addrInfo, request);
  if (SendRelayedCmd(request, peer.m_user.m_nSocket) <= 0) {
    CString text;
    text.Format("ConnectToPeerUDP:%s", UDT::getlasterror_desc());
    SetError(text);
    return fail();
  }

  auto failWithPeersText = [&]() {
    CString text;
    {
      CSingleLock carrier(&work.m_csCarrier, TRUE);
      text.Format("ConnectToPeerUDP:%s", work.m_strLastError.GetString());
    }
    SetError(text);
    return fail();
  };

  WaitSetup(s, kStatusWaitMs, [&] { return s->m_nPunchState == 4 || status() == 12 || gaveUp(); });
  int result = 0;
  if (refused()) return failWithPeersText();
  if (stopped()) return fail();
  if (PunchStateOf(s) == 4) {
    // The peer's punch came through: aim at where it came from.
    s->m_addrPeer = PeerSeen(s);
    result = 10;
  }
  for (int pass = 0; pass < 5 && !result && !gaveUp(); ++pass) {
    unsigned int peerIp;
    int peerPort, peerLocalPort;
    {
      CSingleLock carrier(&work.m_csCarrier, TRUE);
      peerIp = work.m_nPeerIP;
      peerPort = work.m_nPeerPort;
      peerLocalPort = work.m_nPeerLocalPort;
    }
    SendControl(s, 3, peerIp, peerPort, relay);
    SendControl(s, 4, s->m_nPublicIP, s->m_nPublicPort, AddrOf(peerIp, peerPort));
    for (INT_PTR i = 0; i < peer.m_arrLocalIP.GetSize(); ++i)
      SendControl(s, 4, s->m_nPublicIP, s->m_nPublicPort,
                  AddrOf(IpOfText(peer.m_arrLocalIP[i]), peerLocalPort));
    // A status 12 arriving wakes this wait too: the next pass aims at the address it carries.
    const bool woken = WaitSetup(s, kStepMs, [&] {
      return s->m_nPunchState == 4 || s->m_nPunchState == 11 || gaveUp() || (peerPort == 0 && status() == 12);
    });
    if (!woken || PunchStateOf(s) != 4) continue;
    const sockaddr_in hole = PeerSeen(s);
    if (ConfirmHole(s, hole, gaveUp)) {
      s->m_addrPeer = hole;
      result = 40;
    }
    break;
  }
  if (!result && !gaveUp() && SwitchToRelay(s, relay, gaveUp)) {
    s->m_addrPeer = relay;
    result = 50;
  }
  LeaveWaitingWork(&work);
  pending = false;
  if (!result) return refused() ? failWithPeersText() : fail();
  RegisterSetupSocket(s, false);
  if (result == 50) {
    // The relay port carries the session: it goes back to the server when the socket closes.
    s->m_pServer = this;
    s->m_nRelayPort = relayPort;
  } else {
    GetDestroyUDPTurningPort(relayPort);
  }
  AdoptUDPSession(s, work, peer.m_user.m_nSocket, 0);
  return result;
}

// ---- the responder ----

void CUDTServer::OnCmdRequestUDPPunchingUDPSocket(CNDKMessage& msg, CClientContext* ctx) {
  NetAddrInfo a;
  if (msg.GetNbElements() < 6 || !NetAddrInfoFromMsg(a, msg, 6)) return;
  int workId = 0, aUdpPort = 0, relayPort = 0;
  unsigned long key = 0;
  unsigned int aIp = 0;
  unsigned short aPort = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  msg.GetAt(2, aIp);
  msg.GetAt(3, aPort);
  msg.GetAt(4, aUdpPort);
  msg.GetAt(5, relayPort);
  auto report = [&](int status, const CString& text) {
    if (!a.m_user.m_nSocket) return;
    CNDKMessage failed(UDT_CMD_WORK_STATUS);
    failed.Add(key);
    failed.Add(status);
    failed.Add(text);
    SendCmd(ctx, &failed, a.m_user.m_nSocket);
  };
  // This blocks the main connection's receiving thread: the server's stop ends it.
  SetupScope setup(this);
  if (!setup.ok) {
    report(-1, "参数错误");
    return;
  }
  // The application is asked first: a session it refuses is not set up (and so never reported
  // to the requester as made).
  CUDTWork* work = OnRequestUDTWork(a.m_user, workId);
  if (!work) {
    report(-1, "OnRequestUDTWork Failed");
    return;
  }
  CString serverAddress;
  {
    CSingleLock state(&m_csState, TRUE);
    serverAddress = m_strServerAddress;
  }
  sockaddr_in relay{};
  CUDPSocket* s = new CUDPSocket;
  s->SetReceiver(&CUDTServer::OnUDPReceive, s);
  if (relayPort <= 0 || relayPort > 65535 || !conduit::Resolve(serverAddress, relayPort, relay, SOCK_DGRAM) ||
      !s->Create(0, SOCK_DGRAM)) {
    delete s;
    report(-1, "参数错误");
    return;
  }
  RegisterSetupSocket(s, true);
  auto dropSocket = [&] {
    RegisterSetupSocket(s, false);
    s->Close();
    delete s;
  };
  const unsigned int localIp = IpOfText(GetLocalIP(nullptr));
  const sockaddr_in aPublic = AddrOf(aIp, aPort);
  auto punchA = [&](unsigned int ownIp, int ownPort, int publicTimes) {
    SendControl(s, 4, ownIp, ownPort, aPublic, publicTimes);
    for (INT_PTR i = 0; i < a.m_arrLocalIP.GetSize(); ++i)
      SendControl(s, 4, ownIp, ownPort, AddrOf(IpOfText(a.m_arrLocalIP[i]), aUdpPort));
  };
  auto stopped = [&] { return s->m_bSetupAbort.load() != 0; };
  int result = 0;
  // The requester may be reachable as it is.
  for (int pass = 0; pass < 3 && !result && !stopped(); ++pass) {
    punchA(localIp, s->m_nLocalPort, 1);
    if (WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 4; })) {
      s->m_addrPeer = PeerSeen(s);
      result = 10;
    }
  }
  if (!result) {
    if (!AskRelayAddress(s, relay, localIp)) {
      dropSocket();
      report(-1, "参数错误");
      return;
    }
    CNDKMessage ready(UDT_CMD_WORK_STATUS);
    ready.Add(key);
    ready.Add(12);
    ready.Add((unsigned int)s->m_nPublicIP);
    ready.Add((unsigned short)s->m_nPublicPort);
    ready.Add(s->m_nLocalPort);
    SendCmd(ctx, &ready, a.m_user.m_nSocket);
    for (int pass = 0; pass < 5 && !result && !stopped(); ++pass) {
      SendControl(s, 3, aIp, aPort, relay, 2);
      punchA(s->m_nPublicIP, s->m_nPublicPort, 2);
      if (!WaitSetup(s, kStepMs, [&] { return s->m_nPunchState == 4 || s->m_nPunchState == 11; })) continue;
      if (PunchStateOf(s) != 4) continue;
      const sockaddr_in hole = PeerSeen(s);
      if (ConfirmHole(s, hole, stopped)) {
        s->m_addrPeer = hole;
        result = 40;
      }
      break;
    }
    if (!result && !stopped() && SwitchToRelay(s, relay, stopped)) {
      s->m_addrPeer = relay;
      result = 50;
    }
  }
  if (!result) {
    dropSocket();
    report(-1, "参数错误");
    return;
  }
  RegisterSetupSocket(s, false);
  AdoptUDPSession(s, *work, a.m_user.m_nSocket, result);
}
