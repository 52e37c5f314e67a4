// CFerryClient: task lists, runs, folder helpers and the observer overrides.
#include "BuildVariant.h"
#include "FTPClient/FerryClient.h"

#include <base/Error.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{

// Deeper folder trees than this are not walked (a server listing a folder in
// every folder, or a local link loop, must end).
const int kMaxTreeDepth = 64;

std::mutex g_anonymousPasswordLock;
CString g_strAnonymousPassword = "anonymous@";

struct LocalDirEntry
{
   CString strName;
   bool bFolder;
};

// The entries of a local folder ("%s\*.*") without "." and ".."; false when
// it cannot be read.
bool ReadLocalFolder(const CString& strFolder, std::vector<LocalDirEntry>& vEntries)
{
   CString strPattern;
   strPattern.Format("%s\\*.*", strFolder);
   CFileFind finder;
   BOOL bMore = finder.FindFile(strPattern);
   if (!bMore)
      return false;
   while (bMore)
   {
      bMore = finder.FindNextFile();
      if (!finder.IsDots())
         vEntries.push_back({finder.GetFileName(), finder.IsDirectory() != FALSE});
   }
   return true;
}

CString JoinBackslash(const char* szFolder, const CString& strName)
{
   CString strPath;
   strPath.Format("%s\\%s", szFolder != nullptr ? szFolder : "", strName);
   return strPath;
}

CString WithSlashes(CString str)
{
   str.Replace('\\', '/');
   return str;
}

} // namespace

CFerryClient::CFerryClient() : m_FtpClient(new nsSocket::CBlockingSocket, 10, 2048, 0)
{
}

#ifndef FTP_FERRY_BUILD
CFerryClient::CFerryClient(unsigned int uiBufferSize) : m_FtpClient(new nsSocket::CBlockingSocket, 10, uiBufferSize, 0)
{
}
#endif

CFerryClient::~CFerryClient()
{
   m_FtpClient.DetachObserver(this);
}

void CFerryClient::SetAnonymousPassword(const char* szPassword)
{
   std::lock_guard<std::mutex> lock(g_anonymousPasswordLock);
   g_strAnonymousPassword = szPassword != nullptr ? szPassword : "";
}

CString CFerryClient::GetAnonymousPassword()
{
   std::lock_guard<std::mutex> lock(g_anonymousPasswordLock);
   return g_strAnonymousPassword;
}

void CFerryClient::SetHost(const char* szHost, unsigned short ushPort, const char* szUser, const char* szPassword,
                           const char* szStartDir)
{
   const CString strUser = szUser != nullptr ? CString(szUser) : CString("anonymous");
   const CString strPassword = szPassword != nullptr ? CString(szPassword) : GetAnonymousPassword();
   m_LoginInfo.SetHost(szHost != nullptr ? szHost : "", ushPort, strUser.ToStdString(), strPassword.ToStdString(), "");
   m_strStartDir = szStartDir != nullptr ? szStartDir : "";
}

#ifdef FTP_FERRY_BUILD
int CFerryClient::DoLogin()
{
   const int nTimeout = 0;
#else
int CFerryClient::DoLogin(int nTimeout)
{
#endif
   if (m_bLogin)
      return 1;
   // The control's build attaches itself only when a run starts.
   if (!kFerryBuild)
      m_FtpClient.AttachObserver(this);
   m_LoginInfo.m_nConnectTimeout = nTimeout;
   if (!m_FtpClient.Login(m_LoginInfo))
      return 0;
   if (!m_strStartDir.IsEmpty() && m_FtpClient.ChangeWorkingDirectory(m_strStartDir.ToStdString()) != 0)
      return 0;
   m_bLogin = 1;
   return 1;
}

int CFerryClient::DoLogout()
{
   m_bLogin = 0;
   const int nResult = m_FtpClient.Logout();
   if (!kFerryBuild)
      m_FtpClient.DetachObserver(this);
   return nResult;
}

int CFerryClient::DoList(const char* szRemoteDir)
{
   nsFTP::RemoteEntryList vEntries;
   m_FtpClient.List(szRemoteDir != nullptr ? szRemoteDir : "", vEntries, kFerryBuild ? false : m_bPasvMode);
   return 0;
}

int CFerryClient::AddUploadFile(const char* szLocalFile, const char* szRemoteDir, const char* szRemoteName)
{
   CFileFind finder;
   if (szLocalFile == nullptr || !finder.FindFile(szLocalFile))
      return 0;
   finder.FindNextFile();

   stFtpTask task;
   task.strLocalFile = szLocalFile;
   task.strLocalFile.Replace('/', '\\');
   task.nFileSize = static_cast<LONGLONG>(finder.GetLength());

   CString strName = szRemoteName != nullptr ? szRemoteName : "";
   if (strName.IsEmpty())
   {
      const int nSlash = task.strLocalFile.ReverseFind('\\');
      if (nSlash < 1)
         return 0;
      strName = task.strLocalFile.Mid(nSlash + 1);
   }
   if (szRemoteDir != nullptr && szRemoteDir[0] != '\0')
      task.strRemoteFile = JoinBackslash(szRemoteDir, strName);
   else
      task.strRemoteFile = strName;
   task.strRemoteFile.Replace('/', '\\');
   while (task.strRemoteFile.Replace("\\\\", "\\") > 0)
   {
   }
   task.strRemoteFile.TrimLeft('\\');
   const int nSlash = task.strRemoteFile.ReverseFind('\\');
   if (nSlash >= 1)
      task.strRemoteDir = task.strRemoteFile.Left(nSlash);

   m_arrUploadTask.Add(task);
   m_nUploadTotleSize += task.nFileSize;
   m_nUploadTotleFileCount = static_cast<int>(m_arrUploadTask.GetSize());
   return 1;
}

#ifndef FTP_FERRY_BUILD
int CFerryClient::AddUploadDir(const char* szLocalDir, const char* szRemoteDir, int bRecurse, int bOverwrite)
{
   if (szLocalDir == nullptr)
      return 0;
   return AddUploadDir(CString(szLocalDir), CString(szRemoteDir != nullptr ? szRemoteDir : ""), bRecurse, bOverwrite,
                       0);
}

int CFerryClient::AddUploadDir(const CString& strLocalDir, const CString& strRemoteDir, int bRecurse, int bOverwrite,
                               int nDepth)
{
   std::vector<LocalDirEntry> vEntries;
   if (nDepth > kMaxTreeDepth || !ReadLocalFolder(strLocalDir, vEntries))
      return 0;
   // A report's picture folder replaces the server's copies unless told to keep them.
   CString strLast = WithSlashes(strLocalDir);
   strLast.TrimRight('/');
   strLast = strLast.Mid(strLast.ReverseFind('/') + 1);
   strLast.MakeLower();
   const bool bReportFiles = bOverwrite == 0 && strLast == "report.files";

   int nCount = 0;
   for (const LocalDirEntry& entry : vEntries)
   {
      if (!entry.bFolder)
      {
         nCount += AddUploadFile(JoinBackslash(strLocalDir, entry.strName), strRemoteDir, nullptr);
         if (bReportFiles)
            DelFile(JoinBackslash(strRemoteDir, entry.strName));
      }
      else if (bRecurse)
      {
         nCount += AddUploadDir(JoinBackslash(strLocalDir, entry.strName), JoinBackslash(strRemoteDir, entry.strName),
                                bRecurse, bOverwrite, nDepth + 1);
      }
   }
   if (nCount > 0)
      m_FtpClient.SetResumeMode(bOverwrite == 0);
   return nCount;
}
#endif

void CFerryClient::ClearUploadFile()
{
   m_nUploadTotleSize = 0;
   m_nUploadFinishSize = 0;
   m_nUploadTotleFileCount = 0;
   m_nUploadCurSize = 0;
   m_nUploadCurFinish = 0;
   m_strUploadSourceFile.Empty();
   m_strUploadTargetFile.Empty();
   m_arrUploadTask.RemoveAll();
   if (kFerryBuild)
      m_nUploadFinishFileCount = 0;
}

int CFerryClient::RunTasks(CArray<stFtpTask, stFtpTask&>& arrTasks, CString stFtpTask::*pFolder,
                           int& nFinishFileCount, const std::function<bool(const CString&)>& makeFolder,
                           const std::function<bool(const stFtpTask&)>& transfer)
{
   CString strLastFolder;
   while (arrTasks.GetSize() > 0)
   {
      const stFtpTask task = arrTasks[0];
      if (task.*pFolder != strLastFolder)
      {
         if (!makeFolder(task.*pFolder))
            return 0;
         strLastFolder = task.*pFolder;
      }
      // A failed or aborted task stays first, so that the next run goes on with it.
      if (!transfer(task))
         return 0;
      if (m_bAbort)
         break;
      ++nFinishFileCount;
      arrTasks.RemoveAt(0);
   }
   return 1;
}

int CFerryClient::DoUpload()
{
   if (kFerryBuild)
      m_FtpClient.AttachObserver(this);
   m_nUploadFinishSize = 0;
   m_nUploadCurFinish = 0;
   if (!kFerryBuild)
      m_nUploadFinishFileCount = 0;
   m_bAbort = 0;
   const int nResult = RunTasks(
      m_arrUploadTask, &stFtpTask::strRemoteDir, m_nUploadFinishFileCount,
      [this](const CString& strFolder) { return MakeDirs(strFolder) != 0; },
      [this](const stFtpTask& task) {
         const CString strRemoteFile = kFerryBuild ? task.strRemoteFile : WithSlashes(task.strRemoteFile);
         if (m_FtpClient.UploadFile(task.strLocalFile.ToStdString(), strRemoteFile.ToStdString(), false,
                                    nsFTP::CTransferType(nsFTP::TypeImage), kFerryBuild || m_bPasvMode))
            return true;
         if (kFerryBuild)
            return false;
         m_strResponseDetail.AppendFormat("上传文件失败: %s 到 %s", task.strLocalFile, strRemoteFile);
         m_strResponseDetail += "\r\n";
         return false;
      });
   OnUploadProgress(FtpEventDone);
   if (nResult == 1)
      ClearUploadFile();
   return nResult;
}

int CFerryClient::AddDownloadFile(const char* szRemoteFile, const char* szLocalDir, const char* szLocalName)
{
   if (szRemoteFile == nullptr)
      return 0;
   CString strRemote = WithSlashes(CString(szRemoteFile));
   long long llSize = 0;
   if (m_FtpClient.FileSize(strRemote.ToStdString(), llSize) != 0)
      return 0;

   stFtpTask task;
   task.strLocalDir = szLocalDir != nullptr ? szLocalDir : "";
   task.strRemoteFile = szRemoteFile;
   task.nFileSize = llSize;
   if (szLocalName != nullptr)
   {
      task.strLocalFile = JoinBackslash(szLocalDir, CString(szLocalName));
   }
   else
   {
      strRemote.Replace('/', '\\');
      const int nSlash = strRemote.ReverseFind('\\');
      if (nSlash < 1)
         task.strLocalFile = JoinBackslash(szLocalDir, strRemote);
      else
      {
         task.strRemoteDir = strRemote.Left(nSlash);
         task.strLocalFile = JoinBackslash(szLocalDir, strRemote.Mid(nSlash + 1));
      }
   }
   m_arrDownloadTask.Add(task);
   m_nDownloadTotleSize += task.nFileSize;
   m_nDownloadTotleFileCount = static_cast<int>(m_arrDownloadTask.GetSize());
   return 1;
}

#ifndef FTP_FERRY_BUILD
void CFerryClient::SetDownloadDirLimits(int nMaxEntries, int nMaxFolders)
{
   m_nMaxDirEntries = nMaxEntries;
   m_nMaxDirFolders = nMaxFolders;
}

int CFerryClient::AddDownloadDir(const char* szRemoteDir, const char* szLocalDir, int bRecurse)
{
   if (szRemoteDir == nullptr || szLocalDir == nullptr)
      return 0;
   const INT_PTR nTasksBefore = m_arrDownloadTask.GetSize();
   const LONGLONG nTotalBefore = m_nDownloadTotleSize;
   DirWalk walk;
   const int nCount = AddDownloadDir(CString(szRemoteDir), CString(szLocalDir), bRecurse, 0, walk);
   if (!walk.bOverLimit)
      return nCount;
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

int CFerryClient::AddDownloadDir(const CString& strRemoteDir, const CString& strLocalDir, int bRecurse, int nDepth,
                                 DirWalk& walk)
{
   if (nDepth > kMaxTreeDepth || walk.bOverLimit)
      return 0;
   if (++walk.nFolders > m_nMaxDirFolders)
   {
      walk.bOverLimit = true;
      return 0;
   }
   nsFTP::RemoteEntryList vEntries;
   if (!m_FtpClient.List(WithSlashes(strRemoteDir).ToStdString(), vEntries, m_bPasvMode))
      return 0;
   walk.nEntries += static_cast<int>(std::min<size_t>(vEntries.size(), static_cast<size_t>(m_nMaxDirEntries) + 1));
   if (walk.nEntries > m_nMaxDirEntries)
   {
      walk.bOverLimit = true;
      return 0;
   }
   int nCount = 0;
   for (const auto& apEntry : vEntries)
   {
      if (walk.bOverLimit)
         break;
      // The server chooses these names: one that is "..", absolute or holds a
      // separator would put the file outside the local folder.
      if (!nsFTP::IsPlainEntryName(apEntry->m_strName))
      {
         OnInternalError("Listed name refused: " + apEntry->m_strName, "FerryClient.cpp", __LINE__);
         continue;
      }
      const CString strName = apEntry->m_strName;
      if (!apEntry->m_fTryCwd)
         nCount += AddDownloadFile(JoinBackslash(apEntry->m_strPath.c_str(), strName), strLocalDir, strName);
      else if (bRecurse)
         nCount += AddDownloadDir(JoinBackslash(strRemoteDir, strName), JoinBackslash(strLocalDir, strName), bRecurse,
                                  nDepth + 1, walk);
   }
   return nCount;
}
#endif

void CFerryClient::ClearDownloadFile()
{
   m_nDownloadTotleSize = 0;
   m_nDownloadFinishSize = 0;
   m_nDownloadTotleFileCount = 0;
   m_nDownloadCurSize = 0;
   m_nDownloadCurFinish = 0;
   m_strDownloadSourceFile.Empty();
   m_strDownloadTargetFile.Empty();
   m_arrDownloadTask.RemoveAll();
   if (kFerryBuild)
      m_nDownloadFinishFileCount = 0;
}

int CFerryClient::DoDownload()
{
   m_FtpClient.AttachObserver(this);
   m_nDownloadFinishSize = 0;
   m_nDownloadCurSize = 0;
   if (!kFerryBuild)
      m_nDownloadFinishFileCount = 0;
   m_bAbort = 0;
   const int nResult = RunTasks(
      m_arrDownloadTask, &stFtpTask::strLocalDir, m_nDownloadFinishFileCount,
      [this](const CString& strFolder) { return LocalMakeDirs(strFolder) != 0; },
      [this](const stFtpTask& task) {
         const CString strRemoteFile = kFerryBuild ? task.strRemoteFile : WithSlashes(task.strRemoteFile);
         return m_FtpClient.DownloadFile(strRemoteFile.ToStdString(), task.strLocalFile.ToStdString(),
                                         nsFTP::CTransferType(nsFTP::TypeImage), kFerryBuild || m_bPasvMode);
      });
   OnDownloadProgress(FtpEventDone);
   if (nResult == 1)
      ClearDownloadFile();
   return nResult;
}

void CFerryClient::DoAbort()
{
   m_bAbort = 1;
   // Only the running transfer is asked to stop; ABOR goes out on the thread
   // that runs it, so the control connection is never used from two threads.
   m_FtpClient.RequestTransferAbort();
}

int CFerryClient::MakeDirs(CString strPath)
{
   strPath.Replace('/', '\\');
   strPath.Trim('\\');
   CString strBuilt;
   int nPos = 0;
   for (CString strPart = strPath.Tokenize("\\", nPos); nPos != -1; strPart = strPath.Tokenize("\\", nPos))
   {
      if (strPart.IsEmpty())
         continue;
      strBuilt = strBuilt.IsEmpty() ? strPart : strBuilt + (kFerryBuild ? "\\" : "/") + strPart;
      if (m_FtpClient.MakeDirectory(strBuilt.ToStdString()) == -1)
         return 0;
   }
   return 1;
}

int CFerryClient::DelDirs(CString strPath)
{
   return m_FtpClient.RemoveDirectoryTree(WithSlashes(strPath).ToStdString()) ? 1 : 0;
}

#ifndef FTP_FERRY_BUILD
int CFerryClient::DelFile(CString strPath)
{
   return m_FtpClient.Delete(WithSlashes(strPath).ToStdString());
}

int CFerryClient::RemoveDir(CString strPath)
{
   return m_FtpClient.RemoveDirectory(WithSlashes(strPath).ToStdString());
}
#endif

int CFerryClient::LocalMakeDirs(CString strPath)
{
   strPath.Replace('/', '\\');
   if (strPath.IsEmpty() || strPath[strPath.GetLength() - 1] != '\\')
      strPath += '\\';
   int nStart = 1;
   if (strPath.Left(2) == "\\\\")
   {
      const int nServerEnd = strPath.Find('\\', 2);
      if (nServerEnd < 0)
         return 0;
      nStart = nServerEnd + 1;
   }
   for (int nSlash = strPath.Find('\\', nStart); nSlash >= 0; nSlash = strPath.Find('\\', nSlash + 1))
   {
      const CString strFolder = strPath.Left(nSlash);
      if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] == ':')
         continue;
      if (!::CreateDirectory(strFolder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
         return 0;
   }
   return 1;
}

int CFerryClient::LocalDelDirs(CString strPath)
{
   std::vector<LocalDirEntry> vEntries;
   ReadLocalFolder(strPath, vEntries);
   for (const LocalDirEntry& entry : vEntries)
   {
      const CString strFull = JoinBackslash(strPath, entry.strName);
      if (entry.bFolder)
         LocalDelDirs(strFull);
      else
         ::DeleteFile(strFull); // read-only files stay
   }
   const DWORD dwAttributes = ::GetFileAttributes(strPath);
   if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0)
      ::SetFileAttributes(strPath, FILE_ATTRIBUTE_ARCHIVE);
   return ::RemoveDirectory(strPath) ? 1 : 0;
}

void CFerryClient::SetUploadProgressFun(FtpProgressFun pFun, void* pUserData)
{
   m_pUploadProgressFun = pFun;
   m_pUploadUserData = pUserData;
}

void CFerryClient::SetDownloadProgressFun(FtpProgressFun pFun, void* pUserData)
{
   m_pDownloadProgressFun = pFun;
   m_pDownloadUserData = pUserData;
}

void CFerryClient::OnInternalError(const std::string& strError, const std::string& strFileName, unsigned long ulLineNr)
{
   if (kFerryBuild)
      return;
   m_strResponse.Format("Err:%s File:%s LineNr:%d", strError, strFileName, static_cast<int>(ulLineNr));
   m_strResponseDetail += m_strResponse + "\r\n";
}

void CFerryClient::OnBytesReceived(const std::vector<char>&, long long llReceived)
{
   m_nDownloadFinishSize += llReceived;
   OnDownloadProgress(FtpEventBytes);
}

void CFerryClient::OnBytesSent(const std::vector<char>&, long long llSent)
{
   m_nUploadFinishSize += llSent;
   OnUploadProgress(FtpEventBytes);
}

void CFerryClient::OnPreReceiveFile(const std::string& strSourceFile, const std::string& strTargetFile,
                                    long long llFileSize)
{
   m_nDownloadCurSize = static_cast<ULONGLONG>(llFileSize);
   m_nDownloadCurFinish = 0;
   m_strDownloadSourceFile = strSourceFile;
   m_strDownloadTargetFile = strTargetFile;
   OnDownloadProgress(FtpEventFileStart);
}

void CFerryClient::OnPreSendFile(const std::string& strSourceFile, const std::string& strTargetFile,
                                 long long llFileSize, long long llStartOffset)
{
   m_nUploadCurSize = static_cast<ULONGLONG>(llFileSize);
   m_nUploadCurFinish = static_cast<ULONGLONG>(llStartOffset);
   m_nUploadFinishSize += llStartOffset;
   m_strUploadSourceFile = strSourceFile;
   m_strUploadTargetFile = strTargetFile;
   OnUploadProgress(FtpEventFileStart);
}

void CFerryClient::OnResponse(const nsFTP::CReply& reply)
{
   m_strResponse = reply.Value();
   if (!kFerryBuild)
      m_strResponseDetail += m_strResponse + "\r\n";
}

void CFerryClient::OnUploadProgress(int nEvent)
{
   if (m_pUploadProgressFun != nullptr)
      m_pUploadProgressFun(this, m_pUploadUserData, nEvent);
}

void CFerryClient::OnDownloadProgress(int nEvent)
{
   if (m_pDownloadProgressFun != nullptr)
      m_pDownloadProgressFun(this, m_pDownloadUserData, nEvent);
}
