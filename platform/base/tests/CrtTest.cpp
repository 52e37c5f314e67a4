/*
 * Pins down bounded string copies and number texts: a copy that does not fit returns ERANGE and
 * empties the buffer, and negative numbers in base 16 show their two's complement bits.
 */
#include <base/Crt.h>

#include <gtest/gtest.h>

namespace {

TEST(Crt, BoundedCopiesNeverOverrun) {
  char small[4] = "xyz";
  EXPECT_EQ(strcpy_s(small, "abc"), 0);
  EXPECT_STREQ(small, "abc");
  // Four characters and the terminating zero need five bytes; small has four.
  EXPECT_EQ(strcpy_s(small, "abcd"), ERANGE);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(strcat_s(small, "ab"), 0);
  EXPECT_EQ(strcat_s(small, "cd"), ERANGE);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(strncpy_s(small, sizeof small, "abcdef", 3), 0);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(sprintf_s(small, sizeof small, "%d", 12345), -1);
  EXPECT_STREQ(small, "");
  char buf[8];
  // The count 5 includes the terminating zero.
  EXPECT_STREQ(lstrcpyn(buf, "abcdefghij", 5), "abcd");
  EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(Crt, NumberTexts) {
  char buf[70];
  EXPECT_STREQ(_itoa(-42, buf, 10), "-42");
  EXPECT_STREQ(_itoa(255, buf, 16), "ff");
  EXPECT_STREQ(_itoa(-1, buf, 16), "ffffffff");
  EXPECT_STREQ(_itoa(5, buf, 2), "101");
  EXPECT_STREQ(_i64toa(-9000000000LL, buf, 10), "-9000000000");
  EXPECT_STREQ(_i64toa(-1, buf, 16), "ffffffffffffffff");
  EXPECT_EQ(_stricmp("ABC", "abc"), 0);
  EXPECT_LT(_strnicmp("abc", "ABD", 3), 0);
}

}  // namespace
