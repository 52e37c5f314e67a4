// The item's text as HTML fragments: runs of equal formats, the style of a run, escaping and the
// continuation position.
#include "RichItemTestSupport.h"

#include <algorithm>

using namespace richtest;

namespace {

// Turns the text of a rich edit item into HTML and compares the fragments: one font element per
// run of equal format, with wrappers for effects and escaped text. Tests set the text, format
// control positions and then ask for HTML from a position, which the call moves on for the next
// page.
class RichHtml : public RichItem {
 protected:
  // Applies face, size (points), colour and effects to control positions [a, b).
  void Style(long a, long b, const char* face, int points, COLORREF color, DWORD effects) {
    // Heights are in twips, 20 to a point, so 12 points become 240. The mask names all four
    // effects, so those missing from effects are switched off.
    CHARFORMAT2 cf =
        Format(CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT,
               effects, points * 20);
    strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
    cf.crTextColor = color;
    ApplyControl(a, b, cf);
  }
  std::string Html(int& pos) { return item->GetHTML(pos).GetString(); }
};

TEST_F(RichHtml, OneRunGivesOneFragmentWithItsStyleAndWrappers) {
  item->CWnd::SetWindowText("a b");
  // 0 to -1 selects the whole text.
  Style(0, -1, "Arial", 12, RGB(255, 0, 0), CFE_BOLD);
  int pos = 0;
  EXPECT_EQ(
      Html(pos),
      "<font style='text-align:left;font-family:Arial;font-size:12pt;color:#ff0000;'><b>a&nbsp;b</b></font>");
  EXPECT_EQ(pos, 3);
}

TEST_F(RichHtml, AChangedFormatStartsAnotherFragment) {
  item->CWnd::SetWindowText("ab中");
  Style(0, -1, "Arial", 10, RGB(0, 0, 0), 0);
  // 中 is one control position, 2 to 3, but two bytes, which is why pos ends at 4 and not 3.
  Style(2, 3, "Arial", 10, RGB(1, 2, 0xab), CFE_BOLD | CFE_UNDERLINE | CFE_ITALIC | CFE_STRIKEOUT);
  int pos = 0;
  EXPECT_EQ(Html(pos),
            "<font style='text-align:left;font-family:Arial;font-size:10pt;color:#000000;'>ab</font>"
            "<font style='text-align:left;font-family:Arial;font-size:10pt;color:#0102ab;'>"
            "<s><i><u><b>中</b></u></i></s></font>");
  EXPECT_EQ(pos, 4);  // bytes of the text
}

TEST_F(RichHtml, BreaksAlignmentAndAnEmptyItem) {
  int pos = 0;
  EXPECT_EQ(Html(pos), "");
  item->CWnd::SetWindowText("x\r\ny");
  Style(0, -1, "Arial", 9, RGB(0, 0, 0), 0);
  item->SetParaAlign(PFA_CENTER, TRUE);
  // The previous call moved pos on, so it has to be reset to read from the start again.
  pos = 0;
  const std::string html = Html(pos);
  EXPECT_NE(html.find("text-align:center;"), std::string::npos) << html;
  EXPECT_NE(html.find("x<br>y"), std::string::npos) << html;
  item->SetParaAlign(PFA_RIGHT, TRUE);
  pos = 0;
  EXPECT_NE(Html(pos).find("text-align:right;"), std::string::npos);
}

TEST_F(RichHtml, TextAndFaceCannotOpenMarkupOrLeaveTheAttribute) {
  item->CWnd::SetWindowText("<img src=x onerror=\"a\">&'");
  // The semicolon is dropped and the quote and angle brackets are escaped, so color:red stays part
  // of the font name.
  Style(0, -1, "x'><script>;color:red", 10, RGB(0, 0, 0), 0);
  int pos = 0;
  const std::string html = Html(pos);
  EXPECT_EQ(html.find("<img"), std::string::npos) << html;
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_NE(html.find("&lt;img&nbsp;src=x&nbsp;onerror=&quot;a&quot;&gt;&amp;&#39;"), std::string::npos)
      << html;
  // Exactly one quote pair delimits the style, and the face adds no property of its own.
  EXPECT_NE(html.find("font-family:x&#39;&gt;&lt;script&gt;color:red;font-size:10pt;"), std::string::npos)
      << html;
  EXPECT_EQ(std::count(html.begin(), html.end(), '\''), 2);
}

TEST_F(RichHtml, AFirstPageStopsAtTheWindowAndTheNextGoesOn) {
  delete item;
  // A window 40 high has no room for ten lines, which forces a second page.
  item = MakeItem(ES_MULTILINE, 9202, 300, 40);
  item->CWnd::SetWindowText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9");
  Style(0, -1, "Arial", 9, RGB(0, 0, 0), 0);
  int pos = 0;
  const std::string first = Html(pos);
  ASSERT_GT(pos, 0);
  // Ten lines of two characters and nine breaks make 29 positions, so a smaller pos means the text
  // was cut.
  ASSERT_LT(pos, 29);
  EXPECT_EQ(pos % 3, 0) << "a line start";  // "lN" plus a break
  EXPECT_NE(first.find("l0"), std::string::npos);
  EXPECT_EQ(first.find("l9"), std::string::npos);
  const int kept = pos;
  const std::string rest = Html(pos);
  // The second call returns the rest up to l9 yet leaves pos alone, so an unmoved pos does not
  // mean an empty result.
  EXPECT_EQ(pos, kept);
  EXPECT_EQ(rest.find("l0"), std::string::npos);
  EXPECT_NE(rest.find("l9"), std::string::npos);
}

}  // namespace
