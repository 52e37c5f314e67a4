#include <pinyin/PinyinConverter.h>

#include "PinyinTables.h"

#include <cstring>

namespace {

// Single characters that, standing alone (a surname), are read otherwise than the index reads them.
const struct {
  const char* text;
  const char* pinyin;
} kExceptions[] = {
    {"淡", "Dan"},
    {"曾", "Zeng"},
    {"沈", "Shen"},
};

// Names of the Greek letters Α..Ω (A6 A1..B8) and α..ω (A6 C1..D8), in alphabet order.
const char* const kGreekNames[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i",  "k",  "l",  "m",
                                     "n", "x", "o", "p", "r", "s", "t", "u",  "ph", "kh", "ps", "o"};

// Texts of the codes A2 A1..A2 FE: small Roman numerals, numbers with a full stop, in
// parentheses, in circles, ideographs in parentheses and capital Roman numerals; the gaps between
// them give nothing.
const char* const kA2Numbers[94] = {
    // A1..AA ⅰ..ⅹ
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    // AB..B0
    "",
    "",
    "",
    "",
    "",
    "",
    // B1..C4 ⒈..⒛
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    "11",
    "12",
    "13",
    "14",
    "15",
    "16",
    "17",
    "18",
    "19",
    "20",
    // C5..D8 ⑴..⒇
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    "11",
    "12",
    "13",
    "14",
    "15",
    "16",
    "17",
    "18",
    "19",
    "20",
    // D9..E2 ①..⑩
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    // E3, E4
    "",
    "",
    // E5..EE ㈠..㈩
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    // EF, F0
    "",
    "",
    // F1..FC Ⅰ..Ⅻ
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "10",
    "11",
    "12",
    // FD, FE
    "",
    "",
};

// Room for the syllables of one character, with its terminator.
constexpr int kCharBufferSize = 100;

int GbkIndex(BYTE c, BYTE t) {
  const int lead = c - pinyin::kGbkFirstLead, trail = t - pinyin::kGbkFirstTrail;
  if (lead < 0 || lead >= pinyin::kGbkLeadCount || trail < 0 || trail >= pinyin::kGbkTrailCount) return 0;
  const int n = pinyin::g_gbkIndex[lead][trail];
  return n <= pinyin::kSyllableCount ? n : 0;
}

CString GreekName(BYTE t) {
  int at = -1;
  if (t >= 0xA1 && t <= 0xB8) at = t - 0xA1;
  if (t >= 0xC1 && t <= 0xD8) at = t - 0xC1;
  if (at < 0) return "?";
  CString name(kGreekNames[at]);
  return name.MakeUpper();
}

}  // namespace

CString CPinyinConverter::GetPinyin(const CString& strText, int nFlags) const {
  for (const auto& e : kExceptions) {
    if (strText == e.text) return e.pinyin;
  }
  return ToPinyin(strText, nFlags);
}

CString CPinyinConverter::ToPinyin(const CString& strText, int nFlags) const {
  CString strResult;
  if (nFlags < 0) return strResult;
  const int nLen = strText.GetLength();
  for (int i = 0; i < nLen;) {
    const BYTE c = (BYTE)strText[i];
    const BYTE t = i + 1 < nLen ? (BYTE)strText[i + 1] : 0;
    // 0x40 is the first GBK trail byte (丂 is 81 40), so it still pairs with the lead byte.
    if (c < 0x81 || t < 0x40) {
      strResult += (char)c;
      ++i;
      continue;
    }
    i += 2;
    if (c == 0xA2) {
      if (t > 0xA0)
        strResult += t <= 0xFE ? kA2Numbers[t - 0xA1] : "";
      else if (nFlags & PINYIN_MARK_A2)
        strResult += '?';
    } else if (c == 0xA3) {
      // Full-width ASCII; the codes below A3 A1 are not characters and must not turn into control
      // bytes or lead bytes of the result.
      if (t >= 0xA1 && t <= 0xFE) strResult += (char)(t - 0x80);
    } else if (c == 0xA6) {
      strResult += GreekName(t);
    } else {
      CString strChar;
      if (const int n = GbkIndex(c, t)) {
        strChar = pinyin::g_syllables[n - 1];
      } else {
        char szPair[3] = {(char)c, (char)t, 0};
        char szBuffer[kCharBufferSize] = {};
        int nCount = 0;
        Gb2312ToPinyin(szPair, szBuffer, kCharBufferSize, nCount, PINYIN_CASE_CAPITAL);
        strChar = CString(szBuffer, nCount);
      }
      if (!strChar.IsEmpty() && strChar[0] >= 'a' && strChar[0] <= 'z')
        strChar.SetAt(0, (char)(strChar[0] - 'a' + 'A'));
      strResult += strChar.Left((nFlags & PINYIN_FULL) ? 6 : 1);
    }
  }
  return strResult;
}

void CPinyinConverter::Gb2312ToPinyin(const char* pText, char* pBuffer, int nSize, int& nCount,
                                      int nCaseType) const {
  nCount = 0;
  if (!pBuffer || nSize <= 0) return;
  // One byte stays for the terminator, so a full buffer is still a text.
  const int nRoom = nSize - 1;
  for (const BYTE* p = (const BYTE*)pText; p && *p;) {
    if (*p < 0x80) {
      if (nCount < nRoom) pBuffer[nCount++] = (char)*p;
      ++p;
      continue;
    }
    // A lead byte at the very end has no pair: the terminator is not skipped over.
    if (!p[1]) break;
    if (p[0] > 0xA0 && p[1] > 0xA0) {
      const char* pSyllable = GetGb2312Syllable((unsigned)(p[0] - 0xA0) * 100 + (unsigned)(p[1] - 0xA0));
      for (int k = 0; pSyllable[k] && nCount < nRoom; ++k) {
        char ch = pSyllable[k];
        const bool bLower = nCaseType == PINYIN_CASE_LOWER || (nCaseType == PINYIN_CASE_CAPITAL && k > 0);
        if (bLower && ch >= 'A' && ch <= 'Z') ch = (char)(ch - 'A' + 'a');
        pBuffer[nCount++] = ch;
      }
    }
    p += 2;
  }
  pBuffer[nCount] = 0;
}

const char* CPinyinConverter::GetGb2312Syllable(unsigned int nNumber) const {
  const unsigned zone = nNumber / 100, position = nNumber % 100;
  // Numbers whose position is no GB2312 position (0, 95..99) are no characters, even inside a range.
  if (position < 1 || position > 94) return "?";
  if (nNumber >= 5601 && nNumber <= 8794)
    return pinyin::g_gb2312Level2[zone - pinyin::kGb2312Level2FirstZone][position - 1];
  // The ranges are ascending and do not overlap.
  int lo = 0, hi = pinyin::g_gb2312Level1Count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const pinyin::Gb2312Range& r = pinyin::g_gb2312Level1[mid];
    if (nNumber < r.first)
      hi = mid - 1;
    else if (nNumber > r.last)
      lo = mid + 1;
    else
      return r.syllable;
  }
  return "?";
}
