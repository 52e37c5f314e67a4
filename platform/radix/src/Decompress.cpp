// Compressed pixel data made native by the core's own decoders, for peers that take only the
// uncompressed syntaxes.
#include <radix/PixelCore.h>

#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace radix {

bool DecompressToNative(DcmDataset& ds, std::string& error) {
  ImageAttributes a;
  if (!ReadImageAttributes(ds, 0, a, error)) return false;
  if (!a.encapsulated) {
    error = "pixel data not compressed";
    return false;
  }
  const bool colour = !(a.Monochrome() || a.Palette());
  // The core shows colour in 8 bits; more would be lost on the way.
  if (colour && a.bitsAllocated != 8) {
    error = "colour of more than 8 bits is not made native";
    return false;
  }
  const uint64_t total = a.FrameBytes() * a.frames;
  // A native pixel data element holds at most 2^32 - 2 bytes.
  if (total > 0xFFFFFFFEull) {
    error = "image too large to send uncompressed";
    return false;
  }
  std::vector<uint8_t> bytes;
  for (uint32_t f = 0; f < a.frames; ++f) {
    DecodedFrame frame;
    if (!DecodeFrame(ds, a, f, frame, error)) {
      error = "frame " + std::to_string(f + 1) + ": " + error;
      return false;
    }
    bytes.insert(bytes.end(), frame.samples.begin(), frame.samples.end());
  }
  auto* pixels = new DcmPixelData(DCM_PixelData);
  OFCondition c;
  if (a.bitsAllocated == 16 && !colour) {
    std::vector<Uint16> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    c = pixels->putUint16Array(words.data(), Uint32(words.size()));
  } else {
    c = pixels->putUint8Array(bytes.data(), Uint32(bytes.size()));
  }
  if (c.good()) c = ds.insert(pixels, OFTrue);
  if (c.bad()) {
    delete pixels;
    error = std::string("native pixel data not made: ") + c.text();
    return false;
  }
  if (colour) {
    ds.putAndInsertString(DCM_PhotometricInterpretation, "RGB");
    ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    ds.putAndInsertUint16(DCM_BitsAllocated, 8);
    ds.putAndInsertUint16(DCM_BitsStored, 8);
    ds.putAndInsertUint16(DCM_HighBit, 7);
    ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
  } else {
    // The decoder moved the stored bits down to bit 0.
    ds.putAndInsertUint16(DCM_HighBit, Uint16(a.bitsStored - 1));
  }
  // Tables of the compressed fragments describe nothing now.
  delete ds.remove(DCM_ExtendedOffsetTable);
  delete ds.remove(DCM_ExtendedOffsetTableLengths);
  // A syntax that may be lossy keeps what the file says, else it is marked lossy.
  if (DcmXfer(a.transferSyntax.c_str()).isLossy() && !ds.tagExists(DCM_LossyImageCompression))
    ds.putAndInsertString(DCM_LossyImageCompression, "01");
  ds.updateOriginalXfer();
  error.clear();
  return true;
}

}  // namespace radix
