/*
 * Writes studies whose slices lie at known places in space, and controls keyboard, clock and
 * dialogs for input tests. Axial and Sagittal return descriptions that a test may adjust before
 * GeometryStudy turns them into files, opens them and decodes the images.
 */
#include "GeometryStudy.h"

#include <base/Clock.h>
#include <store/StoreImage.h>
#include <ui/UiTest.h>

namespace displaytest {

GeometrySeries Axial(int series, int slices) {
  GeometrySeries s;
  s.series = series;
  s.slices = slices;
  // Slice 3 lies at z = 15. The step of 5 is fixed here and equals the default sliceSpacing;
  // changing that field alone does not move the positions.
  s.position = [](int i) { return "-125\\-125\\" + std::to_string(i * 5); };
  return s;
}

GeometrySeries Sagittal(int series, int slices) {
  GeometrySeries s;
  s.series = series;
  s.slices = slices;
  s.orientation = "0\\1\\0\\0\\0\\-1";
  // Slice 2 lies at x = -75.
  s.position = [](int i) { return std::to_string(-85 + i * 5) + "\\-125\\125"; };
  return s;
}

GeometryStudy::GeometryStudy(const std::vector<GeometrySeries>& list, const char* name) : folder(name) {
  for (const GeometrySeries& s : list) {
    for (int i = 0; i < s.slices; ++i) {
      radix_test::ImageSpec spec;
      spec.rows = spec.columns = s.size;
      spec.bitsAllocated = 16;
      spec.bitsStored = 12;
      spec.modality = s.modality;
      spec.slice = i;
      spec.sliceSpacing = s.sliceSpacing;
      spec.seriesNumber = s.series;
      spec.instanceNumber = i + 1;
      spec.orientation = s.orientation;
      // Without a position function the image spec keeps its own default.
      if (s.position) spec.position = s.position(i);
      spec.pixelSpacing = s.pixelSpacing;
      spec.values = s.values;
      // Centre 2048 and width 4096 span the whole 12-bit range, so no stored value is clipped by
      // the window.
      spec.windowCenters = {2048};
      spec.windowWidths = {4096};
      spec.studyUid = "1.2.826.0.1.3680043.2.1125.9";
      spec.seriesUid = "1.2.826.0.1.3680043.2.1125.9." + std::to_string(s.series);
      radix_test::WriteNative(folder / (std::to_string(s.series) + "_" + std::to_string(i + 1) + "_g.dcm"),
                              spec);
    }
  }
  study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  if (study)
    for (int i = 0; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(1, 1);
}

HeldKeys::HeldKeys(std::vector<UINT> keys) : m_keys(std::move(keys)) {
  for (UINT k : m_keys) ui::test::KeyDown(k);
}

HeldKeys::~HeldKeys() {
  for (UINT k : m_keys) ui::test::KeyUp(k);
}

void InputTest::SetUp() {
  base::TestClock::Install(100000);
  ui::test::ResetInput();
  ui::test::ResetModal();
}

void InputTest::TearDown() {
  // Messages still queued are handled before the input state is reset and the clock removed.
  ui::test::PumpMessages();
  ui::test::ResetInput();
  base::TestClock::Uninstall();
}

}  // namespace displaytest
