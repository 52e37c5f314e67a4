/*
 * Checks both conversions between JSON and XML text through functions bound by name from the
 * loaded library. The fixture's helpers run a conversion into a fresh buffer and hand the result
 * back as a string, so that tables of input and expected output can be compared whole. Some tests
 * fix the shape of the output in each direction, others what failing input leaves in the buffer.
 * The rest cover round trips, code page and UTF-8 text, and silence on the standard error stream.
 */
#include "CodexLibrary.h"

#include <codex/Codex.h>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <vector>

namespace {

class JsonXmlTest : public ::testing::Test {
 protected:
  CODEX_JsonToXml jsonToXml = Codex64().Bind<CODEX_JsonToXml>("JsonToXml");
  CODEX_XmlToJson xmlToJson = Codex64().Bind<CODEX_XmlToJson>("XmlToJson");

  // The converted text, with the result checked against it.
  std::string ToXml(const char* json) {
    // The conversion is given no buffer size, so the caller must provide room for the text and its
    // zero byte.
    std::vector<char> out(4096, '#');
    int n = jsonToXml(json, out.data());
    // A failed conversion comes back as an empty string if the function put a zero byte first, and
    // otherwise as one character. A buffer it left alone therefore shows as "#" in the comparison.
    std::string text =
        n > 0 ? std::string(out.data(), size_t(n)) : std::string(out.data(), out[0] == '\0' ? 0 : 1);
    // A negative count fails here too: it turns into a huge size_t, while 0 is expected.
    EXPECT_EQ(size_t(n), n > 0 ? strlen(out.data()) : 0u);
    return text;
  }
  // Unlike ToXml, this does not hold the count against the zero byte; a wrong count shows only
  // when the caller compares the text.
  std::string ToJson(const char* xml) {
    std::vector<char> out(4096, '#');
    int n = xmlToJson(xml, out.data());
    return n > 0 ? std::string(out.data(), size_t(n)) : std::string(out.data(), out[0] == '\0' ? 0 : 1);
  }
  // The part of the XML text from the document element on.
  std::string Body(const std::string& xml) {
    // Skips the declaration and drops the line ends after the last tag. Text without "<Json" is
    // returned whole, so a failed comparison shows what came instead.
    size_t start = xml.find("<Json");
    size_t end = xml.find_last_not_of("\r\n");
    return start == std::string::npos ? xml : xml.substr(start, end + 1 - start);
  }
};

TEST_F(JsonXmlTest, JsonToXmlTable) {
  const struct {
    const char* json;
    const char* body;
  } cases[] = {
      {R"({"b":"2","a":"1"})", "<Json><a>1</a><b>2</b></Json>"},  // members in byte order
      {R"({"":"x"})", "<Json><NullName>x</NullName></Json>"},
      {"[1,2]", "<Json><I/><I/></Json>"},
      {R"({"o":{"p":"1"}})", "<Json><o/></Json>"},  // an object inside an object is lost
      {R"({"n":null,"t":true,"f":false,"i":12,"s":"a<b"})",
       "<Json><f>false</f><i>12</i><n/><s>a&lt;b</s><t>true</t></Json>"},
      {R"([{"a":"1"},{"a":"2"}])", "<Json><I><a>1</a></I><I><a>2</a></I></Json>"},
      {R"({"list":[{"x":"1"},[{"y":"2"}]]})",
       "<Json><list><I><x>1</x></I><I><I><y>2</y></I></I></list></Json>"},
      {"null", "<Json/>"},
      {"// a comment first\n{\"a\":\"1\"}", "<Json><a>1</a></Json>"},
  };
  // The declaration has to be found at position 0, so nothing may stand before it.
  for (const auto& c : cases) {
    std::string xml = ToXml(c.json);
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" standalone=\"yes\"?>")) << c.json << "\n" << xml;
    EXPECT_EQ(c.body, Body(xml)) << c.json;
  }
}

TEST_F(JsonXmlTest, JsonToXmlFailuresLeaveAnEmptyText) {
  // Plain values at the top, broken JSON, and member names that cannot be XML element names: one
  // holds a space, one starts with a digit.
  const char* failing[] = {"5", "\"text\"", "true", "{not json", R"({"a b":"1"})", R"({"1a":"1"})"};
  for (const char* json : failing) {
    std::vector<char> out(64, '#');
    EXPECT_EQ(0, jsonToXml(json, out.data())) << json;
    EXPECT_EQ('\0', out[0]) << json;
  }
  // Empty and null input are different from the failures above: the buffer is not even given a
  // zero byte.
  char untouched[16] = "unchanged";
  EXPECT_EQ(0, jsonToXml("", untouched));
  EXPECT_EQ(0, jsonToXml(nullptr, untouched));
  EXPECT_STREQ("unchanged", untouched);
}

TEST_F(JsonXmlTest, XmlToJsonTable) {
  const struct {
    const char* xml;
    const char* json;
  } cases[] = {
      {"<Json><I><a>1</a></I><I><a>2</a></I></Json>", "[{\"a\":\"1\"},{\"a\":\"2\"}]\n"},
      {"<?xml version=\"1.0\"?><Root><Json><a>1</a></Json></Root>", "{\"a\":\"1\"}\n"},
      {"<Json/>", "null\n"},
      {"<Json><a>1</a><a>2</a></Json>", "{\"a\":\"2\"}\n"},          // a later child replaces
      {"<Json><a><b>1</b><c>2</c></a></Json>", "{\"a\":\"12\"}\n"},  // children give their text
      {"<Json><I><I><x>1</x></I></I></Json>", "[[{\"x\":\"1\"}]]\n"},
      {"<Json><I/><skip/><I><a>q&quot;</a></I></Json>", "[null,{\"a\":\"q\\\"\"}]\n"},
  };
  // The line feed that ends each result is part of the comparison.
  for (const auto& c : cases) EXPECT_EQ(c.json, ToJson(c.xml)) << c.xml;
}

TEST_F(JsonXmlTest, XmlToJsonFailuresLeaveAnEmptyText) {
  // No Json element at all, the name in the wrong case, no markup, and an element left open.
  const char* failing[] = {"<Root><a>1</a></Root>", "<json><a>1</a></json>", "not xml", "<Json><a>1</a>"};
  for (const char* xml : failing) {
    std::vector<char> out(64, '#');
    EXPECT_EQ(0, xmlToJson(xml, out.data())) << xml;
    EXPECT_EQ('\0', out[0]) << xml;
  }
  char untouched[16] = "unchanged";
  EXPECT_EQ(0, xmlToJson("", untouched));
  EXPECT_STREQ("unchanged", untouched);
}

TEST_F(JsonXmlTest, FlatShapesSurviveTheRoundTripInTheAnsiCodePage) {
  // GBK text in names and values, as the callers hold it.
  const char* shapes[] = {
      "{\"a\":\"1\",\"b\":\"x y\"}\n",
      "[{\"a\":\"1\"},{\"b\":\"2\"}]\n",
      "{\"NullName\":\"v\",\"姓名\":\"张三\"}\n",
  };
  // These shapes survive because their members already stand in byte order and hold only strings:
  // JsonToXml sorts members, and XmlToJson gives values back as strings.
  for (const char* json : shapes) {
    std::string xml = ToXml(json);
    ASSERT_FALSE(xml.empty()) << json;
    EXPECT_EQ(json, ToJson(xml.c_str())) << xml;
  }
  EXPECT_EQ("{\"a\":\"1\"}\n", ToJson(ToXml("{\"a\":1}").c_str())) << "plain values come back as strings";
}

TEST_F(JsonXmlTest, CodePageTextIsDeclaredForOtherReaders) {
  // Another reader, which takes the text by its declaration alone, gets the same names and
  // values; a text of ASCII alone keeps the plain declaration.
  std::string xml = ToXml("{\"姓名\":\"张三\",\"a\":\"1\"}");
  EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\"?>")) << xml;
  // The encoding argument is null, so libxml2 has to go by the declaration. It keeps names and
  // contents as UTF-8, hence the u8 literal in the expected list.
  xmlDoc* doc =
      xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_NE(nullptr, doc) << xml;
  std::vector<std::string> seen;
  for (xmlNode* c = xmlDocGetRootElement(doc)->children; c; c = c->next) {
    // xmlNodeGetContent returns a string the caller owns, so it is copied into `seen` before
    // xmlFree.
    xmlChar* text = xmlNodeGetContent(c);
    seen.push_back(std::string(reinterpret_cast<const char*>(c->name)) + "=" +
                   reinterpret_cast<const char*>(text));
    xmlFree(text);
  }
  xmlFreeDoc(doc);
  // "a" comes first although the JSON names it second, since members are written in byte order.
  EXPECT_EQ((std::vector<std::string>{"a=1", u8"\u59D3\u540D=\u5F20\u4E09"}), seen);
  EXPECT_EQ(0u, ToXml("{\"a\":\"1\"}").find("<?xml version=\"1.0\" standalone=\"yes\"?>"));
}

TEST_F(JsonXmlTest, XmlToJsonReadsTextThatSaysItIsUtf8) {
  const struct {
    const char* xml;
    const char* json;
  } cases[] = {
      {u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Json><a>\u4E2D\u6587</a></Json>", "{\"a\":\"中文\"}\n"},
      {u8"<?xml version='1.0' encoding='utf-8' ?>\n<Json><\u540D>x</\u540D></Json>", "{\"名\":\"x\"}\n"},
      {u8"\uFEFF<Json><a>\u4E2D</a></Json>", "{\"a\":\"中\"}\n"},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><Json><a>中文</a></Json>", "{\"a\":\"中文\"}\n"},
      {"<Json><a>中文</a></Json>", "{\"a\":\"中文\"}\n"},
  };
  // UTF-8 is recognised by a declaration in either kind of quotes and letter case, or by a byte
  // order mark, and comes back in the code page. Text declared as GB2312 or not at all keeps its
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(c.json, ToJson(c.xml)) << c.xml;
}

TEST_F(JsonXmlTest, ConversionsPrintNothing) {
  const char* broken[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Json><a>中文</a></Json>",  // code page bytes said to be
                                                                             // UTF-8
      "<Json><a>\x81\x20\xFF</a></Json>",
      "<Json><a>1</b></Json>",
      "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><Json/>",
  };
  ::testing::internal::CaptureStderr();
  // The results are ignored; only what reaches standard error between the two capture calls
  // counts.
  for (const char* xml : broken) ToJson(xml);
  // Half of a surrogate pair, which stands for no character on its own.
  ToXml("{\"a\":\"\\uD800\"}");
  ToXml("{\"x\":\"中\xFF\"}");
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

}  // namespace
