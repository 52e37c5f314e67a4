// The plug-in's menu items and answers through a plug-in library of the test's own.
#include <editor/HisInfoDll.h>

#include <base/Path.h>

#include <string>
#include <vector>

#include <ui/CMenu.h>

#include <gtest/gtest.h>

namespace {

TEST(HisInfoDll, TheMenuListBecomesItemsAndSeparators) {
  CHisInfoDll plugin("his\\HisInfo.dll");
  CMenu menu;
  EXPECT_EQ(plugin.GetMenuList(menu), 1);
  ASSERT_TRUE(menu.GetSafeHmenu());
  ASSERT_EQ(menu.GetMenuItemCount(), 3u);  // id 1000 is out of the plug-in's range
  CString text;
  EXPECT_EQ(menu.GetMenuItemID(0), 4003u);
  menu.GetMenuString(0, text, MF_BYPOSITION);
  EXPECT_EQ(std::string(text), "A");
  EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
  EXPECT_EQ(menu.GetMenuItemID(2), 4005u);  // "ITEM" reads as "item"
  menu.GetMenuString(2, text, MF_BYPOSITION);
  EXPECT_EQ(std::string(text), "B");
}

TEST(HisInfoDll, AnswersAndTheTextsOfAMissingLibrary) {
  CHisInfoDll plugin("his\\HisInfo.dll");
  CString answer;
  EXPECT_EQ(plugin.ShowHisInfo(3, "<exam/>", answer), 1);
  EXPECT_EQ(std::string(answer), "CmdApply");
  plugin.ShowHisInfo(5, "<exam><exam_master exam_no=\"E123\"/></exam>", answer);
  EXPECT_EQ(std::string(answer), "exam E123");
  plugin.ShowHisInfo(4, "<exam/>", answer);
  EXPECT_EQ(answer.GetLength(), 4095);
  plugin.ShowHisInfo(9, "<exam/>", answer);  // the plug-in answered 0
  EXPECT_EQ(std::string(answer), "");

  CHisInfoDll missing("his\\NoSuch.dll");
  missing.ShowHisInfo(3, "<exam/>", answer);
  EXPECT_EQ(std::string(answer), "调用HisInfoDLL失败，请与开发商联系!");
  CMenu menu;
  EXPECT_EQ(missing.GetMenuList(menu), 1);
  EXPECT_FALSE(menu.GetSafeHmenu());
  // Not from the current folder or the system's search: only below the program's folder.
  CHisInfoDll bare("HisInfo.dll");
  bare.ShowHisInfo(3, "<exam/>", answer);
  EXPECT_EQ(std::string(answer), "调用HisInfoDLL失败，请与开发商联系!");
}

TEST(HisInfoDll, NamesOutsideTheProgramFolderAreRefusedEvenForTheSameLibrary) {
  const std::string folder = base::ProgramFolder();
  const std::vector<std::string> refused = {folder + "/his/HisInfo.dll", "his\\..\\..\\his\\HisInfo.dll",
                                            "../HisInfo.dll", "C:\\his\\HisInfo.dll", "..",
                                            // A GBK lead byte before a separator: it still separates.
                                            "\xb6\\..\\..\\his\\HisInfo.dll",
                                            "his\xb6/../../his/HisInfo.dll"};
  for (const std::string& name : refused) {
    CHisInfoDll plugin(name.c_str());
    EXPECT_TRUE(plugin.GetLibraryPath().IsEmpty()) << name;
    CString answer;
    plugin.ShowHisInfo(3, "<exam/>", answer);
    EXPECT_EQ(std::string(answer), "调用HisInfoDLL失败，请与开发商联系!") << name;
  }
  CHisInfoDll below("his\\HisInfo.dll");
  EXPECT_EQ(std::string(below.GetLibraryPath()), folder + "/his/HisInfo.dll");
}

}  // namespace
