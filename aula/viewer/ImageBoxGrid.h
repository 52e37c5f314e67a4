// CImageBoxGrid: the teaching viewer's grid of image boxes (CImageBox). The explorer owns one main
// grid ("ImageBoxMain", id 9000) that shows a page of rows x columns boxes, and one strip grid
// ("ImageBox") per opened examination that shows all its images and feeds the main grid it is
// linked to. A grid reads the examination's XML, creates its boxes ("ImageItem", 10000 + n),
// loads their images, lays them out and scrolls, runs viewer commands on the active box or on
// all boxes, shows the big mode window, and routes mirrored operations to the box they name.
//
// Loading: a loader thread only opens and decodes files; each result is posted to the grid,
// which hands it to its box and to the linked main grid on the UI thread. SetCancel and the
// grid's destruction cancel the loader and wait for it.
//
// Messages to the owner (else the parent): 4034 (wParam -1, lParam the grid) when a load has
// finished; 1174 passing on each notice of a box with the grid as its window. To the parent:
// 4024 (wParam the corner id) for a click on the corner button; a strip that fills an empty main
// grid sends 2026 (wParam -1) to its parent's parent.
#pragma once

#include "ImageBox.h"

#include <aula/ImageSyncState.h>

#include <base/Array.h>
#include <base/CString.h>
#include <ui/CWnd.h>
#include <xml/XML_PARSER.h>

#include <functional>
#include <memory>
#include <vector>

class CDcmImage;
class CLoaderList;
class CMsgManager;

class CImageBoxGrid : public CWnd {
 public:
  enum : UINT {
    kLoadedMessage = 4034,
    kCornerMessage = 4024,
    kMainFilledMessage = 2026,
    kNoticeMessage = CDicomWnd::kNoticeMessage,
    kLinkMessage = CDicomWnd::kLinkMessage,
  };
  enum { kFirstBoxId = 10000, kBigModeId = 9950 };

  CImageBoxGrid();
  ~CImageBoxGrid() override;

  // Where the grid writes what the control asks of it (the explorer's record); none: nothing.
  void SetRecord(CStringArray* pRecord) { m_pRecord = pRecord; }

  // ---- set-up (before or after the window exists) ----
  // Layout 0 rows of fixed-size boxes, 1 a strip (boxes sized from the height), 2 columns of
  // fixed-size boxes, 3 a page of rows x columns filling the window. Scroll mode 0 by pages, 1 by
  // boxes.
  void SetLayoutMode(int nMode) { m_nLayoutMode = nMode; }
  void SetScrollMode(int nMode) { m_nScrollMode = nMode; }
  int GetLayoutMode() const { return m_nLayoutMode; }
  // The main grid this strip feeds (none: not linked); SetLinked makes the loader feed it.
  void SetLink(CImageBoxGrid* pMain);
  void SetLinked(int bLinked) { m_bLinked = bLinked; }
  CImageBoxGrid* GetLink() const { return m_pLink; }
  void SetBoxSize(int nWidth, int nHeight) { m_nBoxWidth = nWidth, m_nBoxHeight = nHeight; }
  // The manager the boxes send their operations through and the grid's source index (-1: not
  // mirrored). Default: the process's operation relay.
  void SetMsgManager(CMsgManager* pManager) { m_pManager = pManager; }
  void SetMsgSourceID(int nSource) { m_nSourceIndex = nSource; }
  void SetMouseIcon(HICON hIcon) { m_hMouseIcon = hIcon; }
  // The loader waits until a local file exists before opening it.
  void SetWaitForDownload(int bWait) { m_bWaitForDownload = bWait; }
  // The control's loader list: the loaders are listed there and its stop flag ends them. None:
  // the grid keeps its own.
  void SetLoaderList(CLoaderList* pList) { m_pLoaders = pList; }
  // Fetches a file named by an address (with "://") into a local file, on the loader thread;
  // FALSE when it may not or could not be fetched. It gives up soon after stopping() turns true
  // (the load is being cancelled). None: such files are not loaded.
  using Fetcher = std::function<BOOL(const CString& strUrl, CString& strLocalPath,
                                     const std::function<bool()>& stopping)>;
  void SetFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }
  // The folder below which the examination's images lie ("%s\%s\%s" with study instance, name).
  void SetImageRoot(const CString& strRoot) { m_strImageRoot = strRoot; }
  // The corner button (id -1: none) and the popup menu whose first submenu shows on a right
  // click, its commands going to the parent (none by default; the menu stays the caller's).
  void SetCorner(int nId, int nSize = 10) { m_nCornerId = nId, m_nCornerSize = nSize; }
  void SetPopupMenu(HMENU hMenu) { m_hMenu = hMenu; }

  // ---- the examination ----
  // Reads the examination XML; FALSE when the study number is empty, the file does not load or
  // it has no "exam_master".
  BOOL LoadExam(const CString& strXmlPath, const CString& strStudyNo);
  // Creates the boxes of the study's image list and starts the loader (nothing when the grid
  // already has boxes).
  void LoadExamImages();
  // The same for files (names ending ".xml" are skipped).
  void LoadFileImages(const CStringArray& arrPaths);
  CString GetPatientName() const { return m_strPatientName; }
  CString GetModality() const { return m_strModality; }
  CString GetStudyInstance() const { return m_strStudyInstance; }
  const CStringArray& GetSeriesList() const { return m_arrSeries; }
  // 1 when the last load finished.
  BOOL IsLoaded() const { return m_bLoaded; }
  // 1: cancels the running load and waits for its end; 0 only clears the flag.
  void SetCancel(int bCancel);

  // ---- boxes ----
  // One box for the file: nMode below 0 loads it at once, 0 only names it for the loader, 1 the
  // same while the grid has fewer boxes than rows x columns (a full grid is only laid out
  // again, TRUE). FALSE for an empty path or a box that cannot be made or loaded.
  BOOL AddImage(const CString& strPath, int nMode);
  // FALSE outside 0..count-1; the box's file is deleted when asked.
  BOOL RemoveBox(int nIndex, BOOL bDeleteFile);
  void RemoveAll(BOOL bDeleteFile);
  int GetBoxCount() const { return int(m_boxes.size()); }
  // The box, or null outside 0..count-1.
  CImageBox* GetBox(int nIndex) const;
  CImageBox* GetBigWindow() { return &m_big[0]; }
  int GetActiveIndex() const { return m_nActive; }
  int GetFirstIndex() const { return m_nFirst; }

  // ---- the image list of a page grid (layout 3): images the strip loaded, not owned ----
  void AppendImage(CDcmImage* pImage, const CString& strPath);
  void ClearImageList();
  int GetImageCount() const { return int(m_imagePaths.size()); }
  CDcmImage* GetReferenceImage() const { return m_pRefImage; }

  // ---- layout and scrolling ----
  void SetLayout(int nRows, int nColumns, BOOL bForce);
  void GetRowsCols(int& nRows, int& nColumns) const { nRows = m_nRows, nColumns = m_nColumns; }
  // The rectangle of box nIndex in the client area; bRelative counts from the first shown box.
  CRect GetBoxRect(int nIndex, BOOL bRelative);
  void RecalcLayout(BOOL bResize);
  void UpdateScrollBar();
  // Shows the page from the first shown index (layout 3).
  void ReloadPage();

  // ---- commands ----
  // A local command (origin below 0) goes out for mirroring first; a replayed one (0) does not.
  // FALSE for an unknown command or when there is no active box.
  BOOL RunCommand(int nCommand, int nOrigin);
  void SetOpMode(int nMode);
  // On every box; returns the box count.
  int SetOverLayMode(int nMode);
  void SetOverLayShape(int nShape);
  void SetWinLevel(int nType, int nWidth, int nCentre);
  void SetShowPatientInfo(int nShow);
  void ShowBigMode(BOOL bShow);
  BOOL GetBigMode() const { return m_bBigMode; }

  // The reference image's display state, and that state applied to it (and the page reloaded);
  // FALSE without a reference image. Angles other than 0, 90, 180, 270 are not applied.
  BOOL GetImageState(ImageSyncState& state) const;
  BOOL ApplyImageState(const ImageSyncState& state);

  // Flags given to the boxes made from now on.
  int m_nSourceIndex = -1;
  int m_bApplyAll = 0;
  int m_bShowInfo = 1;
  int m_bShowMeasureInfo = 1;
  int m_bShowRPTCheck = 1;
  int m_bReportImage = 0;
  int m_bShowFilePath = 0;
  int m_bShowPatientInfo = 1;
  int m_bSendSynchronize = 0;
  int m_bInteractive = 1;  // the boxes' enable operation; also whether the grid scrolls
  CString m_strDictFile;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnContextMenu(CWnd* wnd, CPoint pt) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct LoadJob;
  static UINT LoaderMain(LPVOID param);
  void StartLoader();
  void TakeLoadResults();
  void FinishLoad();
  void StopLoader();
  bool GlobalStop() const;

  void Record(const CString& strLine);
  CWnd* NoticeTarget();
  void GiveBoxFlags(CImageBox* box);
  BOOL DoBoxCommand(CImageBox* box, int nCommand);
  void OnBoxNotice(const DicomWndNotice& notice);
  void OnBoxLink(const DicomWndLink& link);
  // The popup menu's first submenu at a screen point, unless a right drag asked for none.
  void ShowContextMenu(CPoint pt);
  // Replays an operation sent to the grid; TRUE when the code is one of the grid's.
  bool ReplayOperation(UINT code, WPARAM wParam, const CNDKMessage& message);
  void ScrollTo(UINT code, int nPos);
  // Shows the boxes from the first shown index on: the page reloaded, or the boxes moved.
  void ShowFromFirst();
  int BoxesPerPage();
  void SetSelection();
  void ForgetImage(CDcmImage* pImage);
  void DestroyBox(CImageBox* box, BOOL bDeleteFile);
  CRect CornerRect() const;
  CMsgManager* Manager() const;

  CStringArray* m_pRecord = nullptr;
  std::vector<CImageBox*> m_boxes;
  int m_nBoxesMade = 0;
  int m_nActive = -1;
  int m_nFirst = 0;
  int m_nLayoutMode = 0;
  int m_nScrollMode = 0;
  int m_nRows = 2;
  int m_nColumns = 3;
  int m_nBoxWidth = 300;
  int m_nBoxHeight = 300;
  std::vector<CDcmImage*> m_images;
  std::vector<CString> m_imagePaths;
  CDcmImage* m_pRefImage = nullptr;
  CString m_strImageRoot = "D:\\Image";
  CString m_strXmlPath, m_strPatientName, m_strStudyNo, m_strStudyInstance, m_strModality;
  lumen::XML_PARSER m_xml;
  CStringArray m_arrSeries;
  HICON m_hMouseIcon = nullptr;
  CMsgManager* m_pManager = nullptr;
  int m_bWaitForDownload = 0;
  CImageBoxGrid* m_pLink = nullptr;
  std::vector<CImageBoxGrid*> m_strips;  // the strips linked to this main grid
  int m_bLinked = 0;
  CImageBox m_big[2];
  BOOL m_bBigMode = FALSE;
  int m_nCornerId = -1;
  int m_nCornerSize = 10;
  HMENU m_hMenu = nullptr;
  BOOL m_bSuppressMenu = FALSE;
  CPoint m_ptRightClick{-1, -1};
  BOOL m_bRightDown = FALSE;
  BOOL m_bRemoteInside = FALSE;
  BOOL m_bTracking = FALSE;
  BOOL m_bLoaded = FALSE;
  BOOL m_bDestroying = FALSE;
  CLoaderList* m_pLoaders = nullptr;
  std::unique_ptr<CLoaderList> m_ownLoaders;
  std::shared_ptr<LoadJob> m_job;
  Fetcher m_fetcher;
};
