/*
 * Computes MD5 digests of data that arrives in pieces of any size. Update counts the bits, gathers
 * a partial block in m_block and hands each full 64 bytes to Transform, which mixes them into the
 * four words of m_state. Final pads the message through the same Update and writes out the state;
 * FinalHex turns that into text. Nothing resets the state after Final, so an object serves one
 * message and the next one needs a new object.
 */
#include <codex/Md5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// n must be 1 to 31, since n = 0 would shift right by the full 32 bits, which is undefined.
// RotateLeft(0x80000001, 4) gives 0x00000018.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CMd5::CMd5()
    : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_bitCount(0), m_block{}, m_blockUsed(0) {}

// The 64 steps written out: each names its registers, word, shift and constant directly, so
// that the compiler keeps the state in registers without moving it round after every step.
#define MD5_STEP(F, a, b, c, d, word, shift, constant) \
  a += F(b, c, d) + x[word] + constant;                \
  a = RotateLeft(a, shift) + b;
// Takes the bit of c where b is 1 and of d where b is 0, in three operations. The macro arguments
// carry no parentheses, so only plain register names may be passed.
#define MD5_F(b, c, d) (d ^ (b & (c ^ d)))
// The same selection with d as the selector: b where d is 1, c where it is 0.
#define MD5_G(b, c, d) (c ^ (d & (b ^ c)))
#define MD5_H(b, c, d) (b ^ c ^ d)
#define MD5_I(b, c, d) (c ^ (b | ~d))

void CMd5::Transform(const uint8_t block[64]) {
  // The words are little-endian, as this machine stores them.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MD5 words are read as stored");
  uint32_t x[16];
  // A copy rather than a cast, because Update passes pointers straight into the caller's data,
  // which need not be aligned for 32-bit reads.
  memcpy(x, block, sizeof x);
  // The steps work on copies, because the old state is still needed at the end, where the results
  // are added to it.
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  // The register names move round by one place per step and are back in their first order after
  // four. Each step reads what the one before it wrote, so none may be reordered.
  MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478)
  MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756)
  MD5_STEP(MD5_F, c, d, a, b, 2, 17, 0x242070db)
  MD5_STEP(MD5_F, b, c, d, a, 3, 22, 0xc1bdceee)
  MD5_STEP(MD5_F, a, b, c, d, 4, 7, 0xf57c0faf)
  MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62a)
  MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613)
  MD5_STEP(MD5_F, b, c, d, a, 7, 22, 0xfd469501)
  MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8)
  MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7af)
  MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1)
  MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7be)
  MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122)
  MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193)
  MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438e)
  MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821)
  MD5_STEP(MD5_G, a, b, c, d, 1, 5, 0xf61e2562)
  MD5_STEP(MD5_G, d, a, b, c, 6, 9, 0xc040b340)
  MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51)
  MD5_STEP(MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aa)
  MD5_STEP(MD5_G, a, b, c, d, 5, 5, 0xd62f105d)
  MD5_STEP(MD5_G, d, a, b, c, 10, 9, 0x02441453)
  MD5_STEP(MD5_G, c, d, a, b, 15, 14, 0xd8a1e681)
  MD5_STEP(MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8)
  MD5_STEP(MD5_G, a, b, c, d, 9, 5, 0x21e1cde6)
  MD5_STEP(MD5_G, d, a, b, c, 14, 9, 0xc33707d6)
  MD5_STEP(MD5_G, c, d, a, b, 3, 14, 0xf4d50d87)
  MD5_STEP(MD5_G, b, c, d, a, 8, 20, 0x455a14ed)
  MD5_STEP(MD5_G, a, b, c, d, 13, 5, 0xa9e3e905)
  MD5_STEP(MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8)
  MD5_STEP(MD5_G, c, d, a, b, 7, 14, 0x676f02d9)
  MD5_STEP(MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8a)
  MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942)
  MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681)
  MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122)
  MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380c)
  MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44)
  MD5_STEP(MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9)
  MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60)
  MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70)
  MD5_STEP(MD5_H, a, b, c, d, 13, 4, 0x289b7ec6)
  MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fa)
  MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085)
  MD5_STEP(MD5_H, b, c, d, a, 6, 23, 0x04881d05)
  MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039)
  MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5)
  MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8)
  MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665)
  MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244)
  MD5_STEP(MD5_I, d, a, b, c, 7, 10, 0x432aff97)
  MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7)
  MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039)
  MD5_STEP(MD5_I, a, b, c, d, 12, 6, 0x655b59c3)
  MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92)
  MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47d)
  MD5_STEP(MD5_I, b, c, d, a, 1, 21, 0x85845dd1)
  MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f)
  MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0)
  MD5_STEP(MD5_I, c, d, a, b, 6, 15, 0xa3014314)
  MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1)
  MD5_STEP(MD5_I, a, b, c, d, 4, 6, 0xf7537e82)
  MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235)
  MD5_STEP(MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb)
  MD5_STEP(MD5_I, b, c, d, a, 9, 21, 0xeb86d391)
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void CMd5::Update(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The count covers everything passed in, Final's padding too, and wraps modulo 2^64.
  m_bitCount += uint64_t(length) * 8;
  if (m_blockUsed > 0) {
    // With 36 bytes held and 30 arriving, 28 complete the block and go to Transform, and the other
    // 2 are stored below.
    size_t take = std::min(length, sizeof(m_block) - m_blockUsed);
    memcpy(m_block + m_blockUsed, p, take);
    m_blockUsed += take;
    p += take;
    length -= take;
    // All input is used up and the block is still short, so it waits for more.
    if (m_blockUsed < sizeof(m_block)) return;
    Transform(m_block);
    m_blockUsed = 0;
  }
  // Whole blocks are hashed where they lie, without passing through m_block.
  for (; length >= 64; p += 64, length -= 64) Transform(p);
  // m_block is empty here and fewer than 64 bytes remain, so m_blockUsed is set, not added to, and
  // stays below 64 between calls.
  if (length > 0) {
    memcpy(m_block, p, length);
    m_blockUsed = length;
  }
}

void CMd5::Final(uint8_t digest[16]) {
  // Taken before the padding, which Update would count as message bits.
  uint64_t bits = m_bitCount;
  uint8_t pad[72] = {0x80};
  // Fills up to byte 56 of a block, leaving 8 for the length: 3 bytes held need 53, while 56 held
  // need 64 and spill into another block. At least the 0x80 byte is always added, and at most 64
  // bytes of pad are used.
  size_t padLength = (m_blockUsed < 56) ? 56 - m_blockUsed : 120 - m_blockUsed;
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bits >> (8 * i));
  Update(pad, padLength);
  // These 8 bytes complete the block, so this call runs the last Transform and m_state is final
  // afterwards.
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = uint8_t(m_state[i] >> (8 * j));
}

std::string CMd5::FinalHex() {
  uint8_t digest[16];
  Final(digest);
  char text[33];
  // Each call writes two upper-case digits and a zero byte that the next call overwrites; the last
  // zero lands in text[32].
  for (int i = 0; i < 16; ++i) snprintf(text + i * 2, 3, "%.2X", digest[i]);
  return std::string(text, 32);
}
