// CPinyinConverter: syllables by the GBK index, the GB2312 fallback, the symbol tables, the flags,
// and texts that are not (whole) GBK.
#include <gtest/gtest.h>
#include <pinyin/PinyinConverter.h>

#include "../src/PinyinTables.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const int kFull = CPinyinConverter::PINYIN_FULL;
const int kMarkA2 = CPinyinConverter::PINYIN_MARK_A2;

CString Pinyin(const CString& text, int flags) { return CPinyinConverter().ToPinyin(text, flags); }

// Shows bytes of a result in a failure message.
std::string Hex(const CString& s) {
  std::string out;
  char buf[4];
  for (int i = 0; i < s.GetLength(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", (BYTE)s[i]);
    out += buf;
  }
  return out;
}

// Gb2312ToPinyin into a buffer of `size` bytes (1 or more) followed by guard bytes; checks the
// count, the terminator and the guards, and returns the text.
std::string Gb2312Text(const char* text, int size, int caseType) {
  std::vector<char> buf((size_t)size + 4, '\x55');
  int count = -1;
  CPinyinConverter().Gb2312ToPinyin(text, buf.data(), size, count, caseType);
  EXPECT_TRUE(count >= 0 && count < size) << "count " << count << " size " << size;
  if (count < 0 || count >= size) return "<count outside the buffer>";
  EXPECT_EQ(0, buf[(size_t)count]) << "no terminator";
  for (size_t i = (size_t)size; i < buf.size(); ++i) EXPECT_EQ('\x55', buf[i]) << "guard " << i;
  return std::string(buf.data(), (size_t)count);
}

TEST(PinyinConverter, SourcesAreCompiledToGbk) {
  // The tests below write characters as literals; they must arrive as the GBK codes.
  EXPECT_STREQ("\xCB\xCE\xCC\xE5", "宋体");
  EXPECT_STREQ("\xB7\xBD\xD5\xFD\xA3\xC1", "方正Ａ");
}

TEST(PinyinConverter, CharactersOfFontNamesGiveTheirSyllable) {
  const struct {
    const char* code;
    const char* full;   // PINYIN_FULL
    const char* first;  // first letters only
  } cases[] = {
      {"\xCB\xCE", "Song", "S"},
      {"\xCC\xE5", "Ti", "T"},
      {"\xBA\xDA", "Hei", "H"},
      {"\xCE\xA2", "Wei", "W"},
      {"\xC8\xED", "Ruan", "R"},
      {"\xD1\xC5", "Ya", "Y"},
      {"\xBF\xAC", "Kai", "K"},
      {"\xC1\xA5", "Li", "L"},
      {"\xB7\xC2", "Fang", "F"},
      {"\xBB\xAA", "Hua", "H"},
      {"\xCE\xC4", "Wen", "W"},
      {"\xD6\xD0", "Zhong", "Z"},
      {"\xC3\xF7", "Ming", "M"},
      {"\xD0\xC2", "Xin", "X"},
      {"\xD4\xF8", "Ceng", "C"},
      {"\xB5\xA5", "Dan", "D"},
      {"\xB3\xA4", "Zhang", "Z"},
      {"\xD0\xD0", "Hang", "H"},
      {"\xD6\xD8", "Zhong", "Z"},
      {"\xC0\xD6", "Le", "L"},
      // The first GBK code: its trail byte 0x40 still makes a pair.
      {"\x81\x40", "Yu", "Y"},
      // Six letters, the longest syllables.
      {"\xB4\xB2", "Chuang", "C"},  // 床
      {"\xCB\xAB", "Shuang", "S"},  // 双
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.full, Pinyin(c.code, kFull)) << Hex(c.code);
    EXPECT_EQ(c.first, Pinyin(c.code, 0)) << Hex(c.code);
  }
}

TEST(PinyinConverter, TextsJoinTheTextsOfTheirCharacters) {
  const struct {
    const char* text;
    int flags;
    const char* result;
  } cases[] = {
      {"宋体", kFull, "SongTi"},
      {"微软雅黑", kFull, "WeiRuanYaHei"},
      {"方正Ａ体", kFull, "FangZhengATi"},
      {"华文中宋", kFull, "HuaWenZhongSong"},
      {"宋体", 0, "ST"},
      {"微软雅黑", 0, "WRYH"},
      {"宋体", kFull | kMarkA2, "SongTi"},
      {"Arial 宋体-GB", kFull, "Arial SongTi-GB"},
      {"新宋体 Bold", 0, "XST Bold"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Pinyin(c.text, c.flags)) << c.text << " flags " << c.flags;
}

TEST(PinyinConverter, SurnamesAloneAreExceptionsWhateverTheFlags) {
  CPinyinConverter conv;
  const struct {
    const char* text;
    int flags;
    const char* result;
  } cases[] = {
      {"曾", kFull, "Zeng"},
      {"曾", 0, "Zeng"},
      {"曾", -1, "Zeng"},
      {"淡", kFull, "Dan"},
      {"淡", 0, "Dan"},
      {"沈", kFull, "Shen"},
      {"沈", 3, "Shen"},
      // Not the whole text: the index reads them.
      {"曾国", kFull, "CengGuo"},
      {"曾国", 0, "CG"},
      {"曾 ", kFull, "Ceng "},
      {"沈阳", 0, "SY"},
      {"曾曾", kFull, "CengCeng"},
      // Not an exception: GetPinyin is ToPinyin.
      {"宋体", kFull, "SongTi"},
      {"宋体", -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, conv.GetPinyin(c.text, c.flags)) << c.text << " flags " << c.flags;
  EXPECT_EQ("Ceng", conv.ToPinyin("曾", kFull));
}

TEST(PinyinConverter, SingleByteTextComesBackUnchangedAndNegativeFlagsGiveNothing) {
  std::string all;
  for (int b = 1; b < 0x81; ++b) all += (char)b;  // every byte that never starts a pair
  const CString ascii(all);
  for (int flags : {0, 1, 2, 3, 4, 255, INT_MAX}) EXPECT_EQ(ascii, Pinyin(ascii, flags)) << flags;
  for (int flags : {-1, -2, INT_MIN}) {
    EXPECT_EQ("", Pinyin(ascii, flags)) << flags;
    EXPECT_EQ("", Pinyin("宋体", flags)) << flags;
  }
  EXPECT_EQ("", Pinyin("", kFull));
}

TEST(PinyinConverter, LeadByteWithoutTrailByteIsCopied) {
  const struct {
    CString text;
    CString result;
  } cases[] = {
      {"\xCB", "\xCB"},        // alone
      {"宋\xCB", "Song\xCB"},  // half a character at the end
      {"\xCB"
       "1",
       "\xCB"
       "1"},  // a byte below 0x40 is no trail byte
      {"\xCB\x3F\xCC\xE5", "\xCB?Ti"},
      {CString("\xCB\0\xCC\xE5", 4), CString("\xCB\0Ti", 4)},  // nor is a NUL inside the text
      {"\xFE", "\xFE"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, Pinyin(c.text, kFull)) << Hex(c.text);
}

TEST(PinyinConverter, LeadByteA2GivesNumbers) {
  const struct {
    BYTE trail;
    const char* text;
  } cases[] = {
      {0xA1, "1"},  {0xAA, "10"}, {0xAB, ""},   {0xB0, ""},  {0xB1, "1"},  {0xB9, "9"},
      {0xC4, "20"}, {0xC5, "1"},  {0xD8, "20"}, {0xD9, "1"}, {0xE2, "10"}, {0xE3, ""},
      {0xE4, ""},   {0xE5, "1"},  {0xEE, "10"}, {0xEF, ""},  {0xF0, ""},   {0xF1, "1"},
      {0xFC, "12"}, {0xFD, ""},   {0xFE, ""},   {0xFF, ""},
  };
  for (const auto& c : cases) {
    const char code[3] = {'\xA2', (char)c.trail, 0};
    // Trail bytes above 0xA0 give the same text with any flags.
    EXPECT_EQ(c.text, Pinyin(code, 0)) << std::hex << (int)c.trail;
    EXPECT_EQ(c.text, Pinyin(code, kFull | kMarkA2)) << std::hex << (int)c.trail;
  }
  EXPECT_EQ("x1y", Pinyin("x①y", 0));
  EXPECT_EQ("1220", Pinyin("Ⅻ⒇", kFull));
}

TEST(PinyinConverter, LeadByteA2WithLowTrailByteIsMarkedOnlyWithTheFlag) {
  for (BYTE trail : {0x40, 0x41, 0x7F, 0x80, 0xA0}) {
    const char code[3] = {'\xA2', (char)trail, 0};
    EXPECT_EQ("", Pinyin(code, 0)) << std::hex << (int)trail;
    EXPECT_EQ("", Pinyin(code, kFull)) << std::hex << (int)trail;
    EXPECT_EQ("?", Pinyin(code, kMarkA2)) << std::hex << (int)trail;
    EXPECT_EQ("?", Pinyin(code, kFull | kMarkA2)) << std::hex << (int)trail;
  }
}

TEST(PinyinConverter, FullWidthAsciiGivesItsAsciiCharacter) {
  const struct {
    const char* code;
    const char* text;
  } cases[] = {
      {"Ａ", "A"},
      {"ａ", "a"},
      {"０", "0"},
      {"！", "!"},
      {"\xA3\xFE", "~"},
      // Below A3 A1 there are no characters: nothing, rather than a control or lead byte.
      {"\xA3\xA0", ""},
      {"\xA3\x80", ""},
      {"\xA3\x41", ""},
      {"\xA3\x40", ""},
      {"\xA3\xFF", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, Pinyin(c.code, 0)) << Hex(c.code);
    EXPECT_EQ(c.text, Pinyin(c.code, kFull)) << Hex(c.code);
  }
}

TEST(PinyinConverter, GreekLettersGiveTheirNamesInUpperCase) {
  const char* const names[24] = {"A", "B", "G", "D", "E", "Z", "E", "TH", "I",  "K",  "L",  "M",
                                 "N", "X", "O", "P", "R", "S", "T", "U",  "PH", "KH", "PS", "O"};
  for (int i = 0; i < 24; ++i) {
    const char capital[3] = {'\xA6', (char)(0xA1 + i), 0};
    const char lower[3] = {'\xA6', (char)(0xC1 + i), 0};
    EXPECT_EQ(names[i], Pinyin(capital, kFull)) << i;
    EXPECT_EQ(names[i], Pinyin(lower, kFull)) << i;
    // The names are whole without PINYIN_FULL too.
    EXPECT_EQ(names[i], Pinyin(lower, 0)) << i;
  }
  EXPECT_EQ("A", Pinyin("α", 0));
  EXPECT_EQ("O", Pinyin("Ω", 0));
  EXPECT_EQ("B", Pinyin("Β", 0));
  EXPECT_EQ("TH", Pinyin("θ", 0));
  for (BYTE trail : {0x40, 0x7F, 0xA0, 0xB9, 0xC0, 0xD9, 0xFE, 0xFF}) {
    const char code[3] = {'\xA6', (char)trail, 0};
    EXPECT_EQ("?", Pinyin(code, kFull)) << std::hex << (int)trail;
  }
}

TEST(PinyinConverter, CodesMissingFromTheIndexFallBackToGb2312) {
  const struct {
    const char* code;
    const char* full;
    const char* first;
  } cases[] = {
      // GB2312 Chinese characters whose reading is not in the syllable list: the first-level
      // range or the second-level entry gives the syllable.
      {"\xCB\xAD", "Shui", "S"},  // 谁, first level
      {"\xC6\xCA", "Po", "P"},    // 剖, first level
      {"\xD9\xF6", "Pou", "P"},   // 裒, second level
      // GB2312 symbols: "?".
      {"\xA1\xA1", "?", "?"},
      {"\xA1\xA3", "?", "?"},  // 。
      {"\xA8\xA6", "?", "?"},  // é
      {"\xA9\xB0", "?", "?"},  // box drawing
      {"\xAA\xA1", "?", "?"},  // a zone with no characters
      {"\xD7\xFA", "?", "?"},  // after the last first-level character
      // GBK codes outside GB2312 without a syllable: nothing.
      {"\x87\x8C", "", ""},  // 噷
      {"\xA1\x40", "", ""},
      {"\x81\x7F", "", ""},  // not a GBK code
      {"\x81\xFF", "", ""},
      {"\xFF\x41", "", ""},
      // Not GBK at all, but both bytes above 0xA0: no GB2312 position either.
      {"\xFF\xFF", "?", "?"},
      {"\xB0\xFF", "?", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.full, Pinyin(c.code, kFull)) << Hex(c.code);
    EXPECT_EQ(c.first, Pinyin(c.code, 0)) << Hex(c.code);
  }
}

TEST(PinyinConverter, EveryPairGivesAtMostSixPrintableAsciiCharacters) {
  // Whatever two bytes make a pair, their text is short Latin text: no byte of the input leaks
  // into the result and nothing reads beyond the tables.
  for (int c = 0x81; c <= 0xFF; ++c) {
    for (int t = 0x40; t <= 0xFF; ++t) {
      const char code[3] = {(char)c, (char)t, 0};
      for (int flags : {0, kFull, kMarkA2, kFull | kMarkA2}) {
        const CString out = Pinyin(code, flags);
        ASSERT_LE(out.GetLength(), (flags & kFull) || c == 0xA2 || c == 0xA6 ? 6 : 1) << Hex(code) << flags;
        for (int i = 0; i < out.GetLength(); ++i)
          ASSERT_TRUE(out[i] >= 0x20 && out[i] < 0x7F) << Hex(code) << " -> " << Hex(out);
      }
    }
  }
}

TEST(PinyinConverter, HostileTextsConvertWithoutFault) {
  // A bounded run of pseudo-random texts with many lead bytes and NULs: no sanitizer report, no
  // runaway result, and Gb2312ToPinyin always leaves a terminated text inside its buffer.
  unsigned state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0xFF;
  };
  CPinyinConverter conv;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int len = (int)(next() % 40);
    for (int i = 0; i < len; ++i) bytes += (char)(next() % 3 == 0 ? 0x81 + next() % 0x7F : next());
    const CString text(bytes.data(), (int)bytes.size());
    const CString out = conv.GetPinyin(text, (int)(next() % 4));
    EXPECT_LE(out.GetLength(), 6 * text.GetLength());
    const int size = (int)(1 + next() % 16), caseType = (int)(next() % 4);
    EXPECT_LE((int)Gb2312Text(bytes.c_str(), size, caseType).size(), size - 1);
  }
}

TEST(PinyinConverter, Gb2312ToPinyinCopiesAsciiAndSpellsGb2312InTheCaseType) {
  const struct {
    const char* text;
    int caseType;
    const char* result;
  } cases[] = {
      {"\xD8\xA1", 0, "CHU"},
      {"\xD8\xA1", 1, "chu"},
      {"\xD8\xA1", 2, "Chu"},
      {"\xD8\xA1", 7, "CHU"},
      {"\xD8\xA1\xD8\xA3", 2, "ChuWu"},
      {"a\xD8\xA1-b", 1, "achu-b"},
      {"宋体", 2, "SongTi"},
      {"长", 0, "CHANG"},  // first-level order, not the index's reading
      {"\xA1\xA1x", 0, "?x"},
      // Codes that are not GB2312 are dropped with their second byte, even one that looks ASCII.
      {"\x81\x40x", 0, "x"},
      {"\xB0\x41x", 0, "x"},
      {"\x80\x41x", 0, "x"},
      {"", 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, Gb2312Text(c.text, 100, c.caseType)) << Hex(c.text) << " case " << c.caseType;
}

TEST(PinyinConverter, Gb2312ToPinyinStaysInsideItsBuffers) {
  const struct {
    const char* text;
    int size;
    const char* result;
  } cases[] = {
      {"\xD8\xA1", 3, "CH"}, {"\xD8\xA1", 4, "CHU"},           {"\xD8\xA1", 1, ""},
      {"abcdef", 4, "abc"},  {"\xD8\xA1\xD8\xA5", 6, "CHUNI"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.result, Gb2312Text(c.text, c.size, 0)) << Hex(c.text) << " size " << c.size;

  // A lead byte right before the terminator: the exact-size copy lets ASan see any read past it.
  for (const char* text : {"x\xD8", "\xD8", "\xA1"}) {
    const std::vector<char> exact(text, text + std::strlen(text) + 1);
    EXPECT_EQ(text[0] == 'x' ? "x" : "", Gb2312Text(exact.data(), 16, 0)) << Hex(text);
  }

  CPinyinConverter conv;
  int count = -1;
  char one = '\x55';
  conv.Gb2312ToPinyin("abc", &one, 0, count, 0);
  EXPECT_EQ(0, count);
  EXPECT_EQ('\x55', one);
  conv.Gb2312ToPinyin("abc", nullptr, 100, count, 0);
  EXPECT_EQ(0, count);
  char buf[4] = {'\x55', '\x55', '\x55', '\x55'};
  count = -1;
  conv.Gb2312ToPinyin(nullptr, buf, sizeof buf, count, 0);
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, buf[0]);
}

TEST(PinyinConverter, Gb2312SyllablesByZonePositionNumber) {
  CPinyinConverter conv;
  const struct {
    unsigned number;
    const char* syllable;
  } cases[] = {
      // Second level, one by one.
      {5601, "CHU"},
      {5603, "WU"},
      {5604, "GAI"},
      {5605, "NIAN"},
      // First level, by ranges: 啊, 阿, 埃, 宋, 中, 长 (in the chang range), 昨 ... 座.
      {1601, "A"},
      {1602, "A"},
      {1603, "AI"},
      {4346, "SONG"},
      {5448, "ZHONG"},
      {1904, "CHANG"},
      {5582, "ZUO"},
      {5589, "ZUO"},
      // No Chinese character.
      {0, "?"},
      {101, "?"},
      {1600, "?"},
      {1595, "?"},
      {1695, "?"},
      {1699, "?"},
      {1700, "?"},
      {5590, "?"},
      {5594, "?"},
      {5600, "?"},
      {5695, "?"},
      {8795, "?"},
      {8801, "?"},
      {9494, "?"},
      {UINT_MAX, "?"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.syllable, conv.GetGb2312Syllable(c.number)) << c.number;
  // Every real second-level position has a syllable.
  for (unsigned zone = 56; zone <= 87; ++zone) {
    for (unsigned pos = 1; pos <= 94; ++pos) {
      const char* s = conv.GetGb2312Syllable(zone * 100 + pos);
      ASSERT_NE(nullptr, s);
      ASSERT_STRNE("", s) << zone * 100 + pos;
    }
  }
}

TEST(PinyinTables, SyllableListHasItsShape) {
  using pinyin::g_syllables;
  ASSERT_EQ(405, pinyin::kSyllableCount);
  EXPECT_STREQ("a", g_syllables[0]);
  EXPECT_STREQ("ai", g_syllables[1]);
  EXPECT_STREQ("ao", g_syllables[4]);
  EXPECT_STREQ("ba", g_syllables[5]);
  const int mainCount = 405 - 11;
  EXPECT_STREQ("zuo", g_syllables[mainCount - 1]);
  const char* const added[11] = {"jv", "qv", "xv", "lv", "nv", "ei", "m", "n", "dia", "cen", "nou"};
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(added[i], g_syllables[mainCount + i]);
  std::set<std::string> seen;
  for (int i = 0; i < 405; ++i) {
    const std::string s = g_syllables[i];
    EXPECT_TRUE(seen.insert(s).second) << "twice: " << s;
    EXPECT_TRUE(!s.empty() && s.size() <= 6) << s;
    for (char ch : s) EXPECT_TRUE(ch >= 'a' && ch <= 'z') << s;
    if (i > 0 && i < mainCount) {
      EXPECT_LT(std::string(g_syllables[i - 1]), s);
    }
  }
}

TEST(PinyinTables, IndexAndRangesHoldWhatTheConverterNeeds) {
  using namespace pinyin;
  EXPECT_STREQ("yu", g_syllables[g_gbkIndex[0][0] - 1]);                  // 81 40
  EXPECT_EQ(0, g_gbkIndex[0xA1 - kGbkFirstLead][0xA1 - kGbkFirstTrail]);  // A1 A1
  for (int lead = 0; lead < kGbkLeadCount; ++lead) {
    EXPECT_EQ(0, g_gbkIndex[lead][0x7F - kGbkFirstTrail]) << lead;  // 0x7F is no trail byte
    for (int trail = 0; trail < kGbkTrailCount; ++trail) ASSERT_LE(g_gbkIndex[lead][trail], kSyllableCount);
  }
  // First-level ranges: ascending, apart, inside zones 16 to 55, upper-case list syllables.
  std::set<std::string> list;
  for (int i = 0; i < kSyllableCount; ++i) {
    std::string s = g_syllables[i];
    for (char& ch : s) ch = (char)(ch - 'a' + 'A');
    list.insert(s);
  }
  ASSERT_GT(g_gb2312Level1Count, 300);
  EXPECT_EQ(1601, g_gb2312Level1[0].first);
  const Gb2312Range& last = g_gb2312Level1[g_gb2312Level1Count - 1];
  EXPECT_EQ(5582, last.first);
  EXPECT_EQ(5589, last.last);
  EXPECT_STREQ("ZUO", last.syllable);
  for (int i = 0; i < g_gb2312Level1Count; ++i) {
    const Gb2312Range& r = g_gb2312Level1[i];
    EXPECT_LE(r.first, r.last) << i;
    if (i > 0) {
      EXPECT_LT(g_gb2312Level1[i - 1].last, r.first) << i;
    }
    EXPECT_TRUE(list.count(r.syllable)) << r.syllable;
  }
}

}  // namespace
