// Share access of the viewer library: the connector, CVqNetServer's share members and the
// share work item (see store/VqNetShare.h).
#include <store/StoreImage.h>
#include <store/StoreStudy.h>
#include <store/VqNetServer.h>
#include <store/VqNetShare.h>

#include <base/Clock.h>
#include <base/Error.h>
#include <base/File.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <base/Path.h>

#include <ui/CWinApp.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Copies study files and thumbnails from a network share into local files. Each CVqNetServer keeps
// one connector, made at the first GetConnectShare and reused while it is connected; m_shareMutex
// guards it. The work item first passes BeginCopy, which checks the image, builds both paths and
// may spend the run on a thumbnail. The file is then copied to a .tmp name beside its target and
// moved into place, either in one call or in chunks that can resume. Progress and outcome are told
// through the image's status.
constexpr int kErrorBadNetPath = 53;
constexpr int kErrorUnexpectedNetError = 59;

void AppendLine(const char* text) {
  FILE* f = fopen("thread.log", "a+");
  if (!f) return;
  fputs(text, f);
  fclose(f);
}

// A host profile value of "NetManager", written back as read; the default without a host.
int ReadNetManagerValue(const char* key) {
  CWinApp* app = AfxGetApp();
  if (!app) return 0;
  int value = int(app->GetProfileInt("NetManager", key, 0));
  // A key that was missing is thereby stored as 0.
  app->WriteProfileInt("NetManager", key, value);
  return value;
}

bool IsFolder(const CString& path) {
  struct stat st;
  return stat(base::MapPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ============================================================================================
// CShareConnector
// ============================================================================================

void CShareConnector::Connect(BOOL reconnect) {
  // Any kind but 2 counts as connected without a check; GetConnectShare sets 2 before it calls
  // this.
  if (m_nKind != 2) {
    m_bConnected = 1;
    return;
  }
  if (reconnect)
    Disconnect();
  else if (m_bConnected)
    return;
  m_bConnected = AddConnection("", GetShareName(), m_strUser, m_strPassword) == 0 ? 1 : 0;
}

void CShareConnector::Disconnect() {
  CancelConnection(GetShareName());
  m_bConnected = 0;
}

// Cuts the root down to server and share: \\srv\img\2019\ct gives \\srv\img. A root without a
// double backslash, or with a server alone, comes back unchanged.
CString CShareConnector::GetShareName() const {
  if (m_strRoot.Find("\\\\") < 0) return m_strRoot;
  CString rest = m_strRoot;
  rest.TrimLeft('\\');
  int slash = rest.Find('\\');
  if (slash < 0) return m_strRoot;
  CString server = rest.Left(slash);
  CString share = rest.Mid(slash + 1);
  int next = share.Find('\\');
  if (next >= 0) share = share.Left(next);
  CString name;
  name.Format("\\\\%s\\%s", server.GetString(), share.GetString());
  return name;
}

// Local name, user and password are not used here. The result is 0 for success or an error code,
// and a name not starting with two backslashes gets the same code as a folder that cannot be
// reached.
int CShareConnector::AddConnection(CString, CString remoteName, CString, CString) {
  // The share is mounted by the system; reaching its folder is the connection.
  if (remoteName.Left(2) != "\\\\" || !IsFolder(remoteName)) return kErrorBadNetPath;
  return 0;
}

BOOL CShareConnector::CancelConnection(CString) { return TRUE; }

// ============================================================================================
// CVqNetServer share members
// ============================================================================================

void* CVqNetServer::GetConnectShare(int second) {
  // The lock is held through the connecting, so two workers cannot both create a connector. The
  // server keeps ownership of the returned pointer, which CloseConnectShare makes invalid.
  std::lock_guard<std::mutex> lock(m_shareMutex);
  CShareConnector* connector = static_cast<CShareConnector*>(m_pShareConnector);
  if (!connector) {
    connector = new (std::nothrow) CShareConnector;
    if (!connector) return nullptr;
    m_pShareConnector = connector;
  }
  // While connected, the same connector is returned whatever second says; the choice of user
  // matters only when a connection is made.
  if (connector->m_bConnected) return connector;
  // The root itself is rewritten, //srv/img/ becoming \\srv\img, because GetShareName splits at
  // backslashes and ToShareFilePath adds its own separator.
  m_strRootUrl.Replace('/', '\\');
  m_strRootUrl.TrimRight('\\');
  connector->m_nKind = 2;
  connector->m_strRoot = m_strRootUrl;
  connector->m_strUser = second ? m_strUser2 : m_strUser;
  connector->m_strPassword = second ? m_strPassword2 : m_strPassword;
  connector->Connect(TRUE);
  return connector->m_bConnected ? connector : nullptr;
}

// The connector object stays and is only marked unconnected, so the next GetConnectShare takes
// root and user afresh and connects again.
void CVqNetServer::DisConnectShare() {
  std::lock_guard<std::mutex> lock(m_shareMutex);
  if (m_pShareConnector) static_cast<CShareConnector*>(m_pShareConnector)->Disconnect();
}

void CVqNetServer::CloseConnectShare() {
  std::lock_guard<std::mutex> lock(m_shareMutex);
  delete static_cast<CShareConnector*>(m_pShareConnector);
  m_pShareConnector = nullptr;
}

// With the root \\srv\img, ct/1.dcm becomes \\srv\img\ct\1.dcm. A path that is already a full
// share path, or any path while the root is empty, only has its slashes turned.
CString CVqNetServer::ToShareFilePath(CString path) {
  path.Replace('/', '\\');
  if (path.Left(2) == "\\\\") return path;
  CString root;
  {
    // The root is copied under the lock because GetConnectShare may be rewriting it on another
    // thread.
    std::lock_guard<std::mutex> lock(m_shareMutex);
    root = m_strRootUrl;
  }
  if (root.IsEmpty()) return path;
  path.TrimLeft('\\');
  CString joined;
  joined.Format("%s\\%s", root.GetString(), path.GetString());
  return joined;
}

int CVqNetServer::GetShareFile(CString sharePath, CString localPath) {
  if (!GetConnectShare(0)) return 0;
  localPath.Replace('/', '\\');
  int last = localPath.ReverseFind('\\');
  // CopyFile does not create missing folders, so they must exist before it runs.
  if (last > 0) CStoreStudy::CreateDirs(localPath.Left(last));
  DeleteFile(localPath);  // copied anew, never through what was there
  return CopyFile(ToShareFilePath(sharePath), localPath, FALSE) ? 1 : 0;
}

// ============================================================================================
// CVqNetShare
// ============================================================================================

bool CVqNetShare::BeginCopy(const char* who, CString& localPath, CString& sharePath) {
  // True means that the caller has to copy the file itself. False covers unusable images as well
  // as a run spent on the thumbnail.
  if (!m_pVqNetServer || !m_pStoreImage) return false;
  if (m_pStoreImage->m_nValid != kVqValidMarker) {
    AppendLine(who);
    return false;
  }
  // Only 0 to 99 goes on: 100 says the file is already here, and a negative status is a failure.
  int status = m_pStoreImage->GetStatus();
  if (status > 99 || status < 0) return false;
  localPath = m_pStoreImage->GetLocalFilePath();
  sharePath = m_pVqNetServer->ToShareFilePath(m_pStoreImage->GetRemoteFilePath());
  // Each run uses up one count and fetches just the small picture. With a count of 1, the first
  // run brings the thumbnail and the next one copies the file.
  if (m_nThumbnail > 0) {
    --m_nThumbnail;
    if (m_pVqNetServer->GetConnectShare(0)) DownThumbnail(localPath, sharePath);
    return false;
  }
  return true;
}

void CVqNetShare::DoWork() {
  // 0, also the value without a host, selects the chunked copy that can resume; any other value
  // selects the single CopyFile call below.
  if (ReadNetManagerValue("DownFun") == 0) {
    DoWorkFile();
    return;
  }
  CString localPath, sharePath;
  if (!BeginCopy("CVqNetShare::DoWork()", localPath, sharePath)) return;
  CStoreImage* image = m_pStoreImage;
  image->SetDownloading(1);
  // CopyFile is called without progress reports, so one fixed middle value stands for the whole
  // copy.
  image->SetStatus(50);
  CString partialPath;
  partialPath.Format("%s.tmp", localPath.GetString());
  bool done = false;
  for (int attempt = 0; attempt < 3 && !m_bStop && !done; ++attempt) {
    if (!m_pVqNetServer->GetConnectShare(0)) break;
    DeleteFile(partialPath);  // a copy starts anew, never through what was there
    if (CopyFile(sharePath, partialPath, FALSE)) {
      // A copy that did not arrive whole is not the file.
      done = MoveFileEx(partialPath, localPath, MOVEFILE_REPLACE_EXISTING) != FALSE;
      if (!done) DeleteFile(partialPath);
      break;
    }
    DeleteFile(partialPath);
    if (int(GetLastError()) == kErrorUnexpectedNetError) {
      // Without this drop GetConnectShare would hand back the connector still marked as connected
      // and nothing would be renewed.
      m_pVqNetServer->DisConnectShare();
      if (!m_pVqNetServer->GetConnectShare(0)) break;
      continue;
    }
    break;
  }
  // A copy stopped before it was done keeps status 50, which BeginCopy still accepts, so it is not
  // taken for a failure.
  if (done)
    image->SetStatus(100);
  else if (!m_bStop)
    image->SetStatus(-100);
  image->SetDownloading(0);
}

void CVqNetShare::DoWorkFile() {
  CString localPath, sharePath;
  if (!BeginCopy("CVqNetShare::DoWorkFile()", localPath, sharePath)) return;
  CStoreImage* image = m_pStoreImage;
  image->SetDownloading(1);
  CString partialPath;
  partialPath.Format("%s.tmp", localPath.GetString());
  bool complete = false;
  CFile partial;
  bool partialOpen = false;
  if (m_pVqNetServer->GetConnectShare(0)) {
    UINT flags = CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary | CFile::modeNoFollow;
    // modeCreate alone would empty an earlier partial file; keeping its content is what lets the
    // copy resume.
    if (CStoreStudy::IsExistFile(partialPath, -1)) flags |= CFile::modeNoTruncate;
    partialOpen = partial.Open(partialPath, flags) != FALSE;
  }
  if (partialOpen) {
    CFile source;
    bool sourceOpen = false;
    bool fileError = false;
    std::unique_ptr<char[]> buffer;
    for (int attempt = 0; attempt < 3 && !complete; ++attempt) {
      try {
        // Set by the attempt before: pause, close the source and renew the connection before
        // trying again.
        if (fileError) {
          fileError = false;
          ::Sleep(300);
          if (sourceOpen) {
            source.Abort();
            sourceOpen = false;
          }
          m_pVqNetServer->DisConnectShare();
          if (!m_pVqNetServer->GetConnectShare(0)) continue;
        }
        if (!sourceOpen) sourceOpen = source.Open(sharePath, CFile::modeRead | CFile::typeBinary) != FALSE;
        if (!sourceOpen) continue;
        ULONGLONG remoteLength = source.GetLength();
        // What the partial file already holds is skipped in the source: with 400 of 1000 bytes
        // present, reading starts at 400 and 600 remain.
        ULONGLONG offset = partial.GetLength();
        if (offset > remoteLength) {
          // A partial file longer than the source is not a part of it: start again.
          partial.SetLength(0);
          offset = 0;
        }
        partial.SeekToEnd();
        ULONGLONG written = 0;
        if (source.Seek(LONGLONG(offset), CFile::begin) != offset) continue;
        if (!buffer) buffer.reset(new (std::nothrow) char[kChunk]);
        if (!buffer) continue;
        // Nothing is left to read. This also catches an empty source, whose length of 0 would
        // otherwise be a divisor in the percentage.
        if (remoteLength == offset) {
          complete = true;
          break;
        }
        while (!m_bStop) {
          UINT n = 0;
          // A failed read closes the source at once. A failed write passes on to the outer catch,
          // and the source is then closed at the start of the next attempt.
          try {
            n = source.Read(buffer.get(), kChunk);
          } catch (CFileException* e) {
            e->Delete();
            source.Abort();
            sourceOpen = false;
            fileError = true;
            break;
          }
          if (n == 0) break;
          partial.Write(buffer.get(), n);
          written += n;
          long long percent = (long long)((offset + written) * 100 / remoteLength);
          // 100 is held back here, since it tells others that the file is in place, and it is
          // still under its .tmp name.
          if (percent != 100) image->SetStatus(int(percent));
          if (offset + written >= remoteLength) break;
        }
        // A source that ended early leaves this false, and the next attempt goes on from the
        // partial file's new length.
        if (offset + written == remoteLength) complete = true;
      } catch (CFileException* e) {
        e->Delete();
        fileError = true;
      }
    }
    if (sourceOpen) source.Abort();
    // Abort closes without throwing; the file has to be closed before it can be moved.
    partial.Abort();
  }
  if (complete && !m_bStop) {
    // A stale copy (another length, or a forced download) gives way to the new one.
    MoveFileEx(partialPath, localPath, MOVEFILE_REPLACE_EXISTING);
    DeleteFile(partialPath);
    image->SetStatus(100);
  } else if (!m_bStop) {
    // The .tmp file is left where it is, so a later run can go on from it.
    image->SetStatus(-100);
  }
  image->SetDownloading(0);
}

void CVqNetShare::DownThumbnail(CString localPath, CString sharePath) {
  CString remote, local, folder;
  localPath.Replace('/', '\\');
  if (!GetThumbnailPath(sharePath, '\\', remote) || !GetThumbnailPath(localPath, '\\', local, &folder))
    return;
  // Checked before the folder is made, so a study without thumbnails on the share leaves no empty
  // folder behind.
  if (!CStoreStudy::IsExistFile(remote, -1)) return;
  CStoreStudy::CreateDirs(folder);
  // RemoveDirectory takes only an empty folder, so thumbnails copied earlier are not lost when
  // this one fails.
  if (!CopyFile(remote, local, FALSE)) RemoveDirectory(folder);
}

void CVqNetShare::AllFinished() {
  if (!m_pVqNetServer || !AfxGetApp()) return;
  // With DelShare set, the connector is disconnected and then deleted; a later GetConnectShare
  // would create a new one.
  if (ReadNetManagerValue("DelShare") != 0 && m_pVqNetServer->m_nValid == kVqValidMarker) {
    m_pVqNetServer->DisConnectShare();
    m_pVqNetServer->CloseConnectShare();
  }
}
