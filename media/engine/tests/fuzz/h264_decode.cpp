// H.264 from the peer through the H.264 component's decoder: the input is cut into two frames at the
// place its first byte names, each decoded into a 176 x 144 picture.
#include <camlet/coders/VideoCoder.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  camlet::VideoDecoder decoder;
  if (!decoder.Open("h264", 0, 176, 144)) return 0;
  std::vector<uint8_t> picture((size_t)camlet::DibStride(176) * 144);
  const size_t cut = 1 + (size - 1) * data[0] / 255;
  const std::vector<uint8_t> first(data + 1, data + cut), second(data + cut, data + size);
  for (const std::vector<uint8_t>& frame : {first, second}) {
    if (frame.empty()) continue;
    const int n = decoder.Decode(frame.data(), (int)frame.size(), picture.data(), (int)picture.size());
    if (n != 0 && n != (int)picture.size()) __builtin_trap();
  }
  return 0;
}
