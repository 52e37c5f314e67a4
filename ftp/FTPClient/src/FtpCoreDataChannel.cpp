// CFtpCore: the data channel and the transfers built on it (listing, download,
// upload, remote tree delete).
#include "FTPClient/FtpCore.h"

#include "FTPClient/ListingParser.h"

#include <base/FileSystem.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nsFTP {
namespace {

const char* const kSource = "FtpCoreDataChannel.cpp";
// Deeper remote trees than this are refused, so a server that lists a folder
// inside every folder cannot exhaust the stack.
const int kMaxTreeDepth = 64;

bool IsPreliminary(const CReply& reply) { return reply.Code()[0] == '1'; }

std::string FormatTry(const char* pszFormat, const std::string& strAddress, unsigned short ushPort) {
  char szText[600];
  std::snprintf(szText, sizeof(szText), pszFormat, strAddress.c_str(), static_cast<int>(ushPort));
  return szText;
}

}  // namespace

std::string CFtpCore::BuildDataCommand(DataCommand crDatachannelCmd, const std::string& strPath) {
  switch (crDatachannelCmd) {
    case CmdList:
      return strPath.empty() ? "LIST" : "LIST " + strPath;
    case CmdNameList:
      return strPath.empty() ? "NLST" : "NLST " + strPath;
    case CmdRetrieve:
      return "RETR " + strPath;
    case CmdStore:
      return "STOR " + strPath;
    case CmdStoreUnique:
      return "STOU " + strPath;
    case CmdAppend:
      return "APPE " + strPath;
    default:
      return std::string();
  }
}

std::string CFtpCore::SystemErrorText(int nErrorNo) {
  char szBuffer[256] = {0};
  const char* pszText = strerror_r(nErrorNo, szBuffer, sizeof(szBuffer));
  if (pszText == nullptr || std::strncmp(pszText, "Unknown error", 13) == 0) return std::string();
  return std::string(pszText) + "\r\n";
}

bool CFtpCore::EnsureRepresentation(const CTransferType& representation) {
  if (!m_apCurrentRepresentation)
    m_apCurrentRepresentation.reset(new CTransferType(TypeAscii, FormatNonPrint));
  if (*m_apCurrentRepresentation == representation) return true;
  if (RepresentationType(representation) != 0) return false;
  *m_apCurrentRepresentation = representation;
  return true;
}

bool CFtpCore::RunDataChannelCommand(DataCommand crDatachannelCmd, const std::string& strPath,
                                     const CTransferType& representation, bool fPasv, long long llByteOffset,
                                     CTransferStream& stream) {
  if (IsTransferring() || !IsConnected() || BuildDataCommand(crDatachannelCmd, strPath).empty()) return false;
  // A stop asked for after the previous transfer ended belongs to no transfer.
  m_fAbortTransfer = false;
  if (!EnsureRepresentation(representation)) return false;

  std::unique_ptr<nsSocket::CSocketBase> apSckDataConnection(m_apSckControlConnection->CreateInstance());
  auto open = [&](bool fPassive) {
    return fPassive ? OpenPassiveDataChannel(*apSckDataConnection, crDatachannelCmd, strPath, llByteOffset)
                    : OpenActiveDataChannel(*apSckDataConnection, crDatachannelCmd, strPath, llByteOffset);
  };
  bool fOpened = open(fPasv);
  // Skiff's build tries the other mode once; the control's build does not.
  if (!fOpened && m_build == FtpBuild::Skiff && IsConnected()) {
    apSckDataConnection->Cleanup();
    fOpened = open(!fPasv);
  }
  if (!fOpened) {
    apSckDataConnection->Cleanup();
    return false;
  }

  bool fResult = TransferData(crDatachannelCmd, stream, *apSckDataConnection);
  try {
    apSckDataConnection->Close();
  } catch (const nsSocket::CBlockingSocketException& e) {
    ReportError(e.GetErrorText(), kSource, __LINE__);
    apSckDataConnection->Cleanup();
    fResult = false;
  }
  if (fResult) {
    CReply reply;
    fResult = ReadReply(reply) && reply.Code()[0] == '2';
  } else if (m_fFinalReplyOwed && IsConnected()) {
    // A server that drops a transfer's data connection (a full disk, a refused file) still ends
    // the transfer with a reply (426, 451 or 552, RFC 959). Reading it keeps the next commands
    // in step with their replies, so a size query after a failed upload gets its own answer.
    CReply reply;
    ReadReply(reply);
  }
  m_fFinalReplyOwed = false;
  return fResult;
}

bool CFtpCore::OpenActiveDataChannel(nsSocket::CSocketBase& sckDataConnection, DataCommand crDatachannelCmd,
                                     const std::string& strPath, long long llByteOffset) {
  std::unique_ptr<nsSocket::CSocketBase> apSckListen(m_apSckControlConnection->CreateInstance());
  try {
    apSckListen->Create(SOCK_STREAM);
    sockaddr_in anyAddress{};
    anyAddress.sin_family = AF_INET;
    anyAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    anyAddress.sin_port = 0;
    apSckListen->Bind(anyAddress);
    sockaddr_in listenAddress{};
    apSckListen->GetSockName(listenAddress);
    apSckListen->Listen();

    sockaddr_in localAddress{};
    m_apSckControlConnection->GetSockName(localAddress);
    bool fResult = DataPort(nsSocket::AddressText(localAddress), ntohs(listenAddress.sin_port)) == 0;
    if (fResult && m_fResumeIfPossible && llByteOffset != 0 &&
        (crDatachannelCmd == CmdRetrieve || crDatachannelCmd == CmdStore || crDatachannelCmd == CmdAppend))
      fResult = Restart(static_cast<unsigned long long>(llByteOffset)) == 0;
    if (fResult) {
      CReply reply;
      fResult = SendCommand(BuildDataCommand(crDatachannelCmd, strPath), reply) && IsPreliminary(reply);
    }
    if (fResult) {
      // Bounded, so a server that never connects back cannot hold the caller.
      sockaddr_in peer{};
      fResult = apSckListen->Accept(sckDataConnection, peer, static_cast<int>(m_uiTimeout));
    }
    apSckListen->Cleanup();
    return fResult;
  } catch (const nsSocket::CBlockingSocketException& e) {
    ReportError(e.GetErrorText(), kSource, __LINE__);
    apSckListen->Cleanup();
    return false;
  }
}

bool CFtpCore::OpenPassiveDataChannel(nsSocket::CSocketBase& sckDataConnection, DataCommand crDatachannelCmd,
                                      const std::string& strPath, long long llByteOffset) {
  uint32_t ulRemoteHostIP = 0;
  unsigned short ushServerPort = 0;
  if (Passive(ulRemoteHostIP, ushServerPort) != 0) return false;
  try {
    sockaddr_in pasvAddress{};
    pasvAddress.sin_family = AF_INET;
    pasvAddress.sin_addr.s_addr = htonl(ulRemoteHostIP);
    pasvAddress.sin_port = htons(ushServerPort);
    const std::string strPasvAddress = nsSocket::AddressText(pasvAddress);
    const std::string strServerAddress = m_szServerAddress;
    if (strServerAddress.empty()) {
      ReportError("Passive mode: the server's address is unknown", kSource, __LINE__);
      return false;
    }

    sckDataConnection.Create(SOCK_STREAM);
    if (strServerAddress != strPasvAddress) {
      // The data connection goes only to the host of the control connection:
      // a reply naming another host would make this client attack it.
      const sockaddr_in peerAddress =
          m_apSckControlConnection->GetHostByName(strServerAddress.c_str(), ushServerPort);
      if (m_build == FtpBuild::Skiff)
        ReportError(FormatTry("Try1 Ip:port  %s : %d", nsSocket::AddressText(peerAddress), ushServerPort),
                    kSource, __LINE__);
      sckDataConnection.Connect(peerAddress);
    } else {
      if (m_build == FtpBuild::Skiff)
        ReportError(FormatTry("Try2 ip:port  %s : %d", strPasvAddress, ushServerPort), kSource, __LINE__);
      sckDataConnection.Connect(pasvAddress);
    }

    if (m_fResumeIfPossible && llByteOffset != 0 &&
        (crDatachannelCmd == CmdRetrieve || crDatachannelCmd == CmdStore || crDatachannelCmd == CmdAppend) &&
        Restart(static_cast<unsigned long long>(llByteOffset)) != 0)
      return false;
    CReply reply;
    return SendCommand(BuildDataCommand(crDatachannelCmd, strPath), reply) && IsPreliminary(reply);
  } catch (const nsSocket::CBlockingSocketException& e) {
    ReportError(e.GetErrorText(), kSource, __LINE__);
    sckDataConnection.Cleanup();
    return false;
  }
}

bool CFtpCore::TransferData(DataCommand crDatachannelCmd, CTransferStream& stream,
                            nsSocket::CSocketBase& sckDataConnection) {
  switch (crDatachannelCmd) {
    case CmdList:
    case CmdNameList:
    case CmdRetrieve:
      return ReceiveData(stream, sckDataConnection);
    case CmdStore:
    case CmdStoreUnique:
    case CmdAppend:
      return SendData(stream, sckDataConnection);
    default:
      return false;
  }
}

bool CFtpCore::EndTransfer(bool fLocalError) {
  m_fTransferInProgress = false;
  if (m_fAbortTransfer || fLocalError) {
    AbortRunningTransfer();
    return false;
  }
  return true;
}

bool CFtpCore::TransferSocketError(const nsSocket::CBlockingSocketException& e,
                                   nsSocket::CSocketBase& sckDataConnection) {
  m_fTransferInProgress = false;
  m_fFinalReplyOwed = e.GetErrorCode() != 0;
  ReportError(e.GetErrorText(), kSource, __LINE__);
  sckDataConnection.Cleanup();
  return false;
}

void CFtpCore::AbortRunningTransfer() {
  // The server owes the stopped transfer's reply and ABOR's, except when it saw no transfer
  // running any more: then 225 is ABOR's only reply. Reading exactly what is owed keeps later
  // commands in step with their replies (and waits for no reply that never comes).
  m_fAbortTransfer = false;
  CReply reply;
  if (!SendCommand("ABOR", reply) || std::string(reply.Code()) == "225") return;
  ReadReply(reply);
}

bool CFtpCore::SendData(CTransferStream& stream, nsSocket::CSocketBase& sckDataConnection) {
  m_fTransferInProgress = true;
  // The stream is read, and the observers told, block by block as before; the socket gets the
  // blocks gathered into one write of up to kSendBytes, as the byte stream of a data connection
  // carries no block boundaries (RFC 959, stream mode). One send and one wait per 2048 bytes
  // cost most of an upload's time. A stop asked for is still seen after each block read.
  const size_t nBlock = m_vBuffer.size();
  const size_t nGather = std::max(nBlock, kSendBytes / std::max<size_t>(nBlock, 1) * nBlock);
  std::vector<char>& vGathered = m_vSendBuffer;
  vGathered.resize(nGather);
  std::vector<long long>& vBlocks = m_vSendBlocks;
  vBlocks.clear();
  vBlocks.reserve(nGather / std::max<size_t>(nBlock, 1));
  size_t nFilled = 0;
  auto flush = [&]() {
    if (nFilled == 0) return;
    sckDataConnection.Send(vGathered.data(), static_cast<int>(nFilled), static_cast<int>(m_uiTimeout));
    // Each block is announced in the core's buffer, as it was read, after it went out.
    size_t nOffset = 0;
    for (const long long llBlock : vBlocks) {
      std::memcpy(m_vBuffer.data(), vGathered.data() + nOffset, static_cast<size_t>(llBlock));
      nOffset += static_cast<size_t>(llBlock);
      Notify([&](CFtpObserver& observer) { observer.OnBytesSent(m_vBuffer, llBlock); });
    }
    vBlocks.clear();
    nFilled = 0;
  };
  try {
    bool fLocalError = false;
    for (;;) {
      long long llRead = 0;
      stream.Read(m_vBuffer, llRead);
      if (llRead < 0) {
        flush();
        ReportError("Reading the local file failed: " + SystemErrorText(errno), kSource, __LINE__);
        fLocalError = true;
        break;
      }
      if (m_fAbortTransfer || llRead == 0) {
        flush();
        break;
      }
      if (nFilled + static_cast<size_t>(llRead) > nGather) flush();
      std::memcpy(vGathered.data() + nFilled, m_vBuffer.data(), static_cast<size_t>(llRead));
      nFilled += static_cast<size_t>(llRead);
      vBlocks.push_back(llRead);
      if (nFilled == nGather) flush();
    }
    return EndTransfer(fLocalError);
  } catch (const nsSocket::CBlockingSocketException& e) {
    return TransferSocketError(e, sckDataConnection);
  }
}

bool CFtpCore::ReceiveData(CTransferStream& stream, nsSocket::CSocketBase& sckDataConnection) {
  m_fTransferInProgress = true;
  Notify([&](CFtpObserver& observer) { observer.OnBeginReceivingData(); });
  try {
    const int nBlock = static_cast<int>(m_vBuffer.size());
    long long llReceived = sckDataConnection.Receive(m_vBuffer.data(), nBlock, static_cast<int>(m_uiTimeout));
    long long llTotal = llReceived;
    bool fLocalError = false;
    while (!m_fAbortTransfer && llReceived != 0) {
      Notify([&](CFtpObserver& observer) { observer.OnBytesReceived(m_vBuffer, llReceived); });
      if (!stream.Write(m_vBuffer, llReceived)) {
        // A full disk must not pass for a finished download.
        ReportError("Writing the received data failed: " + SystemErrorText(errno), kSource, __LINE__);
        fLocalError = true;
        break;
      }
      llReceived = sckDataConnection.Receive(m_vBuffer.data(), nBlock, static_cast<int>(m_uiTimeout));
      llTotal += llReceived;
    }
    Notify([&](CFtpObserver& observer) { observer.OnEndReceivingData(llTotal); });
    return EndTransfer(fLocalError);
  } catch (const nsSocket::CBlockingSocketException& e) {
    return TransferSocketError(e, sckDataConnection);
  }
}

bool CFtpCore::List(const std::string& strPath, RemoteEntryList& vFileList, bool fPasv) {
  CTextTransferStream stream(m_strEolCharacterSequence);
  if (!RunDataChannelCommand(CmdList, strPath, CTransferType(TypeAscii, FormatNonPrint), fPasv, 0, stream))
    return false;
  vFileList.clear();
  CListingParser parser;
  const std::string& strText = stream.GetBuffer();
  const std::string& strEol = stream.GetEolCharacterSequence();
  size_t nStart = 0;
  for (size_t nEnd = strText.find(strEol); nEnd != std::string::npos; nEnd = strText.find(strEol, nStart)) {
    auto apEntry = std::make_shared<CRemoteEntry>();
    if (parser.Parse(*apEntry, strText.substr(nStart, nEnd - nStart))) {
      apEntry->m_strPath = strPath;
      vFileList.push_back(apEntry);
    }
    nStart = nEnd + strEol.size();
  }
  return true;
}

bool CFtpCore::DownloadFile(const std::string& strRemoteFile, const std::string& strLocalFile,
                            const CTransferType& repType, bool fPasv) {
  if (!m_fResumeIfPossible) ::DeleteFile(strLocalFile.c_str());
  CFileTransferStream file;
  if (!file.Open(strLocalFile, true)) {
    ReportError(SystemErrorText(errno), kSource, __LINE__);
    return false;
  }
  const long long llOffset = file.SeekToEnd();
  long long llRemoteSize = 0;
  FileSize(strRemoteFile, llRemoteSize);

  Notify(
      [&](CFtpObserver& observer) { observer.OnPreReceiveFile(strRemoteFile, strLocalFile, llRemoteSize); });
  const bool fResult =
      RunDataChannelCommand(CmdRetrieve, strRemoteFile, repType, fPasv, llOffset > 0 ? llOffset : 0, file);
  Notify(
      [&](CFtpObserver& observer) { observer.OnPostReceiveFile(strRemoteFile, strLocalFile, llRemoteSize); });
  file.Close();
  return fResult;
}

bool CFtpCore::UploadFile(const std::string& strLocalFile, const std::string& strRemoteFile,
                          bool fStoreUnique, const CTransferType& repType, bool fPasv) {
  // Skiff's build opens the file read-write, so a read-only file does not
  // upload there; the control's build reads it only.
  CFileTransferStream file;
  if (!file.Open(strLocalFile, false, m_build == FtpBuild::Ferry)) {
    ReportError(SystemErrorText(errno), kSource, __LINE__);
    return false;
  }
  long long llRemoteSize = 0;
  if (m_fResumeIfPossible) FileSize(strRemoteFile, llRemoteSize);
  const DataCommand command = llRemoteSize != 0 ? CmdAppend : fStoreUnique ? CmdStoreUnique : CmdStore;
  const long long llLocalSize = file.SeekToEnd();
  file.Seek(llRemoteSize);

  Notify([&](CFtpObserver& observer) {
    observer.OnPreSendFile(strLocalFile, strRemoteFile, llLocalSize, llRemoteSize);
  });
  const bool fResult = RunDataChannelCommand(command, strRemoteFile, repType, fPasv, 0, file);
  Notify([&](CFtpObserver& observer) { observer.OnPostSendFile(strLocalFile, strRemoteFile, llLocalSize); });
  file.Close();
  return fResult;
}

bool CFtpCore::RemoveDirectoryTree(const std::string& strPath) { return RemoveDirectoryTree(strPath, 0); }

bool CFtpCore::RemoveDirectoryTree(const std::string& strPath, int nDepth) {
  if (nDepth > kMaxTreeDepth) {
    ReportError("Remote folder tree too deep", kSource, __LINE__);
    return false;
  }
  RemoteEntryList vEntries;
  if (!List(strPath, vEntries, false)) return false;
  for (const auto& apEntry : vEntries) {
    // "." and ".." would walk the same folder or its parent again; names with
    // separators would reach outside the folder.
    if (!IsPlainEntryName(apEntry->m_strName)) continue;
    const std::string& strFolder = apEntry->m_strPath;
    const std::string strFullPath = strFolder.empty()         ? apEntry->m_strName
                                    : strFolder.back() == '/' ? strFolder + apEntry->m_strName
                                                              : strFolder + "/" + apEntry->m_strName;
    // Links are removed themselves, never followed into the folder they name.
    const bool fLink = !apEntry->m_strAttributes.empty() && apEntry->m_strAttributes[0] == 'l';
    if (apEntry->m_fTryCwd && !fLink) {
      if (!RemoveDirectoryTree(strFullPath, nDepth + 1)) return false;
    } else if (Delete(strFullPath) != 0)
      return false;
  }
  return RemoveDirectory(strPath) == 0;
}

}  // namespace nsFTP
