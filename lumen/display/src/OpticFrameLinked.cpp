// COpticFrame: what ties the views of a grid together or to the rest of the viewer: localizer
// lines, linked paging, the projection point, comparison and image-book requests, hand ordering,
// select and print marks, the menu of image marks and the histogram of an overlay.
#include <display/OpticFrame.h>

#include <base/File.h>
#include <radix/CDicomImage.h>
#include <radix/COverLay.h>
#include <radix/CPseudoInfo.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/TextHelpers.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Profile.h"

using display::KeyDown;

// Optional hook. While it is null, DoAddCompare skips the panel test and goes straight on to the
// comparison.
COpticFrame::HAS_PANEL COpticFrame::s_hasPanel = nullptr;
COpticFrame::CTeachingLink* COpticFrame::s_teaching = nullptr;
// While this is empty, GetImageMarkLines returns no lines, so ShowMarkMenu has nothing to pop up.
CString COpticFrame::s_strModuleDir;

namespace {

// Line colours for DoMakeLocalizer: this one for the image a view is showing, kEndColour for the
// first and last image of a series.
const char* const kShownColour = "FF0000";
const char* const kEndColour = "00FF00";
// An "ImageMark.txt" longer than this is not a list of marks.
const ULONGLONG kMaxMarkFile = 1 << 20;

// The format must hold exactly one %lu, because the address goes in as a decimal unsigned long.
// The result is a command string for DoFuns.
CString Pointer(const char* format, const void* pointer) {
  CString text;
  text.Format(format, (unsigned long)reinterpret_cast<uintptr_t>(pointer));
  return text;
}

// Null when there is no image or the image has no record, so callers test the result before
// touching a field.
CStoreStudy::stFileInfo* FileInfoOf(CStoreImage* image) {
  return image ? static_cast<CStoreStudy::stFileInfo*>(image->GetFileInfo()) : nullptr;
}

}  // namespace

// Without an installed hook the command is dropped and 0 comes back, so callers need no test of
// their own.
int COpticFrame::DoFuns(CString commands) { return s_doFuns ? s_doFuns(commands, m_pUserWnd) : 0; }

BOOL COpticFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = int(LOWORD(wParam));
  if (id >= m_nMarkMenuFirstId && OnMarkMenu(id - m_nMarkMenuFirstId)) return TRUE;
  return CWnd::OnCommand(wParam, lParam);
}

// ============================================================================================
// localizer lines
// ============================================================================================

int COpticFrame::DoMakeLocalizer(COpticFrame* frame) {
  if (!frame || frame->m_nViewMode != VqViewModeSeries) return 0;
  const int mode = frame->m_nLocalizerMode;
  COptic* active = frame->m_pActiveView;
  if (!frame->m_bNeedLocalizer) {
    // Only mode 4 switches the flags of the views on by itself, so only here are they cleared. In
    // the other modes m_nShowLocalizer is a per-view choice and stays as it was.
    if (mode == 4)
      for (int i = 0; i < frame->m_nDisplayCount; ++i) {
        COptic* view = frame->GetShowViewerByIndex(i);
        if (!view || !view->IsWindowVisible() || !view->GetStoreImage()) continue;
        if (CImageParam* p = view->GetImageParam()) p->m_nShowLocalizer = 0;
        view->Invalidate(FALSE);
      }
    return 1;
  }
  CPtrArray sources, sourceViews;
  CStringArray colours;
  // The three arrays run in parallel: entry i of each describes the same source. Adding through
  // this one helper keeps their lengths equal.
  auto add = [&](CDicomImage* image, const char* colour, COptic* view) {
    sources.Add(image);
    colours.Add(colour);
    sourceViews.Add(view);
  };
  if (mode == 4) {
    if (!active || !active->GetStoreImage()) return 0;
    // The active view is the source in mode 4, so its own flag goes off and the lines appear on
    // the other views.
    if (CImageParam* p = active->GetImageParam()) p->m_nShowLocalizer = 0;
    CDicomImage* image = active->GetDicomImage(0);
    if (!image) {
      // The image is not available yet. Timer 200 is set for 80 ms and nothing is built, rather
      // than drawing from an incomplete set of sources.
      frame->SetTimer(200, 80, nullptr);
      return 0;
    }
    add(image, kShownColour, active);
  }
  std::vector<COptic*> targets;
  for (int i = 0; i < frame->m_nDisplayCount; ++i) {
    COptic* view = frame->GetShowViewerByIndex(i);
    if (!view || !view->IsWindowVisible() || !view->GetStoreImage()) continue;
    CImageParam* p = view->GetImageParam();
    if (mode == 4) {
      // The source view must not become a target of its own lines.
      if (view == active) continue;
      if (p) p->m_nShowLocalizer = 1;
      targets.push_back(view);
      continue;
    }
    CDicomImage* image = view->GetDicomImage(0);
    if ((mode == 1 || mode == 2) && !image) {
      frame->SetTimer(200, 80, nullptr);
      return 0;
    }
    CStoreSeries* series = view->GetStoreSeries();
    const int count = series ? series->GetImageCount() : 0;
    if (mode == 1 || mode == 2) {
      add(image, kShownColour, view);
      if (mode == 2 && count > 1) {
        // Mode 2 adds the outer images of the series. An end that is the shown image is skipped,
        // since it was added just above. With image 0 of 20 on display, only image 19 is added
        // here.
        CStoreImage* ends[2] = {series->GetImageAt(0), series->GetImageAt(count - 1)};
        for (CStoreImage* end : ends)
          if (end && end != view->GetStoreImage())
            if (CDicomImage* loaded = end->GetDicomImage(0, 1)) add(loaded, kEndColour, view);
      }
    } else if (mode == 3) {
      // Mode 3 adds each member that loads. The shown image is tested first, so it keeps its own
      // colour even when it is also the first or last. Members in between get an empty colour
      // string.
      for (int j = 0; j < count; ++j) {
        CStoreImage* member = series->GetImageAt(j);
        CDicomImage* loaded = member ? member->GetDicomImage(0, 1) : nullptr;
        if (!loaded) continue;
        const char* colour = member == view->GetStoreImage() ? kShownColour
                             : (j == 0 || j == count - 1)    ? kEndColour
                                                             : "";
        add(loaded, colour, view);
      }
    }
    // A view contributes its images as a source whether or not its flag is set; the flag decides
    // only whether lines are drawn on it.
    if (mode >= 1 && mode <= 3 && p && p->m_nShowLocalizer) targets.push_back(view);
  }
  for (COptic* target : targets) {
    CDicomImage* image = target->GetDicomImage(0);
    // An image without current pixels is passed over, and its view is not repainted in this round.
    if (image && !image->GetCurrentDcmPixels()) continue;
    if (image) image->BuildLocalizer(sources, colours, target, sourceViews);
    target->Invalidate(FALSE);
  }
  // With no view left to draw on, the request is dropped, so the next call takes the short path at
  // the top.
  if (targets.empty()) frame->m_bNeedLocalizer = 0;
  return 1;
}

void COpticFrame::SetLocalizerDisplay(int n) {
  COptic* view = m_pActiveView;
  CImageParam* p = view ? view->GetImageParam() : nullptr;
  if (!p) return;
  // 1 switches the lines on, 2 switches them off, and other values toggle the active view's flag.
  p->m_nShowLocalizer = n == 1 ? 1 : n == 2 ? 0 : !p->m_nShowLocalizer;
  if (p->m_nShowLocalizer) {
    // The flag must be set before the call, or DoMakeLocalizer would take its early exit and build
    // nothing.
    m_bNeedLocalizer = 1;
    DoMakeLocalizer(this);
  } else {
    view->Invalidate(FALSE);
  }
}

int COpticFrame::GetLocalizerDisplay() const {
  CImageParam* p = m_pActiveView ? m_pActiveView->GetImageParam() : nullptr;
  return p ? p->m_nShowLocalizer : 0;
}

// ============================================================================================
// linked paging
// ============================================================================================

int COpticFrame::DoImageChangeRelate(COpticFrame* frame, COptic* source, int step, int target) {
  if (!frame || !source) return 0;
  // The request is stored before any work, so that it is still there when the function has to
  // leave early with timer 100 running.
  frame->m_pChangeView = source;
  frame->m_nChangeStep = step;
  frame->m_nChangeTarget = target;
  CDicomImage* image = source->GetDicomImage(0);
  if (!image) {
    frame->SetTimer(100, 1, nullptr);
    return 0;
  }
  source->Invalidate(FALSE);
  const int index = source->GetShowImageIndex();
  const int relate = frame->m_nOpRelateMode;
  const int linked = frame->m_nImageChangeRelateMode;
  CShowView* own = static_cast<CShowView*>(source->GetMyShowView());
  bool unfinished = false;
  for (int i = 0; i < frame->m_nDisplayCount; ++i) {
    COptic* view = frame->GetShowViewerByIndex(i);
    if (!view || view == source || !view->IsWindowVisible()) continue;
    if (relate == 0) break;
    // Modes 2 and 6 limit the followers to selected views.
    if ((relate == 2 || relate == 6) && !view->GetIsVqViewSelect()) continue;
    if ((relate == 3 || relate == 4) && own) {
      CShowView* cell = static_cast<CShowView*>(view->GetMyShowView());
      // Mode 3 keeps views in the source's grid row, mode 4 those in its column. A view without a
      // cell gets line -1. If the source itself has no cell, this filter is not applied.
      int line = cell ? (relate == 3 ? cell->nRow : cell->nCol) : -1;
      if (line != (relate == 3 ? own->nRow : own->nCol)) continue;
    }
    if (linked == 3) {
      view->SetShowImageIndex(index);
    } else if (linked == 4) {
      // A target of 0 or more is an absolute index shared by all followers. A negative target
      // means a relative move: with step 1, a view at image 5 goes to 6 and one at 12 goes to 13.
      view->SetShowImageIndex(target >= 0 ? target : view->GetShowImageIndex() + step);
    } else if (linked == 1 || linked == 2) {
      CDicomInfo* info = image->GetDicomInfo();
      const CString orientation = info->m_strImageOrientationPatient;
      const double location = info->m_dSliceLocation, thickness = info->m_dSliceThickness;
      // These values come from the source image and are the same for each follower, so the loop
      // ends here instead of trying the next view.
      if (orientation.IsEmpty() || location == 0 || thickness == 0) break;
      // Mode 1 passes no tolerance. Mode 2 allows 0.4 of the slice thickness, so 5 mm slices may
      // differ by 2 mm.
      const double tolerance = linked == 1 ? 0 : 0.4 * thickness;
      int found = 0;
      view->SetShowImageLocaltion(location, thickness, orientation, tolerance, nullptr, &found);
      // A negative result marks the search as incomplete. One such view is enough to keep the
      // stored request and start the timer again.
      if (found < 0) unfinished = true;
    }
  }
  if (unfinished) {
    frame->SetTimer(100, 1, nullptr);
  } else {
    frame->m_pChangeView = nullptr;
    frame->m_nChangeStep = frame->m_nChangeTarget = 0;
  }
  return 0;
}

// ============================================================================================
// projection point, value picker and glass
// ============================================================================================

int COpticFrame::GetVolumePosition(CString axis, int index, int count, int patDir, CPoint pt, int& x, int& y,
                                   int& z) {
  if (axis == "I") return -1;
  // With patDir 1 the slices count backwards: index 10 of 100 becomes 100 - 10 - 1 = 89. Only the
  // Z axes use this value.
  const int mirrored = patDir == 1 ? count - index - 1 : index;
  bool found = true;
  // The doubled names must be compared before the Find tests below, because "ZZ" also contains 'Z'
  // and would get the wrong mapping.
  if (axis == "ZZ") {
    x = mirrored, y = pt.x, z = pt.y;
  } else if (axis == "YY") {
    x = pt.x, y = index, z = pt.y;
  } else if (axis == "XX") {
    x = index, y = pt.x, z = pt.y;
  } else if (axis.Find('Z') >= 0) {
    x = pt.x, y = pt.y, z = mirrored;
  } else if (axis.Find('Y') >= 0) {
    x = pt.x, y = index, z = pt.y;
  } else if (axis.Find('X') >= 0) {
    x = index, y = pt.x, z = pt.y;
  } else {
    found = false;
  }
  return found && z >= 0 ? 1 : 0;
}

void COpticFrame::SetProjectPoint(COptic* view, CPoint point) {
  if (!view || m_nViewMode != VqViewModeSeries) return;
  CDicomImage* image = view->GetDicomImage(0);
  if (!image) return;
  // A negative coordinate means "no point": it is handed to each view so that the mark disappears
  // everywhere.
  if (point.x < 0 || point.y < 0) {
    for (int i = 0; i < m_nDisplayCount; ++i)
      if (COptic* other = GetShowViewerByIndex(i)) {
        other->SetProjectPoint(point, 0.0f);
        other->Invalidate(FALSE);
      }
    return;
  }
  const CPoint imagePt = image->ClientPtToImagePt(point, view->GetImageParam());
  CStoreSeries* series = view->GetStoreSeries();
  CStoreStudy* study = series ? static_cast<CStoreStudy*>(series->GetMyStoreStudy()) : nullptr;
  int x = 0, y = 0, z = 0, volume = 0;
  if (study && series && study->GetModality() == "MPR") {
    volume = GetVolumePosition(series->GetAxisName(), view->GetShowImageIndex(), series->GetImageCount(),
                               series->GetPatDir(), imagePt, x, y, z);
    // Axis "I" has no volume position, so the marks in the other views stay as they are.
    if (volume < 0) return;
  }
  if (!(series && series->GetAxisName() == "I")) {
    CArray<COptic*, COptic*> related, others;
    GetRelateViewArray(this, view, related, others, 1);
    for (int i = 0; i < related.GetSize(); ++i) {
      COptic* other = related[i];
      CPoint at(-1, -1);
      // With volume coordinates the point is looked up by voxel; otherwise it is projected from
      // the source image. Both calls fill "at" in image pixels of the other view, which are
      // converted to that view's client coordinates below.
      float distance =
          volume > 0 ? other->SetProjectPoint(x, y, z, at) : other->SetProjectPoint(imagePt, image, at);
      if (CDicomImage* shown = other->GetDicomImage(0))
        other->SetProjectPoint(shown->ImagePtToClientPt(at, other->GetImageParam()), distance);
      other->Invalidate(FALSE);
    }
  }
  DoMakeLocalizer(this);
}

void COpticFrame::SetValuePickerPoint(COptic* view, CPoint point, int noMirror) {
  if (!view) return;
  view->SetValuePickerPoint(point);
  view->Invalidate(FALSE);
  // A non-zero noMirror keeps the point local: the teaching panel is not told about it.
  if (!noMirror)
    if (CTeachingLink* panel = PanelLink()) panel->ValuePicker(m_pUserWnd, view, point);
}

void COpticFrame::SetGlassPoint(COptic* view, CPoint point, int /*noMirror*/) {
  if (!view) return;
  view->SetGlassPoint(point);
  view->Invalidate(FALSE);
}

// ============================================================================================
// comparison and image book
// ============================================================================================

int COpticFrame::DoAddCompare(COpticFrame* frame, COptic* source, COptic* target, int flag) {
  if (!frame) return 0;
  if (s_hasPanel && s_hasPanel(frame->m_pUserWnd)) return 0;
  CStoreSeries* replaced = nullptr;
  if (target) {
    // The series to be replaced must be read before the target is emptied, since the two calls
    // below detach it from the view.
    if (frame->m_nViewMode == VqViewModeSeries)
      replaced = target->GetStoreSeries();
    else if (CStoreImage* shown = target->GetStoreImage())
      replaced = shown->GetMyCompareSeries();
    target->SetStoreSeries(nullptr);
    target->SetStoreImage(nullptr);
  }
  // A null source is a valid call: it just empties the target, and 0 is returned.
  if (!source) return 0;
  if (source->GetViewMode() == VqViewModeSeries && source->GetStoreSeries()) {
    CStoreSeries* series = source->GetStoreSeries();
    CStoreStudy* study = static_cast<CStoreStudy*>(series->GetMyStoreStudy());
    CStoreManager* manager = study ? study->GetMyStoreManager() : nullptr;
    if (!manager) return 0;
    // Holding Shift passes -1 instead of 1 to the manager.
    manager->AddCompareSeries(series, source->GetShowImageIndex(), KeyDown(VK_SHIFT) ? -1 : 1, replaced,
                              flag);
    return 1;
  }
  if (source->GetViewMode() == VqViewModeImage && source->GetStoreImage()) {
    CStoreImage* image = source->GetStoreImage();
    CStoreManager* manager =
        image->GetMyStoreStudy() ? image->GetMyStoreStudy()->GetMyStoreManager() : nullptr;
    if (!manager) return 0;
    manager->AddCompareImage(image, replaced, flag);
    return 1;
  }
  return 0;
}

int COpticFrame::DoAddBookImage(COpticFrame* frame, COptic* view) {
  CStoreImage* image = frame && view ? view->GetStoreImage() : nullptr;
  if (!image) return 0;
  // With Shift the whole series goes into the book, and the extra "0," in the command tells it
  // apart from a single image. Returns 1 for a series, 2 for an image and 0 when there is nothing
  // to add.
  if (KeyDown(VK_SHIFT) && image->GetMyStoreSeries()) {
    frame->DoFuns(Pointer("130,0,%lu", image->GetMyStoreSeries()));
    return 1;
  }
  frame->DoFuns(Pointer("130,%lu", image));
  return 2;
}

// ============================================================================================
// hand ordering
// ============================================================================================

int COpticFrame::DoOrderImage(COpticFrame* frame, COptic* a, COptic* b) {
  if (!frame || !a || !b) return 0;
  if (!frame->m_pStoreStudy) return -1;
  if (!a->GetStoreImage()) return -2;
  return frame->m_pStoreStudy->DoOrderImage(a->GetStoreImage(), b->GetStoreImage());
}

// Starts or ends numbering by clicks. Ctrl and Shift are shortcuts handled first: Ctrl toggles
// image select mode and leaves ordering alone, Shift re-sorts the study and ends ordering without
// saving the clicked numbers.
void COpticFrame::SetIsSeriesOrderMode(int on) {
  if (KeyDown(VK_CONTROL)) {
    SetIsImageSelectMode(!m_bImageSelectMode);
    return;
  }
  on = on ? 1 : 0;
  // A repeated call with the same state must do nothing; otherwise switching on twice would
  // restart the numbers at 1.
  if (on == m_bOrderMode) return;
  CStoreStudy* study = m_pStoreStudy;
  if (KeyDown(VK_SHIFT)) {
    if (study) study->SortImage(1);
    m_bOrderMode = 0;
    return;
  }
  if (on) {
    // Images can be numbered only while the report images are on display. Elsewhere the button
    // just sorts the study, and the mode stays off.
    if (m_nViewMode == VqViewModeImage && !IsShowRptImage()) {
      if (study) study->SortImage(1);
      m_bOrderMode = 0;
      return;
    }
    m_nNextOrder = 1;
    m_bOrderMode = 1;
    if (m_nViewMode == VqViewModeImage) {
      if (study && study->GetSeriesCount() > 1) {
        if (m_pActiveView) m_pActiveView->SetTimerText("暂不支持多序列图像排序", 5000);
        m_bOrderMode = 0;
        return;
      }
      for (int i = 0; i < m_nDisplayCount; ++i)
        if (COptic* view = GetShowViewerByIndex(i)) view->Invalidate(FALSE);
      if (m_pActiveView) m_pActiveView->SetTimerText("右击结束和保存排序", 5000);
    }
    SetIsImageSelectMode(1);
    return;
  }
  m_bOrderMode = 0;
  m_nNextOrder = -1;
  if (m_nViewMode == VqViewModeSeries) {
    // Neighbour swaps keep equal numbers in their order; unnumbered slots (-1) go last.
    bool moved = false;
    for (bool swapped = true; swapped;) {
      swapped = false;
      // The cast to unsigned turns -1 into the largest value, which puts unclicked slots last.
      // Orders -1, 2, 1 end up as 1, 2, -1. The strict comparison is what leaves equal numbers
      // unswapped.
      for (size_t i = 0; i + 1 < m_slots.size(); ++i)
        if (unsigned(m_slots[i]->nOrder) > unsigned(m_slots[i + 1]->nOrder)) {
          std::swap(m_slots[i], m_slots[i + 1]);
          swapped = moved = true;
        }
    }
    if (moved) {
      SetShowSeriesIndex(0, 1, 0, 0);
      DoFuns("0,3");
    }
    // The numbers are cleared only after sorting, so the next round starts with no slot numbered.
    // If nothing moved, the views still need a repaint to lose their numbers.
    for (CViewSeries* slot : m_slots) slot->nOrder = -1;
    if (!moved)
      for (int i = 0; i < m_nDisplayCount; ++i)
        if (COptic* view = GetShowViewerByIndex(i)) view->Invalidate(FALSE);
  } else if (m_bImageSelectMode) {
    if (study && study->GetIsNewImageOrder()) DoFuns(Pointer("117,0,%lu", study));
  } else if (study) {
    for (int i = 0; i < study->GetImageCount(); ++i) {
      CStoreImage* image = study->GetImageAt(i);
      CStoreStudy::stFileInfo* info = FileInfoOf(image);
      // A negative nValue marks an image that was not clicked; it keeps its report index.
      if (!info || info->nValue < 0) continue;
      info->strImgRptIndex.Format("%d", info->nValue);
      DoFuns(Pointer("117,%lu", image));
      // Resetting the number after it is saved keeps the next round from writing it again.
      info->nValue = -1;
      image->RefreshViewer();
    }
  }
  // The branches above still read m_bImageSelectMode to choose what to save, so this call has to
  // come after them.
  SetIsImageSelectMode(0);
}

int COpticFrame::DoOrderClick(CParamViewOperation* op) {
  COptic* view = op ? op->pView : nullptr;
  if (!view) return 0;
  if (m_nViewMode == VqViewModeSeries) {
    if (CViewSeries* slot = static_cast<CViewSeries*>(view->GetMyViewSeries())) slot->nOrder = m_nNextOrder;
  } else if (m_bImageSelectMode) {
    view->SetTimerText("请拖到新位置", 5000);
    if (CStoreManager* manager = static_cast<CStoreManager*>(GetStoreManager()))
      manager->SetViewerLDownOptic(view);
    // Dragging uses no number, so this returns before m_nNextOrder is raised.
    return 0;
  } else if (IsShowRptImage()) {
    if (CStoreStudy::stFileInfo* info = FileInfoOf(view->GetStoreImage())) {
      // Shift continues from the image's existing index: an image with "7" gets 7 and the next
      // click 8. An empty or non-numeric text gives 0, which is raised to 1.
      if (op->nFlags & MK_SHIFT) m_nNextOrder = std::max(1, atoi(info->strImgRptIndex));
      info->nValue = m_nNextOrder;
    }
  }
  ++m_nNextOrder;
  view->Invalidate(FALSE);
  return 0;
}

// ============================================================================================
// select and print marks
// ============================================================================================

int COpticFrame::ExtendImageMark(COptic* view, int mark, void (*set)(CStoreImage* image, int mark)) {
  const bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
  CStoreImage* own = view->GetStoreImage();
  auto studyWide = [&](int value) {
    if (!m_pStoreStudy) return -1;
    for (int i = 0; i < m_pStoreStudy->GetImageCount(); ++i) {
      CStoreImage* image = m_pStoreStudy->GetImageAt(i);
      if (!image || image == own) continue;
      set(image, value);
      image->RefreshViewer();
    }
    return 0;
  };
  if (!shift) {
    const int multi = display::ProfileInt("Optic", "CtrlForMultiSelect", 0, true);
    // With the setting at 0, a plain click leaves the other images alone and Ctrl+click clears
    // them. With 1 it is the reverse: Ctrl+click adds to the marks and a plain click clears the
    // rest.
    if ((ctrl ? 1 : 0) == multi) return 0;
    return studyWide(0);
  }
  // Ctrl+Shift gives the rest of the study the opposite mark, so marking one image clears all
  // others, and unmarking it marks them.
  if (ctrl) return studyWide(mark ? 0 : 1);
  const int me = view->GetVqViewIndex();
  if (m_nSelectAnchor < 0 || m_nSelectAnchor == me) return 0;
  // Shift covers the range in either direction: anchor 6 and a click on view 3 mark views 3 to 6.
  // The clicked view then becomes the new anchor.
  for (int i = std::min(m_nSelectAnchor, me); i <= std::max(m_nSelectAnchor, me); ++i) {
    COptic* other = GetShowViewerByIndex(i);
    if (!other || other == view || !other->GetStoreImage()) continue;
    set(other->GetStoreImage(), mark);
    other->GetStoreImage()->RefreshViewer();
  }
  m_nSelectAnchor = me;
  return 0;
}

int COpticFrame::SetImageSelectMark(COptic* view) {
  if (!view) return -1;
  CStoreImage* image = view->GetStoreImage();
  if (!image) return -2;
  const int mark = image->GetSelectMark() > 0 ? 0 : 1;
  image->SetSelectMark(mark);
  image->RefreshViewer();
  return ExtendImageMark(view, mark, [](CStoreImage* other, int value) { other->SetSelectMark(value); });
}

int COpticFrame::SetImagePrintMark(COptic* view) {
  if (!view) return -1;
  CStoreImage* image = view->GetStoreImage();
  if (!image) return -2;
  CStoreStudy::stFileInfo* info = FileInfoOf(image);
  if (!info) return -3;
  const int mark = info->nIsRptImg ? 0 : 1;
  info->nIsRptImg = mark;
  image->RefreshViewer();
  // The lambda captures nothing, which lets it convert to the plain function pointer
  // ExtendImageMark takes. Images without a record are passed over.
  return ExtendImageMark(view, mark, [](CStoreImage* other, int value) {
    if (CStoreStudy::stFileInfo* record = FileInfoOf(other)) record->nIsRptImg = value;
  });
}

// ============================================================================================
// the menu of image marks
// ============================================================================================

const CStringArray& COpticFrame::GetImageMarkLines() {
  if (m_bMarkLinesRead) return m_markLines;
  // Set before the file is opened, so a missing or oversized file is tried once per frame and not
  // at each call.
  m_bMarkLinesRead = 1;
  m_markLines.RemoveAll();
  CFile file;
  if (s_strModuleDir.IsEmpty() ||
      !file.Open(s_strModuleDir + "\\ImageMark.txt", CFile::modeRead | CFile::typeBinary))
    return m_markLines;
  const ULONGLONG length = file.GetLength();
  if (length == 0 || length > kMaxMarkFile) return m_markLines;
  std::string bytes(size_t(length), '\0');
  const UINT read = file.Read(&bytes[0], UINT(length));
  // The count actually read sets the length, since it may be smaller than the file size.
  CString text(bytes.data(), int(read));
  // Without this, each line of a Windows text file would keep a trailing carriage return in its
  // value.
  text.Replace("\r\n", "\n");
  SplitString(text, "\n", m_markLines, 0);
  return m_markLines;
}

void COpticFrame::ParseImageMarkLine(CString line, CString& shown, CString& label, CString& value) {
  value.Empty();
  if (line.IsEmpty()) {
    // A blank line still needs visible text to be a menu entry. Choosing it passes an empty label
    // and value to SetMark.
    shown = " ";
    label.Empty();
    return;
  }
  // The last space separates label and value: "Left knee 12" gives "Left knee" and "12". A line
  // with no space, or with its only space at the start, is all label.
  const int space = line.ReverseFind(' ');
  if (space <= 0) {
    shown = label = line;
    return;
  }
  shown = label = line.Left(space);
  value = line.Mid(space + 1);
}

void COpticFrame::ShowMarkMenu(COptic* view, COverLay* overlay, CPoint point) {
  if (!view || !overlay || overlay->m_nKind != OVERLAY_MARK) return;
  m_nMarkMenuFirstId = 2000;
  // Cleared first, so that if no menu appears, OnMarkMenu finds no target and refuses the command.
  m_nMarkTarget = -1;
  if (!m_markMenu.GetSafeHmenu()) m_markMenu.CreatePopupMenu();
  // The menu is filled once and reused. Item ids follow the line numbers, which OnMarkMenu relies
  // on to find the line again.
  if (m_markMenu.GetMenuItemCount() == 0) {
    const CStringArray& lines = GetImageMarkLines();
    for (int i = 0; i < lines.GetSize(); ++i) {
      CString shown, label, value;
      ParseImageMarkLine(lines[i], shown, label, value);
      m_markMenu.AppendMenu(MF_STRING, UINT_PTR(m_nMarkMenuFirstId + i), shown);
    }
  }
  if (m_markMenu.GetMenuItemCount() == 0) return;
  m_nMarkTarget = overlay->m_nID;
  CPoint screen = point;
  view->ClientToScreen(&screen);
  m_markMenu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

int COpticFrame::OnMarkMenu(int index) {
  const CStringArray& lines = GetImageMarkLines();
  if (m_nMarkTarget <= 0 || index < 0 || index >= lines.GetSize() || !m_pActiveView) return 0;
  COverLayManager* manager = m_pActiveView->GetOverLayManager(0);
  // The target is kept as an id and looked up again here, so an overlay that is no longer found is
  // simply ignored. Ids count from 1 and indexes from 0, hence the subtraction.
  COverLay* overlay = manager ? manager->GetOverLayAtIndex(m_nMarkTarget - 1) : nullptr;
  if (!overlay) return 0;
  CString shown, label, value;
  ParseImageMarkLine(lines[index], shown, label, value);
  overlay->SetMark(label, value);
  manager->UpdateView();
  m_pActiveView->Invalidate(FALSE);
  return 1;
}

// ============================================================================================
// the histogram of an overlay
// ============================================================================================

void COpticFrame::ShowHistogram(COverLay* overlay, COptic* view, CPoint point) {
  if (!overlay) return;
  CDicomImage* image = view ? view->GetDicomImage(0) : nullptr;
  overlay->RefreshStatistics(image);
  CPseudoInfo* pseudo = image ? image->GetPseudoInfo() : nullptr;
  if (pseudo && (overlay->m_nKind == OVERLAY_MARK || overlay->m_nKind == OVERLAY_REGION)) {
    // Alt steps back one region change. If there was nothing to undo, the call carries on as a
    // normal request.
    if (KeyDown(VK_MENU) && pseudo->DoBack() > 0) {
      view->Invalidate(FALSE);
      return;
    }
    pseudo->ClearRect();
    pseudo->SetRegion(overlay, image);
    pseudo->m_nKind = overlay->m_nKind;
    if (KeyDown(VK_CONTROL)) {
      const CPoint at = image->ClientPtToImagePt(point, view->GetImageParam());
      const HistogramBin& range = m_histogram.m_selected;
      if (m_histogram.GetSafeHwnd() && m_histogram.IsWindowVisible() && range.count > 0) {
        // The range selected in the histogram becomes a centre and a tolerance: 100 to 200 gives
        // 150 and 50.
        const int centre = (range.low + range.high) / 2;
        if (pseudo->DoRegionGrow(image, at, centre, range.high - centre) > 0) {
          pseudo->FindContours();
          m_histogram.Invalidate(FALSE);
        }
        view->Invalidate(FALSE);
      }
      const int n = display::ProfileInt("Optic", "RegionGrowLen", 3, true);
      // The sample is a square of 2n + 1 pixels a side around the point, 7 by 7 for the default of
      // 3, clipped to the image. A point too far outside leaves it empty, and the check below
      // avoids dividing by zero.
      const int x0 = std::max(0, at.x - n), x1 = std::min(image->GetColumns() - 1, at.x + n);
      const int y0 = std::max(0, at.y - n), y1 = std::min(image->GetRows() - 1, at.y + n);
      if (x0 > x1 || y0 > y1) return;
      int64_t sum = 0;
      int low = 0, high = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const int v = image->GetPixelValue(x, y);
          // The first pixel sets both limits, so the starting zeros do not count as pixel values.
          if ((x == x0 && y == y0) || v < low) low = v;
          if ((x == x0 && y == y0) || v > high) high = v;
          sum += v;
        }
      const int mean = int(sum / (int64_t(x1 - x0 + 1) * (y1 - y0 + 1)));
      // The tolerance is the smaller distance from the mean to an extreme: low 90, mean 100 and
      // high 130 give 10. A single bright or dark pixel therefore does not widen the range.
      if (pseudo->DoRegionGrow(image, at, mean, std::min(high - mean, mean - low)) > 0)
        pseudo->FindContours();
      view->Invalidate(FALSE);
      return;
    }
  }
  // The window is created on first use and then kept. If creation fails, nothing more is done.
  if (!m_histogram.GetSafeHwnd()) {
    if (!m_histogram.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxRegisterWndClass(0), "Histogram",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 300), nullptr, 8880))
      return;
    m_histogram.CenterWindow();
    CRect placed;
    m_histogram.GetWindowRect(&placed);
    m_histogram.SetWindowPos(&CWnd::wndTopMost, placed.left, point.y + 20, 0, 0, SWP_NOSIZE);
  }
  m_histogram.ShowWindow(SW_SHOW);
  m_histogram.BringWindowToTop();
  // The three pointers are set together or cleared together, so the window does not keep the image
  // or view of an earlier call when there is no pseudo info now.
  m_histogram.m_pPseudoInfo = pseudo;
  m_histogram.m_pDicomImage = pseudo ? image : nullptr;
  m_histogram.m_pView = pseudo ? view : nullptr;
  m_histogram.SetHistogramValues(overlay->GetPixelValues());
}
