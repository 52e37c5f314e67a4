// DICOM files written with DCMTK for the tests. Library SuiteTestingDicom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace suitetest {

struct DicomSpec {
  uint16_t rows = 4;
  uint16_t columns = 6;
  uint16_t bitsAllocated = 16;  // 8 or 16
  uint16_t samples = 1;         // 1 monochrome, 3 RGB
  bool signedPixels = false;
  int frames = 1;
  std::string photometric = "MONOCHROME2";
  // Window stored in the file; none when width is 0.
  double windowCenter = 0;
  double windowWidth = 0;
  // Stored values, rows * columns * samples per frame, frame after frame.
  std::vector<int> values;
  // Rows and columns written to the file instead of the real ones when non-zero.
  uint16_t declaredRows = 0;
  uint16_t declaredColumns = 0;
  // Bytes of pixel data actually written; all when negative.
  long pixelBytes = -1;
  // Pixel data compressed as baseline JPEG (8-bit images only).
  bool jpeg = false;
};

// Writes the image as a DICOM file (secondary capture, explicit little endian).
void WriteDicom(const std::string& path, const DicomSpec& spec);

}  // namespace suitetest
