// Fuzz target: picture files from outside (BMP, JPEG, PNG, GIF, TIFF), typed by their first bytes.
#include <stratum/CxImage.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CxImage image(CXIMAGE_FORMAT_UNKNOWN);
  if (image.Decode(data, static_cast<DWORD>(size), CXIMAGE_FORMAT_UNKNOWN) && image.GetNumFrames() > 1) {
    // The last page of a multi-page TIFF too.
    image.SetFrame(image.GetNumFrames() - 1);
    image.Decode(data, static_cast<DWORD>(size), CXIMAGE_FORMAT_UNKNOWN);
  }
  return 0;
}
