// Colours and rectangles in settings and layout texts.
#include <gdi/ColorText.h>

#include <gtest/gtest.h>

// Numbers are read in order after the opening bracket, and reading stops at the first that fails:
// "(1,x,3,4)" keeps 1 and never reaches 3 and 4. Without the bracket nothing is read.
TEST(ColorText, ParseRectReadsWhatItCanAndLeavesTheRestZero) {
  const struct {
    const char* text;
    CRect rc;
  } cases[] = {
      {"(0,0,766,1112)", CRect(0, 0, 766, 1112)},
      {"(-5,10,20,-30)", CRect(-5, 10, 20, -30)},
      {"(1,2", CRect(1, 2, 0, 0)},
      {"", CRect(0, 0, 0, 0)},
      {"garbage", CRect(0, 0, 0, 0)},
      {"(1,x,3,4)", CRect(1, 0, 0, 0)},
      {"1,2,3,4", CRect(0, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, ParseRect(c.text)) << c.text;
}

// The hex reader takes the first six characters as three pairs, and each pair yields the digits
// before its first bad character: "(12,34" splits into "(1", "2," and "34", giving 0, 2 and 0x34.
// Fewer than six characters give black.
TEST(ColorText, HexAndRgbColoursGiveTheSameColorref) {
  const struct {
    const char* text;
    COLORREF hex;    // ParseHexColor
    // Differs from the hex column by accepting a leading "#" and bracketed decimals, and by giving
    // black for text with extra characters after the six digits. Decimals keep their low byte, so
    // 300 becomes 44 and -1 becomes 255.
    COLORREF color;  // ParseColor
  } cases[] = {
      {"FF0000", RGB(255, 0, 0), RGB(255, 0, 0)},
      {"#FF0000", RGB(0, 0xF0, 0), RGB(255, 0, 0)},  // the hex reader does not skip "#"
      {"00ff80", RGB(0, 255, 128), RGB(0, 255, 128)},
      {"#00FF80EXTRA", RGB(0, 0xF, 0xF8), RGB(0, 0, 0)},
      {"00FF80EXTRA", RGB(0, 255, 128), RGB(0, 0, 0)},
      {"(255,0,0)", RGB(0, 0x55, 0), RGB(255, 0, 0)},
      {"(300,-1,7)", RGB(0, 0, 0), RGB(300 & 255, 255, 7)},
      {"(12,34", RGB(0, 2, 0x34), RGB(0, 2, 0x34)},  // six characters: read as hexadecimal
      {"(12,34)", RGB(0, 2, 0x34), RGB(12, 34, 0)},
      {"FF00", RGB(0, 0, 0), RGB(0, 0, 0)},
      {"", RGB(0, 0, 0), RGB(0, 0, 0)},
      {"ZZ11GG", RGB(0, 0x11, 0), RGB(0, 0x11, 0)},
      // as the viewer's settings write them
      {"0000FF", RGB(0, 0, 255), RGB(0, 0, 255)},
      {"ff0000xyz", RGB(255, 0, 0), RGB(0, 0, 0)},
      {"ff800", RGB(0, 0, 0), RGB(0, 0, 0)},
      {"zz0000", RGB(0, 0, 0), RGB(0, 0, 0)},
      {"#00FF00", RGB(0, 0xF, 0xF0), RGB(0, 255, 0)},
      {"(300,0,0)", RGB(0, 0, 0), RGB(0x2C, 0, 0)},
      {"red", RGB(0, 0, 0), RGB(0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.hex, ParseHexColor(c.text)) << c.text;
    EXPECT_EQ(c.color, ParseColor(c.text)) << c.text;
  }
}
