// COpticDlg: the viewer program's main window. It hosts the viewer frame over the program's
// store, takes open parameters from the command line, from WM_COPYDATA of other programs of the
// user and from the local HTTP server, opens the study list of a burned disc and keeps its
// position in the program's profile.
#pragma once

#include "ExtraFrameWnd.h"
#include "LocalHttpServer.h"
#include "MultiViewer.h"

#include <controls/CDialog.h>
#include <prism/HttpDownloader.h>
#include <prism/VqCmd.h>
#include <store/StoreManager.h>
#include <ui/CMenu.h>

#include <array>
#include <functional>
#include <memory>

class CVqMainFrame;
class COptic;
class CStoreImage;
class CStoreSeries;

#define CDS_OPTIC_SET_HOST_WND 2
#define CDS_OPTIC_MESSAGE 4
#define CDS_OPTIC_SET_SERVER 10
#define CDS_OPTIC_OPEN 20
#define CDS_OPTIC_QUEUE_OPEN 100
// WM_COPYDATA code of the host window's "a report image was saved": "<report key>,<path>".
#define CDS_HOST_REPORT_IMAGE 5
#define IDD_OPTIC_DIALOG 102
#define OPTIC_TIMER_OPEN 999
#define OPTIC_TIMER_HIDE 100
#define OPTIC_TIMER_SNAPSHOT 998

// The last block of a burned program file and the study list before it.
const int kAutoRunTrailerSize = 1308;
// The list text of a program file with a valid trailer; empty otherwise.
CString ReadDiscList(const CString& programPath);
// The folders of a disc list ("folder,count;...") that hold exactly their count of files.
void MatchingDiscFolders(const CString& list, CStringArray& out);
// "1,STANDARD\c,r;24,2" for a client area: one column per 150 pixels, rows below a 30-pixel strip.
CString PrintLayoutCommand(int clientWidth, int clientHeight);

class CStudyOpener;

class COpticDlg : public CDialog, public CVqCmd, public CPackageOwner {
 public:
  COpticDlg(CWnd* parent = nullptr);
  ~COpticDlg() override;

  int OpenParam(const char* param);
  int OpenParamBase64(CString param);
  int SetServer(const char* text);
  void BringToFront();
  void ApplyPrintLayout();
  void OpenLocalFolder(CString folder) override;

  // The study-open engine's entry: the XML of an open parameter.
  virtual int OpenStudy(CString xml);
  // Queues a study package URL for download, unpacking and opening.
  virtual void QueuePackage(CString url);
  // Fetches the text of a URL (at most 81920 bytes).
  virtual CString FetchText(CString url);

  // ---- the viewer's own host commands (OpticCommands.cpp) ----
  int OnReportImage(CVqMainFrame* frame) override;
  int DoReportImage(COptic* view) override;
  // The series to ClearCanvas (else a reconstruction study), or to the workstation Voxa with a
  // hand-over file; 1 when something was started or built.
  int Open3D(COptic* view, int toWorkstation);
  // The RadiAnt viewer with the folder of the shown image; 1 when it started.
  int OpenInRadiAnt(COptic* view);
  // The RadiAnt program from the registry's open command, or "".
  static CString FindRadiAnt();
  // Writes the 3D hand-over file of the series; "" when no slice is left.
  static CString WriteVq3DFile(CStoreImage* image, CStoreSeries* series);
  // The message boxes of these commands (10 seconds).
  virtual void ShowTimedMessage(CString text, CString caption);
  // The host functions of the viewer frame (OnHostFunction without the frame checks).
  int HostFunction(CVqMainFrame* frame, int funId, const CString& params);

  // The main screens' own states, for the tests and the window layer.
  CVqMainFrame* GetFrame() const { return m_pFrame; }
  HWND GetHostWnd() const { return m_hHostWnd; }
  const CStringArray& GetOpenQueue() const { return m_arrOpenQueue; }
  CHttpDownloader& GetDownloader() { return m_downloader; }
  CStoreManager& GetStoreManager() { return m_storeManager; }
  CVqMainFrame* GetMainFrame() { return m_pFrame; }
  HICON GetIcon() const { return m_hIcon; }

  // ---- multi-screen mode ----
  static const int kScreenMax = 5;
  // The screens of "MultiViewer.xml" in the program folder (of `path` when given).
  void LoadMultiViewer();
  void LoadMultiViewer(const CString& path);
  int GetScreenCount() const { return m_nScreenCount; }
  CExtraFrameWnd& GetScreen(int i) { return m_screens[size_t(i)]; }
  // "screen,show": shows, hides or toggles one screen (all for a negative index).
  void OnViewParam(CVqMainFrame* pFrame, CString strParam) override;
  // "screen,monitor": moves a screen to a monitor (negative: the next one) and remembers it.
  void OnScreenLayout(CVqMainFrame* pFrame, CString strParam) override;
  // "screen,file" in multi-screen mode: the screen's tool boxes from the file, remembered.
  void ImportToolBoxs(CVqMainFrame* pFrame, CString strParam) override;
  // Writes the window's picture to `path` once its first image shows (at most 30 s), then closes.
  void StartSnapshot(CString path);
  // "MultiViewer.xml" of the screens (set by LoadMultiViewer).
  CString m_strMultiViewerPath;
  // Where the program file is read for a disc trailer (the program itself by default).
  CString m_strProgramFile;
  // "VqConfig.ini" of the program folder.
  CString m_strConfigPath;

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnPaint() override;
  // The About item of the system menu and the icon; the notification icon.
  void InitShell();
  void AddTrayIcon();
  void RemoveTrayIcon();
  // The screen whose viewer frame is `frame` (by window handle); -1 when none.
  int ScreenOfFrame(CVqMainFrame* frame) const;
  // Lets go of the store in every screen before the studies go.
  void DetachScreens();
  void DestroyScreens();
  void CheckSnapshot();

  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data, LRESULT* result);
  void OnTimer(UINT_PTR id) override;
  LRESULT OnHttpApi(WPARAM record, LPARAM);
  static int OnHostFunction(CWnd* mainFrame, int funId, CString params, CWnd* host);
  static int OnHostViewerActive(CWnd* mainFrame, CWnd* grid, CWnd* view, CWnd* host);
  void OpenDiscList(const CString& list);
  CString Title() const;

  CLocalHttpServer m_httpServer;
  std::array<char, kAutoRunTrailerSize> m_trailer{};
  CVqMainFrame* m_pFrame = nullptr;
  CStoreManager m_storeManager;
  CString m_strPipeName = "GFUEZL_WQYPVPVRY_3989G";
  int m_nTrayId = 9900;
  CHttpDownloader m_downloader;
  // The viewer control's study-open engine, on this dialog's store and frame.
  std::unique_ptr<CStudyOpener> m_opener;
  CStringArray m_arrOpenQueue;
  CStringArray m_arrStudyFiles;
  std::array<CExtraFrameWnd, kScreenMax> m_screens;
  int m_nScreenCount = 0;
  // The position among all "Item" elements of the item that made each screen.
  std::array<int, kScreenMax> m_screenItems{{-1, -1, -1, -1, -1}};
  HICON m_hIcon = nullptr;
  BOOL m_bTrayIcon = FALSE;
  CString m_strSnapshot;
  int m_nSnapshotTicks = 0;
  int m_nOpening = 0;               // study opens under way (the frames pump messages meanwhile)
  BOOL m_bCloseAfterOpen = FALSE;  // a close came during one
  BOOL m_bMultiScreen = FALSE;  // the screens of "MultiViewer.xml" stand in for the frame
  HWND m_hHostWnd = nullptr;
  CString m_strAppDir;
};
