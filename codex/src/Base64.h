// Base64 (RFC 4648 alphabet, "=" fill, no line breaks) as the library writes and reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The length of the Base64 text of `length` bytes.
inline size_t Base64Length(size_t length) { return (length + 2) / 3 * 4; }
// The Base64 text of `length` bytes.
std::string Base64Encode(const uint8_t* data, size_t length);
// The same written to `out` (Base64Length(length) characters, no zero byte after them).
void Base64EncodeInto(const uint8_t* data, size_t length, char* out);

// The library's own decoding: floor(L / 4) groups of four characters, a trailing incomplete
// group ignored, "=" leaving its byte zero, characters outside the alphabet taken as 0.
// Writes into `out` (room for floor(3L / 4) bytes) and reports floor(3L / 4) whatever the fill.
// `dataBytes`, when given, receives the number of bytes before the first byte that no whole
// group decoded or that "=" stands for.
size_t Base64DecodeGroups(const char* text, size_t length, uint8_t* out, size_t* dataBytes = nullptr);

// Standard decoding: white space skipped, "=" ends the data; -1 for a character outside the
// alphabet, a dangling single character or more than `outSize` bytes, else the byte count.
int Base64DecodeStrict(const char* text, uint8_t* out, int outSize);
