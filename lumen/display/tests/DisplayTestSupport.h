// Fixtures of the display tests: generated studies opened through the study store, and a grid of
// views in a top-level window (headless unless a test opens a display).
#pragma once

#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <memory>
#include <string>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

namespace displaytest {

struct SeriesSpec {
  int series = 1;
  int slices = 1;
  std::string modality = "CT";
  uint16_t size = 64;
  int frames = 1;
};

// A study folder written with the synthetic images, opened by a store manager; every image is
// opened at once so that the views find them decoded.
class StudyFixture {
 public:
  explicit StudyFixture(const std::vector<SeriesSpec>& series, const char* name = "lumen-views");
  ~StudyFixture();
  CStoreStudy* study = nullptr;
  CStoreManager manager;
  suitetest::TempFolder folder;
};

// A top-level window holding a grid that fills it.
class GridWindow : public CWnd {
 public:
  GridWindow(int width, int height, CString format = "STANDARD\\2,2");
  ~GridWindow() override;
  COpticFrame grid;
  // Paints every window now.
  void Paint();
};

// The colour of a pixel of a window as it was painted.
COLORREF Pixel(CWnd& wnd, int x, int y);
// Whether some pixel of the rectangle (client coordinates) has the colour (within a tolerance on
// each channel).
bool HasColour(CWnd& wnd, const CRect& rect, COLORREF colour, int tolerance = 0);
// The mean grey level of a rectangle of a window.
double MeanGrey(CWnd& wnd, const CRect& rect);

}  // namespace displaytest
