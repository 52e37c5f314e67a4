#include <aula/OperationText.h>

#include <aula/OperationRelay.h>

#include <report/TextConversions.h>

#include <cstdlib>
#include <cstring>

CString OperationTextOf(const char* buffer, int length) {
  CString text;
  if (buffer && length > 0) Base64Encode(text, (const BYTE*)buffer, length);
  CString digits;
  digits.Format("%.4d", length > 0 ? length : 0);  // at least four digits, leading zeros
  return text + digits;
}

int OperationTextLength(const CString& text) {
  const int digits = 4 + text.GetLength() % 4;
  if (text.GetLength() < digits) return -1;
  return atoi(text.Right(digits));
}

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
  length = textLength / 4 * 3 + textLength % 4 * 3 / 4;  // three quarters, rounded down
  if (length > room) return 0;
  std::memset(out, 0, (size_t)length);
  if (textLength <= 3) return 1;
  const unsigned char* c = (const unsigned char*)text.GetString();
  for (int i = 0; i + 4 <= textLength; i += 4, c += 4) {
    const unsigned int d0 = kTable.value[c[0]], d1 = kTable.value[c[1]];
    const unsigned int d2 = kTable.value[c[2]], d3 = kTable.value[c[3]];
    BYTE* o = out + i / 4 * 3;
    o[0] = (BYTE)(d0 << 2 | d1 >> 4);
    if (c[2] != '=') o[1] = (BYTE)(d1 << 4 | d2 >> 2);
    if (c[3] != '=') o[2] = (BYTE)(d2 << 6 | d3);
  }
  return 1;
}
