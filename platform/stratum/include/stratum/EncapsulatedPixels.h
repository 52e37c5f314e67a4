// Checks of compressed (encapsulated) DICOM pixel data before it goes to DCMTK, for every DICOM
// reader of the suite.
//
// DCMTK 3.6.7 trusts what it reads there: its JPEG decoder first scans a fragment's marker
// segments for the frame header, and that scan never ends on some malformed marker streams (a
// TEM marker among them). A file from outside must not hang the program, so its JPEG stream is
// walked here first and refused when its segments do not chain from SOI to EOI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DcmDataset;

namespace stratum {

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

// For a dataset whose pixel data is JPEG-compressed (transfer syntaxes 1.2.840.10008.1.2.4.50
// to .70): the check above on its fragments. True without looking for any other transfer
// syntax or without pixel data.
bool CheckEncapsulatedPixels(DcmDataset& dataset, std::string& why);

}  // namespace stratum
