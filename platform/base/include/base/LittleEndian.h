// Little-endian 32-bit numbers in byte strings, for the framed messages our helper processes
// exchange. Header only, so a helper that links nothing of ours can use it too.
#pragma once

#include <cstdint>
#include <string>

namespace base {

inline void PutU32LE(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((char)((v >> (8 * i)) & 0xff));
}

// p must hold four bytes.
inline uint32_t GetU32LE(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= (uint32_t)(uint8_t)p[i] << (8 * i);
  return v;
}

}  // namespace base
