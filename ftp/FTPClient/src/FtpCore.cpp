// CFtpCore: construction, observers, control connection, logon, and the
// command and reply exchange.
#include "FTPClient/FtpCore.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nsFTP {
namespace {

// Runs an FTP control connection: connects, logs on directly or through a firewall, sends command
// lines and turns the received bytes into replies. Login opens the socket, reads the greeting and
// walks a step table, which sends its commands through SendCommand. Replies travel upwards from
// RefillReplyQueue, which cuts bytes into queued lines, through ReadReplyLine to ReadReply, which
// joins lines into one reply. The queue and the unfinished line are kept between calls, so every
// command sent must have its reply read before the next one, or later replies are matched to the
// wrong command.
const char* const kSource = "FtpCore.cpp";

// Logon steps: command to send, step after a 2xx reply, step after a 3xx reply.
const int kDone = 100;
// Both end marks lie outside the step values of the table, which are multiples of 3 up to 15.
const int kFail = 101;
struct LogonStep {
  int nCommand;
  int nOn2xx;
  int nOn3xx;
};
// The row is the firewall mode and a step value divided by 3 is the column, so step 6 means the
// third entry. In row 0, USER answered by 331 leads to step 3, which sends PASS, and a 230 then
// ends in kDone. Each transition leads to a later column, so a logon cannot loop. Shorter rows are
// padded with zeros, and a jump into the padding would send USER again.
const LogonStep kLogonSequences[9][6] = {
    {{0, kDone, 3}, {1, kDone, 6}, {2, kDone, kFail}},
    {{3, 6, 3}, {4, 6, kFail}, {5, kFail, 9}, {0, kDone, 12}, {1, kDone, 15}, {2, kDone, kFail}},
    {{3, 6, 3}, {4, 6, kFail}, {6, kDone, 9}, {1, kDone, 12}, {2, kDone, kFail}},
    {{7, 3, 3}, {0, kDone, 6}, {1, kDone, 9}, {2, kDone, kFail}},
    {{3, 6, 3}, {4, 6, kFail}, {0, kDone, 9}, {1, kDone, 12}, {2, kDone, kFail}},
    {{6, kDone, 3}, {1, kDone, 6}, {2, kDone, kFail}},
    {{8, 6, 3}, {4, 6, kFail}, {0, kDone, 9}, {1, kDone, 12}, {2, kDone, kFail}},
    {{9, kFail, 3}, {1, kDone, 6}, {2, kDone, kFail}},
    {{10, kDone, 3}, {11, kDone, 6}, {2, kDone, kFail}},
};

// The case numbers are the nCommand values of kLogonSequences and must change together with that
// table. strHostText is the target server, with its port if that is not 21, since the socket
// itself is connected to the firewall in the modes that need it.
std::string LogonCommand(int nCommand, const CLoginParams& params, const std::string& strHostText) {
  switch (nCommand) {
    case 0:
      return "USER " + params.m_strUser;
    case 1:
      return "PASS " + params.m_strPassword;
    case 2:
      return "ACCT " + params.m_strAccount;
    case 3:
      return "USER " + params.m_strFwUser;
    case 4:
      return "PASS " + params.m_strFwPassword;
    case 5:
      return "SITE " + strHostText;
    case 6:
      return "USER " + params.m_strUser + "@" + strHostText;
    case 7:
      return "OPEN " + strHostText;
    case 8:
      return "USER " + params.m_strFwUser + "@" + strHostText;
    case 9:
      return "USER " + params.m_strUser + "@" + strHostText + " " + params.m_strFwUser;
    case 10:
      return "USER " + params.m_strUser + "@" + params.m_strFwUser + "@" + strHostText;
    case 11:
      return "PASS " + params.m_strPassword + "@" + params.m_strFwPassword;
    default:
      return std::string();
  }
}

// A reply line's leading number, read as strtol reads it.
long LeadingNumber(const std::string& strLine) { return std::strtol(strLine.c_str(), nullptr, 10); }

}  // namespace

// The buffer has at least 2 bytes because RefillReplyQueue receives one byte less than its size
// and puts a terminator after the data. With a size of 1 it would ask for 0 bytes. A null pSocket
// makes the core use a new CBlockingSocket.
CFtpCore::CFtpCore(nsSocket::CSocketBase* pSocket, unsigned int uiTimeout, unsigned int uiBufferSize,
                   unsigned int uiWaitBeforeReceive, FtpBuild build)
    : m_build(build),
      m_uiTimeout(uiTimeout),
      m_uiWaitBeforeReceive(uiWaitBeforeReceive),
      m_vBuffer(std::max(uiBufferSize, 2u), 0),
      m_apSckControlConnection(pSocket != nullptr ? pSocket : new nsSocket::CBlockingSocket) {}

// Logout comes before the observers are dropped, so they still see QUIT and its reply. The loop
// erases this core from each observer directly, because DetachObserver would change m_setObserver
// while it is being walked.
CFtpCore::~CFtpCore() {
  if (IsTransferring()) Abort();
  if (IsConnected()) Logout();
  for (CFtpObserver* pObserver : m_setObserver) pObserver->m_setCores.erase(this);
  m_setObserver.clear();
  m_apSckControlConnection->Cleanup();
}

// The link is stored on both sides and must be added and removed on both, so that neither set
// keeps a pointer to an object that has let go.
void CFtpCore::AttachObserver(CFtpObserver* pObserver) {
  if (pObserver == nullptr) return;
  m_setObserver.insert(pObserver);
  pObserver->m_setCores.insert(this);
}

void CFtpCore::DetachObserver(CFtpObserver* pObserver) {
  // An erase count of 0 means this observer was not attached here, so its own set is left alone.
  if (pObserver == nullptr || m_setObserver.erase(pObserver) == 0) return;
  pObserver->m_setCores.erase(this);
}

void CFtpCore::ReportError(const std::string& strErrorMsg, const std::string& strFile, unsigned long ulLine) {
  Notify([&](CFtpObserver& observer) { observer.OnInternalError(strErrorMsg, strFile, ulLine); });
}

// Needs m_LastLogonInfo to be filled already, as the connect time-out comes from it. Failures are
// reported to the observers and returned as false, not thrown.
bool CFtpCore::OpenControlConnection(const std::string& strServerHost, unsigned short ushServerPort) {
  CloseControlConnection();
  try {
    m_apSckControlConnection->Create(SOCK_STREAM);
    const sockaddr_in address = m_apSckControlConnection->GetHostByName(strServerHost.c_str(), ushServerPort);
    m_apSckControlConnection->ConnectTimeout(address, m_LastLogonInfo.m_nConnectTimeout);
    // OpenPassiveDataChannel compares this address with the one in a PASV reply and connects only
    // to this host. Behind a firewall it is the firewall's address, as that is the peer of the
    // control connection.
    std::snprintf(m_szServerAddress, sizeof(m_szServerAddress), "%s", nsSocket::AddressText(address).c_str());
    // Lines left from an earlier connection are no replies on this one.
    m_qResponseBuffer.clear();
    m_strPartialLine.clear();
    return true;
  } catch (const nsSocket::CBlockingSocketException& e) {
    ReportError(e.GetErrorText(), kSource, __LINE__);
    m_apSckControlConnection->Cleanup();
    return false;
  }
}

void CFtpCore::CloseControlConnection() {
  try {
    m_apSckControlConnection->Close();
    // The next connection starts with the server's default type, so EnsureRepresentation must not
    // go on believing in a TYPE sent on this one.
    m_apCurrentRepresentation.reset();
  } catch (const nsSocket::CBlockingSocketException&) {
    m_apSckControlConnection->Cleanup();
  }
}

// Returns 0 for success, 1 for a refusal by the server and -1 for the rest, including 1xx and 3xx.
// Callers also return -1 when no reply was obtained.
int CFtpCore::ClassifyReply(const CReply& reply) {
  switch (reply.Code()[0]) {
    case '2':
      return 0;
    case '4':
    case '5':
      return 1;
    default:
      return -1;
  }
}

bool CFtpCore::Login(const CLoginParams& loginParams) {
  // If connecting fails, the address stays empty, and OpenPassiveDataChannel refuses to work
  // without one.
  std::memset(m_szServerAddress, 0, sizeof(m_szServerAddress));
  // Stored before connecting, because OpenControlConnection and DoLogonSequence read their
  // settings from this copy.
  m_LastLogonInfo = loginParams;

  // Host text for the firewall commands: port 21 gives just the host, port 2121 gives "host:2121".
  std::string strHostText = loginParams.m_strHost;
  if (loginParams.m_ushPort != 21) strHostText += ":" + std::to_string(loginParams.m_ushPort);

  const bool fFirewall = loginParams.m_FwMode != FwDirect;
  const std::string& strConnectHost = fFirewall ? loginParams.m_strFwHost : loginParams.m_strHost;
  const unsigned short ushConnectPort = fFirewall ? loginParams.m_ushFwPort : loginParams.m_ushPort;

  if (IsConnected()) Logout();
  if (!OpenControlConnection(strConnectHost, ushConnectPort)) return false;

  CReply greeting;
  // The greeting has to be read before USER is sent, or it would be taken for the reply to USER. A
  // 1xx greeting such as 120 fails the login.
  if (!ReadReply(greeting) || greeting.Code()[0] != '2') return false;
  if (!DoLogonSequence(strHostText)) return false;
  // Login succeeds only if the server also accepts the change to the root folder.
  return ChangeWorkingDirectory("/") == 0;
}

bool CFtpCore::DoLogonSequence(const std::string& strHostText) {
  const int nMode = static_cast<int>(m_LastLogonInfo.m_FwMode);
  // The mode indexes the nine rows of the table, so a value outside 0 to 8 must stop here.
  if (nMode < 0 || nMode > 8) {
    ReportError("Logon failed.", kSource, __LINE__);
    return false;
  }
  int nStep = 0;
  for (;;) {
    const LogonStep& step = kLogonSequences[nMode][nStep / 3];
    CReply reply;
    if (!SendCommand(LogonCommand(step.nCommand, m_LastLogonInfo, strHostText), reply)) return false;
    const char chClass = reply.Code()[0];
    // Other reply classes end the logon without an internal error; the observers have already been
    // given the reply through OnResponse.
    if (chClass != '2' && chClass != '3') return false;
    nStep = chClass == '2' ? step.nOn2xx : step.nOn3xx;
    if (nStep == kDone) return true;
    if (nStep == kFail) {
      ReportError("Logon failed.", kSource, __LINE__);
      return false;
    }
  }
}

// Drops the socket without QUIT. After a failed or overlong exchange it is no longer known where
// the next reply would start.
void CFtpCore::ControlConnectionError(const std::string& strError, const char* pszFile,
                                      unsigned long ulLine) {
  ReportError(strError, pszFile, ulLine);
  m_apSckControlConnection->Cleanup();
}

// True means only that the line was sent. The caller still has to read the reply.
bool CFtpCore::SendCommand(const std::string& strCommand) {
  if (!IsConnected()) return false;
  // A line break inside an argument (a path from a listing, say) would smuggle
  // a second command onto the connection.
  if (strCommand.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    ReportError("Command refused: line break in argument", kSource, __LINE__);
    return false;
  }
  Notify([&](CFtpObserver& observer) { observer.OnSendCommand(strCommand); });
  try {
    // The line ending is added after the check above, which would otherwise refuse every command.
    const std::string strLine = strCommand + m_strEolCharacterSequence;
    m_apSckControlConnection->Send(strLine.data(), static_cast<int>(strLine.size()),
                                   static_cast<int>(m_uiTimeout));
    return true;
  } catch (const nsSocket::CBlockingSocketException& e) {
    ControlConnectionError(e.GetErrorText(), kSource, __LINE__);
    return false;
  }
}

// No reply is awaited for a command that was not sent, as that would only run into the time-out.
bool CFtpCore::SendCommand(const std::string& strCommand, CReply& reply) {
  return SendCommand(strCommand) && ReadReply(reply);
}

// Gives one whole reply. "230-Welcome" opens a multi-line reply, which runs until a line with the
// same number and a space, such as "230 Done"; a "220 x" in between is plain text. Observers are
// told of a reply even when its code is not accepted and false is returned.
bool CFtpCore::ReadReply(CReply& reply) {
  // One time-out for the whole reply, so a server that trickles a multi-line
  // reply cannot hold the caller line after line.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_uiTimeout);
  std::string strLine;
  if (!ReadReplyLine(strLine, deadline)) return false;
  std::string strText = strLine;
  if (strLine.size() > 3 && strLine[3] == '-') {
    const long lNumber = LeadingNumber(strLine);
    auto isClosing = [lNumber](const std::string& str) {
      return str.size() > 3 && str[3] == ' ' && LeadingNumber(str) == lNumber;
    };
    do {
      if (!ReadReplyLine(strLine, deadline)) return false;
      strText += m_strEolCharacterSequence + strLine;
      if (strText.size() > kMaxReplyText) {
        ControlConnectionError("Reply too long", kSource, __LINE__);
        return false;
      }
    } while (!isClosing(strLine));
  }
  reply.SetValue(strText);
  bool fResult = false;
  // Text shorter than three characters has no code, so the result stays false.
  if (strText.size() > 2) fResult = reply.SetCode(strText.substr(0, 3));
  Notify([&](CFtpObserver& observer) { observer.OnResponse(reply); });
  return fResult;
}

bool CFtpCore::RefillReplyQueue(std::chrono::steady_clock::time_point deadline) {
  // A reply line may come in any number of TCP segments: receive until the
  // text holds a line feed, the server closes, or the time-out runs out.
  std::string strWork;
  // Takes over the unfinished line of the previous call and leaves the member empty, so the same
  // bytes are not used twice.
  strWork.swap(m_strPartialLine);
  const int nChunk = static_cast<int>(m_vBuffer.size()) - 1;
  bool fClosed = false;
  for (;;) {
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (remaining <= 0 && !strWork.empty()) throw nsSocket::CBlockingSocketException("Receive timeout", 0);
    // Rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2. Rounding down would
    // turn the last part of a second into a wait of 0.
    const int nWait = remaining <= 0 ? 0 : static_cast<int>((remaining + 999) / 1000);
    const int nReceived = m_apSckControlConnection->Receive(m_vBuffer.data(), nChunk, nWait);
    if (m_uiWaitBeforeReceive != 0) usleep(m_uiWaitBeforeReceive * 1000);
    if (nReceived == 0) {
      // After a close no line feed can follow, so the loop below queues the remaining text as a
      // last line instead of keeping it.
      fClosed = true;
      break;
    }
    m_vBuffer[static_cast<size_t>(nReceived)] = 0;
    strWork.append(m_vBuffer.data(), std::strlen(m_vBuffer.data()));
    const size_t nLastFeed = strWork.rfind('\n');
    const bool fHaveLine = nLastFeed != std::string::npos;
    // The unfinished tail alone is bounded; whole lines are checked below.
    const size_t nTail = nLastFeed == std::string::npos ? strWork.size() : strWork.size() - nLastFeed - 1;
    if (nTail > kMaxReplyLine) {
      ControlConnectionError("Reply line too long", kSource, __LINE__);
      return false;
    }
    // The length bound keeps a server that never stops talking from filling memory.
    if (fHaveLine && (nReceived != nChunk || strWork.size() > kMaxReplyLine ||
                      !m_apSckControlConnection->CheckReadability()))
      break;
  }
  size_t nStart = 0;
  while (nStart < strWork.size()) {
    const size_t nFeed = strWork.find('\n', nStart);
    if (nFeed == std::string::npos && !fClosed) {
      // The rest of this line is still on its way.
      m_strPartialLine = strWork.substr(nStart);
      break;
    }
    const size_t nEnd = nFeed == std::string::npos ? strWork.size() : nFeed + 1;
    if (nEnd - nStart > kMaxReplyLine) {
      ControlConnectionError("Reply line too long", kSource, __LINE__);
      return false;
    }
    m_qResponseBuffer.push_back(strWork.substr(nStart, nEnd - nStart));
    nStart = nEnd;
  }
  return true;
}

bool CFtpCore::ReadReplyLine(std::string& strLine) {
  return ReadReplyLine(strLine, std::chrono::steady_clock::now() + std::chrono::seconds(m_uiTimeout));
}

// The socket is read only when the queue is empty, so lines that arrived together are handed out
// in order first.
bool CFtpCore::ReadReplyLine(std::string& strLine, std::chrono::steady_clock::time_point deadline) {
  if (!IsConnected()) return false;
  try {
    if (m_qResponseBuffer.empty() && !RefillReplyQueue(deadline)) return false;
  } catch (const nsSocket::CBlockingSocketException& e) {
    ControlConnectionError(e.GetErrorText(), kSource, __LINE__);
    return false;
  }
  // A refill can succeed without a line, when the server closes before sending anything.
  if (m_qResponseBuffer.empty()) return false;
  strLine = m_qResponseBuffer.front();
  m_qResponseBuffer.pop_front();
  if (strLine.size() >= 2 && strLine.compare(strLine.size() - 2, 2, "\r\n") == 0)
    strLine.erase(strLine.size() - 2);
  return true;
}

}  // namespace nsFTP
