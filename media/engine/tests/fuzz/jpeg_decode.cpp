// A still frame from the peer, decoded into the engine's 176 x 144 picture: nothing is read past
// the frame and nothing written past the picture, whatever its header says.
#include <camlet/JpegCodec.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CJpegCodec codec;
  static std::vector<uint8_t> picture;
  if (!codec.GetIsInit()) {
    codec.SetSize(176, 144, 24);
    codec.Init();
    picture.resize(codec.GetPictureSize());
  }
  const std::vector<uint8_t> frame(data, data + size);  // exactly the bytes given
  const int n = codec.Decode(frame.data(), (int)frame.size(), picture.data());
  if (n != 0 && n != codec.GetPictureSize()) __builtin_trap();
  return 0;
}
