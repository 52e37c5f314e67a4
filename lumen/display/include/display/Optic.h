// COptic: one image view, a child window of a view grid (COpticFrame). It shows the current frame
// of one study image through the imaging library with its display parameters, and draws over it
// the on-image tools, the in-view cine player, status and tip texts and its selection frame.
// Every input becomes a CParamViewOperation sent to its message window (message 0x2340); the
// grid decides what the input does.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <ui/CWnd.h>

#include <base/Process.h>

#include <display/PlayerCtrl.h>
#include <store/ReadAhead.h>

#include <set>

class CDC;
class CDicomImage;
class CImageParam;
class COverLayManager;
class COptic;
class COpticFrame;
class CStoreImage;
class CStoreSeries;

// The message a view sends its grid for every input, with a CParamViewOperation.
const UINT WM_VIEW_OPERATION = 0x2340;

// One input of a view, built on the sending view's stack and valid during the send only.
struct CParamViewOperation {
  COpticFrame* pFrame = nullptr;
  COptic* pView = nullptr;
  int nEvent = 0;
  UINT nChar = 0;
  UINT nRepCnt = 0;
  UINT nFlags = 0;
  int x = 0, y = 0;
  short zDelta = 0;
  CWnd* pDesktopWnd = nullptr;
  UINT nHitTest = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int bNoMirror = 0;
};

// Event indexes of CParamViewOperation.
enum {
  kEventKeyDown = 0,
  kEventKeyUp,
  kEventMouseMove,
  kEventLButtonDown,
  kEventLButtonUp,
  kEventLButtonDblClk,
  kEventRButtonDown,
  kEventRButtonUp,
  kEventRButtonDblClk,
  kEventMButtonDown,
  kEventMButtonUp,
  kEventMButtonDblClk,
  kEventMouseWheel,
  kEventMouseHover,
  kEventMouseLeave,
  kEventMouseActivate,
  kEventGesture,
  kEventCount
};

// A mouse slot: its last point and the points of the current drag.
struct SMouseParam {
  CPoint ptLast{0, 0};
  CArray<CPoint, CPoint> arrPoints;
};

// Operation areas of a view (CaluOpRect).
enum {
  kAreaTopLeft = 0,
  kAreaTopRight,
  kAreaBottomRight,
  kAreaBottomLeft,
  kAreaRightStrip,
  kAreaRightMiddle,
  kAreaLeftMiddle,
  kAreaBottomBand,
  kAreaMain,
  kAreaCount
};

class COptic : public CWnd {
 public:
  // A thumbnail picture is drawn by whoever provides it (the study store's picture type): the size
  // in pixels when dest is NULL, else drawn smoothed into dest; 0 when it cannot.
  typedef int (*THUMBNAIL_PAINTER)(void* thumbnail, CDC* dc, const CRect* dest, int& width, int& height);
  // NULL restores the painter of the store's thumbnails (PaintStoreThumbnail).
  static void SetThumbnailPainter(THUMBNAIL_PAINTER painter) {
    s_thumbnailPainter = painter ? painter : &PaintStoreThumbnail;
  }
  // The store's thumbnail (a CxImage of CStoreImage::GetThumbnail), drawn smoothed.
  static int PaintStoreThumbnail(void* thumbnail, CDC* dc, const CRect* dest, int& width, int& height);

  static int m_bShowDicomOverlayInfo;
  static int m_nOpShowMTAdd;

  COptic();
  ~COptic() override;

  // ---- image, series and index ----
  CStoreImage* SetStoreImage(CStoreImage* image);
  CStoreImage* GetStoreImage() const { return m_pStoreImage; }
  CStoreSeries* SetStoreSeries(CStoreSeries* series);
  CStoreSeries* GetStoreSeries() const { return m_pStoreSeries; }
  int SetShowImageIndex(int index);
  int GetShowImageIndex() const { return m_nShowImageIndex; }
  CDicomImage* GetDicomImage(int openNow);
  COverLayManager* GetOverLayManager(int create);
  static int OnImageChange(int event, void* image, CWnd* view);

  // ---- display parameters ----
  CImageParam* GetImageParam() const { return m_pImageParam; }
  CImageParam* GetImageParam(int reset);
  CImageParam* SetImageParam(CImageParam* param);
  void ResetImageParam(CRect* rect);
  void ResetImageParamToView();
  void ResetImageParamToPreView();
  void CheckShowRect();
  void ResetImageWL();
  void ResetImageSize();
  void SetIsResetWL(int on) { m_bResetWL = on; }
  void SetIsResetSize(int on) { m_bResetSize = on; }
  int GetIsResetWL() const { return m_nResetMask ? m_bResetWL : 0; }
  int GetIsResetSize() const { return m_nResetMask ? m_bResetSize : 0; }
  void SetResetMask(unsigned long mask) { m_nResetMask = mask; }
  unsigned long GetResetMask() const { return m_nResetMask; }
  CString GetImageParamXml();
  // The fit of an image of rows x columns into rect: centre and scale.
  static void FitToRect(CImageParam* param, const CRect& rect, int rows, int columns);

  // ---- view state and drawing ----
  void SetIsVqViewSelect(int on);
  void SetIsVqViewActive(int on);
  int GetIsVqViewSelect() const { return m_bSelected; }
  int GetIsVqViewActive() const { return m_bActive; }
  void SetVqViewIndex(int index) { m_nViewIndex = index; }
  int GetVqViewIndex() const { return m_nViewIndex; }
  int SetShowBigMode(int mode);
  int GetShowBigMode() const { return m_nBigMode; }
  void SetShowInMainIndex(int index);
  int GetShowInMainIndex() const { return m_nShowInMainIndex; }
  CWnd* SetWndHandleMessage(CWnd* wnd);
  CWnd* SetWndMyViewerFrame(CWnd* wnd);
  CWnd* GetWndHandleMessage() const { return m_pWndHandleMessage; }
  CWnd* GetWndMyViewerFrame() const { return m_pWndMyViewerFrame; }
  COpticFrame* GetFrame() const;
  void SetMyShowView(void* cell) { m_pMyShowView = cell; }
  void* GetMyShowView() const { return m_pMyShowView; }
  void SetMyViewSeries(void* slot) { m_pMyViewSeries = slot; }
  void* GetMyViewSeries() const { return m_pMyViewSeries; }
  void SetViewMode(int mode) { m_nViewMode = mode; }
  int GetViewMode() const { return m_nViewMode; }
  void SetWndID(BYTE id) { m_nWndID = id; }
  BYTE GetWndID() const { return m_nWndID; }
  int GetPreviewState() const { return m_nPreviewState; }
  void SetPreviewState(int state) { m_nPreviewState = state; }
  int GetDecodeHere() const { return m_bDecodeHere; }
  void SetDecodeHere(int on) { m_bDecodeHere = on; }
  void SetTimerText(CString text, int ms);
  CString GetTimerText() const { return m_strTimerText; }
  void DrawMouse(CPoint point, HICON icon, CSize size);
  CPoint GetRemotePoint() const { return m_ptRemote; }
  // Step 13 of the paint: the remote pointer's icon at its point in its own size.
  void ShowRemotePointer(CDC* dc);
  void ShowText(CString text, CDC* dc, int height, unsigned long colour, CString font, CRect* rect,
                unsigned format);
  void DrawFrame(unsigned long colour, CRect rect);
  void DrawFrame(unsigned long colour);
  void DrawFrame();
  CRect GetDisplayRect();
  // Draws the whole picture of the view into dc (the paint's off-screen picture); 0 when the
  // window should keep what it shows (an image that is still being opened).
  int PaintPicture(CDC* dc);
  int GetRetryCount() const { return m_nRetry; }
  int GetResetPending() const { return m_bResetPending; }

  static void DoEvents(unsigned long ms);
  static int IsWow64();
  static void SetUseZoomInPixelMode(int mode);
  // Tests decide what "64-bit Windows" is (-1: the real answer, 0 or 1: that answer).
  static void SetWow64ForTest(int answer) { s_nWow64 = answer; }

  // ---- input and on-image tools ----
  void SetIsMouseLBDown(int v) { m_bLBDown = v; }
  void SetIsMouseRBDown(int v) { m_bRBDown = v; }
  void SetIsMouseMBDown(int v) { m_bMBDown = v; }
  void SetIsMouseLDBDown(int v) { m_bLDBDown = v; }
  void SetIsMouseRDBDown(int v) { m_bRDBDown = v; }
  void SetIsMouseMDBDown(int v) { m_bMDBDown = v; }
  int GetIsMouseLBDown() const { return m_bLBDown; }
  int GetIsMouseRBDown() const { return m_bRBDown; }
  int GetIsMouseMBDown() const { return m_bMBDown; }
  int GetIsMouseLDBDown() const { return m_bLDBDown; }
  int GetIsMouseRDBDown() const { return m_bRDBDown; }
  int GetIsMouseMDBDown() const { return m_bMDBDown; }
  int GetActiveMouseIndex() const;
  SMouseParam* GetMouseParam(int slot);
  CPoint GetValuePickerPoint() const { return m_ptValuePicker; }
  void SetValuePickerPoint(CPoint pt) { m_ptValuePicker = pt; }
  int GetValuePickerMode() const { return m_nValuePickerMode; }
  void SetValuePickerMode(int mode) { m_nValuePickerMode = mode; }
  CPoint GetProjectPoint() const { return m_ptProject; }
  void SetProjectPoint(CPoint point, float distance) {
    m_ptProject = point;
    m_fProjectDistance = distance;
  }
  // Shows the image of this view's series nearest to the source image's point (through the
  // DICOM geometry); the distance of that image, 999999 when none could be measured.
  float SetProjectPoint(CPoint point, CDicomImage* source, CPoint& projected);
  // Shows the slice of a reconstructed series holding the volume position; point gets the
  // position in that slice.
  float SetProjectPoint(int x, int y, int z, CPoint& point);
  // Shows the image of this view's series at a slice location (linked paging); *result 1 when
  // one was shown, -1 when an image still has to be opened. The shown index at entry.
  int SetShowImageLocaltion(double location, double thickness, CString orientation, double tolerance,
                            int* stop, int* result);
  CPoint GetGlassPoint() const { return m_ptGlass; }
  void SetGlassPoint(CPoint point);
  int SetGlassSize(int size);
  int SetGlassBase(int base);
  int GetGlassSize() const { return m_nGlassSize; }
  int GetGlassBase() const { return m_nGlassBase; }
  void ShowGlass(CDC* dc, CDicomImage* image, CRect rect);
  void ShowValuePicker(CDC* dc, CDicomImage* image, CRect rect);
  void ShowProjectPoint(CDC* dc, CDicomImage* image, CRect rect);
  // The text and its top-left point of the value picker, as ShowValuePicker draws it.
  CString GetValuePickerText(CDicomImage* image, CPoint& textPos, CDC* dc, CRect rect);
  CString ToSuvValue(CDicomImage* image, int value);
  static int IsSameImageOrientation(CString a, CString b, double tolerance);
  void CaluOpRect();
  CRect GetOpRect(int area) const { return m_rcOp[area]; }
  int GetOpRectLevel() const { return m_nOpRectLevel; }
  void SetOpRectLevel(int level) { m_nOpRectLevel = level; }
  int TestImageAdjustType(CPoint point, int phase, CString& parameter);
  void ShowOpRectDemo(CDC* dc);
  static void SetShowMTAdd(int mode);
  void SetIsMouseOnClick(int on, CRect rect) {
    m_bOnClick = on;
    m_rcClick = rect;
  }
  int GetIsMouseOnClick() const { return m_bOnClick; }
  CString GetClickTip() const { return m_strClickTip; }
  // The operation kept for the related views (Part of the grid's relate step).
  void SetLastOperation(void* fun, const void* record);
  void* GetLastOperationFun() const { return m_pLastOpFun; }
  void* GetLastOperationRecord() { return m_pLastOpRecord; }
  void ClearLastOperation();

  // ---- cine ----
  static int OnPlayerCtrl(CWnd* view, int command);
  int DnPlayerCtrl(int command);
  void DoPlayNext(int playing, int first, int index);
  void DoPlayPrev(int playing, int first);
  void DoStopPlay();
  void DoSetPlayPos();
  void DoStop();
  int GetShowSeriesPlay();
  CPlayerCtrl& GetPlayer() { return m_player; }
  int GetIsRecording() const { return m_bRecording; }

  // ---- saving, structured reports and the 64-bit viewer (SaveViews.cpp) ----
  // By the path's extension: "bmp" and "jpg" a picture, "avi" a film, anything else a copy of the
  // DICOM file. image NULL: the shown one. maxWidth (1 up to the columns) scales the picture down.
  int SaveFile(CString path, int withTexts, int withOverlays, int asShown, CStoreImage* image, int maxWidth);
  // Every frame (or, in series play, every image) from the shown one on; 1 when the film was
  // written, 0 when there was nothing to film or the writer failed (its text in GetLastAviError).
  int SaveAsAvi(CString path, int withTexts, int withOverlays, int asShown, unsigned long codec);
  CString GetLastAviError() const { return m_strAviError; }
  // The shown structured report as an HTML page in a private temporary folder (removed when the
  // program ends), opened with the shell; the page's path, or "" when there is none.
  CString ShowDicomSRHtml();
  // The outside 64-bit viewer "Lunette" beside the library: one process for all views.
  static int StartStore64Process();
  static void EndStore64Process();
  static int OpenFileInViewer64(CString path);
  static void X64ShowTop();
  static HWND X64GetWnd();
  static int X64GetFrameIndex();
  static int X64SaveFile(CString path);
  void TimerOpenX64();
  int GetResultOpenFileInViewer64() const { return m_nResultOpenX64; }
  static PROCESS_INFORMATION m_procViewer64;
  static HWND m_hwndViewer64;

 protected:
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
  void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnMouseMove(UINT flags, CPoint pt) override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnRButtonDown(UINT flags, CPoint pt) override;
  void OnRButtonUp(UINT flags, CPoint pt) override;
  void OnRButtonDblClk(UINT flags, CPoint pt) override;
  void OnMButtonDown(UINT flags, CPoint pt) override;
  void OnMButtonUp(UINT flags, CPoint pt) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
  int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) override;

 private:
  LRESULT SendOperation(CParamViewOperation& op);
  LRESULT SendMouse(int event, UINT flags, CPoint pt);
  LRESULT SendKey(int event, UINT ch, UINT repeat, UINT flags);
  // A key press for the view: TRUE when the view or its grid took it.
  BOOL TakeKeyDown(UINT ch, UINT repeat, UINT flags);
  // The decoded image a reset works on, or NULL (a bad image marker leaves the trace line).
  CDicomImage* ImageToReset(const char* trace);
  void OnMouseHover();
  void OnMouseLeave();
  void OnMButtonDblClk(UINT flags, CPoint pt);
  void Watch(CStoreImage* image);
  void Forget(CStoreImage* image);
  void DrawStatusText(CDC* dc, const CRect& client, const CString& status, COLORREF colour);
  void OnTimerOpenX64();

  static THUMBNAIL_PAINTER s_thumbnailPainter;
  static int s_nWow64;

  CPoint m_ptRemote{-1, -1};
  HICON m_hRemoteIcon = nullptr;
  BYTE m_nWndID = 255;
  int m_nPreviewState = 0;
  int m_nBigMode = 0;
  void* m_pMyShowView = nullptr;
  void* m_pMyViewSeries = nullptr;
  int m_nViewIndex = -1;
  int m_bActive = 0;
  int m_bSelected = 0;
  int m_bOnClick = 0;
  CRect m_rcClick;
  CString m_strClickTip;
  CStoreImage* m_pStoreImage = nullptr;
  CStoreSeries* m_pStoreSeries = nullptr;
  CImageParam* m_pImageParam = nullptr;
  CStoreImage* m_pParkedImage = nullptr;
  int m_nViewMode = 0;
  int m_nShowImageIndex = -1;
  CReadAhead m_readAhead;  // the series' images ahead of the paging, decoded on the image pool
  CWnd* m_pWndHandleMessage = nullptr;
  CWnd* m_pWndMyViewerFrame = nullptr;
  int m_bTracking = 0;
  int m_bLBDown = 0, m_bRBDown = 0, m_bMBDown = 0;
  int m_bLDBDown = 0, m_bRDBDown = 0, m_bMDBDown = 0;
  CPoint m_ptValuePicker{-1, -1};
  CPoint m_ptProject{-1, -1};
  float m_fProjectDistance = 0;
  CPoint m_ptGlass{-1, -1};
  int m_nGlassBase = 50;
  int m_nGlassSize = 100;
  int m_bResetWL = 1, m_bResetSize = 1, m_bResetWLDone = 1, m_bResetSizeDone = 1;
  unsigned long m_nResetMask = 0xFFFFFFFFul;
  int m_nRetry = 0;
  int m_bFailed = 0;
  CString m_strTimerText;
  int m_nShowInMainIndex = -1;
  int m_nValuePickerMode = 4;
  int m_bResetPending = 0;
  int m_bDecodeHere = 0;
  int m_nResultOpenX64 = 0;
  CPlayerCtrl m_player;
  int m_bRecording = 0;
  CString m_strAviError;
  void* m_pLastOpFun = nullptr;
  void* m_pLastOpRecord = nullptr;
  CRect m_rcOp[kAreaCount];
  int m_nOpRectLevel = 0;
  SMouseParam m_mouse[11];
  // Images this view is registered with; each tells the view when it goes away.
  std::set<CStoreImage*> m_watched;
};
