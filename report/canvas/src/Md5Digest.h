// The MD5 digest (RFC 1321) that the attribute form's template check is made of.
#pragma once

#include <cstddef>
#include <cstdint>

// The 16-byte digest of len bytes at data.
void Md5Digest(const void* data, size_t len, uint8_t out[16]);
