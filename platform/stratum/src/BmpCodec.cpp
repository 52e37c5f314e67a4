// Windows bitmap files: 1/4/8-bit palette, 16/24/32-bit (plain or bit fields); RLE is not read.
#include <cstring>

#include "ImageCodecs.h"

namespace stratum {
namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  // The top byte is cast before the shift because a value of 0x80 or more, shifted by 24 as an
  // int, would reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// Extracts the channel selected by mask and widens it to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // A zero mask has no set bit for the loop below to stop at, so it must be answered first.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  int bits = 0;
  while (bits < 32 && (mask & (1u << bits))) ++bits;
  uint32_t v = (pixel >> shift) & mask;
  // Narrow channels are scaled so that their largest value becomes 255: mask 0x7C00 and pixel
  // 0x4000 give v = 16, mask = 31 and 16 * 255 / 31 = 131. Channels of 8 bits or more keep their
  // top 8 bits.
  return static_cast<uint8_t>(bits >= 8 ? v >> (bits - 8) : v * 255 / mask);
}

constexpr uint32_t kBiRgb = 0, kBiBitFields = 3;

}  // namespace

// Checks header, palette and pixel range against size before reading them, then converts row by
// row into a local raster. out is assigned only on success.
bool DecodeBmp(const uint8_t* data, size_t size, Raster& out) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const uint64_t pixelOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  if (headerSize < 12 || 14ull + headerSize > size) return false;
  const uint8_t* h = data + 14;
  // Held in 64 bits so that negating the most negative 32-bit height below cannot overflow.
  int64_t width, height;
  uint32_t bpp, compression = kBiRgb, colours = 0;
  uint32_t paletteEntry = 4;
  if (headerSize == 12) {  // OS/2 core header
    width = Le16(h + 4);
    height = static_cast<int16_t>(Le16(h + 6));
    bpp = Le16(h + 10);
    // Core headers use 3-byte palette entries; the later ones use 4, of which the first 3 are
    // copied.
    paletteEntry = 3;
  } else {
    if (headerSize < 40) return false;
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colours = Le32(h + 32);
  }
  // A negative height means the top row is stored first; otherwise the file starts with the bottom
  // row.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || !Raster::SizeAllowed(width, height)) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (compression != kBiRgb && !(compression == kBiBitFields && (bpp == 16 || bpp == 32))) return false;

  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
  if (bpp == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
  }
  const uint64_t paletteStart = 14ull + headerSize;
  uint64_t paletteBytes = 0;
  if (compression == kBiBitFields) {
    // The masks follow a 40-byte header, or sit inside a larger one.
    if (headerSize < 40 || 14 + 40 + 12 > size) return false;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(h + 40 + 4 * i);
    // With a 40-byte header the masks lie between header and pixels, so they count towards the
    // fallback pixel start. In a larger header they are already inside headerSize.
    if (headerSize == 40) paletteBytes = 12;
  }

  // Zero-filled, so an index beyond the colours the file supplies reads as black.
  uint8_t palette[256][3] = {};
  if (bpp <= 8) {
    const uint32_t maxColours = 1u << bpp;
    // Zero stands for the full table: at 4 bits that is 16 colours, or 64 bytes with 4-byte
    // entries. The upper limit also keeps the copy within palette.
    if (colours == 0 || colours > maxColours) colours = maxColours;
    paletteBytes = static_cast<uint64_t>(colours) * paletteEntry;
    if (paletteStart + paletteBytes > size) return false;
    for (uint32_t i = 0; i < colours; ++i) std::memcpy(palette[i], data + paletteStart + i * paletteEntry, 3);
  }
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, and 151 / 32 * 4 gives 16 bytes.
  const uint64_t srcStride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  const uint64_t start = pixelOffset ? pixelOffset : paletteStart + paletteBytes;
  // start is checked first so that size - start cannot wrap around.
  if (start > size || srcStride * height > size - start) return false;

  Raster img;
  if (!img.Allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) return false;
  for (uint32_t y = 0; y < img.height; ++y) {
    const uint8_t* src = data + start + srcStride * y;
    uint8_t* dst = topDown ? img.TopRow(y) : img.Row(y);
    for (uint32_t x = 0; x < img.width; ++x, dst += 3) {
      if (bpp <= 8) {
        const uint32_t perByte = 8 / bpp;
        const uint32_t byte = src[x / perByte];
        // The leftmost pixel sits in the highest bits. At 1 bit per pixel, x = 10 reads bit 5 of
        // src[1].
        const uint32_t shift = (perByte - 1 - x % perByte) * bpp;
        const uint32_t index = (byte >> shift) & ((1u << bpp) - 1);
        std::memcpy(dst, palette[index], 3);
      } else if (bpp == 24) {
        std::memcpy(dst, src + x * 3, 3);
      } else {
        const uint32_t pixel = bpp == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
        dst[0] = Channel(pixel, masks[2]);
        dst[1] = Channel(pixel, masks[1]);
        dst[2] = Channel(pixel, masks[0]);
      }
    }
  }
  out = std::move(img);
  return true;
}

bool EncodeBmp(const Raster& img, Bytes& out) {
  if (img.Empty()) return false;
  // The raster's rows must already be bottom-up, BGR and padded to 4 bytes, because they are
  // appended below without conversion.
  const uint64_t imageBytes = static_cast<uint64_t>(img.Stride()) * img.height;
  out.assign(14 + 40, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(&out[2], static_cast<uint32_t>(54 + imageBytes));
  // Pixels start right after the 14-byte file header and the 40-byte info header.
  Put32(&out[10], 54);
  Put32(&out[14], 40);
  Put32(&out[18], img.width);
  Put32(&out[22], img.height);
  Put16(&out[26], 1);
  Put16(&out[28], 24);
  Put32(&out[34], static_cast<uint32_t>(imageBytes));
  Put32(&out[38], 2835);  // 72 dpi
  Put32(&out[42], 2835);
  out.insert(out.end(), img.bits.begin(), img.bits.end());
  return true;
}

}  // namespace stratum
