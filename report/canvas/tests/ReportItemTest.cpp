// The item record, the name check, picture embedding and the Base64 forms.
#include <gtest/gtest.h>
#include <report/ReportCtrl.h>
#include <report/TextConversions.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <testing/TempFolder.h>

namespace {

// The record is usable before any window exists: m_pWnd starts null and the position is an empty
// rectangle, so whoever creates an item has to give it both.
TEST(ReportItem, DefaultsAreThoseOfANewEditBox) {
  CReportItem item;
  EXPECT_EQ(itEdit, item.m_nType);
  EXPECT_EQ(0xFFFFFFu, item.m_crBorder);
  // RGB packs red into the low byte, so this blue is 0xFF0000 and not 0x0000FF.
  EXPECT_EQ(RGB(0, 0, 255), item.m_crTextSel);
  EXPECT_EQ(-1, item.m_nMaxLength);
  EXPECT_EQ(1, item.m_bMultiLine);
  EXPECT_EQ(-1, item.m_nDefaultFontID);
  EXPECT_EQ(1, item.m_wAlign);
  EXPECT_EQ(-1, item.m_nLineSpacingRule);
  EXPECT_EQ(12, item.m_nShapeType);
  EXPECT_EQ(1, item.m_nFillStyle);
  EXPECT_EQ(1, item.m_nTabIndex);
  EXPECT_EQ(1, item.m_bTabStop);
  EXPECT_EQ(1, item.m_nPageIndex);
  EXPECT_EQ(-1, item.m_nGroupIndex);
  EXPECT_EQ(-1, item.m_nBlock);
  EXPECT_EQ(1u, item.m_nCtrlID);
  EXPECT_EQ(nullptr, item.m_pWnd);
  EXPECT_EQ(CRect(0, 0, 0, 0), item.m_rcPos);
  EXPECT_EQ(CString("宋体"), item.m_Font.strFaceName);
  EXPECT_EQ(14, item.m_Font.nHeight);
  EXPECT_EQ(400, item.m_Font.nWeight);
}

TEST(ReportItem, CopyRefersToTheSameWindowAndLeavesItAlone) {
  // Only the address of this object matters here. It is declared before the records that point to
  // it, so it outlives them.
  CWnd wnd;
  CReportItem item;
  item.m_strName = "a";
  item.m_pWnd = &wnd;
  item.m_nCtrlID = 9205;
  {
    // The inner block ends the copy's life while the original is still in use. A record that
    // deleted its window on destruction would delete a stack object here.
    CReportItem copy(item);
    EXPECT_EQ(&wnd, copy.GetSafeHwnd());
    EXPECT_EQ(9205u, copy.GetCtrlID());
    // The copy has its own text: the original must still read "a" when it is assigned below.
    copy.m_strName = "b";
  }
  CReportItem assigned;
  assigned = item;
  EXPECT_EQ(CString("a"), assigned.m_strName);
  EXPECT_EQ(&wnd, assigned.m_pWnd);
}

TEST(ReportItem, UpdatedataWithoutWindowChangesNothing) {
  CReportItem item;
  item.m_strText = "kept";
  // With m_pWnd null there is no window to exchange text with, and the stored text must survive
  // instead of being emptied.
  item.Updatedata(1);
  EXPECT_EQ(CString("kept"), item.m_strText);
}

struct NameCase {
  const char* name;
  const char* named;  // the character the message names, or nullptr when valid
};

// The search goes by the list of forbidden characters and not by position in the name: in "a:b/c"
// the colon comes first, yet the message names the slash. Of the angle brackets, "<" is refused
// while ">" passes.
TEST(CheckItemName, NamesTheFirstForbiddenCharacterOfTheList) {
  const NameCase cases[] = {
      {"Exam>Size", nullptr}, {"体重", nullptr}, {"a:b/c", "/"}, {"a\\b", "\\"}, {"x(1)", "("}, {"x）", "）"},
      {"甲。乙", "。"},       {"a,b", ","},      {"a!", "!"},    {"[a]", "["},   {"{a", "{"},   {"a?", "?"},
      {"a<b", "<"},           {"a:b", ":"},      {"a]", "]"},    {"a}", "}"},
  };
  for (const NameCase& c : cases) {
    const CString result = CReportCtrl::CheckItemName(c.name);
    // An empty result means that the name is accepted.
    if (!c.named) {
      EXPECT_TRUE(result.IsEmpty()) << c.name;
      continue;
    }
    CString expected;
    expected.Format("项目名称【%s】不能包含字符【%s】", c.name, c.named);
    EXPECT_EQ(expected, result) << c.name;
  }
}

TEST(CheckItemName, TrailBytesOfDoubleByteCharactersNeverMatch) {
  // 0xD5 0x5C is one GBK character whose trail byte looks like a backslash.
  EXPECT_TRUE(CReportCtrl::CheckItemName("\xD5\x5C").IsEmpty());
}

class EncodeImageTest : public ::testing::Test {
 protected:
  std::string Write(const char* name, size_t size) {
    std::string bytes(size, '\0');
    // The pattern repeats only after 256 bytes, so lost or shifted bytes show up. Index 1000 holds
    // 7000 mod 256 = 88.
    for (size_t i = 0; i < size; ++i) bytes[i] = (char)(unsigned char)(i * 7);
    return temp.Write(name, bytes);
  }
  suitetest::TempFolder temp{"canvas-img"};
  std::string folder = temp.path();
};

// The limit is exclusive: 204799 bytes are embedded, 204800 are not.
TEST_F(EncodeImageTest, EmbedsFilesBelowTheLimitOnly) {
  const std::string small = Write("small.png", 204799);
  const std::string exact = Write("exact.png", 204800);
  const CString text = CReportCtrl::EncodeImage(small.c_str());
  // Each started group of three bytes gives four characters: 204801 / 3 * 4 = 273068, which leaves
  // no room for a prefix or line breaks.
  EXPECT_EQ((204799 + 2) / 3 * 4, text.GetLength());
  EXPECT_TRUE(CReportCtrl::EncodeImage(exact.c_str()).IsEmpty());

  // This gives room for whole groups, 204801 bytes. The last group holds one real byte and two
  // padding characters, hence a decoded length of 204799.
  std::vector<BYTE> back(text.GetLength() * 3 / 4);
  int length = 0;
  ASSERT_EQ(1, CReportCtrl::Base64ToBits(back.data(), length, text));
  ASSERT_EQ(204799, length);
  for (int i : {0, 1, 1000, 204798}) EXPECT_EQ((BYTE)(i * 7), back[i]) << i;
}

TEST_F(EncodeImageTest, NoExtensionOrNoFileGivesNothing) {
  const std::string bare = Write("bare", 10);
  EXPECT_TRUE(CReportCtrl::EncodeImage(bare.c_str()).IsEmpty());
  EXPECT_TRUE(CReportCtrl::EncodeImage(".png").IsEmpty());
  EXPECT_TRUE(CReportCtrl::EncodeImage((folder + "/missing.png").c_str()).IsEmpty());
}

TEST(Base64, EncodesTheStandardForm) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    CString text;
    CReportCtrl::BitsToBase64(text, (const BYTE*)c.bytes, (int)std::string(c.bytes).size());
    EXPECT_EQ(CString(c.text), text) << c.bytes;
  }
  CString high;
  // These 24 bits split into the values 62, 63, 62, 63, the last two symbols of the alphabet, and
  // come from bytes above 0x7F.
  const BYTE bits[] = {0xFB, 0xFF, 0xBF};
  CReportCtrl::BitsToBase64(high, bits, 3);
  EXPECT_EQ(CString("+/+/"), high);
}

TEST(Base64, DecodedLengthFollowsTheTextAndPadding) {
  BYTE out[16];
  int length = -1;
  EXPECT_EQ(1, CReportCtrl::Base64ToBits(out, length, "Zm8="));
  EXPECT_EQ(2, length);
  // The buffer was never initialised, so the third zero must have been written: decoding can touch
  // bytes beyond the reported length, and the buffer needs room for them.
  EXPECT_EQ(0, std::memcmp(out, "fo\0", 3));
  EXPECT_EQ(1, CReportCtrl::Base64ToBits(out, length, "Zm"));
  EXPECT_EQ(1, length);  // three quarters of two characters
  EXPECT_EQ(0, out[0]);  // too short to decode: the buffer stays zeroed
  // Without a buffer the call returns 0 but still sets the length, so a caller can learn the size
  // first.
  EXPECT_EQ(0, CReportCtrl::Base64ToBits(nullptr, length, "Zm9v"));
  EXPECT_EQ(3, length);
  // Characters outside the alphabet decode as zero bits instead of reading out of bounds.
  EXPECT_EQ(1, CReportCtrl::Base64ToBits(out, length, "\x80\xFF**"));
  EXPECT_EQ(0, out[0]);
}

// A trim character of 0 keeps the empty middle piece, though the trailing separator adds none.
// With a space, pieces are trimmed first and those left empty are dropped. The array is refilled
// by each call: parts[1] changes from "" to "b".
TEST(SplitString, KeepsOrDropsEmptyPiecesByTheTrimCharacter) {
  CStringArray parts;
  EXPECT_EQ(3, SplitString("a||b|", "|", parts, 0));
  EXPECT_EQ(CString(""), parts[1]);
  EXPECT_EQ(CString("b"), parts[2]);
  EXPECT_EQ(2, SplitString(" a | | b ", "|", parts, ' '));
  EXPECT_EQ(CString("a"), parts[0]);
  EXPECT_EQ(CString("b"), parts[1]);
  EXPECT_EQ(0, SplitString("", "|", parts, 0));
}

}  // namespace
