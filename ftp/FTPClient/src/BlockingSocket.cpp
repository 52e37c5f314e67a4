/*
 * Wraps one IPv4 TCP descriptor behind blocking calls whose waits can be bounded in seconds, and
 * turns failures into exceptions that carry Winsock-style numbers. A client calls Create and then
 * Connect or ConnectTimeout; a listener calls Create, Bind, Listen and Accept, which hands the new
 * descriptor to a second object. Timed operations wait in poll first and make the real call only
 * afterwards. Handle 0 stands for "no socket" throughout, so descriptors are moved off 0 before
 * they are stored.
 */
#include "FTPClient/BlockingSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nsSocket {
namespace {

// Winsock numbers of the errors, so that texts read as the peers expect them.
int WinsockCode(int nErrno) {
  switch (nErrno) {
    case 0:
      return 0;
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
      return 10024;
    case EAGAIN:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EMSGSIZE:
      return 10040;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case EPIPE:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTUNREACH:
      return 10065;
    // An errno without a case of its own keeps its local number above 10000, for example ENOENT
    // (2) gives 10002.
    default:
      return 10000 + nErrno;
  }
}

// Name lookups report their own status instead of errno, so these codes are passed to the
// exception directly and never go through WinsockCode.
const int kWsaHostNotFound = 11001;
const int kWsaTryAgain = 11002;
const int kWsaNoRecovery = 11003;

// poll for one event; returns poll's result (0 on time-out). nSeconds < 0 waits without bound.
int WaitFor(int hSocket, short nEvents, int nSeconds) {
  pollfd pfd{hSocket, nEvents, 0};
  const int nMillis = nSeconds < 0 ? -1 : nSeconds * 1000;
  int nResult;
  do {
    // A positive result can also mean POLLERR or POLLHUP, which poll reports unasked; the send,
    // recv or getsockopt that follows then picks up the actual error.
    nResult = poll(&pfd, 1, nMillis);
  } while (nResult < 0 && errno == EINTR);
  return nResult;
}

// Keeps descriptor 0 free: handle 0 means "no socket".
int KeepAboveZero(int hSocket) {
  // Negative values pass through too, so callers can hand in the result of socket() unchecked and
  // test for failure afterwards.
  if (hSocket != 0) return hSocket;
  // Asks for the lowest free descriptor from 3 up, which also avoids taking the places of standard
  // output and standard error.
  const int hMoved = fcntl(hSocket, F_DUPFD_CLOEXEC, 3);
  // close may overwrite errno, and callers read it when the duplication failed.
  const int nSaved = errno;
  close(hSocket);
  errno = nSaved;
  return hMoved;
}

}  // namespace

// Reads errno while being built, so it has to be thrown straight after the failing call, with
// nothing in between that could change errno.
CBlockingSocketException::CBlockingSocketException(const char* pszOperation)
    : m_nError(WinsockCode(errno)), m_strOperation(pszOperation) {}

// Takes a finished code without mapping it. Zero is used for time-outs, which have no system error
// behind them.
CBlockingSocketException::CBlockingSocketException(const char* pszOperation, int nError)
    : m_nError(nError), m_strOperation(pszOperation) {}

std::string CBlockingSocketException::GetErrorText() const {
  char szText[512] = {0};
  GetErrorMessage(szText, sizeof(szText));
  return szText;
}

// Error 10061 from Connect becomes "Connect error 0x0000274d", while code 0 leaves the number out,
// as in "Receive timeout error". Text that does not fit is cut and still ends in a zero.
bool CBlockingSocketException::GetErrorMessage(char* pszError, unsigned int nMaxError, unsigned int*) const {
  if (pszError == nullptr || nMaxError == 0) return true;
  if (m_nError != 0)
    std::snprintf(pszError, nMaxError, "%s error 0x%08x", m_strOperation.c_str(),
                  static_cast<unsigned>(m_nError));
  else
    std::snprintf(pszError, nMaxError, "%s error", m_strOperation.c_str());
  return true;
}

CSocketBase* CBlockingSocket::CreateInstance() const { return new CBlockingSocket; }

void CBlockingSocket::Create(int nType) {
  const int hSocket = KeepAboveZero(socket(AF_INET, nType | SOCK_CLOEXEC, 0));
  if (hSocket < 0) throw CBlockingSocketException("Create");
  m_hSocket = hSocket;
}

void CBlockingSocket::Connect(const sockaddr_in& address) {
  if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    throw CBlockingSocketException("Connect");
}

// Makes the socket non-blocking for the length of the connect, so that poll can bound the wait.
// Zero or negative seconds fall back to the plain blocking Connect.
void CBlockingSocket::ConnectTimeout(const sockaddr_in& address, int nSeconds) {
  if (nSeconds <= 0) {
    Connect(address);
    return;
  }
  const int nFlags = fcntl(m_hSocket, F_GETFL, 0);
  fcntl(m_hSocket, F_SETFL, nFlags | O_NONBLOCK);
  bool fConnected = connect(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  int nError = fConnected ? 0 : errno;
  // After EINTR the connection attempt goes on in the background just as after EINPROGRESS, so
  // both are waited for instead of calling connect again.
  if (!fConnected && (nError == EINPROGRESS || nError == EINTR)) {
    const int nReady = WaitFor(m_hSocket, POLLOUT, nSeconds);
    if (nReady > 0) {
      // The socket turns writable on failure as well as on success; only SO_ERROR tells them
      // apart. Starting at -1 means a failed getsockopt is not taken for a connection.
      int nPending = -1;
      socklen_t nLen = sizeof(nPending);
      getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &nPending, &nLen);
      fConnected = nPending == 0;
      nError = nPending;
    } else {
      nError = nReady == 0 ? ETIMEDOUT : errno;
    }
  }
  // Blocking mode has to be back before the throw and before any later send or receive. This call
  // may change errno, which is why the error was kept in nError.
  fcntl(m_hSocket, F_SETFL, nFlags & ~O_NONBLOCK);
  if (!fConnected) throw CBlockingSocketException("Connect", WinsockCode(nError));
}

void CBlockingSocket::Bind(const sockaddr_in& address) {
  if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    throw CBlockingSocketException("Bind");
}

void CBlockingSocket::Listen() {
  if (listen(m_hSocket, 5) != 0) throw CBlockingSocketException("Listen");
}

// Unlike Close it ignores errors from close and never throws, and it always leaves the handle at
// 0, so calling it again does nothing.
void CBlockingSocket::Cleanup() {
  if (m_hSocket != 0) close(m_hSocket);
  m_hSocket = 0;
}

// Waits up to nSeconds for a peer, or without bound in accept4 when nSeconds is 0 or less. Returns
// false only when a signal interrupted the accept; other failures throw.
bool CBlockingSocket::Accept(CSocketBase& connected, sockaddr_in& peer, int nSeconds) {
  if (nSeconds > 0) {
    const int nReady = WaitFor(m_hSocket, POLLIN, nSeconds);
    if (nReady == 0) throw CBlockingSocketException("Accept timeout", 0);
  }
  socklen_t nLen = sizeof(peer);
  int hAccepted = accept4(m_hSocket, reinterpret_cast<sockaddr*>(&peer), &nLen, SOCK_CLOEXEC);
  // If moving off 0 fails, the result is -1 with errno kept, and the error path below handles it
  // like a failed accept.
  if (hAccepted >= 0) hAccepted = KeepAboveZero(hAccepted);
  if (hAccepted > 0) {
    auto* pTarget = dynamic_cast<CBlockingSocket*>(&connected);
    if (pTarget == nullptr) {
      // Nobody owns the new descriptor yet, so it has to be closed here before throwing.
      close(hAccepted);
      throw CBlockingSocketException("Accept", WinsockCode(ENOTSOCK));
    }
    pTarget->m_hSocket = hAccepted;
    return true;
  }
  if (errno == EINTR) return false;
  throw CBlockingSocketException("Accept");
}

void CBlockingSocket::Close() {
  if (m_hSocket == 0) return;
  // An interrupted close counts as done, because Linux has released the descriptor by then and a
  // second close could hit one that was reused.
  if (close(m_hSocket) != 0 && errno != EINTR) throw CBlockingSocketException("Close");
  m_hSocket = 0;
}

// Sends once and may take fewer bytes than asked; Send loops over it for the rest.
int CBlockingSocket::SendChunk(const char* pch, int nLength, int nSeconds) {
  if (WaitFor(m_hSocket, POLLOUT, nSeconds) == 0) throw CBlockingSocketException("Send timeout", 0);
  ssize_t nSent;
  do {
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    nSent = send(m_hSocket, pch, static_cast<size_t>(nLength), MSG_NOSIGNAL);
  } while (nSent < 0 && errno == EINTR);
  if (nSent < 0) throw CBlockingSocketException("Send");
  return static_cast<int>(nSent);
}

// The time limit applies to each chunk, not to the whole buffer. If 4096 of 10000 bytes go out
// first, the next round starts at offset 4096 with 5904 left.
int CBlockingSocket::Send(const char* pch, int nLength, int nSeconds) {
  int nSent = 0;
  do {
    nSent += SendChunk(pch + nSent, nLength - nSent, nSeconds);
  } while (nSent < nLength);
  return nSent;
}

// Returns whatever has arrived, up to nLength; 0 means that the peer has closed its side.
int CBlockingSocket::Receive(char* pch, int nLength, int nSeconds) {
  if (WaitFor(m_hSocket, POLLIN, nSeconds) == 0) throw CBlockingSocketException("Receive timeout", 0);
  ssize_t nRead;
  do {
    nRead = recv(m_hSocket, pch, static_cast<size_t>(nLength), 0);
  } while (nRead < 0 && errno == EINTR);
  if (nRead < 0) throw CBlockingSocketException("Receive");
  return static_cast<int>(nRead);
}

void CBlockingSocket::GetSockName(sockaddr_in& address) {
  socklen_t nLen = sizeof(address);
  if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &nLen) != 0)
    throw CBlockingSocketException("GetSockName");
}

// Polls without waiting. A connection closed by the peer also counts as readable, since a receive
// would return at once.
bool CBlockingSocket::CheckReadability() {
  const int nReady = WaitFor(m_hSocket, POLLIN, 0);
  if (nReady < 0) throw CBlockingSocketException("Socket Error");
  return nReady == 1;
}

sockaddr_in CBlockingSocket::GetHostByName(const char* pszName, unsigned short ushPort) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pResult = nullptr;
  const int nStatus = getaddrinfo(pszName != nullptr ? pszName : "", nullptr, &hints, &pResult);
  if (nStatus != 0 || pResult == nullptr) {
    const int nCode = nStatus == EAI_AGAIN  ? kWsaTryAgain
                      : nStatus == EAI_FAIL ? kWsaNoRecovery
                                            : kWsaHostNotFound;
    if (pResult != nullptr) freeaddrinfo(pResult);
    throw CBlockingSocketException("GetHostByName", nCode);
  }
  // Only the first address found is used, and it is copied out before the list is freed.
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
  freeaddrinfo(pResult);
  address.sin_family = AF_INET;
  address.sin_port = htons(ushPort);
  return address;
}

std::string CBlockingSocket::GetHostByAddr(const sockaddr_in& address) {
  char szHost[NI_MAXHOST] = {0};
  // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
  const int nStatus = getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), szHost,
                                  sizeof(szHost), nullptr, 0, NI_NAMEREQD);
  if (nStatus != 0) throw CBlockingSocketException("GetHostByAddr", kWsaHostNotFound);
  return szHost;
}

std::string AddressText(const sockaddr_in& address) {
  char szText[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &address.sin_addr, szText, sizeof(szText));
  return szText;
}

}  // namespace nsSocket
