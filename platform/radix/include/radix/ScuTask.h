// What the DICOM network clients (CStoreSCU, CMoveSCU) share: the remote node, the log file,
// and a task run on a thread of its own (Start) or on the caller's (SetStart), with flags and
// counters that another thread may poll while the task runs and a cancel it may ask for.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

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

// The tag of a text such as "(0x0008, 0x0052)", "(0008,0052)" or "0008,0052"; false when the
// text is not of that form.
bool ParseDicomTagText(const CString& text, unsigned short& group, unsigned short& element);

class CScuTask {
 public:
  CScuTask() = default;
  // A derived client calls JoinTask(true) in its own destructor, before its members go.
  virtual ~CScuTask() = default;
  CScuTask(const CScuTask&) = delete;
  CScuTask& operator=(const CScuTask&) = delete;

  void SetRemoteHost(const DicomHost& host) { m_host = host; }
  void SetOurAeTitle(CString strAETitle) { m_strOurAE = strAETitle; }
  // The log (and the log of failures, which may be the same object) with the process id put
  // on its lines; level 0 logs nothing, 1 failures, 2 also the association, 3 every object.
  void SetDebug(Debug* pLog, Debug* pErrorLog, int nProcessId, int nLevel);
  // Seconds for connecting and for each answer of the peer (default 30).
  void SetTimeout(int nSeconds) { m_nTimeout = nSeconds > 0 ? nSeconds : 30; }

  // Runs the task on a thread of its own; FALSE when a task is running already.
  BOOL Start();
  // Runs the task on the calling thread and returns when it has ended; FALSE when a task is
  // running already.
  BOOL SetStart();
  // TRUE while the task's association is open or being opened.
  BOOL GetIsHandling() const { return m_bHandling ? TRUE : FALSE; }
  // TRUE from Start or SetStart until the task has ended.
  BOOL GetHasStarted() const { return m_bStarted ? TRUE : FALSE; }
  BOOL IsCancel() const { return m_bCancel ? TRUE : FALSE; }
  // The text of the last failure ("" when none); safe to call while the task runs.
  CString GetLastError() const;

 protected:
  // The task itself, on the task's thread.
  virtual void RunTask() = 0;
  // Waits for the thread of a task (asking it to stop first when bCancel).
  void JoinTask(bool bCancel);
  // Ends a task that runs (cancel and wait), then clears the cancel flag and the error.
  void ResetTask();
  void Log(int nLevel, const CString& strText);
  void Fail(const CString& strText);
  void ClearError();
  // The tag of a text of the caller's; false, with "<what>: tag <text> not readable, left out"
  // as the failure, when it is not one.
  bool ReadTag(const char* what, const CString& text, unsigned short& group, unsigned short& element);
  // "host:port (AE)" for the texts.
  CString Where() const;

  DicomHost m_host;
  CString m_strOurAE;
  Debug* m_pLog = nullptr;
  Debug* m_pErrorLog = nullptr;
  int m_nProcessId = 0;
  int m_nLevel = 0;
  int m_nTimeout = 30;
  std::atomic<bool> m_bHandling{false};
  std::atomic<bool> m_bStarted{false};
  std::atomic<bool> m_bCancel{false};

 private:
  void RunAndEnd();
  mutable std::mutex m_errorMutex;
  CString m_strError;
  std::thread m_thread;
};
