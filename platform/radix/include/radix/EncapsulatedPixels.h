// Checks of compressed (encapsulated) DICOM pixel data before it goes to DCMTK, for every DICOM
// reader of the suite.
//
// DCMTK 3.6.7 trusts what it reads there: its JPEG decoder first scans a fragment's marker
// segments for the frame header, and that scan never ends on some malformed marker streams (a
// TEM marker among them); its RLE decoder reads wherever a fragment's segment offsets point. A
// file from outside must not hang or crash the program, so its JPEG stream is walked here first
// and refused when its segments do not chain from SOI to EOI, and its RLE headers are checked
// against their fragments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DcmDataset;

namespace radix {

struct ByteRange {
  const uint8_t* data;
  size_t size;
};

// The pieces of one encapsulated pixel data element, in order (DICOM fragments, the offset
// table left out). True when, run together, they are one or more JPEG images back to back, each
// from SOI to EOI with its marker segments (only markers the standard defines) chaining to its
// EOI and its scans ending at a marker, with only zero bytes between and after the images; and
// when every piece, read from its own start as a decoder may read it, reaches a frame header, a
// scan, a byte that is no marker or its end through defined markers only. Otherwise false with
// the reason in `why`.
bool CheckJpegFragments(const std::vector<ByteRange>& fragments, std::string& why);

// RLE fragments (one per frame): each starts with its 64-byte header, a segment count of 1 to 15
// and offsets, the first 64, each past the one before and inside the fragment. Otherwise false
// with the reason in `why`.
bool CheckRleFragments(const std::vector<ByteRange>& fragments, std::string& why);

// For a dataset whose pixel data is JPEG-compressed (transfer syntaxes 1.2.840.10008.1.2.4.50
// to .70) or RLE-compressed (1.2.840.10008.1.2.5): the check above on its fragments. True
// without looking for any other transfer syntax or without pixel data.
bool CheckEncapsulatedPixels(DcmDataset& dataset, std::string& why);

}  // namespace radix
