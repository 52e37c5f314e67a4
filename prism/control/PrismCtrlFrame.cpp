// The hosted viewer frame: its creation as the child "VqMainFrame" (id 9000), its callbacks,
// its commands and its place in the control.
#include "PrismCtrl.h"

#include <frame/VqMainFrame.h>

#include <display/CornerTexts.h>
#include <display/OpticFrame.h>

namespace {
constexpr UINT kFrameId = 9000;

// Adapts the frame's plain CWnd callback signature to the control's typed static method;
// dynamic_cast yields null if the window is of another class.
int HostFunctionThunk(CWnd* mainFrame, int funId, CString params, CWnd* host) {
  return CPrismCtrl::OnHostFunction(dynamic_cast<CVqMainFrame*>(mainFrame), funId, params, host);
}

int ViewerActiveThunk(CWnd* mainFrame, CWnd* grid, CWnd* view, CWnd* host) {
  return CPrismCtrl::OnHostViewerActive(dynamic_cast<CVqMainFrame*>(mainFrame), dynamic_cast<COpticFrame*>(grid),
                                        dynamic_cast<COptic*>(view), host);
}
}  // namespace

BOOL CPrismCtrl::FrameCreate() {
  CRect client;
  GetClientRect(&client);
  // The frame's settings files lie beside the control's library.
  CVqMainFrame::SetLibraryFolder(m_moduleDir);
  m_viewerFrame = new CVqMainFrame;
  SetMainFrame(m_viewerFrame, m_moduleDir);
  // On failure m_viewerFrame stays set without a window, which is why the other methods test
  // m_hWnd as well and FrameDelete can still free the object. The store and the callbacks are
  // attached only once the window exists.
  if (!m_viewerFrame->Create(nullptr, "VqMainFrame", WS_CHILD | WS_VISIBLE, client, this, kFrameId)) return FALSE;
  m_viewerFrame->SetStoreManager(&m_storeManager);
  // The casts pick the SetFunctionHandle overload, one for view activation and one for host
  // functions.
  m_viewerFrame->SetFunctionHandle(static_cast<HostViewerActiveCallback>(ViewerActiveThunk), this);
  m_viewerFrame->SetFunctionHandle(static_cast<HostFunCallback>(HostFunctionThunk), this);
  return TRUE;
}

void CPrismCtrl::FrameDelete() {
  CVqMainFrame* frame = m_viewerFrame;
  // Both pointers are cleared before the window is destroyed, so messages arriving during the
  // teardown find no frame, and a second call returns at the null check.
  m_viewerFrame = nullptr;
  m_mainFrame = nullptr;
  if (!frame) return;
  if (frame->m_hWnd) frame->DestroyWindow();
  delete frame;
  // Runs after the frame is deleted, while the store manager it is keyed by still exists as a
  // member of the control.
  display::FreeDicomInfoMakerMgr(&m_storeManager);
}

void CPrismCtrl::FrameDoFuns(const CString& strCommand) {
  if (m_viewerFrame) m_viewerFrame->DoFuns(strCommand);
}

BOOL CPrismCtrl::FrameKeyDown(MSG* msg) {
  if (!m_viewerFrame || !m_viewerFrame->m_hWnd) return FALSE;
  // Sent rather than posted, because the frame's answer decides the result: nonzero means it took
  // the key.
  return ::SendMessage(m_viewerFrame->m_hWnd, WM_KEYDOWN, msg->wParam, msg->lParam) != 0;
}

void CPrismCtrl::FramePlace(const CRect& bounds) {
  if (m_viewerFrame && m_viewerFrame->m_hWnd) m_viewerFrame->MoveWindow(&bounds, TRUE);
}

COpticFrame* CPrismCtrl::FrameActiveViewFrame() const {
  return m_viewerFrame ? m_viewerFrame->GetActiveViewFrame() : nullptr;
}

// TRUE means only that the commands were queued on the active view frame, status before overlay;
// an empty overlay queues nothing and FALSE means there is no active view frame.
BOOL CPrismCtrl::FrameQueueViewStatus(const CString& strStatus, const CString& strOverlay) {
  COpticFrame* viewFrame = FrameActiveViewFrame();
  if (!viewFrame) return FALSE;
  viewFrame->AddTimerCmds("SetViewStatus", strStatus);
  if (!strOverlay.IsEmpty()) viewFrame->AddTimerCmds("SetViewOverlay", strOverlay);
  return TRUE;
}

CStoreStudy* CPrismCtrl::ActiveStudy() const {
  COpticFrame* viewFrame = FrameActiveViewFrame();
  return viewFrame ? viewFrame->GetStoreStudy() : nullptr;
}

void CPrismCtrl::ApplyUserButtons() {
  CString buttons;
  if (m_viewerFrame && GetUserButtons(buttons)) m_viewerFrame->SetUserButton(buttons);
}
