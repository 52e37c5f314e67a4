/*
 * Uploads book files to an FTP server on a background worker thread. A server text is parsed into
 * a task, pairs of local and remote paths are added to it, and UploadFiles queues the task and
 * starts the worker when none is running. The worker takes tasks in order of arrival and gives
 * each up to five attempts, while callers read progress or error text through GetUploadStatus.
 * m_taskLock guards the queue and the stop, running and busy flags; m_statusLock guards the status
 * text alone, so progress can be written without holding up the queue.
 */
#include <prism/BookUpload.h>

#include <base/Clock.h>
#include <xml/XML_PARSER.h>

#include <chrono>

using lumen::XML_PARSER;

namespace {

const int kAttempts = 5;
const DWORD kProgressInterval = 250;

// Shared by every uploader of the process, as the callbacks are plain functions.
std::mutex g_progressLock;
DWORD g_lastProgressTick = 0;
LONGLONG g_lastFinished = 0;

}  // namespace

CBookUploader::CBookUploader(Decoder decoder) : m_decoder(std::move(decoder)) {}

CBookUploader::~CBookUploader() {
  WaitCloseThread();
  // This join has no time limit: a worker that outlasted the wait above still uses the members,
  // and destroying a joinable std::thread would terminate the process.
  if (m_uploadThread.joinable()) m_uploadThread.join();
}

BOOL CBookUploader::ParseUploadServer(CString strText, stUploadTask* pTask) const {
  if (strText.IsEmpty() || !pTask) return FALSE;
  // Stray characters after the closing ">" do not make a server text an encoded one.
  if (strText.Left(1) != "<") {
    // A text that does not begin with "<" counts as encoded, and without a decoder it is refused.
    CString decoded;
    if (!m_decoder || !m_decoder(strText, decoded)) return FALSE;
    strText = decoded;
  }
  const int last = strText.ReverseFind('>');
  if (last < 0) return FALSE;
  strText = strText.Left(last + 1);
  XML_PARSER xml;
  if (!xml.Load_XML(strText)) return FALSE;
  xml.Go_to_Root();
  xml.Go_to_Child("Server", 0);
  if (xml.Get_CurrentName().CompareNoCase("Server") != 0) return FALSE;
  pTask->strFilePath = xml.GetAttributeValue("FilePath", CString(), 1);
  pTask->strHost = xml.GetAttributeValue("IPAddr", CString(), 1);
  const int port = xml.GetAttributeValue("FtpPort", 21, 1);
  // A port outside 1 to 65535 becomes 21. Without the check the cast would wrap, turning 70000
  // into 4464.
  pTask->ushPort = (unsigned short)(port <= 0 || port > 65535 ? 21 : port);
  pTask->strUser = xml.GetAttributeValue("User", CString(), 1);
  pTask->strPassword = xml.GetAttributeValue("Pwd", CString(), 1);
  pTask->strStartDir = xml.GetAttributeValue("ShareName", CString(), 1);
  return TRUE;
}

// Turns a file path into the folder to upload to: a last part that looks like a file name is
// replaced by "BOOK", so "a\b\x.dcm" gives "a/b/BOOK", while "a/b/" gives "a/b". No trailing slash
// is left, because AddBookUpload puts its own "/" after the result.
CString CBookUploader::RemoteFolder(CString strFilePath) {
  strFilePath.Replace("\\", "/");
  if (strFilePath.Right(1) != "/") {
    const int slash = strFilePath.ReverseFind('/');
    const CString last = strFilePath.Mid(slash + 1);
    // The search starts at index 1, so a last part whose only dot is its first character is still
    // taken for a folder.
    if (last.Find('.', 1) > 0) strFilePath = strFilePath.Left(slash + 1) + "BOOK";
  }
  while (strFilePath.Right(1) == "/") strFilePath.Delete(strFilePath.GetLength() - 1);
  return strFilePath;
}

int CBookUploader::AddBookUpload(CString strName, CString strPath, CString strSmall, const CString& strServerText,
                                 std::unique_ptr<stUploadTask>* ppTask) {
  if (!ppTask || strName.IsEmpty() || strPath.IsEmpty()) return 0;
  // The first call creates the task and reads the server text; later calls with the same pointer
  // only append files, and their server text is not looked at.
  if (!*ppTask) {
    *ppTask = std::make_unique<stUploadTask>();
    if (!ParseUploadServer(strServerText, ppTask->get())) return 0;
    (*ppTask)->strRemoteDir = RemoteFolder((*ppTask)->strFilePath);
  }
  stUploadTask& task = **ppTask;
  task.files.push_back({strPath, task.strRemoteDir + "/" + strName});
  if (!strSmall.IsEmpty()) task.files.push_back({strSmall, task.strRemoteDir + "/Small/" + strName});
  return 1;
}

// Queues the task and makes sure a worker exists; a null task only starts the worker. Starting and
// queueing share one lock, so the worker cannot end between the check of m_bRunning and the push.
int CBookUploader::UploadFiles(std::unique_ptr<stUploadTask> task) {
  std::lock_guard<std::mutex> lock(m_taskLock);
  if (!m_bRunning) {
    // The old thread must be joined before m_uploadThread is assigned again, or std::thread would
    // terminate the process. Joining under the lock cannot deadlock, since clearing m_bRunning is
    // the worker's last step that needs it.
    if (m_uploadThread.joinable()) m_uploadThread.join();  // a worker that already ended
    m_ftpClient.SetUploadProgressFun(&CBookUploader::OnFtpUploadProgress, this);
    m_ftpClient.SetDownloadProgressFun(&CBookUploader::OnFtpDownloadProgress, this);
    m_bStop = false;
    m_bRunning = true;
    m_uploadThread = std::thread(&CBookUploader::UploadThread, this);
  }
  if (task) m_uploadTasks.push_back(std::move(task));
  m_taskChanged.notify_all();
  return 1;
}

void CBookUploader::WaitCloseThread() {
  // The abort comes before the lock and the flag, so a transfer in progress is told to stop first.
  m_ftpClient.DoAbort();
  {
    std::lock_guard<std::mutex> lock(m_taskLock);
    // Set under the lock, so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    m_bStop = true;
    m_taskChanged.notify_all();
  }
  // The worker ends after its current attempt; it is not waited for longer than 5 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  while (IsWorkerRunning() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!IsWorkerRunning() && m_uploadThread.joinable()) m_uploadThread.join();
}

bool CBookUploader::IsWorkerRunning() const {
  std::lock_guard<std::mutex> lock(m_taskLock);
  return m_bRunning;
}

// True once the queue is empty and no task is being run, false when the time runs out first.
bool CBookUploader::WaitIdle(unsigned int nMilliseconds) {
  std::unique_lock<std::mutex> lock(m_taskLock);
  return m_taskChanged.wait_for(lock, std::chrono::milliseconds(nMilliseconds),
                                [this] { return m_uploadTasks.empty() && !m_bBusy; });
}

CString CBookUploader::GetUploadStatus() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return m_uploadStatus;
}

void CBookUploader::SetStatus(const CString& strStatus) {
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_uploadStatus = strStatus;
}

void CBookUploader::AppendStatus(const CString& strText) {
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_uploadStatus += strText;
}

void CBookUploader::UploadThread() {
  for (;;) {
    std::unique_ptr<stUploadTask> task;
    {
      std::unique_lock<std::mutex> lock(m_taskLock);
      m_taskChanged.wait(lock, [this] { return m_bStop || !m_uploadTasks.empty(); });
      if (m_bStop) break;  // the stop wins over waiting work
      task = std::move(m_uploadTasks.front());
      m_uploadTasks.pop_front();
      // Set in the same locked section as the pop; otherwise WaitIdle could see an empty queue
      // while the task taken from it has not yet run.
      m_bBusy = true;
    }
    // Runs without m_taskLock, so callers can queue more tasks or request a stop during a long
    // upload.
    RunTask(*task);
    std::lock_guard<std::mutex> lock(m_taskLock);
    m_bBusy = false;
    m_taskChanged.notify_all();
  }
  // Tasks still waiting at a stop stay in the queue, and a worker started later by UploadFiles
  // takes them up.
  std::lock_guard<std::mutex> lock(m_taskLock);
  m_bRunning = false;
  m_bBusy = false;
  m_taskChanged.notify_all();
}

void CBookUploader::RunTask(const stUploadTask& task) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(m_taskLock);
      if (m_bStop) return;
    }
    // Each attempt starts from a fresh login, so a connection left broken by the previous one is
    // not reused.
    m_ftpClient.DoLogout();
    m_ftpClient.SetHost(task.strHost, task.ushPort, task.strUser, task.strPassword, task.strStartDir);
    CString text;
    if (m_ftpClient.DoLogin(0) > 0) {
      m_ftpClient.ClearUploadFile();  // every attempt adds all the task's pairs again
      int accepted = 0;
      for (const stUploadFile& file : task.files) {
        if (m_ftpClient.AddUploadFile(file.strLocalPath, nullptr, file.strRemotePath) > 0) {
          ++accepted;
        } else {
          text.Format("%d:AddUploadFile Error(%s);", attempt, (LPCTSTR)file.strLocalPath);
          AppendStatus(text);
        }
      }
      // With no file accepted there is nothing to upload, and the loop goes on to the next
      // attempt.
      if (accepted > 0) {
        if (m_ftpClient.DoUpload()) {
          SetStatus("100%");
          return;
        }
        text.Format("%d:DoUpload Error();", attempt);
        AppendStatus(text);
      }
    } else {
      text.Format("%d:NotLogin(%s);", attempt, (LPCTSTR)m_ftpClient.GetResponseText());
      AppendStatus(text);
    }
  }
  AppendStatus(m_ftpClient.GetResponseText());
}

// A total of 0 gives 0.00% instead of a division by zero, and a negative speed means unknown and
// is left out. For example 512 of 1024 bytes at 1536 bytes per second gives "50.00%(1.50KB/s)".
CString CBookUploader::ProgressText(LONGLONG llFinished, LONGLONG llTotal, double dbBytesPerSecond) {
  double percent = llTotal == 0 ? 0.0 : (double)llFinished * 100.0 / (double)llTotal;
  if (percent > 100) percent = 100;
  CString text;
  text.Format("%.2f%%", percent);
  if (dbBytesPerSecond >= 0) {
    CString speed;
    if (dbBytesPerSecond >= 1048576) {
      speed.Format("(%.2f%s/s)", dbBytesPerSecond / 1048576, "MB");
    } else if (dbBytesPerSecond >= 1024) {
      speed.Format("(%.2f%s/s)", dbBytesPerSecond / 1024, "KB");
    } else {
      speed.Format("(%.2f%s/s)", dbBytesPerSecond, "B");
    }
    text += speed;
  }
  return text;
}

void CBookUploader::OnFtpUploadProgress(void* pClient, void* pHandler, int nEvent) {
  if (!pClient || !pHandler) return;
  auto* client = static_cast<skiff::CFerryClient*>(pClient);
  auto* self = static_cast<CBookUploader*>(pHandler);
  const LONGLONG finished = client->GetUploadFinishSize();
  double speed = -1;
  {
    std::lock_guard<std::mutex> lock(g_progressLock);
    const DWORD now = GetTickCount();
    const DWORD elapsed = now - g_lastProgressTick;
    // Byte events closer than 250 ms to the last update are dropped; other events always get
    // through. The unsigned difference stays right when the tick counter wraps to 0.
    if (nEvent == FtpEventBytes && elapsed < kProgressInterval) return;
    // Bytes since the last update, scaled to one second: 4096 bytes in 500 ms give 8192 per
    // second. Without progress or elapsed time the speed stays -1 and is not shown.
    if (finished > g_lastFinished && elapsed > 0) speed = (double)(finished - g_lastFinished) * 1000.0 / elapsed;
    g_lastProgressTick = now;
    g_lastFinished = finished;
  }
  self->SetStatus(ProgressText(finished, client->GetUploadTotleSize(), speed));
}

void CBookUploader::OnFtpDownloadProgress(void*, void*, int) {}
