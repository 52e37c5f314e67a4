// COpticFrame: the view input handlers, the mouse-driven operations and their relate step, and
// the image operations of the operation table.
#include <display/CornerTexts.h>
#include <display/OpticFrame.h>
#include <display/VqDicomInfoShower.h>

#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <radix/CPseudoInfo.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <ui/CClientDC.h>
#include <ui/Ui.h>

#include <cstdlib>

#include "Profile.h"

using display::KeyDown;

// The message carries a pointer to the operation in lParam. The event is range-checked before it
// indexes the handler table, and pFrame is filled in here, so the handlers can use pFrame and
// pView without testing them. An event without a handler for the current use mode gives 0.
LRESULT COpticFrame::OnViewOperationMessage(WPARAM, LPARAM lParam) {
  CParamViewOperation* op = reinterpret_cast<CParamViewOperation*>(lParam);
  if (!op || !op->pView || op->nEvent < 0 || op->nEvent >= kEventCount) return 0;
  op->pFrame = this;
  VIEW_HANDLER handler = GetViewHandler(m_nUseMode, op->nEvent);
  return handler ? handler(op) : 0;
}

// ============================================================================================
// running operations
// ============================================================================================

namespace {

// A result of 1 is the signal that the operation can be repeated on related views: only then are
// the function and its record kept in the view for DoViewOperationRelate. An operation that
// returns 0 is never replayed, even if it changed something.
int RunOperation(COpticFrame* frame, COptic* view, IMAGE_OPERATION fun, CParamImageOperation& record) {
  int result = fun(&record);
  if (result == 1) view->SetLastOperation(reinterpret_cast<void*>(fun), &record);
  (void)frame;
  return result;
}

}  // namespace

// Runs the function bound to the active mouse slot. Phase 1 is a press, 2 a move and 3 a release.
// A press is first offered to the adjust areas and the add box, which may use it up. The related
// views are not touched here; the handlers call DoViewOperationRelate when the gesture ends.
int COpticFrame::DoViewOperationFun(CParamViewOperation* op, int phase) {
  if (!op || !op->pFrame || !op->pView) return 0;
  COpticFrame* frame = op->pFrame;
  COptic* view = op->pView;
  CPoint pt(op->x, op->y);
  if (phase == 1) {
    CString parameter;
    int area = view->TestImageAdjustType(pt, 1, parameter);
    // A press in this area only binds slot 1 to the area function. The reset and change areas
    // below react only once that binding exists; before it, a press there goes on to the ordinary
    // operation.
    if (area == IAT_OpArea) {
      frame->SetMouseFunction(1, IAT_OpArea);
      return 0;
    }
    if (area == IAT_ResetWL && frame->m_mouseFun[1] == IAT_OpArea) {
      // DoExecOperationFunction works on the frame's active view and relays its operation to the
      // related views before it returns. The window reset is therefore finished everywhere before
      // the size reset stores its own record.
      frame->DoExecOperationFunction(IAT_ResetWL, "", 0);
      frame->DoExecOperationFunction(IAT_ResetSize, "", 0);
      return 0;
    }
    if (area == IAT_Change && !parameter.IsEmpty() && frame->m_mouseFun[1] == IAT_OpArea) {
      frame->DoExecOperationFunction(IAT_Change, parameter, 0);
      return 0;
    }
    const bool inAddBox = COptic::m_nOpShowMTAdd != 0 && view->GetOpRect(kAreaTopRight).PtInRect(pt);
    const bool shift = (op->nFlags & MK_SHIFT) != 0;
    CWnd* mainFrame = frame->m_pUserWnd;
    const bool mirrored = s_teaching && mainFrame && s_teaching->IsMirrored(mainFrame);
    const bool press =
        op->nEvent == kEventLButtonDown || op->nEvent == kEventRButtonDown || op->nEvent == kEventMButtonDown;
    // The panel that mirrors the frame takes the image of a press in the add box, and of a
    // Shift-click anywhere in the view; the operation goes on.
    if (mirrored && ((press && inAddBox && !shift) || (shift && op->nEvent == kEventLButtonDown)))
      s_teaching->AddImage(mainFrame, view);
    if (inAddBox && (shift || !mirrored)) {
      // Without a teaching panel (or with Shift) the add-box mode decides.
      int mode = COptic::m_nOpShowMTAdd;
      // Mode 2 uses up the press. In the other modes the press goes on to the mouse function
      // below, even after an image was added to the comparison.
      if (mode == 2) return DoAddBookImage(frame, view);
      if (op->nFlags & MK_CONTROL) {
        // The box only reacts while the mode is nonzero, so a Ctrl press in mode 1 gives (1 + 1) %
        // 2 = 0 and switches it off.
        if (mode < 2) COptic::SetShowMTAdd((mode + 1) % 2);
      } else if (mode == 1) {
        DoAddCompare(frame, view, nullptr, 0);
      }
    }
  }
  CParamImageOperation record;
  record.pSource = op;
  record.nPhase = phase;
  int slot = view->GetActiveMouseIndex();
  int type = frame->GetMouseFunction(slot);
  SMouseParam* mouse = view->GetMouseParam(slot);
  // While dragging with the area function, the place of the first press, not the current pointer,
  // decides which operation runs. The drag thus keeps its meaning after the pointer leaves the
  // area. A move without vertical change keeps the plain area type.
  if (slot == 1 && phase == 2 && type == IAT_OpArea && mouse && mouse->arrPoints.GetSize() > 0 &&
      pt.y != mouse->ptLast.y) {
    CString ignored;
    type = view->TestImageAdjustType(mouse->arrPoints[0], 2, ignored);
  }
  record.nType = type;
  if (mouse) {
    // The deltas are relative to the previous event of this slot, not to the press: from (100,80)
    // to (103,78) gives dx 3 and dy -2. ptLast must be replaced after both are taken, or the next
    // move would count the same distance again.
    record.dx = pt.x - mouse->ptLast.x;
    record.dy = pt.y - mouse->ptLast.y;
    mouse->ptLast = pt;
    // The press point stays at index 0 until the release, where the area test above reads it.
    // Leftover points would make the next drag use an old position.
    if (phase == 1) mouse->arrPoints.Add(pt);
    if (phase == 3) mouse->arrPoints.RemoveAll();
  }
  const int shape = frame->m_nOverlayShape;
  // Shift turns the zoom function into the magnifying glass, which is shape 15 of the overlay
  // operation. The frame's shape is borrowed for this one call and put back right after it, so the
  // selected drawing tool survives.
  const bool glass = type == IAT_Zoom && KeyDown(VK_SHIFT);
  if (glass) {
    type = IAT_Overlay;
    frame->m_nOverlayShape = 15;
  }
  IMAGE_OPERATION fun = frame->GetFunImageOperation(type);
  CTeachingLink* panel = frame->PanelLink();
  // A panel's views keep their layout: no big view there.
  if (panel && type == IAT_BigMode) fun = nullptr;
  int result = fun ? RunOperation(frame, view, fun, record) : 0;
  if (glass) frame->m_nOverlayShape = shape;
  // The panel is told after the local run and whatever the result was. The type sent is the one
  // that really ran, so a glass drag arrives as an overlay operation.
  if (fun && panel && !op->bNoMirror) panel->ImageOperation(frame->m_pUserWnd, view, type);
  return result;
}

// Runs an operation by its type, without mouse movement. Phase 1 is set because the switch
// operations accept nothing else from an event, while window and zoom take their values from
// strParam. The caller still has to call DoViewOperationRelate.
int COpticFrame::DoViewOperationFun(CParamViewOperation* op, int type, CString parameter) {
  if (!op || !op->pFrame || !op->pView) return 0;
  IMAGE_OPERATION fun = op->pFrame->GetFunImageOperation(type);
  CTeachingLink* panel = op->pFrame->PanelLink();
  if (panel && type == IAT_BigMode) fun = nullptr;
  if (!fun) return 0;
  CParamImageOperation record;
  record.pSource = op;
  record.nPhase = 1;
  record.nType = type;
  record.strParam = parameter;
  int result = RunOperation(op->pFrame, op->pView, fun, record);
  if (panel && !op->bNoMirror) panel->ImageOperation(op->pFrame->m_pUserWnd, op->pView, type);
  return result;
}

// Entry for commands that do not come from the mouse. It builds an operation on the active view
// with event -1, which no real event uses, and relays it at once. The return value is that of the
// relay, not of the operation itself.
int COpticFrame::DoExecOperationFunction(int type, CString parameter, int noMirror) {
  COptic* view = m_pActiveView;
  if (!view) return 0;
  CParamViewOperation op;
  op.pFrame = this;
  op.pView = view;
  op.nEvent = -1;
  op.bNoMirror = noMirror;
  DoViewOperationFun(&op, type, parameter);
  return DoViewOperationRelate(&op);
}

// Repeats the last kept operation on the related views. During a drag each move overwrites the
// kept record, and the relay runs at the end, so the related views are changed once, with the
// final values, and not at every move.
int COpticFrame::DoViewOperationRelate(CParamViewOperation* op) {
  if (!op || !op->pFrame || !op->pView || !op->pView->GetLastOperationFun()) return 0;
  COpticFrame* frame = op->pFrame;
  COptic* view = op->pView;
  CArray<COptic*, COptic*> related, others;
  GetRelateViewArray(frame, view, related, others, 0);
  IMAGE_OPERATION fun = reinterpret_cast<IMAGE_OPERATION>(view->GetLastOperationFun());
  CParamImageOperation kept = *static_cast<CParamImageOperation*>(view->GetLastOperationRecord());
  int result = 0;
  for (int i = 0; i < related.GetSize(); ++i) {
    // Each view starts from a fresh copy because the operation may write into its record. The
    // function is called directly and not through RunOperation, so a replay leaves no record of
    // its own and cannot start another relay.
    CParamImageOperation replay = kept;
    // Without a source the operation skips its input part and applies the results already in the
    // record. The kept source belongs to the event that ran the operation, often an earlier mouse
    // move, so it must not be read here.
    replay.pSource = nullptr;
    replay.pFrame = frame;
    replay.pView = related[i];
    replay.nPhase = -1;
    result = fun(&replay);
  }
  // These views only need a repaint: they are not operated on, but some share the image parameters
  // that were just changed.
  for (int i = 0; i < others.GetSize(); ++i)
    if (others[i] != view && others[i]->GetSafeHwnd()) others[i]->Invalidate(FALSE);
  // Clearing the record keeps a later release or mouse leave from applying the same operation
  // again, which would undo a switch such as flip.
  view->ClearLastOperation();
  return result;
}

// Sorts the visible views by the relate mode: 1 takes all, 2 the selected ones, 3 the same row and
// 4 the same column. Modes 5 and 6 act like 1 and 2 only when kind is 1. Under other modes nothing
// is related. A view that qualifies but has no image lands in neither array.
int COpticFrame::GetRelateViewArray(COpticFrame* frame, COptic* view, CArray<COptic*, COptic*>& related,
                                    CArray<COptic*, COptic*>& others, int kind) {
  if (!frame || !view) return 0;
  int mode = frame->m_nOpRelateMode;
  CShowView* own = static_cast<CShowView*>(view->GetMyShowView());
  int row = own ? own->nRow : -1, col = own ? own->nCol : -1;
  for (int i = 0; i < frame->m_nDisplayCount; ++i) {
    COptic* v = frame->GetShowViewerByIndex(i);
    if (!v || !v->IsWindowVisible()) continue;
    // In modes 1 and 2, a view that uses the same parameter object must not be operated on again.
    // With flip, the first run sets the shared m_nFlip to 1 and a second run would set it back to
    // 0, so such views are only repainted.
    bool shares = v->GetImageParam() && v->GetImageParam() == view->GetImageParam();
    if (mode == 1 || (kind == 1 && mode == 5)) {
      if (v == view) continue;
      if (shares)
        others.Add(v);
      else if (v->GetDicomImage(0))
        related.Add(v);
    } else if (mode == 2 || (kind == 1 && mode == 6)) {
      if (v == view) continue;
      if (!v->GetIsVqViewSelect() || shares)
        others.Add(v);
      else if (v->GetDicomImage(0))
        related.Add(v);
    } else if (mode == 3 || mode == 4) {
      CShowView* cell = static_cast<CShowView*>(v->GetMyShowView());
      int line = mode == 3 ? (cell ? cell->nRow : -1) : (cell ? cell->nCol : -1);
      // The cell is compared by row in mode 3 and by column in mode 4. A view without a cell has
      // -1, and the test for mine < 0 keeps two such views from matching each other.
      int mine = mode == 3 ? row : col;
      if (v == view || line != mine || mine < 0)
        others.Add(v);
      else if (v->GetDicomImage(0))
        related.Add(v);
    } else {
      if (v != view) others.Add(v);
    }
  }
  return 1;
}

// ============================================================================================
// handlers of a normal grid
// ============================================================================================

int COpticFrame::OnViewKeyDown(CParamViewOperation* op) {
  // Keys are left to the callback in m_fnKey; without one the result is 0.
  COpticFrame* frame = op->pFrame;
  return frame && frame->m_fnKey ? frame->m_fnKey(op) : 0;
}

int COpticFrame::OnViewKeyUp(CParamViewOperation*) { return 0; }
int COpticFrame::OnViewMouseHover(CParamViewOperation*) { return 0; }

int COpticFrame::OnViewMouseMove(CParamViewOperation* op) {
  // Every move is passed on as phase 2, whether a button is down or not. The active slot decides
  // which function it reaches.
  int result = DoViewOperationFun(op, 2);
  if (CTeachingLink* panel = op->pFrame->PanelLink())
    panel->Pointer(op->pFrame->m_pUserWnd, op->pView, CPoint(op->x, op->y));
  return result;
}

// The order of the tests matters: a clickable item of the corner texts wins over the bottom left
// box, and both win over the mouse function and the order mode. A press used up by the first two
// does not set the button flag, so no drag starts.
int COpticFrame::OnViewLButtonDown(CParamViewOperation* op) {
  COptic* view = op->pView;
  COpticFrame* frame = op->pFrame;
  CPoint pt(op->x, op->y);
  if (CStoreImage* image = view->GetStoreImage()) {
    CRect rect;
    CString fun, tip;
    CVqDicomInfoShower* shower = display::GetImageShower(image);
    if (shower && shower->GetClickItem(pt, rect, fun, tip)) {
      frame->DoShowItemClick(view, fun);
      return 1;
    }
    if (view->GetOpRect(kAreaBottomLeft).PtInRect(pt) &&
        ((frame->m_nViewMode == 0 && image->GetFileInfo()) || frame->m_bImageSelectMode)) {
      if (frame->m_bImageSelectMode)
        frame->SetImageSelectMark(view);
      else
        frame->DoShowItemClick(view, "115");
      view->Invalidate(FALSE);
      return 1;
    }
  }
  if (!frame->m_bOrderMode) {
    // Ctrl switches the selection that relate mode 2 uses to pick its views. The press still
    // starts the normal operation afterwards.
    if (op->nFlags & MK_CONTROL) view->SetIsVqViewSelect(view->GetIsVqViewSelect() ? 0 : 1);
    // The flag also tells OnViewLButtonUp that the press began in this view. In order mode it
    // stays unset, and the release is then examined as a possible drop.
    view->SetIsMouseLBDown(1);
    return DoViewOperationFun(op, 1);
  }
  return frame->DoOrderClick(op);
}

int COpticFrame::OnViewLButtonUp(CParamViewOperation* op) {
  COptic* view = op->pView;
  COpticFrame* frame = op->pFrame;
  // No button flag means the press was not started as an operation here, so the release may end a
  // drag from a preview or another view. If it is no such drop, it continues as an ordinary
  // release.
  if (!view->GetIsMouseLBDown()) {
    if (CStoreManager* manager = static_cast<CStoreManager*>(frame->GetStoreManager())) {
      COptic* preview = static_cast<COptic*>(manager->GetPreviewLDownOptic());
      COptic* dragged = static_cast<COptic*>(manager->GetViewerLDownOptic());
      // Both drag sources are cleared before any of the returns below, so a later release cannot
      // pick up a finished drag.
      manager->SetPreviewLDownOptic(nullptr);
      manager->SetViewerLDownOptic(nullptr);
      // Only a drag from a preview adds to the comparison; any other drag would just empty the view.
      if (manager->GetCompareMode() && preview) {
        DoAddCompare(frame, preview, view, 1);
        return 0;
      }
      // In order mode with image selection, the dragged view's image is ordered relative to this
      // view. Only a positive result switches the frame to series order mode.
      if (frame->m_bOrderMode && frame->m_bImageSelectMode && dragged) {
        view->SetTimerText("移动到这里", 2000);
        int result = DoOrderImage(frame, dragged, view);
        if (result > 0) frame->SetIsSeriesOrderMode(1);
        return result;
      }
    }
  }
  // The order is fixed: phase 3 runs while the points and the button flag still describe the drag,
  // then both are cleared, and the relay comes last so that it sends the final record.
  DoViewOperationFun(op, 3);
  if (SMouseParam* mouse = view->GetMouseParam(-1)) {
    mouse->ptLast = CPoint(0, 0);
    mouse->arrPoints.RemoveAll();
  }
  view->SetIsMouseLBDown(0);
  view->Invalidate(FALSE);
  return DoViewOperationRelate(op);
}

namespace {

// Runs one press with the double-click flag set, and lowers the flag afterwards. No phase 3
// follows, so the point that phase 1 added is removed here by hand; otherwise it would remain the
// first point of the next drag.
int DoubleClick(CParamViewOperation* op, void (COptic::*set)(int)) {
  COptic* view = op->pView;
  (view->*set)(1);
  COpticFrame::DoViewOperationFun(op, 1);
  if (SMouseParam* mouse = view->GetMouseParam(-1)) {
    mouse->ptLast = CPoint(0, 0);
    mouse->arrPoints.RemoveAll();
  }
  (view->*set)(0);
  return COpticFrame::DoViewOperationRelate(op);
}

// Shared by the right and middle buttons, with the same order as the left release but without the
// drop handling. The setter lowers the flag of the button concerned, after phase 3 has run.
int Release(CParamViewOperation* op, void (COptic::*set)(int)) {
  COptic* view = op->pView;
  COpticFrame::DoViewOperationFun(op, 3);
  if (SMouseParam* mouse = view->GetMouseParam(-1)) {
    mouse->ptLast = CPoint(0, 0);
    mouse->arrPoints.RemoveAll();
  }
  (view->*set)(0);
  int result = COpticFrame::DoViewOperationRelate(op);
  view->Invalidate(FALSE);
  return result;
}

}  // namespace

int COpticFrame::OnViewLButtonDblClk(CParamViewOperation* op) {
  DoubleClick(op, &COptic::SetIsMouseLDBDown);
  return 0;
}

int COpticFrame::OnViewMButtonDblClk(CParamViewOperation* op) {
  DoubleClick(op, &COptic::SetIsMouseMDBDown);
  return 0;
}

int COpticFrame::OnViewRButtonDblClk(CParamViewOperation* op) {
  return DoubleClick(op, &COptic::SetIsMouseRDBDown);
}

int COpticFrame::OnViewRButtonDown(CParamViewOperation* op) {
  COpticFrame* frame = op->pFrame;
  const bool reportImages = frame->IsShowRptImage() != 0;
  const bool inPrintBox = op->pView->GetOpRect(kAreaBottomLeft).PtInRect(CPoint(op->x, op->y)) != 0;
  // With report images shown in order mode, the bottom left box marks the image for printing
  // instead of starting an operation.
  if (frame->m_bOrderMode && reportImages && inPrintBox) {
    frame->SetImagePrintMark(op->pView);
    return 1;
  }
  // In order mode the right button keeps its mouse function only in image view mode without report
  // images. In the remaining cases the press ends the series order mode.
  if (!frame->m_bOrderMode || (frame->m_nViewMode == VqViewModeImage && !reportImages)) {
    op->pView->SetIsMouseRBDown(1);
    return DoViewOperationFun(op, 1);
  }
  frame->SetIsSeriesOrderMode(0);
  return 0;
}

int COpticFrame::OnViewRButtonUp(CParamViewOperation* op) { return Release(op, &COptic::SetIsMouseRBDown); }
int COpticFrame::OnViewMButtonUp(CParamViewOperation* op) { return Release(op, &COptic::SetIsMouseMBDown); }

int COpticFrame::OnViewMButtonDown(CParamViewOperation* op) {
  op->pView->SetIsMouseMBDown(1);
  return DoViewOperationFun(op, 1);
}

int COpticFrame::OnViewMouseWheel(CParamViewOperation* op) {
  COptic* view = op->pView;
  COpticFrame* frame = op->pFrame;
  // (-1, -1) means that no glass is shown, in which case the wheel changes images even with Shift
  // held.
  if ((KeyDown(VK_SHIFT) || frame->m_nOverlayShape == 15) && view->GetGlassPoint() != CPoint(-1, -1)) {
    // A usual wheel notch of 120 gives a change of 2, and movements below 60 are dropped by the
    // integer division. Ctrl applies the change to the base, otherwise it goes to the size.
    int change = op->zDelta / 60;
    if (KeyDown(VK_CONTROL))
      view->SetGlassBase(view->GetGlassBase() + change);
    else
      view->SetGlassSize(view->GetGlassSize() + change);
    return 0;
  }
  CParamImageOperation record;
  record.pSource = op;
  // Phase 0 marks the wheel. With an empty step text, OpImageChange accepts phases 0 and 2 and
  // takes the direction from zDelta itself.
  record.nPhase = 0;
  CString step = frame->m_strImageChangeStep;
  // Turning the wheel forward goes back through the images, so a configured step of "3" becomes
  // "-3", and "[P]" becomes "-[P]".
  if (!step.IsEmpty() && op->zDelta > 0) step = "-" + step;
  record.strParam = step;
  // Called directly and not through DoViewOperationFun: the wheel changes images whatever function
  // is bound to the buttons, and the slot's points stay untouched.
  OpImageChange(&record);
  return 0;
}

int COpticFrame::OnViewMouseLeave(CParamViewOperation* op) {
  COptic* view = op->pView;
  // The release may happen outside this view, so the button flags are dropped now and the drag
  // counts as ended.
  view->SetIsMouseLBDown(0);
  view->SetIsMouseRBDown(0);
  view->SetIsMouseMBDown(0);
  view->SetValuePickerPoint(CPoint(-1, -1));
  view->SetGlassPoint(CPoint(-1, -1));
  if (view->GetIsMouseOnClick()) {
    view->SetIsMouseOnClick(0, CRect());
    view->Invalidate(TRUE);
  }
  // This takes the place of the relay at the release: what the drag changed up to here still
  // reaches the related views.
  int result = DoViewOperationRelate(op);
  // The pointer goes away at the peer.
  if (CTeachingLink* panel = op->pFrame->PanelLink())
    panel->Pointer(op->pFrame->m_pUserWnd, view, CPoint(-1, -1));
  return result;
}

int COpticFrame::OnViewMouseActivate(CParamViewOperation* op) {
  op->pFrame->DoSetViewActive(op->pView);
  return 1;
}

// ============================================================================================
// handlers of a preview grid
// ============================================================================================

int COpticFrame::OnPreviewLButtonDown(CParamViewOperation* op) {
  // The pressed view is remembered in the manager as the drag source, even when it has no image.
  // OnPreviewLButtonUp reads it for a drop inside the preview grid, OnViewLButtonUp for a drop on
  // a normal view.
  COptic* view = op->pView;
  COpticFrame* frame = op->pFrame;
  if (CStoreManager* manager = static_cast<CStoreManager*>(frame->GetStoreManager()))
    manager->SetPreviewLDownOptic(view);
  CStoreImage* image = view->GetStoreImage();
  if (!image) return 0;
  CPoint pt(op->x, op->y);
  if (view->GetOpRect(kAreaBottomLeft).PtInRect(pt)) {
    if (!frame->m_bImageSelectMode) {
      CString text;
      text.Format("115,%lu", (unsigned long)reinterpret_cast<uintptr_t>(view));
      frame->DoShowItemClick(view, text);
    } else {
      image->SetSelectMark(image->GetSelectMark() > 0 ? 0 : 1);
    }
    return 1;
  }
  if ((op->nFlags & MK_SHIFT) && view->GetOpRect(kAreaTopLeft).PtInRect(pt)) {
    // Shift in the top left box switches between view modes 0 and 1, as (0 + 1) % 2 is 1 and (1 +
    // 1) % 2 is 0.
    frame->SetViewMode(VqViewMode((frame->m_nViewMode + 1) % 2));
    return 1;
  }
  if (image->GetThumbnailWidth() > 0 && image->GetStatus() <= 99) image->StopAndDown();
  return 0;
}

int COpticFrame::OnPreviewLButtonUp(CParamViewOperation* op) {
  COpticFrame* frame = op->pFrame;
  CStoreManager* manager = static_cast<CStoreManager*>(frame->GetStoreManager());
  if (!manager || !manager->GetPreviewLDownOptic()) return 0;
  COptic* source = static_cast<COptic*>(manager->GetPreviewLDownOptic());
  manager->SetPreviewLDownOptic(nullptr);
  // Press and release in the same view is a click and not a drag, so it only takes the focus.
  if (source == op->pView) {
    op->pView->SetFocus();
    return 0;
  }
  // The drag distance in cells becomes the paging step. Dragging from cell 5 to cell 2 gives 3;
  // the start moves on by 3, so with consecutive images the dragged one ends up in cell 2. In
  // series mode the prefix S makes OpImageChange move the series start instead.
  int step = source->GetVqViewIndex() - op->pView->GetVqViewIndex();
  CParamImageOperation record;
  record.pSource = op;
  CString text;
  text.Format(frame->m_nViewMode == VqViewModeSeries ? "S%d" : "%d", step);
  record.strParam = text;
  OpImageChange(&record);
  return 0;
}

int COpticFrame::OnPreviewLButtonDblClk(CParamViewOperation* op) {
  DoAddCompare(op->pFrame, op->pView, nullptr, 1);
  return 0;
}

int COpticFrame::OnPreViewRButtonDown(CParamViewOperation* op) {
  COptic* view = op->pView;
  if (op->pFrame->m_nViewMode == VqViewModeSeries && view->GetStoreSeries()) {
    CStoreStudy* study = static_cast<CStoreStudy*>(view->GetStoreSeries()->GetMyStoreStudy());
    // A study that was made for image comparison takes no fusion series.
    if (study && study->GetForImageCompare() == 0) study->AddFusionSeries(view->GetStoreSeries());
  }
  return 0;
}

int COpticFrame::OnPreviewRButtonDblClk(CParamViewOperation*) { return 0; }

// ============================================================================================
// image operations
// ============================================================================================

bool COpticFrame::PrepareSource(CParamImageOperation* op) {
  // For a direct call the frame and view come from the event. In a replay there is no source, and
  // the values set by DoViewOperationRelate are kept. Operations that need image parameters still
  // have to test for them.
  if (op->pSource) {
    op->pFrame = op->pSource->pFrame;
    op->pView = op->pSource->pView;
  }
  return op->pFrame && op->pView;
}

// Last step of the zoom (0), move (1) and window (2) operations. A view without image parameters
// is left alone.
void COpticFrame::CommonTail(CParamImageOperation* op, int which) {
  COptic* view = op->pView;
  CImageParam* p = view->GetImageParam();
  if (!p) return;
  if (which != 2) p->m_nLimitMG = op->pFrame->m_nLimitMG;
  if (p->m_fScale < 1.0f && p->m_nInterpolate) {
    // One repaint without smoothing, drawn now: pumping the queue here would run the next mouse
    // moves and the release inside this operation, and the record kept for the related views
    // afterwards would be an older one.
    p->m_nInterpolate = 0;
    view->Invalidate(FALSE);
    // UpdateWindow paints while m_nInterpolate is still 0. Without it the paint would come after
    // the value is restored, and the quick unsmoothed picture would never appear. The final
    // Invalidate then asks for the smoothed one.
    view->UpdateWindow();
    p->m_nInterpolate = 1;
  }
  // A window change ends the state left by OpImageResetWL, and a zoom or move the one left by
  // OpImageResetSize.
  if (which == 2)
    view->SetIsResetWL(0);
  else
    view->SetIsResetSize(0);
  // Only a move asks for the background to be erased, since shifting the image can uncover parts
  // of the view.
  view->Invalidate(which == 1 ? TRUE : FALSE);
}

// Gets the window from a text, from a drag or, in a replay, from the record. The first two only
// fill the record with final numbers and the common part below applies them, so the related views
// receive the same window and not another delta.
int COpticFrame::OpImageWLAdjust(CParamImageOperation* op) {
  if (op->pSource) {
    COpticFrame* frame = op->pSource->pFrame;
    COptic* view = op->pSource->pView;
    if (!op->strParam.IsEmpty()) {
      // "40,400" means centre 40 and width 400. A text without a comma, with nothing before it, or
      // with a width of 0 or less is refused.
      int comma = op->strParam.Find(',');
      if (comma <= 0) return 0;
      int centre = atoi(op->strParam.Left(comma));
      int width = atoi(op->strParam.Mid(comma + 1));
      if (width <= 0) return 0;
      op->nCenter = centre;
      op->nWidth = width;
      op->pFrame = frame;
      op->pView = view;
      op->nWindowMode = 2;
    } else {
      if (op->nPhase != 2 || !frame || !view || !view->GetImageParam()) return 0;
      op->pFrame = frame;
      op->pView = view;
      int step = frame->m_nWLStep;
      if (step <= 0) {
        step = 2;
        CDicomImage* image = view->GetDicomImage(0);
        CRect client;
        view->GetClientRect(&client);
        if (image && client.Width() > 0) {
          // With no fixed step, a drag across the whole view covers about the image's value range:
          // a range of 4000 in a view 500 wide gives 8 per point. The result is at least 1, and
          // without an image it stays 2.
          step = int((image->GetMaxPixelValue() - image->GetMinPixelValue()) / client.Width());
          if (step < 1) step = 1;
        }
      }
      // Moving right widens the window and moving up raises the centre. With step 8, dx 2 and dy
      // -3 give dw 16 and dc 24.
      int dw = op->dx * step, dc = -op->dy * step;
      bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
      if (shift && ctrl) {
        dw *= 8;
        dc *= 8;
      } else if (shift) {
        dw /= 2;
        dc /= 2;
      } else if (ctrl) {
        dw *= 2;
        dc *= 2;
      }
      // The first of these keys holds the width fixed during the drag, the second the centre.
      if (KeyDown(0x5B)) dw = 0;
      if (KeyDown(0x5C)) dc = 0;
      CImageParam* p = view->GetImageParam();
      if (p->m_nSecondLayer) {
        op->nSecondCenter = p->m_nSecondCenter + dc;
        op->nSecondWidth = p->m_nSecondWidth + dw;
        op->nWindowMode = 1;
      } else {
        op->nCenter = p->m_nWindowCenter + dc;
        op->nWidth = p->m_nWindowWidth + dw;
      }
    }
  }
  if (!op->pFrame || !op->pView) return 0;
  CImageParam* p = op->pView->GetImageParam();
  if (!p) return 0;
  // A replay can meet a view whose second layer is off, so the layer is switched on before its
  // window is set. The first layer's window is reset to 0.
  if (op->nWindowMode == 1) {
    p->m_nSecondLayer = 1;
    p->m_nWindowCenter = p->m_nWindowWidth = 0;
    p->m_nSecondCenter = op->nSecondCenter;
    p->m_nSecondWidth = op->nSecondWidth;
  } else if (op->nWindowMode == 2 && p->m_nSecondLayer) {
    p->m_nSecondCenter = op->nCenter - (p->m_nWindowCenter - p->m_nSecondCenter);
    p->m_nSecondWidth = op->nWidth - (p->m_nWindowWidth - p->m_nSecondWidth);
    // This must come last, as the two lines above still read the old window values.
    p->m_nWindowCenter = p->m_nWindowWidth = 0;
  } else if (op->bResetWL < 0) {
    // A negative bResetWL marks the numbers in the record as changes to add. The width is held at
    // 1 or more.
    p->m_nWindowCenter += op->nCenter;
    p->m_nWindowWidth += op->nWidth;
    if (p->m_nWindowWidth < 1) p->m_nWindowWidth = 1;
  } else {
    int centre = op->nCenter, width = op->nWidth;
    // An absolute window on relative parameters is kept as its offset to the image's own.
    if (op->nWindowMode == 2 && p->m_nWindowMode == 1)
      if (CDicomImage* image = op->pView->GetDicomImage(0)) {
        // With the image's own window at 40/400, a requested 60/350 is stored as 20/-50. The
        // record keeps 60/350, so in a replay each view works out the offset to its own image.
        centre -= int(image->GetWindowCenter());
        width -= int(image->GetWindowWidth());
        p->m_nWindowCenter = centre;
        p->m_nWindowWidth = width;
        CommonTail(op, 2);
        return 1;
      }
    p->m_nWindowCenter = centre;
    // An absolute width must be positive, otherwise the old one stays while the centre still
    // changes. In relative mode the width is an offset, for which 0 and negative numbers are
    // valid.
    if (width > 0 || p->m_nWindowMode == 1) p->m_nWindowWidth = width;
  }
  CommonTail(op, 2);
  return 1;
}

int COpticFrame::OpImageZoom(CParamImageOperation* op) {
  bool relative = false;
  if (op->pSource) {
    COpticFrame* frame = op->pSource->pFrame;
    COptic* view = op->pSource->pView;
    if (!op->strParam.IsEmpty()) {
      CString text = op->strParam;
      // "R0.1" adds 0.1 to the current scale, while "2" sets the scale to 2. A relative 0 is
      // refused because it changes nothing, and an absolute scale must be positive.
      if (text.Left(1) == "R") {
        relative = true;
        text = text.Mid(1);
      }
      float number = float(atof(text));
      if (!(relative ? number != 0 : number > 0)) return 0;
      op->pFrame = frame;
      op->pView = view;
      op->fScale = number;
      // Mode 3 carries the relative meaning in the record. A replay never parses the text, so it
      // can only learn from this value that the number has to be added.
      op->nWindowMode = relative ? 3 : 0;
      if (number == 1.0f && view && view->GetImageParam() && view->GetImageParam()->m_nSecondLayer)
        view->GetImageParam()->m_fSecondScale = 0;
    } else {
      if (op->nPhase != 2 || !frame || !view || !view->GetImageParam()) return 0;
      CDicomImage* image = view->GetDicomImage(0);
      // An image whose pixels are not available cannot be zoomed by dragging.
      if (image && !image->GetCurrentDcmPixels()) return 0;
      op->pFrame = frame;
      op->pView = view;
      // The change is measured against the image height: on 512 rows, dx 40 and dy 24 give 64 /
      // 512 = 0.125. Moving right or down enlarges. Without an image the scale stays as it is.
      float change = image && image->GetRows() > 0 ? float(op->dx + op->dy) / image->GetRows() : 0.0f;
      CImageParam* p = view->GetImageParam();
      if (p->m_nSecondLayer) {
        op->fSecondScale = p->m_fSecondScale + change;
        op->nWindowMode = 1;
      } else {
        op->fScale = p->m_fScale + change;
      }
    }
  }
  if (!op->pFrame || !op->pView) return 0;
  CImageParam* p = op->pView->GetImageParam();
  if (!p) return 0;
  relative = op->nWindowMode == 3;
  if (op->nWindowMode == 1) {
    p->m_nSecondLayer = 1;
    p->m_fSecondScale = op->fSecondScale;
  } else if (relative) {
    p->m_fScale += op->fScale;
  } else {
    p->m_fScale = op->fScale;
  }
  CommonTail(op, 0);
  return 1;
}

int COpticFrame::OpImageMove(CParamImageOperation* op) {
  if (op->pSource) {
    if (op->nPhase != 2 || !PrepareSource(op) || !op->pView->GetImageParam()) return 0;
    CImageParam* p = op->pView->GetImageParam();
    // The pan is stored as a position, not as a distance, so related views move to the same place
    // wherever they were before.
    op->nPanX = p->m_nCenterX + op->dx;
    op->nPanY = p->m_nCenterY + op->dy;
  }
  if (!op->pFrame || !op->pView || !op->pView->GetImageParam()) return 0;
  CImageParam* p = op->pView->GetImageParam();
  p->m_nCenterX = op->nPanX;
  p->m_nCenterY = op->nPanY;
  CommonTail(op, 1);
  return 1;
}

int COpticFrame::OpImageChange(CParamImageOperation* op) {
  // Every path returns 0, so an image change is never kept for the relay; a replay would have no
  // source and stop here. In series mode DoImageChangeRelate brings the other views along instead.
  if (!op->pSource || !PrepareSource(op)) return 0;
  COpticFrame* frame = op->pFrame;
  COptic* view = op->pView;
  bool seriesPaging = false;
  int step = 0, target = -1;
  if (!op->strParam.IsEmpty()) {
    CString text = op->strParam;
    if (text.Left(1) == "S") {
      seriesPaging = true;
      text = text.Mid(1);
    }
    if (text.Find("[P]") >= 0) {
      // [P] stands for one page: in series mode the number of images of the view's series,
      // otherwise the number of views in the grid. With 6 views, "-[P]" becomes "-6" and the step
      // -6.
      CString page;
      page.Format("%d", frame->m_nViewMode == VqViewModeSeries
                            ? (view->GetStoreSeries() ? view->GetStoreSeries()->GetImageCount() : 0)
                            : frame->m_nDisplayCount);
      text.Replace("[P]", page);
    }
    // This reads 0 from a text such as "[S]" or "[T]"; those tokens are worked out just below.
    step = atoi(text);
    if (text.Find("[S]") >= 0) {
      if (frame->m_nViewMode == VqViewModeSeries) {
        text.Replace("[S]", "1");
        step = atoi(text);
      } else {
        step = 1;
        CStoreImage* image = view->GetStoreImage();
        CStoreStudy* study = frame->m_pStoreStudy;
        if (image && study) {
          CStoreSeries* series = image->GetMyStoreSeries();
          int index = -1;
          for (int i = 0; i < study->GetSeriesCount(); ++i)
            if (study->GetSeriesAt(i) == series) index = i;
          // Picks the series before or after the current one by the minus sign. Its start index
          // becomes the target, which takes precedence over the step. Beyond the first or last
          // series the target stays -1.
          index += text.Find('-') >= 0 ? -1 : 1;
          if (index >= 0 && index < study->GetSeriesCount())
            target = study->GetSeriesStartIndex(study->GetSeriesAt(index), 0);
        }
      }
    } else if (text.Find("[T]") >= 0) {
      int temporal = 1;
      if (CDicomImage* image = view->GetDicomImage(0)) {
        // Tag 0020,0105 is the number of temporal positions. With 20 of them, "[T]" steps 20
        // images, and a missing or invalid value counts as 1.
        temporal = atoi(image->GetDicomInfo()->GetDicomValue("0020,0105"));
        if (temporal <= 0) temporal = 1;
      }
      CString count;
      count.Format("%d", temporal);
      text.Replace("[T]", count);
      step = atoi(text);
    }
  } else {
    if (op->nPhase != 2 && op->nPhase != 0) return 0;
    // Without a text each event moves exactly one image, however far the pointer went. Wheel
    // forward or an upward drag goes back, anything else goes on.
    step = 1;
    if (op->pSource->zDelta > 0 || op->dy < 0) step = -1;
  }
  if (step == 0 && target < 0) return 0;
  if (frame->m_nViewMode == VqViewModeSeries) {
    if (seriesPaging) {
      int previous = frame->m_nSeriesStart;
      int to = target >= 0 ? target : previous + step;
      frame->SetShowSeriesIndex(to, 1, 0, 0);
      // The step is read back from the frame after the call, so it records how far the start
      // really moved and not how far it was asked to move.
      op->nStep = frame->m_nSeriesStart - previous;
    } else {
      int to = target >= 0 ? target : view->GetShowImageIndex() + step;
      view->SetShowImageIndex(to);
      // The view now shows another image, so the parameters are fetched again; otherwise it would
      // go on with those set for the previous image.
      view->SetImageParam(frame->GetOpImageParam(nullptr, view));
      if (frame->m_nImageChangeRelateMode > 0) DoImageChangeRelate(frame, view, step, target);
    }
    if (frame->GetSafeHwnd()) frame->SetTimer(200, 1, nullptr);
  } else {
    int previous = frame->m_nImageStart;
    int to = target >= 0 ? target : previous + step;
    frame->SetShowImageIndex(to, 0, 0, 0);
    op->nStep = frame->m_nImageStart - previous;
  }
  if (CTeachingLink* panel = frame->PanelLink())
    if (!op->pSource->bNoMirror) panel->ImagePosition(frame->m_pUserWnd, frame);
  return 0;
}

// Common body of the on/off operations. An event counts only in phase 1, so a switch flips once
// per click and not on each move. It sets the flag in the record, and that flag is what lets a
// replay pass.
int COpticFrame::RunSwitch(CParamImageOperation* op, int CParamImageOperation::*flag, bool needImage,
                           void (*apply)(COptic* view, CImageParam* param)) {
  if (op->pSource) {
    if (op->nPhase != 1 || !PrepareSource(op)) return 0;
    op->*flag = 1;
  }
  if (!(op->*flag) || !op->pView) return 0;
  CImageParam* p = op->pView->GetImageParam();
  if (!p) return 0;
  // A missing image only skips the change. The result is still 1, so the related views get the
  // switch even if this one is empty. Each view flips its own state, so views that differed before
  // still differ afterwards.
  if (!needImage || op->pView->GetDicomImage(0)) apply(op->pView, p);
  op->pView->Invalidate(TRUE);
  return 1;
}

int COpticFrame::OpImageFlip(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bFlip, true,
                   [](COptic*, CImageParam* p) { p->m_nFlip = !p->m_nFlip; });
}
int COpticFrame::OpImageReverse(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bReverse, true,
                   [](COptic*, CImageParam* p) { p->m_nReverse = !p->m_nReverse; });
}
int COpticFrame::OpImageRotateLeft(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bRotateLeft, true,
                   [](COptic*, CImageParam* p) { p->RotateAnti(); });
}
int COpticFrame::OpImageRotateRight(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bRotateRight, true,
                   [](COptic*, CImageParam* p) { p->Rotate(); });
}
int COpticFrame::OpImageInverse(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bInverse, true,
                   [](COptic*, CImageParam* p) { p->m_nInverse = !p->m_nInverse; });
}
int COpticFrame::OpImageShowDicomInfo(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bShowDicomInfo, true, [](COptic*, CImageParam* p) {
    p->m_nShowDicomInfo = !p->m_nShowDicomInfo;
    // Turning the info on also turns on the class-wide display flag, which would otherwise keep it
    // hidden if it was off. Turning it off leaves that flag alone, since other views may rely on
    // it.
    if (p->m_nShowDicomInfo) COptic::m_bShowDicomOverlayInfo = 1;
  });
}
int COpticFrame::OpImageShowOverlay(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bShowOverlay, false, [](COptic*, CImageParam* p) {
    p->m_nShowOverlay = !p->m_nShowOverlay;
    if (p->m_nShowOverlay) COptic::m_bShowDicomOverlayInfo = 1;
  });
}
int COpticFrame::OpImageShowRuler(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bShowRuler, true, [](COptic*, CImageParam* p) {
    p->m_nShowRuler = !p->m_nShowRuler;
    if (p->m_nShowRuler) COptic::m_bShowDicomOverlayInfo = 1;
  });
}
int COpticFrame::OpImageShowLocalizer(CParamImageOperation* op) {
  if (op->pSource && (op->nPhase != 1 || !PrepareSource(op))) return 0;
  if (!op->pView || !op->pFrame) return 0;
  COpticFrame* frame = op->pFrame;
  // In mode 4 the localizer belongs to the whole frame, so the frame's flag is switched and the
  // view's own setting is not touched. Both ways return 0, and the switch is not relayed.
  if (frame->m_nLocalizerMode == 4) {
    frame->m_bNeedLocalizer = !frame->m_bNeedLocalizer;
    DoMakeLocalizer(frame);
    return 0;
  }
  CImageParam* p = op->pView->GetImageParam();
  if (p && op->pView->GetDicomImage(0)) {
    p->m_nShowLocalizer = !p->m_nShowLocalizer;
    if (p->m_nShowLocalizer) {
      frame->m_bNeedLocalizer = 1;
      DoMakeLocalizer(frame);
    }
  }
  return 0;
}
int COpticFrame::OpImageInterpolate(CParamImageOperation* op) {
  if (op->pSource) {
    if (op->nPhase != 1 || !PrepareSource(op)) return 0;
    op->bInterpolate = 1;
  }
  if (!op->bInterpolate || !op->pView || !op->pView->GetImageParam()) return 0;
  if (op->pView->GetDicomImage(0))
    op->pView->GetImageParam()->m_nInterpolate = !op->pView->GetImageParam()->m_nInterpolate;
  return 1;
}
int COpticFrame::OpImageResetSize(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bResetSize, false, [](COptic* view, CImageParam* p) {
    view->ResetImageParamToView();
    // The mark stays set until a zoom or move clears it in CommonTail.
    view->SetIsResetSize(1);
    if (p->m_nSecondLayer) p->m_fSecondScale = 0;
  });
}
int COpticFrame::OpImageOriginSize(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bOriginSize, false, [](COptic*, CImageParam* p) {
    // Only the scale is set; unlike the size reset, the position and the reset mark are left as
    // they are.
    p->m_fScale = 1.0f;
    p->m_fSecondScale = 0;
  });
}
int COpticFrame::OpImageResetWL(CParamImageOperation* op) {
  return RunSwitch(op, &CParamImageOperation::bResetWL, false, [](COptic* view, CImageParam* p) {
    // What counts as reset depends on how the window is stored: 0 in relative mode, as the values
    // are offsets, and the image's own numbers in absolute mode. In a replay each view reads its
    // own image, so related views may end with different windows.
    if (p->m_nSecondLayer) {
      p->m_nSecondCenter = p->m_nSecondWidth = p->m_nWindowCenter = p->m_nWindowWidth = 0;
    } else if (p->m_nWindowMode == 1) {
      p->m_nWindowCenter = p->m_nWindowWidth = 0;  // the image's own window, relative
    } else if (CDicomImage* image = view->GetDicomImage(0)) {
      p->m_nWindowCenter = int(image->GetWindowCenter());
      p->m_nWindowWidth = int(image->GetWindowWidth());
    }
    view->SetIsResetWL(1);
  });
}
int COpticFrame::OpImageBigMode(CParamImageOperation* op) {
  if (op->pSource) {
    if (op->nPhase != 1 || !PrepareSource(op)) return 0;
    op->bBigMode = 1;
  }
  if (!op->bBigMode || !op->pView || !op->pFrame) return 0;
  // The result is 0, so the relay does not enlarge the related views as well.
  op->pFrame->SetBigView(op->pView);
  return 0;
}

// Drives the drawing tools through press, move and release. All paths return 0, so drawing is not
// repeated on related views; a finished overlay is passed to the panel separately at the release.
int COpticFrame::OpImageOverlay(CParamImageOperation* op) {
  if (!op->pSource || !PrepareSource(op)) return 0;
  COpticFrame* frame = op->pFrame;
  COptic* view = op->pView;
  CPoint pt(op->pSource->x, op->pSource->y);
  UINT flags = op->pSource->nFlags;
  const int shape = frame->m_nOverlayShape;
  // The view's own tools follow the pointer while the button is held.
  if (shape == 11 || shape == 12 || shape == 15) {
    // Any phase other than press or move gives (-1, -1), which takes the tool off the view when
    // the button is released.
    CPoint at = op->nPhase == 1 || op->nPhase == 2 ? pt : CPoint(-1, -1);
    if (shape == 11) frame->SetValuePickerPoint(view, at, 0);
    if (shape == 12) {
      view->SetProjectPoint(at, 0);
      frame->SetProjectPoint(view, at);
    }
    if (shape == 15) frame->SetGlassPoint(view, at, 0);
    view->Invalidate(FALSE);
    return 0;
  }
  // Only a press passes 1 here. In the other phases there may be no manager, which is why it is
  // tested before each use.
  COverLayManager* manager = view->GetOverLayManager(op->nPhase == 1 ? 1 : 0);
  if (op->nPhase == 2) {
    int mode = manager ? manager->GetMode() : -1;
    if (manager && (mode == 0 || mode == 1 || mode == 2 || mode == 4)) {
      manager->SetMainView(view);
      CClientDC dc(view);
      manager->OnMouseMove(flags, pt, &dc);
      view->Invalidate(FALSE);
    } else if (IMAGE_OPERATION idle = frame->GetFunImageOperation(frame->m_nOverlayIdle)) {
      // When the manager is not in a mode that follows the pointer, a move goes to the idle
      // operation with the same record and deltas. m_nOverlayIdle must not stand for this overlay
      // operation, or it would call itself without end.
      idle(op);
    }
    return 0;
  }
  if (!manager) return 0;
  manager->SetImageParam(view->GetImageParam());
  CClientDC dc(view);
  if (op->nPhase == 1) {
    // The selection is forgotten at each press, so the click test at the release can only match an
    // overlay hit by this same press.
    frame->m_nSelectOverlayId = 0;
    frame->m_ptSelect = CPoint(-1, -1);
    // Shape 6 in mode 4 is not set up again by a further press, and the release leaves that state
    // alone too. Resetting it here would drop the mode in the middle of the work.
    if (!(shape == 6 && manager->GetMode() == 4)) {
      manager->SetMode(frame->m_nOverlayMode);
      manager->SetShape(shape);
      // Shift with shape 2 draws shape 14 instead. With the other shapes, Shift or Ctrl makes this
      // press a selection, shape 9 in mode 3. Only the manager is changed; the frame keeps its
      // chosen shape.
      if (shape == 2 && (flags & MK_SHIFT)) {
        manager->SetShape(14);
      } else if (flags & (MK_SHIFT | MK_CONTROL)) {
        manager->SetMode(3);
        manager->SetShape(9);
      }
    }
    manager->OnLButtonDown(flags, pt, &dc);
    // Shape 8 is used for a single press. Manager and frame both go to selection, and the test
    // that follows then already handles the current overlay in this same press.
    if (manager->GetShape() == 8) {
      frame->SetOverLayShape(9);
      manager->SetShape(9);
      manager->SetMode(3);
    }
    if (manager->GetShape() == 9) {
      // In selection, Shift swaps the end points of a line or shows the histogram of another kind
      // of overlay, and Ctrl removes the overlay. A plain press only notes the overlay and the
      // point for the click test at the release.
      if (COverLay* current = manager->GetCurrentOverLay()) {
        if ((flags & MK_SHIFT) && current->m_nKind == OVERLAY_LINE) {
          static_cast<COverLayLine*>(current)->SwapPoint();
          view->Invalidate(FALSE);
        } else if (flags & MK_SHIFT) {
          frame->ShowHistogram(current, view, pt);
        } else if (flags & MK_CONTROL) {
          manager->Remove(current);
          view->Invalidate(FALSE);
        } else {
          frame->m_nSelectOverlayId = current->m_nID;
          frame->m_ptSelect = pt;
        }
      }
    }
    return 0;
  }
  if (op->nPhase == 3) {
    manager->OnLButtonUp(flags, pt, &dc);
    manager->UpdateView();
    if (CTeachingLink* panel = frame->PanelLink())
      if (!op->pSource->bNoMirror) panel->Overlay(frame->m_pUserWnd, view, manager->GetCurrentOverLay());
    // Read before the shape may go back to 9, because the menu test at the end must know what was
    // just drawn.
    const int drawn = manager->GetShape();
    // Unless drawing is continuous, one finished figure returns frame and manager to selection, so
    // the next press selects and does not draw again.
    if (!frame->m_bContinueDrawing && (shape != 6 || manager->GetMode() != 4)) {
      frame->SetOverLayShape(9);
      manager->SetShape(9);
      manager->SetMode(3);
    }
    view->Invalidate(FALSE);
    // A click without drag on the selected overlay, or a mark just drawn, opens the mark menu.
    COverLay* current = manager->GetCurrentOverLay();
    // Small pointer movements still count as a click: a press at (100,100) released at (101,99)
    // opens the menu, one released at (110,100) does not.
    CRect around(pt.x - 2, pt.y - 2, pt.x + 2, pt.y + 2);
    bool click = frame->m_nOverlayShape == 9 && current && current->m_nID == frame->m_nSelectOverlayId &&
                 around.PtInRect(frame->m_ptSelect);
    if (current && (click || drawn == 1)) frame->ShowMarkMenu(view, current, pt);
  }
  return 0;
}

int COpticFrame::OpImageClearOverlay(CParamImageOperation* op) {
  if (op->pSource) {
    if (op->nPhase != 1 || !PrepareSource(op)) return 0;
    // The flag lets the replay through, which has no source and no phase 1, so the related views
    // are cleared as well.
    op->bClearOverlay = 1;
  }
  if (!op->bClearOverlay || !op->pView) return 0;
  if (COverLayManager* manager = op->pView->GetOverLayManager(0)) manager->RemoveAll();
  if (CDicomImage* image = op->pView->GetDicomImage(0))
    if (CPseudoInfo* pseudo = image->GetPseudoInfo()) {
      pseudo->m_arrItems.clear();
      pseudo->CleanData();
    }
  // A null overlay tells the panel of the clearing. A replay has no source and so no bNoMirror to
  // hold it back, and each related view is reported too.
  if (CTeachingLink* panel = op->pFrame ? op->pFrame->PanelLink() : nullptr)
    if (!(op->pSource && op->pSource->bNoMirror)) panel->Overlay(op->pFrame->m_pUserWnd, op->pView, nullptr);
  op->pView->Invalidate(TRUE);
  return 1;
}

int COpticFrame::OpImageShowMeasureInfo(CParamImageOperation* op) {
  if (!op->pSource || !PrepareSource(op)) return 0;
  // Nothing happens in a view without overlays to show measurements for. The result is 0, so the
  // setting is not relayed to the related views.
  if (COverLayManager* manager = op->pView->GetOverLayManager(0)) {
    manager->SetShowMeasureInfo();
    manager->UpdateView();
    op->pView->Invalidate(FALSE);
  }
  return 0;
}
