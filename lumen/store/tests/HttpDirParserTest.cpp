// The folder index parser on real Apache pages (mod_autoindex) and on pages of the IIS listing
// form written here, with names holding blanks and Chinese in UTF-8 and in GBK.
#include <store/HttpDirParser.h>
#include <store/VqNetServer.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "RemoteTestSupport.h"

using storetest::ApacheServer;

namespace {

std::vector<std::string> Parse(const CString& page, int mode, int* result = nullptr) {
  CStringArray list;
  CHttpDirParser parser;
  int n = parser.ParseHtmDir(page, &list, mode);
  if (result) *result = n;
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) out.push_back(list[i].GetString());
  return out;
}

// A listing of the IIS form: the parent link (none when empty), then folder and file lines.
std::string IisPage(const std::string& parent, const std::vector<std::pair<std::string, long>>& entries) {
  std::string page = "<html><head><title>127.0.0.1 - /study/</title></head><body><H1>127.0.0.1 - /study/</H1><hr>\r\n\r\n<pre>";
  if (!parent.empty()) page += "<A HREF=\"/\">" + parent + "</A><br><br>";
  for (const auto& e : entries) {
    bool folder = e.second < 0;
    page += folder ? " 2019/8/15     9:30        &lt;dir&gt; " : " 2019/8/15     9:31     " + std::to_string(e.second) + " ";
    page += "<A HREF=\"/study/" + e.first + (folder ? "/" : "") + "\">" + e.first + "</A><br>";
  }
  return page + "</pre><hr></body></html>";
}

TEST(HttpDirParserTest, IisListingsInEveryLanguageAndCodePage) {
  const std::vector<std::pair<std::string, long>> entries = {
      {"img", -1}, {"a b.dcm", 524288}, {"empty.dcm", 0}, {u8"中文 图像.dcm", 1200}};
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> files;  // mode 1
  } cases[] = {
      {"English, UTF-8", IisPage("[To Parent Directory]", entries), {"a b.dcm", "empty.dcm", "中文 图像.dcm"}},
      {"Chinese, UTF-8", IisPage(u8"[转到父目录]", entries), {"a b.dcm", "empty.dcm", "中文 图像.dcm"}},
      // The same page in GBK: not UTF-8, so its names are taken as they are.
      {"Chinese, GBK", IisPage("[转到父目录]", {{"img", -1}, {"a b.dcm", 5}, {"empty.dcm", 0}, {"中文 图像.dcm", 9}}),
       {"a b.dcm", "empty.dcm", "中文 图像.dcm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int n = 0;
    EXPECT_EQ(c.files, Parse(c.page.c_str(), 1, &n));
    EXPECT_EQ(3, n);
    EXPECT_EQ(std::vector<std::string>{"img/"}, Parse(c.page.c_str(), 0));
    std::vector<std::string> both = {"img/"};
    both.insert(both.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(both, Parse(c.page.c_str(), 2));
  }
}

TEST(HttpDirParserTest, PagesOfNeitherFormLeaveTheListAlone) {
  const std::string top = IisPage("", {{"a.dcm", 10}});
  for (const std::string& page : {top, std::string("<html><body><h1>Hello</h1><a href='x'>x</a></body></html>"),
                                  std::string("no markup at all"), std::string()}) {
    CStringArray list;
    list.Add("kept");
    CHttpDirParser parser;
    EXPECT_EQ(0, parser.ParseHtmDir(page.c_str(), &list, 2)) << page;
    ASSERT_EQ(1, list.GetSize());
    EXPECT_EQ(CString("kept"), list[0]);
  }
  // A tag left open ends the walk without running past the page.
  CString cut = IisPage("[To Parent Directory]", {{"a.dcm", 10}}).c_str();
  cut += "<br> 2019/8/15 9:31 20 <A HREF=\"/b.dcm\">b.dcm";
  EXPECT_EQ(std::vector<std::string>{"a.dcm"}, Parse(cut, 1));
}

class ApacheIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : {std::string("a b.dcm"), std::string(u8"中文 图像.dcm"),
                                    std::string("a-very-long-file-name-for-the-index.dcm")})
      ASSERT_TRUE(storetest::Put(served / ("index/" + name), "data"));
    ASSERT_TRUE(storetest::Put(served / "index/img/x.dcm", "data"));
    // A name on disk in GBK bytes (the literal is compiled to GBK).
    ASSERT_TRUE(storetest::Put(served / std::string("gbk/中文.dcm"), "data"));
  }
  CString Page(const std::string& path) {
    CVqNetServer server;
    return server.GetHttpText(apache.Url(path).c_str(), 6553600);
  }
  suitetest::TempFolder served{"lumen-served"};
  ApacheServer apache{served.path()};
};

TEST_F(ApacheIndexTest, NamesSizesAndFolders) {
  ASSERT_TRUE(apache.Started());
  CString page = Page("/index/");
  ASSERT_NE(-1, page.Find("Index of"));
  // Apache shortens long names in its listing: the name comes from the link's target.
  EXPECT_NE(-1, page.Find("..&gt;"));
  EXPECT_EQ((std::vector<std::string>{"a b.dcm", "a-very-long-file-name-for-the-index.dcm", "中文 图像.dcm"}),
            Parse(page, 1));
  EXPECT_EQ(std::vector<std::string>{"img/"}, Parse(page, 0));
  EXPECT_EQ(4u, Parse(page, 2).size());
  // A sub-folder's page has the parent link and the sorting links: neither is an entry.
  CString sub = Page("/index/img/");
  ASSERT_NE(-1, sub.Find("Parent Directory"));
  EXPECT_EQ(std::vector<std::string>{"x.dcm"}, Parse(sub, 2));
}

TEST_F(ApacheIndexTest, NamesStoredInGbk) {
  ASSERT_TRUE(apache.Started());
  EXPECT_EQ(std::vector<std::string>{"中文.dcm"}, Parse(Page("/gbk/"), 1));
}

}  // namespace
