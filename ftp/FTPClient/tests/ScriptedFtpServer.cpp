/*
 * Plays the server side of an FTP session from a script, so that a test decides each reply. The
 * server listens from its constructor on, and a thread accepts one control connection and hands it
 * to the script as a session. The session cuts the incoming bytes into commands and opens data
 * connections in passive or active mode. Its helpers report a time-out or a lost peer by an empty
 * string, false or a plain return, not by failing the test. Finish joins the thread before it
 * reads the commands, so that list needs no lock.
 */
#include "ScriptedFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace ftptest {
namespace {

bool WaitReadable(int hSocket, int nSeconds) {
  pollfd pfd{hSocket, POLLIN, 0};
  // A time-out (0) and an error (-1) both count as not readable. A closed peer counts as readable,
  // and the recv that follows then returns 0.
  return poll(&pfd, 1, nSeconds * 1000) > 0;
}

int ListenLoopback(int& nPort) {
  // SOCK_CLOEXEC keeps the socket out of programs started from the test process; an inherited copy
  // would hold it open after close.
  const int hListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(hListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(hListen, 5) != 0)
    throw std::runtime_error("scripted server cannot listen");
  socklen_t nLen = sizeof(address);
  // The port was bound as 0 for the system to choose, so the real number is known only from here.
  getsockname(hListen, reinterpret_cast<sockaddr*>(&address), &nLen);
  nPort = ntohs(address.sin_port);
  return hListen;
}

int AcceptWithin(int hListen, int nSeconds) {
  if (!WaitReadable(hListen, nSeconds)) return -1;
  return accept4(hListen, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

ScriptSession::~ScriptSession() {
  CloseData();
  // The control socket is not closed here: the server thread owns it and closes it after the
  // session is gone.
  if (m_hListen >= 0) close(m_hListen);
}

std::string ScriptSession::Read(int nSeconds) {
  for (;;) {
    // TCP keeps no message borders, so the rest after a line end stays pending. "USER a\r\nPASS
    // b\r\n" in one recv gives "USER a" now and "PASS b" on the next call without touching the
    // socket. The wait starts anew for each recv.
    const size_t nFeed = m_strPending.find("\r\n");
    if (nFeed != std::string::npos) {
      std::string strLine = m_strPending.substr(0, nFeed);
      m_strPending.erase(0, nFeed + 2);
      std::lock_guard<std::mutex> lock(m_lock);
      m_vCommands.push_back(strLine);
      return strLine;
    }
    if (!WaitReadable(m_hControl, nSeconds)) return std::string();
    char szBuffer[4096];
    const ssize_t nRead = recv(m_hControl, szBuffer, sizeof(szBuffer), 0);
    if (nRead <= 0) return std::string();
    m_strPending.append(szBuffer, static_cast<size_t>(nRead));
  }
}

std::string ScriptSession::Expect(const std::string& strVerb, int nSeconds) {
  const std::string strLine = Read(nSeconds);
  // A line that does not match is still consumed and stays in the recorded commands.
  return strLine.compare(0, strVerb.size(), strVerb) == 0 ? strLine : std::string();
}

void ScriptSession::Send(const std::string& strRaw) {
  size_t nDone = 0;
  while (nDone < strRaw.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return; SIGPIPE would end the test program.
    const ssize_t nSent = send(m_hControl, strRaw.data() + nDone, strRaw.size() - nDone, MSG_NOSIGNAL);
    if (nSent <= 0) return;
    nDone += static_cast<size_t>(nSent);
  }
}

void ScriptSession::SendInPieces(const std::string& strRaw, size_t nPiece) {
  const int nNoDelay = 1;
  setsockopt(m_hControl, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, sizeof(nNoDelay));
  // nPiece must be above 0 or the loop never advances. Ten bytes in pieces of 4 go out as 4, 4 and
  // 2.
  for (size_t n = 0; n < strRaw.size(); n += nPiece) {
    Send(strRaw.substr(n, nPiece));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
}

void ScriptSession::Logon() {
  Reply("220 Ready");
  if (Expect("USER").empty()) return;
  Reply("331 Password required");
  if (Expect("PASS").empty()) return;
  Reply("230 Logged on");
  if (Expect("CWD").empty()) return;
  Reply("250 CWD ok");
}

int ScriptSession::ListenData() {
  int nPort = 0;
  if (m_hListen >= 0) close(m_hListen);
  m_hListen = ListenLoopback(nPort);
  return nPort;
}

bool ScriptSession::AcceptData(int nSeconds) {
  // Drops an earlier data connection first, so its descriptor is not lost when m_hData is
  // overwritten.
  CloseData();
  m_hData = AcceptWithin(m_hListen, nSeconds);
  return m_hData >= 0;
}

bool ScriptSession::ConnectData(const std::string& strPortCommand) {
  unsigned h1, h2, h3, h4, p1, p2;
  if (std::sscanf(strPortCommand.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6 ||
      h1 != 127)
    return false;
  CloseData();
  m_hData = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl((h1 << 24) | (h2 << 16) | (h3 << 8) | h4);
  // The port comes as two bytes, high one first: "PORT 127,0,0,1,156,64" means 156 * 256 + 64 =
  // 40000.
  address.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
  return connect(m_hData, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

void ScriptSession::SendData(const std::string& strBytes) {
  size_t nDone = 0;
  while (m_hData >= 0 && nDone < strBytes.size()) {
    const ssize_t nSent = send(m_hData, strBytes.data() + nDone, strBytes.size() - nDone, MSG_NOSIGNAL);
    if (nSent <= 0) return;
    nDone += static_cast<size_t>(nSent);
  }
}

std::string ScriptSession::ReadAllData(int nSeconds) {
  std::string strData;
  char szBuffer[8192];
  // Ends when the client closes, on an error, or after a quiet wait, so the result alone does not
  // tell which it was.
  while (m_hData >= 0 && WaitReadable(m_hData, nSeconds)) {
    const ssize_t nRead = recv(m_hData, szBuffer, sizeof(szBuffer), 0);
    if (nRead <= 0) break;
    strData.append(szBuffer, static_cast<size_t>(nRead));
  }
  return strData;
}

void ScriptSession::CloseData() {
  if (m_hData >= 0) close(m_hData);
  m_hData = -1;
}

void ScriptSession::AnswerPasv() {
  const int nPort = ListenData();
  Reply(PasvReply("127.0.0.1", nPort));
}

void ScriptSession::SendOverData(const std::string& strData, const char* pszFinal) {
  Reply("150 opening");
  if (!AcceptData()) return;
  SendData(strData);
  // Closing marks the end of the data for the client, so it comes before the final reply.
  CloseData();
  Reply(pszFinal);
}

std::string ScriptSession::ReceiveOverData(const char* pszFinal) {
  Reply("150 send it");
  if (!AcceptData()) return std::string();
  const std::string strData = ReadAllData();
  CloseData();
  Reply(pszFinal);
  return strData;
}

std::string ScriptSession::PasvReply(const std::string& strAddress, int nPort) {
  std::string strNumbers = strAddress;
  for (char& ch : strNumbers)
    if (ch == '.') ch = ',';
  std::ostringstream out;
  // The reverse of the split in ConnectData: port 40000 is written as 156,64.
  out << "227 Entering Passive Mode (" << strNumbers << "," << (nPort >> 8) << "," << (nPort & 0xFF) << ").";
  return out.str();
}

std::vector<std::string> ScriptSession::Commands() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_vCommands;
}

ScriptedFtpServer::ScriptedFtpServer(Script script) {
  // Listening before the thread starts makes Port() valid, and lets a client connect, as soon as
  // the constructor returns.
  m_hListen = ListenLoopback(m_nPort);
  m_thread = std::thread([this, script]() {
    const int hControl = AcceptWithin(m_hListen, 10);
    if (hControl < 0) return;
    {
      ScriptSession session(hControl);
      script(session);
      // Copied while the session still exists; the inner block then closes its data sockets before
      // the control connection.
      m_vCommands = session.Commands();
    }
    close(hControl);
  });
}

ScriptedFtpServer::~ScriptedFtpServer() { Finish(); }

std::vector<std::string> ScriptedFtpServer::Finish() {
  // A second call, such as the destructor's after a test called Finish, returns the same list and
  // does not close the listener twice.
  if (!m_fFinished) {
    m_fFinished = true;
    // Wakes a script thread still waiting for its connection.
    shutdown(m_hListen, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    // Closed only after the join, because the script thread uses this descriptor until then.
    close(m_hListen);
  }
  return m_vCommands;
}

}  // namespace ftptest
