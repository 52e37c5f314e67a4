// CVqNetServer: one HTTP server session of the viewer library (roots with fail-over, an owner
// list, whole files and texts), on the suite's internet classes.
//
// A server object may be used by the download workers and the UI thread at once: each thread
// gets its own internet session, made on first use and kept until CloseHttpSession.
//
// Addresses without "://" are relative to the current root (m_strRootUrl). They travel as UTF-8
// with percent escapes, the form web servers decode names in. "ftp://" addresses are listed and
// fetched through the FTP client Skiff (VqNetServerFtp.cpp). Shares (VqNetShare.cpp) are folders
// that the base layer maps ("\\server\share" under its shares root), so connecting one checks
// that it is there.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/WinTypes.h>

#include <internet/HttpFile.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CInternetSession;

class CVqNetServer {
 public:
  struct stRootInfo {
    CString strRoot;
    CString strUser;
    CString strPassword;
    int nFlag = 0;
  };

  CVqNetServer();
  virtual ~CVqNetServer();
  CVqNetServer(const CVqNetServer&) = delete;
  CVqNetServer& operator=(const CVqNetServer&) = delete;

  // Appends a root (reset empties the list first); the new count, -1 when 10 are held.
  int AddRootInfo(stRootInfo& root, int reset);
  int GetRootCount() const { return int(m_roots.size()); }

  void AddOwner(unsigned long owner);
  void DelOwner(unsigned long owner);
  int IsOwner(unsigned long owner) const;
  int IsIdle() const { return m_strOwners.IsEmpty() ? 1 : 0; }

  CString GetLastErrorDesc() const;

  // The session of the calling thread (index -1 or 0..9 share it here); NULL on failure.
  CInternetSession* GetHttpSession(int index);

  // Opens url from byte `offset` ("Range: bytes=%d-" when above 0). Root -1: the URL as given,
  // then with its root part replaced by each other stored root in turn (the first that answers
  // becomes current); 0..9: through that root. Accepts 200, and 206 for a ranged request; the
  // caller reads, closes and deletes the file. NULL with the error text kept.
  CHttpFile* GetHttpFile(CString url, UINT offset, int root);
  // The whole body into localPath (folders made; a partial file deleted on failure). 1 or 0.
  // Meant for descriptions: the fetch must end within FetchTimeLimit.
  int GetHttpFile(CString url, CString localPath);
  // The body read in blocks of 8192 bytes, at most maxBytes, within FetchTimeLimit; "" on
  // failure, a transfer that broke off or ran out of time included.
  CString GetHttpText(CString url, UINT maxBytes);
  // The bound in milliseconds on fetching a description or an index page: the host profile's
  // [NetManager] FetchTimeLimit in seconds, 60 when it holds no value above 0 or there is no host.
  static UINT FetchTimeLimit();

  // Closes the calling thread's session and its connections (the destructor closes all).
  void CloseHttpSession();

  // The address of a path: a relative one under the current root ("%s/%s"), others as given.
  CString FullAddress(const CString& path) const;

  // Bytes 0x80 and above as "%XX", a space as "%20", the rest unchanged.
  static CString UrlEncode(CString text);
  // UTF-8 text to the ANSI code page into out (with its zero byte); the bytes written, -1 when
  // outSize is too small. Text that is not valid UTF-8 is taken as ANSI already and copied.
  static int UTF82GBK(const char* in, char* out, int outSize);

  // ---- FTP (Skiff) ----
  // Appends the names of the files longer than 0 bytes in the folder; the array's size, -1 for
  // an empty address, -3 when the server cannot be reached or listed.
  int GetFtpFileList(CString folderUrl, CStringArray& names);
  // Fetches one "ftp://" file into localPath, resuming a partial file there; 1 when the local file
  // is as long as the remote one, else 0 with the error text kept.
  int GetFtpFile(CString url, CString localPath);
  void SetFtpPassiveMode(BOOL passive) { m_bFtpPassive = passive; }

  // ---- shares ----
  // The connector when the share is reachable (second: the second user and password), else NULL.
  void* GetConnectShare(int second);
  void DisConnectShare();
  void CloseConnectShare();
  CString ToShareFilePath(CString path);
  // Copies one file from the share (folders of localPath made); non-zero on success.
  int GetShareFile(CString sharePath, CString localPath);

  int m_nValid = 12345678;
  CString m_strRootUrl;
  CString m_strUser;
  CString m_strPassword;
  CString m_strUser2;
  CString m_strPassword2;
  void* m_pShareConnector = nullptr;

 private:
  CHttpFile* OpenOnce(const CString& url, UINT offset, const CString& user, const CString& password);
  void SetError(const CString& text);
  BOOL m_bFtpPassive = TRUE;
  std::mutex m_shareMutex;  // the connector and the root text it rewrites

  std::vector<stRootInfo> m_roots;
  int m_nCurrentRoot = 0;
  CString m_strOwners;
  mutable std::mutex m_mutex;  // sessions, error text, current root
  CString m_strError;
  std::map<std::thread::id, std::unique_ptr<CInternetSession>> m_sessions;
};
