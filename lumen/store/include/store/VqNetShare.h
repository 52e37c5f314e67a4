// Share access: CShareConnector, the connection of one server object to its share, and
// CVqNetShare, the work item that copies one image of a share study into the cache.
//
// A share is a folder that the base layer maps ("\\server\share\..." under its shares root, a
// mounted file system here). Connecting checks that the share's folder is there; it never starts
// a service or changes what the machine shares. Credentials belong to the mount.
//
// Copies go to "<local>.tmp" and are renamed into place: in 128 KiB chunks with progress,
// resuming a partial file (DownFun 0, the default), or with one system copy per try (DownFun
// non-zero; a failed copy is a failed download).
#pragma once

#include <base/CString.h>

#include <store/VqNetManager.h>

#include <atomic>

class CShareConnector {
 public:
  CShareConnector() = default;
  virtual ~CShareConnector() = default;

  // 2 for a share; a connector of any other kind counts as connected.
  int m_nKind = 2;
  CString m_strRoot;
  CString m_strUser;
  CString m_strPassword;
  std::atomic<int> m_bConnected{0};

  void Connect(BOOL reconnect);
  void Disconnect();
  // "\\server\share" of the root; the root itself when it is not a UNC path.
  CString GetShareName() const;
  // 0 when the share is reachable, else a system error code (ERROR_BAD_NETPATH).
  int AddConnection(CString localName, CString remoteName, CString user, CString password);
  BOOL CancelConnection(CString name);
};

class CVqNetShare : public CVqNetBase {
 public:
  CVqNetShare() = default;
  CVqNetShare(CVqNetServer* server, CStoreImage* image) {
    m_pVqNetServer = server;
    m_pStoreImage = image;
  }
  CVqNetShare(const CVqNetShare&) = default;
  ~CVqNetShare() override = default;

  void DoWork() override;
  void DoWorkFile();
  void DownThumbnail(CString localPath, CString sharePath);
  void AllFinished() override;

  // Chunk size of DoWorkFile.
  static constexpr unsigned kChunk = 0x20000;

 private:
  // The checks both copies start with (and the thumbnail run); true when the file is to be copied.
  bool BeginCopy(const char* who, CString& localPath, CString& sharePath);
};
