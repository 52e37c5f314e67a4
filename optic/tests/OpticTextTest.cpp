/*
 * Checks colour parsing from hex and decimal text, where unreadable text gives black.
 */
#include "OpticText.h"

#include <gtest/gtest.h>

namespace {

// Decimal parts keep their low byte, so 300 becomes 44 and 12345 becomes 57; missing parts are 0.
TEST(OpticText, ColoursFromText) {
  struct Case {
    const char* text;
    COLORREF colour;
  } cases[] = {
      {"#FF8000", RGB(255, 128, 0)}, {"255,128,0", RGB(255, 128, 0)}, {"(255,128,0)", RGB(255, 128, 0)},
      {"12345", RGB(57, 0, 0)},      {"", 0},                         {"#00ff00", RGB(0, 255, 0)},
      {"300,2", RGB(44, 2, 0)},      {"zzzzzz", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.colour) << c.text;
  // Five digits are too few and give 0; text after the sixth is ignored.
  EXPECT_EQ(HexToColor("0000F"), 0u);
  EXPECT_EQ(HexToColor("102030xyz"), RGB(0x10, 0x20, 0x30));
}

}  // namespace
