// The overlay marks that the image window draws over an image and keeps in the image's overlay
// bytes (CDcmImage::SetOverlayData): lines, arrows, ellipses, polylines and texts, placed in
// thousandths of the image's width and height so that they follow any size it is shown at.
//
// Bytes: "OVM1", a little-endian 16-bit count of marks, then per mark its kind (1 byte), colour
// (red, green, blue), a 16-bit point count, each point as two signed 16-bit values, a 16-bit text
// length and the text's bytes.
#pragma once

#include <base/WinTypes.h>

#include <string>
#include <vector>

namespace stratum {

struct OverlayMark {
  int kind = 0;  // CDicomWnd::kOperateLine ... kOperateText
  COLORREF color = 0;
  std::vector<POINT> points;
  std::string text;
};

// Limits of what is read or written; more is refused as a whole.
constexpr size_t kMaxOverlayMarks = 1024;
constexpr size_t kMaxOverlayPoints = 4096;

std::vector<unsigned char> EncodeOverlayMarks(const std::vector<OverlayMark>& marks);
// True with the marks for bytes of this form (no bytes at all: no marks); false, with no marks,
// for anything else: bytes another program wrote, or damaged ones.
bool DecodeOverlayMarks(const unsigned char* data, size_t size, std::vector<OverlayMark>& marks);

}  // namespace stratum
