/*
 * Renders one frame of a DICOM file to BGR pixels. Both public functions go through Decode, which
 * checks the file, reads its attributes, decodes the frame and then takes one of three ways:
 * monochrome through a window and lookup table, palette colour through an expansion to RGB, other
 * colour directly. The result is built in a local DicomFrame and moved to the caller only at the
 * end, so a failure leaves out untouched and a reason in error.
 */
#include "DicomDecoder.h"

#include <algorithm>

#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <radix/PixelCore.h>

namespace stratum {
namespace {

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

// Decoded through the suite's one DICOM pixel core; only the rendering to a Raster is ours.
bool Decode(const std::string& path, uint32_t frame, const double* window, DicomFrame& out,
            std::string& error) {
  radix::RegisterCodecs();
  struct stat st;
  // Directories, pipes and devices are refused along with missing files.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "file not found");
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return Fail(error, "file too large");
  DcmFileFormat file;
  // Values above 4 KiB stay in the file until they are needed.
  if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect).bad())
    return Fail(error, "not a readable DICOM file");
  DcmDataset* ds = file.getDataset();
  radix::ImageAttributes attributes;
  if (!radix::ReadImageAttributes(*ds, static_cast<uint64_t>(st.st_size), attributes, error)) return false;
  // The declared size is checked before DecodeFrame runs, so an oversized image fails without
  // being decoded.
  if (!Raster::SizeAllowed(attributes.columns, attributes.rows, 4)) return Fail(error, "image too large");
  if (frame >= attributes.frames) return Fail(error, "no such frame");
  radix::DecodedFrame decoded;
  if (!radix::DecodeFrame(*ds, attributes, frame, decoded, error)) return false;

  const uint32_t w = decoded.columns, h = decoded.rows;
  DicomFrame result;
  result.frameCount = attributes.frames;
  result.monochrome = attributes.Monochrome();
  std::vector<uint8_t> grey;
  if (result.monochrome) {
    radix::GreyPipeline p = radix::DefaultPipeline(attributes, decoded);
    // A width below 1 is ignored together with its center, and the default pipeline's window
    // stays: center 40 with width 0.5 changes nothing.
    if (window && window[1] >= 1) {
      p.center = window[0];
      p.width = window[1];
    }
    // Reports the window really used, which differs from the requested one when that was ignored.
    result.windowCenter = p.center;
    result.windowWidth = p.width;
    radix::GreyLut lut;
    // The table is prepared for the range of values this frame holds, so it must follow the
    // decoding and any change of window.
    lut.Prepare(p, decoded.minValue, decoded.maxValue);
    grey.resize(decoded.PixelCount());
    lut.Apply(decoded, grey.data());
  } else if (attributes.Palette()) {
    std::vector<uint8_t> rgb;
    radix::PaletteToRgb(attributes, decoded, rgb);
    // From here on palette images are RGB triples like the other colour images, and the copy below
    // needs no third case.
    decoded.samples.swap(rgb);
  }
  if (!result.pixels.Allocate(w, h)) return Fail(error, "pixels not rendered");
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* d = result.pixels.TopRow(y);
    if (result.monochrome) {
      const uint8_t* s = grey.data() + static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
    } else {
      const uint8_t* s = decoded.samples.data() + static_cast<size_t>(y) * w * 3;
      for (uint32_t x = 0; x < w; ++x, s += 3, d += 3) {
        // Samples come as red, green, blue; the Raster keeps blue first.
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
  }
  out = std::move(result);
  error.clear();
  return true;
}

}  // namespace

bool DecodeDicomFile(const std::string& path, uint32_t frame, DicomFrame& out, std::string& error) {
  return Decode(path, frame, nullptr, out, error);
}

bool DecodeDicomFileAtWindow(const std::string& path, uint32_t frame, double center, double width,
                             DicomFrame& out, std::string& error) {
  // A non-null pair is what tells Decode to override the default window.
  const double window[2] = {center, width};
  return Decode(path, frame, window, out, error);
}

}  // namespace stratum
