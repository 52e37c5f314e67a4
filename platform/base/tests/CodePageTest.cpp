// Compiled with the GBK execution character set: "..." literals are GBK, u8"..." UTF-8, u"..." UTF-16.
#include <base/CodePage.h>
#include <base/Error.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// u8 literals stay UTF-8 whatever the execution character set is.
std::string U8(const char* s) { return std::string(s); }

TEST(CodePage, ChineseRoundTripsThroughUtf8AndUtf16) {
  struct Case {
    CString ansi;
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"影像报告", U8(u8"影像报告"), u"影像报告"},
      {"abc 123", "abc 123", u"abc 123"},
      {"姓名：张三", U8(u8"姓名：张三"), u"姓名：张三"},
      {"乗東丄", U8(u8"乗東丄"), u"乗東丄"},  // trail bytes 5C, 7C, 41
      {"\x80", U8(u8"€"), u"€"},              // the euro sign of code page 936
      {"", "", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(base::Utf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(base::AnsiToWide(c.ansi), c.wide);
    EXPECT_EQ(base::WideToAnsi(c.wide), c.ansi);
    EXPECT_EQ(base::Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(base::WideToUtf8(c.wide), c.utf8);
  }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter) {
  // Korean (U+D55C), an emoji (a surrogate pair) and a lone surrogate have no GBK form.
  EXPECT_EQ(base::Utf8ToAnsi("a\xED\x95\x9C"
                             "b\xF0\x9F\x98\x80"
                             "c"),
            "a?b?c");
  const std::u16string lone = {u'x', (char16_t)0xD800, u'y'};
  EXPECT_EQ(base::WideToAnsi(lone), "x?y");
  BOOL used = FALSE;
  char buf[16];
  const int n = WideCharToMultiByte(CP_ACP, 0, u"中\uD55C", -1, buf, sizeof buf, "#", &used);
  EXPECT_EQ(n, 4);
  EXPECT_STREQ(buf, "中#");
  EXPECT_TRUE(used);
}

TEST(CodePage, MalformedInputIsReplacedNotTrusted) {
  // A GBK lead byte at the end, a lead byte before a blank, bad UTF-8 and an overlong form.
  EXPECT_EQ(base::AnsiToWide("ab\x81"), (std::u16string{u'a', u'b', 0xFFFD}));
  EXPECT_EQ(base::AnsiToWide("\xFF "), (std::u16string{0xFFFD, u' '}));
  EXPECT_EQ(base::Utf8ToWide("a\xC3"), (std::u16string{u'a', 0xFFFD}));
  EXPECT_EQ(base::Utf8ToWide("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(base::Utf8ToWide("\xED\xA0\x80"), (std::u16string(3, 0xFFFD)));
  WCHAR w[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFE", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

// AnsiToUtf8 and Utf8ToAnsi go straight between the code pages; they must give what the way
// through UTF-16 gives, byte for byte, for every character and every malformed form.
TEST(CodePage, StraightConversionsMatchTheWayThroughUtf16) {
  auto viaWideToUtf8 = [](const std::string& ansi) { return base::WideToUtf8(base::AnsiToWide(ansi)); };
  auto viaWideToAnsi = [](const std::string& utf8) { return base::WideToAnsi(base::Utf8ToWide(utf8)); };
  // Every lead byte with every trail byte, between ASCII, and the high bytes alone.
  std::string all;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    std::string row;
    for (int trail = 0; trail < 256; ++trail) row += std::string("a") + (char)lead + (char)trail;
    EXPECT_EQ(base::AnsiToUtf8(row), viaWideToUtf8(row)) << "lead " << lead;
    all += row;
  }
  for (int b = 0x80; b <= 0xFF; ++b) all += std::string(" ") + (char)b;
  EXPECT_EQ(base::AnsiToUtf8(all), viaWideToUtf8(all));
  const char* const ansiCases[] = {
      "ab\x81", "\x81",
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x80",
      "12345678\xD6\xD0"
      "12345678901234567\x81\x30",
      ""};
  for (const char* c : ansiCases) EXPECT_EQ(base::AnsiToUtf8(c), viaWideToUtf8(c)) << c;
  EXPECT_EQ(base::AnsiToUtf8(std::string(1, '\0') + "\xD6\xD0" + std::string(1, '\0')),
            std::string(1, '\0') + U8(u8"中") + std::string(1, '\0'));

  // Every character of the basic plane, one beyond it and malformed UTF-8.
  std::string utf8;
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    utf8 += base::WideToUtf8(std::u16string(1, (char16_t)cp));
    if (cp % 4096 == 0) {
      EXPECT_EQ(base::Utf8ToAnsi(utf8), CString(viaWideToAnsi(utf8))) << "to U+" << std::hex << (unsigned)cp;
      utf8.clear();
    }
  }
  EXPECT_EQ(base::Utf8ToAnsi(utf8), CString(viaWideToAnsi(utf8)));
  const char* const utf8Cases[] = {
      "a\xC3",    "\xC0\xAF", "\xED\xA0\x80", "\xF0\x9F\x98\x80x", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
      "\x80\xBF", "\xE4\xB8", "\xE4\xB8\xADz"};
  for (const char* c : utf8Cases) EXPECT_EQ(base::Utf8ToAnsi(c), CString(viaWideToAnsi(c))) << c;
}

TEST(CodePage, Win32BufferRules) {
  // -1 counts the terminating NUL; a zero size asks for the size; a short buffer fails.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "中文", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "中文", 4, nullptr, 0), 2);
  WCHAR w[3];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "中文", -1, w, 3), 3);
  EXPECT_EQ(w[0], u'中');
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "中文", -1, w, 2), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", -1, w, 3), 0);
}

}  // namespace
