/*
 * Checks the text helpers for rectangles, splitting and Base64, and the main window lookup by
 * process, against fixed inputs with known results.
 */
#include <store/TextHelpers.h>

#include <gtest/gtest.h>

TEST(TextHelpers, RectanglesRoundTrip) {
  // Only three numbers are given, so the missing fourth one reads as 0.
  CRect r = ParseRect("(1,2,3)");
  EXPECT_EQ(CRect(1, 2, 3, 0), r);
  EXPECT_EQ(CString("(1,-2,30,4)"), FormatRect(1, -2, 30, 4));
  EXPECT_EQ(CRect(1, -2, 30, 4), ParseRect(FormatRect(1, -2, 30, 4)));
}

TEST(TextHelpers, SplitWithAndWithoutTrim) {
  CStringArray parts;
  // With a trim character the empty piece between the two commas is dropped, which gives 3 pieces;
  // without one it counts, which gives 4.
  EXPECT_EQ(3, SplitString("a, b,,c", ",", parts, ' '));
  EXPECT_EQ(CString("a"), parts[0]);
  EXPECT_EQ(CString("b"), parts[1]);
  EXPECT_EQ(CString("c"), parts[2]);
  EXPECT_EQ(4, SplitString("a, b,,c", ",", parts, 0));
  EXPECT_EQ(CString(" b"), parts[1]);
  EXPECT_EQ(CString(""), parts[2]);
  // The empty end after the last separator is not a piece, unlike an empty one in the middle.
  EXPECT_EQ(2, SplitString("a;b;", ";", parts, 0));
  EXPECT_EQ(0, SplitString("", ";", parts, 0));
}

TEST(TextHelpers, Base64Decoding) {
  struct Case {
    const char* text;
    UINT length;
    const char* bytes;
  } cases[] = {
      {"TWFu", 3, "Man"},
      {"TWE=", 2, "Ma\0"},
      {"TQ==", 1, "M\0\0"},
  };
  for (const Case& c : cases) {
    BYTE out[8];
    // The filler shows that the decoder itself writes the zeros: three bytes are compared even
    // where the length is 1.
    memset(out, 0xAA, sizeof out);
    UINT length = 99;
    CString text = c.text;
    ASSERT_TRUE(Base64Decode(out, &length, text)) << c.text;
    EXPECT_EQ(c.length, length) << c.text;
    EXPECT_EQ(0, memcmp(out, c.bytes, 3)) << c.text;
  }
  BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  UINT length = 0;
  CString two = "TW";
  EXPECT_TRUE(Base64Decode(out, &length, two));
  EXPECT_EQ(1u, length);
  EXPECT_EQ(0, out[0]);
  EXPECT_FALSE(Base64Decode(nullptr, &length, two));
  // More padding than bytes must not wrap the length round.
  CString padding = "====";
  EXPECT_TRUE(Base64Decode(out, &length, padding));
  EXPECT_EQ(0u, length);
}

TEST(TextHelpers, NoMainWindowForAProcessWithoutWindows) {
  EXPECT_EQ(nullptr, FindProcessMainWnd(0x7ffffff0));
}
