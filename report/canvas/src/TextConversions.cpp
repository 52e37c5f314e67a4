/*
 * Independent helpers without shared state: Base64 in both directions, splitting a text at a
 * separator, and the number of an image type for a file extension.
 */
#include <report/TextConversions.h>

#include <cstdio>
#include <cstring>

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SixBits(char c) {
  // strchr would match the table's terminator for a zero character, so that case is kept out.
  const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
  return p ? (int)(p - kAlphabet) : 0;
}
}  // namespace

void Base64Encode(CString& strOut, const BYTE* pBits, int nLen) {
  strOut.Empty();
  if (!pBits || nLen <= 0) return;
  // Written in place: the texts of large pictures and of every mirrored operation go through here.
  const int textLen = (nLen + 2) / 3 * 4;
  char* out = strOut.GetBufferSetLength(textLen);
  for (int i = 0; i < nLen; i += 3) {
    const int rest = nLen - i;
    // Missing bytes count as zero: the single byte 77 gives "TQ" and two '=' signs.
    const DWORD v =
        (DWORD)pBits[i] << 16 | (rest > 1 ? (DWORD)pBits[i + 1] << 8 : 0) | (rest > 2 ? pBits[i + 2] : 0);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = rest > 2 ? kAlphabet[v & 63] : '=';
  }
  strOut.ReleaseBuffer(textLen);
}

// With a null pOut only nLen is set and 0 returned, so a caller can ask for the size first. The
// buffer needs textLen * 3 / 4 bytes, not nLen: "TQ==" holds one byte, but three are written.
int Base64Decode(BYTE* pOut, int& nLen, const CString& strText) {
  const int textLen = strText.GetLength();
  int pads = 0;
  for (int i = 0; i < textLen; ++i) pads += strText[i] == '=';
  const int room = textLen * 3 / 4;
  nLen = room - pads;
  if (nLen < 0) nLen = 0;
  if (!pOut) return 0;
  std::memset(pOut, 0, (size_t)room);
  int out = 0;
  // One to three characters left over at the end are ignored.
  for (int i = 0; i + 4 <= textLen; i += 4) {
    const DWORD v = (DWORD)SixBits(strText[i]) << 18 | (DWORD)SixBits(strText[i + 1]) << 12 |
                    (DWORD)SixBits(strText[i + 2]) << 6 | (DWORD)SixBits(strText[i + 3]);
    pOut[out++] = (BYTE)(v >> 16);
    pOut[out++] = (BYTE)(v >> 8);
    pOut[out++] = (BYTE)v;
  }
  return 1;
}

// With chTrim 0, "a,,b" gives three pieces, and a separator at the very end adds no empty one.
// Otherwise pieces are trimmed and empty ones dropped.
int SplitString(CString strText, const CString& strSep, CStringArray& arr, char chTrim) {
  arr.RemoveAll();
  while (!strText.IsEmpty()) {
    const int at = strSep.IsEmpty() ? -1 : strText.Find(strSep);
    CString piece = at < 0 ? strText : strText.Left(at);
    if (chTrim) {
      piece.Trim(chTrim);
      if (!piece.IsEmpty()) arr.Add(piece);
    } else {
      arr.Add(piece);
    }
    if (at < 0) break;
    strText = strText.Mid(at + strSep.GetLength());
  }
  return (int)arr.GetSize();
}

int ImageTypeFromExt(const CString& strExt) {
  static const struct {
    const char* ext;
    int type;
  } kTypes[] = {{"bmp", 1},  {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"png", 4},  {"ico", 5},
                {"tif", 6},  {"tiff", 6}, {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10},
                {"emf", 10}, {"j2k", 11}, {"jp2", 11}, {"jpc", 13}, {"j2c", 13}, {"pgx", 14},
                {"pnm", 15}, {"pgm", 15}, {"ppm", 15}, {"ras", 16}};
  for (const auto& t : kTypes)
    if (strExt == t.ext) return t.type;
  return 0;
}
