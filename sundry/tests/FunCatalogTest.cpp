// The function catalogues: ids and new ids, finding and changing items, types, the file form read
// and written, and the items without a description or command that stay in the file.
#include "FunCatalog.h"
#include "SundryTestSupport.h"

#include <controls/CComboBox.h>
#include <xml/XML_PARSER.h>

#include <dirent.h>

using sundrytest::Catalogue;

namespace {

class FunCatalogTest : public sundrytest::SundryTest {
 protected:
  CFunCatalog catalog;
  // Loads the items as the file "list.xml"; its path.
  std::string LoadItems(const std::string& items, const std::string& root = "Sundry") {
    const std::string path = folder.Write("list.xml", Catalogue(items, root));
    EXPECT_TRUE(catalog.Load(path.c_str()));
    return path;
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (INT_PTR i = 0; i < catalog.m_arrItems.GetSize(); ++i)
      ids.push_back(catalog.m_arrItems[i].m_strId.GetString());
    return ids;
  }
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (INT_PTR i = 0; i < catalog.m_arrTypes.GetSize(); ++i)
      types.push_back(catalog.m_arrTypes[i].GetString());
    return types;
  }
};

// One item element with the five attributes.
std::string Item(const char* id, const char* name, const char* type = "布局", const char* desc = "说明",
                 const char* funs = "1,STANDARD\\1,1") {
  return std::string("<Item ID=\"") + id + "\" Name=\"" + name + "\" Type=\"" + type + "\" Desc=\"" + desc +
         "\" Funs=\"" + funs + "\"/>";
}

// A file read back the way another program reads it: each Item's attributes "name=value" in order.
std::vector<std::vector<std::string>> ItemsInFile(const std::string& path, std::string* root = nullptr) {
  lumen::XML_PARSER xml;
  std::vector<std::vector<std::string>> items;
  if (!xml.Load_XML_Document(path.c_str())) return items;
  xml.Go_to_Root();
  if (root) *root = xml.Get_CurrentName().GetString();
  for (bool more = xml.Go_to_Child("Item", 0); more; more = xml.Go_to_Forward("Item", 0)) {
    std::vector<std::string> attributes;
    for (int i = 0; i < xml.GetAttribCount(); ++i)
      attributes.push_back(std::string(xml.GetAttribName(i).GetString()) + "=" +
                           xml.GetAttribValue(i).GetString());
    items.push_back(attributes);
  }
  return items;
}

}  // namespace

TEST_F(FunCatalogTest, TheLargestIdIsKeptAndANewItemTakesTheNextOne) {
  LoadItems(Item("3", "三") + Item("9", "九") + Item("4", "四"));
  EXPECT_EQ(catalog.m_nMaxId, 9);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"3", "9", "4"}));
  CFunItem added;
  added.m_strName = "新功能";
  added.m_strType = "图像";
  added.m_strDesc = "反相";
  added.m_strFuns = "11,24";
  EXPECT_TRUE(catalog.Upsert(added));
  EXPECT_EQ(added.m_strId, "10");
  EXPECT_EQ(catalog.m_nMaxId, 10);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"3", "9", "4", "10"}));
  EXPECT_EQ(Types(), (std::vector<std::string>{"布局", "图像"}));
  // An empty catalogue starts at 1.
  CFunCatalog empty;
  CFunItem first;
  EXPECT_TRUE(empty.Upsert(first));
  EXPECT_EQ(first.m_strId, "1");
}

TEST_F(FunCatalogTest, IdsAreFoundByTheirNumberAndChangedByTheirText) {
  LoadItems(Item("abc", "字母") + Item("7", "第一") + Item("07", "零七") + Item("7", "第二") +
            Item(" 12", "空格"));
  // A text that is not a number counts as 0: the largest id is 12 (" 12" reads as 12).
  EXPECT_EQ(catalog.m_nMaxId, 12);
  struct {
    int id;
    bool found;
    const char* name;
  } finds[] = {{0, false, ""}, {7, true, "第一"}, {12, true, "空格"}, {8, false, ""}, {-7, false, ""}};
  for (const auto& f : finds) {
    CFunItem out;
    out.m_strName = "untouched";
    EXPECT_EQ(catalog.FindById(f.id, out) != FALSE, f.found) << f.id;
    EXPECT_EQ(std::string(out.m_strName), f.found ? f.name : "untouched") << f.id;
  }
  // Changing goes by the exact text: the first "7", never "07"; an id nobody has changes nothing.
  CFunItem changed;
  changed.m_strId = "7";
  changed.m_strName = "改过";
  changed.m_strType = "组合";
  changed.m_strDesc = "d";
  changed.m_strFuns = "3,1";
  EXPECT_TRUE(catalog.Upsert(changed));
  EXPECT_EQ(catalog.m_arrItems[1].m_strName, "改过");
  EXPECT_EQ(catalog.m_arrItems[1].m_strFuns, "3,1");
  EXPECT_EQ(catalog.m_arrItems[2].m_strName, "零七");
  EXPECT_EQ(catalog.m_arrItems[3].m_strName, "第二");
  EXPECT_EQ(Types(), (std::vector<std::string>{"布局", "组合"}));
  CFunItem nobody = changed;
  nobody.m_strId = "99";
  EXPECT_FALSE(catalog.Upsert(nobody));
  EXPECT_EQ(catalog.m_arrItems.GetSize(), 5);
  EXPECT_EQ(catalog.m_nMaxId, 12);
}

TEST_F(FunCatalogTest, TypesAreKeptByCaseInTheOrderFirstSeen) {
  LoadItems(Item("1", "a", "CT") + Item("2", "b", "ct") + Item("3", "c", "MR") + Item("4", "d", "CT") +
            "<Item ID=\"5\" Name=\"e\" Desc=\"无类型\" Funs=\"11,24\"/>" + Item("6", "f", ""));
  EXPECT_EQ(Types(), (std::vector<std::string>{"CT", "ct", "MR", "*"}));
  EXPECT_EQ(catalog.m_arrItems[4].m_strType, "*");
  EXPECT_EQ(catalog.m_arrItems[5].m_strType, "");
  catalog.AddType("");
  catalog.AddType("MR");
  catalog.AddType("Mr");
  EXPECT_EQ(Types(), (std::vector<std::string>{"CT", "ct", "MR", "*", "Mr"}));

  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 200), &host, 1));
  EXPECT_EQ(catalog.FillTypeCombo(&combo), 6);
  CString entry;
  combo.GetLBText(0, entry);
  EXPECT_EQ(entry, "全部");
  combo.GetLBText(2, entry);
  EXPECT_EQ(entry, "ct");
  EXPECT_EQ(catalog.FillTypeCombo(nullptr), -1);

  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 500, 300), &host, 2));
  for (int i = 0; i < 5; ++i) list.InsertColumn(i, "c", LVCFMT_LEFT, 50);
  struct {
    const char* type;
    std::vector<std::string> ids;
  } fills[] = {{"CT", {"1", "4"}},
               {"ct", {"2"}},
               {"Ct", {}},
               {"", {"1", "2", "3", "4", "5", "6"}},
               {"*", {"1", "2", "3", "4", "5", "6"}}};
  for (const auto& f : fills) {
    EXPECT_EQ(catalog.FillList(f.type, &list), (int)f.ids.size()) << f.type;
    EXPECT_EQ(sundrytest::Column(list, 0), f.ids) << f.type;
  }
  catalog.FillList("CT", &list);
  EXPECT_EQ(sundrytest::Column(list, 1), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(sundrytest::Column(list, 3), (std::vector<std::string>{"说明", "说明"}));
  EXPECT_EQ(sundrytest::Column(list, 4), (std::vector<std::string>{"1,STANDARD\\1,1", "1,STANDARD\\1,1"}));
  EXPECT_EQ(catalog.FillList("CT", nullptr), -1);
  host.DestroyWindow();
}

TEST_F(FunCatalogTest, AnyRootIsReadWithoutCaseAndSundryIsWrittenInTheFixedOrder) {
  const std::string path =
      LoadItems("<item funs=\"11,24\" DESC=\"反相\" type=\"图像\" name=\"反相\" id=\"2\"/><Other ID=\"8\"/>",
                "VqFunList");
  ASSERT_EQ(Ids(), (std::vector<std::string>{"2"}));
  EXPECT_EQ(catalog.m_arrItems[0].m_strName, "反相");
  EXPECT_EQ(catalog.m_arrItems[0].m_strFuns, "11,24");
  EXPECT_EQ(catalog.m_strPath, path.c_str());
  ASSERT_TRUE(catalog.Save(nullptr));
  std::string root;
  const auto items = ItemsInFile(path, &root);
  EXPECT_EQ(root, "Sundry");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0],
            (std::vector<std::string>{"ID=2", "Name=反相", "Type=图像", "Desc=反相", "Funs=11,24"}));
  // Saved elsewhere, the file last loaded stays the default target.
  ASSERT_TRUE(catalog.Save(Path("copy.xml").c_str()));
  EXPECT_EQ(ItemsInFile(Path("copy.xml")), items);
  EXPECT_EQ(catalog.m_strPath, path.c_str());
}

// The viewer reads items that have only an id and a command; the catalogue does not list them, but
// a save keeps them where they were, as they were, and the other attributes of the listed ones.
TEST_F(FunCatalogTest, ItemsWithoutDescriptionOrCommandStayInTheFile) {
  const std::string path = LoadItems(
      "<Item ID=\"1\" Funs=\"1,STANDARD\\1,1\" Memo=\"one view\"/>"
      "<Item ID=\"2\" Name=\"四幅\" Type=\"布局\" Desc=\"四幅视图\" Funs=\"1,STANDARD\\2,2\" Memo=\"four\"/>"
      "<Item ID=\"5\" Name=\"空\" Desc=\"没有命令\"><Note>留着</Note></Item>"
      "<Item ID=\"3\" Name=\"反相\" Type=\"图像\" Desc=\"反相\" Funs=\"11,24\"/>",
      "VqFunList");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(Types(), (std::vector<std::string>{"布局", "图像"}));
  CFunItem hidden;
  EXPECT_FALSE(catalog.FindById(1, hidden));
  // The unlisted ids are taken: a new function never gets one of them.
  EXPECT_EQ(catalog.m_nMaxId, 5);
  CFunItem added;
  added.m_strName = "序列";
  added.m_strType = "显示";
  added.m_strDesc = "序列模式";
  added.m_strFuns = "3,1";
  ASSERT_TRUE(catalog.Upsert(added));
  EXPECT_EQ(added.m_strId, "6");
  ASSERT_TRUE(catalog.Save(nullptr));
  const auto items = ItemsInFile(path);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (std::vector<std::string>{"ID=1", "Funs=1,STANDARD\\1,1", "Memo=one view"}));
  EXPECT_EQ(items[1], (std::vector<std::string>{"ID=2", "Name=四幅", "Type=布局", "Desc=四幅视图",
                                                "Funs=1,STANDARD\\2,2", "Memo=four"}));
  EXPECT_EQ(items[2], (std::vector<std::string>{"ID=5", "Name=空", "Desc=没有命令"}));
  EXPECT_EQ(items[3],
            (std::vector<std::string>{"ID=3", "Name=反相", "Type=图像", "Desc=反相", "Funs=11,24"}));
  EXPECT_EQ(items[4],
            (std::vector<std::string>{"ID=6", "Name=序列", "Type=显示", "Desc=序列模式", "Funs=3,1"}));
  // The kept item keeps its content too.
  lumen::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document(path.c_str()));
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("Item", 0) && xml.Go_to_Forward("Item", 0) && xml.Go_to_Forward("Item", 0));
  ASSERT_TRUE(xml.Go_to_Child("Note", 0));
  EXPECT_EQ(xml.Get_TextValue(), "留着");
}

TEST_F(FunCatalogTest, AFileThatDoesNotLoadLeavesTheCatalogueAsItWas) {
  LoadItems(Item("4", "四"));
  const std::string malformed =
      folder.Write("bad.xml", "<Sundry><Item ID=\"1\" Desc=\"x\" Funs=\"1\"></Sundry>");
  for (const std::string& path : {malformed, Path("missing.xml"), folder.path()}) {
    EXPECT_FALSE(catalog.Load(path.c_str())) << path;
    EXPECT_EQ(Ids(), (std::vector<std::string>{"4"})) << path;
    EXPECT_EQ(catalog.m_nMaxId, 4) << path;
    EXPECT_EQ(std::string(catalog.m_strPath), Path("list.xml"));
  }
  // A fresh catalogue over a bad file is empty, and an empty one writes a root alone.
  CFunCatalog fresh;
  EXPECT_FALSE(fresh.Load(malformed.c_str()));
  EXPECT_EQ(fresh.m_arrItems.GetSize(), 0);
  ASSERT_TRUE(fresh.Save(Path("empty.xml").c_str()));
  std::string root;
  EXPECT_TRUE(ItemsInFile(Path("empty.xml"), &root).empty());
  EXPECT_EQ(root, "Sundry");
}

TEST_F(FunCatalogTest, ASaveThatCannotBeWrittenFailsAndLeavesNoTemporaryFile) {
  const std::string path = LoadItems(Item("1", "一"));
  const std::string before = suitetest::ReadFile(path);
  EXPECT_FALSE(catalog.Save(Path("no/such/folder/list.xml").c_str()));
  EXPECT_FALSE(catalog.Save(folder.path().c_str()));  // a folder stands there
  EXPECT_EQ(suitetest::ReadFile(path), before);
  ASSERT_TRUE(catalog.Save(nullptr));
  // Written through a temporary file renamed over the list: nothing else is left in the folder.
  int files = 0;
  if (DIR* dir = opendir(folder.path().c_str())) {
    while (dirent* e = readdir(dir)) files += e->d_name[0] != '.';
    closedir(dir);
  }
  EXPECT_EQ(files, 1);
}
