// Exports: digests, XOR scrambling, DES and Base64 decoding.
#include "Base64.h"
#include "DesCipher.h"
#include "Export.h"
#include <codex/Md5.h>
#include "ResultText.h"

#include <codex/Codex.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

std::vector<uint8_t> DesKey(const char* key) {
  std::vector<uint8_t> bytes(8, 0);
  if (key)
    for (size_t i = 0; i < 8 && key[i]; ++i) bytes[i] = uint8_t(key[i]);
  return bytes;
}

// XORs bytes that stand at `offset` of the whole data with the repeated key.
void XorWithKey(uint8_t* data, size_t length, const char* key, size_t offset = 0) {
  size_t keyLength = key ? strlen(key) : 0;
  if (keyLength == 0) return;
  for (size_t i = 0, k = offset % keyLength; i < length; ++i) {
    data[i] ^= uint8_t(key[k]);
    if (++k == keyLength) k = 0;
  }
}

// The text before the first zero byte of `data`.
std::string TextBeforeZero(const uint8_t* data, size_t length) {
  const void* zero = memchr(data, 0, length);
  size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : length;
  return std::string(reinterpret_cast<const char*>(data), n);
}

// The library's Base64 decoding of `text` into a zeroed buffer of L + 8 bytes, which leaves
// room for one block more than the decoded bytes; `decoded` is floor(3L / 4).
std::vector<uint8_t> DecodeIntoBuffer(const char* text, size_t length, size_t& decoded) {
  std::vector<uint8_t> bytes(length + 8, 0);
  decoded = Base64DecodeGroups(text, length, bytes.data());
  return bytes;
}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

extern "C" {

CODEX_EXPORT int GetMD5(const char* text, char* out) {
  CMd5 md5;
  if (text) md5.Update(text, strlen(text));
  return PutResultText(md5.FinalHex(), out);
}

CODEX_EXPORT int GetMD5Buf(const unsigned char* data, int length, char* out) {
  if (!data || length <= 0) return 0;
  CMd5 md5;
  md5.Update(data, size_t(length));
  return PutResultText(md5.FinalHex(), out);
}

CODEX_EXPORT int GetMD5File(const char* path, char* out) {
  if (!path) return 0;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[2048]);
  if (!block) return 0;
  FilePtr file(fopen(path, "rb"));
  if (!file) return 0;
  // The file is read in large pieces underneath the 2048-byte blocks: a large file is hashed
  // at the speed of the hash, not of one small read after another.
  setvbuf(file.get(), nullptr, _IOFBF, 1 << 17);
  CMd5 md5;
  size_t total = 0;
  for (;;) {
    size_t got = fread(block.get(), 1, 2048, file.get());
    if (got == 0) break;
    md5.Update(block.get(), got);
    total += got;
  }
  if (total == 0) return 0;
  return PutResultText(md5.FinalHex(), out);
}

// Exported only under its decorated name "_GetMD5FileOld@8" (see the export maps).
CODEX_EXPORT int GetMD5FileOld(const char* path, char* out) {
  if (!path) return 0;
  FilePtr file(fopen(path, "rb"));
  if (!file || fseek(file.get(), 0, SEEK_END) != 0) return 0;
  long size = ftell(file.get());
  if (size <= 0 || fseek(file.get(), 0, SEEK_SET) != 0) return 0;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data) return 0;
  size_t got = fread(data.get(), 1, size_t(size), file.get());
  CMd5 md5;
  md5.Update(data.get(), got);
  return PutResultText(md5.FinalHex(), out);
}

CODEX_EXPORT int XEncrypt(const char* text, const char* key, char* out) {
  size_t n = text ? strlen(text) : 0;
  if (n == 0) return 0;
  // The terminating zero is scrambled too, so that decoding finds the end again. Whole
  // groups of three bytes at a time go straight into `out`, so no text is copied whole.
  size_t total = n + 1;
  if (out) {
    uint8_t chunk[3 * 1024];
    for (size_t pos = 0; pos < total; pos += sizeof(chunk)) {
      size_t m = std::min(sizeof(chunk), total - pos);
      memcpy(chunk, text + pos, m);
      XorWithKey(chunk, m, key, pos);
      Base64EncodeInto(chunk, m, out + pos / 3 * 4);
    }
    out[Base64Length(total)] = '\0';
  }
  return int(Base64Length(total));
}

CODEX_EXPORT int XDecrypt(const char* text, const char* key, char* out) {
  size_t length = text ? strlen(text) : 0;
  if (length == 0) return 0;
  // Whole groups at a time go straight into `out` up to the first zero byte, so no copy of
  // the whole text is made and nothing is written after the result's zero byte. Only
  // decoded bytes are unscrambled: the zero bytes after them (a trailing incomplete group,
  // "=" fill) end the text rather than turn into key bytes.
  size_t whole = length / 4 * 4;
  size_t n = 0;
  uint8_t chunk[3 * 1024];
  for (size_t pos = 0; pos < whole; pos += sizeof(chunk) / 3 * 4) {
    size_t piece = std::min(sizeof(chunk) / 3 * 4, whole - pos);
    size_t data = 0;
    Base64DecodeGroups(text + pos, piece, chunk, &data);
    XorWithKey(chunk, data, key, pos / 4 * 3);
    const void* zero = memchr(chunk, 0, data);
    size_t take = zero ? size_t(static_cast<const uint8_t*>(zero) - chunk) : data;
    if (out) memcpy(out + n, chunk, take);
    n += take;
    if (take < piece / 4 * 3) break;
  }
  if (n > 0 && out) out[n] = '\0';
  return int(n);
}

CODEX_EXPORT int DESEncrypt(const char* text, const char* key, char* out) {
  size_t n = text ? strlen(text) : 0;
  if (n == 0) return 0;
  // One to eight zero bytes always follow the text.
  size_t size = n / 8 * 8 + 8;
  std::vector<uint8_t> bytes(size, 0);
  memcpy(bytes.data(), text, n);
  CDesCipher cipher(DesKey(key).data(), false);
  for (size_t i = 0; i < size; i += 8) cipher.ProcessBlock(&bytes[i]);
  return PutResultText(Base64Encode(bytes.data(), size), out);
}

CODEX_EXPORT int DESDecrypt(const char* text, const char* key, char* out) {
  size_t length = text ? strlen(text) : 0;
  if (length == 0) return 0;
  size_t m = 0;
  std::vector<uint8_t> bytes = DecodeIntoBuffer(text, length, m);
  CDesCipher cipher(DesKey(key).data(), true);
  // One block more than the decoded bytes fill whenever m is a multiple of 8.
  size_t blocks = m / 8 + 1;
  for (size_t b = 0; b < blocks && b * 8 + 8 <= bytes.size(); ++b) cipher.ProcessBlock(&bytes[b * 8]);
  return PutResultText(TextBeforeZero(bytes.data(), bytes.size()), out);
}

CODEX_EXPORT int DecodeBase64Buf(const char* text, char* out, int outSize) {
  if (!text || !out || outSize <= 0) return 0;
  int written = Base64DecodeStrict(text, reinterpret_cast<uint8_t*>(out), outSize);
  return written < 0 ? 0 : written;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&GetMD5), CODEX_GetMD5>);
static_assert(std::is_same_v<decltype(&GetMD5Buf), CODEX_GetMD5Buf>);
static_assert(std::is_same_v<decltype(&GetMD5File), CODEX_GetMD5File>);
static_assert(std::is_same_v<decltype(&GetMD5FileOld), CODEX_GetMD5File>);
static_assert(std::is_same_v<decltype(&XEncrypt), CODEX_XEncrypt>);
static_assert(std::is_same_v<decltype(&XDecrypt), CODEX_XDecrypt>);
static_assert(std::is_same_v<decltype(&DESEncrypt), CODEX_DESEncrypt>);
static_assert(std::is_same_v<decltype(&DESDecrypt), CODEX_DESDecrypt>);
static_assert(std::is_same_v<decltype(&DecodeBase64Buf), CODEX_DecodeBase64Buf>);
