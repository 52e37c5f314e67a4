// A study of series with chosen geometry (orientation, positions, spacing) or chosen pixel
// values, written as synthetic files and opened by a store manager, every image decoded.
#pragma once

#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <base/WinTypes.h>

#include <functional>
#include <string>
#include <vector>

#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>

namespace displaytest {

struct GeometrySeries {
  int series = 1;
  int slices = 1;
  // Six direction cosines and the position of slice i ("x\\y\\z").
  std::string orientation = "1\\0\\0\\0\\1\\0";
  std::function<std::string(int)> position;
  std::string pixelSpacing = "4\\4";
  double sliceSpacing = 5;
  std::string modality = "CT";
  uint16_t size = 64;
  // Stored values of every slice (size x size, unsigned 12 of 16 bits, no rescale); the pattern
  // when empty.
  std::vector<int32_t> values;
};

// Axial slices at z = slice x spacing, covering x and y from -125 with 4 mm pixels.
GeometrySeries Axial(int series, int slices);
// Sagittal slices at x = -125 + 40 + slice x spacing, rows running down from z = 125.
GeometrySeries Sagittal(int series, int slices);

class GeometryStudy {
 public:
  explicit GeometryStudy(const std::vector<GeometrySeries>& series, const char* name = "lumen-geometry");
  CStoreStudy* study = nullptr;
  CStoreManager manager;
  suitetest::TempFolder folder;
};

// Keys held down (injected) while it lives.
class HeldKeys {
 public:
  explicit HeldKeys(std::vector<UINT> keys);
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  std::vector<UINT> m_keys;
};

// A driven clock and a clean slate of injected input and scripted answers for each test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace displaytest
