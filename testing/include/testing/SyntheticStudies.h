// Synthetic DICOM studies for the tests and benchmarks of the imaging core (library
// SuiteTestingStudies): images written with DCMTK's API, their pixel data recompressed with
// DCMTK's codecs and tools, JPEG 2000 through OpenJPEG.
#pragma once

#include <testing/Command.h>

#include <cstdint>
#include <string>
#include <vector>

namespace radix_test {

struct ImageSpec {
  uint16_t rows = 64, columns = 64;
  uint16_t bitsAllocated = 16, bitsStored = 16;
  bool isSigned = false;
  uint16_t samples = 1;
  std::string photometric = "MONOCHROME2";
  uint16_t planar = 0;
  int frames = 1;
  double slope = 1, intercept = 0;
  std::vector<double> windowCenters, windowWidths;
  std::string modality = "OT";
  // Stored values, rows * columns * samples per frame (interleaved), frame after frame; made
  // from the pattern when empty.
  std::vector<int32_t> values;
  // Geometry of a slice of a series.
  int slice = 0;
  double sliceSpacing = 2.5;
  std::string studyUid, seriesUid;
  // Study ID, series number, instance number (0: the slice + 1) and mammography view position
  // (none when empty).
  std::string studyId = "S1";
  int seriesNumber = 3;
  int instanceNumber = 0;
  std::string viewPosition;
  // Geometry texts written instead of the axial defaults when not empty ("x\\y\\z", six
  // direction cosines, "row\\column" spacing).
  std::string position, orientation, pixelSpacing;
  // Imager Pixel Spacing, written when not empty; withPixelSpacing false leaves Pixel Spacing out.
  std::string imagerPixelSpacing;
  bool withPixelSpacing = true;
  // Palette colour: 256-entry tables of 16-bit values.
  std::vector<uint16_t> red, green, blue;
};

// A smooth pattern with edges, in the range of the spec's stored bits (signed ones around 0),
// different for each frame and slice; samples interleaved.
std::vector<int32_t> Pattern(const ImageSpec& spec);

// The standard series and images of the tests.
ImageSpec CtSlice(int slice, uint16_t size = 512);  // 16-bit signed, rescale -1024, soft-tissue window
ImageSpec MrSlice(int slice);                       // 12 of 16 bits, unsigned
ImageSpec UltrasoundClip(int frames, uint16_t rows = 120, uint16_t columns = 160);  // RGB 8-bit
ImageSpec Mammogram();     // 12-bit 2000 x 2500, MONOCHROME1
ImageSpec PaletteImage();  // 8-bit palette colour

// Writes the spec as a native file in the transfer syntax given by its UID (explicit little
// endian when empty); fills spec.values when empty.
void WriteNative(const std::string& path, ImageSpec& spec, const std::string& xfer = "");

// The content items of a structured report made by WriteStructuredReport.
struct ReportSpec {
  std::string title = "Imaging Report";  // the root container's concept
  std::string finding;                   // a TEXT item
  std::string codeMeaning;               // a CODE item's value
  double measurement = 0;                // a NUM item, in mm
};
// Writes an Enhanced SR document (DCMTK's SR module): the container with a text, a code and a
// numeric item.
void WriteStructuredReport(const std::string& path, const ReportSpec& spec);

// Recompresses a file into another transfer syntax: "rle", "jpeg-baseline", "jpeg-extended",
// "jpeg-lossless", "jpegls", "jpegls-near", "j2k", "j2k-lossy" (DCMTK's codecs and OpenJPEG), or
// "implicit", "explicit", "big", "deflate" (dcmconv). Returns false with the reason.
bool Convert(const std::string& from, const std::string& to, const std::string& how, std::string& why);
// The same with the command-line tools dcmcjpeg, dcmcjpls, dcmcrle for the compressed kinds.
bool ConvertWithTool(const std::string& from, const std::string& to, const std::string& how,
                     std::string& why);

// A JPEG 2000 codestream of interleaved samples through OpenJPEG (lossless, or lossy at the
// given compression ratio).
std::vector<uint8_t> EncodeJ2k(const std::vector<int32_t>& values, int columns, int rows, int samples,
                               int bits, bool isSigned, bool lossless, float ratio);

// A folder made once per test program, removed at exit.
const std::string& SharedFolder();
// A fresh folder under it.
std::string NewFolder(const std::string& name);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
using suitetest::CommandOutput;

}  // namespace radix_test
