// The plug-in panels' rules: rectangles from expressions, docking around the report with hide
// strips, the order by Type, the configuration path, the hidden list and the code decision.
#include <editor/ToolBoxLayout.h>

#include <gtest/gtest.h>

namespace {

HtmToolBoxInfo Info(int type, const char* x, const char* y, const char* w, const char* h) {
  HtmToolBoxInfo info;
  info.nType = type;
  info.strPosX = x;
  info.strPosY = y;
  info.strWidth = w;
  info.strHeight = h;
  return info;
}

TEST(ToolBoxLayout, ExpressionsUseTheAreaTheParentAndTheOwnSize) {
  const CRect area(10, 20, 810, 620);
  EXPECT_EQ(HtmToolBoxInfo::EvalExpr("FW/2", area, nullptr, 0, 0), 400);
  EXPECT_EQ(HtmToolBoxInfo::EvalExpr("FL+FW-W", area, nullptr, 150, 0), 660);
  const CRect parent(10, 20, 810, 70);
  EXPECT_EQ(HtmToolBoxInfo::EvalExpr("PT+PH", area, &parent, 0, 0), 70);
  EXPECT_EQ(HtmToolBoxInfo::EvalExpr("PT+PH", area, nullptr, 0, 0), 0);
  HtmToolBoxInfo info = Info(3, "FL+FW-TW", "FT", "FW/4", "FH-TH");
  EXPECT_EQ(info.CalcRect(area, nullptr), CRect(610, 20, 810, 620));
  info.strWidth = "1";  // cached while the area stays
  EXPECT_EQ(info.CalcRect(area, nullptr), CRect(610, 20, 810, 620));
  EXPECT_EQ(info.CalcRect(CRect(0, 0, 400, 300), nullptr).Width(), 1);
}

TEST(ToolBoxLayout, PanelsDockAroundTheReport) {
  const CRect area(0, 0, 800, 600);
  HtmToolBoxInfo top1 = Info(0, "FL", "FT", "FW", "50");
  HtmToolBoxInfo top2 = Info(0, "FL", "PT+PH", "FW", "40");  // stacks below the first
  HtmToolBoxInfo left = Info(2, "FL", "FT", "100", "FH");    // between the running top and bottom
  HtmToolBoxInfo right = Info(3, "FL+FW-TW", "FT", "120", "FH");
  HtmToolBoxInfo bottom = Info(1, "FL", "FT+FH-TH", "FW", "30");
  HtmToolBoxInfo floating = Info(4, "100", "100", "50", "50");
  HtmToolBoxInfo popup = Info(5, "0", "0", "300", "200");
  HtmToolBoxInfo tab = Info(0, "FL", "FT", "FW", "500");
  HtmToolBoxInfo disabled = Info(0, "FL", "FT", "FW", "500");
  std::vector<ToolBoxSlot> slots(9);
  HtmToolBoxInfo* infos[] = {&top1, &top2, &bottom, &left, &right, &floating, &popup, &tab, &disabled};
  for (size_t i = 0; i < slots.size(); ++i) slots[i].pInfo = infos[i];
  slots[3].bHasHideButton = TRUE;
  slots[3].bExpanded = FALSE;  // the left panel collapsed to its strip
  slots[4].bHasHideButton = TRUE;
  slots[7].bInContainer = TRUE;
  slots[8].bEnabled = FALSE;

  CRect rest = LayoutToolBoxSlots(slots, area, 5);
  EXPECT_EQ(slots[0].rcPanel, CRect(0, 0, 800, 50));
  EXPECT_EQ(slots[1].rcPanel, CRect(0, 50, 800, 90));
  EXPECT_EQ(slots[2].rcPanel, CRect(0, 570, 800, 600));
  // Collapsed: only the strip, taken by the hide button; the left edge moves by 5.
  EXPECT_FALSE(slots[3].bShown);
  EXPECT_EQ(slots[3].rcButton, CRect(0, 90, 5, 570));
  EXPECT_EQ(slots[3].rcPanel.Width(), 0);
  // Expanded with a hide button: the strip at its inner (left) edge.
  EXPECT_TRUE(slots[4].bShown);
  EXPECT_EQ(slots[4].rcButton, CRect(680, 90, 685, 570));
  EXPECT_EQ(slots[4].rcPanel, CRect(685, 90, 800, 570));
  EXPECT_TRUE(slots[5].bPlaced);
  EXPECT_FALSE(slots[5].bShown);
  EXPECT_FALSE(slots[6].bPlaced);
  EXPECT_FALSE(slots[7].bPlaced);
  EXPECT_FALSE(slots[8].bPlaced);
  EXPECT_EQ(rest, CRect(5, 90, 680, 570));
}

TEST(ToolBoxLayout, SortingByTypeKeepsTheOrderOfEqualTypes) {
  std::vector<std::pair<int, char>> panels = {{3, 'a'}, {0, 'b'}, {5, 'c'}, {0, 'd'}, {2, 'e'}, {3, 'f'}};
  SortToolBoxes(panels, [](const std::pair<int, char>& p) { return p.first; });
  std::string order;
  for (auto& p : panels) order += p.second;
  EXPECT_EQ(order, "bdeafc");
}

TEST(ToolBoxLayout, ConfigurationPathAndHiddenList) {
  EXPECT_EQ(std::string(ToolBoxConfigPath("C:\\Scrivo\\HTML\\CT\\Report", "HtmPluginReport_CT")),
            "C:\\Scrivo\\HTML\\CT\\Report\\HtmPluginReport.xml");
  EXPECT_EQ(std::string(ToolBoxConfigPath("C:\\Scrivo\\HTML\\MR\\Report", "HtmPluginReport_CT")),
            "C:\\Scrivo\\HTML\\MR\\Report\\HtmPluginReport_CT.xml");
  EXPECT_EQ(std::string(ToolBoxConfigPath("C:\\_x\\", "_x")), "C:\\_x\\\\_x.xml");  // "_" first: kept
  EXPECT_TRUE(IsHiddenToolBox("|历史|影像|", "影像"));
  EXPECT_FALSE(IsHiddenToolBox("|历史|影像|", "影"));
  EXPECT_FALSE(IsHiddenToolBox("", "影像"));
  EXPECT_FALSE(IsHiddenToolBox("||", ""));
}

TEST(ToolBoxLayout, ThePageCodeDecidesDownloadAndEnabling) {
  struct Case {
    BOOL developer;
    const char* code;
    const char* expected;
    const char* codeFile;
    const char* grant;
    BOOL hasGrant;
    BOOL enabled;
    const char* expectedAfter;
  } cases[] = {
      {FALSE, "A", "A", "", "", FALSE, TRUE, "A"},        // matches the configuration
      {FALSE, "A", "B", "A", "", FALSE, TRUE, "A"},       // matches its code file: that becomes the code
      {FALSE, "A", "B", "C", "", FALSE, FALSE, "B"},      // matches neither
      {FALSE, "A", "A", "", "Print", FALSE, FALSE, "A"},  // the grant missing
      {FALSE, "A", "A", "", "Print", TRUE, TRUE, "A"},
      {FALSE, "", "", "", "", FALSE, FALSE, ""},          // no code could be made: never enabled
      {TRUE, "A", "B", "C", "Print", FALSE, TRUE, "A"},   // developer mode takes the page's code
      {FALSE, "H", "X", "H", "", FALSE, TRUE, "H"},       // a web page: its code file yields the same code
  };
  for (const Case& c : cases) {
    CString expected = c.expected;
    EXPECT_EQ(ToolBoxEnabled(c.developer, c.code, expected, c.codeFile, c.grant, c.hasGrant), c.enabled)
        << c.code << " " << c.expected << " " << c.codeFile;
    EXPECT_EQ(std::string(expected), c.expectedAfter);
  }
  EXPECT_TRUE(ToolBoxFileNeedsDownload("", "A", "A", FALSE));   // no code: fetch it
  EXPECT_TRUE(ToolBoxFileNeedsDownload("A", "B", "C", TRUE));   // stale after a new configuration
  EXPECT_FALSE(ToolBoxFileNeedsDownload("A", "B", "C", FALSE));
  EXPECT_FALSE(ToolBoxFileNeedsDownload("A", "A", "C", TRUE));
  EXPECT_FALSE(ToolBoxFileNeedsDownload("A", "B", "A", TRUE));
}

TEST(ToolBoxLayout, TheConfigurationLeavesOutHiddenPanelsWithTheirTabs) {
  const char* config =
      "<VqToolBoxs UpdateURL=\"http://his/cfg.xml\">"
      "<TB TBName=\"历史\" Type=\"3\" Width=\"FW/4\" url=\"hist.htm\" BGColor=\"(1,2,3)\">"
      "<TB TBName=\"影像\" URL=\"https://his/img.htm\"/></TB>"
      "<TB TBName=\"影像\" Type=\"0\"><TB TBName=\"子\"/></TB>"
      "<TB TBName=\"\" AlwaysLoad=\"0\" WidthMin=\"300\"/>"
      "</VqToolBoxs>";
  std::vector<ToolBoxConfigEntry> entries;
  CString update;
  ASSERT_TRUE(ReadToolBoxConfig(config, "|影像|", entries, &update));
  EXPECT_EQ(std::string(update), "http://his/cfg.xml");
  ASSERT_EQ(entries.size(), 2u);  // the top-level 影像 and its tab are left out
  EXPECT_EQ(std::string(entries[0].strTBName), "历史");
  EXPECT_EQ(entries[0].info.nType, 3);
  EXPECT_EQ(std::string(entries[0].info.strWidth), "FW/4");
  EXPECT_EQ(std::string(entries[0].strURL), "hist.htm");  // URL without regard to case
  EXPECT_EQ(entries[0].crBG, RGB(1, 2, 3));
  EXPECT_EQ(entries[0].nAlwaysLoad, 1);
  ASSERT_EQ(entries[0].tabs.size(), 1u);  // a tab of the same name under another panel stays
  EXPECT_EQ(std::string(entries[0].tabs[0].strTBName), "影像");
  EXPECT_EQ(entries[0].tabs[0].nAlwaysLoad, -1);  // a web page loads with the first event
  EXPECT_EQ(std::string(entries[1].strTBName), "TBName");
  EXPECT_EQ(entries[1].nAlwaysLoad, 0);
  EXPECT_EQ(entries[1].nWidthMin, 300);
  EXPECT_EQ(entries[1].crBG, RGB(192, 192, 192));

  EXPECT_FALSE(ReadToolBoxConfig("<Other/>", "", entries));
  EXPECT_FALSE(ReadToolBoxConfig("not xml", "", entries));
}

}  // namespace
