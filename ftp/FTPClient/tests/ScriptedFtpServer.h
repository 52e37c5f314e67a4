// A small FTP server of the tests' own: one thread on 127.0.0.1 that accepts
// one control connection and runs a script against it, for the replies a real
// server will not give. Every wait is bounded.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ftptest {

class ScriptSession {
 public:
  explicit ScriptSession(int hControl) : m_hControl(hControl) {}
  ~ScriptSession();

  // Next command line without its line end; "" when none came within the wait.
  std::string Read(int nSeconds = 5);
  // Reads a command and checks its first word; returns the line ("" on mismatch).
  std::string Expect(const std::string& strVerb, int nSeconds = 5);
  void Send(const std::string& strRaw);
  void Reply(const std::string& strLine) { Send(strLine + "\r\n"); }
  // Sends nPiece bytes at a time, each in a TCP segment of its own.
  void SendInPieces(const std::string& strRaw, size_t nPiece);
  // Greeting, USER, PASS, CWD "/" answered as a plain server does.
  void Logon();

  // Data connections. Passive: listen on 127.0.0.1 and give the port.
  int ListenData();
  bool AcceptData(int nSeconds = 5);
  // Active: connect to the client's PORT endpoint (loopback only).
  bool ConnectData(const std::string& strPortCommand);
  void SendData(const std::string& strBytes);
  std::string ReadAllData(int nSeconds = 5);
  void CloseData();
  // Answers PASV with a new data listener on 127.0.0.1.
  void AnswerPasv();
  // After a transfer command: 150, then the data (sent, or read until the
  // client closes), then the final reply.
  void SendOverData(const std::string& strData, const char* pszFinal = "226 done");
  std::string ReceiveOverData(const char* pszFinal = "226 stored");
  // "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)." for the address text and port.
  static std::string PasvReply(const std::string& strAddress, int nPort);

  std::vector<std::string> Commands() const;

 private:
  int m_hControl;
  int m_hListen = -1;
  int m_hData = -1;
  std::string m_strPending;
  mutable std::mutex m_lock;
  std::vector<std::string> m_vCommands;
};

class ScriptedFtpServer {
 public:
  using Script = std::function<void(ScriptSession&)>;

  // Listens on 127.0.0.1 (port chosen by the system) and runs the script on
  // the first connection; without a connection within 10 s the script is skipped.
  explicit ScriptedFtpServer(Script script);
  ~ScriptedFtpServer();

  int Port() const { return m_nPort; }
  // Waits for the script to end; the commands it read, in order.
  std::vector<std::string> Finish();

 private:
  int m_hListen = -1;
  int m_nPort = 0;
  std::thread m_thread;
  std::vector<std::string> m_vCommands;
  bool m_fFinished = false;
};

}  // namespace ftptest
