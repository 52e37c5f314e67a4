// CVqNetServer: FTP addresses through the suite's FTP client (Skiff), and files of network
// shares (folders the base layer maps "\\server\share" paths to).
#include <shell/ShellUtil.h>
#include <shell/VqNetServer.h>

#include <base/CodePage.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include "NetAddress.h"

#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#ifdef SCRIVO_SHELL_FTP
#include <FTPClient/FerryClient.h>
#endif

namespace {

// Every connect, command and transfer of an FTP exchange waits at most this long (seconds).
constexpr int kFtpTimeoutSeconds = 30;
constexpr unsigned kFtpBlockSize = 65536;

bool IsFtpScheme(const CString& address) { return strncasecmp(address, "ftp://", 6) == 0; }

#ifdef SCRIVO_SHELL_FTP
// Received bytes into a local file.
class FileSink : public nsFTP::CTransferStream {
 public:
  // The sink only borrows the file; whoever opened it closes it after the transfer.
  explicit FileSink(FILE* file) : m_file(file) {}
  bool Write(const std::vector<char>& buffer, long long count) override {
    // A short write, as on a full disk, is reported as false.
    return fwrite(buffer.data(), 1, size_t(count), m_file) == size_t(count);
  }

 private:
  FILE* m_file;
};

// Received bytes into memory, up to a limit; the transfer stops once it is reached.
class TextSink : public nsFTP::CTransferStream {
 public:
  explicit TextSink(size_t limit) : m_limit(limit) {}
  bool Write(const std::vector<char>& buffer, long long count) override {
    // The text never grows past the limit, so this can't wrap below zero. With a limit of 10 and 8
    // bytes held, a block of 5 adds 2, and the false result ends the transfer.
    const size_t room = m_limit - m_text.size();
    m_text.append(buffer.data(), size_t(count) < room ? size_t(count) : room);
    return m_text.size() < m_limit;
  }
  // Lets FtpRequestRoot tell a transfer that was stopped at the limit from one that failed.
  bool Full() const { return m_text.size() >= m_limit; }
  const std::string& Text() const { return m_text; }

 private:
  size_t m_limit;
  std::string m_text;
};
#endif

}  // namespace

#ifdef SCRIVO_SHELL_FTP
// One kept FTP login, with the server, login and mode it was made for.
struct CVqNetServer::FtpSlot {
  std::unique_ptr<skiff::CFerryClient> pClient;
  CString strKey;
};
#else
// Without the FTP client the type is still complete, so the slot functions below compile and
// delete it in the same way.
struct CVqNetServer::FtpSlot {};
#endif

CVqNetServer::FtpSlot* CVqNetServer::GetFtpConnection(int nIndex) {
  if (nIndex >= kMaxRoots) return nullptr;
  // A reference to the member pointer, so the new slot is stored in the object itself. It starts
  // without a client; FtpRequestRoot logs in when it needs one.
  FtpSlot*& slot = nIndex < 0 ? m_pFtpConnection : m_pFtpConnections[nIndex];
  if (!slot) slot = new FtpSlot;
  return slot;
}

// Logs out before deleting, while the client still exists. The pointers are reset, so a second
// call does nothing and a later request starts anew.
void CVqNetServer::CloseFtpConnections() {
  auto close = [](FtpSlot*& slot) {
#ifdef SCRIVO_SHELL_FTP
    if (slot && slot->pClient) slot->pClient->DoLogout();
#endif
    delete slot;
    slot = nullptr;
  };
  close(m_pFtpConnection);
  for (FtpSlot*& slot : m_pFtpConnections) close(slot);
}

// A full address is judged by its own scheme. A relative path follows the current root, and the
// first listed root decides only when no current one is set.
BOOL CVqNetServer::IsFtpRequest(const CString& strUrl) const {
  CString url = strUrl;
  url.Replace('\\', '/');
  if (url.Find("://") >= 0) return IsFtpScheme(url);
  if (!m_strRootURL.IsEmpty()) return IsFtpScheme(m_strRootURL);
  return m_nRootCount > 0 && IsFtpScheme(m_roots[0].strRootURL);
}

// Serves two kinds of request on one login: with pNames it lists a folder, otherwise it retrieves
// a file into pSink, which must then point to a CTransferStream. False means the reason is in the
// last error.
BOOL CVqNetServer::FtpRequestRoot(stRootInfo& root, CString strPath, UINT nStartByte, void* pSink,
                                  CStringArray* pNames) {
  strPath.Replace('\\', '/');
  CString strAddress = strPath;
  if (strPath.Find("://") < 0 && !root.strRootURL.IsEmpty()) {
    CString strRoot = root.strRootURL;
    strRoot.TrimRight('/');
    strPath.TrimLeft('/');
    strAddress.Format("%s/%s", strRoot, strPath);
  }
  shellnet::AddressParts parsed;
  if (!shellnet::SplitAddress(strAddress, parsed)) {
    CString text;
    text.Format("AfxParseURL(%s) Failed!", strAddress);
    SetLastError(text);
    return FALSE;
  }
  if (parsed.strScheme != "ftp") {
    SetLastError(CString("no FTP request for the scheme ") + parsed.strScheme);
    return FALSE;
  }
#ifndef SCRIVO_SHELL_FTP
  (void)nStartByte, (void)pSink, (void)pNames;
  SetLastError("FTP is not served");
  return FALSE;
#else
  // Names go to the server as UTF-8, which is what servers of today list them in.
  std::string object = base::AnsiToUtf8(parsed.strObject);
  // An address without a path means the server's top folder.
  if (object.empty()) object = "/";
  // Port 21 is the FTP standard and is used when the address names none.
  const unsigned short port = parsed.nPort ? parsed.nPort : 21;
  FtpSlot* slot = GetFtpConnection(root.nSessionIndex);
  if (!slot) {
    SetLastError("pServer==NULL");
    return FALSE;
  }
  CString strKey;
  // The passive setting is part of the key, so switching it leads to a new login.
  strKey.Format("%s:%u|%s|%s|%d", parsed.strServer, unsigned(port), root.strUserName, root.strPassword,
                m_bFtpPassive ? 1 : 0);
  // A client is dropped when its key differs or the server has closed the connection in the
  // meantime.
  if (slot->pClient && (slot->strKey != strKey || !slot->pClient->m_FtpClient.IsConnected()))
    slot->pClient.reset();
  if (!slot->pClient) {
    std::unique_ptr<skiff::CFerryClient> client(new skiff::CFerryClient(kFtpBlockSize));
    client->SetHost(parsed.strServer, port, root.strUserName.IsEmpty() ? nullptr : (LPCTSTR)root.strUserName,
                    root.strPassword.IsEmpty() ? nullptr : (LPCTSTR)root.strPassword, nullptr);
    client->SetPasvMode(m_bFtpPassive != FALSE);
    // The client goes into the slot only after a successful login; after a failed one it is
    // destroyed here and the slot stays empty.
    if (!client->DoLogin(kFtpTimeoutSeconds)) {
      SetLastError("pServer==NULL");
      return FALSE;
    }
    slot->pClient = std::move(client);
    slot->strKey = strKey;
  }
  nsFTP::CFtpCore& core = slot->pClient->m_FtpClient;
  const bool passive = m_bFtpPassive != FALSE;
  if (pNames) {
    nsFTP::RemoteEntryList entries;
    if (!core.List(object, entries, passive)) {
      SetLastError(CString("FTP LIST ") + strAddress + " failed");
      return FALSE;
    }
    for (const auto& entry : entries) {
      // Folders and empty files are left out; so are names that would leave the folder.
      if (!entry || entry->m_fTryCwd || entry->m_llSize == 0 || !nsFTP::IsPlainEntryName(entry->m_strName))
        continue;
      // Names arrive as UTF-8 and go back to the ANSI code page the callers use, the reverse of
      // the conversion of the requested path.
      pNames->Add(base::Utf8ToAnsi(entry->m_strName));
    }
    return TRUE;
  }
  nsFTP::CTransferStream* sink = static_cast<nsFTP::CTransferStream*>(pSink);
  // Null for a file sink, so there an early end is always an error.
  TextSink* text = dynamic_cast<TextSink*>(sink);
  const bool done =
      core.RunDataChannelCommand(nsFTP::CmdRetrieve, object, nsFTP::CTransferType(nsFTP::TypeImage), passive,
                                 (long long)nStartByte, *sink);
  // A text sink that is full has refused further bytes, which makes the command report failure
  // although the caller has all it asked for.
  if (!done && !(text && text->Full())) {
    SetLastError(CString("FTP RETR ") + strAddress + " failed");
    // A control connection in an unknown state is not kept.
    slot->pClient.reset();
    return FALSE;
  }
  // After such a stop the transfer was broken off midway, so the client is dropped and the next
  // request logs in again.
  if (!done) slot->pClient.reset();
  return TRUE;
#endif
}

BOOL CVqNetServer::FtpRequest(CString strUrl, UINT nStartByte, void* pSink, CStringArray* pNames) {
  stRootInfo current = CurrentRoot();
  CString url = strUrl;
  url.Replace('\\', '/');
  // A full address names its own server, so the other roots are not tried; it goes out with the
  // current login.
  if (url.Find("://") >= 0) return FtpRequestRoot(current, strUrl, nStartByte, pSink, pNames);
  // An empty current root would leave no server in the address, so the listed roots are asked at
  // once.
  if (!m_strRootURL.IsEmpty() && FtpRequestRoot(current, strUrl, nStartByte, pSink, pNames)) return TRUE;
  return TryOtherRoots(
      [&](stRootInfo& root) { return FtpRequestRoot(root, strUrl, nStartByte, pSink, pNames) != FALSE; });
}

int CVqNetServer::GetFtpFile(CString strUrl, CString strLocalPath) {
#ifndef SCRIVO_SHELL_FTP
  (void)strUrl, (void)strLocalPath;
  SetLastError("FTP is not served");
  return 0;
#else
  std::string target;
  FILE* out = CreateLocalFile(strLocalPath, target);
  if (!out) return 0;
  // The sink writes through out, so the transfer has to be over before the file is closed below.
  FileSink sink(out);
  bool ok = FtpRequest(strUrl, 0, &sink, nullptr) != FALSE;
  // Closing writes the last buffered bytes, so a failure here makes the download fail, and the
  // partial file is deleted.
  ok = fclose(out) == 0 && ok;
  if (!ok) unlink(target.c_str());
  return ok ? 1 : 0;
#endif
}

CString CVqNetServer::GetFtpText(CString strUrl, UINT nMaxBytes) {
#ifndef SCRIVO_SHELL_FTP
  (void)strUrl, (void)nMaxBytes;
  SetLastError("FTP is not served");
  return CString();
#else
  TextSink sink(nMaxBytes);
  // Reaching the limit counts as success, so the text may be the beginning of a longer file.
  if (!FtpRequest(strUrl, 0, &sink, nullptr)) return CString();
  return CString(sink.Text().c_str());
#endif
}

// Returns the size of names, including entries it already held, or -1 for an empty address and -3
// for a failed listing.
int CVqNetServer::GetFtpFileList(CString strUrl, CStringArray& names) {
  if (strUrl.IsEmpty()) return -1;
  // Gathered apart from the caller's list, which thus stays unchanged when the request fails.
  CStringArray found;
  if (!FtpRequest(strUrl, 0, nullptr, &found)) return -3;
  for (int i = 0; i < found.GetSize(); ++i) names.Add(found[i]);
  return (int)names.GetSize();
}

// ---- shares ----

void* CVqNetServer::GetConnectShare(int /*nSecond*/) {
  // A share is a folder the base layer maps "\\server\share" paths to: there is nothing to
  // connect, only the current root's folder to be there.
  if (m_strRootURL.Left(2) != "\\\\" && m_strRootURL.Left(2) != "//") return nullptr;
  // The result is only a sign that the folder is there: it is this object itself, so nobody may
  // free it.
  const DWORD attributes = ::GetFileAttributes(m_strRootURL);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? (void*)this
                                                                                          : nullptr;
}

int CVqNetServer::GetShareFile(CString strSharePath, CString strLocalPath) {
  if (strSharePath.IsEmpty() || strLocalPath.IsEmpty()) return 0;
  const CString source = ToShareFilePath(strSharePath);
  // The file must lie in its share ("\\server\share", a folder two below the shares) as the
  // file functions open it.
  const int server = source.Left(2) == "\\\\" ? source.Find('\\', 2) : -1;
  // For "\\srv\pub\a.txt" server is 5 and share is 9, so root becomes "\\srv\pub". A path that
  // ends with the share name has no further separator and is refused.
  const int share = server > 2 ? source.Find('\\', server + 1) : -1;
  const CString root = share > 0 ? source.Left(share) : CString();
  // The share is checked against the folder of all shares first, then the file against its share,
  // because cutting the text alone says nothing about ".." parts further on.
  if (root.IsEmpty() || !base::PathInsideFolder("\\\\", root) || !base::PathInsideFolder(root, source)) {
    SetLastError(CString("not a share path: ") + source);
    return 0;
  }
  // A full share path doesn't use the current root, so that root need not be reachable for it.
  if (strSharePath.Left(2) != "\\\\" && strSharePath.Left(2) != "//" && !GetConnectShare(0)) {
    SetLastError(CString("share not reached: ") + m_strRootURL);
    return 0;
  }
  strLocalPath.Replace('/', '\\');
  const int slash = strLocalPath.ReverseFind('\\');
  if (slash > 0) CreateDirectoryPath(strLocalPath.Left(slash));
  // FALSE lets the copy replace a local file that already exists.
  if (!::CopyFile(source, strLocalPath, FALSE)) {
    SetLastError(CString("cannot copy ") + source);
    return 0;
  }
  return 1;
}
