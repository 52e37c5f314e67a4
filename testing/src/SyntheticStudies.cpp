/*
 * Makes synthetic DICOM images for tests and rewrites them in other transfer syntaxes. An
 * ImageSpec describes one image: Pattern computes its samples, WriteNative turns both into a
 * dataset and saves it, and Convert or ConvertWithTool reads such a file and writes a re-encoded
 * copy. Convert compresses in process, with encoders it registers first, and leaves the
 * uncompressed and deflated forms to dcmconv; ConvertWithTool runs command-line encoders and hands
 * the names it does not know to Convert. Conversions report failure as false plus a reason, while
 * WriteNative and EncodeJ2k throw. Folders from NewFolder sit under one temporary folder shared by
 * the process.
 */
#include <testing/SyntheticStudies.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <openjpeg.h>

#include <radix/PixelCore.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace radix_test {
namespace {

// DCMTK keeps its codec list for the whole process, so call_once lets Convert call this every
// time, from several threads too. chooseRepresentation can only compress to a syntax whose encoder
// is registered by then.
void RegisterEncoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    radix::RegisterCodecs();
    // Lossy grey-scale JPEG keeps the stored values' scale (not stretched to their min and max).
    DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_default, OFFalse, 0, 0, 0, OFTrue, ESS_422,
                                          OFTrue, OFFalse, 0, 0, 0.0, 0.0, 0, 0, 0, 0, OFFalse);
    DJLSEncoderRegistration::registerCodecs();
    DcmRLEEncoderRegistration::registerCodecs();
  });
}

// The generator returns a pointer into the local buffer; the std::string return type copies the
// text before that buffer goes. A DICOM UID has at most 64 characters, so 100 is enough.
std::string Uid() {
  char uid[100];
  return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

// Backslash separates the values of a multi-valued DICOM string: {40, 400} gives "40\400". With %g
// whole numbers carry no decimals and others are cut to six significant digits, which keeps the
// text short; an empty list gives an empty string.
std::string Join(const std::vector<double>& v) {
  std::string s;
  char buf[64];
  for (double d : v) {
    std::snprintf(buf, sizeof buf, "%g", d);
    if (!s.empty()) s += '\\';
    s += buf;
  }
  return s;
}

}  // namespace

// Values come frame by frame, row by row, with the samples of a pixel side by side; WriteNative
// and EncodeJ2k index them in that order. The result depends on the spec alone, so a test can
// compute the expected pixels again.
std::vector<int32_t> Pattern(const ImageSpec& s) {
  std::vector<int32_t> out;
  const size_t n = size_t(s.rows) * s.columns * s.samples;
  out.reserve(n * size_t(s.frames));
  // With 12 bits stored, top is 4095; with 16 signed bits, lo is -32768. The factor 0.9 below
  // keeps the highest result under the limit of the type: 0.8 in a 12-bit grey image becomes 0.8 *
  // 4095 * 0.9 = 2948.
  const double top = double((1u << s.bitsStored) - 1);
  const double lo = s.isSigned ? -double(1u << (s.bitsStored - 1)) : 0;
  for (int f = 0; f < s.frames; ++f) {
    // Shifts the texture so that neighbouring frames and slices differ. Frame and slice add up:
    // frame 1 of slice 0 looks like frame 0 of slice 1.
    const double phase = 0.3 * (f + s.slice);
    for (uint32_t y = 0; y < s.rows; ++y) {
      for (uint32_t x = 0; x < s.columns; ++x) {
        // A disc with smooth texture inside and a ramp outside: edges and gradients both.
        const double cx = x - s.columns / 2.0, cy = y - s.rows / 2.0;
        // Distance from the centre, scaled so that 1 is the middle of the nearest side. The disc
        // ends at 0.8: in a 512 x 512 image its radius is 204.8 pixels.
        const double r = std::sqrt(cx * cx + cy * cy) / (std::min(s.rows, s.columns) / 2.0);
        // Inside, t runs from 0.3 to 0.8; outside, from 0.1 to just under 0.2. The rim is
        // therefore a visible step at every point.
        double t = r < 0.8 ? 0.55 + 0.25 * std::sin(x / 9.0 + phase) * std::cos(y / 13.0 - phase)
                           : 0.1 + 0.1 * x / s.columns;
        for (uint32_t c = 0; c < s.samples; ++c) {
          // Sample 0 is t itself, so grey images are not changed; later samples drift away from it
          // by row, which makes swapped channels show. The third can move by 0.2 and would fall to
          // -0.1 outside the disc, hence the clamp.
          const double v = std::min(1.0, std::max(0.0, t + 0.1 * c * std::sin(y / 7.0)));
          out.push_back(int32_t(std::lround(lo + v * top * 0.9)));
        }
      }
    }
  }
  return out;
}

// Fills values itself, so WriteNative does not call Pattern for this spec. The pattern is made
// from a copy that claims 12 unsigned bits, because the real 16 signed bits would spread it over
// the whole range from -32768 up. The copy is taken after slice is set, so each slice gets its own
// texture.
ImageSpec CtSlice(int slice, uint16_t size) {
  ImageSpec s;
  s.rows = s.columns = size;
  s.bitsAllocated = s.bitsStored = 16;
  s.isSigned = true;
  s.intercept = -1024;
  // Centres and widths pair up by position: 40 with 400, then 400 with 1500. Both lists need the
  // same length.
  s.windowCenters = {40, 400};
  s.windowWidths = {400, 1500};
  s.modality = "CT";
  s.slice = slice;
  // CT values: stored 0 .. 3000 (HU -1024 .. 1976), with some negative stored values.
  ImageSpec p = s;
  p.isSigned = false;
  p.bitsStored = 12;
  s.values = Pattern(p);
  for (int32_t& v : s.values) v -= 100;
  return s;
}

// Leaves values empty for WriteNative to fill. The spacing of 5 puts slice 3 at z = 15.
ImageSpec MrSlice(int slice) {
  ImageSpec s;
  s.rows = s.columns = 256;
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.modality = "MR";
  s.slice = slice;
  s.sliceSpacing = 5;
  return s;
}

// More than one frame makes WriteNative add the frame count and choose the multi-frame class; a
// single frame is written as an ordinary image.
ImageSpec UltrasoundClip(int frames, uint16_t rows, uint16_t columns) {
  ImageSpec s;
  s.rows = rows;
  s.columns = columns;
  s.bitsAllocated = s.bitsStored = 8;
  s.samples = 3;
  s.photometric = "RGB";
  s.frames = frames;
  s.modality = "US";
  return s;
}

// MONOCHROME1 shows low values bright, so a viewer must invert it. The window of 4096 around 2048
// spans all 12-bit values.
ImageSpec Mammogram() {
  ImageSpec s;
  s.rows = 2500;
  s.columns = 2000;
  s.bitsAllocated = 16;
  s.bitsStored = 12;
  s.photometric = "MONOCHROME1";
  s.modality = "MG";
  s.windowCenters = {2048};
  s.windowWidths = {4096};
  return s;
}

// Multiplying by 257 stretches 8 bits to 16 exactly: 0 stays 0 and 255 becomes 65535. Red rises
// while green falls, and blue jumps by 7 modulo 256 (entry 37 gives 259 - 256 = 3), so a mixed-up
// table or a shifted index changes the colours.
ImageSpec PaletteImage() {
  ImageSpec s;
  s.rows = 48;
  s.columns = 64;
  s.bitsAllocated = s.bitsStored = 8;
  s.photometric = "PALETTE COLOR";
  for (int i = 0; i < 256; ++i) {
    s.red.push_back(uint16_t(i * 257));
    s.green.push_back(uint16_t((255 - i) * 257));
    s.blue.push_back(uint16_t((i * 7 % 256) * 257));
  }
  return s;
}

// Writes generated values and UIDs back into s, so the caller can compare pixels later or copy the
// UIDs to put further slices in the same series. The instance UID is new on each call: saving one
// spec twice gives two instances.
void WriteNative(const std::string& path, ImageSpec& s, const std::string& xferUid) {
  if (s.values.empty()) s.values = Pattern(s);
  DcmFileFormat file;
  DcmDataset* ds = file.getDataset();
  if (s.studyUid.empty()) s.studyUid = Uid();
  if (s.seriesUid.empty()) s.seriesUid = Uid();
  ds->putAndInsertString(DCM_SOPClassUID, s.frames > 1 ? UID_MultiframeTrueColorSecondaryCaptureImageStorage
                                                       : UID_SecondaryCaptureImageStorage);
  ds->putAndInsertString(DCM_SOPInstanceUID, Uid().c_str());
  ds->putAndInsertString(DCM_StudyInstanceUID, s.studyUid.c_str());
  ds->putAndInsertString(DCM_SeriesInstanceUID, s.seriesUid.c_str());
  ds->putAndInsertString(DCM_PatientName, "Test^Patient");
  ds->putAndInsertString(DCM_PatientID, "P-0001");
  ds->putAndInsertString(DCM_PatientBirthDate, "19700101");
  ds->putAndInsertString(DCM_PatientSex, "F");
  ds->putAndInsertString(DCM_StudyDate, "20260101");
  ds->putAndInsertString(DCM_StudyTime, "101500");
  ds->putAndInsertString(DCM_StudyID, s.studyId.c_str());
  ds->putAndInsertString(DCM_AccessionNumber, "A-77");
  ds->putAndInsertString(DCM_Modality, s.modality.c_str());
  ds->putAndInsertString(DCM_InstitutionName, "General Hospital");
  ds->putAndInsertString(DCM_ReferringPhysicianName, "Doe^John");
  ds->putAndInsertString(DCM_SeriesNumber, std::to_string(s.seriesNumber).c_str());
  // Without a positive number of its own the instance is counted from 1, so slice 0 becomes
  // instance 1.
  ds->putAndInsertString(DCM_InstanceNumber,
                         std::to_string(s.instanceNumber > 0 ? s.instanceNumber : s.slice + 1).c_str());
  if (!s.viewPosition.empty()) ds->putAndInsertString(DCM_ViewPosition, s.viewPosition.c_str());
  // Slices are stacked along z, which is the normal of the default orientation used below. A
  // position given in the spec replaces ImagePositionPatient only; SliceLocation still comes from
  // z.
  const double z = s.slice * s.sliceSpacing;
  ds->putAndInsertString(DCM_ImagePositionPatient, s.position.empty()
                                                       ? ("-125\\-125\\" + std::to_string(z)).c_str()
                                                       : s.position.c_str());
  ds->putAndInsertString(DCM_ImageOrientationPatient,
                         s.orientation.empty() ? "1\\0\\0\\0\\1\\0" : s.orientation.c_str());
  if (s.withPixelSpacing)
    ds->putAndInsertString(DCM_PixelSpacing,
                           s.pixelSpacing.empty() ? "0.488\\0.488" : s.pixelSpacing.c_str());
  if (!s.imagerPixelSpacing.empty())
    ds->putAndInsertString(DCM_ImagerPixelSpacing, s.imagerPixelSpacing.c_str());
  ds->putAndInsertString(DCM_SliceThickness, std::to_string(s.sliceSpacing).c_str());
  ds->putAndInsertString(DCM_SliceLocation, std::to_string(z).c_str());
  ds->putAndInsertUint16(DCM_Rows, s.rows);
  ds->putAndInsertUint16(DCM_Columns, s.columns);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, s.samples);
  ds->putAndInsertString(DCM_PhotometricInterpretation, s.photometric.c_str());
  ds->putAndInsertUint16(DCM_BitsAllocated, s.bitsAllocated);
  ds->putAndInsertUint16(DCM_BitsStored, s.bitsStored);
  // Stored bits sit at the low end of the word: 12 bits stored means high bit 11.
  ds->putAndInsertUint16(DCM_HighBit, uint16_t(s.bitsStored - 1));
  ds->putAndInsertUint16(DCM_PixelRepresentation, s.isSigned ? 1 : 0);
  if (s.samples == 3) ds->putAndInsertUint16(DCM_PlanarConfiguration, s.planar);
  if (s.frames > 1) ds->putAndInsertString(DCM_NumberOfFrames, std::to_string(s.frames).c_str());
  // Slope and intercept are written as a pair as soon as one of them has an effect. An identity
  // rescale leaves out all three tags, which gives tests an image without a rescale.
  if (s.slope != 1 || s.intercept != 0) {
    ds->putAndInsertString(DCM_RescaleIntercept, Join({s.intercept}).c_str());
    ds->putAndInsertString(DCM_RescaleSlope, Join({s.slope}).c_str());
    ds->putAndInsertString(DCM_RescaleType, "HU");
  }
  if (!s.windowCenters.empty()) {
    ds->putAndInsertString(DCM_WindowCenter, Join(s.windowCenters).c_str());
    ds->putAndInsertString(DCM_WindowWidth, Join(s.windowWidths).c_str());
  }
  if (!s.red.empty()) {
    // Number of entries, first pixel value mapped, bits per entry. The count is a 16-bit field, so
    // DICOM writes 65536 entries as 0. The descriptor is built from red and shared, so green and
    // blue must have as many entries.
    const Uint16 descriptor[3] = {Uint16(s.red.size() == 65536 ? 0 : s.red.size()), 0, 16};
    const DcmTagKey descriptors[3] = {DCM_RedPaletteColorLookupTableDescriptor,
                                      DCM_GreenPaletteColorLookupTableDescriptor,
                                      DCM_BluePaletteColorLookupTableDescriptor};
    const DcmTagKey data[3] = {DCM_RedPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData,
                               DCM_BluePaletteColorLookupTableData};
    const std::vector<uint16_t>* tables[3] = {&s.red, &s.green, &s.blue};
    for (int c = 0; c < 3; ++c) {
      ds->putAndInsertUint16Array(descriptors[c], descriptor, 3);
      ds->putAndInsertUint16Array(data[c], tables[c]->data(), tables[c]->size());
    }
  }
  const size_t n = s.values.size();
  if (s.bitsAllocated == 8) {
    std::vector<Uint8> bytes(n);
    if (s.samples == 3 && s.planar == 1) {
      // Colour by plane: all reds of a frame, then greens, then blues.
      const size_t px = size_t(s.rows) * s.columns;
      // With 4 pixels per frame, the green of pixel 1 in frame 0 is values[4] and lands in bytes[1
      // * 4 + 1] = bytes[5].
      for (int f = 0; f < s.frames; ++f)
        for (size_t i = 0; i < px; ++i)
          for (int c = 0; c < 3; ++c)
            bytes[size_t(f) * px * 3 + size_t(c) * px + i] =
                Uint8(s.values[(size_t(f) * px + i) * 3 + size_t(c)]);
    } else {
      for (size_t i = 0; i < n; ++i) bytes[i] = Uint8(s.values[i]);
    }
    ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), n);
  } else {
    std::vector<Uint16> words(n);
    // The cast keeps the low 16 bits, so -100 is stored as 65436; PixelRepresentation 1 tells a
    // reader to take it as -100 again.
    for (size_t i = 0; i < n; ++i) words[i] = Uint16(s.values[i]);
    ds->putAndInsertUint16Array(DCM_PixelData, words.data(), n);
  }
  E_TransferSyntax xfer = EXS_LittleEndianExplicit;
  if (!xferUid.empty()) xfer = DcmXfer(xferUid.c_str()).getXfer();
  const OFCondition c = file.saveFile(path.c_str(), xfer);
  if (c.bad()) throw std::runtime_error("not written: " + path + ": " + c.text());
}

// Splits the interleaved values into one plane per component and encodes them in memory to a bare
// codestream without the JP2 file wrapper, the form DICOM pixel items hold. values needs columns *
// rows * samples entries. ratio counts only when lossless is false.
std::vector<uint8_t> EncodeJ2k(const std::vector<int32_t>& values, int columns, int rows, int samples,
                               int bits, bool isSigned, bool lossless, float ratio) {
  std::vector<opj_image_cmptparm_t> params(static_cast<size_t>(samples));
  for (auto& p : params) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(columns);
    p.h = OPJ_UINT32(rows);
    p.prec = OPJ_UINT32(bits);
    p.sgnd = isSigned ? 1 : 0;
  }
  opj_image_t* image =
      opj_image_create(OPJ_UINT32(samples), params.data(), samples == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  // opj_image_create sizes the components but not the image area, which would stay empty without
  // these two lines.
  image->x1 = OPJ_UINT32(columns);
  image->y1 = OPJ_UINT32(rows);
  const size_t n = size_t(columns) * size_t(rows);
  for (int c = 0; c < samples; ++c)
    for (size_t i = 0; i < n; ++i) image->comps[c].data[i] = values[i * size_t(samples) + size_t(c)];
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.cp_disto_alloc = 1;
  // A rate of 0 sets no size limit; 12 aims at a twelfth of the raw size. Lossless also needs the
  // reversible wavelet, chosen on the next line by irreversible = 0.
  cp.tcp_rates[0] = lossless ? 0 : ratio;
  cp.irreversible = lossless ? 0 : 1;
  cp.tcp_mct = samples == 3 ? 1 : 0;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, image);
  // A growing file in memory: at is the write position and bytes.size() the furthest point
  // reached. The encoder may seek back and overwrite, so a write grows the buffer only when it
  // passes the end: 20 bytes at 90 in a buffer of 100 make it 110.
  struct Sink {
    std::vector<uint8_t> bytes;
    size_t at = 0;
  } sink;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T len, void* user) -> OPJ_SIZE_T {
    auto* s = static_cast<Sink*>(user);
    if (s->bytes.size() < s->at + len) s->bytes.resize(s->at + len);
    std::memcpy(s->bytes.data() + s->at, buf, len);
    s->at += len;
    return len;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T len, void* user) -> OPJ_OFF_T {
    auto* s = static_cast<Sink*>(user);
    s->at += size_t(len);
    if (s->bytes.size() < s->at) s->bytes.resize(s->at);
    return len;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T to, void* user) -> OPJ_BOOL {
    static_cast<Sink*>(user)->at = size_t(to);
    return OPJ_TRUE;
  });
  // Each step runs only if the one before succeeded. The library objects are released before the
  // result is checked, so the throw below does not leak them.
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) throw std::runtime_error("JPEG 2000 not encoded");
  return sink.bytes;
}

namespace {

// Builds the compressed pixel data by hand: each frame is decoded, encoded by EncodeJ2k and added
// as one item, then the whole sequence takes the place of the old pixel data.
bool ConvertJ2k(const std::string& from, const std::string& to, bool lossless, std::string& why) {
  DcmFileFormat file;
  // The comma stores the reason and then yields false, here and in the other returns of this form.
  if (file.loadFile(from.c_str()).bad()) return why = "not read", false;
  DcmDataset* ds = file.getDataset();
  Uint16 rows = 0, cols = 0, samples = 1, bits = 0, stored = 0, rep = 0;
  ds->findAndGetUint16(DCM_Rows, rows);
  ds->findAndGetUint16(DCM_Columns, cols);
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  ds->findAndGetUint16(DCM_BitsStored, stored);
  ds->findAndGetUint16(DCM_PixelRepresentation, rep);
  Sint32 frames = 1;
  ds->findAndGetSint32(DCM_NumberOfFrames, frames);
  // A missing or unusable count is taken as a single frame.
  if (frames < 1) frames = 1;
  radix::ImageAttributes a;
  if (!radix::ReadImageAttributes(*ds, 0, a, why)) return false;
  DcmPixelSequence* seq = new DcmPixelSequence(DCM_PixelSequenceTag);
  // The first item is reserved for the offset table even when it is empty; a reader would
  // otherwise take the first frame for it.
  seq->insert(new DcmPixelItem(DCM_PixelItemTag));  // empty offset table
  for (Sint32 f = 0; f < frames; ++f) {
    radix::DecodedFrame decoded;
    if (!radix::DecodeFrame(*ds, a, uint32_t(f), decoded, why)) return false;
    std::vector<int32_t> values(decoded.PixelCount() * samples);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = decoded.colour ? decoded.samples[i] : decoded.ValueAt(i);
    // The precision is the stored bits, not the allocated ones: 12 bits in a 16-bit word are coded
    // as 12.
    const std::vector<uint8_t> j2k = EncodeJ2k(values, cols, rows, samples, stored, rep == 1, lossless, 12);
    auto* item = new DcmPixelItem(DCM_PixelItemTag);
    std::vector<uint8_t> even = j2k;
    // DICOM items have even length, so a codestream of 1001 bytes gets one zero byte after its
    // end.
    if (even.size() % 2) even.push_back(0);
    item->putUint8Array(even.data(), Uint32(even.size()));
    seq->insert(item);
  }
  const E_TransferSyntax xfer = lossless ? EXS_JPEG2000LosslessOnly : EXS_JPEG2000;
  auto* pixels = new DcmPixelData(DCM_PixelData);
  // The pixel element takes over the sequence, and the insert below replaces the native element
  // because of OFTrue.
  pixels->putOriginalRepresentation(xfer, nullptr, seq);
  ds->insert(pixels, OFTrue);
  // The photometric name has to match the colour transform EncodeJ2k turned on: reversible RCT for
  // lossless, ICT for lossy. Planar configuration becomes 0 even when the source was stored by
  // plane.
  if (samples == 3) {
    ds->putAndInsertString(DCM_PhotometricInterpretation, lossless ? "YBR_RCT" : "YBR_ICT");
    ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
  }
  // Set but never cleared: a lossless copy of an image that was once lossy keeps its mark.
  if (!lossless) ds->putAndInsertString(DCM_LossyImageCompression, "01");
  const OFCondition c = file.saveFile(to.c_str(), xfer);
  if (c.bad()) return why = c.text(), false;
  return true;
}

}  // namespace

// The name in how picks one of three ways: JPEG 2000 through ConvertJ2k, uncompressed and deflated
// forms through dcmconv, the rest through the registered DCMTK encoders. An unknown name gives
// false with a reason and writes no file.
bool Convert(const std::string& from, const std::string& to, const std::string& how, std::string& why) {
  RegisterEncoders();
  if (how == "j2k" || how == "j2k-lossy") return ConvertJ2k(from, to, how == "j2k", why);
  const char* conv = how == "implicit"   ? "+ti"
                     : how == "explicit" ? "+te"
                     : how == "big"      ? "+tb"
                     : how == "deflate"  ? "+td"
                                         : nullptr;
  if (conv) {
    int status = 0;
    // The single quotes keep spaces in the paths intact for the shell; the paths must hold no
    // single quote themselves.
    CommandOutput("dcmconv " + std::string(conv) + " '" + from + "' '" + to + "' 2>&1", &status);
    if (status != 0) return why = "dcmconv failed", false;
    return true;
  }
  DcmFileFormat file;
  if (file.loadFile(from.c_str()).bad()) return why = "not read", false;
  DcmDataset* ds = file.getDataset();
  E_TransferSyntax xfer;
  // These objects live outside the branches because param points to the chosen one until
  // chooseRepresentation has run. RLE takes no parameters and leaves param null.
  DJ_RPLossy lossy(90);
  DJ_RPLossless lossless(1, 0);
  DJLSRepresentationParameter jplsLossless(0, OFTrue), jplsNear(2, OFFalse);
  const DcmRepresentationParameter* param = nullptr;
  if (how == "rle")
    xfer = EXS_RLELossless;
  else if (how == "jpeg-baseline")
    xfer = EXS_JPEGProcess1, param = &lossy;
  else if (how == "jpeg-extended")
    xfer = EXS_JPEGProcess2_4, param = &lossy;
  else if (how == "jpeg-lossless")
    xfer = EXS_JPEGProcess14SV1, param = &lossless;
  else if (how == "jpegls")
    xfer = EXS_JPEGLSLossless, param = &jplsLossless;
  else if (how == "jpegls-near")
    xfer = EXS_JPEGLSLossy, param = &jplsNear;
  else
    return why = "unknown conversion " + how, false;
  OFCondition c = ds->chooseRepresentation(xfer, param);
  if (c.bad() || !ds->canWriteXfer(xfer)) return why = std::string("not compressed: ") + c.text(), false;
  c = file.saveFile(to.c_str(), xfer);
  if (c.bad()) return why = c.text(), false;
  return true;
}

// Takes the same names as Convert, so a test can compare the tools' output with the in-process
// encoders. The near-lossless deviation of 2 matches jplsNear there.
bool ConvertWithTool(const std::string& from, const std::string& to, const std::string& how,
                     std::string& why) {
  std::string command;
  if (how == "rle")
    command = "dcmcrle";
  else if (how == "jpeg-baseline")
    command = "dcmcjpeg +eb +sr";
  else if (how == "jpeg-extended")
    command = "dcmcjpeg +ee +sr";
  else if (how == "jpeg-lossless")
    command = "dcmcjpeg +e1";
  else if (how == "jpegls")
    command = "dcmcjpls +el";
  else if (how == "jpegls-near")
    command = "dcmcjpls +en +md 2";
  else
    return Convert(from, to, how, why);
  int status = 0;
  const std::string out = CommandOutput(command + " '" + from + "' '" + to + "' 2>&1", &status);
  if (status != 0) return why = command + " failed: " + out, false;
  return true;
}

const std::string& SharedFolder() {
  // The folder lives until the test program exits; RADIX_TEST_KEEP=1 keeps the files (to look at
  // the pictures drawn).
  static suitetest::TempFolder folder("radix-tests");
  // A static with an initialiser runs this check once, on the first call and after folder exists,
  // even with several threads.
  static const bool kept = [] {
    const char* keep = std::getenv("RADIX_TEST_KEEP");
    if (keep && *keep == '1') folder.Keep();
    return true;
  }();
  (void)kept;
  return folder.path();
}

// One counter serves all names, so asking for "a" and then "b" gives "a-1" and "b-2", and a
// repeated name still gets a new folder. The lock keeps the numbers unique across threads.
std::string NewFolder(const std::string& name) {
  static std::mutex mutex;
  static int counter = 0;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string path = SharedFolder() + "/" + name + "-" + std::to_string(++counter);
  fs::create_directories(path);
  return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string bytes = suitetest::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  suitetest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace radix_test
