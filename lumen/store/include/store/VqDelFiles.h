// CVqDelFiles: the cache cleaner. On a worker thread of its own it walks a folder tree, deletes
// every file whose last write is older than the configured days, removes the folders left empty
// (the top one too) and logs what it did.
//
// It refuses to start on a drive or file-system root, on the system's own folders (the Windows
// and system folders, the temporary folder itself, the home folder and the top folders of the file
// system) and on anything above them: the cache is a folder of its own, such as
// "<temp>\Optic". Links are never followed nor deleted; paths longer than 260 characters are
// skipped.
#pragma once

#include <base/CString.h>
#include <base/Thread.h>

#include <atomic>
#include <cstdio>
#include <string>

class CVqDelFiles {
 public:
  CVqDelFiles() = default;
  virtual ~CVqDelFiles();
  CVqDelFiles(const CVqDelFiles&) = delete;
  CVqDelFiles& operator=(const CVqDelFiles&) = delete;

  // Section "VqDel" (DateToDel -1, LogFile "VqDel.log", LogLevel 1), written back; only for a path
  // holding "\".
  void ReadConfig(CString iniPath);
  // Starts the worker once the settings allow it; 0.
  int DoStart();
  // Asks the worker to end and waits for it, pumping the caller's messages; 0. A WM_QUIT met while
  // waiting is posted again once the worker has ended.
  int DoStop();
  static UINT ThreadProcess(LPVOID cleaner);
  // Files deleted in the folder and below.
  int DoDelDir(CString folder);
  int LogPrint(const char* format, ...);

  // True for a folder the cleaner must never empty (see above).
  static bool IsProtectedFolder(const CString& folder);

  CString m_strLogFile;
  FILE* m_fpLog = nullptr;
  int m_nLogLevel = 1;
  CString m_strDirToDel;
  int m_nDateToDel = 0;
  std::atomic<int> m_bRunning{0};
  std::atomic<int> m_bStop{0};
  CWinThread* m_pThread = nullptr;

 private:
  int DelDir(const CString& folder, const std::string& mapped, int depth);
};
