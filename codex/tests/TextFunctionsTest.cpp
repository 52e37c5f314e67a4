/*
 * Checks the library's MD5, DES, XOR scrambling and Base64 functions against published vectors,
 * worked byte values and round trips. Base64 and hex helpers of the test's own turn texts into
 * bytes, so that an error in the library's coding cannot cancel itself out. The fixture binds the
 * functions by name and wraps the DES pair in helpers that return strings. Separate tests check
 * which names the two library files export and run several functions on four threads at once.
 */
#include "CodexLibrary.h"

#include <codex/Codex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Standard Base64 of the test's own, to check cipher bytes independently of the library.
std::string Encode(const std::vector<uint8_t>& bytes) {
  // Three bytes make 24 bits, written as four characters of six bits. Missing bytes count as zero
  // and their characters become "=": the single byte 0x61 gives v = 0x610000, indexes 24 and 16,
  // and so "YQ==".
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                 (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    text += alphabet[v >> 18];
    text += alphabet[(v >> 12) & 63];
    text += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return text;
}

// Gathers six bits for each character and gives out a byte as soon as eight are there. It stops at
// "=" or at a character outside the alphabet, and drops left-over bits: "YWJ" holds 18 bits and
// gives the two bytes "ab".
std::vector<uint8_t> Decode(const std::string& text) {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = strchr(alphabet, c);
    if (c == '=' || !p) break;
    bits = (bits << 6) | uint32_t(p - alphabet);
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Bits already given out stay above the lowest `count` + 8; the cast drops them, and later
      // shifts push them out at the top.
      bytes.push_back(uint8_t(bits >> count));
    }
  }
  return bytes;
}

// Takes digits in pairs and ignores a last single one. std::stoi throws on a pair that does not
// start with a hex digit.
std::vector<uint8_t> Hex(const char* hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    bytes.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return bytes;
}

// Built from the range, not from a C string, so zero bytes are kept.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TextFunctionsTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in the order of their declaration, and the
  // pointers below are bound through it.
  const CodexLibrary& lib = Codex64();
  CODEX_GetMD5 getMD5 = lib.Bind<CODEX_GetMD5>("GetMD5");
  CODEX_GetMD5File getMD5File = lib.Bind<CODEX_GetMD5File>("GetMD5File");
  // Takes the same arguments as GetMD5File, but is exported only under this decorated name.
  CODEX_GetMD5File getMD5FileOld = lib.Bind<CODEX_GetMD5File>("_GetMD5FileOld@8");
  CODEX_GetMD5Buf getMD5Buf = lib.Bind<CODEX_GetMD5Buf>("GetMD5Buf");
  CODEX_DESEncrypt desEncrypt = lib.Bind<CODEX_DESEncrypt>("DESEncrypt");
  CODEX_DESDecrypt desDecrypt = lib.Bind<CODEX_DESDecrypt>("DESDecrypt");
  CODEX_XEncrypt xEncrypt = lib.Bind<CODEX_XEncrypt>("XEncrypt");
  CODEX_XDecrypt xDecrypt = lib.Bind<CODEX_XDecrypt>("XDecrypt");
  CODEX_DecodeBase64Buf decodeBase64Buf = lib.Bind<CODEX_DecodeBase64Buf>("DecodeBase64Buf");

  std::string DesEncrypt(const std::string& text, const char* key) {
    // Room for the worst case: n bytes become n / 8 + 1 blocks of eight, and Base64 makes four
    // characters of three bytes. A text of 16 bytes gives 24 cipher bytes and 32 characters, where
    // 96 are reserved.
    std::vector<char> out(text.size() * 2 + 64, '#');
    int n = desEncrypt(text.c_str(), key, out.data());
    // The count must lead exactly to the zero byte. Since the buffer is filled with '#', a zero
    // byte that was not written shows as a longer strlen.
    EXPECT_EQ(size_t(n), strlen(out.data()));
    return std::string(out.data(), size_t(n));
  }
  std::string DesDecrypt(const std::string& text, const char* key) {
    // Base64 text is longer than the bytes it holds, so the input's length is enough for the plain
    // text.
    std::vector<char> out(text.size() + 64, '#');
    int n = desDecrypt(text.c_str(), key, out.data());
    EXPECT_EQ(size_t(n), strlen(out.data()));
    return std::string(out.data(), size_t(n));
  }
};

TEST(CodexExports, BothFilesExportTheirFunctionsByName) {
  // The 26 names both files share. DecodeBase64Buf is checked on its own below, because only the
  // second file has it.
  const char* common[] = {"GetMD5",     "GetMD5File",   "_GetMD5FileOld@8",  "GetMD5Buf",
                          "DESEncrypt", "DESDecrypt",   "XEncrypt",          "XDecrypt",
                          "JsonToXml",  "XmlToJson",    "GetHttpFile",       "GetHttpText",
                          "OpenZip",    "AddZipFile",   "GetZipFile",        "GetZipFileList",
                          "CloseZip",   "GetZipError",  "MTCreateZipHandle", "MTKillZipHandle",
                          "MTOpenZip",  "MTAddZipFile", "MTGetZipFile",      "MTGetZipFileList",
                          "MTCloseZip", "MTGetZipError"};
  CodexLibrary codex("libCodex.so");
  ASSERT_TRUE(codex.IsLoaded());
  ASSERT_TRUE(Codex64().IsLoaded());
  for (const char* name : common) {
    EXPECT_NE(nullptr, codex.Symbol(name)) << name;
    EXPECT_NE(nullptr, Codex64().Symbol(name)) << name;
  }
  EXPECT_NE(nullptr, Codex64().Symbol("DecodeBase64Buf"));
  EXPECT_EQ(nullptr, codex.Symbol("DecodeBase64Buf")) << "only the second file has it";
  EXPECT_EQ(nullptr, Codex64().Symbol("GetMD5FileOld")) << "exported only under its decorated name";
  EXPECT_EQ(nullptr, Codex64().Symbol("CreateDirs"));
}

TEST_F(TextFunctionsTest, Md5MatchesRfc1321Vectors) {
  const struct {
    const char* text;
    const char* digest;
  } vectors[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& v : vectors) {
    // The digest takes 32 digits and a zero byte, index 0 to 32; the filler behind them shows a
    // write too far.
    char out[40];
    memset(out, '#', sizeof(out));
    EXPECT_EQ(32, getMD5(v.text, out)) << v.text;
    EXPECT_STREQ(v.digest, out) << v.text;
    EXPECT_EQ('#', out[33]) << "nothing written past the zero byte";
    // The empty text goes through getMD5 only, because getMD5Buf gives 0 for a length of zero.
    if (*v.text) {
      char buffer[33];
      EXPECT_EQ(32, getMD5Buf(reinterpret_cast<const unsigned char*>(v.text), int(strlen(v.text)), buffer));
      EXPECT_STREQ(v.digest, buffer);
    }
  }
  EXPECT_EQ(32, getMD5(nullptr, nullptr)) << "a null text is the digest of no bytes";
}

TEST_F(TextFunctionsTest, Md5OfBuffersAndFiles) {
  TempFolder folder;
  // Crosses the 2048-byte blocks of the streamed reading and holds zero bytes.
  std::string data(5000, '\0');
  // The pattern repeats every 251 bytes, which does not divide 2048, so the second block starts
  // with the value 40 and a repeated or swapped block changes the digest. The zero bytes catch any
  // reading that stops at the first one.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
  WriteFile(folder / "data.bin", data);
  char buffer[33], file[33], old[33];
  ASSERT_EQ(32, getMD5Buf(reinterpret_cast<const unsigned char*>(data.data()), int(data.size()), buffer));
  ASSERT_EQ(32, getMD5File((folder / "data.bin").c_str(), file));
  ASSERT_EQ(32, getMD5FileOld((folder / "data.bin").c_str(), old));
  EXPECT_STREQ(buffer, file);
  EXPECT_STREQ(buffer, old);

  WriteFile(folder / "empty", "");
  // Empty and missing files, a null buffer and a zero length all return 0 and leave the output
  // alone. getMD5 differs: it gives an empty text its digest.
  char untouched[33] = "unchanged";
  EXPECT_EQ(0, getMD5File((folder / "empty").c_str(), untouched));
  EXPECT_EQ(0, getMD5File((folder / "missing").c_str(), untouched));
  EXPECT_EQ(0, getMD5FileOld((folder / "empty").c_str(), untouched));
  EXPECT_EQ(0, getMD5FileOld((folder / "missing").c_str(), untouched));
  EXPECT_EQ(0, getMD5Buf(nullptr, 5, untouched));
  EXPECT_EQ(0, getMD5Buf(reinterpret_cast<const unsigned char*>("x"), 0, untouched));
  EXPECT_STREQ("unchanged", untouched);
}

TEST_F(TextFunctionsTest, DesMatchesPublishedKnownAnswers) {
  // Each text is enciphered with a zero block after it; the first blocks are the vectors.
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0123456789ABCDEF", "4E6F77206973207468652074696D6520666F7220616C6C20",
       "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
  };
  for (const auto& v : vectors) {
    // No key or plain text in the table holds a zero byte, at which c_str() would cut it short.
    std::string key = Text(Hex(v.key));
    std::string plain = Text(Hex(v.plain));
    std::vector<uint8_t> cipher = Decode(DesEncrypt(plain, key.c_str()));
    std::vector<uint8_t> expected = Hex(v.cipher);
    // A length that is a multiple of eight still gains a whole block: 24 plain bytes give 32
    // cipher bytes. The comparison below therefore covers only the expected blocks.
    ASSERT_EQ(plain.size() + 8, cipher.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cipher.begin())) << v.plain;
    EXPECT_EQ(plain, DesDecrypt(DesEncrypt(plain, key.c_str()), key.c_str()));
  }
  // Deciphering the published cipher texts under the all-zero key (parity bits ignored, so
  // eight 0x01 bytes are the same key) gives 0x40 and 0x20 followed by zeros.
  std::string b40 = Encode(Hex("DD7F121CA5015619"));
  std::string b20 = Encode(Hex("2E8653104F3834EA"));
  EXPECT_EQ("@", DesDecrypt(b40, ""));
  EXPECT_EQ("@", DesDecrypt(b40, nullptr));
  EXPECT_EQ("@", DesDecrypt(b40, "\x01\x01\x01\x01\x01\x01\x01\x01"));
  EXPECT_EQ(" ", DesDecrypt(b20, ""));
}

TEST_F(TextFunctionsTest, DesLengthsKeysAndBlocks) {
  // Seven bytes fill one block with a zero byte: 8 bytes, 12 characters. Eight bytes need two
  // blocks: 16 bytes, 24 characters. Sixteen need three: 24 bytes, 32 characters.
  EXPECT_EQ(12u, DesEncrypt("1234567", "12345678").size());
  EXPECT_EQ(24u, DesEncrypt("12345678", "12345678").size());
  EXPECT_EQ(32u, DesEncrypt("1234567890123456", "12345678").size());
  // Only the first eight bytes of a key count.
  EXPECT_EQ(DesEncrypt("report text", "87654321"), DesEncrypt("report text", "87654321-and-more"));
  // '1' (0x31) and '9' (0x39) differ in a bit above the parity bit, so these are two keys.
  EXPECT_NE(DesEncrypt("report text", "87654321"), DesEncrypt("report text", "87654329"));
  // The lowest bit of each key byte is parity: "0" and "1" make the same key.
  EXPECT_EQ(DesEncrypt("report text", "87654321"), DesEncrypt("report text", "87654320"));
  EXPECT_EQ(DesEncrypt("report text", ""), DesEncrypt("report text", nullptr));

  // Each block is enciphered by itself. The two equal blocks come first and the block of zeros
  // third; chaining the blocks would break the equality.
  std::vector<uint8_t> ecb = Decode(DesEncrypt("ABCDEFGHABCDEFGH", "k3y"));
  ASSERT_EQ(24u, ecb.size());
  EXPECT_TRUE(std::equal(ecb.begin(), ecb.begin() + 8, ecb.begin() + 8)) << "equal blocks, equal cipher";

  // Empty and null texts return 0 before anything is written.
  char out[16] = "unchanged";
  EXPECT_EQ(0, desEncrypt("", "12345678", out));
  EXPECT_EQ(0, desDecrypt("", "12345678", out));
  EXPECT_EQ(0, desEncrypt(nullptr, "12345678", out));
  EXPECT_STREQ("unchanged", out);
  EXPECT_EQ(24, desEncrypt("12345678", "k", nullptr)) << "a null out asks for the length";
}

TEST_F(TextFunctionsTest, DesRoundTripsEveryLength) {
  std::string text;
  for (int n = 1; n <= 33; ++n) {
    // One byte is added in each round, so every remainder of eight occurs several times. Odd
    // rounds add a letter and even ones a byte from 0xB1 to 0xB9; none is zero, which would end
    // the text early.
    text += char(n % 2 ? 'a' + n % 26 : 0xB1 + n % 10);  // ASCII and GBK-range bytes
    EXPECT_EQ(text, DesDecrypt(DesEncrypt(text, "20240101"), "20240101")) << n;
  }
  // Another key gives garbled bytes up to their first zero, and says how many.
  std::string wrong = DesDecrypt(DesEncrypt("secret report", "20240101"), "99999999");
  EXPECT_NE("secret report", wrong);
}

TEST_F(TextFunctionsTest, XorScramblingRoundTrips) {
  char out[64];
  // Two bytes, 0x61 and 0x00, fill one group of four characters; the six bytes of "hello" with its
  // zero byte fill two.
  EXPECT_EQ(4, xEncrypt("a", "", out));
  EXPECT_STREQ("YQA=", out) << "the text and its zero byte";
  EXPECT_EQ(8, xEncrypt("hello", "", out));
  EXPECT_STREQ("aGVsbG8A", out);
  char back[64];
  EXPECT_EQ(5, xDecrypt(out, "", back));
  EXPECT_STREQ("hello", back);

  const char* texts[] = {"x", "server=10.0.0.1;port=21", "\xD6\xD0\xCE\xC4 text"};
  const char* keys[] = {"k", "a much longer key than the text itself, repeated", "Zm9v"};
  for (const char* text : texts)
    for (const char* key : keys) {
      char scrambled[256], plain[256];
      int n = xEncrypt(text, key, scrambled);
      size_t length = strlen(text);
      // The zero byte is scrambled with the text, and groups are rounded up: 23 characters make 24
      // bytes, 8 groups and 32 characters.
      EXPECT_EQ(int(4 * ((length + 1 + 2) / 3)), n);
      EXPECT_EQ(int(length), xDecrypt(scrambled, key, plain));
      EXPECT_STREQ(text, plain);
    }

  // Texts longer than the pieces the functions work in, ending anywhere in a group.
  for (size_t length : {3071u, 3072u, 3073u, 10000u}) {
    std::string text(length, 'x');
    // Gives characters from '!' to 'z', so no zero byte ends the text early.
    for (size_t i = 0; i < length; ++i) text[i] = char('!' + i * 7 % 90);
    // 3072 characters with their zero byte take 1025 groups, so 4100 characters, and 6152 are
    // reserved.
    std::vector<char> scrambled(length * 2 + 8), plain(length + 8, '#');
    xEncrypt(text.c_str(), "seven k", scrambled.data());
    EXPECT_EQ(int(length), xDecrypt(scrambled.data(), "seven k", plain.data())) << length;
    EXPECT_EQ(text, std::string(plain.data())) << length;
  }

  char untouched[16] = "unchanged";
  EXPECT_EQ(0, xEncrypt("", "k", untouched));
  EXPECT_EQ(0, xDecrypt("", "k", untouched));
  EXPECT_EQ(0, xDecrypt("YQA", "", untouched)) << "fewer than four characters decode to nothing";
  EXPECT_STREQ("unchanged", untouched);
}

TEST_F(TextFunctionsTest, XorUnscramblingNeverGivesKeyBytes) {
  // Bytes that no whole group decoded, and the bytes "=" stands for, carry no data: they
  // stay zero instead of turning into key bytes.
  const struct {
    const char* text;
    const char* key;
    std::string plain;
  } cases[] = {
      {"Cm", "k", ""},
      {"Cm8", "key", ""},
      {"QUJDRA", "kkkk", {char('A' ^ 'k'), char('B' ^ 'k'), char('C' ^ 'k')}},
      {"QQ==", "kq", std::string(1, char('A' ^ 'k'))},
      {"QUI=", "kqz", {char('A' ^ 'k'), char('B' ^ 'q')}},
      {"QQ==QUJD", "k", std::string(1, char('A' ^ 'k'))},  // a fill byte ends the data
  };
  // Each decoded byte is XORed with the key byte at its place. "QUI=" holds 'A' and 'B', so the
  // key "kqz" gives 0x41 ^ 0x6B = 0x2A and 0x42 ^ 0x71 = 0x33, and its third byte must not appear
  // in the result.
  for (const auto& c : cases) {
    char out[32] = "unchanged";
    int n = xDecrypt(c.text, c.key, out);
    EXPECT_EQ(int(c.plain.size()), n) << c.text;
    // When nothing was decoded, the buffer must still hold its old text.
    EXPECT_EQ(n ? c.plain : std::string("unchanged"), std::string(out)) << c.text;
  }
}

TEST_F(TextFunctionsTest, LibraryBase64DecodingTakesWholeGroupsOnly) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"YWJj", "abc"}, {"YWJjZA", "abc"},  // the incomplete group is ignored
      {"YQ==", "a"},                       // "=" leaves its bytes zero
      {"YWI=", "ab"},  {"YWJjZGVm", "abcdef"},
  };
  for (const auto& c : cases) {
    char out[32];
    // The count ends at the first zero byte, so the bytes "=" leaves are not counted: "YQ=="
    // decodes to three bytes and returns 1.
    EXPECT_EQ(int(strlen(c.plain)), xDecrypt(c.text, "", out)) << c.text;
    EXPECT_STREQ(c.plain, out) << c.text;
  }
}

TEST_F(TextFunctionsTest, Base64DecodersTakeEveryByteValueAsBefore) {
  // Every byte value in the third place of a group, through both decoders, beside the
  // alphabet of the test's own.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Starts at 1, since a zero byte would end the C string.
  for (int value = 1; value < 256; ++value) {
    const char c = char(value);
    const bool symbol = alphabet.find(c) != std::string::npos;
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    const std::string text = std::string("YW") + c + "j";

    // Standard decoding: white space skipped, "=" ends the data, anything else refused.
    char out[8] = {};
    int n = decodeBase64Buf(text.c_str(), out, sizeof(out));
    // White space leaves "YWj", three characters that give two bytes; "=" leaves "YW", which gives
    // one.
    std::vector<uint8_t> expected = symbol     ? Decode(text)
                                    : space    ? Decode("YWj")
                                    : c == '=' ? Decode("YW")
                                               : std::vector<uint8_t>{};
    EXPECT_EQ(int(expected.size()), n) << value;
    // A negative count would become a huge length, so it is raised to 0 here; the check above has
    // already reported it.
    EXPECT_EQ(Text(expected), std::string(out, size_t(std::max(n, 0)))) << value;

    // The library's own decoding: "=" leaves its bytes zero, any other character counts as "A".
    char plain[8] = "#";
    // The second group "YWJj" shows whether decoding goes on after the odd character. For '*' the
    // first group counts as "YWAj", the bytes 0x61 0x60 0x23, and the result is "a`#abc". For "="
    // the zero bytes end the text after "a".
    n = xDecrypt((text + "YWJj").c_str(), "", plain);
    std::string whole = c == '=' ? "a" : Text(Decode(symbol ? text : "YWAj")) + "abc";
    EXPECT_EQ(whole, std::string(plain, size_t(n))) << value;
  }
  char out[8];
  EXPECT_EQ(0, decodeBase64Buf("YWJjZ", out, sizeof(out))) << "a dangling character";
  EXPECT_EQ(2, decodeBase64Buf("YWI=YWJj", out, sizeof(out))) << "the data ends at the fill";
  EXPECT_EQ(3, decodeBase64Buf(" \tYW\r\nJj \n", out, sizeof(out)));
  // Data that does not fit is refused as a whole, not cut to the buffer's size.
  EXPECT_EQ(0, decodeBase64Buf("YWJj", out, 2)) << "one byte too many";
}

TEST_F(TextFunctionsTest, DecodeBase64BufIsStandardAndBounded) {
  char out[32];
  EXPECT_EQ(5, decodeBase64Buf("aGVsbG8=", out, sizeof(out)));
  // The result is data with a count, so it is read by that count and not up to a zero byte.
  EXPECT_EQ("hello", std::string(out, 5));
  EXPECT_EQ(5, decodeBase64Buf("aGVs\r\nbG8", out, sizeof(out))) << "line breaks and missing fill";
  EXPECT_EQ(0, decodeBase64Buf("aGVsbG8=", out, 4)) << "does not fit";
  EXPECT_EQ(0, decodeBase64Buf("a*b=", out, sizeof(out)));
  // Two or three characters at the end still hold one or two bytes; a single one has just six bits
  // and is refused.
  EXPECT_EQ(0, decodeBase64Buf("aGVsb", out, sizeof(out))) << "a dangling character";
  EXPECT_EQ(0, decodeBase64Buf(nullptr, out, sizeof(out)));
  // UTF-8 bytes come back as they were.
  std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  EXPECT_EQ(
      6, decodeBase64Buf(Encode(std::vector<uint8_t>(utf8.begin(), utf8.end())).c_str(), out, sizeof(out)));
  EXPECT_EQ(utf8, std::string(out, 6));
}

}  // namespace

namespace {

// The pointers are bound before the threads start. Every thread then works in buffers of its own
// with a text that names the thread and the round, so state shared inside the library would show
// as a wrong result.
TEST(CodexThreads, TextFunctionsRunOnSeveralThreadsAtOnce) {
  auto desEncrypt = Codex64().Bind<CODEX_DESEncrypt>("DESEncrypt");
  auto desDecrypt = Codex64().Bind<CODEX_DESDecrypt>("DESDecrypt");
  auto getMD5 = Codex64().Bind<CODEX_GetMD5>("GetMD5");
  auto jsonToXml = Codex64().Bind<CODEX_JsonToXml>("JsonToXml");
  auto xmlToJson = Codex64().Bind<CODEX_XmlToJson>("XmlToJson");
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // The thread's number is captured by value, because the loop goes on changing `t` while the
  // threads run.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        std::string text = "thread " + std::to_string(t) + " text " + std::to_string(i);
        char cipher[128], plain[128], digest[33], xml[512], json[512];
        desEncrypt(text.c_str(), "20240101", cipher);
        desDecrypt(cipher, "20240101", plain);
        // XmlToJson ends its text with a line feed, so the input needs one to compare equal.
        std::string object = "{\"t\":\"" + text + "\"}\n";
        jsonToXml(object.c_str(), xml);
        xmlToJson(xml, json);
        if (text != plain || getMD5(text.c_str(), digest) != 32 || object != json) ++mismatches;
      }
    });
  // All threads must be joined before the count is read and before the locals they refer to go
  // away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, mismatches.load());
}

}  // namespace
