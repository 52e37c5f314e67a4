/*
 * Turns the display state into a block of 16 little-endian bytes and back. Both functions must
 * keep the same offsets: flags at 0 to 3, angle at 4, levelChanged at 6, width at 8 and center at
 * 12.
 */
#include <aula/ImageSyncState.h>

#include <base/LittleEndian.h>

#include <cstring>
#include <string>

void ImageSyncState::ToBytes(uint8_t out[kImageSyncStateSize]) const {
  std::string bytes;
  bytes.push_back(char(inverse));
  bytes.push_back(char(reversed));
  bytes.push_back(char(flipped));
  bytes.push_back(char(reset));
  bytes.push_back(char(uint16_t(angle) & 0xFF));
  bytes.push_back(char(uint16_t(angle) >> 8));
  bytes.push_back(char(levelChanged));
  // Fills byte 7 so that width starts at offset 8; FromBytes does not read it.
  bytes.push_back(0);
  base::PutU32LE(bytes, uint32_t(width));
  base::PutU32LE(bytes, uint32_t(center));
  std::memcpy(out, bytes.data(), kImageSyncStateSize);
}

bool ImageSyncState::FromBytes(const uint8_t* data, size_t size, ImageSyncState& out) {
  if (!data || size != kImageSyncStateSize) return false;
  const char* bytes = reinterpret_cast<const char*>(data);
  ImageSyncState s;
  s.inverse = data[0];
  s.reversed = data[1];
  s.flipped = data[2];
  s.reset = data[3];
  // The int16_t step brings the sign back: bytes 0xA6, 0xFF give -90, not 65446.
  s.angle = int16_t(uint16_t(data[4] | data[5] << 8));
  s.levelChanged = data[6];
  s.width = int32_t(base::GetU32LE(bytes + 8));
  s.center = int32_t(base::GetU32LE(bytes + 12));
  out = s;
  return true;
}
