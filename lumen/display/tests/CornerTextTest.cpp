// Corner texts: the makers' key selection, the formatter table, the fill of a shower, and the
// shower's layout with and without a design size; and the texts drawn over a view's image.
#include "DisplayTestSupport.h"

#include <display/CornerTexts.h>
#include <display/VqDicomInfoMaker.h>
#include <display/VqDicomInfoShower.h>

#include <gtest/gtest.h>

#include <base/Clock.h>
#include <gdi/Gdi.h>
#include <ui/CClientDC.h>
#include <ui/UiTest.h>

#include <map>
#include <string>

#include <testing/Files.h>

using displaytest::GridWindow;
using displaytest::StudyFixture;

namespace {

// A shower whose attribute values come from a table.
class TableShower : public CVqDicomInfoShower {
 public:
  // Keyed by (group, element), so tag 0010,0020 is the entry {0x0010, 0x0020}.
  std::map<std::pair<int, int>, CString> values;
  // A tag missing from the table reads as an empty string instead of failing, so a test fills in
  // just the tags its items ask for.
  CString GetDicomValue(int group, int element) override {
    auto it = values.find({group, element});
    return it == values.end() ? CString("") : it->second;
  }
};

// The wrapper adds no Common element, so whatever the selection returns comes from the listed
// makers alone.
CString MgrWith(const CString& makers) { return "<Mgr>" + makers + "</Mgr>"; }

// A maker is passed over when one of its own key attributes differs from the key asked for; an
// attribute it doesn't have matches anything. Among the makers left the later one wins in these
// cases. Loading again replaces the earlier makers, which is why the indexes start at 0 after each
// load.
TEST(CornerTextMakers, KeySelection) {
  CVqDicomInfoMakerMgr mgr;
  ASSERT_EQ(1, mgr.LoadXmlText(MgrWith("<Maker Modality=\"MR\"/>")));
  EXPECT_EQ(nullptr, mgr.GetDicomInfoMaker("CT", "", "", ""));
  ASSERT_EQ(1, mgr.LoadXmlText(MgrWith("<Maker/><Maker/>")));
  EXPECT_EQ(mgr.GetMaker(1), mgr.GetDicomInfoMaker("CT", "X", "H", "M"));
  ASSERT_EQ(1, mgr.LoadXmlText(MgrWith("<Maker Modality=\"CT\"/><Maker Modality=\"CT\" ManModalName=\"X\"/>")));
  EXPECT_EQ(mgr.GetMaker(1), mgr.GetDicomInfoMaker("CT", "X", "", ""));
  // "Y" rules out maker 1, whose ManModalName is "X", and the selection falls back to maker 0,
  // which names no such key.
  EXPECT_EQ(mgr.GetMaker(0), mgr.GetDicomInfoMaker("CT", "Y", "", ""));
  EXPECT_EQ(mgr.GetMaker(1), mgr.GetDicomInfoMaker("CT", "", "", ""));  // an empty key passes every maker
  ASSERT_EQ(1, mgr.LoadXmlText(MgrWith("<Maker HospName=\"A\"/><Maker Modality=\"CT\" HospName=\"B\"/>")));
  // Maker 0 has no Modality, so "MR" does not exclude it and the hospital "A" decides.
  EXPECT_EQ(mgr.GetMaker(0), mgr.GetDicomInfoMaker("MR", "", "A", ""));
  // Hospital "C" fits neither "A" nor "B". Maker 1 has the right modality, but one differing key
  // is enough to drop it, and no default maker steps in.
  EXPECT_EQ(nullptr, mgr.GetDicomInfoMaker("CT", "", "C", ""));
  // A file without makers fails (its Common stays loaded).
  EXPECT_EQ(0, mgr.LoadXmlText("<Mgr><Common ZoomLimit=\"2\"/></Mgr>"));
  EXPECT_NE(nullptr, mgr.GetCommon());
  // Text that is not well-formed XML also returns 0.
  EXPECT_EQ(0, mgr.LoadXmlText("<Mgr"));
}

// One row of the table: the FuncID and FuncParam of the last item, the items it may refer to, and
// the text expected from it.
struct FormatCase {
  const char* items;  // Item elements before the one under test
  const char* funcId;
  const char* param;
  const char* value;  // the last item's value; nullptr: not shown
};

// Runs each formatter on known attribute values. For FuncID 1 the parameter is a kind, the index
// of the item to read and a printf-style format: "3,0,%.1fmm" reads item 0 ("2.5") as a float and
// gives "2.5mm", while kind 2 with %d cuts it to "2". A format that does not suit its arguments
// (two %s for one text, %n) or an unknown kind shows nothing.
TEST(CornerTextMakers, FormatterTable) {
  // [V0] stands for the value of item 0, so "[V0]*2" on 1.5 evaluates to 3.000000, while the
  // unclosed "[V9" stays as typed. FuncID 5 splits a value at the given separator and FuncID 6
  // picks a part: of A\B\C, "1.MAX" is C, "1.MAX-1" is B, and the absent part 7 prints as 0 with
  // %d. For FuncID 8, kinds 4 and 5 are opposite tests on a text and kinds 1 and 2 on a number, so
  // one of each pair shows nothing.
  const FormatCase cases[] = {
      {"", "0", "0010,0010", "Doe^Jane"},
      {"", "0", "0010", nullptr},
      {"<Item FuncID=\"0\" FuncParam=\"0008,0020\"/>", "1", "4,0,%s.%s.%s", "2020.12.31"},
      {"<Item FuncID=\"0\" FuncParam=\"0008,0030\"/>", "1", "4,0,%s.%s.%s", "10.15.30.25"},
      {"<Item FuncID=\"0\" FuncParam=\"0008,0031\"/>", "1", "4,0,%s.%s.%s", "10.15.30"},
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "1", "3,0,%.1fmm", "2.5mm"},
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "1", "2,0,%d", "2"},
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "1", "1,0,%s%s", nullptr},  // one text only
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "1", "1,0,%n", nullptr},
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "1", "9,0,%s", nullptr},
      {"<Item FuncID=\"0\" FuncParam=\"0018,0050\"/>", "2", "T=[V0]mm [V9", "T=2.5mm [V9"},
      {"<Item FuncID=\"2\" FuncParam=\"1.5\"/>", "3", "[V0]*2", "3.000000"},
      {"<Item FuncID=\"0\" FuncParam=\"0010,0010\"/>", "4", "6,-1,", "DOE^JANE"},
      {"<Item FuncID=\"0\" FuncParam=\"0010,0010\"/>", "4", "7,0,1.3", "oe^"},
      {"<Item FuncID=\"0\" FuncParam=\"0010,0010\"/>", "4", "4,0,4", "Jane"},
      {"<Item FuncID=\"2\" FuncParam=\"00123\"/>", "4", "1,0,0", "123"},
      {"<Item FuncID=\"2\" FuncParam=\"A\\B\\C\"/><Item FuncID=\"5\" FuncParam=\"1,0,\\\"/>", "6", "1,1.MAX,%s",
       "C"},
      {"<Item FuncID=\"2\" FuncParam=\"A\\B\\C\"/><Item FuncID=\"5\" FuncParam=\"1,0,\\\"/>", "6", "1,1.MAX-1,%s",
       "B"},
      {"<Item FuncID=\"2\" FuncParam=\"A\\B\\C\"/><Item FuncID=\"5\" FuncParam=\"1,0,\\\"/>", "6", "2,1.7,%d", "0"},
      {"<Item FuncID=\"2\" FuncParam=\"FC_FREQ_AX_GEMS\\RTR\\SAT\"/>", "7", "0,0,", "FCF\\RTR"},
      {"<Item FuncID=\"2\" FuncParam=\"HFS\"/>", "8", "4,0,HFS,head first", "head first"},
      {"<Item FuncID=\"2\" FuncParam=\"HFS\"/>", "8", "5,0,HFS,head first", nullptr},
      {"<Item FuncID=\"2\" FuncParam=\"4\"/>", "8", "1,0,4,[V0]+1", "5.000000"},
      {"<Item FuncID=\"2\" FuncParam=\"4\"/>", "8", "2,0,4,[V0]+1", nullptr},
      {"", "12", "0010,0010", nullptr},
      {"", "0", "", nullptr},
  };
  for (const FormatCase& c : cases) {
    CString xml;
    // Only the last item has IsTextOut, so the helper items before it supply values without being
    // shown, and the shower ends up with one item or none. The parameters go in as arguments of
    // Format, which leaves their own % signs untouched.
    xml.Format("<Mgr><Maker>%s<Item FuncID=\"%s\" FuncParam=\"%s\" IsTextOut=\"1\"/></Maker></Mgr>", c.items,
               c.funcId, c.param);
    CVqDicomInfoMakerMgr mgr;
    ASSERT_EQ(1, mgr.LoadXmlText(xml)) << xml.GetString();
    TableShower shower;
    shower.values[{0x0010, 0x0010}] = "Doe^Jane";
    shower.values[{0x0008, 0x0020}] = "20201231";
    // The fraction loses its trailing zeros, so .250000 ends as ".25"; the all-zero fraction in
    // the next value disappears together with its dot.
    shower.values[{0x0008, 0x0030}] = "101530.250000";
    shower.values[{0x0008, 0x0031}] = "101530.000000";
    shower.values[{0x0018, 0x0050}] = "2.5";
    // The fill returns 1 even for the rows that show nothing. An item without a value is therefore
    // no error, and the item count has to tell the two apart.
    ASSERT_EQ(1, mgr.GetMaker(0)->FillShower(&shower));
    if (!c.value) {
      EXPECT_EQ(0, shower.GetShowItemCount()) << c.funcId << " " << c.param;
      continue;
    }
    ASSERT_EQ(1, shower.GetShowItemCount()) << c.funcId << " " << c.param;
    EXPECT_EQ(CString(c.value), shower.GetShowItem(0)->m_strValue) << c.funcId << " " << c.param;
  }
}

// Common items are appended to a maker's own items and share one numbering with them, which lets a
// common item refer back to the maker's items. The same maker then fills two showers, and nothing
// of the first image may reach the second.
TEST(CornerTextMakers, CommonItemsAndValuesOfOneImageOnly) {
  CVqDicomInfoMakerMgr mgr;
  ASSERT_EQ(1, mgr.LoadXmlText(
                   "<Mgr><Common ZoomLimit=\"1.5\"><Item FuncID=\"1\" FuncParam=\"1,-1,(%s)\" IsTextOut=\"1\"/></Common>"
                   "<Maker Size=\"512,512\"><Item FuncID=\"1\" FuncParam=\"1,1,%s\" IsTextOut=\"1\"/>"
                   "<Item FuncID=\"0\" FuncParam=\"0010,0020\"/></Maker>"
                   "<Maker ZoomLimit=\"3\"><Item FuncID=\"0\" FuncParam=\"0010,0020\"/></Maker></Mgr>"));
  CVqDicomInfoMaker* maker = mgr.GetMaker(0);
  // Two items of its own plus the one from Common.
  ASSERT_EQ(3, maker->GetItemCount());
  // Maker 0 has no ZoomLimit and takes the 1.5 of Common; maker 1 keeps its own 3.
  EXPECT_FLOAT_EQ(1.5f, maker->GetZoomLimit());
  EXPECT_FLOAT_EQ(3.0f, mgr.GetMaker(1)->GetZoomLimit());
  EXPECT_EQ(512, maker->GetDesignWidth());
  TableShower first;
  first.values[{0x0010, 0x0020}] = "P1";
  maker->FillShower(&first);
  // [V-1] of the common item is the maker's last own item; the reference to a later item reads
  // nothing rather than another image's value.
  ASSERT_EQ(1, first.GetShowItemCount());
  EXPECT_EQ(CString("(P1)"), first.GetShowItem(0)->m_strValue);
  // Item 0 refers to item 1, which is evaluated after it. If values survived from the first fill,
  // item 0 would now find "P1" and appear as a second text, so the count of 1 matters as much as
  // the "(P2)" below.
  TableShower second;
  second.values[{0x0010, 0x0020}] = "P2";
  maker->FillShower(&second);
  ASSERT_EQ(1, second.GetShowItemCount());
  EXPECT_EQ(CString("(P2)"), second.GetShowItem(0)->m_strValue);
  // The fill also hands the maker's design size and zoom limit to the shower, which needs them for
  // its layout.
  EXPECT_EQ(512, second.GetDesignWidth());
  EXPECT_FLOAT_EQ(1.5f, second.GetZoomLimit());
}

TEST(CornerTextMakers, ZoomLimitIsWrittenToTheFile) {
  suitetest::TempFolder folder("lumen-makers");
  std::string path = folder / "VqDicomInfoMaker.xml";
  // The limit is stored on the Common element, so the file must have one. The maker has no limit
  // of its own and therefore follows the new value.
  suitetest::WriteFile(path, "<Mgr><Common/><Maker/></Mgr>");
  CVqDicomInfoMakerMgr mgr;
  ASSERT_EQ(1, mgr.LoadXmlFile(path.c_str()));
  EXPECT_EQ(1, mgr.SetZoomLimit(2.5f));
  EXPECT_FLOAT_EQ(2.5f, mgr.GetMaker(0)->GetZoomLimit());
  // The number is written with two decimals: 2.5 becomes "2.50".
  EXPECT_NE(std::string::npos, suitetest::ReadFile(path).find("ZoomLimit=\"2.50\""));
  CVqDicomInfoMakerMgr noCommon;
  ASSERT_EQ(1, noCommon.LoadXmlText("<Mgr><Maker/></Mgr>"));
  // With no Common element there is nowhere to put the limit, and the call returns 0.
  EXPECT_EQ(0, noCommon.SetZoomLimit(2.5f));
}

class ShowerTest : public ::testing::Test {
 protected:
  void SetUp() override { base::TestClock::Install(100000); }
  void TearDown() override {
    // Pending messages are handled while the test clock is still installed; in the other order
    // their handlers would run on the real clock.
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
  }
};

// Positions are expressions evaluated in design units. The scale is 768 / 512 = 1.5, so 1024
// pixels become 682 units. "IL+IW-TW" puts a text against the right edge, and "PL" with "PT+PH"
// puts one directly below the item before it.
TEST_F(ShowerTest, PositionsInDesignUnitsAndTheWindowTextBox) {
  CVqDicomInfoMakerMgr mgr;
  ASSERT_EQ(1, mgr.LoadXmlText(
                   "<Mgr><Maker Size=\"512,512\">"
                   "<Item FuncID=\"2\" FuncParam=\"Name\" IsTextOut=\"1\" PosX=\"IL+IW-TW\" PosY=\"IT\" "
                   "OnClickFun=\"12,1\" OnClickTip=\"tip\"/>"
                   "<Item FuncID=\"2\" FuncParam=\"W:[WW] L:[WC]\" IsTextOut=\"1\" PosX=\"PL\" PosY=\"PT+PH\"/>"
                   "<Item FuncID=\"2\" FuncParam=\"x\" IsTextOut=\"1\" PosX=\"PL\" PosY=\"PT+PH\"/>"
                   "</Maker></Mgr>"));
  TableShower shower;
  mgr.GetMaker(0)->FillShower(&shower);
  ASSERT_EQ(3, shower.GetShowItemCount());
  GridWindow window(1024, 768, "STANDARD\\1,1");
  CClientDC dc(window.grid.GetShowViewerByIndex(0));
  CRect rect(0, 0, 1024, 768);
  shower.ShowInfo(&dc, &rect, nullptr);
  // m = 768: the drawing rectangle is 682 x 512 design units.
  CVqDicomInfoShowItem* name = shower.GetShowItem(0);
  CVqDicomInfoShowItem* window_ = shower.GetShowItem(1);
  EXPECT_EQ(682, name->m_rcText.right);
  EXPECT_EQ(0, name->m_rcText.top);
  // Click rectangles are in window pixels, unlike the text rectangles: 682 units times 1.5 is
  // about 1023.
  EXPECT_EQ(int(682 / (512.0f / 768)), name->m_rcClick.right);
  // The window text is right-aligned in the box of "W:000000" and does not move the next line.
  EXPECT_EQ(DT_RIGHT, window_->m_nDrawFormat);
  EXPECT_EQ(name->m_rcText.left, window_->m_rcText.left);
  EXPECT_EQ(name->m_rcText.bottom, window_->m_rcText.top);
  EXPECT_EQ(window_->m_rcText.bottom, shower.GetShowItem(2)->m_rcText.top);
  // The same rectangle again: no expression is evaluated.
  int layouts = shower.GetLayoutCount();
  // Layout is redone only when needed, so the counter must stand still for an unchanged rectangle.
  shower.ShowInfo(&dc, &rect, nullptr);
  EXPECT_EQ(layouts, shower.GetLayoutCount());
  CRect click;
  CString fun, tip;
  // One pixel inside the corner, so the result does not depend on how the edges are counted.
  CPoint inside(name->m_rcClick.left + 1, name->m_rcClick.top + 1);
  ASSERT_EQ(1, shower.GetClickItem(inside, click, fun, tip));
  EXPECT_EQ(CString("12,1"), fun);
  EXPECT_EQ(CString("tip"), tip);
  // The point lies at the lower left, away from the one item that has a click function.
  EXPECT_EQ(0, shower.GetClickItem(CPoint(5, 700), click, fun, tip));

  // With a zoom limit of 1 the texts keep their design size: m = 512.
  CVqDicomInfoMakerMgr limited;
  ASSERT_EQ(1, limited.LoadXmlText("<Mgr><Maker Size=\"512,512\" ZoomLimit=\"1\"><Item FuncID=\"2\" FuncParam=\"N\" "
                                   "IsTextOut=\"1\" PosX=\"IW\" PosY=\"IH\"/></Maker></Mgr>"));
  TableShower other;
  limited.GetMaker(0)->FillShower(&other);
  other.ShowInfo(&dc, &rect, nullptr);
  // At scale 1 a design unit is a pixel, so IW and IH are the full 1024 and 768.
  EXPECT_EQ(1024, other.GetShowItem(0)->m_nX);
  EXPECT_EQ(768, other.GetShowItem(0)->m_nY);
}

// Follows a maker from its file to pixels: the store manager gets the makers, the fixture's CT
// images select the one for CT, and painting the view fills and draws the shower of its image.
TEST_F(ShowerTest, ViewsDrawTheTextsOfTheStudysMaker) {
  StudyFixture data({{1, 2}});
  ASSERT_NE(nullptr, data.study);
  std::string path = data.folder / "makers.xml";
  suitetest::WriteFile(path, "<Mgr><Maker Modality=\"CT\"><Item FuncID=\"2\" FuncParam=\"WWWWWWWW\" IsTextOut=\"1\" "
                             "FontColor=\"FF00FF\" FontSize=\"20\" PosX=\"IL+2\" PosY=\"IT+2\"/></Maker></Mgr>");
  ASSERT_EQ(1, display::LoadDicomInfoMakerMgr(&data.manager, path.c_str()));
  GridWindow window(300, 300, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.Paint();
  ASSERT_NE(nullptr, display::GetImageShower(view->GetStoreImage()));
  // The text starts 2 units from the top left corner, inside this rectangle. The wide tolerance
  // accepts pixels blended with the image behind the strokes.
  EXPECT_TRUE(displaytest::HasColour(*view, CRect(0, 0, 120, 30), RGB(255, 0, 255), 60));
  // Switched off for every view: the parameters keep their switch, only the drawing leaves it out.
  COptic::m_bShowDicomOverlayInfo = 0;
  window.Paint();
  EXPECT_FALSE(displaytest::HasColour(*view, CRect(0, 0, 120, 30), RGB(255, 0, 255), 60));
  EXPECT_EQ(1, view->GetImageParam()->m_nShowDicomInfo);
  // The switch is static and shared by all views, so it has to be back on for the tests that run
  // afterwards.
  COptic::m_bShowDicomOverlayInfo = 1;
  // Take the study out of the grid before freeing the makers, so that no view still shows it at
  // that point.
  window.grid.SetStoreStudy(nullptr);
  display::FreeDicomInfoMakerMgr(&data.manager);
}

TEST_F(ShowerTest, TheSampleMakerFileGivesPatientAndWindowTexts) {
  StudyFixture data({{1, 2}});
  ASSERT_NE(nullptr, data.study);
  ASSERT_EQ(1, display::LoadDicomInfoMakerMgr(&data.manager, SUITE_SAMPLES_DIR "/viewer/VqDicomInfoMaker.xml"));
  GridWindow window(512, 512, "STANDARD\\1,1");
  window.grid.SetStoreStudy(data.study);
  COptic* view = window.grid.GetShowViewerByIndex(0);
  window.Paint();
  CVqDicomInfoShower* shower = display::GetImageShower(view->GetStoreImage());
  ASSERT_NE(nullptr, shower);
  std::vector<std::string> values;
  for (int i = 0; i < shower->GetShowItemCount(); ++i) values.push_back(shower->GetShowItem(i)->m_strValue.GetString());
  // Items 1 and 2 are compared with themselves, which leaves their text open and fixes just their
  // place in the list. [WW] and [WC] stay as placeholders in the stored value.
  EXPECT_EQ((std::vector<std::string>{"Test^Patient", values[1], values[2], "S:1 I:1", "T:2.5mm", "CT", "W:[WW]", "L:[WC]"}),
            values);
  // The window text is yellow at the bottom left; the name is white at the top left.
  EXPECT_TRUE(displaytest::HasColour(*view, CRect(0, 440, 200, 512), RGB(255, 255, 0), 40));
  EXPECT_TRUE(displaytest::HasColour(*view, CRect(0, 0, 150, 30), RGB(255, 255, 255), 20));
  // The series text is a click item with its tip.
  CRect rect;
  CString fun, tip;
  CVqDicomInfoShowItem* series = shower->GetShowItem(3);
  // The click rectangle comes from the layout done while painting, so this must follow Paint.
  ASSERT_EQ(1, shower->GetClickItem(CPoint(series->m_rcClick.left + 2, series->m_rcClick.top + 2), rect, fun, tip));
  EXPECT_EQ(CString("Series and image"), tip);
  ui::WriteWindowPng(window.m_hWnd, "views-corner-texts.png");
  window.grid.SetStoreStudy(nullptr);
  display::FreeDicomInfoMakerMgr(&data.manager);
}

}  // namespace
