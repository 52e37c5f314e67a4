// CAulaCtrl, the teaching control: an ActiveX control whose only child is the teaching viewer
// (the image explorer, "DicomViewer", id 9999). Local viewer operations leave it as the events
// OperationOut and OperationOutString (through the process's operation relay); operations of
// another page come in through OperationIn and OperationInString and are replayed on the viewer.
// It also fetches what the page names (the server description, texts, window-level presets),
// downloads teaching packages and starts them, and detaches the viewer into a full-screen window.
//
// Where the page may point it: only http and https addresses of the page's own origin or of the
// server SetServer named are fetched (RunURL, SetServer's address, WLValueFileName), and a new
// package is one plain folder name inside the work folder.
#pragma once

#include "../viewer/WndDicomImageExplorer.h"

#include <aula/LoaderList.h>
#include <aula/OperationRelay.h>

#include <prism/HttpDownloader.h>

#include <com/OleControl.h>

#include <base/Array.h>
#include <base/CString.h>
#include <base/Sync.h>

class CAulaCtrl : public COleControl, public CPackageOwner {
 public:
  // Window messages of the control's own child windows.
  enum : UINT {
    kOperationOutMessage = COperationRelay::kOperationOutMessage,  // 0x720
    kEducationSavedMessage = 0x72A,
    kFullScreenMessage = CWndDicomImageExplorer::kFullScreenMessage,  // 0x734
    kEducationOpenedMessage = 0x73E,
  };

  CAulaCtrl();
  ~CAulaCtrl() override;
  static CDispatchTarget* Create() { return new CAulaCtrl; }
  DECLARE_DISPATCH_MAP()

  // ---- properties ----
  BOOL GetIsOperationOutString();
  void SetIsOperationOutString(BOOL bValue);
  CString GetWLValueFileName();
  void SetWLValueFileName(LPCTSTR szValue);
  BOOL GetIsErasePatientInfo();
  void SetIsErasePatientInfo(BOOL bValue);
  BOOL GetWaitDownloadFile();
  void SetWaitDownloadFile(BOOL bValue);

  // ---- methods ----
  BOOL OperationIn(long pBuffer, short nLen);
  BOOL StartOperation(LPCTSTR szFilePath, short nType);
  void StopOperation();
  void OperationInString(LPCTSTR szData);
  BOOL NewEducation(LPCTSTR szFileName, LPCTSTR szDesc);
  BOOL UploadEducation();
  long GetVersion();
  void FullScreen();
  void UploadFile(LPCTSTR szFilePath);
  BOOL AddFile(LPCTSTR szFileName);
  void DrawVisible();
  void EraseallOverlay();
  short RunCommand(short nCmdID);
  void SetOpMode(short nOperMode);
  void SetOverLayMode(long nOverlayMode);
  void SetOverLayShape(long nShape);
  void SetWindowMode(short nRows, short nCols);
  void SetWinLevel(long nWinWidth, long nWinCenter);
  BOOL StartOpen();
  void ShowPanelLeft(BOOL bShow);
  void ShowPanelMid(BOOL bShow);
  void ShowImagebar(BOOL bShow);
  void SetShowPatientInfo(short nShow);
  long NewPatient(LPCTSTR szPatientName);
  long CloseCurrentExam();
  long CloseAllExam();
  CString RunURL(LPCTSTR szURL);
  CString GetUploadFile();
  void SetLive(long nLive);
  long DownFile(LPCTSTR szURL, long nDown);
  long SetServer(LPCTSTR szURL);

  // ---- events ----
  void FireOperationOut(long pBuffer, short nLen);
  void FireOperationOutString(LPCTSTR szData);
  void FireEducationSaved();
  void FireCallUpload();
  void FireEducationOpened();

  // ---- the shell ----
  // Creates the viewer once the control's folders are known; -1 when its window cannot be made,
  // else 0 or the result of the pending request it ran.
  int CreateViewer();
  // Fills the module path and folder and the page addresses, once.
  void InitFolders();
  // The viewer leaves the control for a maximised top-most window of its own, and comes back.
  void EnterFullScreen();
  void LeaveFullScreen();
  // An unpacked teaching package: started with its description and the type it was asked for.
  void OpenLocalFolder(CString strFolder) override;
  BOOL IsViewerCreated() const { return m_bViewerCreated; }

  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void DoPropExchange(CPropExchange* px) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Fires OperationOut (and OperationOutString) for the relay's buffer.
  void OnOperationOut(const char* pBuffer, int nLength);
  // TRUE when strUrl may be fetched for the page (its origin or the named server's).
  BOOL MayFetch(const CString& strUrl);
  // Gives the viewer this control's loader list and the origins its images may come from.
  void UpdateImageLoading();
  CImageBoxGrid* MainGrid();

  CWndDicomImageExplorer m_explorer;
  BOOL m_bIsOperationOutString = FALSE;
  COperationInput m_input;
  CHttpDownloader m_downloader;
  CString m_strModulePath;
  CString m_strModuleFolder;
  CString m_strPageUrl;
  CString m_strPageFolderUrl;
  BOOL m_bReady = FALSE;
  CString m_strUploadFolder;
  CString m_strUploadFile;
  CCriticalSection m_uploadLock;
  BOOL m_bViewerCreated = FALSE;
  CString m_strPackageInfo;
  CString m_strPendingOperationPath;
  short m_nPendingOperationType = 0;
  CString m_strPendingEducationName;
  CString m_strPendingEducationDesc;
  BOOL m_bUploadBusy = FALSE;
  BOOL m_bPendingStartOpen = FALSE;
  CString m_strWLValueFileName;
  CString m_strPageFolder;
  CString m_strHostFolder;
  CStringArray m_arrFiles;
  int m_nShowPatientInfo = 2;
  // This control's image loaders and their stop flag.
  CLoaderList m_loaders;
};

// The path of the control's library.
CString AulaModulePath();
