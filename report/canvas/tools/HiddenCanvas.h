// A report canvas on a hidden top-level host window, for programs without a window of their own;
// its text items are rich text windows, as in the report writer.
#pragma once

#include <report/ReportCtrl.h>
#include <ui/CWnd.h>

class CHiddenCanvas {
 public:
  // A host of width x height client pixels with the canvas filling it; bDesign before any load.
  CHiddenCanvas(int width, int height, BOOL bDesign);
  ~CHiddenCanvas();
  CHiddenCanvas(const CHiddenCanvas&) = delete;
  CHiddenCanvas& operator=(const CHiddenCanvas&) = delete;

  // FALSE when a window could not be made.
  BOOL IsReady() const { return m_canvas.m_hWnd != nullptr; }
  CReportCtrl& Canvas() { return m_canvas; }
  CWnd& Host() { return m_host; }

 private:
  CWnd m_host;
  CReportCtrl m_canvas;
};
