/*
 * Produces the images the display tests show and reads back what was painted. A study is written
 * as DICOM files to a temporary folder, opened through the store manager and decoded; a grid
 * window then displays it, and the pixel helpers examine the result. Call Paint after a change and
 * before reading pixels, because the helpers do not repaint.
 */
#include "DisplayTestSupport.h"

#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>

namespace displaytest {

// Files are named by series and instance number (series 2, first slice: "2_1_v.dcm"), so two specs
// with the same series number would overwrite each other's files. The shared study UID makes all
// series open as one study. If opening fails, study stays null, and tests must check it.
StudyFixture::StudyFixture(const std::vector<SeriesSpec>& list, const char* name) : folder(name) {
  for (const SeriesSpec& s : list) {
    for (int i = 0; i < s.slices; ++i) {
      radix_test::ImageSpec spec = radix_test::CtSlice(i, s.size);
      spec.modality = s.modality;
      spec.seriesNumber = s.series;
      spec.instanceNumber = i + 1;
      spec.frames = s.frames;
      if (s.frames > 1) spec.values.clear();
      spec.studyUid = "1.2.826.0.1.3680043.2.1125.7";
      spec.seriesUid = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(s.series);
      radix_test::WriteNative(folder / (std::to_string(s.series) + "_" + std::to_string(i + 1) + "_v.dcm"), spec);
    }
  }
  study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  if (study)
    for (int i = 0; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(1, 1);
}

StudyFixture::~StudyFixture() = default;

GridWindow::GridWindow(int width, int height, CString format) {
  CreateEx(0, AfxRegisterWndClass(0), "views", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
  grid.Create(nullptr, "OpticFrame", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), this, 9000);
  grid.SetDisplayFormat(format);
}

GridWindow::~GridWindow() {
  // Teardown runs from the inside out: views, grid, then the window that is the grid's parent.
  grid.RemoveAllOptic();
  if (grid.GetSafeHwnd()) grid.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

void GridWindow::Paint() {
  for (COptic* v : grid.GetViewPool())
    if (v->GetSafeHwnd()) v->Invalidate(FALSE);
  ui::test::PumpMessages();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

COLORREF Pixel(CWnd& wnd, int x, int y) { return ui::GetWindowPixel(wnd.m_hWnd, x, y); }

// The right and bottom edges are excluded, and a single matching pixel is enough.
bool HasColour(CWnd& wnd, const CRect& rect, COLORREF colour, int tolerance) {
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      COLORREF c = Pixel(wnd, x, y);
      if (std::abs(GetRValue(c) - GetRValue(colour)) <= tolerance &&
          std::abs(GetGValue(c) - GetGValue(colour)) <= tolerance &&
          std::abs(GetBValue(c) - GetBValue(colour)) <= tolerance)
        return true;
    }
  return false;
}

double MeanGrey(CWnd& wnd, const CRect& rect) {
  double sum = 0;
  int n = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      COLORREF c = Pixel(wnd, x, y);
      sum += (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3.0;
      ++n;
    }
  // An empty rectangle gives 0 instead of a division by zero.
  return n ? sum / n : 0;
}

}  // namespace displaytest
