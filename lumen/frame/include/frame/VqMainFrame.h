// CVqMainFrame: the window a host creates inside its own window to show studies. It holds up to
// four view grids side by side, listens to one store manager and shows each new study in the
// active grid, runs the command text of DoFuns (built-in ids 0..28, host ids from 100 through the
// host's command callback), applies the fast keys, the function list and the view settings kept
// in the files of the library's folder, and shows a background picture or a logo window while no
// study is open. Everything runs on the host's UI thread.
//
// Command text: items separated by ";", each "id" or "id,parameters" (the id read as atoi does).
// Pointers in command texts are decimal numbers that this library never dereferences: a number
// only selects an object after it was found among the live objects of its owner.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <display/OpticFrame.h>

#include <map>
#include <memory>

class CStoreManager;
class CStoreStudy;
class CStoreSeries;
class COptic;
class CVqViewSetting;
class CVqButtonInfo;
class CMTPanel;
class CViewerToolBoxBar;
class CWLSettingWnd;

// The host's command callback for ids from 100 up; its result is the command's result.
typedef int (*HostFunCallback)(CWnd* mainFrame, int funId, CString params, CWnd* host);
// Called when a view becomes active; the result is ignored.
typedef int (*HostViewerActiveCallback)(CWnd* mainFrame, CWnd* grid, CWnd* view, CWnd* host);
// A built-in command: parameters, the active grid (may be NULL), the main frame.
typedef int (*FunChangeViewParam)(CString params, CWnd* grid, CWnd* mainFrame);
// The dispatcher ExecFunsString hands each item to.
typedef int (*FunsDispatcher)(int id, CString params, CWnd* context);

// Splits a command text into its items and runs each with the dispatcher; the result of the last
// item dispatched, 0 when none was. With a button (a tool box button, may be NULL) ids 13 and 25
// get the button's number in front of their parameters.
int ExecFunsString(CString text, FunsDispatcher dispatcher, CWnd* context, CVqButtonInfo* button);
// The decimal number a command text carries for a button (0 for none).
CString ButtonNumberText(CVqButtonInfo* button);

class CVqMainFrame : public CWnd {
 public:
  // One key binding: a command text, or a command id with its parameters and a second one.
  class CVqFastKey {
   public:
    int nFunID = 0;
    CString strFunParam;
    int nFunSubID = -1;
    CString strFunSubParam;
    CString strFuns;
    CString strMemo;
    int nState = -1;  // -1 never loaded or set, 0 as loaded, 1 changed, 2 new (not in the file)
  };

  enum { kFrameMax = 4, kCommandCount = 29, kTimerReloadToolBox = 100, kTimerPictures = 200 };

  CVqMainFrame();
  ~CVqMainFrame() override;

  // Where the library's files lie (VqViewSetting.xml, VqFastKey.xml, ...): by default the folder
  // of the module "Lumen.dll", which is the program's folder for a program that links it in.
  // A folder given here takes the place of both for the frames created afterwards (empty: back
  // to the default).
  static void SetLibraryFolder(CString folder);
  // The folder given to SetLibraryFolder (empty: the default).
  static CString GetLibraryFolder() { return s_strLibraryFolder; }

  // ---- host operations, in the order a host uses them ----
  void SetViewFrameCount(int n);
  void SetFunctionHandle(HostFunCallback fn, CWnd* host);
  void SetFunctionHandle(HostViewerActiveCallback fn, CWnd* host);
  void SetVqToolBoxsFile(CString path);
  CString GetVqToolBoxsFile() const { return m_strToolBoxFile; }
  CString GetVqToolBoxsDir() const { return m_strToolBoxDir; }
  void SetBGColor(COLORREF color) { m_crBackground = color; }
  void SetBGFile(CString text);
  CStoreManager* SetStoreManager(CStoreManager* manager);
  CStoreManager* GetStoreManager() const { return m_pStoreManager; }
  int SetUserButton(CString text);
  CString GetUserButton() const;
  void SetUserButtonChange(int change);
  int GetUserButtonChange() const;
  void ReloadToolBox();
  CString GetModuleDir() const { return m_strModuleDir; }
  void SetAllowSaveSetting(int allow) { m_bAllowSaveSetting = allow; }
  int GetAllowSaveSetting() const { return m_bAllowSaveSetting; }
  COpticFrame* GetActiveViewFrame() const { return m_pActiveFrame; }
  // The tool boxes around the grids (never NULL).
  CViewerToolBoxBar* GetToolBoxBar() const { return m_pToolBoxBar.get(); }
  int DoFuns(CString text);
  static int DoFuns(CString text, CWnd* frame);

  // ---- further public operations ----
  COpticFrame* SetActiveViewFrame(COpticFrame* grid);
  COpticFrame* GetViewFrame(int i);
  int GetViewFrameCount() const { return m_nFrameCount; }
  void ShowFullScreen(int mode);
  int GetIsFullScreen() const { return m_bFullScreen; }
  void ReLayout();
  CRect GetFreeRect() const { return m_rcFree; }
  void ShowLogoWnd(int mode);
  void SetLogoWnd(CWnd* wnd) { m_pLogoWnd = wnd; }
  int LoadDicomInfoMakerMgr();
  HICON GetPrinterIconHandle() const { return m_hPrinterIcon; }
  CSize GetPrinterIconSize() const { return m_szPrinterIcon; }
  CMTPanel* GetMTPanel() const { return m_pMTPanel; }
  void SetMTPanel(CMTPanel* panel) { m_pMTPanel = panel; }
  CMTPanel* GetMTData() const { return m_pMTData; }
  void SetMTData(CMTPanel* panel);
  int ShowMTStudy(CStoreStudy* study) { return ShowNewStudy(-1, study, 0); }
  // Shows a study in grid `grid` (-1: the active grid); remember keeps the view state of the
  // study that leaves the grid for its return. 1 done, 0 without a grid.
  int ShowNewStudy(int grid, CStoreStudy* study, int remember);
  // The view status XML kept for a study that left a grid (empty when none).
  CString GetRememberedViewStatus(CStoreStudy* study) const;
  int GetBackgroundShown() const { return m_bBackgroundShown; }
  int GetPictureIndex() const { return m_nPictureIndex; }
  const CStringArray& GetPictureList() const { return m_arrPictures; }
  // "Lumen.config" in the library folder (its StoreStudy/LimitModalidy key).
  CString GetLumenConfigPath() const { return m_strModuleDir + "\\Lumen.config"; }

  static void SetOverlayAutoColor(int on);
  static void SetOverlayColor(int kind, COLORREF color);
  static void SetOverlayFontSize(int size);
  static void SetOverlayTextBKColor(CString color);
  static int GetOverlayAutoColor();
  static COLORREF GetOverlayColor(int kind);
  static int GetOverlayFontSize();
  static CString GetOverlayTextBKColor();

  // ---- command language ----
  FunChangeViewParam GetFunChangeViewParam(int id) const;
  static int DoToolBoxClick(int id, CString params, CWnd* mainFrame);

  // ---- view settings ----
  void SetViewSettingPath(CString path);
  CString GetViewSettingPath() const { return m_strViewSettingPath; }
  CString GetViewSettingText() const { return m_strViewSettingText; }
  int LoadViewSetting(int applyOnly);
  int SaveViewSetting(int collectOnly);
  int SaveActiveViewSetting();
  CVqViewSetting* GetViewSetting() const { return m_pViewSetting.get(); }
  int GetSettingChanged() const { return m_bSettingChanged; }
  void SetSettingChanged(int changed) { m_bSettingChanged = changed; }

  // ---- fast keys and function list ----
  int LoadFastKey(const char* path, int load);
  int SaveFastKey();
  CVqFastKey* GetVqFastKey(unsigned key);
  CVqFastKey* GetVqFastKey(int flag, unsigned key);
  CString GetFastKeyPath() const { return m_strFastKeyPath; }
  static int OnViewKeyDown(CParamViewOperation* op);
  int LoadFunList();
  CString GetFunListItem(int n) const;
  int GetFunListCount() const { return int(m_arrFunList.GetSize()); }
  void SetFunListPath(CString path) { m_strFunListPath = path; }

  // ---- popups and opening ----
  CStringArray* GetWLArray();
  int ShowWLSetting(CStringArray* presets);
  int ShowDicomInfo(COptic* view, int show);
  int ShowMarkInfo(COptic* view, int show);
  int ShowOpenStudy(int kind);
  // The popups once made (NULL before their first use).
  CWLSettingWnd* GetWLSettingWnd() const { return m_pWLSetting.get(); }
  CWLSettingWnd* GetDicomInfoWnd() const { return m_pDicomInfo.get(); }
  CWLSettingWnd* GetMarkInfoWnd() const { return m_pMarkInfo.get(); }
  static CString FolderBrowser(CWnd* owner, CString initialFolder, CString title);
  // Selects the initial folder (data) when the folder browser starts.
  static int BrowseCallbackProc(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

  // ---- the built-in commands (FunChangeViewParam) ----
  static int DoPrivateCmd(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeDisplayFormat(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeOperationRelateMode(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeViewMode(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeOperationTarget(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeImageChangeRelateMode(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeLocalizerDisplay(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeLocalizerMode(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeOverLayShape(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeOverLayContinueDrawing(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeMouseFunction(CString p, CWnd* grid, CWnd* frame);
  static int DoExecOperationFunction(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeSeriesOrderMode(CString p, CWnd* grid, CWnd* frame);
  static int DoShowToolBox(CString p, CWnd* grid, CWnd* frame);
  static int DoShowStudy(CString p, CWnd* grid, CWnd* frame);
  static int DoCloseStudy(CString p, CWnd* grid, CWnd* frame);
  static int DoOpenStudy(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeImageWL(CString p, CWnd* grid, CWnd* frame);
  static int DoSetBaseWLStep(CString p, CWnd* grid, CWnd* frame);
  static int DoSetBaseImageChangeStep(CString p, CWnd* grid, CWnd* frame);
  static int DoShowDicomFileInfo(CString p, CWnd* grid, CWnd* frame);
  static int DoCommomCmd(CString p, CWnd* grid, CWnd* frame);
  static int DoSetLimitMG(CString p, CWnd* grid, CWnd* frame);
  static int DoSetFullScreen(CString p, CWnd* grid, CWnd* frame);
  static int DoSetShowDicomOverlayInfo(CString p, CWnd* grid, CWnd* frame);
  static int DoChangeTab(CString p, CWnd* grid, CWnd* frame);
  static int DoSaveActiveViewSetting(CString p, CWnd* grid, CWnd* frame);
  static int DoSetDicomInfoZoomLimit(CString p, CWnd* grid, CWnd* frame);
  static int DoShowMarkInfo(CString p, CWnd* grid, CWnd* frame);

  // ---- callbacks registered with the grids and the store manager ----
  static int OnViewerActive(CWnd* mainFrame, CWnd* grid, CWnd* view, CWnd* unused);
  static int OnSetBtnStatus(CWnd* mainFrame, CWnd* grid, int commandId, int subId, CString value);
  static int OnStoreManagerChange(int event, void* manager, void* study, CWnd* mainFrame);

  // The modifier flag (Ctrl 1, Alt 2, Shift 4) of the keys held now.
  static int GetKeyModifierFlag();

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnPaint() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;

 private:
  static CVqMainFrame* FromWnd(CWnd* wnd);
  static COpticFrame* GridOf(CWnd* wnd);
  void ClearAll();
  void ClearBitmap();
  void LoadPrinterIcon();
  int OnAddStudy(CStoreStudy* study) { return ShowNewStudy(-1, study, 1); }
  void OnRemoveStudy(CStoreStudy* study);
  void OnSortImageBegin(CStoreStudy* study);
  void OnSortImageEnd(CStoreStudy* study);
  void OnMergeBegin(CStoreStudy* study, CStoreSeries* series);
  void OnMergeEnd(CStoreStudy* study, CStoreSeries* series);
  int ApplyViewSetting();
  void CollectViewSetting();
  HBITMAP CurrentPicture();
  void LoadToolBoxes();
  void HideMarkInfo();
  // A popup made on first use as the frame's child, then floated top-most; NULL when it cannot be made.
  CWLSettingWnd* MakePopup(std::unique_ptr<CWLSettingWnd>& popup, int mode, LPCTSTR title, int width,
                           int height, UINT id);

  CMTPanel* m_pMTPanel = nullptr;
  CMTPanel* m_pMTData = nullptr;
  std::unique_ptr<CViewerToolBoxBar> m_pToolBoxBar;
  std::unique_ptr<CWLSettingWnd> m_pWLSetting;
  std::unique_ptr<CWLSettingWnd> m_pDicomInfo;
  std::unique_ptr<CWLSettingWnd> m_pMarkInfo;
  FunChangeViewParam m_funs[kCommandCount] = {};
  int m_bFullScreen = 0;
  CWnd* m_pSavedParent = nullptr;
  CRect m_rcSaved{0, 0, 0, 0};
  COLORREF m_crBackground = 0;
  CString m_strBGFile;
  HBITMAP m_hPicture = nullptr;
  int m_bPictureFailed = 0;
  CStringArray m_arrPictures;
  CArray<HBITMAP, HBITMAP> m_arrPictureCache;
  int m_nPictureIndex = -1;
  CRect m_rcFree{0, 0, 0, 0};
  CWnd* m_pLogoWnd = nullptr;
  int m_bBackgroundShown = 0;
  CString m_strToolBoxFile;
  CString m_strToolBoxDir;
  COpticFrame m_frames[kFrameMax];
  int m_nFrameCount = 1;
  COpticFrame* m_pActiveFrame = nullptr;
  CStoreManager* m_pStoreManager = nullptr;
  CString m_strModuleDir;
  CString m_strViewSettingPath;
  CString m_strViewSettingText;
  std::unique_ptr<CVqViewSetting> m_pViewSetting;
  int m_bSettingChanged = 0;
  CString m_strDicomInfoMakerPath;
  CString m_strFastKeyPath;
  CVqFastKey m_fastKeys[8][256];
  CString m_strFunListPath;
  CStringArray m_arrFunList;
  int m_bFunListBusy = 0;
  int m_bAllowSaveSetting = 1;
  CString m_strUserButton;
  int m_nUserButtonChange = 0;
  HostViewerActiveCallback m_fnViewerActive = nullptr;
  CWnd* m_pViewerActiveHost = nullptr;
  HostFunCallback m_fnHostFun = nullptr;
  CWnd* m_pHostFunHost = nullptr;
  std::map<CStoreStudy*, CString> m_mapViewStatus;
  HICON m_hPrinterIcon = nullptr;
  CSize m_szPrinterIcon{0, 0};

  static CString s_strLibraryFolder;
};
