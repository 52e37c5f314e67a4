// CVqNetServer: files and texts from web servers for the whole program, with up to ten server
// roots and failover between them.
//
// Each index keeps its own session and connection: -1 is the shared one, 0..9 the indexed
// ones, 10 and above none. A connection is kept for the server it was made for; a later
// request through the same index that names another server (or port, scheme or user) gets a
// new connection. Addresses are turned into UTF-8 and their bytes of 0x80 and above and blanks
// percent-encoded. HTTPS servers are verified against the system's certificate store, or the
// CA file that SUITE_CA_FILE names. Failures give null, 0, -1, -3 or an empty text and leave a
// text in GetLastErrorDesc(); success does not clear it. One thread at a time.
//
// FTP addresses ("ftp://", or a relative path under an FTP root) go through the suite's FTP
// client: files to a local path, texts and folder listings, with the same failover, one kept
// control connection per index (made again for another server or user), passive by default.
// They are not opened as file objects: GetHttpFile(url, start, index) gives null for them.
// Shares are folders the base layer maps "\\server\share" paths to: GetShareFile copies from
// them.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

#include <cstdio>
#include <functional>
#include <string>

class CHttpConnection;
class CHttpFile;
class CInternetSession;

// The report program's own network access; the viewer library has a class of the same name, and
// the viewer control links both, so this one lives in its own namespace.
namespace scrivo {

class CVqNetServer {
 public:
  // One server root: "scheme://server[:port][/path]", its user and password, and the index of
  // the session and connection that requests to it use when it is addressed by its position.
  struct stRootInfo {
    CString strRootURL;
    CString strUserName;
    CString strPassword;
    int nSessionIndex = -1;
  };

  static constexpr int kMaxRoots = 10;
  static constexpr unsigned kMarker = 12345678;

  CVqNetServer();
  // Copies the roots, the current root, the owners, the passive flag and the last error;
  // never a session or connection (the copy makes its own).
  CVqNetServer(const CVqNetServer& other);
  CVqNetServer& operator=(const CVqNetServer& other);
  virtual ~CVqNetServer();

  // Appends a root (reset: forget the others first). The new root count, or -1 when ten are held.
  int AddRootInfo(stRootInfo& root, BOOL bReset);
  int GetRootCount() const { return m_nRootCount; }
  const stRootInfo& GetRootInfo(int nIndex) const { return m_roots[nIndex]; }
  // The root that answered last (empty until a failover request succeeded).
  const CString& GetCurrentRootURL() const { return m_strRootURL; }

  // Owners are ids kept as "|%d|" texts; the object is idle when it has none.
  void AddOwner(DWORD dwId);
  void DelOwner(DWORD dwId);
  BOOL IsOwner(DWORD dwId) const;
  BOOL IsIdle() const { return m_strOwners.IsEmpty(); }

  CString GetLastErrorDesc() const { return m_strLastError; }
  void SetFtpPassiveMode(BOOL bPassive) { m_bFtpPassive = bPassive; }

  // The session of an index (-1 shared, 0..9), made on first use; null for 10 and above.
  CInternetSession* GetHttpSession(int nIndex);

  // Opens `strPath` (absolute, or relative to the root's URL) on one root: the file to read,
  // for the caller to delete, or null. With nStartByte > 0 the request asks for the bytes from
  // there on; the file then reads from nStartByte whether the server answered with the part
  // (206) or with the whole body (200, whose leading bytes are skipped). Without a start byte
  // only 200 is taken.
  CHttpFile* GetHttpFileRoot(stRootInfo& root, CString strPath, UINT nStartByte);
  // nIndex 0..9: the root of that position; negative: the current root, then every other root
  // in order (the first that answers becomes the current root); 10 and above: null.
  CHttpFile* GetHttpFile(CString strUrl, UINT nStartByte, int nIndex);
  // Downloads to a local file ("\" or "/"), creating its folders. 1 when the whole body was
  // written, else 0 and no local file is left.
  int GetHttpFile(CString strUrl, CString strLocalPath);
  // At most nMaxBytes of the body, up to its first zero byte; empty on failure (a transfer that
  // broke off included) and for nMaxBytes 0.
  CString GetHttpText(CString strUrl, UINT nMaxBytes);
  // FTP listing: -1 for an empty address, -3 when the folder cannot be opened; `names` is not
  // emptied.
  int GetFtpFileList(CString strUrl, CStringArray& names);

  // Closes and deletes every connection and session.
  void CloseHttpSession();

  // Bytes of 0x80 and above as "%XX", a blank as "%20", every other byte as it is.
  static CString UrlEncode(CString strText);
  // GBK to UTF-8 / UTF-8 to GBK, zero-terminated: the bytes written with the zero byte, or -1
  // (and nothing written) when nOutSize is too small or an argument is null.
  static int GBK2UTF8(const char* pszIn, char* pszOut, int nOutSize);
  static int UTF82GBK(const char* pszIn, char* pszOut, int nOutSize);

  // Not null when the current root is a share folder that is there.
  void* GetConnectShare(int nSecond);
  void DisConnectShare() {}
  void CloseConnectShare() {}
  // "/" become "\"; "\\server\..." stays; otherwise "root\path" with the current root.
  CString ToShareFilePath(CString strPath) const;
  // Copies the share file (a path under the current root, or a "\\server\share\..." path) to
  // a local path, creating its folders; 1 copied, 0 not.
  int GetShareFile(CString strSharePath, CString strLocalPath);

 private:
  // A kept connection and what it was made for.
  struct ConnectionSlot {
    CHttpConnection* pConnection = nullptr;
    CString strKey;
  };

  ConnectionSlot* GetHttpConnection(int nIndex);
  // The current root (session index -1).
  stRootInfo CurrentRoot() const;
  // Failover: every root but the current one in order, each with its position as session
  // index; the first for which request holds becomes the current root.
  BOOL TryOtherRoots(const std::function<bool(stRootInfo& root)>& request);
  // Creates (empties) a local file and its folders; null with the error text set.
  FILE* CreateLocalFile(CString strLocalPath, std::string& target);
  // The FTP road (VqNetServerFtp.cpp): a kept FTP client per index.
  struct FtpSlot;
  FtpSlot* GetFtpConnection(int nIndex);
  void CloseFtpConnections();
  BOOL IsFtpRequest(const CString& strUrl) const;
  // A retrieval into pSink (an FTP transfer stream) from nStartByte, or a listing into pNames.
  BOOL FtpRequestRoot(stRootInfo& root, CString strPath, UINT nStartByte, void* pSink, CStringArray* pNames);
  BOOL FtpRequest(CString strUrl, UINT nStartByte, void* pSink, CStringArray* pNames);
  int GetFtpFile(CString strUrl, CString strLocalPath);
  CString GetFtpText(CString strUrl, UINT nMaxBytes);
  CInternetSession** SessionSlot(int nIndex);
  void CopyFrom(const CVqNetServer& other);
  void SetLastError(const CString& strText) { m_strLastError = strText; }

  unsigned m_nMarker = kMarker;
  CString m_strRootURL;
  CString m_strUserName;
  CString m_strPassword;
  CString m_strShareUser;
  CString m_strSharePassword;
  CInternetSession* m_pSession = nullptr;
  CInternetSession* m_pSessions[kMaxRoots] = {};
  ConnectionSlot m_httpConnection;
  ConnectionSlot m_httpConnections[kMaxRoots];
  FtpSlot* m_pFtpConnection = nullptr;
  FtpSlot* m_pFtpConnections[kMaxRoots] = {};
  BOOL m_bFtpPassive = TRUE;
  stRootInfo m_roots[kMaxRoots];
  int m_nRootCount = 0;
  void* m_hShare = nullptr;
  CString m_strOwners;
  CString m_strLastError;
};

}  // namespace scrivo

using scrivo::CVqNetServer;
