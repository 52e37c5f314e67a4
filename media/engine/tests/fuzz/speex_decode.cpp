// A Speex packet from the peer through the Speex component's decoder, into one second of sound as
// the engine's buffer holds it.
#include <camlet/coders/SpeexCoder.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static camlet::SpeexCoder coder;
  if (!coder.IsOpen()) coder.Open(8000, 10);
  if (size == 0 || size > 100000) return 0;
  const std::vector<uint8_t> packet(data, data + size);
  std::vector<uint8_t> pcm(16000 + 100);
  const int n = coder.Decode(packet.data(), (int)packet.size(), pcm.data(), (int)pcm.size());
  if (n < 0 || n > (int)pcm.size()) __builtin_trap();
  return 0;
}
