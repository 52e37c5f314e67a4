/*
 * Writes operation buffers as text and reads them back. The length digits stand at the end of the
 * text, and their number follows from the text length modulo 4. Base64DecodeRaw decodes the digits
 * along with the rest, so it gives more bytes than the buffer had; the digits tell how many count.
 */
#include <aula/OperationText.h>

#include <aula/OperationRelay.h>

#include <report/TextConversions.h>

#include <cstdlib>
#include <cstring>

CString OperationTextOf(const char* buffer, int length) {
  CString text;
  text.Preallocate((length > 0 ? (length + 2) / 3 * 4 : 0) + 8);  // the digits go in without a copy
  if (buffer && length > 0) Base64Encode(text, (const BYTE*)buffer, length);
  // The length in decimal, at least four digits with leading zeros ("%.4d").
  char digits[12];
  int count = 0;
  // Digits come out lowest first: 8 gives 8, 0, 0, 0, which the loop below writes backwards from
  // the end as "0008".
  for (unsigned int value = length > 0 ? (unsigned int)length : 0; value || count < 4; value /= 10)
    digits[count++] = (char)('0' + value % 10);
  const int textLength = text.GetLength() + count;
  char* last = text.GetBufferSetLength(textLength) + textLength - 1;
  for (int i = 0; i < count; ++i) last[-i] = digits[i];
  return text;
}

int OperationTextLength(const CString& text) {
  // A text of 13661 characters leaves 1, so its last five characters are the length.
  const int digits = 4 + text.GetLength() % 4;
  if (text.GetLength() < digits) return -1;
  return atoi(text.GetString() + (text.GetLength() - digits));
}

// 10240 bytes give 13656 Base64 characters, and five digits make 13661.
int LongestOperationText() { return (COperationRelay::kBufferSize + 2) / 3 * 4 + 5; }

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
  unsigned char value[256];
  DecodeTable() : value() {
    for (int i = 0; i < 64; ++i) value[(unsigned char)kAlphabet[i]] = (unsigned char)i;
    value[(unsigned char)'='] = 64;
  }
};
const DecodeTable kTable;

}  // namespace

int Base64DecodeRaw(BYTE* out, int& length, const CString& text) {
  if (!out) return 0;
  const int textLength = text.GetLength();
  const int room = length;
  // Split in two so that the product cannot overflow: 18 characters give 12 + 1 = 13.
  length = textLength / 4 * 3 + textLength % 4 * 3 / 4;  // three quarters, rounded down
  if (length > room) return 0;
  if (textLength <= 3) {
    std::memset(out, 0, (size_t)length);
    return 1;
  }
  const int groups = textLength / 4;
  const unsigned char* c = (const unsigned char*)text.GetString();
  BYTE* o = out;
  for (int g = 0; g < groups; ++g, c += 4, o += 3) {
    const unsigned char c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    const unsigned int d0 = kTable.value[c0], d1 = kTable.value[c1], d2 = kTable.value[c2],
                       d3 = kTable.value[c3];
    // The casts drop the bits above eight: "TWFu" has the values 19, 22, 5, 46 and gives 77, 97,
    // 110.
    o[0] = (BYTE)(d0 << 2 | d1 >> 4);
    o[1] = c2 != '=' ? (BYTE)(d1 << 4 | d2 >> 2) : 0;
    o[2] = c3 != '=' ? (BYTE)(d2 << 6 | d3) : 0;
  }
  // The cleared bytes after the whole groups (three quarters of a trailing part group).
  std::memset(o, 0, (size_t)(length - groups * 3));
  return 1;
}
