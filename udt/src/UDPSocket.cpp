/*
 * Runs a UDP socket with its own receiving thread, which hands datagrams to a replaceable
 * callback. Create binds the socket, allocates the buffers and starts the thread. Shutdown takes
 * the handle away from the senders and wakes the thread, which closes the descriptor itself in
 * EndByThread; Close also waits for that before freeing the buffers. m_csSend guards the sending
 * handle and the send buffer, m_csCallback the callback and its user data.
 */
#include <udt/UDPSocket.h>
#include <udt/UDTServer.h>
#include <udt/UDTWork.h>

#include <base/Clock.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>

int CUDPSocket::OpenDatagramSocket(int socketType) {
  int fd = ::socket(AF_INET, socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  rlimit lim{};
  int floor = 4096;
  // The descriptor is moved up to 4096 or, under a small limit, to half of it: a limit of 1024
  // gives 512. If the duplication fails, the original descriptor stays in use.
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
      (rlim_t)floor * 2 > lim.rlim_cur)
    floor = (int)(lim.rlim_cur / 2);
  if (floor > fd) {
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, floor);
    if (high >= 0) {
      ::close(fd);
      fd = high;
    }
  }
  return fd;
}

BOOL CUDPSocket::WaitReadable(int handle, int ms) {
  pollfd p{handle, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms);
    if (r > 0) return TRUE;
    if (r == 0) return FALSE;
    // An interrupted poll starts again with the full time, so the wait can last longer than ms.
    if (errno != EINTR) return TRUE;  // let the read report the error
  }
}

CUDPSocket::CUDPSocket() : m_evPunch(FALSE, FALSE), m_evThreadEnded(FALSE, TRUE) {
  // The object itself as user data means that no CUDTWork is attached; SendActive and Claim test
  // for this.
  m_pUserData = this;
  m_pfnReceive = &CUDPSocket::EmptyReceive;
  // Lets Close return at once on a socket that was never created.
  m_evThreadEnded.SetEvent();  // no thread yet
}

CUDPSocket::~CUDPSocket() {
  // A socket that deletes itself does so on its own thread, after the thread is done with it.
  if (!m_bDeleteOnExit) Close();
  delete[] m_pRecvBuffer;
  delete[] m_pSendBuffer;
  delete m_pRecvMsg;
}

// Returns the bound port, or 0 on failure or if the socket is already in use. For port 0 the
// system picks one, which is why the address is read back after bind.
int CUDPSocket::Create(int port, int socketType) {
  if (m_hSocket != -1 || m_pThread) return 0;
  int h = OpenDatagramSocket(socketType);
  if (h < 0) return 0;
  sockaddr_in any{};
  MakeAddr(any, nullptr, port);
  socklen_t len = sizeof(any);
  if (::bind(h, (sockaddr*)&any, sizeof(any)) != 0 || ::getsockname(h, (sockaddr*)&any, &len) != 0) {
    ::close(h);
    return 0;
  }
  m_hSocket = h;
  // The thread has its own copy of the handle, because m_hSocket becomes -1 for the senders while
  // the thread is still using the descriptor.
  m_hThreadSocket = h;
  m_nLocalPort = ntohs(any.sin_port);
  if (!m_pRecvBuffer) m_pRecvBuffer = new char[kBufferSize];
  if (!m_pSendBuffer) m_pSendBuffer = new char[kBufferSize];
  if (!m_pRecvMsg) m_pRecvMsg = new CNDKMessage;
  MakeAddr(m_addrLoopback, "127.0.0.1", m_nLocalPort);
  m_bRunning = 1;
  // Must come before the thread starts: a thread that ended quickly could otherwise have its
  // signal erased, and Close would wait for ever.
  m_evThreadEnded.ResetEvent();
  m_pThread = CUDTServer::BeginConduitThread(&CUDPSocket::ThreadReceive, this);
  if (!m_pThread) {
    m_evThreadEnded.SetEvent();
    m_bRunning = 0;
    m_hSocket = -1;
    m_hThreadSocket = -1;
    ::close(h);
    m_nLocalPort = 0;
    return 0;
  }
  return m_nLocalPort;
}

// Must not be called on the receiving thread, which would wait here for its own end.
void CUDPSocket::Close() {
  m_evPunch.SetEvent();
  m_nLocalPort = 0;
  m_bRunning = 0;
  Shutdown();
  WaitForSingleObject(m_evThreadEnded.m_hObject, INFINITE);
  if (m_hThreadSocket != -1) {  // Create never got a thread going
    ::close(m_hThreadSocket);
    m_hThreadSocket = -1;
  }
  delete[] m_pRecvBuffer;
  m_pRecvBuffer = nullptr;
  delete[] m_pSendBuffer;
  m_pSendBuffer = nullptr;
  delete m_pRecvMsg;
  m_pRecvMsg = nullptr;
  m_nPublicIP = 0;
  m_nPublicPort = 0;
  m_nPeerSeenIP = 0;
  m_nPeerSeenPort = 0;
  std::memset(&m_addrRelayA, 0, sizeof(m_addrRelayA));
  std::memset(&m_addrRelayB, 0, sizeof(m_addrRelayB));
  std::memset(&m_addrPeer, 0, sizeof(m_addrPeer));
}

void CUDPSocket::Shutdown() {
  if (m_pServer) {
    CUDTServer::StopSendActive(this);
    if (m_nRelayPort) {
      int port = m_nRelayPort;
      // Cleared before the call, so a second Shutdown does not give the same port back again.
      m_nRelayPort = 0;
      m_pServer->GetDestroyUDPTurningPort(port);
    }
  }
  m_dwLastReceived = 0;
  SetReceiver(&CUDPSocket::EmptyReceive, this);
  int h;
  {
    // Under the lock no send is halfway through with the handle, and a later caller finds -1 and
    // skips the shutdown.
    CSingleLock lock(&m_csSend, TRUE);
    h = m_hSocket;
    m_hSocket = -1;
  }
  m_bRunning = 0;
  // Wakes the receiving thread (a blocked recvfrom returns); the thread closes the handle. With
  // delete-on-exit the object may be gone as soon as this returns.
  if (h != -1) ::shutdown(h, SHUT_RDWR);
}

void CUDPSocket::SetReceiver(UDPReceiveFun fun, void* userData) {
  // ThreadReceive holds this lock during a callback, so another thread calling here waits for it
  // to finish; after that the old user data is no longer used.
  CSingleLock lock(&m_csCallback, TRUE);
  m_pfnReceive = fun;
  m_pUserData = userData;
}

UINT CUDPSocket::ThreadReceive(LPVOID param) {
  CUDPSocket* s = (CUDPSocket*)param;
  const int h = s->m_hThreadSocket;
  while (s->m_bRunning) {
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    // MSG_TRUNC reports the datagram's real length, so an oversize one is seen and skipped.
    WaitReadable(h, -1);  // a shutdown wakes it too
    ssize_t n =
        ::recvfrom(h, s->m_pRecvBuffer, kBufferSize, MSG_TRUNC | MSG_DONTWAIT, (sockaddr*)&from, &len);
    // Errors, empty datagrams and oversize ones are skipped without ending the thread; only the
    // running flag does that.
    if (n <= 0 || n > kBufferSize) {
      if (!s->m_bRunning) break;
      continue;
    }
    // The callback and the flag are checked under the lock, since Shutdown may have run between
    // the receive and this point.
    CSingleLock lock(&s->m_csCallback, TRUE);
    if (!s->m_pfnReceive) break;
    if (!s->m_bRunning) break;
    s->m_pfnReceive(s->m_pRecvBuffer, (int)n, &from, s->m_pUserData);
  }
  s->EndByThread();
  return CUDTServer::kThreadExitCode;
}

void CUDPSocket::EndByThread() {
  {
    CSingleLock lock(&m_csSend, TRUE);
    // Senders lose the handle before it is closed; otherwise the system could reuse the number and
    // a send would go to a different file.
    m_hSocket = -1;
  }
  if (m_hThreadSocket != -1) ::close(m_hThreadSocket);
  m_hThreadSocket = -1;
  m_pThread = nullptr;
  m_bRunning = 0;
  if (m_bDeleteOnExit) {
    // No event is signalled on this path, as the event goes away with the object.
    delete this;
    return;
  }
  m_evThreadEnded.SetEvent();  // the last touch: Close may free the object from here on
}

// Returns -1 for bad arguments or a closed socket, otherwise the result of sendto. The socket is
// non-blocking, so a full send queue fails instead of waiting.
int CUDPSocket::SendTo(const char* data, int length, const sockaddr_in* to) {
  if (!data || length < 0 || !to) return -1;
  CSingleLock lock(&m_csSend, TRUE);
  if (m_hSocket == -1) return -1;
  return (int)::sendto(m_hSocket, data, (size_t)length, 0, (const sockaddr*)to, sizeof(*to));
}

int CUDPSocket::SendToRepeat(const char* data, int length, const sockaddr_in* to, int count) {
  int r = 0;
  for (int i = 0; i < count; ++i) r = SendTo(data, length, to);
  return r;
}

int CUDPSocket::SendMsg(CNDKMessage* msg, const sockaddr_in* to) {
  if (!msg) return 0;
  CSingleLock lock(&m_csSend, TRUE);
  if (!m_pSendBuffer || m_hSocket == -1) return 0;
  // The datagram is the letter, the id in 4 little-endian bytes and the elements: id 258 gives 'd'
  // 2 1 0 0.
  m_pSendBuffer[0] = 'd';
  const unsigned int id = (unsigned int)msg->GetId();
  for (int i = 0; i < 4; ++i) m_pSendBuffer[1 + i] = (char)((id >> (8 * i)) & 0xFF);
  int index = 0;
  unsigned int partial = 0;
  int n = msg->DataToBuffer(m_pSendBuffer + 5, index, partial, m_nMaxDatagram - 5);
  // A message must fit into one datagram; if an element is left over or split, nothing is sent.
  if (index != msg->GetNbElements() || partial != 0) return 0;
  const sockaddr_in* dest = to ? to : &m_addrPeer;
  return (int)::sendto(m_hSocket, m_pSendBuffer, (size_t)(5 + n), 0, (const sockaddr*)dest, sizeof(*dest));
}

// Goes through the real socket, so the message arrives in the callback on the receiving thread.
int CUDPSocket::SendMsgToSelf(CNDKMessage* msg) { return SendMsg(msg, &m_addrLoopback); }

// The letter overwrites the first byte of the caller's buffer, so the payload must begin at
// data[1].
int CUDPSocket::SendBuffer(char* data, int length) {
  if (!data || length < 1) return 0;
  data[0] = 'g';
  return SendTo(data, length, &m_addrPeer);
}

int CUDPSocket::SendDicomBuffer(char* data, int length) {
  if (!data || length < 1) return 0;
  data[0] = 'k';
  return SendTo(data, length, &m_addrPeer);
}

int CUDPSocket::SendBufferWithOutCtrl(const char* data, int length) {
  // The send buffer holds the letter and at most 2047 bytes; more would overrun it.
  if (!data || length < 0 || length > kBufferSize - 1) return 0;
  CSingleLock lock(&m_csSend, TRUE);
  if (!m_pSendBuffer || m_hSocket == -1) return 0;
  m_pSendBuffer[0] = 'h';
  std::memcpy(m_pSendBuffer + 1, data, (size_t)length);
  return (int)::sendto(m_hSocket, m_pSendBuffer, (size_t)length + 1, 0, (const sockaddr*)&m_addrPeer,
                       sizeof(m_addrPeer));
}

void CUDPSocket::SendDisconnect() {
  // UDP may lose datagrams, hence the repetition.
  const char i = 'i';
  SendToRepeat(&i, 1, &m_addrPeer, 3);
}

void CUDPSocket::SendActive(int answer) {
  const DWORD now = GetTickCount();
  const char c = answer ? 'l' : 'j';
  SendTo(&c, 1, &m_addrPeer);
  // Claim is tried only after a timeout, and its success decides which caller ends the connection.
  if (!IsTimeOut(now) || !Claim()) return;
  if (m_pUserData != this) ((CUDTWork*)m_pUserData)->OnDisconnect(nullptr);
  // Set before Shutdown, because the woken thread may read the flag at once.
  m_bDeleteOnExit = 1;
  Shutdown();
}

BOOL CUDPSocket::Claim() {
  CUDTWork* work = m_pUserData != this ? (CUDTWork*)m_pUserData : nullptr;
  if (!work) return MarkEnded();
  // Comparing and clearing the work's pointer under its lock lets just one caller win; a later one
  // no longer finds this socket there.
  CSingleLock lock(&work->m_csCarrier, TRUE);
  if (work->m_pUDPSocket != this) return FALSE;
  work->m_pUDPSocket = nullptr;
  MarkEnded();
  return TRUE;
}

BOOL CUDPSocket::IsTimeOut(DWORD now) const {
  const DWORD last = m_dwLastReceived.load();
  // A zero stamp, as Shutdown leaves it, never times out. Unsigned subtraction survives the wrap
  // of the tick counter: now 5 and last 0xFFFFFFFB give 10.
  return last != 0 && (DWORD)(now - last) > (DWORD)kSilenceMs;
}

void CUDPSocket::WaitUntilDrained(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int queued = 0;
    {
      CSingleLock lock(&m_csSend, TRUE);
      if (m_hSocket == -1 || ::ioctl(m_hSocket, FIONREAD, &queued) != 0) return;
    }
    if (queued == 0) break;
    if (std::chrono::steady_clock::now() > end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The last one may have just been taken off the queue: let its callback run.
  { CSingleLock lock(&m_csCallback, TRUE); }
  // The pause covers the moment when the thread has taken a datagram but does not yet hold the
  // lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  { CSingleLock lock(&m_csCallback, TRUE); }
}

int CUDPSocket::GetLocalPort() const {
  if (m_hSocket == -1) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (::getsockname(m_hSocket, (sockaddr*)&a, &len) != 0) return 0;
  return ntohs(a.sin_port);
}

void CUDPSocket::MakeAddr(sockaddr_in& addr, const char* ip, int port, int family) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sin_family = (sa_family_t)family;
  addr.sin_port = htons((uint16_t)port);
  // A null, empty or unreadable ip becomes the any-address; host names are not resolved.
  if (!ip || !*ip || ::inet_pton(AF_INET, ip, &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_ANY);
}

void CUDPSocket::MakeAddrFromHost(sockaddr_in& addr, unsigned int hostOrderIp, int port, int family) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sin_family = (sa_family_t)family;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = htonl(hostOrderIp);
}

BOOL CUDPSocket::IsSameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  // Both sides are in network order, so they compare directly; the family is not looked at.
  return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

namespace {

bool IsLoopback(in_addr_t networkOrder) { return (ntohl(networkOrder) >> 24) == 127; }

// The IPv4 addresses of this host's interfaces that are up, loop-back ones included.
std::vector<in_addr_t> HostAddresses() {
  std::vector<in_addr_t> out;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return out;
  for (ifaddrs* a = all; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP))
      out.push_back(((const sockaddr_in*)a->ifa_addr)->sin_addr.s_addr);
  freeifaddrs(all);
  return out;
}

}  // namespace

void CUDPSocket::AgreeOnSessionPeer() {
  m_arrPeerHostAddrs.clear();
  const in_addr_t peer = m_addrPeer.sin_addr.s_addr;
  std::vector<in_addr_t> host = HostAddresses();
  // A peer on this host may show up under any of the host's addresses, so all are remembered. For
  // a remote peer the list stays empty. m_addrPeer must be set beforehand.
  if (IsLoopback(peer) || std::find(host.begin(), host.end(), peer) != host.end()) m_arrPeerHostAddrs = host;
}

BOOL CUDPSocket::IsFromSessionPeer(const sockaddr_in& from) const {
  if (m_addrPeer.sin_port != 0 && IsSameAddr(from, m_addrPeer)) return TRUE;
  // Admits what SendMsgToSelf sends; a zero port marks an address not yet filled in.
  if (m_addrLoopback.sin_port != 0 && IsSameAddr(from, m_addrLoopback)) return TRUE;
  // For a peer on this host the address may differ, but the port must still match.
  if (m_arrPeerHostAddrs.empty() || from.sin_port != m_addrPeer.sin_port) return FALSE;
  const in_addr_t ip = from.sin_addr.s_addr;
  return IsLoopback(ip) ||
         std::find(m_arrPeerHostAddrs.begin(), m_arrPeerHostAddrs.end(), ip) != m_arrPeerHostAddrs.end();
}
