// Page-number items: numbers by key and format, the print date with its tokens, numbering one
// printed page, and formats from templates that are not fit for the numbers they get.
#include "CanvasFixture.h"

#include <lemcalcu/PrintfFormat.h>

#include <string>

using canvastest::CanvasTest;

namespace {

// Fixes the clock at 2026-03-07 14:05:09 and opens a canvas of five pages, so that page and date
// texts can be compared exactly. PageItem stores the format in m_strTextDefault and adds the
// record, on page 2 unless told otherwise. ShowPageInfo or a change of paper then writes the text,
// and Shown reads it from the window while also requiring m_strText to match. The last test needs
// no canvas and asks folio::IsSafeFormat directly about formats.
class PagesTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 7;
    st.wHour = 14;
    st.wMinute = 5;
    st.wSecond = 9;
    base::TestClock::SetLocalTime(st);
    Open();
    canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 5, RGB(255, 255, 255), RGB(138, 138, 138));
  }
  CReportItem* PageItem(const char* name, const char* format, int page = 2) {
    CReportItem* item = Item(name, itPageNumber, CRect(10, 10, 300, 40), page);
    item->m_strTextDefault = format;
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  static std::string Shown(const CReportItem* item) {
    CString text;
    item->m_pWnd->GetWindowText(text);
    EXPECT_EQ(text, item->m_strText);
    return text.GetString();
  }
};

// Each item: a name, its format and the text it shows on page 2 of 5.
struct PageCase {
  const char* name;
  const char* format;
  const char* shown;
};

TEST_F(PagesTest, PageNumbersFollowTheNameAndTheFormat) {
  // The key fixes the order of the numbers: PageCount/PageIndex passes 5, then 2. A format asking
  // for more numbers than the key supplies is dropped for the default, while one asking for fewer
  // is kept and leaves the second number unused.
  const std::vector<PageCase> cases = {
      {"PageIndex/PageCount", "第%d页 共%d页", "第2页 共5页"},
      {"pageindex/PAGECOUNT", "%d/%d", "2/5"},
      {"PageCount/PageIndex", "%d of %d", "5 of 2"},
      {"PageIndex", "- %d -", "- 2 -"},
      {"PAGECOUNT", "共%d页", "共5页"},
      {"PageIndex", "%03d%%", "002%"},
      {"Page", "%d", ""},         // any other name shows nothing
      {"PrintDateTime", "", ""},  // the print date only while printing
      // Formats unfit for their numbers fall back to the key's default.
      {"PageIndex/PageCount", "%s页", "第2页 共5页"},
      {"PageIndex/PageCount", "%d%n", "第2页 共5页"},
      {"PageIndex/PageCount", "%d %d %d", "第2页 共5页"},
      {"PageCount/PageIndex", "%*d", "5/2"},
      {"PageIndex", "%d %d", "2"},
      {"PageIndex", "%f", "2"},
      {"PageIndex", "%ld", "2"},
      {"PageCount", "%999999999d", "5"},
      {"PageCount", "%.999d", "5"},
      {"PageCount", "%", "5"},
      {"PageIndex/PageCount", "共%d页", "共2页"},  // fewer conversions than numbers: kept
  };
  std::vector<CReportItem*> items;
  // All items share one page and one ShowPageInfo call, so an unfit format must not spoil the
  // items after it.
  for (const PageCase& c : cases) items.push_back(PageItem(c.name, c.format));
  canvas->ShowPageInfo(0);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(cases[i].shown, Shown(items[i])) << cases[i].name << " " << cases[i].format;
}

TEST_F(PagesTest, ThePrintDateShowsOnlyWhilePrinting) {
  struct Case {
    const char* format;
    const char* shown;
  } cases[] = {
      {"", "2026-03-07 14:05:09"},
      {"YYYY年MM月DD日 HH:MI:SS", "2026年03月07日 14:05:09"},
      {"yy-mon-dd hh.mi.ss", "26-03-07 14.05.09"},
      {"YYYY/mm/DD", "2026/05/07"},  // "mm" is the minute
      {"%s%n", "%s%n"},              // formats are never handed to printf
  };
  std::vector<CReportItem*> items;
  for (const Case& c : cases) items.push_back(PageItem("printdatetime", c.format));
  CReportItem* number = PageItem("PageIndex", "%d");
  // With 0 the dates stay empty and only the page number appears; with 1 the dates are filled from
  // the fixed clock.
  canvas->ShowPageInfo(0);
  for (CReportItem* item : items) EXPECT_EQ("", Shown(item));
  EXPECT_EQ("2", Shown(number));

  canvas->ShowPageInfo(1);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(cases[i].shown, Shown(items[i])) << cases[i].format;
  CString kept;
  number->m_pWnd->GetWindowText(kept);
  EXPECT_EQ(CString("2"), kept);  // other items keep their window text

  canvas->ShowPageInfo(2);
  for (CReportItem* item : items) EXPECT_EQ("", Shown(item));
  canvas->ShowPageInfo(7);
  EXPECT_EQ("", Shown(number));
}

TEST_F(PagesTest, NumberingOnePrintedPageTouchesOnlyThatPage) {
  CReportItem* onTwo = PageItem("PageIndex/PageCount", "%d-%d", 2);
  CReportItem* onThree = PageItem("PageIndex/PageCount", "%d-%d", 3);
  CReportItem* date = PageItem("PrintDateTime", "YYYY", 2);
  canvas->ShowPageInfo(0);
  // Fills the date first, so that its empty text after the next numbering shows it was cleared and
  // not merely never written.
  canvas->ShowPageInfo(1);
  ASSERT_EQ("2026", Shown(date));
  canvas->ShowPageInfo(2, 1, 9);
  EXPECT_EQ("1-9", Shown(onTwo));
  CString three;
  // Read without Shown, so only the window text of page 3 is claimed here, not the record's.
  onThree->m_pWnd->GetWindowText(three);
  EXPECT_EQ(CString("3-5"), three);
  EXPECT_EQ("", Shown(date));  // any other key is empty on a numbered page
  // With 0 the extra numbers 1 and 9 are ignored and the canvas's own page and count return.
  canvas->ShowPageInfo(0, 1, 9);
  EXPECT_EQ("2-5", Shown(onTwo));
}

TEST_F(PagesTest, APaperChangeRenumbers) {
  CReportItem* item = PageItem("PageIndex/PageCount", "%d/%d", 2);
  // No ShowPageInfo call follows: ModifyPaper must itself rewrite the text when the count goes
  // from 5 to 3.
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 3, RGB(255, 255, 255), RGB(138, 138, 138));
  EXPECT_EQ("2/3", Shown(item));
}

TEST(PrintfFormatCheck, AcceptsOnlyTheConversionsItIsToldOf) {
  using folio::FormatArg;
  struct Case {
    const char* format;
    FormatArg arg;
    // The number of conversions must lie from min to max. %% does not count as one, a lone % is
    // refused, and width and precision may have two digits at most: %99.99f passes, %100f and
    // %.100f do not.
    int min, max;
    bool safe;
  } cases[] = {
      {"%.2f", FormatArg::Double, 1, 1, true},
      {"%.f", FormatArg::Double, 1, 1, true},
      {"结果 %-8.3lf 毫升 100%%", FormatArg::Double, 1, 1, true},
      {"%e", FormatArg::Double, 1, 1, true},
      {"%.2f %.2f", FormatArg::Double, 1, 1, false},
      {"no conversion", FormatArg::Double, 1, 1, false},
      {"%d", FormatArg::Double, 1, 1, false},
      {"%s", FormatArg::Double, 1, 1, false},
      {"%n", FormatArg::Double, 1, 1, false},
      {"%Lf", FormatArg::Double, 1, 1, false},
      {"%*.*f", FormatArg::Double, 1, 1, false},
      {"%100f", FormatArg::Double, 1, 1, false},
      {"%.100f", FormatArg::Double, 1, 1, false},
      {"%99.99f", FormatArg::Double, 1, 1, true},
      {"%f%", FormatArg::Double, 1, 1, false},
      {"%d", FormatArg::Int, 0, 2, true},
      {"第%d页 共%d页", FormatArg::Int, 0, 2, true},
      {"%x", FormatArg::Int, 0, 1, true},
      {"%hd", FormatArg::Int, 0, 1, false},
      {"%c", FormatArg::Int, 0, 1, false},
      {"%d%d%d", FormatArg::Int, 0, 2, false},
      {"", FormatArg::Int, 0, 1, true},
  };
  // The result is compared with FALSE to get a bool that can be matched with safe.
  for (const Case& c : cases)
    EXPECT_EQ(c.safe, folio::IsSafeFormat(c.format, c.arg, c.min, c.max) != FALSE) << c.format;
}

}  // namespace
