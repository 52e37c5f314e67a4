// DICOM images through the suite's pixel core: one frame rendered to 24-bit pixels, monochrome at its window.
#pragma once

#include <string>

#include "Raster.h"

namespace stratum {

struct DicomFrame {
  Raster pixels;
  uint32_t frameCount = 0;
  bool monochrome = false;
  // The window the pixels were rendered at (monochrome only).
  double windowCenter = 0;
  double windowWidth = 0;
};

// Reads frame `frame` (from 0) of a DICOM file. Monochrome images (8 to 16 bits) use the first
// window stored in the file, else the range of their values; colour images are shown as stored.
// Fails, with a reason in `error`, for files that are not DICOM, lack pixel data, declare sizes
// beyond the Raster limits, or hold fewer pixel bytes than they declare.
bool DecodeDicomFile(const std::string& path, uint32_t frame, DicomFrame& out, std::string& error);

// As above, rendered at the given window instead of the stored one.
bool DecodeDicomFileAtWindow(const std::string& path, uint32_t frame, double center, double width,
                             DicomFrame& out, std::string& error);

}  // namespace stratum
