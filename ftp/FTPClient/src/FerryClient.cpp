// Both builds of CFerryClient: task lists, runs, folder helpers and the observer overrides.
#include "FTPClient/FerryClient.h"

#include <base/Error.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Deeper folder trees than this are not walked (a server listing a folder in
// every folder, or a local link loop, must end).
const int kMaxTreeDepth = 64;

// Guards both entries of the array below, which every client object in the process shares.
std::mutex g_anonymousPasswordLock;
// One setting for each build, by FtpBuild.
CString g_strAnonymousPassword[] = {"anonymous@", "anonymous@"};

struct LocalDirEntry {
  CString strName;
  bool bFolder;
};

// The entries of a local folder ("%s\*.*") without "." and ".."; false when
// it cannot be read.
bool ReadLocalFolder(const CString& strFolder, std::vector<LocalDirEntry>& vEntries) {
  CString strPattern;
  strPattern.Format("%s\\*.*", strFolder);
  CFileFind finder;
  BOOL bMore = finder.FindFile(strPattern);
  if (!bMore) return false;
  while (bMore) {
    // FindNextFile loads the next entry and returns false when that entry is the last one. The
    // entry must therefore be read after the call whatever the result, or the last file would be
    // lost.
    bMore = finder.FindNextFile();
    if (!finder.IsDots()) vEntries.push_back({finder.GetFileName(), finder.IsDirectory() != FALSE});
  }
  return true;
}

CString JoinBackslash(const char* szFolder, const CString& strName) {
  CString strPath;
  strPath.Format("%s\\%s", szFolder != nullptr ? szFolder : "", strName);
  return strPath;
}

CString WithSlashes(CString str) {
  str.Replace('\\', '/');
  return str;
}

const unsigned int kDefaultBufferSize = 2048;

}  // namespace

using nsFTP::CFerryClientBase;
using nsFTP::FtpBuild;

// The build is fixed here for the life of the object. IsFerry() branches throughout the class
// depend on it for path form, transfer mode, and when counters are reset and the observer is
// attached.
CFerryClientBase::CFerryClientBase(FtpBuild build, unsigned int uiBufferSize)
    : m_build(build), m_FtpClient(new nsSocket::CBlockingSocket, 10, uiBufferSize, 0, build) {}

// m_FtpClient outlives this destructor body, so the observer is taken off first and the client
// holds no pointer to a half-destroyed object.
CFerryClientBase::~CFerryClientBase() { m_FtpClient.DetachObserver(this); }

void CFerryClientBase::SetAnonymousPassword(FtpBuild build, const char* szPassword) {
  std::lock_guard<std::mutex> lock(g_anonymousPasswordLock);
  g_strAnonymousPassword[static_cast<int>(build)] = szPassword != nullptr ? szPassword : "";
}

// The copy is made while the lock is held, so a concurrent SetAnonymousPassword cannot change the
// string during the read.
CString CFerryClientBase::GetAnonymousPassword(FtpBuild build) {
  std::lock_guard<std::mutex> lock(g_anonymousPasswordLock);
  return g_strAnonymousPassword[static_cast<int>(build)];
}

skiff::CFerryClient::CFerryClient() : CFerryClientBase(FtpBuild::Skiff, kDefaultBufferSize) {}

skiff::CFerryClient::CFerryClient(unsigned int uiBufferSize)
    : CFerryClientBase(FtpBuild::Skiff, uiBufferSize) {}

void skiff::CFerryClient::SetAnonymousPassword(const char* szPassword) {
  CFerryClientBase::SetAnonymousPassword(FtpBuild::Skiff, szPassword);
}

CString skiff::CFerryClient::GetAnonymousPassword() {
  return CFerryClientBase::GetAnonymousPassword(FtpBuild::Skiff);
}

ferry::CFerryClient::CFerryClient() : CFerryClientBase(FtpBuild::Ferry, kDefaultBufferSize) {}

void ferry::CFerryClient::SetAnonymousPassword(const char* szPassword) {
  CFerryClientBase::SetAnonymousPassword(FtpBuild::Ferry, szPassword);
}

CString ferry::CFerryClient::GetAnonymousPassword() {
  return CFerryClientBase::GetAnonymousPassword(FtpBuild::Ferry);
}

int ferry::CFerryClient::DoLogin() { return CFerryClientBase::DoLogin(0); }

// Only stores the data; the connection is made in DoLogin. A null user becomes "anonymous" and a
// null password the build's anonymous password as it stands now, so a later change of that setting
// does not reach this login. Empty strings are kept as given.
void CFerryClientBase::SetHost(const char* szHost, unsigned short ushPort, const char* szUser,
                               const char* szPassword, const char* szStartDir) {
  const CString strUser = szUser != nullptr ? CString(szUser) : CString("anonymous");
  const CString strPassword = szPassword != nullptr ? CString(szPassword) : GetAnonymousPassword(m_build);
  m_LoginInfo.SetHost(szHost != nullptr ? szHost : "", ushPort, strUser.ToStdString(),
                      strPassword.ToStdString(), "");
  m_strStartDir = szStartDir != nullptr ? szStartDir : "";
}

// Does nothing and reports success when already logged in. m_bLogin is set only after the start
// folder was entered too, so a refused start folder makes the whole login count as failed.
int CFerryClientBase::DoLogin(int nTimeout) {
  if (m_bLogin) return 1;
  // The control's build attaches itself only when a run starts.
  if (!IsFerry()) m_FtpClient.AttachObserver(this);
  m_LoginInfo.m_nConnectTimeout = nTimeout;
  if (!m_FtpClient.Login(m_LoginInfo)) return 0;
  if (!m_strStartDir.IsEmpty() && m_FtpClient.ChangeWorkingDirectory(m_strStartDir.ToStdString()) != 0)
    return 0;
  m_bLogin = 1;
  return 1;
}

int CFerryClientBase::DoLogout() {
  m_bLogin = 0;
  const int nResult = m_FtpClient.Logout();
  // Detached only after Logout, so that the reply to it still reaches OnResponse.
  if (!IsFerry()) m_FtpClient.DetachObserver(this);
  return nResult;
}

int CFerryClientBase::DoList(const char* szRemoteDir) {
  nsFTP::RemoteEntryList vEntries;
  m_FtpClient.List(szRemoteDir != nullptr ? szRemoteDir : "", vEntries, IsFerry() ? false : m_bPasvMode);
  return 0;
}

// Queues one file for DoUpload and returns the number of tasks added, 0 or 1. Nothing is sent to
// the server here. The local file must exist, because its size goes into the total that progress
// is measured against.
int CFerryClientBase::AddUploadFile(const char* szLocalFile, const char* szRemoteDir,
                                    const char* szRemoteName) {
  CFileFind finder;
  if (szLocalFile == nullptr || !finder.FindFile(szLocalFile)) return 0;
  // CFileFind gives out an entry's data, such as GetLength below, only after FindNextFile has been
  // called once.
  finder.FindNextFile();

  stFtpTask task;
  task.strLocalFile = szLocalFile;
  task.strLocalFile.Replace('/', '\\');
  task.nFileSize = static_cast<LONGLONG>(finder.GetLength());

  CString strName = szRemoteName != nullptr ? szRemoteName : "";
  if (strName.IsEmpty()) {
    const int nSlash = task.strLocalFile.ReverseFind('\\');
    // Without a remote name the local path must have a folder part to cut the name from, so a bare
    // "a.txt" is refused here.
    if (nSlash < 1) return 0;
    strName = task.strLocalFile.Mid(nSlash + 1);
  }
  if (szRemoteDir != nullptr && szRemoteDir[0] != '\0')
    task.strRemoteFile = JoinBackslash(szRemoteDir, strName);
  else
    task.strRemoteFile = strName;
  // Brings the remote path to one form: backslashes, none doubled, none in front. Folder "/up//d"
  // with file "a.txt" ends as "up\d\a.txt", and the remote folder becomes "up\d".
  task.strRemoteFile.Replace('/', '\\');
  // One pass only halves a run of backslashes, four becoming two, so it repeats until nothing is
  // replaced.
  while (task.strRemoteFile.Replace("\\\\", "\\") > 0) {
  }
  task.strRemoteFile.TrimLeft('\\');
  const int nSlash = task.strRemoteFile.ReverseFind('\\');
  if (nSlash >= 1) task.strRemoteDir = task.strRemoteFile.Left(nSlash);

  m_arrUploadTask.Add(task);
  m_nUploadTotleSize += task.nFileSize;
  m_nUploadTotleFileCount = static_cast<int>(m_arrUploadTask.GetSize());
  return 1;
}

int CFerryClientBase::AddUploadDir(const char* szLocalDir, const char* szRemoteDir, int bRecurse,
                                   int bOverwrite) {
  if (szLocalDir == nullptr) return 0;
  return WalkUploadDir(CString(szLocalDir), CString(szRemoteDir != nullptr ? szRemoteDir : ""), bRecurse,
                       bOverwrite, 0);
}

// Queues the files of one folder and, when bRecurse is set, those of its subfolders, and returns
// how many were queued. An unreadable or too deep folder adds 0 without stopping the rest. Folders
// without files leave no task, so they are not created on the server.
int CFerryClientBase::WalkUploadDir(const CString& strLocalDir, const CString& strRemoteDir, int bRecurse,
                                    int bOverwrite, int nDepth) {
  std::vector<LocalDirEntry> vEntries;
  if (nDepth > kMaxTreeDepth || !ReadLocalFolder(strLocalDir, vEntries)) return 0;
  // A report's picture folder replaces the server's copies unless told to keep them.
  CString strLast = WithSlashes(strLocalDir);
  // Trailing slashes go first, so that "C:\r\Report.files\" still yields "report.files" as its
  // last part.
  strLast.TrimRight('/');
  strLast = strLast.Mid(strLast.ReverseFind('/') + 1);
  strLast.MakeLower();
  const bool bReportFiles = bOverwrite == 0 && strLast == "report.files";

  int nCount = 0;
  for (const LocalDirEntry& entry : vEntries) {
    if (!entry.bFolder) {
      nCount += AddUploadFile(JoinBackslash(strLocalDir, entry.strName), strRemoteDir, nullptr);
      // This delete goes to the server at once, while the upload is only queued, so the walk needs
      // a working login for these folders.
      if (bReportFiles) DelFile(JoinBackslash(strRemoteDir, entry.strName));
    } else if (bRecurse) {
      nCount += WalkUploadDir(JoinBackslash(strLocalDir, entry.strName),
                              JoinBackslash(strRemoteDir, entry.strName), bRecurse, bOverwrite, nDepth + 1);
    }
  }
  // Resume mode is set on the shared client, not on the tasks, so the last call that queued
  // something decides it for the whole queue. Nested walks pass the same bOverwrite and therefore
  // agree.
  if (nCount > 0) m_FtpClient.SetResumeMode(bOverwrite == 0);
  return nCount;
}

// Drops the queue and resets the sizes and current file names. Only the ferry build resets the
// finished count here; the other build does so when a run starts, so its count can still be read
// after a successful run.
void CFerryClientBase::ClearUploadFile() {
  m_nUploadTotleSize = 0;
  m_nUploadFinishSize = 0;
  m_nUploadTotleFileCount = 0;
  m_nUploadCurSize = 0;
  m_nUploadCurFinish = 0;
  m_strUploadSourceFile.Empty();
  m_strUploadTargetFile.Empty();
  m_arrUploadTask.RemoveAll();
  if (IsFerry()) m_nUploadFinishFileCount = 0;
}

// Works through the queue from the front for both directions; pFolder selects which task field
// names the target folder. makeFolder runs only when that folder differs from the previous task's,
// so consecutive files in one folder cost one call. Returns 0 as soon as a folder or a transfer
// fails.
int CFerryClientBase::RunTasks(CArray<stFtpTask, stFtpTask&>& arrTasks, CString stFtpTask::*pFolder,
                               int& nFinishFileCount, const std::function<bool(const CString&)>& makeFolder,
                               const std::function<bool(const stFtpTask&)>& transfer) {
  // Starts empty, so tasks without a folder ask for none to be made until another folder has come
  // before them.
  CString strLastFolder;
  while (arrTasks.GetSize() > 0) {
    // A copy, so the task stays valid while the transfer calls out to progress functions, and
    // until after its array element is removed.
    const stFtpTask task = arrTasks[0];
    if (task.*pFolder != strLastFolder) {
      if (!makeFolder(task.*pFolder)) return 0;
      strLastFolder = task.*pFolder;
    }
    // A failed or aborted task stays first, so that the next run goes on with it.
    if (!transfer(task)) return 0;
    if (m_bAbort) break;
    ++nFinishFileCount;
    arrTasks.RemoveAt(0);
  }
  return 1;
}

// Runs the upload queue and clears it when RunTasks reports success; after a failure the remaining
// tasks stay queued. Finished bytes restart at 0 on each run, but in the ferry build the finished
// file count carries on from a failed run.
int CFerryClientBase::DoUpload() {
  if (IsFerry()) m_FtpClient.AttachObserver(this);
  m_nUploadFinishSize = 0;
  m_nUploadCurFinish = 0;
  if (!IsFerry()) m_nUploadFinishFileCount = 0;
  m_bAbort = 0;
  const int nResult = RunTasks(
      m_arrUploadTask, &stFtpTask::strRemoteDir, m_nUploadFinishFileCount,
      [this](const CString& strFolder) { return MakeDirs(strFolder) != 0; },
      [this](const stFtpTask& task) {
        // The ferry build sends the backslash path as queued, the other one turns it into slashes.
        const CString strRemoteFile = IsFerry() ? task.strRemoteFile : WithSlashes(task.strRemoteFile);
        const LONGLONG llBefore = m_nUploadFinishSize;
        if (m_FtpClient.UploadFile(task.strLocalFile.ToStdString(), strRemoteFile.ToStdString(), false,
                                   nsFTP::CTransferType(nsFTP::TypeImage), IsFerry() || m_bPasvMode))
          return true;
        // The bytes counted went into the socket; of a failed file only what the server kept has
        // arrived, so the run's last progress does not claim the rest.
        m_nUploadFinishSize = llBefore + BytesKeptByServer(strRemoteFile, m_nUploadFinishSize - llBefore);
        if (IsFerry()) return false;
        m_strResponseDetail.AppendFormat("上传文件失败: %s 到 %s", task.strLocalFile, strRemoteFile);
        m_strResponseDetail += "\r\n";
        return false;
      });
  // Reported before the clearing below, so the callback still sees the totals and counts of the
  // run.
  OnUploadProgress(FtpEventDone);
  if (nResult == 1) ClearUploadFile();
  return nResult;
}

// Returns the server's size of the file, limited to 0..llCounted. The upper limit matters when an
// older, longer copy is on the server: its size must not count as progress of this run. A failed
// size query counts as 0.
LONGLONG CFerryClientBase::BytesKeptByServer(const CString& strRemoteFile, LONGLONG llCounted) {
  // When nothing was counted there is nothing to correct, and the server is not asked.
  if (llCounted <= 0) return 0;
  // The size query must not take the place of the failure's reply in what the page reads.
  const CString strResponse = m_strResponse;
  const CString strDetail = m_strResponseDetail;
  long long llSize = 0;
  if (m_FtpClient.FileSize(strRemoteFile.ToStdString(), llSize) != 0) llSize = 0;
  m_strResponse = strResponse;
  m_strResponseDetail = strDetail;
  return llSize < 0 ? 0 : std::min<LONGLONG>(llSize, llCounted);
}

// Queues one file for DoDownload. The size is asked from the server right here, so a login must
// exist already, and a file whose size cannot be had is not queued.
int CFerryClientBase::AddDownloadFile(const char* szRemoteFile, const char* szLocalDir,
                                      const char* szLocalName) {
  if (szRemoteFile == nullptr) return 0;
  CString strRemote = WithSlashes(CString(szRemoteFile));
  long long llSize = 0;
  if (m_FtpClient.FileSize(strRemote.ToStdString(), llSize) != 0) return 0;

  stFtpTask task;
  task.strLocalDir = szLocalDir != nullptr ? szLocalDir : "";
  task.strRemoteFile = szRemoteFile;
  task.nFileSize = llSize;
  if (szLocalName != nullptr) {
    task.strLocalFile = JoinBackslash(szLocalDir, CString(szLocalName));
  } else {
    // Without a local name the last part of the remote path is used: "pub/x/a.txt" into "C:\d"
    // gives the local file "C:\d\a.txt" and the remote folder "pub\x".
    strRemote.Replace('/', '\\');
    const int nSlash = strRemote.ReverseFind('\\');
    if (nSlash < 1)
      task.strLocalFile = JoinBackslash(szLocalDir, strRemote);
    else {
      task.strRemoteDir = strRemote.Left(nSlash);
      task.strLocalFile = JoinBackslash(szLocalDir, strRemote.Mid(nSlash + 1));
    }
  }
  m_arrDownloadTask.Add(task);
  m_nDownloadTotleSize += task.nFileSize;
  m_nDownloadTotleFileCount = static_cast<int>(m_arrDownloadTask.GetSize());
  return 1;
}

void CFerryClientBase::SetDownloadDirLimits(int nMaxEntries, int nMaxFolders) {
  m_nMaxDirEntries = nMaxEntries;
  m_nMaxDirFolders = nMaxFolders;
}

// Queues a remote folder as a whole or, when the tree exceeds the limits, not at all. The counts
// before the walk are kept so that tasks from earlier calls survive the rollback.
int CFerryClientBase::AddDownloadDir(const char* szRemoteDir, const char* szLocalDir, int bRecurse) {
  if (szRemoteDir == nullptr || szLocalDir == nullptr) return 0;
  const INT_PTR nTasksBefore = m_arrDownloadTask.GetSize();
  const LONGLONG nTotalBefore = m_nDownloadTotleSize;
  DirWalk walk;
  const int nCount = WalkDownloadDir(CString(szRemoteDir), CString(szLocalDir), bRecurse, 0, walk);
  if (!walk.bOverLimit) return nCount;
  // Part of a tree is no download of it: take back what this call queued.
  m_arrDownloadTask.SetSize(nTasksBefore);
  m_nDownloadTotleSize = nTotalBefore;
  m_nDownloadTotleFileCount = static_cast<int>(nTasksBefore);
  CString strError;
  strError.Format("Folder tree too large: more than %d entries or %d folders under %s", m_nMaxDirEntries,
                  m_nMaxDirFolders, szRemoteDir);
  OnInternalError(strError.ToStdString(), "FerryClient.cpp", __LINE__);
  return 0;
}

// Lists one folder, queues its files and descends when bRecurse is set. walk is shared by the
// whole recursion, so its limits cover the entire tree and not each folder. A folder that cannot
// be listed adds 0, and its siblings are still walked.
int CFerryClientBase::WalkDownloadDir(const CString& strRemoteDir, const CString& strLocalDir, int bRecurse,
                                      int nDepth, DirWalk& walk) {
  if (nDepth > kMaxTreeDepth || walk.bOverLimit) return 0;
  // The starting folder counts as well, so a limit of 1 allows just that folder and no subfolder.
  if (++walk.nFolders > m_nMaxDirFolders) {
    walk.bOverLimit = true;
    return 0;
  }
  nsFTP::RemoteEntryList vEntries;
  if (!m_FtpClient.List(WithSlashes(strRemoteDir).ToStdString(), vEntries, m_bPasvMode)) return 0;
  // Capping at one above the limit keeps a huge listing from overflowing the int, yet still
  // exceeds the limit. With a limit of 100 and 90 entries so far, a listing of 5000 adds 101 and
  // gives 191.
  walk.nEntries +=
      static_cast<int>(std::min<size_t>(vEntries.size(), static_cast<size_t>(m_nMaxDirEntries) + 1));
  if (walk.nEntries > m_nMaxDirEntries) {
    walk.bOverLimit = true;
    return 0;
  }
  int nCount = 0;
  for (const auto& apEntry : vEntries) {
    // A subfolder may have gone over the limit. Its tasks will be taken back anyway, so no more
    // size queries are sent.
    if (walk.bOverLimit) break;
    // The server chooses these names: one that is "..", absolute or holds a
    // separator would put the file outside the local folder.
    if (!nsFTP::IsPlainEntryName(apEntry->m_strName)) {
      OnInternalError("Listed name refused: " + apEntry->m_strName, "FerryClient.cpp", __LINE__);
      continue;
    }
    const CString strName = apEntry->m_strName;
    // Entries that cannot be entered are queued as files, each costing a size query in
    // AddDownloadFile. Its return of 0 or 1 is summed, so files without a size are left out of the
    // count.
    if (!apEntry->m_fTryCwd)
      nCount += AddDownloadFile(JoinBackslash(apEntry->m_strPath.c_str(), strName), strLocalDir, strName);
    else if (bRecurse)
      nCount += WalkDownloadDir(JoinBackslash(strRemoteDir, strName), JoinBackslash(strLocalDir, strName),
                                bRecurse, nDepth + 1, walk);
  }
  return nCount;
}

void CFerryClientBase::ClearDownloadFile() {
  m_nDownloadTotleSize = 0;
  m_nDownloadFinishSize = 0;
  m_nDownloadTotleFileCount = 0;
  m_nDownloadCurSize = 0;
  m_nDownloadCurFinish = 0;
  m_strDownloadSourceFile.Empty();
  m_strDownloadTargetFile.Empty();
  m_arrDownloadTask.RemoveAll();
  if (IsFerry()) m_nDownloadFinishFileCount = 0;
}

// The counterpart of DoUpload: RunTasks creates each task's local folder and fetches the file into
// it, and the queue is cleared on success.
int CFerryClientBase::DoDownload() {
  m_FtpClient.AttachObserver(this);
  m_nDownloadFinishSize = 0;
  m_nDownloadCurSize = 0;
  if (!IsFerry()) m_nDownloadFinishFileCount = 0;
  m_bAbort = 0;
  const int nResult = RunTasks(
      m_arrDownloadTask, &stFtpTask::strLocalDir, m_nDownloadFinishFileCount,
      [this](const CString& strFolder) { return LocalMakeDirs(strFolder) != 0; },
      [this](const stFtpTask& task) {
        const CString strRemoteFile = IsFerry() ? task.strRemoteFile : WithSlashes(task.strRemoteFile);
        return m_FtpClient.DownloadFile(strRemoteFile.ToStdString(), task.strLocalFile.ToStdString(),
                                        nsFTP::CTransferType(nsFTP::TypeImage), IsFerry() || m_bPasvMode);
      });
  OnDownloadProgress(FtpEventDone);
  if (nResult == 1) ClearDownloadFile();
  return nResult;
}

void CFerryClientBase::DoAbort() {
  m_bAbort = 1;
  // Only the running transfer is asked to stop; ABOR goes out on the thread
  // that runs it, so the control connection is never used from two threads.
  m_FtpClient.RequestTransferAbort();
}

// Creates every level of a remote path in turn, since a server makes one folder per command.
// "\a\b\c" asks for "a", "a/b" and "a/b/c", with backslashes between them in the ferry build. Only
// a result of -1 stops it, so other replies, such as a refusal that is not reported as -1, let it
// go on.
int CFerryClientBase::MakeDirs(CString strPath) {
  strPath.Replace('/', '\\');
  strPath.Trim('\\');
  CString strBuilt;
  int nPos = 0;
  // The end is told by nPos becoming -1, not by the token, so the last part is still handled.
  for (CString strPart = strPath.Tokenize("\\", nPos); nPos != -1; strPart = strPath.Tokenize("\\", nPos)) {
    if (strPart.IsEmpty()) continue;
    strBuilt = strBuilt.IsEmpty() ? strPart : strBuilt + (IsFerry() ? "\\" : "/") + strPart;
    if (m_FtpClient.MakeDirectory(strBuilt.ToStdString()) == -1) return 0;
  }
  return 1;
}

// Gives 1 or 0, whereas DelFile and RemoveDir hand the client's own result through unchanged.
int CFerryClientBase::DelDirs(CString strPath) {
  return m_FtpClient.RemoveDirectoryTree(WithSlashes(strPath).ToStdString()) ? 1 : 0;
}

int CFerryClientBase::DelFile(CString strPath) {
  return m_FtpClient.Delete(WithSlashes(strPath).ToStdString());
}

int CFerryClientBase::RemoveDir(CString strPath) {
  return m_FtpClient.RemoveDirectory(WithSlashes(strPath).ToStdString());
}

// Creates every missing level of a local path; levels that exist already are accepted. "C:\a\b"
// skips the drive "C:" and then creates "C:\a" and "C:\a\b".
int CFerryClientBase::LocalMakeDirs(CString strPath) {
  strPath.Replace('/', '\\');
  // The loop cuts the path before each backslash, so without a closing one the last folder would
  // not be created.
  if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != '\\') strPath += '\\';
  int nStart = 1;
  // In a network path the server name is no folder. For "\\srv\share\d" the search starts behind
  // "\\srv\", so the first path tried is "\\srv\share".
  if (strPath.Left(2) == "\\\\") {
    const int nServerEnd = strPath.Find('\\', 2);
    if (nServerEnd < 0) return 0;
    nStart = nServerEnd + 1;
  }
  for (int nSlash = strPath.Find('\\', nStart); nSlash >= 0; nSlash = strPath.Find('\\', nSlash + 1)) {
    const CString strFolder = strPath.Left(nSlash);
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] == ':') continue;
    if (!::CreateDirectory(strFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 1;
}

// Deletes the contents first, because RemoveDirectory takes only empty folders. Failures inside
// are not reported one by one: whatever stays behind makes the final removal fail and the result
// 0.
int CFerryClientBase::LocalDelDirs(CString strPath) {
  std::vector<LocalDirEntry> vEntries;
  ReadLocalFolder(strPath, vEntries);
  for (const LocalDirEntry& entry : vEntries) {
    const CString strFull = JoinBackslash(strPath, entry.strName);
    if (entry.bFolder)
      LocalDelDirs(strFull);
    else
      ::DeleteFile(strFull);  // read-only files stay
  }
  // Windows refuses to remove a folder marked read-only, so the mark is taken off first. This
  // concerns the folder itself, not the files in it.
  const DWORD dwAttributes = ::GetFileAttributes(strPath);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    ::SetFileAttributes(strPath, FILE_ATTRIBUTE_ARCHIVE);
  return ::RemoveDirectory(strPath) ? 1 : 0;
}

// The function is called on the thread that runs the upload, with pUserData handed back as given.
// A null function turns the reports off.
void CFerryClientBase::SetUploadProgressFun(FtpProgressFun pFun, void* pUserData) {
  m_pUploadProgressFun = pFun;
  m_pUploadUserData = pUserData;
}

void CFerryClientBase::SetDownloadProgressFun(FtpProgressFun pFun, void* pUserData) {
  m_pDownloadProgressFun = pFun;
  m_pDownloadUserData = pUserData;
}

// Puts the client's own errors where server replies are kept, so a reader of m_strResponse sees
// both. The ferry build drops them.
void CFerryClientBase::OnInternalError(const std::string& strError, const std::string& strFileName,
                                       unsigned long ulLineNr) {
  if (IsFerry()) return;
  m_strResponse.Format("Err:%s File:%s LineNr:%d", strError, strFileName, static_cast<int>(ulLineNr));
  m_strResponseDetail += m_strResponse + "\r\n";
}

void CFerryClientBase::OnBytesReceived(const std::vector<char>&, long long llReceived) {
  m_nDownloadFinishSize += llReceived;
  OnDownloadProgress(FtpEventBytes);
}

void CFerryClientBase::OnBytesSent(const std::vector<char>&, long long llSent) {
  m_nUploadFinishSize += llSent;
  OnUploadProgress(FtpEventBytes);
}

// Called when a download is about to begin: sets the current file's size and names before the
// start event, so the callback can read them.
void CFerryClientBase::OnPreReceiveFile(const std::string& strSourceFile, const std::string& strTargetFile,
                                        long long llFileSize) {
  m_nDownloadCurSize = static_cast<ULONGLONG>(llFileSize);
  m_nDownloadCurFinish = 0;
  m_strDownloadSourceFile = strSourceFile;
  m_strDownloadTargetFile = strTargetFile;
  OnDownloadProgress(FtpEventFileStart);
}

void CFerryClientBase::OnPreSendFile(const std::string& strSourceFile, const std::string& strTargetFile,
                                     long long llFileSize, long long llStartOffset) {
  m_nUploadCurSize = static_cast<ULONGLONG>(llFileSize);
  // A resumed upload starts with its offset already counted. For 1000 bytes resumed at 400, both
  // counters take up 400 and the 600 bytes sent bring the finished total to 1000.
  m_nUploadCurFinish = static_cast<ULONGLONG>(llStartOffset);
  m_nUploadFinishSize += llStartOffset;
  m_strUploadSourceFile = strSourceFile;
  m_strUploadTargetFile = strTargetFile;
  OnUploadProgress(FtpEventFileStart);
}

// m_strResponse holds only the latest reply, while m_strResponseDetail collects all of them line
// by line, outside the ferry build only.
void CFerryClientBase::OnResponse(const nsFTP::CReply& reply) {
  m_strResponse = reply.Value();
  if (!IsFerry()) m_strResponseDetail += m_strResponse + "\r\n";
}

void CFerryClientBase::OnUploadProgress(int nEvent) {
  if (m_pUploadProgressFun != nullptr)
    m_pUploadProgressFun(dynamic_cast<void*>(this), m_pUploadUserData, nEvent);
}

void CFerryClientBase::OnDownloadProgress(int nEvent) {
  if (m_pDownloadProgressFun != nullptr)
    m_pDownloadProgressFun(dynamic_cast<void*>(this), m_pDownloadUserData, nEvent);
}
