// Report book pictures copied to the study's file server: the server text turned into an upload
// task, the pictures and their small copies queued as pairs of local and remote paths, and one
// worker thread that logs on with the FTP client and uploads, with up to five attempts per task
// and its status in a text (attempt errors, the per cent and speed of the running upload).
#pragma once

#include <FTPClient/FerryClient.h>

#include <base/CString.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct stUploadFile {
  CString strLocalPath;
  CString strRemotePath;
};

struct stUploadTask {
  CString strHost;
  unsigned short ushPort = 21;
  CString strUser;
  CString strPassword;
  CString strStartDir;
  CString strFilePath;
  CString strRemoteDir;
  std::vector<stUploadFile> files;
};

class CBookUploader {
 public:
  // Decodes a server text that is not XML (Base64 and the XOR key); false when it cannot.
  // The command handler decodes with CCodexLoader::XDecrypt and its key.
  typedef std::function<bool(const CString& strEncoded, CString& strDecoded)> Decoder;

  explicit CBookUploader(Decoder decoder = Decoder());
  ~CBookUploader();  // stops the worker (WaitCloseThread)
  CBookUploader(const CBookUploader&) = delete;
  CBookUploader& operator=(const CBookUploader&) = delete;

  // Host, port (0 or absent: 21), user, password, start folder and file path of a server text
  // (XML when it begins with "<", else encoded; anything after the last ">" is cut off).
  BOOL ParseUploadServer(CString strText, stUploadTask* pTask) const;
  // The pictures' folder of a target path: "\" to "/", a last component with a "." after its
  // first character becomes "BOOK", trailing "/" removed.
  static CString RemoteFolder(CString strFilePath);
  // Adds a picture (and its small copy when strSmall is not empty) to *ppTask, making the task
  // from strServerText when *ppTask is NULL. 1 added, 0 not (a new task stays in *ppTask).
  // strServerText is the study's file server text.
  int AddBookUpload(CString strName, CString strPath, CString strSmall, const CString& strServerText,
                    std::unique_ptr<stUploadTask>* ppTask);
  // Queues a task for the worker, starting it when none runs; always 1.
  int UploadFiles(std::unique_ptr<stUploadTask> task);
  // Aborts a running transfer, signals stop and waits (at most 5000 ms) for the worker to end.
  void WaitCloseThread();

  CString GetUploadStatus() const;
  bool IsWorkerRunning() const;
  // Waits until every queued task was handled (for callers that must know; tests).
  bool WaitIdle(unsigned int nMilliseconds);

  // The progress text for a per cent base and bytes per second (negative: no speed).
  static CString ProgressText(LONGLONG llFinished, LONGLONG llTotal, double dbBytesPerSecond);

 private:
  static void OnFtpUploadProgress(void* pClient, void* pHandler, int nEvent);
  static void OnFtpDownloadProgress(void* pClient, void* pHandler, int nEvent);
  void UploadThread();
  void RunTask(const stUploadTask& task);
  void SetStatus(const CString& strStatus);
  void AppendStatus(const CString& strText);

  Decoder m_decoder;
  skiff::CFerryClient m_ftpClient;
  mutable std::mutex m_taskLock;
  std::condition_variable m_taskChanged;
  std::deque<std::unique_ptr<stUploadTask>> m_uploadTasks;
  bool m_bStop = false;
  bool m_bBusy = false;
  bool m_bRunning = false;
  std::thread m_uploadThread;
  mutable std::mutex m_statusLock;  // the status is read by the UI thread while the worker writes
  CString m_uploadStatus;
};
