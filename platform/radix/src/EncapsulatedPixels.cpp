/*
 * Walks the fragments of JPEG and RLE compressed pixel data and reports the first break in their
 * structure, without decoding a pixel. CheckEncapsulatedPixels picks the check by the original
 * transfer syntax, collects the fragments after the offset table and passes them to
 * CheckJpegFragments or CheckRleFragments. JPEG fragments are first tested at their heads, then
 * joined and walked image by image; RLE fragments are tested one by one through their headers. The
 * checks return true with an empty reason, or false with the reason in `why`. Data sets of other
 * transfer syntaxes, or without pixel data, pass.
 */
#include <radix/EncapsulatedPixels.h>

#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace radix {
namespace {

constexpr uint8_t kMark = 0xFF;
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA;

bool IsRestart(uint8_t m) { return m >= 0xD0 && m <= 0xD7; }
// Markers followed by a segment length: frame headers and tables (C0..CF), DA..DF, APPn, JPGn
// and COM. 01 (TEM) and 02..BF are left out: no DICOM encoder writes them.
bool HasLength(uint8_t m) { return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xFE); }
// C4, C8 and CC lie in the range of the frame headers but are Huffman tables, a reserved code and
// arithmetic coding conditions.
bool IsFrameHeader(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// Big-endian, and the value counts its own two bytes: 00 43 is 67, that is 65 bytes of content.
// The two bytes must be there to read.
size_t Length(const uint8_t* p) { return static_cast<size_t>(p[0]) << 8 | p[1]; }
uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns false so that a caller can refuse in one statement. `at` counts from the start of the
// data being walked: the joined stream in WalkImage, the single fragment in CheckPieceHead.
bool Refuse(std::string& why, const char* reason, size_t at) {
  why = std::string(reason) + " at byte " + std::to_string(at);
  return false;
}

// One image from its SOI at `p`; p ends after its EOI.
bool WalkImage(const uint8_t* d, size_t n, size_t& p, std::string& why) {
  // n - p is unsigned, so p must not be beyond n; the caller stops at p == n before it gets here.
  if (n - p < 2 || d[p] != kMark || d[p + 1] != kSoi) return Refuse(why, "no start of image", p);
  p += 2;
  for (;;) {
    if (p >= n) return Refuse(why, "ends before its end of image", p);
    if (d[p] != kMark) return Refuse(why, "no marker where a segment ends", p);
    while (p + 1 < n && d[p + 1] == kMark) ++p;  // fill bytes
    // After the fill bytes p stands on the last FF, so the marker code is at p + 1, if the data
    // reaches that far.
    if (p + 1 >= n) return Refuse(why, "ends inside a marker", p);
    const uint8_t m = d[p + 1];
    const size_t at = p;
    p += 2;
    if (m == kEoi) return true;
    if (IsRestart(m)) continue;
    if (!HasLength(m)) return Refuse(why, "undefined marker", at);
    if (n - p < 2) return Refuse(why, "ends inside a segment length", p);
    const size_t length = Length(d + p);
    // A length below 2 could not even cover its own field. Comparing with n - p keeps p within the
    // data after the step below.
    if (length < 2 || length > n - p) return Refuse(why, "segment does not fit", at);
    p += length;
    if (m != kSos) continue;
    // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
    while (p < n) {
      // FF 00 is a data byte FF and is skipped whole, like a restart marker. FF FF moves one byte,
      // so the last FF can still begin a marker. Another marker, or a lone FF at the end, goes
      // back to the outer loop, which lets further tables and scans follow or refuses the end.
      if (d[p] != kMark) {
        ++p;
      } else if (p + 1 < n && (d[p + 1] == 0 || IsRestart(d[p + 1]))) {
        p += 2;
      } else if (p + 1 < n && d[p + 1] == kMark) {
        ++p;
      } else {
        break;
      }
    }
  }
}

// A piece read from its own start as DCMTK's scan for the frame header reads it: the same
// steps, stopping where that scan stops, refusing where it would not stop.
bool CheckPieceHead(const uint8_t* d, size_t n, std::string& why) {
  size_t p = 0;
  // The bound leaves the marker and its two length bytes, up to d[p + 3], readable.
  while (p + 4 < n) {
    // A fragment that goes on with entropy-coded data usually starts like this.
    if (d[p] != kMark) return true;
    const uint8_t m = d[p + 1];
    if (m == kMark) {
      ++p;
    } else if (IsFrameHeader(m) || m == 0) {
      return true;
    } else if (IsRestart(m) || m == kSoi || m == kEoi) {
      p += 2;
    } else if (HasLength(m)) {
      // The step may go past n, which just ends the loop; even a length of 0 moves p by 2, so the
      // loop cannot hang.
      p += Length(d + p + 2) + 2;
    } else {
      return Refuse(why, "undefined marker", p);
    }
  }
  return true;
}

}  // namespace

bool CheckJpegFragments(const std::vector<ByteRange>& fragments, std::string& why) {
  std::vector<uint8_t> stream;
  for (const ByteRange& f : fragments) {
    // An empty fragment may have a null pointer; it adds nothing to the stream.
    if (!f.data && f.size) return Refuse(why, "fragment without data", stream.size());
    if (!CheckPieceHead(f.data, f.size, why)) {
      why = "JPEG fragment: " + why;
      return false;
    }
    // Joined because an image may be split over several fragments, even in the middle of a
    // segment.
    stream.insert(stream.end(), f.data, f.data + f.size);
  }
  // Taken after the last insert, since growing the vector moves its bytes.
  const uint8_t* d = stream.data();
  const size_t n = stream.size();
  size_t p = 0;
  int images = 0;
  for (;;) {
    while (p < n && d[p] == 0) ++p;  // fragments are padded to an even length
    if (p == n) break;
    if (!WalkImage(d, n, p, why)) {
      why = "JPEG data: " + why;
      return false;
    }
    ++images;
  }
  // Reached with no fragments at all, or with nothing but zero bytes.
  if (images == 0) {
    why = "JPEG data: empty";
    return false;
  }
  why.clear();
  return true;
}

bool CheckRleFragments(const std::vector<ByteRange>& fragments, std::string& why) {
  if (fragments.empty()) {
    why = "RLE data: no fragments";
    return false;
  }
  for (size_t f = 0; f < fragments.size(); ++f) {
    const uint8_t* d = fragments[f].data;
    const size_t n = fragments[f].size;
    const std::string which = "RLE fragment " + std::to_string(f + 1) + ": ";
    // The header is 64 bytes: the segment count and fifteen offsets of 32 bits, hence the limit of
    // 15 below.
    if (!d || n < 64) {
      why = which + "header cut short";
      return false;
    }
    const uint32_t count = LittleEndian32(d);
    if (count < 1 || count > 15) {
      why = which + "segment count " + std::to_string(count);
      return false;
    }
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = LittleEndian32(d + 4 + 4 * i);
      // The first segment follows the header directly, and later ones must start further on but
      // inside the fragment. Offsets 64, 300, 300 are refused at the third.
      if ((i == 0 && offset != 64) || (i > 0 && offset <= previous) || offset >= n) {
        why = which + "segment offset " + std::to_string(offset);
        return false;
      }
      previous = offset;
    }
  }
  why.clear();
  return true;
}

bool CheckEncapsulatedPixels(DcmDataset& dataset, std::string& why) {
  why.clear();
  const E_TransferSyntax xfer = dataset.getOriginalXfer();
  const char* uid = DcmXfer(xfer).getXferID();
  if (!uid) return true;
  bool jpeg = false;
  static const char kJpegPrefix[] = "1.2.840.10008.1.2.4.";
  if (std::strncmp(uid, kJpegPrefix, sizeof kJpegPrefix - 1) == 0) {
    const char* process = uid + sizeof kJpegPrefix - 1;
    // With exactly two characters the text comparison orders as numbers do. Without the length
    // test "100" would be compared as text; "80" and "90" fall outside the range.
    jpeg = std::strlen(process) == 2 && std::strcmp(process, "50") >= 0 && std::strcmp(process, "70") <= 0;
  }
  if (!jpeg && std::strcmp(uid, "1.2.840.10008.1.2.5") != 0) return true;
  DcmElement* element = nullptr;
  if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element) return true;
  auto* pixels = dynamic_cast<DcmPixelData*>(element);
  if (!pixels) return true;
  const char* kind = jpeg ? "JPEG data: " : "RLE data: ";
  DcmPixelSequence* sequence = nullptr;
  if (pixels->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence) {
    why = std::string(kind) + "no fragments";
    return false;
  }
  std::vector<ByteRange> fragments;
  // Item 0 is the offset table.
  for (unsigned long i = 1; i < sequence->card(); ++i) {
    DcmPixelItem* item = nullptr;
    Uint8* bytes = nullptr;
    // An item of length 0 is not read and goes on with a null pointer: the JPEG check accepts it,
    // the RLE check refuses it. The ranges point at bytes the data set owns.
    if (sequence->getItem(item, i).bad() || !item ||
        (item->getLength() && item->getUint8Array(bytes).bad())) {
      why = std::string(kind) + "fragment not readable";
      return false;
    }
    fragments.push_back(ByteRange{bytes, item->getLength()});
  }
  return jpeg ? CheckJpegFragments(fragments, why) : CheckRleFragments(fragments, why);
}

}  // namespace radix
