// Files in UTF-8, GBK and UTF-16 load into GBK texts, and saving writes the declared encoding.
#include <xml/XML_PARSER.h>

#include "XmlTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using folio::XML_PARSER;

// "镕" is in GBK but not in GB2312, so it shows that GB2312 files are read as GBK.
const std::string kUtf8Text = u8"<r name=\"朱镕基\">检查所见</r>";
// This plain literal is stored in the compiler's execution character set, which has to be GBK for
// these tests to mean anything. The u8 literal above stays UTF-8 under any setting, so the two
// hold the same text in different bytes.
const std::string kGbkText = "<r name=\"朱镕基\">检查所见</r>";

struct FileCase {
  const char* label;
  std::string bytes;
};

TEST(XmlEncoding, FilesLoadIntoGbkTexts) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  // Every case must yield the same text. A byte order mark outranks a declaration that contradicts
  // it, and bytes that are really GBK are read as GBK even when undeclared or declared as utf-8.
  const FileCase cases[] = {
      {"utf-8 without declaration", kUtf8Text},
      {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kUtf8Text},
      {"utf-8 with byte order mark", "\xEF\xBB\xBF" + kUtf8Text},
      {"utf-8 with bom and stale gb2312 declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gb2312\"?>" + kUtf8Text},
      {"gb2312 declared", "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n" + kGbkText},
      {"gbk declared in single quotes", "<?xml version='1.0' encoding='GBK'?>" + kGbkText},
      {"gbk without declaration", kGbkText},
      {"gbk declared as utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + kGbkText},
      {"gb18030 declared", "<?xml version=\"1.0\" encoding=\"GB18030\"?>" + kGbkText},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir + "/in.xml";
    WriteBytes(path, c.bytes);
    // A new parser per case keeps the encoding of one file from influencing the next, since all
    // cases reuse one path.
    XML_PARSER xml;
    ASSERT_TRUE(xml.Load_XML_Document(path.c_str()));
    EXPECT_EQ(xml.Get_TextValue(), "检查所见");
    EXPECT_EQ(xml.GetAttributeValue("name", CString(), 0), "朱镕基");
  }
}

TEST(XmlEncoding, Utf16FileLoadsAndSavesAsUtf16) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  const std::string text = u8"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>中文</r>";
  // These two bytes are the little-endian UTF-16 byte order mark.
  std::string utf16 = "\xFF\xFE";
  // The text is ASCII apart from the two characters, written out as UTF-16LE by hand.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = (unsigned char)text[i];
    unsigned unit = c;
    if (c >= 0xE0) {
      // A lead byte from E0 up starts a three-byte sequence here, giving 4, 6 and 6 bits. For 中
      // the bytes E4 B8 AD become 4E2D, stored low byte first as 2D 4E. Two-byte and four-byte
      // sequences are not handled, so the text above must not contain any.
      unit = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      i += 3;
    } else {
      ++i;
    }
    utf16.push_back((char)(unit & 0xFF));
    utf16.push_back((char)(unit >> 8));
  }
  const std::string in = dir + "/in16.xml";
  const std::string out = dir + "/out16.xml";
  WriteBytes(in, utf16);
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document(in.c_str()));
  EXPECT_EQ(xml.Get_TextValue(), "中文");
  ASSERT_TRUE(xml.Save_XML_Document(out.c_str()));
  // The length is given because the literal holds a zero byte, at which a plain C string would
  // end. The four bytes are the mark and "<" as one 16-bit unit.
  EXPECT_EQ(suitetest::ReadFile(out).substr(0, 4), std::string("\xFF\xFE<\0", 4));
  XML_PARSER again;
  ASSERT_TRUE(again.Load_XML_Document(out.c_str()));
  EXPECT_EQ(again.Get_TextValue(), "中文");
}

TEST(XmlEncoding, TextFromCallersIsGbkWhateverItDeclares) {
  XML_PARSER xml;
  // The declaration says UTF-8 but the bytes are GBK, and for text passed in memory the
  // declaration is ignored.
  ASSERT_TRUE(xml.Load_XML(CString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kGbkText.c_str()));
  EXPECT_EQ(xml.Get_TextValue(), "检查所见");
  // Only a byte order mark marks UTF-8 text.
  ASSERT_TRUE(xml.Load_XML(("\xEF\xBB\xBF" + kUtf8Text).c_str()));
  EXPECT_EQ(xml.Get_TextValue(), "检查所见");
}

TEST(XmlEncoding, GetXmlDropsTheLoadedEncodingAndKeepsStandalone) {
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?><r>甲</r>"));
  // Only the encoding is removed from the declaration. A saved file keeps it, as the next test
  // shows.
  EXPECT_EQ(xml.Get_XML(), "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<r>甲</r>\r\n");
}

TEST(XmlEncoding, SavingWritesTheLoadedDeclarationAndItsEncoding) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  const std::string in = dir + "/in.xml";
  const std::string out = dir + "/out.xml";
  WriteBytes(in, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<r><a>旧</a></r>");
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document(in.c_str()));
  ASSERT_TRUE(xml.Go_to_Child("a", 0));
  ASSERT_TRUE(xml.Set_Attribute("name", "朱镕基"));
  ASSERT_TRUE(xml.Save_XML_Document(out.c_str()));
  // The label stays GB2312 although 镕 lies outside that set and is written with its GBK bytes,
  // which the loader reads back. The \n after the declaration becomes \r\n, and another one ends
  // the file.
  EXPECT_EQ(suitetest::ReadFile(out),
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<r><a name=\"朱镕基\">旧</a></r>\r\n");
}

TEST(XmlEncoding, DocumentWithoutDeclarationIsSavedAsUtf8WithoutOne) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string path = scratch.path() + "/new.xml";
  XML_PARSER xml;
  xml.Reset_XML_Document();
  ASSERT_TRUE(xml.Add_LastChildNode("报告"));
  ASSERT_TRUE(xml.Set_Attribute("医生", "张三"));
  ASSERT_TRUE(xml.Set_Text("所见"));
  // Get_XML returns this content as GBK, while the file checked below holds the same text in
  // UTF-8.
  EXPECT_EQ(xml.Get_XML(), "<报告 医生=\"张三\">所见</报告>\r\n");
  ASSERT_TRUE(xml.Save_XML_Document(path.c_str()));
  EXPECT_EQ(suitetest::ReadFile(path), u8"<报告 医生=\"张三\">所见</报告>\r\n");
  XML_PARSER again;
  ASSERT_TRUE(again.Load_XML_Document(path.c_str()));
  EXPECT_EQ(again.Get_CurrentName(), "报告");
  EXPECT_EQ(again.Get_TextValue(), "所见");
}

TEST(XmlEncoding, CharactersOutsideGbk) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  const std::string in = dir + "/in.xml";
  // The reference 1F600 in hexadecimal is 128512 in decimal, the form in which it is written to
  // the GBK file below.
  WriteBytes(in, "<?xml version=\"1.0\" encoding=\"GBK\"?><r>&#x1F600;中</r>");
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document(in.c_str()));
  // In GBK texts they become the default character ...
  EXPECT_EQ(xml.Get_TextValue(), "?中");
  EXPECT_EQ(xml.Get_XML(), "<?xml version=\"1.0\"?>\r\n<r>?中</r>\r\n");
  // ... and in a GBK file a character reference, so nothing is lost.
  const std::string gbkOut = dir + "/gbk.xml";
  ASSERT_TRUE(xml.Save_XML_Document(gbkOut.c_str()));
  EXPECT_EQ(suitetest::ReadFile(gbkOut),
            "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<r>&#128512;中</r>\r\n");
  XML_PARSER again;
  ASSERT_TRUE(again.Load_XML_Document(gbkOut.c_str()));
  EXPECT_EQ(again.Get_TextValue(), "?中");

  const std::string utf8In = dir + "/utf8.xml";
  const std::string utf8Out = dir + "/utf8out.xml";
  WriteBytes(utf8In, u8"<r>\U0001F600</r>");
  ASSERT_TRUE(xml.Load_XML_Document(utf8In.c_str()));
  ASSERT_TRUE(xml.Save_XML_Document(utf8Out.c_str()));
  // UTF-8 can hold the character itself, so no reference is needed here.
  EXPECT_EQ(suitetest::ReadFile(utf8Out), u8"<r>\U0001F600</r>\r\n");
}

TEST(XmlEncoding, WindowsPathsAreMappedForLoadAndSave) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  WriteBytes(dir + "/Study.xml", "<r/>");
  XML_PARSER xml;
  // The backslash is taken as a folder separator, and STUDY.XML finds the file named Study.xml
  // even where file names are case sensitive.
  ASSERT_TRUE(xml.Load_XML_Document((dir + "\\STUDY.XML").c_str()));
  ASSERT_TRUE(xml.Save_XML_Document((dir + "\\copy.xml").c_str()));
  EXPECT_EQ(suitetest::ReadFile(dir + "/copy.xml"), "<r/>\r\n");
}

}  // namespace
