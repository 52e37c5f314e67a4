// The DICOM store client (C-STORE over DCMTK's network module) and its log.
//
// SetInit reads the file meta information of every added file and opens one association that
// proposes, per SOP class, a context for each transfer syntax the files have (sent as they are)
// and one of the uncompressed syntaxes. A file goes as it is when the peer accepts its syntax;
// otherwise an uncompressed file is re-encoded in an accepted uncompressed syntax, and a
// compressed one is decompressed only when SetDecode is on (JPEG 2000 by the core's own decoder,
// as DCMTK has none: RGB or grey stored values, the same SOP instance).
//
// Two ways to drive it. Step by step from the caller's thread: SetInit, SendNext until GetIsEof,
// SetEnd. Or as a task: Reset, the settings, AddModifyItem and AddFileNameStore, then Start (a
// thread of its own) or SetStart (the calling thread, returning when the task has ended). While a
// task runs, another thread may poll GetIsHandling, GetHasStarted, IsCancel, GetCurIndex,
// GetErrorCount and GetLastError, and call CancelStore; everything else belongs to the thread
// that set the task up, and only once the task has ended.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DcmSCU;

struct DicomHost {
  CString strHost;
  CString strCalledAE;
  int nPort = 104;
  int nReserved = 0;
};

// A log file: lines with date, time and process id, written only while the setting is "1" and a
// file is on.
class Debug {
 public:
  Debug() = default;
  ~Debug();
  Debug(const Debug&) = delete;
  Debug& operator=(const Debug&) = delete;

  CString m_strEnable = "0";  // "1" writes lines

  // Appends to the file from now on; FALSE when it cannot be opened.
  BOOL On(CString strPath);
  void Off();
  BOOL IsOn() const { return m_pFile != nullptr && m_strEnable == "1"; }
  void Write(int nProcessId, const CString& strText);

 private:
  std::FILE* m_pFile = nullptr;
  std::mutex m_mutex;
};

class CStoreSCU {
 public:
  CStoreSCU();
  ~CStoreSCU();
  CStoreSCU(const CStoreSCU&) = delete;
  CStoreSCU& operator=(const CStoreSCU&) = delete;

  void SetRemoteHost(const DicomHost& host) { m_host = host; }
  // Non-zero: compressed files that the peer does not take in their syntax are decompressed.
  static void SetDecode(int nDecode);
  static int GetDecode();
  // The log (and the log of failures, which may be the same object) with the process id put
  // on its lines; level 0 logs nothing, 1 failures, 2 also the association, 3 every file.
  void SetDebug(Debug* pLog, Debug* pErrorLog, int nProcessId, int nLevel);
  void SetOurAeTitle(CString strAETitle) { m_strOurAE = strAETitle; }
  // Seconds for connecting and for each answer of the peer (default 30).
  void SetTimeout(int nSeconds) { m_nTimeout = nSeconds > 0 ? nSeconds : 30; }

  void AddFileNameStore(CString strPath);
  // A change made to every file sent by a task, on the copy being sent (the file stays as it
  // is): the tag as "(0x0008, 0x0052)" or "0008,0052" and its new value. FALSE (and a line in
  // the error log) when the tag text cannot be read; the change is then left out.
  BOOL AddModifyItem(CString strTag, CString strValue);

  // ---- the task form ----
  // Forgets the files, changes, counters, cancel flag and error of the last task (a task still
  // running is cancelled and waited for first).
  void Reset();
  // Runs the task on a thread of its own; FALSE when a task is running already.
  BOOL Start();
  // Runs the task on the calling thread and returns when it has ended; FALSE when a task is
  // running already.
  BOOL SetStart();
  // Asks a running task to stop before its next file.
  void CancelStore() { m_bCancel = true; }
  // TRUE while the task's association is open or being opened.
  BOOL GetIsHandling() const { return m_bHandling ? TRUE : FALSE; }
  // TRUE from Start or SetStart until the task has ended.
  BOOL GetHasStarted() const { return m_bStarted ? TRUE : FALSE; }
  BOOL IsCancel() const { return m_bCancel ? TRUE : FALSE; }
  // Files tried so far by the task.
  int GetCurIndex() const { return int(m_nNext); }
  // Files not stored (unreadable, refused, or not tried because the association failed).
  int GetErrorCount() const { return m_nErrors; }
  // The text of the last failure ("" when none); safe to call while the task runs.
  CString GetLastError() const;

  // Opens the association; FALSE (with GetErrorText) when the peer cannot be reached, refuses
  // it or accepts none of the contexts, or when no file is readable DICOM.
  BOOL SetInit();
  // TRUE when every added file has been tried.
  BOOL GetIsEof() const;
  // Sends the next file; TRUE when the peer stored it (success or warning status).
  BOOL SendNext();
  // Releases the association.
  void SetEnd();

  int GetFileCount() const;
  int GetTriedCount() const { return int(m_nNext); }
  CString GetErrorText() const { return GetLastError(); }

 private:
  struct File;
  struct Change {
    unsigned short group = 0, element = 0;
    std::string value;
  };
  void Log(int nLevel, const CString& strText);
  void Fail(const CString& strText);
  // The task itself: association, every file until the end or a cancel, release.
  void RunTask();
  // One file of the association; TRUE when the peer stored it.
  BOOL SendFile(File& f);
  // Waits for the thread of a task that has ended (or cancels and waits when bCancel).
  void JoinTask(bool bCancel);

  DicomHost m_host;
  CString m_strOurAE = "STORESCU";
  Debug* m_pLog = nullptr;
  Debug* m_pErrorLog = nullptr;
  int m_nProcessId = 0;
  int m_nLevel = 0;
  int m_nTimeout = 30;
  std::vector<File> m_files;
  std::vector<Change> m_changes;
  std::atomic<size_t> m_nNext{0};
  std::atomic<int> m_nErrors{0};
  std::atomic<bool> m_bHandling{false};
  std::atomic<bool> m_bStarted{false};
  std::atomic<bool> m_bCancel{false};
  std::unique_ptr<DcmSCU> m_scu;
  bool m_bConnected = false;
  mutable std::mutex m_errorMutex;
  CString m_strError;
  std::thread m_thread;
};
