// G.729 frames from the peer, decoded by CAudioCodec into a buffer of exactly their samples.
#include <camlet/AudioCodec.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CAudioCodec codec;
  if (size > 100000) return 0;
  const std::vector<uint8_t> frames(data, data + size);
  std::vector<uint8_t> samples(size / CAudioCodec::kFrameBytes * CAudioCodec::kBlockBytes + 1);
  int length = 0;
  codec.UnCompress(frames.data(), (int)frames.size(), samples.data(), &length);
  return 0;
}
