// The text form of character formats, GBK character counts, list parsing and the measurement
// check of link texts: no window needed.
#include <richtext/MyRichEditCtrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Checks how a 60-byte CHARFORMAT is written as signed decimal numbers, one per byte and closed by
// a bar, and read back, including malformed input. Further tests cover character counts of
// double-byte text, the parsing of a convert list and the range check of a measurement text. One
// helper builds number texts and the other fills a structure with a known byte, so that bytes
// which were skipped or wrongly written become visible.
std::string Numbers(const std::string& first, int zeros) {
  std::string s = first;
  for (int i = 0; i < zeros; ++i) s += "0|";
  return s;
}

CHARFORMAT Filled(unsigned char value) {
  CHARFORMAT cf;
  memset(&cf, value, sizeof cf);
  return cf;
}

}  // namespace

TEST(CharFormatText, SizeFieldAloneGivesSixtyThenFiftyNineZeros) {
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = 60;
  // Old content in the output string, to show that CfToStr replaces it and does not append.
  CString text = "left over";
  ASSERT_TRUE(CMyRichEditCtrl::CfToStr(cf, text));
  EXPECT_EQ(std::string(text.GetString()), Numbers("60|", 59));

  // Starts from a foreign pattern, so the comparison succeeds only if StrToCf writes all 60 bytes.
  CHARFORMAT back = Filled(0x55);
  ASSERT_TRUE(CMyRichEditCtrl::StrToCf(text, back));
  EXPECT_EQ(memcmp(&back, &cf, sizeof cf), 0);
}

TEST(CharFormatText, EveryByteRoundTripsAsSignedDecimal) {
  CHARFORMAT cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = 60;
  cf.dwMask = CFM_SIZE | CFM_FACE | CFM_BOLD | CFM_COLOR;
  cf.dwEffects = CFE_BOLD;
  cf.yHeight = 210;
  cf.yOffset = -20;
  cf.crTextColor = RGB(255, 0, 128);
  cf.bCharSet = 134;
  cf.bPitchAndFamily = 2;
  strcpy(cf.szFaceName, "\xCB\xCE\xCC\xE5");  // 宋体 in GBK
  CString text;
  ASSERT_TRUE(CMyRichEditCtrl::CfToStr(cf, text));
  const std::string s = text.GetString();
  // Face name starts at byte 26: its first byte 0xCB is written as -53.
  int bars = 0;
  // Moves pos just past one bar per step. The fields before the face name take 24 bytes plus two
  // single bytes, so after 26 bars pos stands on its first number: 0xCB is 203, and 203 - 256 =
  // -53.
  size_t pos = 0;
  while (bars < 26) pos = s.find('|', pos) + 1, ++bars;
  EXPECT_EQ(s.substr(pos, 4), "-53|");
  EXPECT_EQ(s.find(' '), std::string::npos);
  EXPECT_EQ(std::count(s.begin(), s.end(), '|'), 60);

  CHARFORMAT back;
  memset(&back, 0, sizeof back);
  ASSERT_TRUE(CMyRichEditCtrl::StrToCf(text, back));
  // Compares padding too: the face name ends at byte 58 and two more fill the 60. This is why cf
  // was zeroed before its fields were set.
  EXPECT_EQ(memcmp(&back, &cf, sizeof cf), 0);
  EXPECT_EQ(back.yOffset, -20);
  EXPECT_STREQ(back.szFaceName, "\xCB\xCE\xCC\xE5");
}

TEST(CharFormatText, PaddingBytesAreWrittenAsZero) {
  CHARFORMAT cf = Filled(0x5A);  // whatever the caller's padding held must not reach the file
  cf.cbSize = sizeof cf;
  cf.dwMask = 0x4000000F;
  cf.dwEffects = 0;
  cf.yHeight = 210;
  cf.yOffset = -20;
  cf.crTextColor = RGB(255, 0, 0);
  cf.bCharSet = 134;
  cf.bPitchAndFamily = 2;
  memset(cf.szFaceName, 0, sizeof cf.szFaceName);
  CString text;
  ASSERT_TRUE(CMyRichEditCtrl::CfToStr(cf, text));
  // Fields appear low byte first and signed. The mask 0x4000000F gives 15|0|0|64, height 210 gives
  // -46, offset -20 gives -20|-1|-1|-1, and character set 134 gives -122.
  EXPECT_EQ(0, text.Find("60|0|0|0|15|0|0|64|0|0|0|0|-46|0|0|0|-20|-1|-1|-1|-1|0|0|0|-122|2|"));
  // The last face byte and the two padding bytes. The padding held 0x5A, so copying it would show
  // 90 here.
  EXPECT_EQ(std::string(text.Right(6).GetString()), "0|0|0|");
}

TEST(CharFormatText, MalformedTextsLeaveTheFormatUntouched) {
  const std::string sixty = Numbers("1|", 59);
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"59 numbers", Numbers("1|", 58), false},
      {"leading bar", "|" + sixty, false},
      {"last bar missing", sixty.substr(0, sixty.size() - 1), false},
      {"empty", "", false},
      {"empty number inside", Numbers("1|", 29) + "|" + Numbers("", 30), false},
      {"61 numbers", sixty + "99|", true},
      {"text after the 60th bar", sixty + "junk", true},
  };
  for (const Case& c : cases) {
    // The pattern reveals partial writes: a text that goes wrong halfway must leave the structure
    // as it was, so parsing has to succeed before anything is stored.
    CHARFORMAT cf = Filled(0x77);
    EXPECT_EQ(CMyRichEditCtrl::StrToCf(CString(c.text), cf), c.ok ? TRUE : FALSE) << c.name;
    if (c.ok) {
      // Numbers after the 60th bar are ignored, so the extra 99 changes nothing.
      EXPECT_EQ(cf.cbSize, 1u) << c.name;
      EXPECT_EQ(reinterpret_cast<unsigned char*>(&cf)[59], 0) << c.name;
    } else {
      const CHARFORMAT untouched = Filled(0x77);
      EXPECT_EQ(memcmp(&cf, &untouched, sizeof cf), 0) << c.name;
    }
  }
}

TEST(CharFormatText, NumbersOutsideAByteKeepTheirLowByte) {
  CHARFORMAT cf;
  ASSERT_TRUE(CMyRichEditCtrl::StrToCf(CString(Numbers("-1|", 59).c_str()), cf));
  EXPECT_EQ(cf.cbSize, 0xFFu);
  ASSERT_TRUE(CMyRichEditCtrl::StrToCf(CString(Numbers("300|", 59).c_str()), cf));
  // 300 is 0x12C, and its low byte 0x2C is 44.
  EXPECT_EQ(cf.cbSize, 300u & 0xFF);
}

TEST(GbkText, StringWLenCountsDoubleByteCharactersOnce) {
  EXPECT_EQ(CMyRichEditCtrl::GetStringWLen(""), 0);
  EXPECT_EQ(CMyRichEditCtrl::GetStringWLen("abc"), 3);
  EXPECT_EQ(CMyRichEditCtrl::GetStringWLen("中文"), 2);
  // The line break counts as a character of its own: a, 中, break, b.
  EXPECT_EQ(CMyRichEditCtrl::GetStringWLen("a中\nb"), 4);
  // A lead byte cut off at the end still starts a character.
  EXPECT_EQ(CMyRichEditCtrl::GetStringWLen(CString("a\xD6", 2)), 2);
}

TEST(ConvertList, EntriesNeedAColonAndAReplacementUnlessPatterns) {
  CArray<CMyRichEditCtrl::SConvertItem, CMyRichEditCtrl::SConvertItem&> arr;
  CMyRichEditCtrl::ParseConvertList("5:0.9;:bad;noColon;empty:;/x/g:;/z/:;8:0.8;a:b:c", arr);
  // Eight entries, five kept. ":bad" has nothing to find, "noColon" has no colon, and "empty:" has
  // no replacement. The two slash patterns may have an empty one, and "a:b:c" splits at its first
  // colon.
  ASSERT_EQ(arr.GetSize(), 5);
  EXPECT_STREQ(arr[0].strFind.GetString(), "5");
  EXPECT_STREQ(arr[0].strReplace.GetString(), "0.9");
  EXPECT_STREQ(arr[1].strFind.GetString(), "/x/g");
  EXPECT_STREQ(arr[2].strFind.GetString(), "/z/");
  EXPECT_STREQ(arr[3].strFind.GetString(), "8");
  EXPECT_STREQ(arr[4].strReplace.GetString(), "b:c");
}

TEST(LinkMeasurement, CheckRangeReadsNameValueRangeAndUnit) {
  struct Case {
    const char* text;
    // -1 is below the range, 1 above it, and -99 means the value is blank. 0 covers values on a
    // bound as well as texts without a range, so it does not prove that a check took place.
    int result;
    const char* name;
    const char* min;
    const char* max;
    const char* unit;
  } cases[] = {
      {"LVOT:22(21.0~23.0)mm", 0, "LVOT", "21.0", "23.0", "mm"},
      {"LVOT:20(21.0~23.0)mm", -1, "LVOT", "21.0", "23.0", "mm"},
      {"LVOT:24(21.0~23.0)mm", 1, "LVOT", "21.0", "23.0", "mm"},
      {"LVOT:21.0(21.0~23.0)mm", 0, "LVOT", "21.0", "23.0", "mm"},
      {"LVOT: (21.0~23.0)mm", -99, "LVOT", "21.0", "23.0", "mm"},
      {"宽度：5（6）cm", -1, "宽度", "6", "", "cm"},
      {"plain text", 0, "", "", "", ""},
      {"name:5 without range", 0, "name", "", "", ""},
  };
  for (const Case& c : cases) {
    // A new object per case, so the expected empty fields cannot be leftovers of the previous
    // text.
    LinkStruck link;
    EXPECT_EQ(link.CheckRange(c.text), c.result) << c.text;
    EXPECT_STREQ(link.m_strName.GetString(), c.name) << c.text;
    EXPECT_STREQ(link.m_strMin.GetString(), c.min) << c.text;
    EXPECT_STREQ(link.m_strMax.GetString(), c.max) << c.text;
    EXPECT_STREQ(link.m_strUnit.GetString(), c.unit) << c.text;
  }
}
