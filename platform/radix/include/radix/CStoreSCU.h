// The DICOM store client (C-STORE over DCMTK's network module) and its log.
//
// SetInit reads the file meta information of every added file and opens one association that
// proposes, per SOP class, a context for each transfer syntax the files have (sent as they are)
// and one of the uncompressed syntaxes. A file goes as it is when the peer accepts its syntax;
// otherwise an uncompressed file is re-encoded in an accepted uncompressed syntax, and a
// compressed one is decompressed only when SetDecode is on (JPEG 2000 by the core's own decoder,
// as DCMTK has none: RGB or grey stored values, the same SOP instance).
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <cstdio>
#include <memory>
#include <mutex>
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
  CString GetErrorText() const { return m_strError; }

 private:
  struct File;
  void Log(int nLevel, const CString& strText);
  void Fail(const CString& strText);

  DicomHost m_host;
  CString m_strOurAE = "STORESCU";
  Debug* m_pLog = nullptr;
  Debug* m_pErrorLog = nullptr;
  int m_nProcessId = 0;
  int m_nLevel = 0;
  int m_nTimeout = 30;
  std::vector<File> m_files;
  size_t m_nNext = 0;
  std::unique_ptr<DcmSCU> m_scu;
  bool m_bConnected = false;
  CString m_strError;
};
