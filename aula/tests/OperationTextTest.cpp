// The text form of operation buffers and the control's own Base64 decoder with its quirks.
#include <aula/OperationText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const BYTE* p, int n) { return std::string(reinterpret_cast<const char*>(p), (size_t)n); }

TEST(Base64DecodeRaw, QuirksTable) {
  struct Case {
    const char* text;
    int result;
    int length;         // reported
    std::string bytes;  // the first `length` bytes of the buffer
  };
  const Case cases[] = {
      {"", 1, 0, ""},
      {"QQ", 1, 1, std::string(1, '\0')},  // 3 characters or fewer: nothing decoded
      {"QUJD", 1, 3, "ABC"},
      {"QUI=", 1, 3, std::string("AB\0", 3)},  // "=" is not subtracted from the length
      {"QQ==", 1, 3, std::string("A\0\0", 3)},
      {"QUJDRA==", 1, 6, std::string("ABCD\0\0", 6)},
      {"QUJDRA", 1, 4, std::string("ABC\0", 4)},  // a trailing part of a group is ignored
      {"QUJDR", 1, 3, "ABC"},
      // "=" counts 64 where it has no byte of its own: in the second place it sets bit 2 of the
      // first byte and leaves the second byte only the third character's upper bits.
      {"Q=JD", 1, 3, std::string("\x44\x02\x43", 3)},
      // In the third place it leaves the second byte 0, and the third byte takes nothing of it.
      {"QU=D", 1, 3, std::string("\x41\x00\x03", 3)},
      // Characters outside the alphabet count as 0.
      {"QU*D", 1, 3, std::string("\x41\x40\x03", 3)},
      // Four length digits decode as one more group.
      {"QUJD0008", 1, 6, std::string("ABC\xd3\x4d\x3c", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<BYTE> out(32, 0xEE);
    int length = (int)out.size();
    EXPECT_EQ(Base64DecodeRaw(out.data(), length, c.text), c.result);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(Bytes(out.data(), length), c.bytes);
    EXPECT_EQ(out[length], 0xEE) << "nothing written past the reported length";
  }
}

TEST(Base64DecodeRaw, NullBufferAndTooLittleRoom) {
  int length = 99;
  EXPECT_EQ(Base64DecodeRaw(nullptr, length, "QUJD"), 0);
  EXPECT_EQ(length, 99);
  BYTE out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  length = 5;
  EXPECT_EQ(Base64DecodeRaw(out, length, "QUJDRA=="), 0);
  EXPECT_EQ(length, 6) << "the room it needs";
  EXPECT_EQ(out[0], 7) << "nothing written";
}

TEST(OperationText, EightBytesEndWith0008) {
  const char buffer[8] = {'\xE8', 3, 0, 0, 5, 1, 0, 0};
  const CString text = OperationTextOf(buffer, 8);
  EXPECT_EQ(std::string(text.GetString()), "6AMAAAUBAAA=0008");
  EXPECT_EQ(OperationTextLength(text), 8);
}

TEST(OperationText, LengthDigitsByBufferSize) {
  struct Case {
    int length;
    int digits;
  };
  for (const Case& c : {Case{4, 4}, Case{9999, 4}, Case{10000, 5}, Case{10240, 5}}) {
    SCOPED_TRACE(c.length);
    std::vector<char> buffer((size_t)c.length, 'x');
    const CString text = OperationTextOf(buffer.data(), c.length);
    EXPECT_EQ(text.GetLength(), (c.length + 2) / 3 * 4 + c.digits);
    EXPECT_EQ(OperationTextLength(text), c.length);
  }
  EXPECT_EQ(LongestOperationText(), OperationTextOf(std::vector<char>(10240).data(), 10240).GetLength());
}

TEST(OperationText, LengthOfShortAndOddTexts) {
  EXPECT_EQ(OperationTextLength("008"), -1);
  EXPECT_EQ(OperationTextLength("0008"), 8);
  EXPECT_EQ(OperationTextLength("QUJD12ab"), 12);  // read as atoi reads
  EXPECT_EQ(OperationTextLength("QUJDxyz0"), 0);
}

}  // namespace
