// CFerryCtrl: the FTP upload control for web pages. It wraps one client of the control's own
// build (ferry::CFerryClient): the page names the server, logs on, queues uploads (from script or
// a multiple-choice file dialog) and runs them while the control paints a progress bar and fires
// OnUploadProgress. Everything runs on the page's thread; the progress callback pumps the
// thread's messages so that the page stays responsive and may call DoAbort.
#pragma once

#include <com/OleControl.h>

#include <FTPClient/FerryClient.h>

#include <base/CString.h>

// Identity of the control, its interfaces and its type library: fixed wherever it is registered.
extern const CLSID CLSID_FerryCtrl;
extern const IID IID_DFerry;
extern const IID IID_DFerryEvents;
extern const GUID LIBID_FerryLib;
extern const CLSID CLSID_FerryPropPage;

class CFerryCtrl : public COleControl {
 public:
  CFerryCtrl();
  ~CFerryCtrl() override;
  static CDispatchTarget* Create() { return new CFerryCtrl; }
  DECLARE_DISPATCH_MAP()

  // ---- dispatch members, in the order of their ids ----
  long GetVersion();
  void SetVersion(long value);
  long SetServer(LPCTSTR szURL);
  long DoLogin();
  long AddUploadFile(LPCTSTR szLocalFile, LPCTSTR szRemoteFile);
  long DoUpload();
  long DoLogout();
  long DoAbort();
  void SetResumeMode(long nMode);
  long DeleteFile(LPCTSTR szFile);
  long RemoveDir(LPCTSTR szDir);
  void ClearUploadTask();
  long AddUploadFile2(LPCTSTR szLocalFile, LPCTSTR szRemoteDir, LPCTSTR szRemoteFile);
  CString DoOpen(LPCTSTR strRemotoFolder);
  CString WriteXML(LPCTSTR szFileUrl, LPCTSTR szFileStream);
  long RemoveDirs(LPCTSTR szDir);
  CString ToTargetPath(LPCTSTR szPath);
  CString GetResponseText();
  void AboutBox();

  // What the progress callbacks show; for the host and the tests.
  const CString& GetStatusText() const { return m_strStatus; }
  double GetProgress() const { return m_dbProgress; }

  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void DoPropExchange(CPropExchange* px) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;

 private:
  static void FerryUploadProgressFun(void* pClient, void* pUserData, int nEvent);
  static void FerryDownloadProgressFun(void* pClient, void* pUserData, int nEvent);
  // Status text (files, finished, per cent), progress, repaint and message pump after a report.
  void ShowProgress(const char* szFormat, int nFiles, int nFinished, double dbPercent);
  // Fills the five path texts the first time one is needed.
  void FillPaths();
  CString PageUrlFromBrowser();

  ferry::CFerryClient m_client;
  CString m_strStatus;
  double m_dbProgress = 0;
  CString m_strModulePath;
  CString m_strModuleFolder;
  CString m_strPageUrl;
  CString m_strPageFolder;
  CString m_strTempFolder;
  bool m_bPathsFilled = false;
};

namespace ferryctrl {

// The target path of WriteXML: temporary path + URL, "/" turned into "\" and doubled "\" single.
CString XmlTargetPath(const CString& strTempPath, const CString& strFileUrl);
// Creates every folder of a path ("\" separators; "\\server\share\..." and drives skipped);
// a folder that exists is no failure. False at the first other failure.
bool MakeFolders(CString strPath);

}  // namespace ferryctrl
