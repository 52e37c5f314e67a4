// libjpeg as the still-frame coder's peer: our frames wrapped as JPEG files with libjpeg's own
// tables, decoded by libjpeg with the fast integer transform and no fancy upsampling, and libjpeg's
// encoding of the same pictures. Apart from the tests so that libjpeg's types meet no Win32 ones.
#pragma once

#include "MediaTestSupport.h"

#include <string>
#include <vector>

namespace libjpegpeer {

// libjpeg's own tables: quantisation at a quality (natural order), and the standard Huffman tables
// (DC 0, DC 1, AC 0, AC 1): the count of codes of each length 1..16 and the symbols.
struct LibjpegTables {
  unsigned quant[2][64];
  unsigned char bits[4][17];
  unsigned char values[4][256];
};
LibjpegTables TablesOfLibjpeg(int quality);

// A JPEG file around one of our frames (6-byte header, entropy data), with markers, libjpeg's tables
// for the frame's quality and byte stuffing.
std::string WrapWithMarkers(const std::string& frame);
// libjpeg's decoding of a file into rows of blue, green, red in stream order.
std::vector<std::string> DecodeWithLibjpeg(const std::string& file, int* width, int* height);
// libjpeg's encoding at quality 30 with the fast transform, rows handed over in memory order.
std::string EncodeWithLibjpeg(const mediatest::Dib& dib);
// The entropy-coded bytes of a baseline file without restarts, byte stuffing removed.
std::string EntropyData(const std::string& file);

}  // namespace libjpegpeer
