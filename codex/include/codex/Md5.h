// MD5 message digest (RFC 1321), fed in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CMd5 {
 public:
  CMd5();
  // Adds `length` bytes to the message.
  void Update(const void* data, size_t length);
  // Ends the message; the digest as 32 upper-case hex digits. The object is spent afterwards.
  std::string FinalHex();
  // Ends the message; the 16 digest bytes.
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);

  uint32_t m_state[4];
  uint64_t m_bitCount;
  uint8_t m_block[64];
  size_t m_blockUsed;
};
