// ImageSyncState: the display state of one image that the synchronise operation (5204) carries
// as 16 raw bytes, little-endian:
//   0 inverse, 1 mirrored left-right, 2 upside down, 3 window reset to the image's own,
//   4-5 rotation angle (signed 16 bits), 6 window changed, 7 zero,
//   8-11 window width, 12-15 window centre (signed 32 bits).
#pragma once

#include <aula/OperationShapes.h>

#include <cstddef>
#include <cstdint>

struct ImageSyncState {
  uint8_t inverse = 0;
  uint8_t reversed = 0;
  uint8_t flipped = 0;
  uint8_t reset = 0;
  int16_t angle = 0;
  uint8_t levelChanged = 0;
  int32_t width = 0;
  int32_t center = 0;

  // The 16 bytes of the state.
  void ToBytes(uint8_t out[kImageSyncStateSize]) const;
  // The state of 16 bytes; false (and out unchanged) for any other size.
  static bool FromBytes(const uint8_t* data, size_t size, ImageSyncState& out);
  // True for the angles an image takes: 0, 90, 180 and 270.
  bool HasQuarterAngle() const { return angle == 0 || angle == 90 || angle == 180 || angle == 270; }
};
