// [SECTION] attributes: what the data set says, checked against what it holds
// [SECTION] decoding: native, DCMTK codecs, JPEG 2000
// [SECTION] normalising: stored values masked and signed, colour models to RGB
#include <radix/PixelCore.h>

#include <radix/EncapsulatedPixels.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

namespace radix {
namespace {

// Returning false lets a caller set the message and leave in one statement, as in `return
// Fail(error, ...)`.
bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// DecodeFrame sends these two transfer syntaxes to DecodeJpeg2000; everything else, native data
// included, is read through DCMTK.
bool IsJpeg2000(const std::string& uid) {
  return uid == "1.2.840.10008.1.2.4.90" || uid == "1.2.840.10008.1.2.4.91";
}

// Bytes of one frame as stored natively (YBR_FULL_422 keeps two samples a pixel).
uint64_t NativeFrameBytes(const ImageAttributes& a) {
  // Widened before multiplying, so the product of two large sides is not cut to 32 bits before it
  // is compared with the limits.
  const uint64_t pixels = uint64_t(a.rows) * a.columns;
  const uint64_t bytes = a.bitsAllocated / 8;
  if (a.photometric == "YBR_FULL_422" && !a.encapsulated) return pixels * 2 * bytes;
  return pixels * a.samples * bytes;
}

// Every return of false comes before `out` is first written, so a table that cannot be read leaves
// the caller's one as it was.
bool ReadLut(DcmItem& item, const DcmTagKey& descriptor, const DcmTagKey& data, bool signedFirst,
             DicomLut& out) {
  Uint16 entries = 0, first = 0, bits = 0;
  if (item.findAndGetUint16(descriptor, entries, 0).bad() ||
      item.findAndGetUint16(descriptor, first, 1).bad() || item.findAndGetUint16(descriptor, bits, 2).bad())
    return false;
  const Uint16* values = nullptr;
  unsigned long count = 0;
  if (item.findAndGetUint16Array(data, values, &count).bad() || !values || count == 0) return false;
  // The descriptor's count is a 16-bit value, so a full table of 65536 entries is written there as
  // 0.
  const size_t want = entries == 0 ? 65536 : entries;
  // The same 16 bits mean different inputs: 0xFC00 is -1024 when the table's input is signed and
  // 64512 when it is not.
  out.first = signedFirst ? int32_t(int16_t(first)) : int32_t(first);
  out.bits = bits >= 1 && bits <= 16 ? bits : 16;
  // Tables of 8-bit entries are sometimes packed two to a word.
  if (out.bits == 8 && count * 2 == want) {
    // The low byte of each word comes first: a word 0x2010 gives 0x10 for entry 0 and 0x20 for
    // entry 1.
    out.data.resize(want);
    for (size_t i = 0; i < want; ++i) out.data[i] = (values[i / 2] >> (i % 2 ? 8 : 0)) & 0xFF;
  } else {
    // Extra words are cut off, but a table shorter than its descriptor says stays short. The size
    // of `data`, not the descriptor's count, is what bounds an index.
    out.data.assign(values, values + std::min<size_t>(count, want));
  }
  OFString text;
  if (item.findAndGetOFString(DCM_LUTExplanation, text).good()) out.explanation = text.c_str();
  return true;
}

// Parses an IS text strictly; false for anything but a plain non-negative number that fits.
bool ParseCount(const OFString& text, uint64_t& out) {
  // Blanks around the number and one leading plus are allowed. A minus sign, an empty text or
  // anything after the number fails, and `out` is then left unchanged.
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (*p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + uint64_t(*p - '0');
    // Checked after each digit, so `v` is at most 2^40 when it is next multiplied by ten and the
    // 64-bit sum cannot wrap, however long the text is.
    if (v > (1ull << 40)) return false;
  }
  while (*p == ' ') ++p;
  if (*p) return false;
  out = v;
  return true;
}

// The fragments of an encapsulated pixel data element (offset table left out), with the table.
bool Fragments(DcmDataset& ds, E_TransferSyntax xfer, std::vector<ByteRange>& out,
               std::vector<uint32_t>& offsets, std::string& error) {
  // The ranges handed back point into the element's own memory, so they hold only as long as the
  // data set lives and its pixel data is not changed. `xfer` must name the representation the data
  // set holds, or no sequence is found.
  DcmElement* element = nullptr;
  if (ds.findAndGetElement(DCM_PixelData, element).bad() || !element) return Fail(error, "no pixel data");
  auto* pixels = dynamic_cast<DcmPixelData*>(element);
  DcmPixelSequence* sequence = nullptr;
  if (!pixels || pixels->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
    return Fail(error, "compressed pixel data without fragments");
  out.clear();
  offsets.clear();
  for (unsigned long i = 0; i < sequence->card(); ++i) {
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    if (sequence->getItem(item, i).bad() || !item || (item->getLength() && item->getUint8Array(bytes).bad()))
      return Fail(error, "compressed pixel data: fragment not readable");
    // The first item of the sequence is the offset table, even when it is empty. Its entries are
    // 32-bit little-endian whatever the machine: 10 01 00 00 is 272. An empty table gives no
    // offsets, and Jpeg2000Frame then finds frames by other means.
    if (i == 0) {
      for (Uint32 k = 0; k + 4 <= item->getLength(); k += 4)
        offsets.push_back(uint32_t(bytes[k]) | uint32_t(bytes[k + 1]) << 8 | uint32_t(bytes[k + 2]) << 16 |
                          uint32_t(bytes[k + 3]) << 24);
      continue;
    }
    out.push_back(ByteRange{bytes, item->getLength()});
  }
  if (out.empty()) return Fail(error, "compressed pixel data without fragments");
  return true;
}

// The bytes of one frame of JPEG 2000 data: by the offset table, one fragment a frame, or the
// fragments from the one holding the frame's start of codestream.
bool Jpeg2000Frame(const std::vector<ByteRange>& fragments, const std::vector<uint32_t>& offsets,
                   uint32_t frames, uint32_t frame, std::vector<uint8_t>& out, std::string& error) {
  // The branches below only choose a half-open range of fragments, begin to end, and the loop at
  // the bottom joins it. The offset table is tried first, as it is the one source that says
  // outright where a frame starts.
  out.clear();
  size_t begin = 0, end = fragments.size();
  if (frames == 1) {
  } else if (offsets.size() == frames) {
    // Offsets count item bytes (8 of header per fragment) from the first fragment.
    uint64_t at = 0;
    // Starting both at the end makes a frame whose offset meets no fragment come out as an empty
    // range, which is refused below. With fragments of 100 and 60 bytes the starts are 0 and 108,
    // so a table of 0 and 108 gives frame 0 the first fragment and frame 1 the second.
    begin = end = fragments.size();
    for (size_t i = 0; i < fragments.size(); ++i) {
      if (at == offsets[frame]) begin = i;
      if (frame + 1 < frames && at == offsets[frame + 1]) {
        end = i;
        break;
      }
      at += 8 + fragments[i].size;
    }
    if (begin >= end) return Fail(error, "JPEG 2000 data: offset table does not match its fragments");
  } else if (fragments.size() == frames) {
    begin = frame;
    end = frame + 1;
  } else {
    // A codestream starts with SOC (FF 4F) followed by SIZ (FF 51).
    std::vector<size_t> starts;
    for (size_t i = 0; i < fragments.size(); ++i)
      if (fragments[i].size >= 4 && fragments[i].data[0] == 0xFF && fragments[i].data[1] == 0x4F)
        starts.push_back(i);
    // With a different number of starts there is no telling which belongs to which frame, so the
    // data is refused rather than shown under a wrong frame number.
    if (starts.size() != frames) return Fail(error, "JPEG 2000 data: frames not found in its fragments");
    // A frame runs up to the next frame's start, the last one to the end. With five fragments and
    // starts at 0, 2 and 3, frame 1 is fragment 2 and frame 2 is fragments 3 and 4.
    begin = starts[frame];
    end = frame + 1 < frames ? starts[frame + 1] : fragments.size();
  }
  for (size_t i = begin; i < end; ++i)
    out.insert(out.end(), fragments[i].data, fragments[i].data + fragments[i].size);
  return true;
}

// The ends are handled before the cast, since converting a double outside the range of uint8_t is
// undefined. Between them the value is rounded to the nearest: 28.4 gives 28 and 28.6 gives 29.
uint8_t Clamp8(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v + 0.5); }

// Full-range conversion with the chroma centred on 128, so cb = cr = 128 gives a grey of value y.
// For y 100, cb 128, cr 228 the red is 100 + 140.2, stored as 240, the green 100 - 71.4, stored as
// 29, and the blue stays 100.
void YbrToRgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* rgb) {
  const double Y = y, B = cb - 128.0, R = cr - 128.0;
  rgb[0] = Clamp8(Y + 1.402 * R);
  rgb[1] = Clamp8(Y - 0.344136 * B - 0.714136 * R);
  rgb[2] = Clamp8(Y + 1.772 * B);
}

// 16-bit colour samples (in the machine's order) to 8 bits: the top eight of the stored bits, so
// the chroma's middle lands on 128 as in 8-bit images.
void To8Bits(std::vector<uint8_t>& samples, const ImageAttributes& a) {
  // Done in place from the front: sample i is read from bytes 2i and 2i + 1 and written to byte i,
  // which has been read by then. Running backwards would overwrite samples not yet read.
  const size_t n = samples.size() / 2;
  // Relies on ReadImageAttributes having refused a high bit too low for the stored bits; otherwise
  // this unsigned difference would wrap. With 12 bits stored and high bit 11 the shift is 0 and
  // `down` is 4, so 0x800 becomes 0x80, which is 128.
  const uint32_t shift = a.highBit + 1 - a.bitsStored;
  const uint32_t mask = (1u << a.bitsStored) - 1;
  const uint32_t down = a.bitsStored > 8 ? a.bitsStored - 8 : 0;
  // Fewer than eight stored bits are moved up to fill the byte's top: with 6 bits stored, 63
  // becomes 252.
  const uint32_t up = a.bitsStored < 8 ? 8 - a.bitsStored : 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t v;
    std::memcpy(&v, samples.data() + i * 2, 2);
    samples[i] = uint8_t((((uint32_t(v) >> shift) & mask) >> down) << up);
  }
  samples.resize(n);
}

// Colour frame (8-bit samples as decoded, in `model`, planar or not) to RGB triples.
void ToRgb(const std::vector<uint8_t>& in, const ImageAttributes& a, const std::string& model, bool planar,
           bool subsampled, std::vector<uint8_t>& out) {
  // `model` and `planar` come from DecodeFrame rather than from the attributes, because decoding
  // may already have changed the colours or the layout.
  const size_t n = size_t(a.rows) * a.columns;
  out.resize(n * 3);
  if (subsampled) {
    // Y Y Cb Cr for each pair of pixels along a row.
    for (uint32_t y = 0; y < a.rows; ++y) {
      const uint8_t* s = in.data() + size_t(y) * a.columns * 2;
      uint8_t* d = out.data() + size_t(y) * a.columns * 3;
      for (uint32_t x = 0; x < a.columns; x += 2, s += 4) {
        YbrToRgb(s[0], s[2], s[3], d + size_t(x) * 3);
        if (x + 1 < a.columns) YbrToRgb(s[1], s[2], s[3], d + size_t(x + 1) * 3);
      }
    }
    return;
  }
  // YBR_FULL_422 gets here when the frame was compressed: it is then taken as three full samples a
  // pixel and needs only the colour conversion. Any model other than these two is copied through
  // as RGB.
  const bool ybr = model == "YBR_FULL" || model == "YBR_FULL_422";
  for (size_t i = 0; i < n; ++i) {
    uint8_t c0, c1, c2;
    if (planar) {
      // Three whole planes follow each other, so the second sample of pixel i lies n bytes after
      // the first.
      c0 = in[i], c1 = in[n + i], c2 = in[2 * n + i];
    } else {
      c0 = in[3 * i], c1 = in[3 * i + 1], c2 = in[3 * i + 2];
    }
    if (ybr) {
      YbrToRgb(c0, c1, c2, &out[3 * i]);
    } else {
      out[3 * i] = c0, out[3 * i + 1] = c1, out[3 * i + 2] = c2;
    }
  }
}

// Stored values: bits above the stored ones dropped, signed values extended, the range found.
template <typename T>
void Normalise(DecodedFrame& f, const ImageAttributes& a) {
  using U = typename std::make_unsigned<T>::type;
  // Works on the samples in place through the unsigned type, so that shifting and masking are not
  // disturbed by a sign bit. `f.samples` must already hold the frame, and the frame's rows and
  // columns must be set, as they give the count.
  U* p = reinterpret_cast<U*>(f.samples.data());
  const size_t n = f.PixelCount();
  const uint32_t shift = a.highBit + 1 - a.bitsStored;
  const uint32_t mask = a.bitsStored >= 32 ? 0xFFFFFFFFu : (1u << a.bitsStored) - 1;
  const uint32_t sign = 1u << (a.bitsStored - 1);
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  // When the stored bits fill the whole sample there is nothing to strip or extend, so the samples
  // are left as they are and only the range is gathered.
  const bool plain = shift == 0 && a.bitsStored == sizeof(T) * 8;
  for (size_t i = 0; i < n; ++i) {
    U raw = p[i];
    int32_t v;
    if (plain) {
      v = a.isSigned ? int32_t(T(raw)) : int32_t(raw);
    } else {
      uint32_t bits = (uint32_t(raw) >> shift) & mask;
      // Subtracts 2^bitsStored from values with the sign bit set. With 12 bits stored, 0xFFE is
      // 4094, and 4094 - 4095 - 1 = -2, written back as 0xFFFE so that it reads as -2 from a
      // 16-bit signed sample too.
      v = a.isSigned && (bits & sign) ? int32_t(bits) - int32_t(mask) - 1 : int32_t(bits);
      p[i] = U(v);
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Without pixels the starting extremes would remain, a minimum above the maximum, so an empty
  // frame reports 0 to 0.
  f.minValue = n ? lo : 0;
  f.maxValue = n ? hi : 0;
}

}  // namespace

// Size after decoding, not as stored: grey and palette frames keep their sample width, while
// colour ends as three bytes a pixel even from 16-bit samples. NativeFrameBytes gives the stored
// size.
uint64_t ImageAttributes::FrameBytes() const {
  const uint64_t pixels = uint64_t(rows) * columns;
  if (Monochrome() || Palette()) return pixels * (bitsAllocated / 8);
  return pixels * 3;
}

// `i` counts pixels, not bytes, and is not checked against the frame. For a colour frame the
// result is the red sample, for a palette image the index and not its colour. The sign is right
// for any stored depth because Normalise has extended it.
int32_t DecodedFrame::ValueAt(size_t i) const {
  if (colour) return samples[i * 3];
  if (bytesPerSample == 1) return isSigned ? int32_t(int8_t(samples[i])) : int32_t(samples[i]);
  uint16_t v;
  std::memcpy(&v, samples.data() + i * 2, 2);
  return isSigned ? int32_t(int16_t(v)) : int32_t(v);
}

namespace {
// Guards the flag below and the registration itself, since frames may be decoded from several
// threads at once.
std::mutex g_codecsLock;
bool g_codecsRegistered = false;
}  // namespace

// DecodeFrame calls this for every frame, so a repeated call has to be cheap: it takes the lock,
// sees the flag and returns.
void RegisterCodecs() {
  std::lock_guard<std::mutex> lock(g_codecsLock);
  if (g_codecsRegistered) return;
  // A bad file is reported by the result, not on stderr.
  for (const char* module : {"dcmtk.dcmdata", "dcmtk.dcmimgle", "dcmtk.dcmimage", "dcmtk.dcmjpeg",
                             "dcmtk.dcmjpls", "dcmtk.dcmrle"})
    OFLog::getLogger(module).setLogLevel(OFLogger::FATAL_LOG_LEVEL);
  DJDecoderRegistration::registerCodecs();
  DJLSDecoderRegistration::registerCodecs();
  DcmRLEDecoderRegistration::registerCodecs();
  g_codecsRegistered = true;
}

// The lock covers registration, not decoding under way, so callers should let running decodes
// finish first. A later DecodeFrame registers the codecs again.
void UnregisterCodecs() {
  std::lock_guard<std::mutex> lock(g_codecsLock);
  if (!g_codecsRegistered) return;
  DJDecoderRegistration::cleanup();
  DJLSDecoderRegistration::cleanup();
  DcmRLEDecoderRegistration::cleanup();
  g_codecsRegistered = false;
}

// [SECTION] attributes

bool ReadImageAttributes(DcmDataset& ds, uint64_t fileBytes, ImageAttributes& out, std::string& error) {
  // Everything is gathered in a local and moved to `out` at the very end, so a refused data set
  // leaves the caller's attributes untouched.
  ImageAttributes a;
  Uint16 v16 = 0;
  if (ds.findAndGetUint16(DCM_Rows, v16).bad()) return Fail(error, "no image: Rows missing");
  a.rows = v16;
  if (ds.findAndGetUint16(DCM_Columns, v16).bad()) return Fail(error, "no image: Columns missing");
  a.columns = v16;
  if (ds.findAndGetUint16(DCM_BitsAllocated, v16).bad())
    return Fail(error, "no image: Bits Allocated missing");
  a.bitsAllocated = v16;
  a.samples = ds.findAndGetUint16(DCM_SamplesPerPixel, v16).good() ? v16 : 1;
  // The order matters: missing stored bits fall back on the allocated ones, and a missing high bit
  // on the stored ones, so 12 stored bits without a high bit give 11.
  a.bitsStored = ds.findAndGetUint16(DCM_BitsStored, v16).good() ? v16 : a.bitsAllocated;
  a.highBit = ds.findAndGetUint16(DCM_HighBit, v16).good() ? v16 : a.bitsStored - 1;
  a.isSigned = ds.findAndGetUint16(DCM_PixelRepresentation, v16).good() && v16 == 1;
  a.planar = ds.findAndGetUint16(DCM_PlanarConfiguration, v16).good() ? v16 : 0;
  OFString text;
  if (ds.findAndGetOFString(DCM_PhotometricInterpretation, text).good()) a.photometric = text.c_str();
  while (!a.photometric.empty() && a.photometric.back() == ' ') a.photometric.pop_back();
  if (a.photometric.empty()) a.photometric = a.samples == 3 ? "RGB" : "MONOCHROME2";
  if (ds.findAndGetOFString(DCM_NumberOfFrames, text).good() && !text.empty()) {
    uint64_t frames = 0;
    if (!ParseCount(text, frames))
      return Fail(error, "number of frames not a number: \"" + std::string(text.c_str()) + "\"");
    if (frames > kMaxFrames)
      return Fail(error, "number of frames " + std::to_string(frames) + " beyond the limit");
    a.frames = frames == 0 ? 1 : uint32_t(frames);
  }
  if (a.rows == 0 || a.columns == 0) return Fail(error, "no image: zero rows or columns");
  if (a.rows > kMaxSide || a.columns > kMaxSide) return Fail(error, "image too large");
  if (a.bitsAllocated != 8 && a.bitsAllocated != 16)
    return Fail(error, "bits allocated " + std::to_string(a.bitsAllocated) + " not supported");
  // The shifts and masks in To8Bits and Normalise depend on this. With 16 bits allocated and 12
  // stored, a high bit of 11 or 15 passes; 10 is refused, as eleven bits cannot hold twelve, and
  // so is 16.
  if (a.bitsStored == 0 || a.bitsStored > a.bitsAllocated || a.highBit >= a.bitsAllocated ||
      a.highBit + 1 < a.bitsStored)
    return Fail(error, "bits stored and high bit do not fit bits allocated");
  const bool grey = a.Monochrome() || a.Palette();
  if (grey && a.samples != 1)
    return Fail(error, a.photometric + " with " + std::to_string(a.samples) + " samples");
  if (!grey && a.samples != 3)
    return Fail(error, "photometric interpretation " + a.photometric + " not supported");
  // Both sizes are checked because either can be the larger: 16-bit RGB takes six bytes a pixel as
  // stored but three once decoded.
  if (a.FrameBytes() > kMaxFrameBytes || NativeFrameBytes(a) > kMaxFrameBytes)
    return Fail(error, "image too large");

  const E_TransferSyntax xfer = ds.getOriginalXfer();
  const DcmXfer x(xfer);
  a.transferSyntax = x.getXferID() ? x.getXferID() : "";
  a.encapsulated = x.isEncapsulated();
  DcmElement* pixelData = nullptr;
  if (ds.findAndGetElement(DCM_PixelData, pixelData).bad() || !pixelData) return Fail(error, "no pixel data");
  if (!a.encapsulated) {
    const uint64_t length = pixelData->getLength();
    // Once this much is known to be present, and as an element's length is a 32-bit number, the
    // offset of any frame fits in 32 bits. DecodeFrame's casts for subsampled frames rely on it.
    const uint64_t need = NativeFrameBytes(a) * a.frames;
    if (length == DCM_UndefinedLength || length < need)
      return Fail(error, "pixel data holds " + std::to_string(length == DCM_UndefinedLength ? 0 : length) +
                             " bytes, the image needs " + std::to_string(need));
    // A deflated file is shorter than the data set it holds.
    if (fileBytes && length > fileBytes && xfer != EXS_DeflatedLittleEndianExplicit)
      return Fail(error, "pixel data longer than the file");
  } else {
    std::vector<ByteRange> fragments;
    std::vector<uint32_t> offsets;
    if (!Fragments(ds, xfer, fragments, offsets, error)) return false;
    // A frame takes at least one fragment; it may take more, so a larger number is no error.
    if (fragments.size() < a.frames)
      return Fail(error, "compressed pixel data has " + std::to_string(fragments.size()) + " fragments for " +
                             std::to_string(a.frames) + " frames");
    if (!CheckEncapsulatedPixels(ds, error)) return false;
  }

  Float64 d = 0;
  // A slope of 0 would turn every stored value into the intercept, so it is passed over like a
  // missing one and the default stays.
  if (ds.findAndGetFloat64(DCM_RescaleSlope, d).good() && d != 0 && std::isfinite(d)) a.slope = d;
  if (ds.findAndGetFloat64(DCM_RescaleIntercept, d).good() && std::isfinite(d)) a.intercept = d;
  if (ds.findAndGetOFString(DCM_RescaleType, text).good()) a.rescaleType = text.c_str();
  for (unsigned long i = 0; ds.findAndGetFloat64(DCM_WindowCenter, d, i).good(); ++i) {
    Float64 w = 0;
    if (ds.findAndGetFloat64(DCM_WindowWidth, w, i).bad()) break;
    // A pair is skipped as a whole, and a missing name is added as an empty one, so the three
    // lists stay the same length and one index serves them all.
    if (!std::isfinite(d) || !std::isfinite(w)) continue;
    a.windowCenters.push_back(d);
    a.windowWidths.push_back(w);
    a.windowNames.push_back(
        ds.findAndGetOFString(DCM_WindowCenterWidthExplanation, text, i).good() ? text.c_str() : "");
  }
  DcmItem* item = nullptr;
  if (ds.findAndGetSequenceItem(DCM_ModalityLUTSequence, item, 0).good() && item)
    ReadLut(*item, DCM_LUTDescriptor, DCM_LUTData, a.isSigned, a.modalityLut);
  DcmSequenceOfItems* voi = nullptr;
  if (ds.findAndGetSequence(DCM_VOILUTSequence, voi).good() && voi) {
    for (unsigned long i = 0; i < voi->card(); ++i) {
      DicomLut lut;
      // The VOI table's input is the modality output, signed when that can be negative.
      if (ReadLut(*voi->getItem(i), DCM_LUTDescriptor, DCM_LUTData, a.isSigned || a.intercept < 0, lut))
        a.voiLuts.push_back(std::move(lut));
    }
  }
  // Unlike the modality and VOI tables, which are skipped when unreadable, the palette is
  // required: without it the stored indices have no colours.
  if (a.Palette()) {
    const DcmTagKey descriptors[3] = {DCM_RedPaletteColorLookupTableDescriptor,
                                      DCM_GreenPaletteColorLookupTableDescriptor,
                                      DCM_BluePaletteColorLookupTableDescriptor};
    const DcmTagKey data[3] = {DCM_RedPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData,
                               DCM_BluePaletteColorLookupTableData};
    for (int c = 0; c < 3; ++c)
      if (!ReadLut(ds, descriptors[c], data[c], false, a.palette[c]))
        return Fail(error, "palette colour tables missing");
  }
  out = std::move(a);
  error.clear();
  return true;
}

// [SECTION] decoding

bool DecodeFrame(DcmDataset& ds, const ImageAttributes& a, uint32_t frame, DecodedFrame& out,
                 std::string& error) {
  RegisterCodecs();
  // Cleared at the start and filled after the last step that can fail, so a failed call leaves an
  // empty frame rather than the previous one.
  out = DecodedFrame();
  // Frames count from 0 here and from 1 in the message.
  if (frame >= a.frames)
    return Fail(error, "no frame " + std::to_string(frame + 1) + " in " + std::to_string(a.frames));
  const bool grey = a.Monochrome() || a.Palette();
  const uint32_t bytes = a.bitsAllocated / 8;
  std::vector<uint8_t> raw;
  std::string model = a.photometric;
  bool planar = a.planar == 1, subsampled = false;

  if (a.encapsulated && IsJpeg2000(a.transferSyntax)) {
    std::vector<ByteRange> fragments;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> stream;
    if (!Fragments(ds, ds.getOriginalXfer(), fragments, offsets, error) ||
        !Jpeg2000Frame(fragments, offsets, a.frames, frame, stream, error))
      return false;
    if (!DecodeJpeg2000(stream.data(), stream.size(), a.rows, a.columns, a.samples, bytes, raw, error))
      return false;
    planar = false;
    // The codestream's own colour transform is undone by the decoder.
    if (model == "YBR_RCT" || model == "YBR_ICT") model = "RGB";
  } else {
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, element).bad() || !element) return Fail(error, "no pixel data");
    auto* pixels = dynamic_cast<DcmPixelData*>(element);
    if (!pixels) return Fail(error, "no pixel data");
    // Compressed frames are expected to come out with all their samples, even when the model is
    // YBR_FULL_422; only native ones keep the subsampled size.
    const uint64_t size =
        a.encapsulated ? uint64_t(a.rows) * a.columns * a.samples * bytes : NativeFrameBytes(a);
    // DCMTK reads frames of odd length with their pad byte.
    const uint64_t room = (size + 1) & ~uint64_t(1);
    // The rounding makes an odd size even: a 3 by 3 image of 8-bit grey needs 9 bytes and gets
    // room for 10. The resize after reading drops the extra byte again, so that the sample count
    // is exact.
    raw.resize(room);
    // A start of 0 leaves it to DCMTK to find the fragment where the frame begins.
    Uint32 start = 0;
    OFString colorModel;
    subsampled = !a.encapsulated && a.photometric == "YBR_FULL_422";
    // DCMTK sizes native frames as three samples a pixel, which a subsampled frame is not: its
    // bytes are read as they stand (the length was checked against the element's).
    const OFCondition cond =
        subsampled
            ? pixels->getPartialValue(raw.data(), Uint32(size * frame), Uint32(size))
            : pixels->getUncompressedFrame(&ds, frame, start, raw.data(), Uint32(room), colorModel, nullptr);
    if (cond.bad())
      return Fail(error, std::string(a.encapsulated ? "compressed pixel data not decoded: "
                                                    : "pixel data not read: ") +
                             cond.text());
    raw.resize(size);
    // The decoder may have converted the colours itself, for example from YBR to RGB. Keeping the
    // attribute's model then would convert them twice. The name stays empty on the subsampled
    // path, which keeps the attribute's model.
    if (!colorModel.empty()) model = colorModel.c_str();
  }

  out.rows = a.rows;
  out.columns = a.columns;
  out.isSigned = a.isSigned;
  if (grey) {
    out.bytesPerSample = bytes;
    // Moved in before Normalise runs, which rewrites these samples in place and sets the frame's
    // minimum and maximum.
    out.samples = std::move(raw);
    if (bytes == 1)
      Normalise<int8_t>(out, a);
    else
      Normalise<int16_t>(out, a);
  } else {
    out.colour = true;
    // Must come before ToRgb, which takes one byte a sample and would otherwise read the halves of
    // 16-bit samples as separate ones.
    if (bytes == 2) To8Bits(raw, a);
    ToRgb(raw, a, model, planar, subsampled, out.samples);
  }
  error.clear();
  return true;
}

}  // namespace radix
