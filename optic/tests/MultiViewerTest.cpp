// "MultiViewer.xml" over a fake list of two monitors side by side.
#include "MultiViewer.h"

#include <testing/TempFolder.h>
#include <ui/Monitors.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

class MultiViewerTest : public ::testing::Test {
 protected:
  // The second monitor starts at x 1920, where the first ends, and is smaller: 1280 by 1024.
  void SetUp() override { ui::SetMonitors({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3200, 1024}}); }
  // The list belongs to the ui library and not to the fixture, so it is emptied for the tests that
  // follow.
  void TearDown() override { ui::SetMonitors({}); }
  suitetest::TempFolder m_folder{"optic-multi"};
};

TEST_F(MultiViewerTest, ItemsBecomeScreensOnTheirMonitors) {
  std::vector<RECT> areas = MonitorWorkAreas();
  ASSERT_EQ(areas.size(), 2u);
  std::string xml =
      "<Screens>"
      "<Item Enable=\"0\" Screen=\"0\"/>"
      "<Item Enable=\"1\" Screen=\"3\" Title=\"Right\" ToolBoxs=\"Tools.xml\" BGFile=\"C:\\bg.jpg\" FrameCount=\"2\"/>"
      "<Item Enable=\"1\"/>"
      "<Item Enable=\"1\" Rect=\"(10,20,410,320)\" Move=\"0\" Show=\"-1\"/>"
      "<Item Enable=\"1\" Screen=\"0\"/><Item Enable=\"1\" Screen=\"1\"/><Item Enable=\"1\" Screen=\"0\"/>"
      "<Item Enable=\"1\" Screen=\"1\"/>"
      "</Screens>";
  std::string path = m_folder.Write("MultiViewer.xml", xml);
  std::vector<ScreenItem> screens = ReadMultiViewer(path.c_str(), "D:\\Optic", areas);
  // Items 1 and 3 to 7 are enabled and have a place, which makes six; item 7 is the one left out.
  ASSERT_EQ(screens.size(), 5u);  // the sixth enabled item is not read
  EXPECT_EQ(screens[0].itemIndex, 1);
  EXPECT_EQ(screens[0].rect.left, 1920);  // Screen 3 of two monitors: the last one
  EXPECT_EQ(screens[0].title, "Right");
  // A bare file name is completed with the program folder, while the full path of BGFile below
  // stays as written.
  EXPECT_EQ(screens[0].toolBoxs, "D:\\Optic\\Tools.xml");
  EXPECT_EQ(screens[0].bgFile, "C:\\bg.jpg");
  EXPECT_EQ(screens[0].frameCount, 2);
  EXPECT_EQ(screens[1].itemIndex, 3);  // the item without screen or rectangle took no index
  EXPECT_EQ(screens[1].rect.right, 410);
  EXPECT_EQ(screens[1].move, 0);
  EXPECT_EQ(screens[1].show, -1);
  // An item without a Title gets this default.
  EXPECT_EQ(screens[1].title, "影像浏览");
  EXPECT_EQ(screens[4].itemIndex, 6);
  // A missing file gives no screens rather than an error.
  EXPECT_TRUE(ReadMultiViewer((m_folder / "missing.xml").c_str(), "D:", areas).empty());
}

TEST_F(MultiViewerTest, LayoutMovesToTheNextMonitorAndWritesTheScreensOwnItem) {
  std::vector<RECT> areas = MonitorWorkAreas();
  EXPECT_EQ(NextMonitorFor(RECT{0, 0, 1920, 1080}, areas), 1);
  // The window counts as on the second monitor, and the one after the last is the first again.
  EXPECT_EQ(NextMonitorFor(RECT{1919, -1, 3201, 1025}, areas), 0);  // one pixel out still counts
  EXPECT_EQ(NextMonitorFor(RECT{1000, 0, 2500, 500}, areas), -1);    // across both
  // The disabled item comes first, so the only screen has place 0 in the list but itemIndex 1.
  // Writing by place would change the disabled item, and the second read would not see the move.
  std::string path = m_folder.Write("MultiViewer.xml", "<S><Item Enable=\"0\"/><Item Enable=\"1\" Screen=\"0\"/></S>");
  std::vector<ScreenItem> screens = ReadMultiViewer(path.c_str(), "D:", areas);
  ASSERT_EQ(screens.size(), 1u);
  ASSERT_TRUE(WriteItemAttribute(path.c_str(), screens[0].itemIndex, "Screen", "1"));
  screens = ReadMultiViewer(path.c_str(), "D:", areas);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].screen, 1);
  EXPECT_EQ(screens[0].rect.left, 1920);
  // The file has two items, so index 5 finds none and the call reports failure.
  EXPECT_FALSE(WriteItemAttribute(path.c_str(), 5, "Screen", "1"));
}

}  // namespace
