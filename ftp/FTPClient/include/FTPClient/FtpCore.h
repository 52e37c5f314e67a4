// The FTP client proper: one control connection, its commands, the data
// channel and the transfers built on it. Every member blocks its caller; only
// Abort (and RequestTransferAbort) may arrive from elsewhere while a transfer runs.
#pragma once

#include "FTPClient/BlockingSocket.h"
#include "FTPClient/FtpTypes.h"
#include "FTPClient/TransferStream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nsFTP {

class SKIFF_API CFtpCore {
 public:
  // Longest reply line and longest whole reply accepted from a server; longer
  // ones fail the exchange and close the control connection.
  static const size_t kMaxReplyLine = 16 * 1024;
  static const size_t kMaxReplyText = 256 * 1024;
  // An upload reads its stream in blocks of the buffer size but writes the data socket up to this
  // many bytes at a time (whole blocks gathered).
  static const size_t kSendBytes = 64 * 1024;

  // Takes ownership of pSocket (also the factory of data sockets). uiTimeout
  // bounds every send, receive and active-mode accept, in seconds. The
  // control's build (FtpBuild::Ferry) never tries the other data connection
  // mode, reports no passive-mode tries and opens uploaded files read-only.
  CFtpCore(nsSocket::CSocketBase* pSocket, unsigned int uiTimeout, unsigned int uiBufferSize,
           unsigned int uiWaitBeforeReceive, FtpBuild build = FtpBuild::Skiff);
  CFtpCore(const CFtpCore&) = delete;
  CFtpCore& operator=(const CFtpCore&) = delete;
  // Stops a running transfer, logs out when connected and detaches every observer.
  virtual ~CFtpCore();

  // ---- observers and state
  void AttachObserver(CFtpObserver* pObserver);
  void DetachObserver(CFtpObserver* pObserver);
  void SetResumeMode(bool fResume) { m_fResumeIfPossible = fResume; }
  bool IsConnected() const { return m_apSckControlConnection->GetHandle() != 0; }
  bool IsTransferring() const { return m_fTransferInProgress; }
  // Dotted address the control connection was opened to; empty before.
  std::string GetServerAddress() const { return m_szServerAddress; }
  // Calls OnInternalError on every observer.
  void ReportError(const std::string& strErrorMsg, const std::string& strFile, unsigned long ulLine);

  // ---- control connection and logon
  bool OpenControlConnection(const std::string& strServerHost, unsigned short ushServerPort);
  void CloseControlConnection();
  // 0 for a 2xx reply, 1 for 4xx or 5xx, -1 otherwise.
  static int ClassifyReply(const CReply& reply);
  // Connects and runs the logon sequence of the firewall mode, then CWD "/".
  bool Login(const CLoginParams& loginParams);

  // ---- commands: -1 when the exchange failed, else ClassifyReply
  int Logout();
  int ChangeWorkingDirectory(const std::string& strDirectory);
  int Passive(uint32_t& ulIpAddress, unsigned short& ushPort);
  // While a transfer runs only asks it to stop (0); else sends ABOR.
  int Abort();
  // Asks a running transfer to stop without touching the control connection;
  // false when none runs. Safe from another thread.
  bool RequestTransferAbort();
  int DataPort(const std::string& strHostIP, unsigned short ushPort);
  // -1 without sending for an unknown data type.
  int RepresentationType(const CTransferType& representation, unsigned int dwSize = 0);
  int MakeDirectory(const std::string& strDirectory);
  int Delete(const std::string& strFile);
  int RemoveDirectory(const std::string& strDirectory);
  // 0 on a 3xx reply, 1 on 4xx or 5xx, -1 otherwise.
  int Restart(unsigned long long ullPosition);
  // Sets llSize from the reply text (digits after the code), whatever the code.
  int FileSize(const std::string& strPath, long long& llSize);
  // PASV reply text to address (host order) and port; false when it does not parse.
  static bool ParsePassiveReply(const std::string& strReply, uint32_t& ulIpAddress, unsigned short& ushPort);

  // ---- data channel and transfers: true on success
  bool List(const std::string& strPath, RemoteEntryList& vFileList, bool fPasv);
  bool DownloadFile(const std::string& strRemoteFile, const std::string& strLocalFile,
                    const CTransferType& repType, bool fPasv);
  bool UploadFile(const std::string& strLocalFile, const std::string& strRemoteFile, bool fStoreUnique,
                  const CTransferType& repType, bool fPasv);
  // Deletes a remote folder and everything in it; true when the folder's own
  // RMD was accepted.
  bool RemoveDirectoryTree(const std::string& strPath);
  bool RunDataChannelCommand(DataCommand crDatachannelCmd, const std::string& strPath,
                             const CTransferType& representation, bool fPasv, long long llByteOffset,
                             CTransferStream& stream);
  bool OpenActiveDataChannel(nsSocket::CSocketBase& sckDataConnection, DataCommand crDatachannelCmd,
                             const std::string& strPath, long long llByteOffset);
  bool OpenPassiveDataChannel(nsSocket::CSocketBase& sckDataConnection, DataCommand crDatachannelCmd,
                              const std::string& strPath, long long llByteOffset);
  bool TransferData(DataCommand crDatachannelCmd, CTransferStream& stream,
                    nsSocket::CSocketBase& sckDataConnection);
  bool SendData(CTransferStream& stream, nsSocket::CSocketBase& sckDataConnection);
  bool ReceiveData(CTransferStream& stream, nsSocket::CSocketBase& sckDataConnection);
  // The transfer command line without its line end; empty for an unknown command.
  static std::string BuildDataCommand(DataCommand crDatachannelCmd, const std::string& strPath);
  // The system's message text for an error number, with its line end.
  static std::string SystemErrorText(int nErrorNo);

  // ---- command and reply exchange
  bool SendCommand(const std::string& strCommand);
  bool SendCommand(const std::string& strCommand, CReply& reply);
  bool ReadReply(CReply& reply);
  bool ReadReplyLine(std::string& strLine);

 private:
  // Calls fn on every observer in set order, over a copy: a notification may detach one.
  template <class Fn>
  void Notify(Fn fn) {
    const std::set<CFtpObserver*> setObserver = m_setObserver;
    for (CFtpObserver* pObserver : setObserver) fn(*pObserver);
  }
  // Ends SendData or ReceiveData: stops the server's side too when the
  // transfer was aborted or the local file failed.
  bool EndTransfer(bool fLocalError);
  bool TransferSocketError(const nsSocket::CBlockingSocketException& e,
                           nsSocket::CSocketBase& sckDataConnection);
  bool DoLogonSequence(const std::string& strHostText);
  bool RemoveDirectoryTree(const std::string& strPath, int nDepth);
  void AbortRunningTransfer();
  bool EnsureRepresentation(const CTransferType& representation);
  bool ReadReplyLine(std::string& strLine, std::chrono::steady_clock::time_point deadline);
  bool RefillReplyQueue(std::chrono::steady_clock::time_point deadline);
  void ControlConnectionError(const std::string& strError, const char* pszFile, unsigned long ulLine);
  int SimpleCommand(const std::string& strCommand);

  const FtpBuild m_build;
  const unsigned int m_uiTimeout;
  const unsigned int m_uiWaitBeforeReceive;
  const std::string m_strEolCharacterSequence = "\r\n";
  std::vector<char> m_vBuffer;
  // An upload's blocks gathered for one socket write, and the size of each.
  std::vector<char> m_vSendBuffer;
  std::vector<long long> m_vSendBlocks;
  std::deque<std::string> m_qResponseBuffer;
  // Start of a reply line whose line feed has not arrived yet.
  std::string m_strPartialLine;
  std::unique_ptr<CTransferType> m_apCurrentRepresentation;
  std::unique_ptr<nsSocket::CSocketBase> m_apSckControlConnection;
  std::atomic<bool> m_fTransferInProgress{false};
  std::atomic<bool> m_fAbortTransfer{false};
  // The data connection of the transfer under way broke (not a time-out): the server owes the
  // transfer's final reply all the same.
  bool m_fFinalReplyOwed = false;
  std::atomic<bool> m_fResumeIfPossible{true};
  std::set<CFtpObserver*> m_setObserver;
  CLoginParams m_LastLogonInfo;
  char m_szServerAddress[512] = {0};
};

}  // namespace nsFTP
