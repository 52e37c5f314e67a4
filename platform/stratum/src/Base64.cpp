/*
 * Decodes Base64 by collecting four 6-bit values into a 24-bit group and writing that out as three
 * bytes. Value turns a character into its 6 bits, or -1 outside the alphabet, and DecodeBase64
 * gathers the bytes in a local vector. The caller's vector is therefore replaced only once the
 * whole text has been accepted.
 */
#include "Base64.h"

#include <cstdint>

namespace stratum {

namespace {
int Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int count = 0, padding = 0;
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = Value(c);
    if (v < 0 || padding > 0) return false;  // text after padding is not Base64 either
    group = (group << 6) | static_cast<uint32_t>(v);
    // "TWFu" gives 19, 22, 5 and 46, whose 24 bits come out as the bytes of "Man".
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(group >> 16));
      bytes.push_back(static_cast<uint8_t>(group >> 8));
      bytes.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // A last group of 2 or 3 characters carries 1 or 2 bytes; padding, when present, completes it.
  if (count == 1 || padding > 2 || (count == 0 && padding > 0) || (padding > 0 && count + padding != 4))
    return false;
  // Two characters hold 12 bits, so the low 4 are dropped; three hold 18, so the low 2 are.
  if (count == 2) bytes.push_back(static_cast<uint8_t>(group >> 4));
  if (count == 3) {
    bytes.push_back(static_cast<uint8_t>(group >> 10));
    bytes.push_back(static_cast<uint8_t>(group >> 2));
  }
  out = std::move(bytes);
  return true;
}

}  // namespace stratum
