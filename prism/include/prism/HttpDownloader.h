// CHttpDownloader: study packages (".zip", or ".vqz" of the suite's package archive) fetched over
// HTTP or HTTPS into the work folder "%TEMP%\Aula", resumed from the bytes already on disk,
// unpacked into a folder named after the package and handed to the owner to open. URLs that
// arrive while one runs are queued and handled one after the other. Also small texts in one call.
//
// Packages are outside input: entries named with "..", absolute or drive names, and links are
// never written, nothing lands outside the package's folder, and an entry never grows beyond
// the size its header declares. A ranged request answered with the whole body (200) starts the
// partial file again instead of appending to it.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

class CHttpConnection;
class CHttpFile;
class CInternetSession;

// The modeless progress window of downloads and unpacking: caption, a 0..100 bar and a cancel
// button that only sets the cancel flag. The window itself is the UI layer's to draw; hosts and
// tests read the state.
class CDlgProgress {
 public:
  void Create(void* pParent, int nShow);
  void DestroyWindow() { m_bCreated = FALSE; }
  void SetWindowText(CString strText) { m_strCaption = strText; }
  void SetPos(int nPos) { m_nPos = nPos < 0 ? 0 : nPos > 100 ? 100 : nPos; }
  void OnCancel() { m_bCancel = 1; }

  CString m_strCaption = "正在处理...";
  int m_nPos = 0;
  int m_bCancel = 0;
  int m_nShow = 0;
  BOOL m_bCreated = FALSE;
};

// What the downloader needs of its owner (the control, or the stand-alone viewer's dialog).
class CPackageOwner {
 public:
  virtual ~CPackageOwner() = default;
  // Opens an unpacked package folder as a local study.
  virtual void OpenLocalFolder(CString strFolder) = 0;
};

class CHttpDownloader {
 public:
  CHttpDownloader();
  virtual ~CHttpDownloader();
  CHttpDownloader(const CHttpDownloader&) = delete;
  CHttpDownloader& operator=(const CHttpDownloader&) = delete;

  void AddUrl(CString strUrl);
  // At most 40960 bytes of the body, up to its first zero byte, fetched within
  // CVqNetServer::FetchTimeLimit; "" when nothing was read or the transfer broke off.
  CString GetHttpText(CString strUrl);
  void Run();
  BOOL DownloadFile(CHttpDownloader* pTarget);
  // Local names of a URL in the work folder; FALSE with the error text.
  BOOL ParseUrl(CString strUrl, CString strWorkFolder, CString& strFileName, CString& strFolder,
                CString& strLocalPath, CString& strError);
  // GET with a range from nOffset (above 0); NULL unless the answer is 200, or 206 to a range.
  CHttpFile* OpenUrl(CString strUrl, unsigned int nOffset);
  CInternetSession* GetSession();
  void Unpack(CHttpDownloader* pTarget);
  BOOL UnpackPackage(CString strPackage, CString strFolder, int nReserved);
  BOOL UnzipPackage(CString strPackage, CString strFolder, int nReserved);
  void Close();
  static void NotifyTask(CHttpDownloader* pDownloader, int nEvent);
  // Status texts (errors, "%.2f%%", "%d kb"); FALSE: not handled (errors then go to a message box).
  virtual BOOL OnNotifyText(CString strText);

  void SetWorkFolder(CString strFolder) { m_strWorkFolder = strFolder; }
  CString GetWorkFolder() const { return m_strWorkFolder; }
  CString GetResultPath() const { return m_strResultPath; }
  BOOL IsBusy() const { return m_bBusy; }
  int GetQueueCount() const { return int(m_arrQueue.GetSize()); }
  // The progress window of the running download (tests cancel through it).
  CDlgProgress* GetProgress() { return m_pProgress; }

  CString m_strBaseUrl;
  CString m_strUser;
  CString m_strPassword;
  CPackageOwner* m_pOwner = nullptr;
  int m_nUnpack = 0;  // -1000: neither unpack nor open
  int m_bShowProgress = 0;

 private:
  CString m_strWorkFolder;
  CStringArray m_arrQueue;
  int m_bBusy = 0;
  CString m_strResultPath;
  CString m_strCurrentUrl;
  CInternetSession* m_pSession = nullptr;
  CHttpConnection* m_pConnection = nullptr;
  CDlgProgress* m_pProgress = nullptr;
};
