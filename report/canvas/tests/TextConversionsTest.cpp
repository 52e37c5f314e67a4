// The text forms of the report files: image types, Base64, the character-format text and the
// template check digest.
#include <gtest/gtest.h>
#include <report/ReportCtrl.h>
#include <report/TextConversions.h>

#include <codex/Md5.h>
#include "../src/ReportFile.h"

#include <cstring>
#include <vector>

namespace {

// Extensions are matched in lower case and without the dot, so "PNG" and ".png" both give 0, the
// answer for an unknown type. Spellings of one format share a number, as jpg and jpeg do.
TEST(TextConversions, ImageTypesFollowTheExtension) {
  const struct {
    const char* ext;
    int type;
  } cases[] = {{"bmp", 1},  {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"png", 4},  {"ico", 5},  {"tif", 6},
               {"tiff", 6}, {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10}, {"emf", 10}, {"j2k", 11},
               {"jp2", 11}, {"jpc", 13}, {"j2c", 13}, {"pgx", 14}, {"pnm", 15}, {"pgm", 15}, {"ppm", 15},
               {"ras", 16}, {"PNG", 0},  {".png", 0}, {"", 0},     {"pdf", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.type, ImageTypeFromExt(c.ext)) << c.ext;
}

// Characters outside the alphabet, and '=' in the middle, count as six zero bits: "QU*D" decodes
// to 41 40 03. The reported length can be shorter than the bytes written: "Q=U=" writes 40 05 but
// reports 1.
TEST(TextConversions, Base64DecodesMalformedTextWithinTheBufferItSizes) {
  const struct {
    const char* text;
    int length;          // the length the decoder reports
    const char* prefix;  // the bytes decoded
  } cases[] = {
      {"QUJD", 3, "ABC"},   {"QUI=", 2, "AB"}, {"QQ==", 1, "A"},      {"QQ", 1, ""},        {"", 0, ""},
      {"Q=U=", 1, "@\x05"}, {"====", 0, ""},   {"QU*D", 3, "A@\x03"}, {"QUJDRA", 4, "ABC"}, {"=", 0, ""},
  };
  for (const auto& c : cases) {
    // Multiplying before dividing keeps the partial group: 6 characters give 18 / 4 = 4 bytes, and
    // a single '=' gives 0, leaving just the guard byte.
    const int room = (int)std::strlen(c.text) * 3 / 4;
    // One guard byte past what the decoder may touch.
    std::vector<BYTE> out((size_t)room + 1, 0xAA);
    // Starting at -1 shows that the decoder sets the length itself, even for empty text.
    int length = -1;
    EXPECT_EQ(1, CReportCtrl::Base64ToBits(out.data(), length, c.text)) << c.text;
    EXPECT_EQ(c.length, length) << c.text;
    EXPECT_EQ(0, std::memcmp(out.data(), c.prefix, std::strlen(c.prefix))) << c.text;
    EXPECT_EQ(0xAA, out[(size_t)room]) << c.text;
  }
  int length = 0;
  // A null buffer makes the call return 0 but still reports the length, so a caller can size its
  // buffer first.
  EXPECT_EQ(0, Base64Decode(nullptr, length, "QUJD"));
  EXPECT_EQ(3, length);
}

TEST(TextConversions, SameCharformatIgnoresOnlyTheCaseOfTheFace) {
  CHARFORMAT a{}, b{};
  a.cbSize = b.cbSize = sizeof a;
  std::strcpy(a.szFaceName, "Arial");
  std::strcpy(b.szFaceName, "ARIAL");
  EXPECT_TRUE(CReportCtrl::IsSameCharformat(a, b));
  b.yHeight = 200;
  EXPECT_FALSE(CReportCtrl::IsSameCharformat(a, b));
  // The height is made equal again so that the face alone decides the next comparison.
  b.yHeight = 0;
  // "Arial" is a prefix of this face, so the whole name has to be compared.
  std::strcpy(b.szFaceName, "Arial Black");
  EXPECT_FALSE(CReportCtrl::IsSameCharformat(a, b));
}

TEST(TemplateCheck, Md5MatchesTheReferenceDigests) {
  const struct {
    const char* input;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    uint8_t digest[16];
    CMd5 md5;
    md5.Update(c.input, std::strlen(c.input));
    md5.Final(digest);
    char hex[33];
    // Each call writes two digits and a terminator, which the next call overwrites; the last one
    // lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(c.hex, hex) << c.input;
  }
  // Inputs whose padding spills into a second block.
  std::string long56(56, 'x');
  uint8_t digest[16];
  CMd5 md5;
  // MD5 padding adds at least one byte and an 8-byte length: 56 + 1 + 8 = 65, one more than a
  // 64-byte block holds.
  md5.Update(long56.data(), long56.size());
  md5.Final(digest);
  EXPECT_EQ(0x66, digest[0]);  // md5 of 56 'x': 668a72d5ba17f08e62dabcafad6db14b
  EXPECT_EQ(0x4b, digest[15]);
}

TEST(TemplateCheck, CheckTextIsTheBase64OfTheDigestOfTheGbkBytes) {
  // This is the digest of empty input from the table above, d41d8cd9..., written as Base64.
  EXPECT_EQ(CString("1B2M2Y8AsgTpgAmY7PhCfg=="), CheckFormatText(CString()));
  // Worked out beside the fixtures from the GBK bytes of the two label texts.
  EXPECT_EQ(CString("CiSefpym9IylkW+02AUNlQ=="), CheckFormatText("检查所见：诊断意见："));
  // A digest of 16 bytes takes six Base64 groups, 24 characters with padding, whatever the input
  // length.
  EXPECT_EQ(24, CheckFormatText("x").GetLength());
}

}  // namespace
