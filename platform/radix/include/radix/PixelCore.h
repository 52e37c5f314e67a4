// The one DICOM pixel decoding core of the suite, under both imaging stand-ins (the viewer's and
// the report library's): the image attributes of a data set checked against what the file really
// holds, one frame decoded to its stored values (native, deflated, big endian, RLE, JPEG, JPEG-LS
// through DCMTK; JPEG 2000 through OpenJPEG), and the grey-scale display pipeline (modality
// rescale or LUT, window or VOI LUT, MONOCHROME1) as a lookup table.
//
// Nothing here trusts the file: sizes, frame counts and lengths are checked before anything is
// allocated for them, and every failure comes back as a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DcmDataset;

namespace radix {

// No image is decoded beyond these, whatever a file declares.
constexpr uint32_t kMaxSide = 32768;
constexpr uint64_t kMaxFrameBytes = 256ull << 20;
constexpr uint32_t kMaxFrames = 100000;

// A lookup table of the file (modality or VOI): the first stored value it maps, its entries.
struct DicomLut {
  int32_t first = 0;
  uint16_t bits = 16;
  std::vector<uint16_t> data;
  std::string explanation;
  // Entry for v, clamped to the table's ends.
  uint16_t At(int64_t v) const {
    if (data.empty()) return 0;
    const int64_t i = v - first;
    return data[i < 0 ? 0 : i >= int64_t(data.size()) ? data.size() - 1 : size_t(i)];
  }
};

struct ImageAttributes {
  uint32_t rows = 0, columns = 0, samples = 1;
  uint32_t bitsAllocated = 0, bitsStored = 0, highBit = 0;
  bool isSigned = false;
  uint32_t frames = 1;
  std::string photometric;  // as written, e.g. "MONOCHROME2", "YBR_FULL_422"
  uint32_t planar = 0;
  std::string transferSyntax;  // UID of the pixel data as read
  bool encapsulated = false;
  double slope = 1, intercept = 0;
  std::string rescaleType;
  DicomLut modalityLut;               // empty when the file has none
  std::vector<DicomLut> voiLuts;      // (0028,3010) items
  std::vector<double> windowCenters;  // (0028,1050)
  std::vector<double> windowWidths;   // (0028,1051)
  std::vector<std::string> windowNames;
  // Palette colour tables (red, green, blue), each with its first mapped value.
  DicomLut palette[3];

  bool Monochrome() const { return photometric == "MONOCHROME1" || photometric == "MONOCHROME2"; }
  bool Palette() const { return photometric == "PALETTE COLOR"; }
  // Bytes of one decoded frame as the core keeps it (stored values, or RGB for colour).
  uint64_t FrameBytes() const;
};

// One decoded frame.
//  - grey and palette images: one stored value per pixel, bitsAllocated / 8 bytes (1 or 2),
//    masked to bits stored and sign-extended for signed images, row after row;
//  - colour images: 8-bit RGB triples, row after row, whatever the file's colour model.
struct DecodedFrame {
  uint32_t rows = 0, columns = 0;
  uint32_t bytesPerSample = 1;  // 1 or 2 for grey and palette images, 1 for colour
  bool colour = false;
  bool isSigned = false;
  std::vector<uint8_t> samples;
  int32_t minValue = 0, maxValue = 0;  // of the stored values (grey and palette)

  size_t PixelCount() const { return size_t(rows) * columns; }
  int32_t ValueAt(size_t i) const;
};

// Reads the image attributes of a data set; false with the reason when they describe no image
// the core decodes, or more than the file can hold (fileBytes 0: not checked against a file).
bool ReadImageAttributes(DcmDataset& dataset, uint64_t fileBytes, ImageAttributes& out, std::string& error);

// Decodes frame `frame` (from 0). The attributes are those ReadImageAttributes gave for the data
// set. False with the reason on any failure; `out` is then left empty.
bool DecodeFrame(DcmDataset& dataset, const ImageAttributes& attributes, uint32_t frame, DecodedFrame& out,
                 std::string& error);

// Replaces the compressed pixel data of a data set by the stored values this core decodes,
// frame after frame, with the attributes that describe them: colour as RGB (planar
// configuration 0, 8 bits), grey values with their high bit at bits stored - 1. The SOP
// instance stays; a syntax that may be lossy gives Lossy Image Compression "01" unless the
// file says otherwise. For the syntaxes DCMTK
// has no decoder for (JPEG 2000). False with the reason, the data set then unchanged.
bool DecompressToNative(DcmDataset& dataset, std::string& error);

// Registers DCMTK's decoders (further calls do nothing until UnregisterCodecs) and quiets its logs.
void RegisterCodecs();
// Frees the decoders RegisterCodecs made (a program does it once at its end, when nothing decodes
// any more); a later RegisterCodecs makes them again.
void UnregisterCodecs();

// Decodes JPEG 2000 codestreams (or JP2 files) with OpenJPEG into stored values of the given
// layout: components interleaved, bytesPerSample 1 or 2 per component.
bool DecodeJpeg2000(const uint8_t* data, size_t size, uint32_t rows, uint32_t columns, uint32_t samples,
                    uint32_t bytesPerSample, std::vector<uint8_t>& out, std::string& error);

// ---- display of grey-scale frames ----

// How stored values become grey levels: modality transform, then the window (centre, width by
// the DICOM formula, width at least 1) or a VOI LUT, then the presentation (MONOCHROME1 and
// `invert` both turn it over).
struct GreyPipeline {
  double slope = 1, intercept = 0;
  const DicomLut* modalityLut = nullptr;
  const DicomLut* voiLut = nullptr;  // used instead of the window when set
  double center = 0, width = 1;
  bool monochrome1 = false;
  bool invert = false;
};

// The pipeline the attributes give (modality transform, MONOCHROME1) at the file's first window
// of width 1 or more, else at the frame's range of values (lowest black, highest white).
GreyPipeline DefaultPipeline(const ImageAttributes& attributes, const DecodedFrame& frame);
// Modality value of a stored value.
double ModalityValue(const ImageAttributes& attributes, int32_t stored);
// The RGB triples of a palette-colour frame through its tables.
void PaletteToRgb(const ImageAttributes& attributes, const DecodedFrame& frame, std::vector<uint8_t>& rgb);

// Grey level (0..255) of a value after the modality transform, through window c, w, by the DICOM
// formula (linear).
uint8_t WindowLevel(double value, double center, double width);

// The window's linear part as arithmetic (see GreyLut::Linear):
// grey = clamp(trunc(float(v - origin) * slope + offset), 0, 255) XOR flip.
struct GreyRamp {
  int32_t origin = 0;
  float slope = 0, offset = 0;
  uint8_t flip = 0;  // 0xFF for MONOCHROME1 or an inverted view
};

// A table from every stored value of a frame (its min to max) to a grey level, rebuilt only when
// the pipeline or the value range changes; Apply runs over the frame in parallel pieces.
class GreyLut {
 public:
  // Makes the table current for the pipeline and range; true when it had to be rebuilt.
  bool Prepare(const GreyPipeline& pipeline, int32_t minValue, int32_t maxValue);
  // Grey levels of `frame` into out (one byte per pixel, PixelCount bytes).
  void Apply(const DecodedFrame& frame, uint8_t* out) const;
  uint8_t Lookup(int32_t value) const;
  size_t Builds() const { return m_builds; }
  // True when Apply computes 16-bit frames' levels with the vector kernel of the window's linear
  // part instead of reading the table (only where the two agree for every value of the range).
  bool Linear() const { return m_linear; }

 private:
  void PrepareRamp(const GreyPipeline& pipeline, bool flip);
  std::vector<uint8_t> m_table;
  std::vector<int32_t> m_rampCheck;
  GreyRamp m_ramp;
  bool m_linear = false;
  int32_t m_min = 0, m_max = -1;
  GreyPipeline m_key;
  bool m_valid = false;
  size_t m_builds = 0;
};

// Runs body(begin, end) over [0, count) in pieces on the process's worker threads (and the
// caller's); small counts run on the caller alone.
void ParallelFor(size_t count, size_t minPiece, const std::function<void(size_t, size_t)>& body);
// Number of threads ParallelFor uses (workers + the caller): as many as the CPUs the process may
// run on (its affinity, as taskset sets it), at most 16; SetParallelism(1) makes it serial.
size_t Parallelism();
void SetParallelism(size_t threads);

}  // namespace radix
