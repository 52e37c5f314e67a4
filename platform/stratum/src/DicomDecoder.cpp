#include "DicomDecoder.h"

#include <algorithm>
#include <mutex>

#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmimage/diregist.h>  // colour image support
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <stratum/EncapsulatedPixels.h>

namespace stratum {
namespace {

// Decoders of compressed pixel data, once per process. The modules used here stay quiet: a bad
// file is reported by the result, not on stderr.
void InitDcmtk() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* module : {"dcmtk.dcmdata", "dcmtk.dcmimgle", "dcmtk.dcmimage", "dcmtk.dcmjpeg"})
      OFLog::getLogger(module).setLogLevel(OFLogger::FATAL_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
  });
}

bool Fail(std::string& error, const char* why) {
  error = why;
  return false;
}

bool Decode(const std::string& path, uint32_t frame, const double* window, DicomFrame& out, std::string& error) {
  InitDcmtk();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "file not found");
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return Fail(error, "file too large");
  DcmFileFormat file;
  // Values above 4 KiB stay in the file until they are needed.
  if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect).bad())
    return Fail(error, "not a readable DICOM file");
  DcmDataset* ds = file.getDataset();
  Uint16 rows = 0, columns = 0, samples = 1, allocated = 0;
  if (ds->findAndGetUint16(DCM_Rows, rows).bad() || ds->findAndGetUint16(DCM_Columns, columns).bad() ||
      ds->findAndGetUint16(DCM_BitsAllocated, allocated).bad())
    return Fail(error, "no image attributes");
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1) frames = 1;
  if (rows == 0 || columns == 0 || (samples != 1 && samples != 3) || allocated == 0 || allocated > 32)
    return Fail(error, "unsupported image attributes");
  const uint64_t frameBytes = static_cast<uint64_t>(rows) * columns * samples * ((allocated + 7) / 8);
  if (!Raster::SizeAllowed(columns, rows, 4) || frameBytes > kMaxImageBytes) return Fail(error, "image too large");
  if (frame >= static_cast<uint32_t>(frames)) return Fail(error, "no such frame");

  DcmElement* pixelData = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, pixelData).bad() || !pixelData)
    return Fail(error, "no pixel data");
  // Stored pixels must hold the frames up to the one asked for, and must really be in the file:
  // checked before DCMTK is asked to allocate anything for them.
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (!DcmXfer(xfer).isEncapsulated()) {
    const uint64_t length = pixelData->getLength();
    if (length == DCM_UndefinedLength || length < frameBytes * (frame + 1ull) ||
        length > static_cast<uint64_t>(st.st_size))
      return Fail(error, "pixel data shorter than declared");
  } else if (!CheckEncapsulatedPixels(*ds, error)) {
    // DCMTK's own decoders may never return or read out of bounds on such data.
    return false;
  }

  DicomImage image(&file, xfer, CIF_UsePartialAccessToPixelData, frame, 1);
  if (image.getStatus() != EIS_Normal) return Fail(error, "pixel data not decoded");
  const uint32_t w = static_cast<uint32_t>(image.getWidth()), h = static_cast<uint32_t>(image.getHeight());
  DicomFrame result;
  result.frameCount = static_cast<uint32_t>(frames);
  result.monochrome = image.isMonochrome();
  if (result.monochrome) {
    if (window && window[1] >= 1) image.setWindow(window[0], window[1]);
    else if (image.getWindowCount() == 0 || !image.setWindow(0)) {
      // The whole range of values, lowest black and highest white.
      double lowest = 0, highest = 0;
      // (Centre and width chosen so that both ends fall outside the linear part of the window.)
      if (image.getMinMaxValues(lowest, highest))
        image.setWindow((lowest + highest + 1) / 2, std::max(1.0, highest - lowest));
      else image.setMinMaxWindow();
    }
    image.getWindow(result.windowCenter, result.windowWidth);
  }
  const auto* data = static_cast<const uint8_t*>(image.getOutputData(8, 0, 0));
  if (!data || !result.pixels.Allocate(w, h)) return Fail(error, "pixels not rendered");
  const size_t step = result.monochrome ? 1 : 3;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = data + static_cast<size_t>(y) * w * step;
    uint8_t* d = result.pixels.TopRow(y);
    for (uint32_t x = 0; x < w; ++x, s += step, d += 3) {
      if (result.monochrome) {
        d[0] = d[1] = d[2] = s[0];
      } else {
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
  const double window[2] = {center, width};
  return Decode(path, frame, window, out, error);
}

}  // namespace stratum
