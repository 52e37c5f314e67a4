#include "HiddenCanvas.h"

#include <report/ReportItemKinds.h>

CHiddenCanvas::CHiddenCanvas(int width, int height, BOOL bDesign) {
  // Items get the report writer's own windows, not the canvas's plain ones.
  InstallReportItemKinds();
  const CRect rc(0, 0, width, height);
  if (!m_host.CreateEx(0, nullptr, "Folio", WS_POPUP, rc, nullptr, 0)) return;
  m_canvas.SetDesign(bDesign);
  m_canvas.Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, rc, &m_host, 100);
}

CHiddenCanvas::~CHiddenCanvas() {
  if (m_canvas.m_hWnd) m_canvas.DestroyWindow();
  if (m_host.m_hWnd) m_host.DestroyWindow();
}
