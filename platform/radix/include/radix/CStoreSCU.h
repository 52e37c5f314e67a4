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

#include <radix/ScuTask.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class DcmSCU;

class CStoreSCU : public CScuTask {
 public:
  CStoreSCU();
  ~CStoreSCU() override;

  // Non-zero: compressed files that the peer does not take in their syntax are decompressed.
  static void SetDecode(int nDecode);
  static int GetDecode();

  void AddFileNameStore(CString strPath);
  // A change made to every file sent by a task, on the copy being sent (the file stays as it
  // is): the tag as "(0x0008, 0x0052)" or "0008,0052" and its new value. FALSE (and a line in
  // the error log) when the tag text cannot be read; the change is then left out.
  BOOL AddModifyItem(CString strTag, CString strValue);

  // ---- the task form ----
  // Forgets the files, changes, counters, cancel flag and error of the last task (a task still
  // running is cancelled and waited for first).
  void Reset();
  // Start, SetStart and the flags are CScuTask's. Asks a running task to stop before its next
  // file.
  void CancelStore() { m_bCancel = true; }
  // Files tried so far by the task.
  int GetCurIndex() const { return int(m_nNext); }
  // Files not stored (unreadable, refused, or not tried because the association failed).
  int GetErrorCount() const { return m_nErrors; }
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
  // The task itself: association, every file until the end or a cancel, release.
  void RunTask() override;
  // One file of the association; TRUE when the peer stored it.
  BOOL SendFile(File& f);

  std::vector<File> m_files;
  std::vector<Change> m_changes;
  std::atomic<size_t> m_nNext{0};
  std::atomic<int> m_nErrors{0};
  std::unique_ptr<DcmSCU> m_scu;
  bool m_bConnected = false;
};
