// CAlembicDicom: the object behind "Alembic.Dicom", with IDicom (dual) and ISupportErrorInfo.
// Its members fail with S_FALSE or a negative value and a text in LastError; none shows a window
// or raises an error.
//
// Files: AlembicDicom.cpp holds the pictures, the anonymised copy, the hash and the object's
// plumbing; AlembicDicomZip.cpp the zip archive and the unpacking of zip and package archives.
#pragma once

#include <alembic/IDicom.h>
#include <com/DispatchMap.h>

#include <base/CString.h>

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
  HRESULT get_DicomSCU(BSTR szXml, BSTR* pVal) override;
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
  CString m_strLastError;
};
