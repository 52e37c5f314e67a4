// The display state the synchronise operation carries: its 16 little-endian bytes.
#include <aula/ImageSyncState.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ImageSyncStateBytes, SixteenLittleEndianBytesBothWays) {
  ImageSyncState state;
  state.inverse = 1;
  state.flipped = 1;
  // Above 255, so that swapped bytes would show; the negative center below does the same for a
  // lost sign.
  state.angle = 270;
  state.levelChanged = 1;
  state.width = 1500;
  state.center = -600;
  uint8_t bytes[kImageSyncStateSize];
  state.ToBytes(bytes);
  // 270 is 0x010E, 1500 is 0x05DC and -600 is 0xFFFFFDA8, each with its lowest byte first.
  const uint8_t expected[kImageSyncStateSize] = {1,    0,    1, 0, 0x0E, 0x01, 1,    0,
                                                 0xDC, 0x05, 0, 0, 0xA8, 0xFD, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), std::vector<uint8_t>(expected, expected + 16));
  ImageSyncState back;
  ASSERT_TRUE(ImageSyncState::FromBytes(bytes, sizeof bytes, back));
  EXPECT_EQ(back.angle, 270);
  EXPECT_EQ(back.width, 1500);
  EXPECT_EQ(back.center, -600);
  EXPECT_TRUE(back.HasQuarterAngle());
  ImageSyncState untouched;
  // A marker value: a refused block, one byte short or null, must leave the output as it was.
  untouched.width = 7;
  EXPECT_FALSE(ImageSyncState::FromBytes(bytes, 15, untouched));
  EXPECT_FALSE(ImageSyncState::FromBytes(nullptr, 16, untouched));
  EXPECT_EQ(untouched.width, 7);
}

}  // namespace
