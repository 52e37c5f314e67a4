// COpticFrame: the grid of image views showing one study. It lays its views out in cells from a
// display format text, pages through the study's images (image mode) or series (series mode),
// dispatches every view input (message 0x2340) to image operations that may be repeated on
// related views, and saves and restores its state as XML.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <radix/CImageParam.h>
#include <ui/CWnd.h>

#include <display/HistogramWnd.h>
#include <display/Optic.h>
#include <display/ViewGesture.h>
#include <ui/CMenu.h>

#include <vector>

class CStoreStudy;
class CStoreSeries;
class CStoreImage;
class COpticFrame;
class COverLay;
struct CParamImageOperation;

enum VqViewMode { VqViewModeImage = 0, VqViewModeSeries = 1 };
enum VqUseMode { VqUseModeNormal = 0, VqUseModePreview = 1 };
enum VqOperationTarget { VqOpTargetCell = 0, VqOpTargetSlot = 1, VqOpTargetImage = 2, VqOpTargetSeries = 3 };

// The image operation numbers of the grid's operation table.
enum ImageAdjustType {
  IAT_None = 0,
  IAT_OpArea = 1,
  IAT_Zoom = 2,
  IAT_Move = 3,
  IAT_WLAdjust = 4,
  IAT_Change = 5,
  IAT_Overlay = 6,
  IAT_Flip = 20,
  IAT_Reverse = 21,
  IAT_RotateLeft = 22,
  IAT_RotateRight = 23,
  IAT_Inverse = 24,
  IAT_ShowDicomInfo = 25,
  IAT_ShowOverlay = 26,
  IAT_ShowRuler = 27,
  IAT_ShowLocalizer = 28,
  IAT_Interpolate = 29,
  IAT_ResetSize = 30,
  IAT_OriginSize = 31,
  IAT_ResetWL = 32,
  IAT_ClearOverlay = 33,
  IAT_BigMode = 34,
  IAT_ShowMeasureInfo = 35,
  IAT_Count = 50
};

// One image operation, made for each call and copied into the view for the relate step.
struct CParamImageOperation {
  CParamViewOperation* pSource = nullptr;
  COpticFrame* pFrame = nullptr;
  COptic* pView = nullptr;
  int nType = 0;
  int nWindowMode = 0;
  CString strParam;
  int nPhase = 0;
  int dx = 0, dy = 0;
  int nStep = 0;
  int nTargetIndex = -1;
  int nCenter = 0, nWidth = 0;
  int nSecondCenter = 0, nSecondWidth = 0;
  int nPanX = 0, nPanY = 0;
  float fScale = 0, fSecondScale = 0;
  int bResetSize = 0, bOriginSize = 0, bResetWL = 0, bClearOverlay = 0, bFlip = 0, bReverse = 0,
      bRotateLeft = 0, bRotateRight = 0, bInverse = 0, bShowDicomInfo = 0, bShowOverlay = 0, bShowRuler = 0,
      bShowLocalizer = 0, bInterpolate = 0, bBigMode = 0;
};

typedef int (*VIEW_HANDLER)(CParamViewOperation* op);
typedef int (*IMAGE_OPERATION)(CParamImageOperation* op);

class COpticFrame : public CWnd {
 public:
  class CViewRect {
   public:
    CRect rect;
    int nRow = -1;
    int nCol = -1;
  };
  class CShowView {
   public:
    CShowView() { param.m_bInitialized = FALSE; }
    CImageParam param;
    CRect rect;
    int nRow = -1;
    int nCol = -1;
    COptic* pView = nullptr;
    int nIndex = -1;
  };
  class CViewSeries {
   public:
    CImageParam param;
    int nStartImage = 0;
    int nSeriesPos = -1;
    int nOrder = -1;
    CStoreSeries* pSeries = nullptr;
    CStoreSeries* pReplace = nullptr;
    CStoreSeries* GetSeries() const { return pReplace ? pReplace : pSeries; }
  };

  typedef int (*ACTIVE_FUN)(CWnd* user, CWnd* frame, CWnd* view, CWnd* extra);
  typedef int (*KEY_FUN)(CParamViewOperation* op);
  typedef int (*BTN_STATUS_FUN)(CWnd* user, CWnd* frame, int command, int sub, CString value);
  // Command text run through the main frame (its DoFuns); installed by the frame side.
  typedef int (*DO_FUNS)(CString commands, CWnd* user);
  static void SetDoFunsHandler(DO_FUNS fun) { s_doFuns = fun; }
  // Whether the main frame drives a teaching panel (comparison requests are ignored then);
  // installed by the frame side.
  typedef int (*HAS_PANEL)(CWnd* user);
  static void SetTeachingPanelProbe(HAS_PANEL fun) { s_hasPanel = fun; }
  // The teaching panel as the grids reach it through their main frame (the `mainFrame` of each
  // call); installed by the frame side. A grid of a panel's own frame reports its local
  // operations, so that the panel sends them to its peer; a grid of a frame that a panel mirrors
  // hands it images.
  class CTeachingLink {
   public:
    virtual ~CTeachingLink() = default;
    // The main frame is a teaching panel's own frame.
    virtual bool IsPanelFrame(CWnd* mainFrame) = 0;
    // A teaching panel mirrors the main frame.
    virtual bool IsMirrored(CWnd* mainFrame) = 0;
    // The view's image goes to the panel that mirrors the main frame.
    virtual int AddImage(CWnd* mainFrame, COptic* view) = 0;
    // Local operations of a panel frame's views.
    virtual void ImageOperation(CWnd* mainFrame, COptic* view, int type) = 0;
    virtual void Pointer(CWnd* mainFrame, COptic* view, CPoint point) = 0;
    virtual void ValuePicker(CWnd* mainFrame, COptic* view, CPoint point) = 0;
    virtual void Overlay(CWnd* mainFrame, COptic* view, COverLay* overlay) = 0;
    virtual void ImagePosition(CWnd* mainFrame, COpticFrame* grid) = 0;
  };
  static void SetTeachingLink(CTeachingLink* link) { s_teaching = link; }
  static CTeachingLink* GetTeachingLink() { return s_teaching; }
  // The link while this grid's main frame is a teaching panel's own frame, else NULL.
  CTeachingLink* PanelLink() const {
    return s_teaching && m_pUserWnd && s_teaching->IsPanelFrame(m_pUserWnd) ? s_teaching : nullptr;
  }
  // The folder of the viewer library's files (the main frame's module folder): "ImageMark.txt".
  static void SetModuleDir(CString folder) { s_strModuleDir = folder; }
  static CString GetModuleDir() { return s_strModuleDir; }

  COpticFrame();
  ~COpticFrame() override;

  void SetViewerActiveFun(ACTIVE_FUN fun, CWnd* user) {
    m_fnActive = fun;
    m_pUserWnd = user;
  }
  void SetViewerKeyDown(KEY_FUN fun, CWnd* user) {
    m_fnKey = fun;
    m_pUserWnd = user;
  }
  void SetBtnStatusFun(BTN_STATUS_FUN fun, CWnd* user) {
    m_fnBtnStatus = fun;
    m_pUserWnd = user;
  }
  CWnd* GetMainFrame() const { return m_pUserWnd; }

  // ---- layout and paging ----
  static int CalculateViewerRect(CRect area, CString format, CArray<CViewRect, CViewRect&>& cells);
  int SetDisplayFormat(CString format);
  CString GetDisplayFormat() const { return m_strDisplayFormat; }
  int GetDisplayViewCount() const { return m_nDisplayCount; }
  int GetShowViewerCount() const { return int(m_cells.size()); }
  void ResetLayout();
  void SetScrollDisplayPos(int position);
  int GetScrollDisplayPos() const { return m_nScrollPos; }
  CRect GetDisplayRect();
  CRect GetScrollHalf(int which) const { return m_rcScrollHalf[which]; }
  int DoScollDisplay(int step);
  CStoreStudy* SetStoreStudy(CStoreStudy* study);
  CStoreStudy* GetStoreStudy() const { return m_pStoreStudy; }
  CStoreStudy* GetStoreStudySorting() const { return m_pStudySorting; }
  void* GetStoreManager() const;
  int SetShowImageIndex(int start, int reset, int resetParams, int force);
  int GetShowImageIndex() const { return m_nImageStart; }
  int SetShowSeriesIndex(int start, int reset, int resetParams, int keepReplacement);
  int GetShowSeriesIndex() const { return m_nSeriesStart; }
  void OnModeChanged(int keep);
  void CloseViewer();
  void OnSortImageBegin();
  void OnSortImageEnd();
  void SetBigView(COptic* view);
  int GetBigViewIndex() const { return m_nBigViewIndex; }
  void SetUseMode(VqUseMode mode);
  VqUseMode GetUseMode() const { return m_nUseMode; }
  void SetViewMode(VqViewMode mode);
  // The view mode by its number as settings, commands and view states give it: 0 or 1 is
  // taken, any other number is ignored.
  void SetViewModeNumber(int number);
  VqViewMode GetViewMode() const { return m_nViewMode; }
  COptic* GetActiveOptic() const { return m_pActiveView; }
  int DoSetViewActive(COptic* view);
  int DoSetViewActive(CStoreImage* image);
  COptic* GetShowViewerByIndex(int index) const;
  int GetShowViewerByStoreImage(CStoreImage* image, COptic*& view) const;
  COptic* GetShowViewerBySeries(CStoreSeries* series) const;
  CImageParam* GetOpImageParam(CStoreImage* image, COptic* view);
  CShowView* GetShowView(int index) const {
    return index >= 0 && index < int(m_cells.size()) ? m_cells[size_t(index)] : nullptr;
  }
  int GetViewSeriesCount() const { return int(m_slots.size()); }
  CViewSeries* GetViewSeries(int index) const {
    return index >= 0 && index < int(m_slots.size()) ? m_slots[size_t(index)] : nullptr;
  }
  CViewSeries* NewViewSeries();
  void RemoveAllViewSeries(int free);
  CViewSeries* GetViewSerisByStoreSeries(CStoreSeries* series) const;
  void RemoveAllShowView();
  void RemoveAllOptic();
  int DoShowItemClick(COptic* view, CString commands);
  int IsShowRptImage() const;
  int GetIsImageSelectMode() const { return m_bImageSelectMode; }
  void SetIsImageSelectMode(int on) {
    m_bImageSelectMode = on;
    if (!on) m_nSelectAnchor = -1;
  }
  int GetIsSeriesOrderMode() const { return m_bOrderMode; }
  const std::vector<COptic*>& GetViewPool() const { return m_views; }

  // ---- settings that report button status ----
  void FireBtnStatusChange(int command, int sub, CString value);
  int SetOpRelateMode(int mode);
  int GetOpRelateMode() const { return m_nOpRelateMode; }
  int SetOpTaeget(int target);
  int GetOpTarget() const { return m_nOpTarget; }
  void SetImageChangeRelateMode(int mode);
  int GetImageChangeRelateMode() const { return m_nImageChangeRelateMode; }
  void SetLocalizerMode(int mode);
  int GetLocalizerMode() const { return m_nLocalizerMode; }
  void SetIsNeedLocalizer(int on) { m_bNeedLocalizer = on; }
  int GetIsNeedLocalizer() const { return m_bNeedLocalizer; }
  void SetOverLayShape(int shape);
  int GetOverLayShape() const { return m_nOverlayShape; }
  void SetOverLayMode(int mode) { m_nOverlayMode = mode; }
  int GetOverLayMode() const { return m_nOverlayMode; }
  void SetOverLayContinueDrawing(int on);
  int GetOverLayContinueDrawing() const { return m_bContinueDrawing; }
  int SetMouseFunction(int slot, int type);
  int GetMouseFunction(int slot) const;
  int SetMouseLeft(int type);
  int GetMouseLeft() const { return m_nOverlayIdle; }
  IMAGE_OPERATION GetFunImageOperation(int type) const;
  int SetBaseWLStep(int step);
  int GetBaseWLStep() const { return m_nWLStep; }
  CString SetBaseImageChangeStep(CString text);
  CString GetBaseImageChangeStep() const { return m_strImageChangeStep; }
  int SetLimitMG(int n);
  int GetLimitMG() const { return m_nLimitMG; }
  CString SetTouchOperationMode(int n);
  int GetTouchOperationMode() const { return m_nTouchMode; }
  CViewGesture& GetGesture() { return m_gesture; }

  // ---- dispatch ----
  LRESULT OnViewOperationMessage(WPARAM wParam, LPARAM lParam);
  static int DoViewOperationFun(CParamViewOperation* op, int phase);
  static int DoViewOperationFun(CParamViewOperation* op, int type, CString parameter);
  static int DoViewOperationRelate(CParamViewOperation* op);
  static int GetRelateViewArray(COpticFrame* frame, COptic* view, CArray<COptic*, COptic*>& related,
                                CArray<COptic*, COptic*>& others, int kind);
  int DoExecOperationFunction(int type, CString parameter, int noMirror);

  static int OnViewKeyDown(CParamViewOperation* op);
  // A key pressed while the grid (or the frame around it) has the focus, for its active view.
  static int ViewKeyDown(COpticFrame* grid, COptic* view, UINT ch, UINT repeat, UINT flags);
  static int OnViewKeyUp(CParamViewOperation* op);
  static int OnViewMouseMove(CParamViewOperation* op);
  static int OnViewLButtonDown(CParamViewOperation* op);
  static int OnViewLButtonUp(CParamViewOperation* op);
  static int OnViewLButtonDblClk(CParamViewOperation* op);
  static int OnViewRButtonDown(CParamViewOperation* op);
  static int OnViewRButtonUp(CParamViewOperation* op);
  static int OnViewRButtonDblClk(CParamViewOperation* op);
  static int OnViewMButtonDown(CParamViewOperation* op);
  static int OnViewMButtonUp(CParamViewOperation* op);
  static int OnViewMButtonDblClk(CParamViewOperation* op);
  static int OnViewMouseWheel(CParamViewOperation* op);
  static int OnViewMouseHover(CParamViewOperation* op);
  static int OnViewMouseLeave(CParamViewOperation* op);
  static int OnViewMouseActivate(CParamViewOperation* op);
  static int OnViewScreenTouch(CParamViewOperation* op);
  static int OnPreviewLButtonDown(CParamViewOperation* op);
  static int OnPreviewLButtonUp(CParamViewOperation* op);
  static int OnPreviewLButtonDblClk(CParamViewOperation* op);
  static int OnPreViewRButtonDown(CParamViewOperation* op);
  static int OnPreviewRButtonDblClk(CParamViewOperation* op);
  VIEW_HANDLER GetViewHandler(int useMode, int event) const {
    return event >= 0 && event < kEventCount ? (useMode == 1 ? m_previewTable : m_viewTable)[event] : nullptr;
  }

  // ---- image operations ----
  static int OpImageWLAdjust(CParamImageOperation* op);
  static int OpImageZoom(CParamImageOperation* op);
  static int OpImageMove(CParamImageOperation* op);
  static int OpImageChange(CParamImageOperation* op);
  static int OpImageFlip(CParamImageOperation* op);
  static int OpImageReverse(CParamImageOperation* op);
  static int OpImageRotateLeft(CParamImageOperation* op);
  static int OpImageRotateRight(CParamImageOperation* op);
  static int OpImageInverse(CParamImageOperation* op);
  static int OpImageShowDicomInfo(CParamImageOperation* op);
  static int OpImageShowOverlay(CParamImageOperation* op);
  static int OpImageShowRuler(CParamImageOperation* op);
  static int OpImageShowLocalizer(CParamImageOperation* op);
  static int OpImageInterpolate(CParamImageOperation* op);
  static int OpImageResetSize(CParamImageOperation* op);
  static int OpImageOriginSize(CParamImageOperation* op);
  static int OpImageResetWL(CParamImageOperation* op);
  static int OpImageBigMode(CParamImageOperation* op);
  static int OpImageOverlay(CParamImageOperation* op);
  static int OpImageClearOverlay(CParamImageOperation* op);
  static int OpImageShowMeasureInfo(CParamImageOperation* op);

  // ---- linked views: localizer lines, linked paging, projection, comparison, ordering, marks
  // (OpticFrameLinked.cpp) ----
  static int DoMakeLocalizer(COpticFrame* frame);
  void SetLocalizerDisplay(int n);
  int GetLocalizerDisplay() const;
  static int DoImageChangeRelate(COpticFrame* frame, COptic* source, int step, int target);
  COptic* GetPendingChangeView() const { return m_pChangeView; }
  void SetProjectPoint(COptic* view, CPoint point);
  // The volume position of image point pt on shown image index of count of a reconstructed
  // series named axis: 1 with (x, y, z), 0 without one, -1 for the axis "I" (nothing to do).
  static int GetVolumePosition(CString axis, int index, int count, int patDir, CPoint pt, int& x, int& y,
                               int& z);
  void SetValuePickerPoint(COptic* view, CPoint point, int noMirror);
  void SetGlassPoint(COptic* view, CPoint point, int noMirror);
  static int DoAddCompare(COpticFrame* frame, COptic* source, COptic* target, int flag);
  static int DoAddBookImage(COpticFrame* frame, COptic* view);
  static int DoOrderImage(COpticFrame* frame, COptic* a, COptic* b);
  void SetIsSeriesOrderMode(int on);
  int GetNextOrderNumber() const { return m_nNextOrder; }
  // A left press on a view while hand ordering is on: numbers its slot or image, or starts an
  // image drag.
  int DoOrderClick(CParamViewOperation* op);
  int SetImageSelectMark(COptic* view);
  int SetImagePrintMark(COptic* view);
  void ShowMarkMenu(COptic* view, COverLay* overlay, CPoint point);
  int OnMarkMenu(int index);
  int GetMarkTarget() const { return m_nMarkTarget; }
  const CStringArray& GetImageMarkLines();
  // One line of "ImageMark.txt": the text shown in the menu, the mark label and its value.
  static void ParseImageMarkLine(CString line, CString& shown, CString& label, CString& value);
  void ShowHistogram(COverLay* overlay, COptic* view, CPoint point);
  CHistogramWnd& GetHistogramWnd() { return m_histogram; }

  // ---- view status and timer commands ----
  CString GetViewStatus();
  int SetViewStatus(CString xml, int waitForImages);
  // "<remote path>|<Base64 overlay bytes>" onto the shown image of that path: 1 applied, -1 empty
  // text, -2 no "|", -3 no Base64, -4 no shown image of the path, -6 not Base64, -7 refused.
  int SetViewOverlay(CString text);
  int AddTimerCmds(CString name, CString parameters);
  void DoNextTimerCmd();
  int DoTimerCmd(CString command);
  int GetTimerCmdCount() const { return int(m_timerCmds.GetSize()); }
  CString GetCurrentTimerCmd() const { return m_strCurrentTimerCmd; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override;

 private:
  static int RunSwitch(CParamImageOperation* op, int CParamImageOperation::*flag, bool needImage,
                       void (*apply)(COptic* view, CImageParam* param));
  static void CommonTail(CParamImageOperation* op, int which);
  static bool PrepareSource(CParamImageOperation* op);
  COptic* MakeView(int index, const CRect& rect);
  int DoFuns(CString commands);
  // Sets a select or print mark on the images the keys extend a click to.
  int ExtendImageMark(COptic* view, int mark, void (*set)(CStoreImage* image, int mark));
  void UpdatePreview();

  static DO_FUNS s_doFuns;
  static HAS_PANEL s_hasPanel;
  static CTeachingLink* s_teaching;
  static CString s_strModuleDir;

  std::vector<COptic*> m_views;
  std::vector<CShowView*> m_cells;
  std::vector<CViewSeries*> m_slots;
  std::vector<CViewSeries*> m_freeSlots;
  CStoreStudy* m_pStoreStudy = nullptr;
  CStoreStudy* m_pStudySorting = nullptr;
  VqUseMode m_nUseMode = VqUseModeNormal;
  VqViewMode m_nViewMode = VqViewModeSeries;
  int m_nOpTarget = 0;
  int m_nOpRelateMode = 1;
  int m_nLocalizerMode = 2;
  int m_bNeedLocalizer = 1;
  int m_nImageChangeRelateMode = 1;
  int m_nOverlayShape = 4;
  int m_bContinueDrawing = 1;
  int m_nOverlayMode = 0;
  int m_bOrderMode = 0;
  int m_nSeriesStart = -1;
  int m_nImageStart = -1;
  CReadAhead m_readAhead;  // image mode: the study's images ahead of the paging
  int m_nNextOrder = -1;
  CString m_strDisplayFormat = "STANDARD\\3,2";
  int m_nDisplayCount = 0;
  CRect m_rcDisplay;
  COptic* m_pActiveView = nullptr;
  int m_nWLStep = 2;
  CString m_strImageChangeStep;
  int m_nLimitMG = 1;
  int m_nBigViewIndex = -1;
  CWnd* m_pUserWnd = nullptr;
  ACTIVE_FUN m_fnActive = nullptr;
  KEY_FUN m_fnKey = nullptr;
  BTN_STATUS_FUN m_fnBtnStatus = nullptr;
  int m_bImageSelectMode = 0;
  int m_nSelectAnchor = -1;
  CStringArray m_timerCmds;
  CString m_strCurrentTimerCmd;
  int m_nScrollPos = 0;
  int m_nScrollThickness = 20;
  CRect m_rcScrollHalf[2];
  UINT m_nScrollTimer = 0;
  VIEW_HANDLER m_previewTable[kEventCount] = {};
  VIEW_HANDLER m_viewTable[kEventCount] = {};
  IMAGE_OPERATION m_opTable[IAT_Count] = {};
  int m_mouseFun[11] = {0, 3, 2, 22, 4, 6, 23, 33, 34, 30, 32};
  int m_nOverlayIdle = 0;
  int m_nTouchMode = 0;
  IMAGE_OPERATION m_touchOp = nullptr;
  CViewGesture m_gesture;
  COptic* m_pChangeView = nullptr;
  int m_nChangeStep = 0;
  int m_nChangeTarget = 0;
  int m_nSelectOverlayId = 0;
  CPoint m_ptSelect{-1, -1};
  CMenu m_markMenu;
  int m_nMarkMenuFirstId = 2000;
  int m_nMarkTarget = -1;
  CStringArray m_markLines;
  int m_bMarkLinesRead = 0;
  CHistogramWnd m_histogram;
};
