// COpticFrame: layout, paging, activation, big view and the settings that report button status.
#include <display/OpticFrame.h>

#include <gdi/Gdi.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <ui/CPaintDC.h>
#include <ui/Monitors.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdlib>

#include "Profile.h"

// Lays a grid of COptic child windows over the frame, gives each an image or series with the
// parameters it is drawn by, and pages the grid through a study. SetDisplayFormat builds cells and
// views from a layout string, SetStoreStudy makes one slot per series, and SetShowSeriesIndex or
// SetShowImageIndex fills the views from a clamped start. OnModeChanged chooses between those two
// by view mode, and changes of layout, mode or target run through it. The frame deletes its cells,
// views and slots itself, but only borrows studies, series and images. Timers carry delayed work
// and the repeat of the scroll strip.
COpticFrame::DO_FUNS COpticFrame::s_doFuns = nullptr;

// Fills the dispatch tables, indexed by event for views and previews and by operation type for
// image operations. A new operation needs its entry here before GetFunImageOperation can return
// it.
COpticFrame::COpticFrame() {
  m_viewTable[kEventKeyDown] = &OnViewKeyDown;
  m_viewTable[kEventKeyUp] = &OnViewKeyUp;
  m_viewTable[kEventMouseMove] = &OnViewMouseMove;
  m_viewTable[kEventLButtonDown] = &OnViewLButtonDown;
  m_viewTable[kEventLButtonUp] = &OnViewLButtonUp;
  m_viewTable[kEventLButtonDblClk] = &OnViewLButtonDblClk;
  m_viewTable[kEventRButtonDown] = &OnViewRButtonDown;
  m_viewTable[kEventRButtonUp] = &OnViewRButtonUp;
  m_viewTable[kEventRButtonDblClk] = &OnViewRButtonDblClk;
  m_viewTable[kEventMButtonDown] = &OnViewMButtonDown;
  m_viewTable[kEventMButtonUp] = &OnViewMButtonUp;
  m_viewTable[kEventMButtonDblClk] = &OnViewMButtonDblClk;
  m_viewTable[kEventMouseWheel] = &OnViewMouseWheel;
  m_viewTable[kEventMouseHover] = &OnViewMouseHover;
  m_viewTable[kEventMouseLeave] = &OnViewMouseLeave;
  m_viewTable[kEventMouseActivate] = &OnViewMouseActivate;
  m_viewTable[kEventGesture] = &OnViewScreenTouch;
  m_previewTable[kEventLButtonDown] = &OnPreviewLButtonDown;
  m_previewTable[kEventLButtonUp] = &OnPreviewLButtonUp;
  m_previewTable[kEventLButtonDblClk] = &OnPreviewLButtonDblClk;
  m_previewTable[kEventRButtonDown] = &OnPreViewRButtonDown;
  m_previewTable[kEventRButtonDblClk] = &OnPreviewRButtonDblClk;
  // Wheel, hover, leave and activate use the same handlers in previews as in ordinary views.
  m_previewTable[kEventMouseWheel] = &OnViewMouseWheel;
  m_previewTable[kEventMouseHover] = &OnViewMouseHover;
  m_previewTable[kEventMouseLeave] = &OnViewMouseLeave;
  m_previewTable[kEventMouseActivate] = &OnViewMouseActivate;

  m_opTable[IAT_Zoom] = &OpImageZoom;
  m_opTable[IAT_Move] = &OpImageMove;
  m_opTable[IAT_WLAdjust] = &OpImageWLAdjust;
  m_opTable[IAT_Change] = &OpImageChange;
  m_opTable[IAT_Flip] = &OpImageFlip;
  m_opTable[IAT_Reverse] = &OpImageReverse;
  m_opTable[IAT_RotateLeft] = &OpImageRotateLeft;
  m_opTable[IAT_RotateRight] = &OpImageRotateRight;
  m_opTable[IAT_Inverse] = &OpImageInverse;
  m_opTable[IAT_ShowDicomInfo] = &OpImageShowDicomInfo;
  m_opTable[IAT_ShowOverlay] = &OpImageShowOverlay;
  m_opTable[IAT_ShowRuler] = &OpImageShowRuler;
  m_opTable[IAT_ShowLocalizer] = &OpImageShowLocalizer;
  m_opTable[IAT_Interpolate] = &OpImageInterpolate;
  m_opTable[IAT_ResetSize] = &OpImageResetSize;
  m_opTable[IAT_OriginSize] = &OpImageOriginSize;
  m_opTable[IAT_ResetWL] = &OpImageResetWL;
  m_opTable[IAT_BigMode] = &OpImageBigMode;
  m_opTable[IAT_Overlay] = &OpImageOverlay;
  m_opTable[IAT_ClearOverlay] = &OpImageClearOverlay;
  m_opTable[IAT_ShowMeasureInfo] = &OpImageShowMeasureInfo;
  // Has to agree with touch mode 0, for which SetTouchOperationMode picks the same operation.
  m_touchOp = &OpImageWLAdjust;

  m_bImageSelectMode = display::ProfileInt("SaveAsAvi", "IsImageSelectMode", 0, true);
}

COpticFrame::~COpticFrame() {
  // The views are deleted before the frame's own window goes, because destroying a parent window
  // also destroys its children.
  RemoveAllOptic();
  if (GetSafeHwnd()) DestroyWindow();
}

void COpticFrame::PostNcDestroy() { CWnd::PostNcDestroy(); }

// ============================================================================================
// layout
// ============================================================================================

namespace {

// The counts of a "ROW" or "COL" list: tokens before each comma; a missing comma, or one at the
// start of the rest, makes the rest the last token.
std::vector<int> ReadCounts(CString spec) {
  std::vector<int> counts;
  CString rest = spec;
  for (;;) {
    int comma = rest.Find(',');
    CString token = comma > 0 ? rest.Left(comma) : rest;
    int n = atoi(token);
    // Counts that are not positive are dropped, so callers can divide by each one. "2,0,3" gives 2
    // and 3; ",5" gives an empty list, since the whole rest is read as one token.
    if (n > 0) counts.push_back(n);
    if (comma <= 0) break;
    rest = rest.Mid(comma + 1);
  }
  return counts;
}

}  // namespace

// Splits area by a format of the form type, backslash, numbers. Returns the number of cells, or 0
// with cells empty when the format can't be used. Sizes are whole-number divisions, so leftover
// pixels stay unused at the right and bottom.
int COpticFrame::CalculateViewerRect(CRect area, CString format, CArray<CViewRect, CViewRect&>& cells) {
  cells.RemoveAll();
  int slash = format.Find('\\');
  if (slash <= 0) return 0;
  CString type = format.Left(slash);
  CString spec = format.Mid(slash + 1);
  const int W = area.Width(), H = area.Height();
  auto add = [&](int l, int t, int w, int h, int row, int col) {
    CViewRect cell;
    cell.rect = CRect(l, t, l + w, t + h);
    cell.nRow = row;
    cell.nCol = col;
    cells.Add(cell);
  };
  if (type == "STANDARD") {
    int comma = spec.Find(',');
    if (comma < 0) return 0;
    int cols = atoi(spec.Left(comma));
    int rows = atoi(spec.Mid(comma + 1));
    // A negative count is derived from the other one so that cells come out nearly square. For
    // 1000 by 600 and "-1,2" the height is 300, and 1000 / 300 + 0.5 truncates to 3 columns.
    if (cols < 0 && rows > 0) {
      int height = H / rows;
      // Keeps the divisor above zero while the area is lower than the number of rows, as before
      // the window has a size.
      if (height == 0) height = 1;
      cols = int(double(W) / height + 0.5);
    } else if (cols > 0 && rows < 0) {
      int width = W / cols;
      if (width == 0) width = 1;
      rows = int(double(H) / width + 0.5);
    }
    // Also catches a derived count that rounds to 0, such as a 100 wide, 600 high area with one
    // row: 0.17 + 0.5 truncates to 0.
    if (cols <= 0 || rows <= 0) return 0;
    int width = W / cols, height = H / rows;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) add(area.left + c * width, area.top + r * height, width, height, r, c);
  } else if (type == "ROW") {
    // Each number is the cell count of one row, and each row divides the full width for itself.
    // "2,3" on 1200 by 600 gives two cells of 600 by 300 above three of 400 by 300.
    std::vector<int> counts = ReadCounts(spec);
    if (counts.empty()) return 0;
    int k = int(counts.size());
    int height = H / k;
    for (int r = 0; r < k; ++r) {
      int width = W / counts[size_t(r)];
      for (int c = 0; c < counts[size_t(r)]; ++c)
        add(area.left + c * width, area.top + r * height, width, height, r, c);
    }
  } else if (type == "COL") {
    // Cells are added column by column here, so view indexes run downwards, while the other two
    // types run along the rows.
    std::vector<int> counts = ReadCounts(spec);
    if (counts.empty()) return 0;
    int k = int(counts.size());
    int width = W / k;
    for (int c = 0; c < k; ++c) {
      int height = H / counts[size_t(c)];
      for (int r = 0; r < counts[size_t(c)]; ++r)
        add(area.left + c * width, area.top + r * height, width, height, r, c);
    }
  } else {
    return 0;
  }
  return int(cells.GetSize());
}

// Takes the scroll strip off one side of the client area and returns the rest. It also stores the
// strip's two halves, which OnPaint fills and OnLButtonDown tests, so it must run again after a
// change of size or strip position.
CRect COpticFrame::GetDisplayRect() {
  CRect client;
  if (GetSafeHwnd()) GetClientRect(&client);
  CRect display = client;
  const int t = m_nScrollThickness;
  CRect strip;
  switch (m_nScrollPos) {
    case 1:
      strip = CRect(client.left, client.top, client.right, client.top + t);
      display.top += t;
      break;
    case 2:
      strip = CRect(client.left, client.bottom - t, client.right, client.bottom);
      display.bottom -= t;
      break;
    case 3:
      strip = CRect(client.left, client.top, client.left + t, client.bottom);
      display.left += t;
      break;
    case 4:
      strip = CRect(client.right - t, client.top, client.right, client.bottom);
      display.right -= t;
      break;
    default:
      break;
  }
  // Emptied first, so that without a strip no click can hit a half left over from an earlier
  // position.
  m_rcScrollHalf[0].SetRectEmpty();
  m_rcScrollHalf[1].SetRectEmpty();
  if (m_nScrollPos == 1 || m_nScrollPos == 2) {
    int mid = strip.left + strip.Width() / 2;
    m_rcScrollHalf[0] = CRect(strip.left, strip.top, mid, strip.bottom);
    m_rcScrollHalf[1] = CRect(mid, strip.top, strip.right, strip.bottom);
  } else if (m_nScrollPos == 3 || m_nScrollPos == 4) {
    int mid = strip.top + strip.Height() / 2;
    m_rcScrollHalf[0] = CRect(strip.left, strip.top, strip.right, mid);
    m_rcScrollHalf[1] = CRect(strip.left, mid, strip.right, strip.bottom);
  }
  m_rcDisplay = display;
  return display;
}

void COpticFrame::SetScrollDisplayPos(int position) {
  // Positions outside 0 to 4 mean no strip. Only rectangles are recomputed here; the views move
  // with the next SetDisplayFormat or ResetLayout.
  m_nScrollPos = position >= 0 && position <= 4 ? position : 0;
  GetDisplayRect();
}

// Creates one view as a child window and enters it in m_views, which owns it from then on. The
// frame is set before Create, so messages sent during creation already find it. On failure the
// view is deleted and null is returned.
COptic* COpticFrame::MakeView(int index, const CRect& rect) {
  COptic* view = new COptic;
  view->SetWndHandleMessage(this);
  view->SetWndMyViewerFrame(this);
  // Windows sends double-click messages only to window classes with CS_DBLCLKS.
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  if (!view->Create(cls, "VqViwer", WS_CHILD | WS_VISIBLE, rect, this, UINT(10000 + index))) {
    delete view;
    return nullptr;
  }
  m_views.push_back(view);
  return view;
}

// Applies a layout, reusing cells and views by index and creating the ones that are lacking. It
// returns the number of cells held, which after a change from 9 to 4 is still 9.
int COpticFrame::SetDisplayFormat(CString format) {
  CArray<CViewRect, CViewRect&> rects;
  int count = CalculateViewerRect(GetDisplayRect(), format, rects);
  // An unusable format leaves the present layout as it was.
  if (count == 0) return 0;
  for (int i = 0; i < count; ++i) {
    bool made = false;
    CShowView* cell = i < int(m_cells.size()) ? m_cells[size_t(i)] : nullptr;
    if (!cell) {
      cell = new CShowView;
      made = true;
    }
    cell->rect = rects[i].rect;
    cell->nRow = rects[i].nRow;
    cell->nCol = rects[i].nCol;
    COptic* view = i < int(m_views.size()) ? m_views[size_t(i)] : nullptr;
    if (!view && GetSafeHwnd()) view = MakeView(i, cell->rect);
    if (!view) {
      // Views can't be made without a window, and a new cell is freed rather than stored with no
      // view.
      if (made) delete cell;
      continue;
    }
    cell->pView = view;
    view->SetVqViewIndex(i);
    view->SetMyShowView(cell);
    view->ShowWindow(SW_SHOW);
    view->SetWindowPos(nullptr, cell->rect.left, cell->rect.top, cell->rect.Width(), cell->rect.Height(),
                       SWP_NOZORDER | SWP_FRAMECHANGED);
    if (m_nUseMode == VqUseModePreview) {
      view->ResetImageParamToView();
      view->ResetImageParamToPreView();
      view->Invalidate(TRUE);
    }
    // A panel's views take their parameters from the peer, not from their own resets.
    if (PanelLink()) view->SetResetMask(0);
    if (made) {
      // Taken before the push, so that it equals the cell's position in m_cells.
      cell->nIndex = int(m_cells.size());
      m_cells.push_back(cell);
    }
  }
  // Surplus views are emptied and hidden but kept, ready for a larger layout.
  for (size_t i = size_t(count); i < m_views.size(); ++i) {
    m_views[i]->SetStoreImage(nullptr);
    m_views[i]->SetStoreSeries(nullptr);
    m_views[i]->ShowWindow(SW_HIDE);
  }
  m_strDisplayFormat = format;
  // Must be set before OnModeChanged, because the fill loops run up to this count.
  m_nDisplayCount = count;
  OnModeChanged(0);
  FireBtnStatusChange(1, -1, format);
  return int(m_cells.size());
}

// Moves the existing cells to the frame's new size without refilling them, as long as the format
// still gives the same number of cells.
void COpticFrame::ResetLayout() {
  CArray<CViewRect, CViewRect&> rects;
  int count = CalculateViewerRect(GetDisplayRect(), m_strDisplayFormat, rects);
  if (count == m_nDisplayCount) {
    // The second bound matters because m_cells stays shorter than the count when views could not
    // be created.
    for (int i = 0; i < count && i < int(m_cells.size()); ++i) {
      CShowView* cell = m_cells[size_t(i)];
      cell->rect = rects[i].rect;
      cell->nRow = rects[i].nRow;
      cell->nCol = rects[i].nCol;
      if (COptic* view = cell->pView) {
        view->MoveWindow(&cell->rect, TRUE);
        view->SetShowBigMode(-1);
        view->ShowWindow(SW_SHOW);
      }
    }
  }
  if (GetSafeHwnd()) Invalidate(FALSE);
}

// ============================================================================================
// studies and paging
// ============================================================================================

void* COpticFrame::GetStoreManager() const {
  return m_pStoreStudy ? m_pStoreStudy->GetMyStoreManager() : nullptr;
}

// Takes a slot from the free list if there is one and resets it to defaults, so that no parameters
// or replacement of an earlier study live on in it.
COpticFrame::CViewSeries* COpticFrame::NewViewSeries() {
  CViewSeries* slot = nullptr;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    *slot = CViewSeries();
  } else {
    slot = new CViewSeries;
  }
  m_slots.push_back(slot);
  return slot;
}

// Drops the slots of the current study. With free set they are deleted; otherwise they go to the
// free list for NewViewSeries.
void COpticFrame::RemoveAllViewSeries(int free) {
  // Views hold bare pointers to slots, so they are detached before any slot is deleted or reused.
  for (COptic* view : m_views) view->SetMyViewSeries(nullptr);
  if (free) {
    for (CViewSeries* s : m_slots) delete s;
    for (CViewSeries* s : m_freeSlots) delete s;
    m_freeSlots.clear();
  } else {
    for (CViewSeries* s : m_slots) m_freeSlots.push_back(s);
  }
  m_slots.clear();
}

COpticFrame::CViewSeries* COpticFrame::GetViewSerisByStoreSeries(CStoreSeries* series) const {
  for (CViewSeries* s : m_slots)
    if (s->pSeries == series) return s;
  return nullptr;
}

void COpticFrame::RemoveAllShowView() {
  for (COptic* view : m_views) view->SetMyShowView(nullptr);
  for (CShowView* c : m_cells) delete c;
  m_cells.clear();
}

// The order matters: slots go first, while the views can still be told to let go of them, then the
// views, then the cells. By then m_views is empty, so RemoveAllShowView touches no deleted view.
void COpticFrame::RemoveAllOptic() {
  RemoveAllViewSeries(1);
  for (COptic* view : m_views) {
    // This pointer may lead into a slot that has just been deleted, so it is cleared before the
    // destructor runs.
    view->SetImageParam(nullptr);
    delete view;
  }
  m_views.clear();
  m_pActiveView = nullptr;
  // Nothing may point at the views any more: a pending linked change, the histogram's view.
  m_pChangeView = nullptr;
  m_histogram.m_pView = nullptr;
  RemoveAllShowView();
}

void COpticFrame::CloseViewer() {
  for (int i = 0; i < m_nDisplayCount; ++i)
    if (COptic* view = GetShowViewerByIndex(i)) {
      view->SetStoreImage(nullptr);
      view->SetStoreSeries(nullptr);
    }
}

// Switches to another study and returns the previous one, which the frame does not delete. Null
// empties the views. Setting the same study again keeps slots and page, because the rebuild
// depends on the pointer having changed.
CStoreStudy* COpticFrame::SetStoreStudy(CStoreStudy* study) {
  CStoreStudy* old = m_pStoreStudy;
  m_pStoreStudy = study;
  if (!study) {
    CloseViewer();
    m_histogram.m_pPseudoInfo = nullptr;
    m_histogram.m_pDicomImage = nullptr;
    m_histogram.m_pView = nullptr;
  }
  if (study != old) {
    m_bOrderMode = 0;
    RemoveAllViewSeries(0);
    if (study) {
      bool mpr = study->GetModality() == "MPR";
      for (int i = 0; i < study->GetSeriesCount(); ++i) {
        CViewSeries* slot = NewViewSeries();
        if (!slot) return nullptr;
        // Makes SetShowSeriesIndex fit the parameters to the view when the slot is first shown.
        slot->param.m_bInitialized = FALSE;
        slot->pSeries = study->GetSeriesAt(i);
        // An MPR series opens at its middle image: 101 images give index 50. Other series open at
        // 0.
        slot->nStartImage = mpr && slot->pSeries ? slot->pSeries->GetImageCount() / 2 : 0;
        slot->nSeriesPos = i;
      }
    }
    if (m_nViewMode == VqViewModeSeries)
      SetShowSeriesIndex(0, 0, 1, 0);
    else
      SetShowImageIndex(0, 0, 1, 0);
    if (!old) SetBigView(nullptr);
  }
  // Makes the first view active when none is, so that keyboard input has a target.
  if (!m_pActiveView)
    if (COptic* first = GetShowViewerByIndex(0)) {
      first->SetIsVqViewActive(1);
      m_pActiveView = first;
    }
  return old;
}

// Shows consecutive images of the study from start and returns the previous start. The start is
// clamped first, and nothing is refilled if it stays the same and no flag is set.
int COpticFrame::SetShowImageIndex(int start, int reset, int resetParams, int force) {
  int previous = m_nImageStart;
  if (m_pStoreStudy) {
    int n = m_pStoreStudy->GetImageCount(), c = m_nDisplayCount;
    if (m_nBigViewIndex < 0) {
      // The last page stays full where possible: with 10 images and 4 cells a start of 9 becomes
      // 6. With 3 images, -1 is raised to 0.
      if (start > n - c) start = n - c;
      if (start < 0) start = 0;
    } else {
      // The big view shows image start + b, so the start may be negative to let it reach image 0.
      // With b = 2 and 10 images the range is -2 to 7, which takes that view from 0 to 9.
      int b = m_nBigViewIndex;
      if (start > n - b - 1) start = n - b - 1;
      if (start < -b) start = -b;
    }
    if (start != previous || reset || resetParams || force) {
      for (int i = 0; i < m_nDisplayCount; ++i) {
        COptic* view = GetShowViewerByIndex(i);
        // Cells hidden behind a big view are not filled; SetBigView refills them when that mode
        // ends.
        if (!view || (i > 0 && !view->IsWindowVisible())) continue;
        view->SetViewMode(m_nViewMode);
        int index = start + i;
        // Positions before the first or after the last image get null, which empties the cell.
        CStoreImage* image = index >= 0 && index < n ? m_pStoreStudy->GetImageAt(index) : nullptr;
        view->SetStoreImage(image);
        view->SetTimerText("", -1);
        CImageParam* param = GetOpImageParam(image, view);
        if (param && (reset || resetParams)) param->m_bInitialized = FALSE;
        view->SetImageParam(param);
        if (reset || resetParams) {
          view->ResetImageParamToView();
          if (m_nUseMode == VqUseModePreview) view->ResetImageParamToPreView();
        }
        view->SetTimer(1, 200, nullptr);
      }
      m_nImageStart = start;
      if (m_nUseMode != VqUseModePreview && n > 0) {
        CStoreStudy* study = m_pStoreStudy;
        // Clamped because the start can be negative under a big view: -2 with 4 cells and 10
        // images gives 0 to 1.
        const int first = std::max(0, start), last = std::min(n - 1, start + std::max(1, c) - 1);
        if (first <= last)
          m_readAhead.Follow(study, first, last, n, [study](int i) { return study->GetImageAt(i); });
      }
    }
  } else {
    // Without a study the hidden views are cleared as well, and the start becomes -1 to mark that
    // no page is shown.
    for (COptic* view : m_views) {
      view->SetStoreImage(nullptr);
      view->SetStoreSeries(nullptr);
      view->SetImageParam(nullptr);
      view->SetTimerText("", -1);
    }
    m_nImageStart = -1;
  }
  UpdatePreview();
  if (GetSafeHwnd()) Invalidate(FALSE);
  return previous;
}

// Series counterpart of SetShowImageIndex: one slot per cell, each opening at its own nStartImage.
// The start is clamped so that the last page stays full, or to 0 if there are fewer slots than
// cells.
int COpticFrame::SetShowSeriesIndex(int start, int reset, int resetParams, int keepReplacement) {
  int previous = m_nSeriesStart;
  int m = int(m_slots.size()), c = m_nDisplayCount;
  if (start > m - c) start = m - c;
  if (start < 0) start = 0;
  if (start != previous || reset || resetParams) {
    CStoreManager* manager = static_cast<CStoreManager*>(GetStoreManager());
    bool hint = m_nUseMode != VqUseModePreview && manager && manager->GetCompareMode();
    bool hinted = false;
    for (int i = 0; i < m_nDisplayCount; ++i) {
      COptic* view = GetShowViewerByIndex(i);
      if (!view) continue;
      view->SetViewMode(m_nViewMode);
      int j = start + i;
      if (j < m) {
        CViewSeries* slot = m_slots[size_t(j)];
        view->SetTimerText("", -1);
        // A replacement series lasts only until the slot is refilled without keepReplacement.
        // SetBigView passes 1 through OnModeChanged so that enlarging a view does not lose it.
        if (!keepReplacement) slot->pReplace = nullptr;
        view->SetMyViewSeries(slot);
        CStoreSeries* series = slot->GetSeries();
        CStoreImage* first = series && series->GetImageCount() > 0 ? series->GetImageAt(0) : nullptr;
        CImageParam* param = GetOpImageParam(first, view);
        // Read before resetParams can clear the flag, so parameters that were not set up before
        // are fitted even on plain paging.
        bool wasInitialised = param && param->m_bInitialized;
        if (param && resetParams) param->m_bInitialized = FALSE;
        view->SetImageParam(param);
        // The series goes in before the image index, since the index counts within it.
        view->SetStoreSeries(series);
        view->SetShowImageIndex(slot->nStartImage);
        if (reset || resetParams || !wasInitialised) view->ResetImageParamToView();
      } else {
        view->SetMyViewSeries(nullptr);
        view->SetImageParam(nullptr);
        view->SetStoreSeries(nullptr);
        view->SetShowImageIndex(-1);
        view->SetStoreImage(nullptr);
        view->SetTimerText("", -1);
        // Only the first empty cell gets the hint, and only in compare mode outside previews.
        if (hint && !hinted) {
          view->SetTimerText("请将图片拖到这里进行对比", 300000);
          hinted = true;
        }
      }
    }
    m_nSeriesStart = start;
  }
  UpdatePreview();
  if (GetSafeHwnd()) Invalidate(FALSE);
  return previous;
}

// Refills the page after a change of layout, mode or target. Passing reset as 1 forces this
// although the start is the same, and the start is clamped again to the new cell count.
void COpticFrame::OnModeChanged(int keep) {
  if (m_nViewMode == VqViewModeSeries)
    SetShowSeriesIndex(m_nSeriesStart, 1, 0, keep);
  else
    SetShowImageIndex(m_nImageStart, 1, 0, 0);
}

void COpticFrame::OnSortImageBegin() {
  // A second begin must not get through: the study is already null by then and would overwrite the
  // one that is waiting.
  if (m_pStudySorting) return;
  m_pStudySorting = m_pStoreStudy;
  SetStoreStudy(nullptr);
  if (COptic* first = GetShowViewerByIndex(0)) first->SetTimerText("正在排序，请稍后...", 15);
}

void COpticFrame::OnSortImageEnd() {
  CStoreStudy* study = m_pStudySorting;
  m_pStudySorting = nullptr;
  // Having gone through null, the same study counts as changed, so its slots are rebuilt in the
  // new order.
  SetStoreStudy(study);
  if (COptic* first = GetShowViewerByIndex(0)) first->SetTimerText("", -1);
}

// Picks the parameter set an operation works on, which decides how far a change spreads: views
// given the same set change together. By target it belongs to the cell, the slot, the series or
// the image. Where the chosen owner is absent, the image's own set is used; no view or no image
// gives null.
CImageParam* COpticFrame::GetOpImageParam(CStoreImage* image, COptic* view) {
  if (!view) return nullptr;
  if (!image) image = view->GetStoreImage();
  if (!image) return nullptr;
  CImageParam* chosen = nullptr;
  CStoreSeries* series = image->GetMyStoreSeries();
  if (m_nViewMode == VqViewModeSeries) {
    // In series mode targets 0 and 1 both mean the slot; other targets share the set kept by the
    // series itself.
    if (m_nOpTarget == 0 || m_nOpTarget == 1) {
      if (CViewSeries* slot = static_cast<CViewSeries*>(view->GetMyViewSeries())) chosen = &slot->param;
    } else {
      chosen = series ? series->GetImageParam() : image->GetImageParam();
    }
  } else {
    switch (m_nOpTarget) {
      case 0:
        if (CShowView* cell = static_cast<CShowView*>(view->GetMyShowView())) chosen = &cell->param;
        break;
      case 1:
        if (CViewSeries* slot = series ? GetViewSerisByStoreSeries(series) : nullptr) chosen = &slot->param;
        break;
      case 3:
        chosen = series ? series->GetImageParam() : image->GetImageParam();
        break;
      default:
        chosen = image->GetImageParam();
    }
  }
  return chosen ? chosen : image->GetImageParam();
}

// ============================================================================================
// views, big view, activation
// ============================================================================================

COptic* COpticFrame::GetShowViewerByIndex(int index) const {
  // Both bounds are needed: after a smaller layout m_cells holds more than is shown, and after a
  // failed creation it holds fewer.
  if (index < 0 || index >= m_nDisplayCount || index >= int(m_cells.size())) return nullptr;
  return m_cells[size_t(index)]->pView;
}

// Returns the index of the first shown view with this image and sets found to it; without a match,
// or for a null image, the result is -1 and null.
int COpticFrame::GetShowViewerByStoreImage(CStoreImage* image, COptic*& found) const {
  found = nullptr;
  for (int i = 0; i < m_nDisplayCount; ++i) {
    COptic* view = GetShowViewerByIndex(i);
    if (view && image && view->GetStoreImage() == image) {
      found = view;
      return i;
    }
  }
  return -1;
}

COptic* COpticFrame::GetShowViewerBySeries(CStoreSeries* series) const {
  for (int i = 0; i < m_nDisplayCount; ++i) {
    COptic* view = GetShowViewerByIndex(i);
    if (view && view->GetMyViewSeries() &&
        static_cast<CViewSeries*>(view->GetMyViewSeries())->GetSeries() == series)
      return view;
  }
  return nullptr;
}

// Enlarges a view over the frame, puts an enlarged one back into its cell, or with null restores
// all the shown views that are enlarged.
void COpticFrame::SetBigView(COptic* view) {
  CRect big;
  bool entering = false;
  if (view) {
    // The returned earlier state decides the direction: nonzero means the view was big and goes
    // back to its cell.
    int old = view->SetShowBigMode(0);
    CShowView* cell = static_cast<CShowView*>(view->GetMyShowView());
    if (old) {
      if (cell) big = cell->rect;
    } else {
      entering = true;
      GetClientRect(&big);
      CPoint tl = big.TopLeft(), br = big.BottomRight();
      ClientToScreen(&tl);
      ClientToScreen(&br);
      HMONITOR monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (monitor && GetMonitorInfo(monitor, &info)) {
        CRect mon(info.rcMonitor);
        // Pulls in an edge that lies off the monitor, so the big view stays visible. A client area
        // starting at -50 on a monitor starting at 0 moves the left edge in by 50.
        if (!mon.PtInRect(tl)) big.left += mon.left - tl.x;
        if (!mon.PtInRect(CPoint(br.x - 1, br.y - 1))) big.right += mon.right - br.x;
      }
    }
    view->MoveWindow(&big, TRUE);
  } else {
    m_nBigViewIndex = -1;
  }
  for (int i = 0; i < m_nDisplayCount; ++i) {
    COptic* other = GetShowViewerByIndex(i);
    if (!other) continue;
    CShowView* cell = m_cells[size_t(i)];
    bool hide = false;
    if (entering && other != view) {
      // A cell is hidden if its centre or one of two opposite corners lies under the big view. The
      // 1 is subtracted because the right and bottom edges of a rectangle are exclusive.
      CPoint centre = cell->rect.CenterPoint();
      hide = big.PtInRect(centre) || big.PtInRect(cell->rect.TopLeft()) ||
             big.PtInRect(CPoint(cell->rect.right - 1, cell->rect.bottom - 1));
    }
    other->ShowWindow(hide ? SW_HIDE : SW_SHOW);
    if (!view && other->GetShowBigMode()) {
      other->SetShowBigMode(-1);
      other->MoveWindow(&cell->rect, TRUE);
      other->ResetImageParamToView();
    }
    if (other->GetImageParam() && other->GetImageParam()->m_nShowLocalizer) m_bNeedLocalizer = 1;
  }
  if (view) {
    int index = view->GetVqViewIndex();
    if (entering) {
      if (index >= m_nBigViewIndex) m_nBigViewIndex = index;
      // Cells that are not hidden may still overlap it, so it has to lie above its siblings.
      view->BringWindowToTop();
    } else if (index == m_nBigViewIndex) {
      m_nBigViewIndex = -1;
    }
  }
  // Cells hidden until now missed any paging, and the start may still be negative from the big
  // view's range. Refilling brings both back in order, with replacements kept.
  if (!entering) OnModeChanged(1);
  DoMakeLocalizer(this);
}

// The mode is stored first because SetOpTaeget refills the views, and that filling already depends
// on whether this is a preview.
void COpticFrame::SetUseMode(VqUseMode mode) {
  m_nUseMode = mode;
  if (mode == VqUseModePreview) {
    SetOpRelateMode(0);
    SetImageChangeRelateMode(0);
    SetOpTaeget(1);
  }
}

void COpticFrame::SetViewMode(VqViewMode mode) {
  // An MPR study is held in series mode whatever the caller asks for. The status is reported even
  // without a change, so a button pressed in vain can show the real mode.
  if (m_pStoreStudy && m_pStoreStudy->GetModality() == "MPR") mode = VqViewModeSeries;
  bool changed = mode != m_nViewMode;
  m_nViewMode = mode;
  CString v;
  v.Format("%d", int(mode));
  FireBtnStatusChange(3, -1, v);
  if (changed) OnModeChanged(0);
}

void COpticFrame::SetViewModeNumber(int number) {
  if (number == VqViewModeImage || number == VqViewModeSeries) SetViewMode(VqViewMode(number));
}

// Makes one view active and all other shown views inactive, then informs the owner and renews the
// localizer lines.
int COpticFrame::DoSetViewActive(COptic* view) {
  for (int i = 0; i < m_nDisplayCount; ++i)
    if (COptic* v = GetShowViewerByIndex(i)) {
      int on = v == view ? 1 : 0;
      if (v->GetIsVqViewActive() != on)
        v->SetIsVqViewActive(on);
      else if (on && v->GetSafeHwnd() && ::GetFocus() != v->m_hWnd)
        v->SetFocus();  // already active: it takes the keyboard back all the same
    }
  m_pActiveView = view;
  // With Shift held the anchor keeps its earlier index while the active view moves on.
  if (view && !display::KeyDown(VK_SHIFT)) m_nSelectAnchor = view->GetVqViewIndex();
  if (m_fnActive) m_fnActive(m_pUserWnd, this, view, nullptr);
  DoMakeLocalizer(this);
  return 1;
}

// Activates the view showing this image; if several do, the last one wins, which is why the search
// ends before any state is set. Without a match no view stays active.
int COpticFrame::DoSetViewActive(CStoreImage* image) {
  COptic* last = nullptr;
  for (int i = 0; i < m_nDisplayCount; ++i)
    if (COptic* v = GetShowViewerByIndex(i))
      if (image && v->GetStoreImage() == image) last = v;
  for (int i = 0; i < m_nDisplayCount; ++i)
    if (COptic* v = GetShowViewerByIndex(i)) v->SetIsVqViewActive(v == last ? 1 : 0);
  m_pActiveView = last;
  if (m_fnActive) m_fnActive(m_pUserWnd, this, last, nullptr);
  DoMakeLocalizer(this);
  return 1;
}

void COpticFrame::UpdatePreview() {
  // The preview strips are refreshed through the main frame's private command 4.
  if (!m_pStoreStudy || !m_pUserWnd) return;
  if (m_nUseMode == VqUseModeNormal && s_doFuns) s_doFuns("0,4", m_pUserWnd);
}

int COpticFrame::DoShowItemClick(COptic*, CString commands) {
  if (commands.IsEmpty()) return 0;
  // Commands may come separated by bars, but the callback is handed semicolons.
  commands.Replace("|", ";");
  return s_doFuns ? s_doFuns(commands, m_pUserWnd) : 0;
}

int COpticFrame::IsShowRptImage() const {
  if (!m_pStoreStudy) return 0;
  for (int i = 0; i < m_pStoreStudy->GetImageCount(); ++i)
    if (CStoreImage* image = m_pStoreStudy->GetImageAt(i))
      if (image->GetFileInfo()) return 1;
  return 0;
}

// Scrolls by building the same operation a view would send and running OpImageChange directly. The
// result is the step that operation left in nStep; 0 tells callers to stop repeating.
int COpticFrame::DoScollDisplay(int step) {
  // Falls back to the first view, since activating by image can leave none active.
  COptic* view = m_pActiveView ? m_pActiveView : GetShowViewerByIndex(0);
  if (!view) return 0;
  CParamViewOperation source;
  source.pFrame = this;
  source.pView = view;
  source.nEvent = -1;
  CParamImageOperation op;
  op.pSource = &source;
  CString text;
  // A step of -1 becomes "S-1" in series mode and "-1" in image mode.
  text.Format(m_nViewMode == VqViewModeSeries ? "S%d" : "%d", step);
  op.strParam = text;
  OpImageChange(&op);
  return op.nStep;
}

// ============================================================================================
// settings
// ============================================================================================

void COpticFrame::FireBtnStatusChange(int command, int sub, CString value) {
  if (m_fnBtnStatus && m_pUserWnd) m_fnBtnStatus(m_pUserWnd, this, command, sub, value);
}

namespace {
CString Number(int n) {
  CString s;
  s.Format("%d", n);
  return s;
}
}  // namespace

int COpticFrame::SetOpRelateMode(int mode) {
  int old = m_nOpRelateMode;
  m_nOpRelateMode = mode;
  FireBtnStatusChange(2, -1, Number(mode));
  return old;
}

int COpticFrame::SetOpTaeget(int target) {
  int old = m_nOpTarget;
  m_nOpTarget = target;
  // The target decides which parameter set each view holds, so the views must be filled again.
  OnModeChanged(0);
  FireBtnStatusChange(4, -1, Number(target));
  return old;
}

void COpticFrame::SetImageChangeRelateMode(int mode) {
  m_nImageChangeRelateMode = mode;
  FireBtnStatusChange(5, -1, Number(mode));
}

void COpticFrame::SetLocalizerMode(int mode) {
  const bool changed = mode != m_nLocalizerMode;
  m_nLocalizerMode = mode;
  FireBtnStatusChange(7, -1, Number(mode));
  if (changed) DoMakeLocalizer(this);
}

// Shapes 1 to 15 are taken as they are, with mode 5 for shape 10 and 0 for the rest. Any other
// number gives shape 9 with mode 3, which differs from asking for 9 directly, where the mode is 0.
void COpticFrame::SetOverLayShape(int shape) {
  if (shape >= 1 && shape <= 15) {
    m_nOverlayShape = shape;
    m_nOverlayMode = shape == 10 ? 5 : 0;
  } else {
    m_nOverlayShape = 9;
    m_nOverlayMode = 3;
  }
  FireBtnStatusChange(8, -1, Number(m_nOverlayShape));
}

void COpticFrame::SetOverLayContinueDrawing(int on) {
  m_bContinueDrawing = on;
  FireBtnStatusChange(9, -1, on == 0 ? "1" : "0");
}

int COpticFrame::SetMouseFunction(int slot, int type) {
  // Slots 1 to 7 take any operation type, slots 9 and 10 only types from 20 up. Slots 0 and 8 are
  // refused, and then nothing is stored or reported.
  bool ok = (slot >= 1 && slot <= 7 && type >= 0 && type < IAT_Count) ||
            ((slot == 9 || slot == 10) && type >= 20 && type < IAT_Count);
  if (!ok) return 0;
  m_mouseFun[slot] = type;
  if (slot == 1) SetMouseLeft(type);
  FireBtnStatusChange(10, slot, Number(type));
  return 1;
}

int COpticFrame::GetMouseFunction(int slot) const { return slot >= 0 && slot <= 10 ? m_mouseFun[slot] : 0; }

int COpticFrame::SetMouseLeft(int type) {
  // Only types 2 to 5 change the idle overlay mode; others leave it alone.
  if (type >= 2 && type <= 5) m_nOverlayIdle = type;
  return 1;
}

// Types outside the table give null, so the result must be tested before it is called.
IMAGE_OPERATION COpticFrame::GetFunImageOperation(int type) const {
  return type >= 0 && type < IAT_Count ? m_opTable[type] : nullptr;
}

int COpticFrame::SetBaseWLStep(int step) {
  int old = m_nWLStep;
  if (step >= 0) m_nWLStep = step;
  FireBtnStatusChange(18, -1, Number(step));
  return old;
}

CString COpticFrame::SetBaseImageChangeStep(CString text) {
  CString old = m_strImageChangeStep;
  // The sign is dropped, so "-5" is stored as "5", and both "0" and "-0" end up as "[T]".
  text.Remove('-');
  if (text == "0") text = "[T]";
  m_strImageChangeStep = text;
  FireBtnStatusChange(19, -1, text);
  return old;
}

// 0 toggles the limit, 1 turns it on and 2 turns it off; other values only read it. The result is
// the setting before the call.
int COpticFrame::SetLimitMG(int n) {
  int old = m_nLimitMG;
  if (n == 0)
    m_nLimitMG = m_nLimitMG ? 0 : 1;
  else if (n == 1)
    m_nLimitMG = 1;
  else if (n == 2)
    m_nLimitMG = 0;
  return old;
}

CString COpticFrame::SetTouchOperationMode(int n) {
  // A negative number moves on to the other mode: from 1 it becomes 2, and 2 % 2 is 0.
  if (n < 0) n = m_nTouchMode + 1;
  m_nTouchMode = n % 2;
  // Mode 1 has no touch operation, so users of m_touchOp must expect null.
  m_touchOp = m_nTouchMode == 0 ? &OpImageWLAdjust : nullptr;
  return m_nTouchMode == 0 ? "窗宽窗位" : "切换图片";
}

// ============================================================================================
// window messages
// ============================================================================================

int COpticFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (!m_pUserWnd) m_pUserWnd = GetParent();
  // Has to wait until the window exists, because without one no views are created.
  SetDisplayFormat(m_strDisplayFormat);
  SetViewMode(VqViewModeSeries);
  return 0;
}

void COpticFrame::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  ResetLayout();
}

// Wraps a key message as a view operation, so keys that reach the frame run the same handler as
// those of a view. Nonzero means the key was used.
int COpticFrame::ViewKeyDown(COpticFrame* grid, COptic* view, UINT ch, UINT repeat, UINT flags) {
  CParamViewOperation op;
  op.pFrame = grid;
  op.pView = view;
  op.nEvent = kEventKeyDown;
  op.nChar = ch;
  op.nRepCnt = repeat;
  op.nFlags = flags;
  return OnViewKeyDown(&op);
}

void COpticFrame::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
  if (m_pActiveView && ViewKeyDown(this, m_pActiveView, ch, repeat, flags)) return;
  CWnd::OnKeyDown(ch, repeat, flags);
}

BOOL COpticFrame::PreTranslateMessage(MSG* msg) {
  // Arrow keys (0x25 to 0x28) and the Windows keys go straight to this window's own key handler
  // instead of through the base class's translation.
  if (msg->message == WM_KEYDOWN &&
      ((msg->wParam >= 0x25 && msg->wParam <= 0x28) || msg->wParam == 0x5B || msg->wParam == 0x5C))
    return BOOL(SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam));
  return CWnd::PreTranslateMessage(msg);
}

LRESULT COpticFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VIEW_OPERATION) return OnViewOperationMessage(wParam, lParam);
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Timers 10, 100 and 200 fire once; each is killed before its work so that the work may arm it
// again. 400 and 401 repeat the scrolling, and unknown timers are killed.
void COpticFrame::OnTimer(UINT_PTR id) {
  switch (id) {
    case 10:
      KillTimer(10);
      DoNextTimerCmd();
      break;
    case 100:
      KillTimer(100);
      // RemoveAllOptic clears the pointer, so a change still pending when the views are deleted is
      // dropped.
      if (m_pChangeView) DoImageChangeRelate(this, m_pChangeView, m_nChangeStep, m_nChangeTarget);
      break;
    case 200:
      KillTimer(200);
      DoMakeLocalizer(this);
      break;
    case 400:
    case 401:
      // 400 scrolls back and 401 forward, until a step moves nothing, as at the end of the study.
      if (!DoScollDisplay(id == 400 ? -1 : 1)) {
        KillTimer(id);
        m_nScrollTimer = 0;
      }
      break;
    default:
      KillTimer(id);
      break;
  }
  CWnd::OnTimer(id);
}

void COpticFrame::OnPaint() {
  // Created before the early returns, because BeginPaint is what clears the update region; without
  // it Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_nScrollPos <= 0) return;
  GetDisplayRect();
  dc.FillSolidRect(&m_rcScrollHalf[0], RGB(0, 0, 0));
  dc.FillSolidRect(&m_rcScrollHalf[1], RGB(0, 0, 0));
  int items = m_nViewMode == VqViewModeSeries ? int(m_slots.size())
                                              : (m_pStoreStudy ? m_pStoreStudy->GetImageCount() : 0);
  int start = m_nViewMode == VqViewModeSeries ? m_nSeriesStart : m_nImageStart;
  // Arrows are drawn only when there is more than one page.
  if (items <= m_nDisplayCount) return;
  CFont font;
  font.CreateFont(m_nScrollThickness, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Arial");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 255, 0));
  // Each arrow shows that there is more on its side: with 10 items, 4 cells and start 4 both
  // appear, since 4 + 4 is below 10.
  if (start > 0) dc.DrawText("<<", &m_rcScrollHalf[0], 37);
  if (start + m_nDisplayCount < items) dc.DrawText(">>", &m_rcScrollHalf[1], 37);
  // The old font goes back before the local one is destroyed, as a font must not be deleted while
  // selected.
  dc.SelectObject(old);
}

void COpticFrame::OnLButtonDown(UINT flags, CPoint pt) {
  // Ends a repeat that is still running, since m_nScrollTimer can hold only one timer.
  if (m_nScrollTimer) {
    KillTimer(m_nScrollTimer);
    m_nScrollTimer = 0;
  }
  for (int half = 0; half < 2; ++half) {
    if (!m_rcScrollHalf[half].PtInRect(pt)) continue;
    // The first step happens at once; the 150 ms repeat starts only if it moved something. A click
    // on the strip does not go on to the base class.
    if (DoScollDisplay(half == 0 ? -1 : 1)) {
      m_nScrollTimer = half == 0 ? 400 : 401;
      SetTimer(m_nScrollTimer, 150, nullptr);
    }
    return;
  }
  CWnd::OnLButtonDown(flags, pt);
}

void COpticFrame::OnLButtonUp(UINT flags, CPoint pt) {
  // Letting go of the button ends the repeat; the test avoids killing timer 0 when none runs.
  if (m_nScrollTimer) {
    KillTimer(m_nScrollTimer);
    m_nScrollTimer = 0;
  }
  CWnd::OnLButtonUp(flags, pt);
}
