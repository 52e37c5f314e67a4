// [SECTION] queue and tasks
// [SECTION] download
// [SECTION] requests
// [SECTION] unpacking
#include <prism/HttpDownloader.h>

#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <codex/ZipUnpack.h>
#include <internet/HttpConnection.h>
#include <internet/HttpFile.h>
#include <internet/InternetSession.h>
#include <shell/CodexLoader.h>
#include <shell/ShellUtil.h>
#include <store/VqNetServer.h>
#include <ui/MessageBox.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unzip.h>

namespace {

const char kHeaders[] = "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
// Bodies of a known length below this are collected in memory; larger ones, and those of unknown
// length, go to disk piece by piece.
constexpr int64_t kMemoryLimit = 10485760;
constexpr int kTextLimit = 40960;
constexpr unsigned kPiece = 8192;
constexpr unsigned kStreamPiece = 65536;

CString LastFour(const CString& s) { return s.GetLength() >= 4 ? s.Right(4) : s; }

}  // namespace

void CDlgProgress::Create(void*, int nShow) {
  m_nShow = nShow;
  m_bCreated = TRUE;
  // DownloadFile uses this flag for its own read errors too, so it has to start at zero.
  m_bCancel = 0;
  m_nPos = 0;
}

// Packages go to the user's own cache folder, which no one else can enter.
CHttpDownloader::CHttpDownloader() { m_strWorkFolder.Format("%s\\Aula", base::CacheFolder().c_str()); }

CHttpDownloader::~CHttpDownloader() { Close(); }

void CHttpDownloader::Close() {
  // The connection came from the session, so it goes first. Both pointers are nulled, which lets
  // the destructor call this again after an explicit Close.
  if (m_pConnection) m_pConnection->Close();
  delete m_pConnection;
  m_pConnection = nullptr;
  delete m_pSession;
  m_pSession = nullptr;
}

void CHttpDownloader::NotifyTask(CHttpDownloader*, int) {}

// FALSE means the text was not taken, and DownloadFile then shows its errors in a message box.
BOOL CHttpDownloader::OnNotifyText(CString) { return FALSE; }

// ============================================================================================
// [SECTION] queue and tasks
// ============================================================================================

void CHttpDownloader::AddUrl(CString strUrl) {
  PumpMessagesOneSecond();
  if (m_bBusy) {
    // Downloading pumps messages, so a call can arrive in the middle of a task. The URL in
    // progress is not queued again; one already waiting in the queue is not looked for.
    if (strUrl != m_strCurrentUrl) m_arrQueue.Add(strUrl);
    return;
  }
  m_strCurrentUrl = strUrl;
  // Set before Run, whose loop lasts as long as this flag; Unpack clears it when the queue is
  // empty.
  m_bBusy = 1;
  Run();
}

void CHttpDownloader::Run() {
  // Each task ends by taking the next URL (Unpack); a loop instead of the call chain.
  while (m_bBusy) {
    NotifyTask(this, 0);
    DownloadFile(this);
    // Called after a failed download too, since this is the step that moves the queue on.
    Unpack(this);
    NotifyTask(this, 0);
  }
}

BOOL CHttpDownloader::ParseUrl(CString strUrl, CString strWorkFolder, CString& strFileName,
                               CString& strFolder, CString& strLocalPath, CString& strError) {
  strUrl.Replace('\\', '/');
  const int slash = strUrl.ReverseFind('/');
  if (slash < 0) {
    strError = "网络文件路径[" + strUrl + "]不正确";
    return FALSE;
  }
  strFileName = strUrl.Mid(slash + 1);
  if (strFileName.Find('.') < 0) {
    strError = "网络文件路径[" + strUrl + "]不可用";
    return FALSE;
  }
  // The file name goes into a path: none of the path's own characters may stay in it.
  for (const char* bad : {"\\", ":", "*", "?", "|", "<", ">", "\""}) strFileName.Replace(bad, "");
  // Tested after the stripping, which can itself produce such a name: ".:." passes the dot test
  // above and turns into "..".
  if (strFileName.IsEmpty() || strFileName == "." || strFileName == "..") {
    strError = "网络文件路径[" + strUrl + "]不可用";
    return FALSE;
  }
  // With an owner, or a name over 50 characters, the file lies directly in the work folder,
  // without a folder of its own.
  if (m_pOwner || strFileName.GetLength() > 50) {
    strFolder = strWorkFolder;
  } else {
    CString name = strUrl;
    for (const char* bad : {"\\", ":", "/", "?", "*", "B", "|", "<", ">"}) name.Replace(bad, "");
    if (name.GetLength() >= 255) name = name.Left(255);
    strFolder = strWorkFolder + "\\" + name;
  }
  strLocalPath = strFolder + "\\" + strFileName;
  return TRUE;
}

// ============================================================================================
// [SECTION] download
// ============================================================================================

BOOL CHttpDownloader::DownloadFile(CHttpDownloader*) {
  // Unpack reads an empty path as nothing to unpack, so the error exits below need not tell it
  // anything.
  m_strResultPath.Empty();
  CString name, folder, local, error;
  if (!ParseUrl(m_strCurrentUrl, m_strWorkFolder, name, folder, local, error)) {
    if (!OnNotifyText(error)) AfxMessageBox(error, MB_OK);
    return FALSE;
  }
  // A package already here is used only when it is a file of this user.
  if (FileExists(local) && base::IsOwnFile(base::MapPath(local))) {
    m_strResultPath = local;
    return TRUE;
  }
  if (!CreateDirectoryPath(folder)) {
    error = "创建目录" + folder + "失败";
    if (!OnNotifyText(error)) AfxMessageBox(error, MB_OK);
    return FALSE;
  }
  // The body grows under this name, and a failed try leaves it in place. The next try for the same
  // URL finds it and asks for the missing rest.
  const CString partial = local + ".tmp";
  CDlgProgress progress;
  progress.Create(m_pOwner, m_bShowProgress ? 1 : 0);
  progress.SetWindowText("正在下载影像资料...");
  m_pProgress = &progress;
  // The exits after this point go through here: m_pProgress points to a local object and must be
  // cleared before that goes out of scope.
  auto finish = [&](BOOL result) {
    m_pProgress = nullptr;
    progress.DestroyWindow();
    PumpMessagesOneSecond();
    return result;
  };
  CFile file;
  if (!file.Open(partial, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeBinary |
                              CFile::modeNoFollow)) {
    error.Format("%d", int(GetLastError()));
    if (!OnNotifyText(error)) AfxMessageBox(error, MB_OK);
    return finish(FALSE);
  }
  // modeNoTruncate kept what an earlier try left, so the length is the position to resume from; it
  // is 0 for a new file.
  uint64_t offset = file.GetLength();
  file.SeekToEnd();
  // An alias, not a copy: a cancel set while messages are pumped stops the loops below just as a
  // read error does.
  int& failed = progress.m_bCancel;
  CHttpFile* request =
      GetSession() && offset <= UINT_MAX ? OpenUrl(m_strCurrentUrl, unsigned(offset)) : nullptr;
  std::vector<char> buffer;
  if (!request) {
    failed = 1;
  } else {
    uint32_t status = 0;
    request->QueryInfoStatusCode(status);
    // Status 206 means the server sends just the requested rest, which is appended at the end.
    // Status 200 after a Range request would put a full copy behind the old bytes.
    if (offset > 0 && status == 200) {
      // The whole body, not the rest: the partial bytes go.
      file.SetLength(0);
      file.SeekToBegin();
      offset = 0;
    }
    uint64_t announced = 0;
    // This is the length of the present response, so for a 206 it is the rest and not the whole
    // file; 0 stands for unknown.
    const int64_t n = request->QueryInfoContentLength(announced) ? int64_t(announced) : 0;
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
      return int(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    };
    uint64_t received = 0;
    // With 400 bytes on disk, 600 announced and 200 received, this gives 600 * 100 / 1000 = 60
    // percent.
    auto percentage = [&] { return n > 0 ? double(offset + received) * 100.0 / double(offset + n) : 0.0; };
    auto rate = [&](int s) { return s > 0 ? float(received) / 1024.0f / float(s) : 0.0f; };
    // Starts the bar at the resumed share, 40 percent for 400 bytes on disk and 600 to come.
    if (n > 0) progress.SetPos(int(offset * 100 / (offset + uint64_t(n))));
    PumpMessagesOneSecond();
    if (n > 0 && n < kMemoryLimit) {
      buffer.assign(size_t(n) + 8, 0);
      while (!failed && received < uint64_t(n)) {
        // The request size is capped by what is still missing, so a read cannot run past the
        // buffer. With 10000 bytes announced the first read asks for 8192 and, if that is filled,
        // the second for 1808.
        const long got =
            request->Read(buffer.data() + received, unsigned(std::min<uint64_t>(n - received, kPiece)));
        // An end and an error both leave the loop; the length check after it turns either into a
        // failure if bytes are missing.
        if (got <= 0) break;
        received += uint64_t(got);
        const int s = seconds();
        // During the first second there is no rate to show, so the caption waits, while the bar
        // below moves at once.
        if (s > 0) {
          CString caption, text;
          caption.Format("文件大小:%d kb 已完成:%d kb  %0.1f%% 下载速率:%0.1f Kb/s", int(n / 1024),
                         int((offset + received) / 1024), percentage(), rate(s));
          progress.SetWindowText(caption);
          text.Format("%.2f%%", percentage());
          OnNotifyText(text);
        }
        progress.SetPos(int(percentage()));
        PumpMessagesOneSecond();
      }
      if (received < uint64_t(n)) failed = 1;
      // Cuts off the spare and unfilled bytes, so the write below stores just what arrived.
      buffer.resize(size_t(received));
    } else {
      std::vector<char> piece(kStreamPiece);
      for (;;) {
        // Looked at before reading, as the message pump at the end of the previous round may have
        // set it.
        if (failed) break;
        const long got = request->Read(piece.data(), unsigned(piece.size()));
        // Zero is the normal end of a body of unknown length; a negative count is an error.
        if (got < 0) failed = 1;
        if (got <= 0) break;
        file.Write(piece.data(), UINT(got));
        received += uint64_t(got);
        const int s = seconds();
        if (s > 0) {
          CString caption, text;
          if (n > 0)
            caption.Format("已完成:%d kb  %0.1f%% 下载速率:%0.1f Kb/s", int((offset + received) / 1024),
                           percentage(), rate(s));
          else
            caption.Format("已完成:%d kb 下载速率:%0.1f Kb/s", int((offset + received) / 1024), rate(s));
          progress.SetWindowText(caption);
          text.Format("%d kb", int((offset + received) / 1024));
          OnNotifyText(text);
          if (n > 0) progress.SetPos(int(percentage()));
        }
        PumpMessagesOneSecond();
      }
      // A body shorter than its announced length is not the file.
      if (n > 0 && received != uint64_t(n)) failed = 1;
    }
    // OpenUrl hands the request over to its caller, which has to close and delete it.
    request->Close();
    delete request;
  }
  // Runs for a failed transfer as well: the bytes that did arrive reach the partial file and the
  // next try resumes behind them. A streamed body is already on disk and leaves the buffer empty.
  if (!buffer.empty()) file.Write(buffer.data(), UINT(buffer.size()));
  file.Close();
  if (failed) return finish(FALSE);
  // Takes off the four characters of ".tmp", which gives the local path again.
  const CString final = partial.Left(partial.GetLength() - 4);
  // Renaming comes after the failure test and the close, because a file under the final name is
  // taken as complete by the check at the top.
  MoveFileEx(partial, final, MOVEFILE_REPLACE_EXISTING);
  m_strResultPath = final;
  return finish(TRUE);
}

// ============================================================================================
// [SECTION] requests
// ============================================================================================

CInternetSession* CHttpDownloader::GetSession() {
  // One session serves downloads and text requests alike and lives until Close, so an option set
  // on it holds for later requests too.
  if (m_pSession) return m_pSession;
  m_pSession = new CInternetSession();
  // Timeout and backoff are in milliseconds: 30 seconds to connect.
  m_pSession->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
  m_pSession->SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
  m_pSession->SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
  return m_pSession;
}

// Returns a request whose answer is ready to be read, or nullptr; the status has been checked by
// then. A non-zero nOffset asks for the file from that byte on.
CHttpFile* CHttpDownloader::OpenUrl(CString strUrl, unsigned int nOffset) {
  CString headers = kHeaders;
  // An offset of 5000 adds "Range: bytes=5000-", which means from byte 5000 to the end.
  if (nOffset > 0) headers.Format("%sRange: bytes=%u-\r\n", kHeaders, nOffset);
  uint32_t flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                   INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_TRANSFER_BINARY;
  CInternetSession* session = GetSession();
  if (!session) return nullptr;
  strUrl.Replace('\\', '/');
  CString url = strUrl;
  if (strUrl.Find("://") < 0 && !m_strBaseUrl.IsEmpty()) {
    CString rest = strUrl;
    rest.TrimLeft('/');
    url.Format("%s/%s", m_strBaseUrl.GetString(), rest.GetString());
  }
  const bool secure = url.Left(5).CompareNoCase("https") == 0;
  if (secure) flags |= INTERNET_FLAG_SECURE;
  CHttpFile* file = nullptr;
  // Credentials never travel in the clear: plain HTTP requests go without them.
  if (!secure || m_strUser.IsEmpty() || m_strPassword.IsEmpty()) {
    file = session->OpenURL(url, 1, flags, headers);
  } else {
    const int scheme = url.Find("://");
    CString rest = url.Mid(scheme + 3);
    const int slash = rest.Find('/');
    CString hostPort = slash >= 0 ? rest.Left(slash) : rest;
    const CString object = slash >= 0 ? rest.Mid(slash) : CString("/");
    uint16_t port = 443;
    const int colon = hostPort.ReverseFind(':');
    if (colon > 0) {
      port = uint16_t(atoi(hostPort.Mid(colon + 1)));
      hostPort = hostPort.Left(colon);
    }
    // atoi gives 0 for a port that is not a number, so such an address ends here.
    if (hostPort.IsEmpty() || port == 0) return nullptr;
    // The connection is kept between requests and replaced when host or port changes.
    if (m_pConnection &&
        (m_pConnection->GetServerName() != hostPort.GetString() || m_pConnection->GetPort() != port)) {
      delete m_pConnection;
      m_pConnection = nullptr;
    }
    if (!m_pConnection)
      m_pConnection =
          session->GetHttpConnection(hostPort, INTERNET_FLAG_SECURE, port, m_strUser, m_strPassword);
    if (!m_pConnection) return nullptr;
    file = m_pConnection->OpenRequest("GET", object, flags);
    // Headers, the Range among them, must be added before the request is sent.
    if (file && (!file->AddRequestHeaders(headers) || !file->SendRequest())) {
      delete file;
      file = nullptr;
    }
  }
  if (!file) return nullptr;
  uint32_t status = 0;
  // A partial answer is accepted just when a range was asked for; otherwise the caller would take
  // a fragment for the whole.
  if (!file->QueryInfoStatusCode(status) || !(status == 200 || (status == 206 && nOffset > 0))) {
    file->Close();
    delete file;
    return nullptr;
  }
  return file;
}

CString CHttpDownloader::GetHttpText(CString strUrl) {
  CInternetSession* session = GetSession();
  if (!session) return CString();
  // A description that keeps coming is cut off; downloads on this session keep no such bound.
  session->SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, CVqNetServer::FetchTimeLimit());
  std::unique_ptr<CHttpFile> file(OpenUrl(strUrl, 0));
  // Reset before the null test, so a failed open also leaves the session without the limit.
  session->SetOption(INTERNET_OPTION_TRANSFER_TIMEOUT, 0);
  if (!file) return CString();
  // The extra zero byte ends the text even when all 40960 bytes are filled. The conversion at the
  // end stops at the first zero byte.
  std::vector<char> text(kTextLimit + 1, 0);
  int held = 0;
  // A longer body is cut at the limit and the part held is returned.
  while (held < kTextLimit) {
    const long got = file->Read(text.data() + held, unsigned(std::min(kTextLimit - held, int(kPiece))));
    if (got == 0) break;
    if (got < 0) return CString();  // part of a description is none
    held += int(got);
  }
  return CString(text.data());
}

// ============================================================================================
// [SECTION] unpacking
// ============================================================================================

void CHttpDownloader::Unpack(CHttpDownloader*) {
  // -1000 switches unpacking off; the queue step below still has to run.
  if (!m_strResultPath.IsEmpty() && m_nUnpack != -1000) {
    CString extension = LastFour(m_strResultPath);
    extension.MakeLower();
    if (extension == ".zip" || extension == ".vqz") {
      // The folder is the package's name in lower case (the path above it is left as it is,
      // this file system telling cases apart).
      CString package = m_strResultPath;
      int slash = std::max(package.ReverseFind('\\'), package.ReverseFind('/'));
      CString name = package.Mid(slash + 1);
      name.MakeLower();
      // For "Scan.ZIP" the folder is "scan" beside the package. Both accepted extensions have four
      // characters, so the cut is right for either.
      const CString folder = package.Left(slash + 1) + name.Left(name.GetLength() - 4);
      // The zip library is a second try, made for ".zip" alone and just when UnpackPackage returns
      // FALSE.
      if (!UnpackPackage(package, folder, 0) && extension == ".zip") UnzipPackage(package, folder, 0);
    }
  }
  // Clearing the flag ends the loop in Run, and the next AddUrl starts a new one.
  if (m_arrQueue.GetSize() == 0) {
    m_strCurrentUrl.Empty();
    m_bBusy = 0;
    return;
  }
  // The busy flag stays set, so Run goes round again with the oldest waiting URL.
  m_strCurrentUrl = m_arrQueue[0];
  m_arrQueue.RemoveAt(0);
}

// FALSE is returned just before extraction starts: no package, no folder, or a package the loader
// cannot open. An empty strFolder means the folder holding the package.
BOOL CHttpDownloader::UnpackPackage(CString strPackage, CString strFolder, int) {
  if (strFolder.IsEmpty()) {
    const int slash = strPackage.ReverseFind('\\');
    if (slash < 0) return FALSE;
    strFolder = strPackage.Left(slash);
  }
  while (!strFolder.IsEmpty() && strFolder.Right(1) == "\\")
    strFolder = strFolder.Left(strFolder.GetLength() - 1);
  if (!FileExists(strPackage) || !CreateDirectoryPath(strFolder)) return FALSE;
  CCodexLoader codex;
  // The library refuses entry names that would leave the folder.
  const int count = codex.OpenZip(strPackage, "", 1);
  if (count < 0) return FALSE;
  CDlgProgress progress;
  progress.Create(m_pOwner, 1);
  progress.SetWindowText("正在解压影像，请稍后...");
  PumpMessagesOneSecond();
  for (int i = 0; i < count; ++i) {
    CString name;
    if (codex.GetZipFile(strFolder, &name) < 0) break;
    // Counts the entries before this one: the second of four shows 25 percent.
    progress.SetPos(i * 100 / count);
    CString caption;
    caption.Format("正在解压影像(%.2f)，请稍后...", i * 100.0 / count);
    progress.SetWindowText(caption);
  }
  progress.DestroyWindow();
  codex.CloseZip();
  if (m_pOwner && m_nUnpack != -1000) m_pOwner->OpenLocalFolder(strFolder);
  return TRUE;
}

BOOL CHttpDownloader::UnzipPackage(CString strPackage, CString strFolder, int) {
  if (strFolder.IsEmpty()) {
    const int slash = std::max(strPackage.ReverseFind('\\'), strPackage.ReverseFind('/'));
    if (slash < 0) return FALSE;
    strFolder = strPackage.Left(slash);
  }
  while (!strFolder.IsEmpty() && (strFolder.Right(1) == "\\" || strFolder.Right(1) == "/"))
    strFolder = strFolder.Left(strFolder.GetLength() - 1);
  if (!FileExists(strPackage) || !CreateDirectoryPath(strFolder)) return FALSE;
  unzFile zip = unzOpen64(base::MapPath(strPackage).c_str());
  if (!zip) return FALSE;
  unz_global_info64 global{};
  // The archive is open from here on, so this exit has to close it as well.
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return FALSE;
  }
  CDlgProgress progress;
  progress.Create(m_pOwner, 1);
  progress.SetWindowText("正在解压影像，请稍后...");
  const uint64_t count = global.number_entry;
  int status = unzGoToFirstFile(zip);
  // Ends at the announced count or when there is no next entry, whichever comes first. With a
  // count of 0 the body is skipped, so the divisions by count are never reached with zero.
  for (uint64_t i = 0; i < count && status == UNZ_OK; ++i, status = unzGoToNextFile(zip)) {
    // Entries that would leave the folder are refused; a file already there whole is kept.
    std::string name;
    // The result is not tested, so an entry that is refused does not keep the following ones from
    // being unpacked.
    codex::UnpackCurrentZipEntry(zip, strFolder, /*keepPresent=*/true, name);
    progress.SetPos(int(i * 100 / count));
    CString caption;
    caption.Format("正在解压影像(%.2f)，请稍后...", double(i) * 100.0 / double(count));
    progress.SetWindowText(caption);
  }
  progress.DestroyWindow();
  unzClose(zip);
  if (m_pOwner && m_nUnpack != -1000) m_pOwner->OpenLocalFolder(strFolder);
  return TRUE;
}
