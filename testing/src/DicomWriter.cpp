/*
 * Builds a Secondary Capture image from a DicomSpec and saves it, either uncompressed or as
 * baseline JPEG. Header fields and pixel data are filled independently, so a spec can make them
 * disagree. A wrong number of values, a failed encoding or a failed save throws
 * std::runtime_error.
 */
#include <testing/DicomWriter.h>

#include <stdexcept>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrploss.h>

namespace suitetest {

void WriteDicom(const std::string& path, const DicomSpec& s) {
  DcmFileFormat file;
  DcmDataset* ds = file.getDataset();
  ds->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1143.1.1");
  ds->putAndInsertString(DCM_PatientName, "Test^Patient");
  ds->putAndInsertString(DCM_Modality, "OT");
  // Zero means the true size. With rows 2 and declaredRows 100 the header claims 100 rows, while
  // the value count below still uses 2.
  ds->putAndInsertUint16(DCM_Rows, s.declaredRows ? s.declaredRows : s.rows);
  ds->putAndInsertUint16(DCM_Columns, s.declaredColumns ? s.declaredColumns : s.columns);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, s.samples);
  ds->putAndInsertString(DCM_PhotometricInterpretation, s.photometric.c_str());
  ds->putAndInsertUint16(DCM_BitsAllocated, s.bitsAllocated);
  ds->putAndInsertUint16(DCM_BitsStored, s.bitsAllocated);
  ds->putAndInsertUint16(DCM_HighBit, s.bitsAllocated - 1);
  ds->putAndInsertUint16(DCM_PixelRepresentation, s.signedPixels ? 1 : 0);
  if (s.samples == 3) ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
  if (s.frames > 1) ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
  if (s.windowWidth > 0) {
    ds->putAndInsertString(DCM_WindowCenter, std::to_string(s.windowCenter).c_str());
    ds->putAndInsertString(DCM_WindowWidth, std::to_string(s.windowWidth).c_str());
  }
  const size_t count = static_cast<size_t>(s.rows) * s.columns * s.samples * s.frames;
  if (s.values.size() != count) throw std::runtime_error("pixel count");
  if (s.bitsAllocated == 8) {
    std::vector<Uint8> px(count);
    for (size_t i = 0; i < count; ++i) px[i] = static_cast<Uint8>(s.values[i]);
    // A negative pixelBytes writes everything, a smaller count cuts the pixel data short. It must
    // not exceed the buffer, because n elements are read from it.
    const size_t n = s.pixelBytes < 0 ? px.size() : static_cast<size_t>(s.pixelBytes);
    ds->putAndInsertUint8Array(DCM_PixelData, px.data(), n);
  } else {
    std::vector<Uint16> px(count);
    for (size_t i = 0; i < count; ++i) px[i] = static_cast<Uint16>(s.values[i]);
    // This call counts 16-bit words, not bytes: pixelBytes 7 gives 3 words, which is 6 bytes.
    const size_t n = s.pixelBytes < 0 ? px.size() : static_cast<size_t>(s.pixelBytes) / 2;
    ds->putAndInsertUint16Array(DCM_PixelData, px.data(), n);
  }
  E_TransferSyntax xfer = EXS_LittleEndianExplicit;
  if (s.jpeg) {
    // The encoder must be registered before chooseRepresentation can produce JPEG. Quality 95 is
    // still lossy, so decoded pixels may differ slightly from the values.
    DJEncoderRegistration::registerCodecs();
    DJ_RPLossy lossy(95);
    xfer = EXS_JPEGProcess1;
    if (ds->chooseRepresentation(xfer, &lossy).bad() || !ds->canWriteXfer(xfer))
      throw std::runtime_error("jpeg " + path);
  }
  if (file.saveFile(path.c_str(), xfer).bad()) throw std::runtime_error("save " + path);
}

}  // namespace suitetest
