// CPinyinConverter: GBK text to toneless Hanyu Pinyin in Latin letters, as used to find the Latin
// name of a Chinese font face (宋体 -> SongTi). One reading per character; the tables are constant,
// so a converter is made on the stack for each lookup.
#pragma once

#include <base/CString.h>

class CPinyinConverter {
 public:
  // Flags of GetPinyin and ToPinyin.
  enum {
    PINYIN_FULL = 1,     // whole syllables (up to 6 letters); without it the first letter of each
    PINYIN_MARK_A2 = 2,  // lead byte 0xA2 with a trail byte of 0xA0 or below gives "?", not nothing
  };
  // Case types of Gb2312ToPinyin.
  enum {
    PINYIN_CASE_UPPER = 0,    // as the table has them: "CHU"
    PINYIN_CASE_LOWER = 1,    // "chu"
    PINYIN_CASE_CAPITAL = 2,  // "Chu"
  };

  // "Dan", "Zeng" or "Shen" when strText is exactly 淡, 曾 or 沈 (whatever the flags), else
  // ToPinyin(strText, nFlags).
  CString GetPinyin(const CString& strText, int nFlags) const;

  // strText with each double-byte character replaced by its text: a syllable with its first letter
  // in upper case (whole or only that letter, by PINYIN_FULL); the number of an A2 code ("1" for
  // ⅰ, ① and ⒈); the ASCII character of a full-width one (Ａ -> "A"); the upper-case name of a
  // Greek letter (θ -> "TH"); "?" for other GB2312 symbols and nothing for codes that are in no
  // table. Single bytes, and a lead byte without a trail byte, are copied unchanged. An empty text
  // for flags below 0.
  CString ToPinyin(const CString& strText, int nFlags) const;

  // Writes the GB2312 syllables of the zero-terminated pText into pBuffer (nSize bytes): ASCII
  // bytes as they are, each GB2312 double-byte code (both bytes above 0xA0) as its syllable in the
  // case type, other double-byte codes dropped. At most nSize - 1 bytes are written and the text is
  // always terminated; nCount receives the number of bytes written before the terminator. Nothing
  // is written for a NULL or empty buffer; a NULL pText gives an empty text.
  void Gb2312ToPinyin(const char* pText, char* pBuffer, int nSize, int& nCount, int nCaseType) const;

  // The upper-case syllable of a GB2312 Chinese character by its zone-position number
  // (zone * 100 + position, zone = lead byte - 0xA0, position = trail byte - 0xA0); "?" for any
  // number that is not a Chinese character of GB2312. Never NULL, never empty.
  const char* GetGb2312Syllable(unsigned int nNumber) const;
};
