// CPrismCtrl, the viewer control: an ActiveX control that hosts the viewer's main frame as its
// child window "VqMainFrame" (id 9000), owns the study store the frame shows, opens studies from
// open parameters and packages (CStudyOpener, CHttpDownloader) and carries the frame's host
// functions out through the command handler CVqCmd, its second base.
#pragma once

#include "DlgPanelBar.h"

#include <prism/HttpDownloader.h>
#include <prism/StudyOpener.h>
#include <prism/VqCmd.h>

#include <store/StoreManager.h>
#include <store/VqDelFiles.h>

#include <frame/MTPanel.h>
#include <widgets/PaneSplitter.h>

#include <com/OleControl.h>

#include <base/Array.h>
#include <base/CString.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CIMUDTClient;
class CIMUDTWork;
class CUDTWork;
struct NetUserInfo;
class CVqMainFrame;
class COpticFrame;
class CPrismCtrl;

// The module object: the run log and the control that last completed its creation.
class CPrismApp {
 public:
  CPrismApp();
  // Writes "<local time> <text>\r\n" to the run log; the text is never a format.
  void WriteLog(const CString& strText);
  CString m_logPath;
  CPrismCtrl* m_preWnd = nullptr;
};
CPrismApp& PrismApp();
extern int g_udtStarted;
// The path of the control's library.
CString PrismModulePath();

class CPrismCtrl : public COleControl, public CVqCmd, public CPackageOwner {
 public:
  CPrismCtrl();
  ~CPrismCtrl() override;
  static CDispatchTarget* Create() { return new CPrismCtrl; }
  DECLARE_DISPATCH_MAP()

  // ---- dispatch methods ----
  long GetVersion();
  void SetVersion(long nValue);
  long Open(LPCTSTR szURL);
  long SetServer(LPCTSTR szURL);
  long CleanUp();
  long Close(long nIndex);
  void CloseAllExam();
  long DoFuns(LPCTSTR szFuns);
  CString GetUploadFile();
  long OpenMTPannel(LPCTSTR szParam);
  long CloseMTPanel();
  long OperationInString(LPCTSTR szData);
  long SetTurnServer(LPCTSTR szIPAddr, long nPort);
  long OpenMTPanel(LPCTSTR szParam);
  long ConnectToServer(LPCTSTR szIPAddr, long nPort);
  long Disconnect();
  long LoginToServer(LPCTSTR szUID, LPCTSTR szPWD);
  long ConnectToPeerUser(LPCTSTR szPeerUid);
  CString GetLastError();
  long ShowPanel(long nType);
  CString GetStudyDetail(long nIndex);
  long SetSaveImageResult(LPCTSTR szXml, long nSID);
  long DoPrintImage(LPCTSTR szXml, long nSID);
  void SetBaseURL(LPCTSTR szURL);
  void AboutBox();

  // ---- events ----
  void FireDoAppToolBoxClick(long nFunID, LPCTSTR szFunParam);
  void FireOperationOutString(LPCTSTR szData);
  void FireOnIMMsg(LPCTSTR szEvent, LPCTSTR szParam);
  void FireDoSaveImage(LPCTSTR szXml, long nSID);
  void FireDoPrintImage(LPCTSTR szParam, long nSID);

  // ---- the shell ----
  void InitFolders();
  int GetPageURL(CString& strUrl);
  void RecalcLayout();
  // The frame's two callbacks (the host window is the control).
  static int OnHostViewerActive(CVqMainFrame* pFrame, COpticFrame* pViewFrame, COptic* pView, CWnd* pHost);
  static int OnHostFunction(CVqMainFrame* pFrame, int nFunID, CString strParam, CWnd* pHost);
  int HostFunction(int nFunID, const CString& strParam);
  CString RunWindowCommand(CString strName, CString strRest);
  void ApplyUserButtons();
  int OnPipeData(const char* pData, int nLength) override;
  // Report book pictures of a series, an image as the view shows it, a file or (none of these)
  // the clipboard (PrismCtrlBook.cpp); 1 when a picture went into the book.
  virtual int AddToImageBook(CStoreSeries* pSeries, CStoreImage* pImage, COptic* pView, CString strFile);
  int AddToImageBook(CString strFile = CString());
  void OpenLocalFolder(CString strFolder) override;
  // A study, series or image of the store named by its decimal identity number, else NULL.
  CStoreStudy* StudyById(const CString& strId) const;
  CStoreSeries* SeriesById(const CString& strId) const;
  CStoreImage* ImageById(const CString& strId) const;
  CStoreManager& GetStoreManager() { return m_storeManager; }
  CVqMainFrame* GetViewerFrame() const { return m_viewerFrame; }
  CString GetPageBase() const { return m_pageBase; }
  CString GetTempDir() const { return m_tempDir; }
  std::vector<CString> TakePictureQueue();

  // ---- teaching panel and messaging (PrismCtrlTeaching.cpp) ----
  // The splitter's bar moved; messaging items wait for the UI thread.
  enum : UINT { kSplitterMovedMessage = 5144, kMessagingMessage = WM_APP + 0x104 };
  void SetPanelMode(int mode);
  int GetPanelMode() const { return m_panelMode; }
  static int PanelSendCallback(void* user, unsigned char* data, int length);
  int SendPanelCmd(unsigned char* data, int length);
  int RecvPanelCmd(unsigned char* data, int length);
  // Replaces the held work by a new one for a session with peerUser (the retired one is deleted
  // on the UI thread).
  CIMUDTWork* NewPeerWork(const CString& peerUser = CString());
  // Under m_peerLock: puts work in place of the held one; the work it replaced (retired), or null.
  CIMUDTWork* ReplacePeerWorkLocked(CIMUDTWork* work, const CString& peerUser);
  void DeletePeerWork();
  void FireIMMsg(LPCTSTR szEvent, LPCTSTR szParam);
  // From Conduit's threads: handed to the UI thread in the order they come.
  void QueueIMMsg(const CString& strEvent, const CString& strParam);
  void QueuePanelPacket(const char* pData, int nLength);
  // A peer asks for a session (on a Conduit thread): the new work, or null to refuse it. A
  // session that is up is replaced only by the user it is with.
  CUDTWork* OnPeerRequest(NetUserInfo& user, int workId);

  // ---- outside viewer launchers (PrismLaunchers.cpp) ----
  // Host function 113: the series in ClearCanvas, else a reconstruction study "MPR".
  int Show3D(COptic* pView, int nMode);
  // [Config] RAV3UPath, completed against the control's folder.
  CString GetRAV3UPath();
  // The RadiAnt viewer's program path, or "".
  CString FindRadiAntViewer();
  // Host function 120: the 3D workstation with every study's folder, else RadiAnt.
  int OpenOutsideViewer(COptic* pView);
  // Host function 121: "param.ini" beside Mergo, then Mergo.
  int OpenFusion(COptic* pView, COpticFrame* pViewFrame);
  CString FindMergo();
  // The number of fusion series of the study, or -1..-3.
  int WriteFusionParam(CString strProgram, CStoreStudy* pStudy, CStoreImage* pImage);
  virtual BOOL IsShiftHeld();
  // The view's image when its study may go to an outside program (all downloaded, or Shift held),
  // else null after telling the view why.
  CStoreImage* ImageReadyToHandOver(COptic* pView);

  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void DoPropExchange(CPropExchange* px) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  class COpener;
  void Log(const CString& strText) { PrismApp().WriteLog(strText); }
  CStoreStudy* ActiveStudy() const;
  // The hosted frame (PrismCtrlFrame.cpp).
  BOOL FrameCreate();
  void FrameDelete();
  void FrameDoFuns(const CString& strCommand);
  BOOL FrameKeyDown(MSG* msg);
  void FramePlace(const CRect& bounds);
  COpticFrame* FrameActiveViewFrame() const;
  BOOL FrameQueueViewStatus(const CString& strStatus, const CString& strOverlay);
  // The teaching panel and messaging (PrismCtrlTeaching.cpp).
  CRect PanelArea();
  void DrainMessaging();
  void ReleaseMessaging();
  void DeleteRetiredWorks();

  CHttpDownloader m_downloader;
  CVqDelFiles m_VqDelFiles;
  int m_cleanedUp = 0;
  int m_panelMode = 0;
  CDlgPanelBar m_panelBar;
  CPaneSplitter m_splitter;
  CMTPanel m_panel;
  std::unique_ptr<unsigned char[]> m_panelInBuf;
  CIMUDTClient* m_imClient = nullptr;
  CIMUDTWork* m_peerWork = nullptr;
  CString m_peerUserId;  // the user m_peerWork's session is with
  int m_localUdtPort = 0;
  CString m_userId, m_serverIP;
  int m_serverPort = 0;
  std::vector<char> m_peerSendBuf;
  // Guards m_peerWork, m_peerUserId, m_userId (written on the UI thread, read by peer requests), the works
  // replaced off the UI thread and the two flags below.
  std::mutex m_peerLock;
  std::vector<CIMUDTWork*> m_retiredWorks;
  bool m_peerSetup = false;  // ConnectToPeerUser is setting a session up
  bool m_imClosing = false;  // the client is going: no new sessions
  struct IMItem {
    bool panel = false;
    CString event, param;
    std::vector<unsigned char> bytes;
  };
  std::mutex m_imLock;
  std::deque<IMItem> m_imQueue;
  DWORD m_lastClipTick = 0;
  CVqMainFrame* m_viewerFrame = nullptr;
  CStoreManager m_storeManager;
  CString m_modulePath, m_pageURL, m_pageBase, m_tempDir, m_lastError;
  int m_created = 0;
  std::mutex m_pictureLock;
  std::vector<CString> m_pictureQueue;
  std::unique_ptr<COpener> m_opener;
};
