// DES block cipher (FIPS 46-3), one 8-byte block at a time with a fixed key schedule.
#pragma once

#include <cstdint>

class CDesCipher {
 public:
  // Builds the 16 subkeys from an 8-byte key (parity bits ignored); `decrypt` takes them
  // in reverse order.
  CDesCipher(const uint8_t key[8], bool decrypt);
  // Enciphers or deciphers one block in place; byte 0 holds the most significant bits.
  void ProcessBlock(uint8_t block[8]) const;

 private:
  uint64_t m_subkeys[16];  // 48 bits each, in the order they are applied
};
