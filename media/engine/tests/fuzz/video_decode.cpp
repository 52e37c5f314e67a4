// A frame from the peer decoded by CVideoCodec: the first byte chooses the compressor of the table,
// the rest is the frame, decoded into the 176 x 144 picture.
#include <camlet/VideoCodec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<CVideoCodec> codecs[7];
  if (size < 2) return 0;
  const int type = data[0] % 7;
  if (!codecs[type]) {
    codecs[type] = std::make_unique<CVideoCodec>();
    codecs[type]->SetCodecType(type);
    codecs[type]->Init();
  }
  CVideoCodec& codec = *codecs[type];
  const std::vector<uint8_t> frame(data + 1, data + size);
  std::vector<uint8_t> picture(codec.GetImageSize());
  int length = 0;
  codec.DecodeVideoData(frame.data(), (int)frame.size(), picture.data(), &length, 0);
  return 0;
}
