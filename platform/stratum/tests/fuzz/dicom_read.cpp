// Fuzz target: DICOM files from outside (plain and compressed pixel data) opened as an image.
#include <stratum/CDcmImage.h>

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InputFile file("dicom_fuzz", ".dcm", data, size);
  CDcmImage image;
  // Another window renders the pixels again.
  if (image.OpenFile(file.Path().c_str()) && image.IsDicom()) image.AdjustBoth(100, 50);
  return 0;
}
