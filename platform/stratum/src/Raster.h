// The pixel buffer behind every image of the layer: 24-bit BGR, rows bottom-up and padded to
// 4 bytes, the layout of a Windows DIB, so rows can go to a DC or a file without conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace stratum {

// No decoder allocates more than this for one image, whatever size a file declares.
constexpr uint32_t kMaxImageSide = 32768;
constexpr uint64_t kMaxImageBytes = 256ull << 20;
// Files are read whole; larger ones are refused before reading.
constexpr uint64_t kMaxFileBytes = 1ull << 30;

struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bits;

  // Row length in bytes of a 24-bit row of the given width (DIB padding).
  static uint64_t StrideFor(uint64_t width) { return (width * 24 + 31) / 32 * 4; }
  // True when an image of w x h holding bytesPerPixel per pixel stays within the limits.
  static bool SizeAllowed(uint64_t w, uint64_t h, uint64_t bytesPerPixel = 3);

  // Makes a w x h image filled with one colour; false (and empty) when the size is not allowed.
  bool Allocate(uint32_t w, uint32_t h, uint8_t b = 255, uint8_t g = 255, uint8_t r = 255);
  // Makes a w x h image whose rows (bottom-up, y as in Row) fillRow writes, w * 3 bytes each;
  // false (and empty) when the size is not allowed.
  bool Assign(uint32_t w, uint32_t h, const std::function<void(uint32_t y, uint8_t* row)>& fillRow);
  void Clear();
  bool Empty() const { return width == 0 || height == 0 || bits.empty(); }
  size_t Stride() const { return static_cast<size_t>(StrideFor(width)); }
  // Row y counted from the bottom (y = 0 is the last row of the picture).
  uint8_t* Row(uint32_t y) { return bits.data() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* Row(uint32_t y) const { return bits.data() + static_cast<size_t>(y) * Stride(); }
  // Row y counted from the top.
  uint8_t* TopRow(uint32_t y) { return Row(height - 1 - y); }
  const uint8_t* TopRow(uint32_t y) const { return Row(height - 1 - y); }
};

// Scales src to w x h into dst: mode 0 nearest neighbour, any other mode bilinear
// (area averaging where it shrinks). False when the size is not allowed or src is empty.
bool ResampleRaster(const Raster& src, uint32_t w, uint32_t h, int mode, Raster& dst);

// Where an image of imgW x imgH goes when fitted into boxW x boxH keeping its aspect ratio,
// centred: offsets and size in box pixels (size at least 1 when the box is not empty).
struct FitBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
FitBox FitKeepingAspect(uint32_t imgW, uint32_t imgH, int32_t boxW, int32_t boxH);

}  // namespace stratum
