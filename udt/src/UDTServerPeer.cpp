// CUDTServer: the main connection, peer connections over UDT (direct, reverse, local, punched
// rendezvous, relay through the server), the UDP name server, punching clients and the
// keep-alive of UDT connections.
//
// Sections: [packets] [name-server] [punch-client] [connect] [connect-to-peer] [responder]
// [relay] [keep-alive]
#include <udt/UDTServer.h>

#include "ControlPacket.h"

#include <base/Clock.h>
#include <ui/WindowApi.h>

#include <udt/udt.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace {

// ==== [packets] ====

using conduit::HostIp;
using conduit::HostPort;
using conduit::IpOfText;
using conduit::Resolve;
using conduit::TextOfIp;
typedef conduit::ControlPacket NamePacket;

NamePacket ParsePacket(const char* p) { return conduit::ParseControlPacket(p); }

// Types used here: 1 asks for one's public address and 2 answers, 3 names the peer to the name
// server, 4 goes from one punching side to the other, 5 probes a local network and 6 answers, 7
// ends the punching client's thread.
void SendPacket(int socket, int type, unsigned int ip, int port, const sockaddr_in& to) {
  char p[12];
  conduit::BuildControlPacket(p, type, ip, port);
  ::sendto(socket, p, 12, 0, (const sockaddr*)&to, sizeof(to));
}

std::mutex g_timeMapLock;  // guards both keep-alive tables of the process

// The sessions' probe schedule: keep-alive id -> the server that times it and the next tick due.
struct KeepAliveDue {
  // The table is shared by the whole process while a keep-alive thread belongs to one server; each
  // thread passes over the entries of others by this field.
  CUDTServer* server;
  ULONGLONG due;
};
std::map<UINT, KeepAliveDue> g_keepAliveDue;
UINT g_nextKeepAliveId = 0x40000000;  // apart from the window layer's timer ids
const DWORD kKeepAliveMs = 1800;

}  // namespace

// Outgoing connections leave from the listening port: they share its UDT multiplexer instead of
// making one each. Every multiplexer UDT4 tears down leaves its reading thread on a closed
// socket number for a moment, where it can take another connection's packets.
void CUDTServer::ShareListeningPort(int s) {
  // Without a listening port there is nothing to share. The socket then stays unbound and UDT
  // picks a port when it connects.
  if (!m_bRunning || !m_nListenPort) return;
  // UDT shares a multiplexer only between sockets with the same port and the same packet size that
  // allow reuse, so both options are set, and before the bind.
  int mss = m_nMSS;
  bool reuse = true;
  UDT::setsockopt(s, 0, UDT_MSS, &mss, sizeof(mss));
  UDT::setsockopt(s, 0, UDT_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in own;
  CUDPSocket::MakeAddr(own, nullptr, m_nListenPort);
  UDT::bind(s, (sockaddr*)&own, sizeof(own));
}

// ==== [name-server] ====

BOOL CUDTServer::StartNameServer(int port) {
  int h = CUDPSocket::OpenDatagramSocket();
  if (h < 0) return 0;
  sockaddr_in any{};
  CUDPSocket::MakeAddr(any, nullptr, port);
  socklen_t len = sizeof(any);
  if (::bind(h, (sockaddr*)&any, sizeof(any)) != 0 || ::getsockname(h, (sockaddr*)&any, &len) != 0) {
    ::close(h);
    return 0;
  }
  // Stored before the thread starts, as the thread takes its socket from this member.
  m_hNameServerSocket = h;
  m_nMyNameServerPort = ntohs(any.sin_port);
  m_pNameServerThread = BeginThread(&CUDTServer::ThreadUDPPunching, this);
  if (!m_pNameServerThread) {
    ::close(h);
    m_hNameServerSocket = 0;
    m_nMyNameServerPort = 0;
    return 0;
  }
  return 1;
}

UINT CUDTServer::ThreadUDPPunching(LPVOID param) {
  CUDTServer* self = (CUDTServer*)param;
  // From here on the thread owns the socket and closes it when it leaves its loop. StartNameServer
  // closes it only when no thread could be started.
  const int h = self->m_hNameServerSocket;
  while (self->m_bThreadsRun) {
    char p[12];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    CUDPSocket::WaitReadable(h, -1);
    // MSG_TRUNC makes the call return the full length of the datagram, so a longer one is seen as
    // such and dropped below instead of passing as 12 bytes. MSG_DONTWAIT keeps the thread from
    // blocking if the datagram is gone after all.
    ssize_t n = ::recvfrom(h, p, sizeof(p), MSG_TRUNC | MSG_DONTWAIT, (sockaddr*)&from, &len);
    if (n <= 0) {
      if (!self->m_bThreadsRun) break;
      continue;
    }
    if (n != 12) continue;  // not a name-server packet
    NamePacket k = ParsePacket(p);
    if (k.type == 1) {
      // The answer carries the source address of the question as it arrived here, which behind
      // address translation is the public one.
      SendPacket(h, 2, HostIp(from), HostPort(from), from);
    } else if (k.type == 3) {
      // Answered to its source only: the name server sends nothing to an address a packet
      // names (the peer's punching client has no use for an introduction, and a stranger
      // would have it send packets anywhere).
      ::sendto(h, p, 12, 0, (const sockaddr*)&from, sizeof(from));
    } else if (k.type == 5) {
      // The probe goes back as type 6 with the address and port of its sender in it, low byte
      // first: port 4660, hexadecimal 1234, is stored as 34 and then 12.
      p[0] = 6;
      for (int i = 0; i < 4; ++i) p[4 + i] = (char)((HostIp(from) >> (8 * i)) & 0xFF);
      p[8] = (char)(HostPort(from) & 0xFF);
      p[9] = (char)((HostPort(from) >> 8) & 0xFF);
      ::sendto(h, p, 12, 0, (const sockaddr*)&from, sizeof(from));
    }
  }
  ::close(h);
  self->m_pNameServerThread = nullptr;
  return kThreadExitCode;
}

// ==== [punch-client] ====

struct CUDTServer::PunchClient {
  CUDTServer* server = nullptr;
  // Set to -1 once UDT is to have the socket, so that stopping the client does not close it.
  int socket = -1;
  int port = 0;
  // Guards self, lastType and source, which the thread writes and the connecting thread reads.
  std::mutex lock;
  NamePacket self;       // the last type 2: one's public address
  int lastType = 0;      // of the last type 4 or 6
  sockaddr_in source{};  // its source
  std::atomic<int> run{1};
  // Resets itself after one wait and is set for types 2, 4 and 6 alike. A waiter therefore checks
  // the stored fields to see whether its own answer has come.
  CEvent event{FALSE, FALSE};
  // Stays set once the thread is through; StopPunchClient waits for it before it deletes the
  // object.
  CEvent ended{FALSE, TRUE};
  int stopPipe[2] = {-1, -1};
};

// Opens a datagram socket on a port of the system's choice and starts its reading thread. Returns
// null with everything released on failure; otherwise the caller has to end it with
// StopPunchClient.
CUDTServer::PunchClient* CUDTServer::StartPunchClient() {
  PunchClient* c = new PunchClient;
  c->server = this;
  c->socket = CUDPSocket::OpenDatagramSocket();
  sockaddr_in any{};
  CUDPSocket::MakeAddr(any, nullptr, 0);
  socklen_t len = sizeof(any);
  if (c->socket < 0 || ::bind(c->socket, (sockaddr*)&any, sizeof(any)) != 0 ||
      ::getsockname(c->socket, (sockaddr*)&any, &len) != 0 ||
      ::pipe2(c->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (c->socket >= 0) ::close(c->socket);
    delete c;
    return nullptr;
  }
  c->port = ntohs(any.sin_port);
  if (!BeginThread(&CUDTServer::ThreadUDPPunchingClient, c)) {
    ::close(c->socket);
    ::close(c->stopPipe[0]);
    ::close(c->stopPipe[1]);
    delete c;
    return nullptr;
  }
  return c;
}

// Ends the thread and deletes c, so the caller must not use it again. With closeSocket false the
// socket stays open, and the caller must have taken its number out beforehand.
void CUDTServer::StopPunchClient(PunchClient* c, bool closeSocket) {
  if (!c) return;
  c->run = 0;
  // The thread waits on the socket and this pipe: it ends now, not when a packet happens to come,
  // so the socket is free for UDT afterwards.
  char one = 1;
  (void)!::write(c->stopPipe[1], &one, 1);
  WaitForSingleObject(c->ended.m_hObject, INFINITE);
  ::close(c->stopPipe[0]);
  ::close(c->stopPipe[1]);
  if (closeSocket && c->socket >= 0) ::close(c->socket);
  delete c;
}

// Sends a type 5 to the peer's name server port at each of its local addresses and succeeds if a
// type 6 comes back, which means that both are on one network.
BOOL CUDTServer::ProbeLocalNetwork(PunchClient* c, const NetAddrInfo& peer) {
  const unsigned int localIp = IpOfText(GetLocalIP(nullptr));
  for (INT_PTR i = 0; i < peer.m_arrLocalIP.GetSize(); ++i) {
    sockaddr_in to;
    CUDPSocket::MakeAddr(to, peer.m_arrLocalIP[i], peer.m_nNameServerPort);
    // Sent twice, as a single datagram may be lost.
    SendPacket(c->socket, 5, localIp, c->port, to);
    SendPacket(c->socket, 5, localIp, c->port, to);
  }
  // One wait of half a second covers all the addresses. It ends with the first answer, whichever
  // address that came from.
  WaitForSingleObject(c->event.m_hObject, 500);
  std::lock_guard<std::mutex> lock(c->lock);
  return c->lastType == 6;
}

// Asks the name server which public address c's socket has. It must be asked from the socket that
// is punched with later, because the translation belongs to that socket.
BOOL CUDTServer::AskOwnAddress(PunchClient* c, const sockaddr_in& nameServer, unsigned int localIp,
                               unsigned int& ip, int& port) {
  NamePacket own;
  // At most three questions with half a second each, so an unreachable name server costs about 1.5
  // seconds. Waking for another packet only uses up one try.
  for (int i = 0; i < 3 && own.type != 2; ++i) {
    SendPacket(c->socket, 1, localIp, c->port, nameServer);
    WaitForSingleObject(c->event.m_hObject, 500);
    std::lock_guard<std::mutex> lock(c->lock);
    own = c->self;
  }
  ip = own.ip;
  port = own.port;
  return own.type == 2;
}

// Both sides run this at about the same time. A type 4 sent to the peer opens this side's own
// translation for packets from there, even if that packet is itself dropped on arrival.
BOOL CUDTServer::PunchPasses(PunchClient* c, const sockaddr_in& nameServer, unsigned int peerIp, int peerPort,
                             unsigned int ownIp, int ownPort, sockaddr_in& hole) {
  sockaddr_in peerPublic;
  CUDPSocket::MakeAddrFromHost(peerPublic, peerIp, peerPort);
  bool punched = false;
  // Five passes of 200 ms give the peer about a second to start sending too.
  for (int pass = 0; pass < 5 && !punched; ++pass) {
    SendPacket(c->socket, 3, peerIp, peerPort, nameServer);
    SendPacket(c->socket, 4, ownIp, ownPort, peerPublic);
    WaitForSingleObject(c->event.m_hObject, 200);
    std::lock_guard<std::mutex> lock(c->lock);
    if (c->lastType == 4) {
      punched = true;
      // The address the packet really came from is used, not the announced one, as a translator
      // may give the peer another port towards this side.
      hole = c->source;
    }
  }
  if (punched) {
    // The peer may not have received a type 4 yet. Two more go through the hole now found, so that
    // it can finish as well.
    SendPacket(c->socket, 4, ownIp, ownPort, hole);
    SendPacket(c->socket, 4, ownIp, ownPort, hole);
  }
  return punched;
}

UINT CUDTServer::ThreadUDPPunchingClient(LPVOID param) {
  PunchClient* c = (PunchClient*)param;
  while (c->run && c->server->m_bThreadsRun) {
    pollfd fds[2] = {{c->socket, POLLIN, 0}, {c->stopPipe[0], POLLIN, 0}};
    // An interrupted poll is simply repeated after the run flags have been checked again.
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop pipe goes before a waiting packet, so a busy socket cannot delay the end.
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    char p[12];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(c->socket, p, sizeof(p), MSG_TRUNC | MSG_DONTWAIT, (sockaddr*)&from, &len);
    if (n != 12) continue;
    NamePacket k = ParsePacket(p);
    if (k.type == 2) {
      std::lock_guard<std::mutex> lock(c->lock);
      c->self = k;
    } else if (k.type == 4 || k.type == 6) {
      std::lock_guard<std::mutex> lock(c->lock);
      c->lastType = k.type;
      c->source = from;
    } else if (k.type == 7) {
      c->event.SetEvent();
      break;
    } else {
      // Other types set no event. The name server sends type 3 back to its sender, and that echo
      // would otherwise cut short the wait of a punching pass.
      continue;
    }
    c->event.SetEvent();
  }
  c->event.SetEvent();
  // The last use of c: StopPunchClient may delete it as soon as this event is set.
  c->ended.SetEvent();
  return kThreadExitCode;
}

// ==== [connect] ====

BOOL CUDTServer::ConnectToServer(const CString& address, int port) {
  {
    CSingleLock state(&m_csState, TRUE);
    // An existing connection counts as success whatever address was asked for. A main context that
    // is not connected yet makes the call fail instead of starting a second one.
    if (m_bConnected && m_pMainContext) return 1;
    if (m_pMainContext) {
      state.Unlock();
      SetError("ConnectToServer:客户端主连接已经在使用中");
      return 0;
    }
  }
  CString text;
  int s = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (s == UDT::INVALID_SOCK) {
    text.Format("ConnectToServer:%s", UDT::getlasterror_desc());
    SetError(text);
    return 0;
  }
  ShareListeningPort(s);
  sockaddr_in to{};
  if (!Resolve(address, port, to)) {
    UDT::close(s);
    SetError("ConnectToServer:Server地址端口无效");
    return 0;
  }
  if (UDT::connect(s, (sockaddr*)&to, sizeof(to)) == UDT::ERROR) {
    text.Format("ConnectToServer:%s", UDT::getlasterror_desc());
    UDT::close(s);
    SetError(text);
    return 0;
  }
  int len = sizeof(to);
  {
    // Kept for later: the relay step opens a second connection to this address and port, and the
    // punching finds the name server at the same address.
    CSingleLock state(&m_csState, TRUE);
    m_strServerAddress = address;
    m_nServerUDTPort = port;
  }
  // The table takes it in as the main connection; from then on it is only reached through
  // m_pMainContext, which its removal clears.
  if (!AssociateIncomingClientWithContext(s, to, len, CClientContext::eServer, nullptr)) return 0;
  // The address exchange runs over the new main connection. Without its result no method of
  // reaching a peer can be chosen, so a failure closes the connection again.
  BOOL r = GetAddrAtServer();
  if (!r) {
    // The table lock comes before the state lock, here as in DisconnectFromServer, so that the two
    // cannot block each other.
    CSingleLock tableLock(&m_csContexts, TRUE);
    CSingleLock state(&m_csState, TRUE);
    if (m_pMainContext) AbortiveClose(m_pMainContext);
  }
  return r;
}

void CUDTServer::DisconnectFromServer() {
  CSingleLock tableLock(&m_csContexts, TRUE);
  CSingleLock state(&m_csState, TRUE);
  if (m_pMainContext) AbortiveClose(m_pMainContext);
}

// With udpSocket 0 this is an ordinary connection from the listening port. Otherwise that punched
// socket carries a rendezvous, in which both sides connect at the same time and neither listens.
BOOL CUDTServer::Connect(const CString& address, int port, CUDTWork* work, unsigned int udpSocket) {
  if (!m_bRunning || !m_nListenPort) {
    AppendLog("Connect:服务未启动");
    return 0;
  }
  CString text;
  int s = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (s == UDT::INVALID_SOCK) {
    text.Format("Connect:%s", UDT::getlasterror_desc());
    SetError(text);
    return 0;
  }
  auto fail = [&](const CString& t) {
    UDT::close(s);
    SetError(t);
    return 0;
  };
  if (udpSocket != 0) {
    bool rendezvous = true;
    UDT::setsockopt(s, 0, UDT_RENDEZVOUS, &rendezvous, sizeof(rendezvous));
    // UDT takes over the existing UDP socket, because the hole in the translation is open for that
    // socket's port alone.
    if (UDT::bind2(s, (UDPSOCKET)udpSocket) == UDT::ERROR) {
      text.Format("Connect:%s", UDT::getlasterror_desc());
      return fail(text);
    }
  } else {
    ShareListeningPort(s);
  }
  sockaddr_in to{};
  if (!Resolve(address, port, to)) return fail("Connect:Peer地址端口无效");
  if (UDT::connect(s, (sockaddr*)&to, sizeof(to)) == UDT::ERROR) {
    text.Format("Connect:%s", UDT::getlasterror_desc());
    return fail(text);
  }
  sockaddr_in own{};
  int len = sizeof(own);
  UDT::getsockname(s, (sockaddr*)&own, &len);
  // The work goes along so that the new context is linked to it; ConnectAndBind then finds the
  // connection in work.m_pUDTContext.
  return AssociateIncomingClientWithContext(s, own, len, CClientContext::ePeer, work) != nullptr;
}

// Modes 1 and 2 dial the peer's server address, 3 its local addresses in turn, 4 the punched hole.
// The result is positive when bound and 0 when no connection came about. It is negative when the
// peer refused or did not answer, or a parameter was missing. After mode 1, ConnectToPeer goes on
// to the relay for 0 but gives up on a negative result.
int CUDTServer::ConnectAndBind(CClientContext* main, NetAddrInfo& peer, CUDTWork& work, int mode,
                               unsigned long key, unsigned int udpSocket) {
  BOOL connected = 0;
  if (mode == 1 || mode == 2) {
    if (peer.m_strServerIP.IsEmpty() || peer.m_nUDTServerPort == 0) return -1;
    connected = Connect(peer.m_strServerIP, peer.m_nUDTServerPort, &work, 0);
  } else if (mode == 3) {
    // Stops at the first address that connects. Each address that does not answer costs a full UDT
    // connection attempt.
    for (INT_PTR i = 0; i < peer.m_arrLocalIP.GetSize() && !connected; ++i)
      connected = Connect(peer.m_arrLocalIP[i], peer.m_nUDTServerPort, &work, 0);
  } else if (mode == 4) {
    if (udpSocket == 0) return -1;
    // No hello follows here. The commands sent through the server have already told both sides
    // which work the connection is for.
    if (Connect(peer.m_strServerIP, peer.m_nServerPort, &work, udpSocket)) return 4;
    return 0;
  } else {
    return -1;
  }
  if (!connected) return 0;
  CClientContext* ctx;
  {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    ctx = work.m_pUDTContext;
  }
  if (!ctx || !main) return 0;
  CNDKMessage hello(UDT_INFO_PEER_HELLO), reply;
  // The order must match the indices read in OnGetInfoPeerHello: work id, key, four fields of this
  // user and the peer's socket number.
  hello.Add(work.m_nAppValue);
  hello.Add(key);
  hello.Add(main->m_user.m_nValue);
  hello.Add(main->m_user.m_strUserId);
  hello.Add(main->m_user.m_strText);
  hello.Add(main->m_user.m_nSocket);
  hello.Add(peer.m_user.m_nSocket);
  if (SendGetInfo(&hello, ctx, reply) != 1) return -2;
  if (reply.GetNbElements() < 1) return -3;
  int accepted = 0;
  reply.GetAt(0, accepted);
  if (!accepted) {
    CString why;
    reply.GetAt(1, why);
    CString text;
    text.Format("ConnetToPeer:%s", why);
    SetError(text);
    return -4;
  }
  work.m_pServer = this;
  return 1;
}

int CUDTServer::SendRelayedCmd(CNDKMessage& msg, int target) {
  // The target is the key of the peer's main connection at the server, which passes the command
  // on.
  return SendOnMain(&msg, CClientContext::eCommand, target);
}

// ==== [connect-to-peer] ====

int CUDTServer::ConnectToPeer(long handle, CUDTWork& work) {
  NetAddrInfo peer;
  if (!GetNetAddrInfoByPointer(handle, peer)) return 0;
  return ConnectToPeer(peer, work);
}

// Tries the methods in order and blocks until one succeeds or fails for good. Returns 10 direct,
// 20 reverse, 31 or 32 local, 40 punched, 50 relayed, and 0 for failure. After a punched hole the
// server address and port in peer have been replaced by those of the hole.
int CUDTServer::ConnectToPeer(NetAddrInfo& peer, CUDTWork& work) {
  CClientContext* main = MainIfUp();
  if (!main) return 0;
  const unsigned long key = work.GetRequestKey();
  auto connected = [&] {
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    return work.m_pUDTContext;
  };
  auto keepAlive = [&] {
    if (CClientContext* ctx = connected()) StartSendActive(ctx);
  };
  CString text;
  bool relay = false;
  // 1. The peer is reachable directly.
  if (peer.m_nNetType == 1) {
    // Key 0, because nothing waits on this side; the peer's application is asked for a work when
    // the hello arrives.
    int r = ConnectAndBind(main, peer, work, 1, 0, 0);
    if (r > 0) {
      keepAlive();
      return 10;
    }
    if (r < 0) return 0;
    relay = true;
  } else if (main->m_addrInfo.m_nNetType == 1) {
    // 2. This side is reachable: the peer connects back.
    work.m_pServer = this;
    {
      CSingleLock carrier(&work.m_csCarrier, TRUE);
      // In this state status reports are refused, and only OnCmdConnectFailed or the peer's own
      // connection ends the wait.
      work.m_nConnectState = CUDTWork::kWaitingReverseConnect;
    }
    // Reset before the work is entered. A signal from an earlier method would end this wait at
    // once, and a reset after the entry could wipe out a real answer. The later steps keep the
    // same order.
    work.m_evConnect.ResetEvent();
    EnterWaitingWork(&work);
    CNDKMessage request(UDT_INFO_REVERSE_CONNECT), reply;
    request.Add(work.m_nAppValue);
    request.Add(key);
    request.Add(peer.m_user.m_nSocket);
    int ok = 0;
    if (SendGetInfo(&request, main, reply) == 1) reply.GetAt(0, ok);
    if (ok) {
      MsgWaitForSingleObject(work.m_evConnect.m_hObject, 10000);
    } else {
      CString why;
      reply.GetAt(1, why);
      text.Format("ConnetToPeer:%s", why);
      SetError(text);
    }
    LeaveWaitingWork(&work);
    {
      CSingleLock carrier(&work.m_csCarrier, TRUE);
      // Only an unanswered wait is cleared, so that a late failure command no longer fits this
      // work.
      if (work.m_nConnectState == CUDTWork::kWaitingReverseConnect) work.m_nConnectState = 0;
    }
    // The connection decides, not the event, which is also set for a refusal. Refusal and timeout
    // both lead on to the relay.
    if (connected()) {
      keepAlive();
      return 20;
    }
    relay = true;
  }
  if (!relay) {
    // 3. Both behind address translation: the local network first.
    PunchClient* c = StartPunchClient();
    if (!c) return 0;
    if (ProbeLocalNetwork(c, peer)) {
      StopPunchClient(c, true);
      // If the local connection now fails, c stays null, and the punching further down starts a
      // new client with a new port.
      c = nullptr;
      if (ConnectAndBind(main, peer, work, 3, 0, 0) > 0) return 31;
    }
    // 4. Ask the peer to try this side's local addresses.
    work.m_nConnectState = 4;
    work.m_pServer = this;
    work.m_evConnect.ResetEvent();
    EnterWaitingWork(&work);
    CNDKMessage tryLocal(UDT_CMD_TRY_LOCAL);
    tryLocal.Add(work.m_nAppValue);
    tryLocal.Add(key);
    NetAddrInfoToMsg(main->m_addrInfo, tryLocal);
    int sent = SendRelayedCmd(tryLocal, peer.m_user.m_nSocket);
    if (sent <= 0) {
      text.Format("ConnectToPeer:%s", UDT::getlasterror_desc());
      SetError(text);
      LeaveWaitingWork(&work);
      StopPunchClient(c, true);
      return 0;
    }
    MsgWaitForSingleObject(work.m_evConnect.m_hObject, 5000);
    LeaveWaitingWork(&work);
    if (work.m_nConnectState == 5) {
      StopPunchClient(c, true);
      // The peer reports 5 also when its connection then failed: only a connection counts.
      return connected() ? 32 : 0;
    }
    // Only 6 leads on to the punching. A timeout leaves 4 in place and ends the attempt here, as
    // does -1.
    if (work.m_nConnectState != 6) {
      StopPunchClient(c, true);
      return 0;
    }
    // 5. A punched hole and a UDT rendezvous through it.
    if (!c) c = StartPunchClient();
    if (!c) return 0;
    sockaddr_in nameServer;
    CUDPSocket::MakeAddr(nameServer, m_strServerAddress, m_nServerNameServerPort);
    NamePacket own;
    if (!AskOwnAddress(c, nameServer, IpOfText(GetLocalIP(nullptr)), own.ip, own.port)) {
      StopPunchClient(c, true);
      return 0;
    }
    work.m_nConnectState = 1;
    work.m_evConnect.ResetEvent();
    EnterWaitingWork(&work);
    CNDKMessage punch(UDT_CMD_UDP_PUNCHING);
    punch.Add(work.m_nAppValue);
    punch.Add(key);
    punch.Add((unsigned int)own.ip);
    punch.Add((unsigned short)own.port);
    NetAddrInfoToMsg(main->m_addrInfo, punch);
    if (SendRelayedCmd(punch, peer.m_user.m_nSocket) <= 0) {
      text.Format("ConnectToPeer:%s", UDT::getlasterror_desc());
      SetError(text);
      LeaveWaitingWork(&work);
      StopPunchClient(c, true);
      return 0;
    }
    // The peer answers with status 2 once it knows its own public address, which is then in
    // m_nPeerIP and m_nPeerPort.
    MsgWaitForSingleObject(work.m_evConnect.m_hObject, 5000);
    LeaveWaitingWork(&work);
    if (work.m_nConnectState != 2) {
      StopPunchClient(c, true);
      return 0;
    }
    sockaddr_in hole{};
    const bool punched = PunchPasses(c, nameServer, work.m_nPeerIP, work.m_nPeerPort, own.ip, own.port, hole);
    const int udp = c->socket;
    c->socket = -1;  // stays open: UDT takes it over in the rendezvous
    StopPunchClient(c, false);
    if (punched) {
      // Mode 4 dials the server address and port of the record, so the hole is written there.
      peer.m_strServerIP = TextOfIp(HostIp(hole));
      peer.m_nServerPort = HostPort(hole);
      int r = ConnectAndBind(main, peer, work, 4, 0, (unsigned int)udp);
      if (r > 0) {
        keepAlive();
        return 40;
      }
      ::close(udp);
      if (r < 0) return 0;
    } else {
      ::close(udp);
    }
  }
  // 6. A relay pair through the server.
  if (!Connect(m_strServerAddress, m_nServerUDTPort, &work, 0)) return 0;
  CClientContext* second;
  int secondKey = 0;
  {
    CSingleLock tableLock(&m_csContexts, TRUE);
    CSingleLock carrier(&work.m_csCarrier, TRUE);
    second = work.m_pUDTContext;
    // The work gives up this connection until the relay pair is bound, so it does not count as
    // connected during the wait, and the end of the connection does not reach the work.
    work.m_pUDTContext = nullptr;
    if (second) {
      second->m_pWork = nullptr;
      secondKey = second->m_nKey;
    }
  }
  if (!second) return 0;
  // The second connection may go at any moment (its receiving thread frees it): from here on it
  // is only used by its key, under the table lock.
  auto withSecond = [&](const std::function<void(CClientContext*)>& use) {
    CSingleLock tableLock(&m_csContexts, TRUE);
    CClientContext* ctx = nullptr;
    // The pointer is compared as well, since the key could meanwhile stand for another connection.
    if (!m_mapContexts.Lookup(secondKey, ctx) || ctx != second) return false;
    use(ctx);
    return true;
  };
  work.m_nConnectState = 7;
  work.m_evConnect.ResetEvent();
  EnterWaitingWork(&work);
  CNDKMessage forward(UDT_CMD_FORWARD_TO_SERVER);
  forward.Add(work.m_nAppValue);
  forward.Add(key);
  forward.Add(peer.m_user.m_nSocket);
  NetAddrInfoToMsg(main->m_addrInfo, forward);
  int sent = 0;
  // Goes out on the second connection and not on the main one, because the server binds the
  // connection on which this command arrives.
  withSecond([&](CClientContext* ctx) { sent = SendCmd(ctx, &forward); });
  if (sent <= 0) {
    text.Format("ConnectToPeer:%s", UDT::getlasterror_desc());
    SetError(text);
    LeaveWaitingWork(&work);
    withSecond([&](CClientContext* ctx) { AbortiveClose(ctx); });
    return 0;
  }
  // These five seconds cover the whole way: the server's request to the peer, the peer's own
  // second connection and its bind.
  MsgWaitForSingleObject(work.m_evConnect.m_hObject, 5000);
  LeaveWaitingWork(&work);
  if (work.m_nConnectState == 9) {
    bool joined = withSecond([&](CClientContext* ctx) {
      {
        // Only now is the connection linked to the work again. If it has gone in the meantime,
        // withSecond returns false and the result is 0.
        CSingleLock carrier(&work.m_csCarrier, TRUE);
        work.m_pUDTContext = ctx;
        work.m_pServer = this;
        ctx->m_pWork = &work;
      }
      CNDKMessage ok(UDT_MSG_FORWARD_BIND_OK);
      SendMsg(ctx, &ok, work.m_nRelayTarget);
    });
    return joined ? 50 : 0;
  }
  // State 7 means that not even the server has reported anything, so the text is a timeout;
  // otherwise the work's last error is shown.
  text.Format("ConnectToPeer:%s", work.m_nConnectState == 7 ? CString("连接超时") : work.m_strLastError);
  SetError(text);
  withSecond([&](CClientContext* ctx) { AbortiveClose(ctx); });
  return 0;
}

// ==== [responder] ====

void CUDTServer::OnCmdRequestConnectFromServer(CNDKMessage& msg, CClientContext* ctx) {
  NetAddrInfo a;
  if (msg.GetNbElements() < 2 || !NetAddrInfoFromMsg(a, msg, 2)) return;
  int workId = 0;
  unsigned long key = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  CUDTWork* work = OnRequestUDTWork(a.m_user, workId);
  CString text = "用户拒绝连接";
  if (work) {
    // Mode 2 sends the requester's key in the hello, by which the requester finds its waiting
    // work.
    if (ConnectAndBind(ctx, a, *work, 2, key, 0) > 0) {
      work->OnConnected(20);
      return;
    }
    text = "连接失败";
  }
  // The failure goes back through the server at once, so the requester can turn to the relay
  // without waiting out its ten seconds.
  if (key && a.m_user.m_nSocket) {
    CNDKMessage failed(UDT_CMD_CONNECT_FAILED);
    failed.Add(text);
    failed.Add(key);
    SendCmd(ctx, &failed, a.m_user.m_nSocket);
  }
}

void CUDTServer::OnCmdRequestUDPTryLocal(CNDKMessage& msg, CClientContext* ctx) {
  NetAddrInfo a;
  if (msg.GetNbElements() < 2 || !NetAddrInfoFromMsg(a, msg, 2)) return;
  int workId = 0;
  unsigned long key = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  // Stays -1 when no probing socket could be opened. This ends the requester's attempt, whereas 6
  // makes it go on to the punching.
  int status = -1;
  PunchClient* c = StartPunchClient();
  if (c) {
    const bool answered = ProbeLocalNetwork(c, a);
    StopPunchClient(c, true);
    if (answered) {
      status = 5;
      CUDTWork* work = OnRequestUDTWork(a.m_user, workId);
      // No report is needed on success: the hello with the key sets the requester's state to 5 and
      // wakes it.
      if (work && ConnectAndBind(ctx, a, *work, 3, key, 0) > 0) {
        work->OnConnected(30);
        return;
      }
      // A probe answered but no connection made: say so, rather than "connected".
      status = 6;
    } else {
      status = 6;
    }
  }
  CNDKMessage report(UDT_CMD_WORK_STATUS);
  report.Add(key);
  report.Add(status);
  // Status 6 needs no text, but OnCmdRequestUDPWorkStatus ignores reports of fewer than three
  // elements.
  report.Add(CString("参数错误"));
  SendCmd(ctx, &report, a.m_user.m_nSocket);
}

void CUDTServer::OnCmdRequestUDPPunching(CNDKMessage& msg, CClientContext* ctx) {
  NetAddrInfo a;
  if (msg.GetNbElements() < 4 || !NetAddrInfoFromMsg(a, msg, 4)) return;
  int workId = 0;
  unsigned long key = 0;
  unsigned int aIp = 0;
  unsigned short aPort = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  msg.GetAt(2, aIp);
  msg.GetAt(3, aPort);
  CString text = "UDP Punching失败";
  PunchClient* c = StartPunchClient();
  if (c) {
    const unsigned int localIp = IpOfText(GetLocalIP(nullptr));
    sockaddr_in nameServer;
    CUDPSocket::MakeAddr(nameServer, m_strServerAddress, m_nServerNameServerPort);
    NamePacket own;
    if (AskOwnAddress(c, nameServer, localIp, own.ip, own.port)) own.type = 2;
    if (own.type == 2) {
      // Reported before this side punches, since the requester starts its own passes on receiving
      // it. Both must send during the same second or so, or neither gets through.
      CNDKMessage report(UDT_CMD_WORK_STATUS);
      report.Add(key);
      report.Add(2);
      report.Add((unsigned int)own.ip);
      report.Add((unsigned short)own.port);
      SendCmd(ctx, &report, a.m_user.m_nSocket);
      sockaddr_in hole{};
      const bool punched = PunchPasses(c, nameServer, aIp, aPort, own.ip, own.port, hole);
      const int udp = c->socket;
      // Taken out before the client is stopped; from here on this function closes the socket on
      // each path where the rendezvous does not succeed.
      c->socket = -1;
      StopPunchClient(c, false);
      c = nullptr;
      if (punched) {
        // The application is asked only once the hole is open, so it hears nothing of attempts
        // that fail before.
        CUDTWork* work = OnRequestUDTWork(a.m_user, workId);
        if (!work) {
          text = "用户拒绝连接";
          ::close(udp);
        } else {
          a.m_strServerIP = TextOfIp(HostIp(hole));
          a.m_nServerPort = HostPort(hole);
          int r = ConnectAndBind(ctx, a, *work, 4, 0, (unsigned int)udp);
          if (r > 0) {
            work->OnConnected(40);
            return;
          }
          ::close(udp);
          text = r == 0 ? "连接失败" : "连接错误";
        }
      } else {
        ::close(udp);
      }
    }
    // c is still set only when the own address could not be learned; the other paths have stopped
    // it already.
    if (c) StopPunchClient(c, true);
  }
  CNDKMessage failed(UDT_CMD_WORK_STATUS);
  failed.Add(key);
  failed.Add(-1);
  failed.Add(text);
  SendCmd(ctx, &failed, a.m_user.m_nSocket);
}

// ==== [relay] ====

void CUDTServer::OnCmdRequestConnectForwardingToServer(CNDKMessage& msg, CClientContext* ctx) {
  if (msg.GetNbElements() < 3) return;
  int workId = 0, target = 0;
  unsigned long key = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  msg.GetAt(2, target);
  NetAddrInfo a;
  // 10 is the refusal and stands unless the command really reaches the target; 8 then tells the
  // requester to go on waiting.
  int status = 10;
  CString text = "参数错误";
  if (NetAddrInfoFromMsg(a, msg, 3)) {
    CSingleLock tableLock(&m_csContexts, TRUE);
    // The new connection speaks for the user whose main connection its record names, when that
    // user is logged on and connects from the same address; the user record sent on is that
    // connection's own, not the one the command carries.
    CClientContext* main = nullptr;
    CClientContext* to = nullptr;
    if (!a.m_user.m_nSocket || !m_mapContexts.Lookup(a.m_user.m_nSocket, main) || !main || !main->m_bLogon ||
        main == ctx || main->m_addrInfo.m_strServerIP.IsEmpty() ||
        main->m_addrInfo.m_strServerIP != ctx->m_addrInfo.m_strServerIP)
      main = nullptr;
    if (main) {
      a.m_user = main->m_user;
      // The partner is filled in when the pair is bound, so none from the main connection is
      // carried over.
      a.m_user.m_nPartnerSocket = 0;
      ctx->m_addrInfo.m_user = a.m_user;
    }
    if (main && target && m_mapContexts.Lookup(target, to) && to && to->m_bLogon && to != main) {
      // Remembers which user was asked. The bind is accepted only from that user, so this is set
      // before the command goes out.
      ctx->m_nForwardTarget = target;
      CNDKMessage cmd(UDT_CMD_FORWARD_FROM_SERVER);
      cmd.Add(workId);
      cmd.Add(key);
      // The key of the requester's waiting connection. The peer sends it back in its bind command
      // to say which connection it joins.
      cmd.Add(ctx->m_nKey);
      NetAddrInfoToMsg(a, cmd);
      if (SendCmd(to, &cmd) > 0) {
        status = 8;
        text = "ConnectForwarding:向对方发送请求成功";
      } else {
        text = "ConnectForwarding:向对方发送请求失败";
      }
    }
  }
  CNDKMessage report(UDT_CMD_WORK_STATUS);
  report.Add(key);
  report.Add(status);
  report.Add(text);
  // Sent on the connection that brought the command, after the table lock has been released.
  SendCmd(ctx, &report);
}

void CUDTServer::OnCmdRequestConnectForwardingFromServer(CNDKMessage& msg, CClientContext* ctx) {
  NetAddrInfo a;
  if (msg.GetNbElements() < 3 || !NetAddrInfoFromMsg(a, msg, 3)) return;
  int workId = 0, aSocket = 0;
  unsigned long key = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  msg.GetAt(2, aSocket);
  CString text = "参数错误";
  CUDTWork* work = OnRequestUDTWork(a.m_user, workId);
  if (work) {
    if (Connect(m_strServerAddress, m_nServerUDTPort, work, 0)) {
      // The bind goes out on the new connection, since the server joins the connection on which it
      // arrives. Its last element is the key of this side's main connection, by which the server
      // recognises the user.
      CNDKMessage bind(UDT_CMD_FORWARD_BIND);
      bind.Add(workId);
      bind.Add(key);
      bind.Add(aSocket);
      bind.Add(ctx->m_user.m_nSocket);
      bool sent = false;
      {
        // The carrier lock keeps the new connection from being freed while it is written to.
        CSingleLock carrier(&work->m_csCarrier, TRUE);
        if (work->m_pUDTContext) sent = SendCmd(work->m_pUDTContext, &bind) > 0;
      }
      if (sent) {
        work->m_nRelayTarget = aSocket;
        work->OnConnected(50);
        return;
      }
      {
        CSingleLock carrier(&work->m_csCarrier, TRUE);
        // Closed and unlinked under one lock, so that nobody finds the closed connection in the
        // work.
        if (work->m_pUDTContext) AbortiveClose(work->m_pUDTContext);
        work->m_pUDTContext = nullptr;
      }
      text = "ConnectForwarding:对方向服务器发送绑定请求失败";
    } else {
      text = "ConnectForwarding:对方连接服务器请求失败";
    }
  }
  CNDKMessage report(UDT_CMD_WORK_STATUS);
  report.Add(key);
  report.Add(10);
  report.Add(text);
  // Addressed to the requester's waiting relay connection, not to its main one. In state 7 or 8
  // status 10 ends the wait there.
  SendCmd(ctx, &report, aSocket);
}

void CUDTServer::OnCmdRequestConnectForwardingBind(CNDKMessage& msg, CClientContext* ctx) {
  if (msg.GetNbElements() < 4) return;
  int workId = 0, aSocket = 0, bMain = 0;
  unsigned long key = 0;
  msg.GetAt(0, workId);
  msg.GetAt(1, key);
  msg.GetAt(2, aSocket);
  msg.GetAt(3, bMain);
  CSingleLock tableLock(&m_csContexts, TRUE);
  CClientContext* aNew = nullptr;
  CClientContext* bMainCtx = nullptr;
  if (!aSocket || !bMain || !m_mapContexts.Lookup(aSocket, aNew) || !aNew ||
      !m_mapContexts.Lookup(bMain, bMainCtx) || !bMainCtx || aNew == ctx)
    return;
  // Only the user A asked for binds, from a fresh connection of its own host, and only A's
  // waiting relay connection: nobody pipes another user's connection to itself.
  if (aNew->m_nForwardTarget != bMain || aNew->m_bForwardBound || ctx->m_bForwardBound ||
      !bMainCtx->m_bLogon || bMainCtx == ctx || bMainCtx == aNew ||
      bMainCtx->m_addrInfo.m_strServerIP.IsEmpty() ||
      bMainCtx->m_addrInfo.m_strServerIP != ctx->m_addrInfo.m_strServerIP)
    return;
  // The fresh connection has not logged in itself, so it takes over the user of the main
  // connection it named.
  if (bMainCtx != ctx) ctx->m_user = bMainCtx->m_user;
  // Each side names the other by key: connections 12 and 15 get the partners 15 and 12.
  aNew->m_user.m_nPartnerSocket = ctx->m_nKey;
  ctx->m_user.m_nPartnerSocket = aNew->m_nKey;
  // Bound before A hears of it: A's next frames must find the pair piping, or the first of them
  // would be taken for frames to this server.
  aNew->m_bForwardBound = 1;
  ctx->m_bForwardBound = 1;
  CNDKMessage report(UDT_CMD_WORK_STATUS);
  report.Add(key);
  report.Add(9);
  // The requester keeps this key as m_nRelayTarget and addresses its confirmation to it.
  report.Add(ctx->m_nKey);
  SendCmd(aNew, &report);
}

void CUDTServer::OnCmdRequestConnectForwardingBindOk(CNDKMessage&, CClientContext*) {}

// ==== [keep-alive] ====

void CUDTServer::StartSendActive(CClientContext* ctx) {
  if (!ctx) return;
  // The callback is static and gets only the timer id, so the connection is found again through
  // m_sTimeMap.
  UINT_PTR id = ::SetTimer(nullptr, 0, 1800, &CUDTServer::SendActiveTimerProc);
  if (!id) return;
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  ctx->m_nKeepAliveTimer = (int)id;
  m_sTimeMap.SetAt((UINT)id, ctx);
}

void CUDTServer::StopSendActive(CClientContext* ctx) {
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  // A timer id of 0 means that none is running, which makes a second call harmless.
  if (!ctx || !ctx->m_nKeepAliveTimer) return;
  ::KillTimer(nullptr, (UINT_PTR)ctx->m_nKeepAliveTimer);
  m_sTimeMap.RemoveKey((UINT)ctx->m_nKeepAliveTimer);
  ctx->m_nKeepAliveTimer = 0;
}

void CALLBACK CUDTServer::SendActiveTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  // Held during the send. StopSendActive needs the same lock, so once it has returned no callback
  // is still using the connection.
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  CClientContext* ctx = nullptr;
  // A timer that was already due when it was stopped finds no entry and does nothing.
  if (!m_sTimeMap.Lookup((UINT)id, ctx) || !ctx) return;
  CNDKMessage alive(UDT_CMD_KEEPALIVE);
  SendCmd(ctx, &alive);
}

void CUDTServer::StartSendActive(CUDPSocket* socket) {
  if (!socket) return;
  socket->m_pServer = this;
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  const UINT id = g_nextKeepAliveId++;
  socket->m_nTimerId = id;
  m_sTimeMapUDP.SetAt(id, socket);
  // The first probe falls due a full period from now: at tick 10000 it is set for 11800.
  g_keepAliveDue[id] = KeepAliveDue{this, GetTickCount64() + kKeepAliveMs};
  // One thread serves all UDP sessions of this server and is started with the first of them.
  if (!m_bKeepAliveRun) {
    m_bKeepAliveRun = true;
    BeginThread(&CUDTServer::ThreadKeepAliveUDP, this);
  }
  // The thread may be asleep until a later tick. The flag makes its wait condition true, without
  // which the wake-up alone would send it back to sleep.
  m_bKeepAliveChanged = true;
  m_cvKeepAlive.notify_all();
}

// The thread is not woken for a removal. At worst it wakes at the old time and finds nothing due.
void CUDTServer::StopSendActive(CUDPSocket* socket) {
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  if (!socket || !socket->m_nTimerId) return;
  m_sTimeMapUDP.RemoveKey((UINT)socket->m_nTimerId);
  g_keepAliveDue.erase((UINT)socket->m_nTimerId);
  socket->m_nTimerId = 0;
}

UINT CUDTServer::ThreadKeepAliveUDP(LPVOID param) {
  CUDTServer* self = (CUDTServer*)param;
  std::unique_lock<std::mutex> lock(g_timeMapLock);
  while (self->m_bKeepAliveRun) {
    const ULONGLONG now = GetTickCount64();
    std::vector<UINT> due;
    // Without any entry the thread still looks again after one period.
    ULONGLONG next = now + kKeepAliveMs;
    for (auto& entry : g_keepAliveDue) {
      if (entry.second.server != self) continue;
      // An entry due at 10000 and seen at 14000 is probed once and moves through 11800 and 13600
      // to 15400.
      if (entry.second.due <= now) {
        due.push_back(entry.first);
        // One probe per period, whatever the clock jumped by.
        while (entry.second.due <= now) entry.second.due += kKeepAliveMs;
      }
      next = std::min(next, entry.second.due);
    }
    if (!due.empty()) {
      // The probe procedure takes this same lock, which is not recursive, so it must be free here.
      // Ids are kept and not pointers, because a socket may end while the lock is open.
      lock.unlock();
      for (UINT id : due) SendActiveTimerProcUDP(nullptr, 0, id, 0);
      lock.lock();
      // The sends have taken time, so the clock is read and the table scanned again before
      // sleeping.
      continue;
    }
    // Cleared under the lock right before the wait. A session added later sets it again and is not
    // missed.
    self->m_bKeepAliveChanged = false;
    base::WaitUntilTick(self->m_cvKeepAlive, lock, next,
                        [&] { return !self->m_bKeepAliveRun || self->m_bKeepAliveChanged; });
  }
  return kThreadExitCode;
}

// Only asks the thread to end and does not wait for it. The flag changes under the lock, so it
// cannot slip in between the thread's check and its sleep.
void CUDTServer::StopKeepAlive() {
  std::lock_guard<std::mutex> lock(g_timeMapLock);
  m_bKeepAliveRun = false;
  m_cvKeepAlive.notify_all();
}

void CALLBACK CUDTServer::SendActiveTimerProcUDP(HWND, UINT, UINT_PTR id, DWORD) {
  CUDPSocket* ended = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_timeMapLock);
    CUDPSocket* s = nullptr;
    // The session may have been stopped after its id was collected, so a missing entry is normal.
    if (!m_sTimeMapUDP.Lookup((UINT)id, s) || !s) return;
    // The rule holds at the probe's time, however long the send takes.
    const DWORD now = GetTickCount();
    const char probe = 'j';
    s->SendTo(&probe, 1, &s->m_addrPeer);
    // Claimed under the table lock: the socket cannot end by another path and go meanwhile.
    if (s->IsTimeOut(now) && s->Claim()) {
      // Removed by hand, since StopSendActive would take the lock already held here.
      m_sTimeMapUDP.RemoveKey((UINT)s->m_nTimerId);
      g_keepAliveDue.erase((UINT)s->m_nTimerId);
      s->m_nTimerId = 0;
      ended = s;
    }
  }
  if (!ended) return;
  // Called after the lock is released, because ending a session can lead back to functions that
  // take it. User data pointing to the socket itself means that no work is attached.
  if (ended->m_pUserData != ended) ((CUDTWork*)ended->m_pUserData)->OnDisconnect(nullptr);
  // Set before Shutdown; the socket must not be used after that call.
  ended->m_bDeleteOnExit = 1;
  ended->Shutdown();
}
