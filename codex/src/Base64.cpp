/*
 * Turns bytes into Base64 text and back with constant tables built at compile time. Encoding works
 * on three-byte groups and fills the last one with "=". The two decoders differ in strictness:
 * Base64DecodeGroups goes by position and accepts whatever it meets, while Base64DecodeStrict
 * sorts each character by its mark and can answer -1. No call changes shared state.
 */
#include "Base64.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte: 0-63 for the alphabet, else one of the marks below. One table
// look-up per character instead of a chain of range tests.
constexpr uint8_t kNotBase64 = 0x80, kSpace = 0x81, kFill = 0x82, kEnd = 0x83;

struct DecodeTables {
  uint8_t value[256];
  uint8_t group[256];  // the library's own decoding takes every other character as 0
  constexpr DecodeTables() : value(), group() {
    for (int i = 0; i < 256; ++i) value[i] = kNotBase64;
    for (int i = 0; i < 64; ++i) value[uint8_t(kAlphabet[i])] = group[uint8_t(kAlphabet[i])] = uint8_t(i);
    value[uint8_t(' ')] = value[uint8_t('\t')] = value[uint8_t('\r')] = value[uint8_t('\n')] = kSpace;
    value[uint8_t('=')] = kFill;
    value[0] = kEnd;
  }
};
constexpr DecodeTables kDecode;

inline uint8_t ValueOf(char c) { return kDecode.value[uint8_t(c)]; }
inline uint32_t GroupValueOf(char c) { return kDecode.group[uint8_t(c)]; }

}  // namespace

void Base64EncodeInto(const uint8_t* data, size_t length, char* out) {
  size_t i = 0;
  for (; i + 3 <= length; i += 3, out += 4) {
    uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
  }
  // One or two bytes remain: the single byte 0x41 gives "QQ==".
  if (i < length) {
    uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < length ? uint32_t(data[i + 1]) << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = (i + 1 < length) ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

std::string Base64Encode(const uint8_t* data, size_t length) {
  std::string text(Base64Length(length), '\0');
  Base64EncodeInto(data, length, &text[0]);
  return text;
}

size_t Base64DecodeGroups(const char* text, size_t length, uint8_t* out, size_t* dataBytes) {
  size_t groups = length / 4;
  size_t data = groups * 3;
  for (size_t g = 0; g < groups; ++g) {
    const char* c = text + g * 4;
    uint32_t v =
        GroupValueOf(c[0]) << 18 | GroupValueOf(c[1]) << 12 | GroupValueOf(c[2]) << 6 | GroupValueOf(c[3]);
    uint8_t* o = out + g * 3;
    o[0] = uint8_t(v >> 16);
    o[1] = uint8_t(v >> 8);
    o[2] = uint8_t(v);
    if (c[2] == '=' || c[3] == '=') {
      o[2] = 0;
      if (c[2] == '=') o[1] = 0;
      // The smallest count wins, so the first fill decides: "QQ==QUJD" reports 1 although six
      // bytes are written.
      data = std::min(data, g * 3 + (c[2] == '=' ? 1 : 2));
    }
  }
  if (dataBytes) *dataBytes = data;
  // Can exceed what was written: 7 characters report 5, but their one whole group fills 3 bytes.
  return length * 3 / 4;
}

int Base64DecodeStrict(const char* text, uint8_t* out, int outSize) {
  uint32_t bits = 0;
  int bitCount = 0;
  int written = 0;
  int symbols = 0;
  const char* p = text;
  const char* end = text + strlen(text);
  for (;;) {
    // Whole groups of four symbols between byte boundaries, the common case, at once, as
    // many as the text and `out` have room for.
    if (bitCount == 0) {
      // `outSize` must not be negative, as the conversion to size_t would make the room huge.
      size_t room = std::min(size_t(end - p) / 4, size_t(outSize - written) / 3);
      uint8_t* o = out + written;
      const char* q = p;
      for (const char* stop = p + room * 4; q < stop; q += 4, o += 3) {
        uint32_t a = ValueOf(q[0]), b = ValueOf(q[1]), c = ValueOf(q[2]), d = ValueOf(q[3]);
        // Every mark has bit 7 set and values stay below 64, so one test covers all four; the loop
        // below then takes them singly.
        if ((a | b | c | d) >= 64) break;
        uint32_t v = a << 18 | b << 12 | c << 6 | d;
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
      }
      written += int(o - (out + written));
      symbols += int(q - p);
      p = q;
    }
    // The closing zero byte reads as kEnd, which stops the loop before `p` can pass the text.
    uint8_t value = ValueOf(*p++);
    if (value == kEnd || value == kFill) break;
    if (value == kSpace) continue;
    if (value == kNotBase64) return -1;
    ++symbols;
    bits = (bits << 6) | value;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      if (written >= outSize) return -1;
      // Older bits above the byte fall to the cast: "QU" is 16, 20, so bits is 1044, and 1044 >> 4
      // gives 65.
      out[written++] = uint8_t(bits >> bitCount);
    }
  }
  // A lone symbol carries six bits, too few for a byte; two or three pass even without "=", so
  // "QQ" gives one byte.
  if (symbols % 4 == 1) return -1;
  return written;
}
