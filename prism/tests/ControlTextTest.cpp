// The control's command texts, page bases and pipe picture notices.
#include <prism/ControlText.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <string>

namespace {

TEST(ControlTextTest, CommandTextsSplitIntoFunctionItems) {
  // A built-in function with a parameter, an empty item, a host function with a parameter.
  auto items = prism::SplitFunctions("1,abc;;130,7,8");
  // Items divide at ";" and the empty one between the two is dropped. Only the first comma
  // divides: the number before it is the id, and "7,8" stays whole as the parameter.
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(1, items[0].id);
  EXPECT_EQ(CString("1,abc"), items[0].item);
  EXPECT_EQ(CString("abc"), items[0].params);
  EXPECT_EQ(130, items[1].id);
  EXPECT_EQ(CString("7,8"), items[1].params);
  struct Case {
    const char* text;
    int id;
    const char* params;
  } cases[] = {{"14", 14, ""}, {"999,", 999, ""}, {",5", 0, "5"}, {";;;23,2;", 23, "2"}};
  // Edge forms: no comma, a comma with nothing after it, no number before the comma, which gives
  // id 0, and empty items around a single real one.
  for (const Case& c : cases) {
    auto one = prism::SplitFunctions(c.text);
    ASSERT_EQ(1u, one.size()) << c.text;
    EXPECT_EQ(c.id, one[0].id) << c.text;
    EXPECT_EQ(CString(c.params), one[0].params) << c.text;
  }
  EXPECT_TRUE(prism::SplitFunctions("").empty());
  EXPECT_TRUE(prism::SplitFunctions(";;").empty());
}

TEST(ControlTextTest, PageBaseCutsTheQueryFirst) {
  EXPECT_EQ(CString("http://h/app"), prism::PageBaseOf("http://h/app/view.htm?next=/x/y"));
  // Backslashes count as separators and come back as slashes; a text without any separator has no
  // base.
  EXPECT_EQ(CString("http://h/app"), prism::PageBaseOf("http:\\\\h\\app\\view.htm"));
  EXPECT_EQ(CString(""), prism::PageBaseOf("view.htm"));
  // A "?" as the first character is no query.
  EXPECT_EQ(CString("?a"), prism::PageBaseOf("?a/b"));
}

TEST(ControlTextTest, PictureNoticeOnlyInTheLastKilobyte) {
  // One byte short of 1024: such a message gives no picture, although it holds a complete notice.
  std::string shortMessage(1023, ' ');
  shortMessage.replace(0, 20, "picFile=C:\\a.jpg\r\n  ");
  EXPECT_EQ(CString(""), prism::PictureOfPipeMessage(shortMessage.data(), int(shortMessage.size())));
  // For 2000 bytes the search begins at 976, so the notice at 0 is passed over and the one placed
  // at 1500 below is found.
  std::string longMessage(2000, ' ');
  longMessage.replace(0, 20, "picFile=C:\\old.jpg\r\n");
  EXPECT_EQ(CString(""), prism::PictureOfPipeMessage(longMessage.data(), int(longMessage.size())))
      << "searched only in its last 1024 bytes";
  longMessage.replace(1500, 24, "picFile=D:\\pic\\1.jpg\r\nx=");
  // The path ends at the line break; the "x=" after it is not part of it.
  EXPECT_EQ(CString("D:\\pic\\1.jpg"), prism::PictureOfPipeMessage(longMessage.data(), int(longMessage.size())));
  EXPECT_EQ(CString(""), prism::PictureOfPipeMessage(nullptr, 4096));
}

TEST(ControlTextTest, Base64TextsAndTextsThatAreNone) {
  // The decoded text holds quotes and angle brackets, and the "==" padding leaves nothing behind.
  EXPECT_EQ(CString("K1,<v a='1'/>"), prism::DecodeBase64Text("SzEsPHYgYT0nMScvPg=="));
  EXPECT_EQ(CString("K1,<v/>"), prism::DecodeBase64Text("K1,<v/>")) << "not Base64: used as it is";
  EXPECT_EQ(CString(""), prism::DecodeBase64Text(""));
}

TEST(ControlTextTest, PanelCommandTextForm) {
  // 37 bytes: 52 Base64 characters and "0037".
  std::vector<unsigned char> command(37);
  // The values run from 1 to 253 without repeating, so a lost or swapped byte shows up.
  for (size_t i = 0; i < command.size(); ++i) command[i] = (unsigned char)(i * 7 + 1);
  const CString text = prism::PanelCommandText(command.data(), int(command.size()));
  // 37 bytes are 12 groups of three and one byte over, so 13 groups of four characters, 52, and
  // the four digits of the count make 56.
  ASSERT_EQ(56, text.GetLength());
  EXPECT_EQ(CString("0037"), text.Right(4));
  unsigned char out[64] = {0};
  ASSERT_EQ(37, prism::DecodePanelCommandText(text, out, sizeof out));
  EXPECT_EQ(0, memcmp(out, command.data(), 37)) << "every byte comes back";
  EXPECT_EQ(-1, prism::DecodePanelCommandText(text, out, 30)) << "does not fit";
  // Texts that carry no command.
  const char* bad[] = {"", "abc", "Zg==00x1", "Zg=0001", "!!!!0001", "Zg==0002", "Zg==12345"};
  // The last four characters must be a number and the rest whole Base64 groups holding that many
  // bytes. "Zg==" holds one byte, so "0002" asks for too much, and "Zg==12345" leaves the five
  // characters "Zg==1" before its count.
  for (const char* b : bad) EXPECT_EQ(-1, prism::DecodePanelCommandText(b, out, sizeof out)) << b;
  EXPECT_EQ(-1, prism::DecodePanelCommandText("0001", out, sizeof out)) << "a count alone holds no bytes";
  // An empty command is valid and gives 0, apart from the -1 for a text that is none.
  EXPECT_EQ(0, prism::DecodePanelCommandText("0000", out, sizeof out));
  EXPECT_EQ(1, prism::DecodePanelCommandText("Zg==0001", out, sizeof out));
  EXPECT_EQ('f', out[0]);
  EXPECT_EQ(CString("0000"), prism::PanelCommandText(nullptr, 0));
}

}  // namespace
