// CFerryClient: the FTP client the system's hosts use, with upload and
// download task lists, byte and file counters and a progress callback.
//
// Two builds come from these sources: the library Skiff's, and the older one
// that the FTP control carries (FTP_FERRY_BUILD defined, target FerryFtpClient).
// The control's build has no connect time-out, no folder adders, no separate
// DELE/RMD, no passive switch and no response detail; it keeps backslashes in
// remote paths, lists actively and transfers passively, and counts finished
// files across runs until a clear.
#pragma once

#include "FTPClient/FtpCore.h"

#include <base/Array.h>
#include <base/CString.h>
#include <base/WinTypes.h>

#include <atomic>
#include <functional>

// One upload or download task, copied into and out of the task lists.
struct stFtpTask {
  CString strLocalDir;  // download: the folder to create first
  CString strLocalFile;
  CString strRemoteDir;  // the folder part of the remote file, or empty
  CString strRemoteFile;
  LONGLONG nFileSize = 0;
};

// Events of FtpProgressFun.
enum {
  FtpEventBytes = 0,      // a block moved; the finished size is updated
  FtpEventFileStart = 1,  // a file starts; current size, offset, source and target are set
  FtpEventDone = 9        // a run ended, whatever its outcome
};

// Progress callback: (the client, the user data given with it, the event).
typedef void (*FtpProgressFun)(void* pClient, void* pUserData, int nEvent);

namespace nsFTP {

// What both builds have; the members only Skiff's build publishes are protected.
class SKIFF_API CFerryClientBase : public CFtpObserver {
 public:
  ~CFerryClientBase() override;

  // Stores the server; nothing is sent. A null user or password keeps the
  // anonymous defaults; szStartDir (may be null) is entered after logon.
  void SetHost(const char* szHost, unsigned short ushPort, const char* szUser, const char* szPassword,
               const char* szStartDir);
  // Sends QUIT and closes; returns the QUIT result (0, 1 or -1).
  int DoLogout();
  // Lists a remote folder (its bytes count as download progress); always 0.
  int DoList(const char* szRemoteDir);

  // Queues one local file for upload into szRemoteDir (may be null) under
  // szRemoteName (null or empty: the local name); 1 added, 0 not.
  int AddUploadFile(const char* szLocalFile, const char* szRemoteDir, const char* szRemoteName);
  void ClearUploadFile();
  // Runs the upload list; 1 all done (or stopped by an abort between files), 0 failed.
  int DoUpload();

  // Queues one remote file (its size is asked now) for download into
  // szLocalDir under szLocalName (null: the remote name); 1 added, 0 not.
  int AddDownloadFile(const char* szRemoteFile, const char* szLocalDir, const char* szLocalName);
  void ClearDownloadFile();
  // Runs the download list; 1 all done (or stopped by an abort between files), 0 failed.
  int DoDownload();

  // Stops the run: the transfer in progress ends after its current block and
  // no further file starts. Safe from another thread; never uses the connection.
  void DoAbort();

  // Remote folder operations ("\" or "/" separators).
  int MakeDirs(CString strPath);  // MKD of every level; 1 unless an exchange failed
  int DelDirs(CString strPath);   // remote tree delete; 1 deleted, 0 not
  // Local folder operations.
  int LocalMakeDirs(CString strPath);  // every level; 1 or 0
  int LocalDelDirs(CString strPath);   // the folder and its contents; 1 removed, 0 not

  CString GetResponseText() const { return m_strResponse; }

  void SetUploadProgressFun(FtpProgressFun pFun, void* pUserData);
  void SetDownloadProgressFun(FtpProgressFun pFun, void* pUserData);

  LONGLONG GetUploadTotleSize() const { return m_nUploadTotleSize; }
  LONGLONG GetUploadFinishSize() const { return m_nUploadFinishSize; }
  LONGLONG GetDownloadTotleSize() const { return m_nDownloadTotleSize; }
  LONGLONG GetDownloadFinishSize() const { return m_nDownloadFinishSize; }
  int GetUploadTotleFileCount() const { return m_nUploadTotleFileCount; }
  int GetUploadFinishFileCount() const { return m_nUploadFinishFileCount; }
  int GetDownloadTotleFileCount() const { return m_nDownloadTotleFileCount; }
  int GetDownloadFinishFileCount() const { return m_nDownloadFinishFileCount; }
  ULONGLONG GetUploadCurSize() const { return m_nUploadCurSize; }
  ULONGLONG GetUploadCurFinish() const { return m_nUploadCurFinish; }
  ULONGLONG GetDownloadCurSize() const { return m_nDownloadCurSize; }
  ULONGLONG GetDownloadCurFinish() const { return m_nDownloadCurFinish; }
  CString GetUploadSourceFile() const { return m_strUploadSourceFile; }
  CString GetUploadTargetFile() const { return m_strUploadTargetFile; }
  CString GetDownloadSourceFile() const { return m_strDownloadSourceFile; }
  CString GetDownloadTargetFile() const { return m_strDownloadTargetFile; }

  // Observer overrides: counters, callback events and response texts.
  void OnInternalError(const std::string& strError, const std::string& strFileName,
                       unsigned long ulLineNr) override;
  void OnBytesReceived(const std::vector<char>& vBuffer, long long llReceived) override;
  void OnBytesSent(const std::vector<char>& vBuffer, long long llSent) override;
  void OnPreReceiveFile(const std::string& strSourceFile, const std::string& strTargetFile,
                        long long llFileSize) override;
  void OnPreSendFile(const std::string& strSourceFile, const std::string& strTargetFile, long long llFileSize,
                     long long llStartOffset) override;
  void OnResponse(const CReply& reply) override;

  // Call the upload or download callback with (the client, its user data, nEvent).
  virtual void OnUploadProgress(int nEvent);
  virtual void OnDownloadProgress(int nEvent);

 protected:
  // A core that moves uiBufferSize bytes per block.
  CFerryClientBase(FtpBuild build, unsigned int uiBufferSize);

  // The e-mail-shaped password sent when SetHost gets no password; a setting
  // of each build, "anonymous@" unless changed.
  static void SetAnonymousPassword(FtpBuild build, const char* szPassword);
  static CString GetAnonymousPassword(FtpBuild build);

  // Logs on, connecting within nTimeout seconds (<= 0: no bound); 1 logged on
  // (also when already), 0 failed.
  int DoLogin(int nTimeout);

  // ---- published by Skiff's build only
  bool GetPasvMode() const { return m_bPasvMode; }
  void SetPasvMode(bool bPasv) { m_bPasvMode = bPasv; }
  // Queues the files of a local folder (and its sub-folders when bRecurse);
  // returns the number added. See the "report.files" rule in the source.
  int AddUploadDir(const char* szLocalDir, const char* szRemoteDir, int bRecurse, int bOverwrite);
  // Queues the files of a remote folder (and its sub-folders when bRecurse);
  // listed names that would leave szLocalDir are skipped. Returns the number added.
  // A walk that meets more listed entries or folders than the limits below
  // queues nothing, reports the refusal as an internal error and returns 0.
  int AddDownloadDir(const char* szRemoteDir, const char* szLocalDir, int bRecurse);
  // Limits of one AddDownloadDir call: listed entries (files and folders) and
  // folders listed. A server that lists a folder inside every folder would
  // otherwise keep the walk going without end.
  static const int kDefaultMaxDirEntries = 100000;
  static const int kDefaultMaxDirFolders = 10000;
  void SetDownloadDirLimits(int nMaxEntries, int nMaxFolders);
  int DelFile(CString strPath);    // DELE result: 0, 1 or -1
  int RemoveDir(CString strPath);  // RMD result: 0, 1 or -1
  CString GetResponseDetail() const { return m_strResponseDetail; }
  void ClearResponseDetail() { m_strResponseDetail.Empty(); }

 private:
  bool IsFerry() const { return m_build == FtpBuild::Ferry; }
  // Runs a task list in order: makes each new folder (pFolder names the task's
  // folder field), moves each file; 0 at the first failure, 1 otherwise.
  int RunTasks(CArray<stFtpTask, stFtpTask&>& arrTasks, CString stFtpTask::*pFolder, int& nFinishFileCount,
               const std::function<bool(const CString&)>& makeFolder,
               const std::function<bool(const stFtpTask&)>& transfer);
  // Of llCounted bytes sent for a file whose upload failed, how many the server holds (its SIZE
  // of the file, at most llCounted; 0 when it cannot tell).
  LONGLONG BytesKeptByServer(const CString& strRemoteFile, LONGLONG llCounted);
  int WalkUploadDir(const CString& strLocalDir, const CString& strRemoteDir, int bRecurse, int bOverwrite,
                    int nDepth);
  // What one AddDownloadDir call has walked so far.
  struct DirWalk {
    int nEntries = 0;
    int nFolders = 0;
    bool bOverLimit = false;
  };
  int WalkDownloadDir(const CString& strRemoteDir, const CString& strLocalDir, int bRecurse, int nDepth,
                      DirWalk& walk);

  const FtpBuild m_build;
  CArray<stFtpTask, stFtpTask&> m_arrUploadTask;
  LONGLONG m_nUploadTotleSize = 0;
  LONGLONG m_nUploadFinishSize = 0;
  int m_nUploadTotleFileCount = 0;
  int m_nUploadFinishFileCount = 0;
  ULONGLONG m_nUploadCurSize = 0;
  ULONGLONG m_nUploadCurFinish = 0;
  CString m_strUploadSourceFile;
  CString m_strUploadTargetFile;
  void* m_pUploadUserData = nullptr;
  FtpProgressFun m_pUploadProgressFun = nullptr;
  std::atomic<int> m_bAbort{0};
  int m_bLogin = 0;
  CString m_strResponse;
  CString m_strResponseDetail;
  bool m_bPasvMode = true;
  CArray<stFtpTask, stFtpTask&> m_arrDownloadTask;
  LONGLONG m_nDownloadTotleSize = 0;
  LONGLONG m_nDownloadFinishSize = 0;
  int m_nDownloadTotleFileCount = 0;
  int m_nDownloadFinishFileCount = 0;
  ULONGLONG m_nDownloadCurSize = 0;
  ULONGLONG m_nDownloadCurFinish = 0;
  CString m_strDownloadSourceFile;
  CString m_strDownloadTargetFile;
  void* m_pDownloadUserData = nullptr;
  FtpProgressFun m_pDownloadProgressFun = nullptr;
  int m_nMaxDirEntries = kDefaultMaxDirEntries;
  int m_nMaxDirFolders = kDefaultMaxDirFolders;

 public:
  // Public so that the FTP control can reach SetResumeMode, Delete and RemoveDirectory.
  CFtpCore m_FtpClient;

 private:
  CLoginParams m_LoginInfo;
  CString m_strStartDir;
};

}  // namespace nsFTP

namespace skiff {

class SKIFF_API CFerryClient : public nsFTP::CFerryClientBase {
 public:
  CFerryClient();
  // The same with a core that moves uiBufferSize bytes per block instead of
  // 2048 (the command-line tool uses 64 KiB for loopback and LAN speed).
  explicit CFerryClient(unsigned int uiBufferSize);

  static void SetAnonymousPassword(const char* szPassword);
  static CString GetAnonymousPassword();

  using CFerryClientBase::AddDownloadDir;
  using CFerryClientBase::AddUploadDir;
  using CFerryClientBase::ClearResponseDetail;
  using CFerryClientBase::DelFile;
  using CFerryClientBase::DoLogin;
  using CFerryClientBase::GetPasvMode;
  using CFerryClientBase::GetResponseDetail;
  using CFerryClientBase::kDefaultMaxDirEntries;
  using CFerryClientBase::kDefaultMaxDirFolders;
  using CFerryClientBase::RemoveDir;
  using CFerryClientBase::SetDownloadDirLimits;
  using CFerryClientBase::SetPasvMode;
};

}  // namespace skiff

namespace ferry {

class SKIFF_API CFerryClient : public nsFTP::CFerryClientBase {
 public:
  CFerryClient();

  static void SetAnonymousPassword(const char* szPassword);
  static CString GetAnonymousPassword();

  // Logs on with a plain blocking connect; 1 logged on (also when already), 0 failed.
  int DoLogin();
};

}  // namespace ferry
