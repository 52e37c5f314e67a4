// The picture of the program's window once its first image shows ("-Snapshot <png>"): written,
// then the program closes. For demonstrations and checks without a display.
#include "OpticDlg.h"

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <store/StoreImage.h>
#include <ui/WindowApi.h>

#include <cstdio>

namespace {
// 100 ms ticks before the picture is taken whatever shows.
const int kSnapshotTicks = 300;

bool FirstImageShown(CVqMainFrame* frame) {
  COpticFrame* grid = frame ? frame->GetActiveViewFrame() : nullptr;
  COptic* view = grid ? grid->GetShowViewerByIndex(0) : nullptr;
  CStoreImage* image = view ? view->GetStoreImage() : nullptr;
  return image && image->GetStatus() >= 1000 && image->GetStatus() < 1100;
}
}  // namespace

void COpticDlg::StartSnapshot(CString path) {
  m_strSnapshot = path;
  m_nSnapshotTicks = 0;
  SetTimer(OPTIC_TIMER_SNAPSHOT, 100, nullptr);
}

void COpticDlg::CheckSnapshot() {
  // The main screen in multi-screen mode, else the dialog's own frame.
  CWnd* window = this;
  CVqMainFrame* frame = m_pFrame;
  if (m_nScreenCount > 0) {
    window = &m_screens[0];
    frame = &m_screens[0].m_frame;
  }
  if (!FirstImageShown(frame) && ++m_nSnapshotTicks < kSnapshotTicks) return;
  KillTimer(OPTIC_TIMER_SNAPSHOT);
  if (!FirstImageShown(frame)) fprintf(stderr, "optic: no image showed in time\n");
  window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  if (!ui::WriteWindowPng(window->GetSafeHwnd(), m_strSnapshot)) fprintf(stderr, "optic: cannot write %s\n", (LPCTSTR)m_strSnapshot);
  PostMessage(WM_CLOSE, 0, 0);
}
