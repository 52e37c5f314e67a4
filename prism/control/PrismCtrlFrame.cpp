// The hosted viewer frame: its creation as the child "VqMainFrame" (id 9000), its callbacks,
// its commands and its place in the control.
#include "PrismCtrl.h"

#include <display/OpticFrame.h>

BOOL CPrismCtrl::FrameCreate() {
  // joins: CVqMainFrame
  return FALSE;
}

void CPrismCtrl::FrameDelete() { m_viewerFrame = nullptr; }

void CPrismCtrl::FrameDoFuns(const CString&) {}

BOOL CPrismCtrl::FrameKeyDown(MSG*) { return FALSE; }

void CPrismCtrl::FramePlace(const CRect&) {}

COpticFrame* CPrismCtrl::FrameActiveViewFrame() const { return nullptr; }

BOOL CPrismCtrl::FrameQueueViewStatus(const CString&, const CString&) { return FALSE; }

CStoreStudy* CPrismCtrl::ActiveStudy() const {
  COpticFrame* viewFrame = FrameActiveViewFrame();
  return viewFrame ? viewFrame->GetStoreStudy() : nullptr;
}

void CPrismCtrl::ApplyUserButtons() {}

int CPrismCtrl::SaveUserButtons(CVqMainFrame* pFrame) { return pFrame ? 1 : -1; }
