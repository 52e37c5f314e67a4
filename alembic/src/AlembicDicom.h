// CAlembicDicom: the object behind "Alembic.Dicom", with IDicom (dual) and ISupportErrorInfo.
// Its members fail with S_FALSE or a negative value and a text in LastError; none shows a window
// or raises an error.
//
// Files: AlembicDicom.cpp holds the pictures, the anonymised copy, the hash and the object's
// plumbing; AlembicDicomZip.cpp the zip archive and the unpacking of zip and package archives;
// AlembicTasks.cpp the DICOM store and move tasks.
//
// Not safe for scripting, on purpose: a task sends any file the caller names to any node, so
// the class is registered without the safe-for-scripting categories and has no IObjectSafety,
// and a page of the browser layer cannot create it.
#pragma once

#include <alembic/IDicom.h>
#include <com/DispatchMap.h>

#include <base/CString.h>
#include <radix/CMoveSCU.h>
#include <radix/CStoreSCU.h>

#include <memory>

namespace lumen {
class XML_PARSER;
}

class CAlembicDicom : public CDualDispatchTarget<IDicom>, public ISupportErrorInfo {
 public:
  static CDispatchTarget* Create() { return new CAlembicDicom; }
  CAlembicDicom();
  ~CAlembicDicom() override;
  DECLARE_DISPATCH_MAP()
  COM_FORWARD_IUNKNOWN(CDispatchTarget)

  // ---- IDicom ----
  HRESULT ToJPG(BSTR szSource, BSTR szTarget, LONG nWidth) override;
  HRESULT ZipFile(BSTR szSource, BSTR szTarget) override;
  HRESULT UnZipFile(BSTR szZipFile, BSTR szSaveDir) override;
  HRESULT get_ToJpeg(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, LONG* pVal) override;
  HRESULT get_DoUnZip(BSTR szZipFile, BSTR szSaveDir, LONG* pVal) override;
  HRESULT get_MakePrivate(BSTR szPathIn, BSTR szPathOut, LONG* pVal) override;
  HRESULT get_LastError(BSTR* pVal) override;
  HRESULT get_ToJPG2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2, LONG nWidth2,
                     LONG nInfo2, LONG* pVal) override;
  HRESULT get_ToJpeg2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2, LONG nWidth2,
                      LONG nInfo2, LONG* pVal) override;
  HRESULT get_FileMD5(BSTR szFile, BSTR* pVal) override;
  // One task element ("Store", "Move" or "Cancel"); the answer is the status element or one of
  // the texts "Load Xml Error:...", "Xml can't find DicomSCU Node", "Xml can't find Cmd
  // Attribute", "Not support Cmd ...", "StoreSCU is running!", "MoveSCU is running!", "Not file
  // in Dir ...", "NoTask", "Cancel Timeout!", "... is Cancel:<status>". A cancel's WaitTime is
  // in milliseconds (0: no wait; negative: 3,600,000, one hour, which blocks the caller that
  // long at most). S_OK always.
  HRESULT get_DicomSCU(BSTR szXml, BSTR* pVal) override;
  // The status element of the last store or move task, its values escaped; "NoTask" before any.
  HRESULT get_DicomSCUStatus(BSTR* pVal) override;

  // ---- ISupportErrorInfo: S_OK for IDicom, S_FALSE for any other ----
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 protected:
  void* GetInterface(REFIID iid) override;
  CString GetDispatchSource() const override { return ALEMBIC_PROGID; }

 private:
  // ToJpeg2 on the system's texts: 0 or its negative code.
  long SaveJpegs(const CString& strDicom, const CString& strJpeg, long nWidth, long nInfo,
                 const CString& strJpeg2, long nWidth2, long nInfo2);
  // DoUnZip on the system's texts: entries unpacked, or a negative code.
  long UnZip(CString strZipFile, CString strSaveDir);
  // The package archive through Codex ("vqz" and "zip"); bUnpacked is set when Codex found
  // entries, which ends the unpacking.
  long UnpackWithCodex(const CString& strZipFile, const CString& strFolder, bool& bUnpacked);
  // The built-in unzipper: entries written, or -100, -101, -102.
  long UnzipBuiltIn(const CString& strZipFile, const CString& strFolder);

 public:
  // What a task element gives to every command (AlembicTasks.cpp).
  struct TaskRequest;

 private:
  // The answer to one task element.
  CString RunTaskRequest(const CString& strXml);
  TaskRequest ReadTaskRequest(lumen::XML_PARSER& xml);
  CString StoreRequest(lumen::XML_PARSER& xml);
  CString MoveRequest(lumen::XML_PARSER& xml);
  CString CancelRequest(lumen::XML_PARSER& xml);
  // The logs the request names, opened inside the log folder; NULL for a log not named (or
  // refused).
  void OpenTaskLogs(const TaskRequest& r, Debug*& pLog, Debug*& pErrLog);
  bool StoreBusy() const;
  bool MoveBusy() const;
  // "StoreSCU is running!" or "MoveSCU is running!" while a task runs; else "".
  CString BusyAnswer() const;
  // The status element of the last store or move request, or "NoTask".
  CString TaskStatus() const;
  // Its start: "<DicomSCU" with the task id, command, running and cancel flags of the client.
  CString StatusHead(const CScuTask& scu) const;

  CString m_strLastError;
  // The logs outlive the clients that write to them.
  std::unique_ptr<Debug> m_pLog;
  std::unique_ptr<Debug> m_pErrLog;
  std::unique_ptr<CStoreSCU> m_pStoreSCU;
  std::unique_ptr<CMoveSCU> m_pMoveSCU;
  CString m_strTaskID;
  CString m_strCmd;
};
