// The structured-report page's side of the report: the report JSON made from and written back
// into the examination XML, and the HTML inputs made from a structured template's link markup.
#include <editor/HtmlFormMaker.h>
#include <editor/ReportPageJson.h>

#include <editor/ExamDocument.h>
#include <xml/XML_PARSER.h>

#include <json/json.h>

#include <gtest/gtest.h>

namespace {

// A parse error is recorded with EXPECT, so the test carries on with whatever value the reader
// left. The end pointer comes from GetLength, so the whole text is handed over.
Json::Value Parse(const CString& text) {
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.GetString(), text.GetString() + text.GetLength(), &v, &errors)) << errors;
  return v;
}

TEST(ReportPageJson, TheReportGoesToThePageAsTextsWithLineBreaksAsEntities) {
  // CRLF and a lone LF each become one entity, and the breaks at the very end are dropped: the
  // trailing "\r\n\n" after "c" leaves nothing behind.
  EXPECT_EQ(std::string(PageLineText("a\r\nb\nc\r\n\n")), "a&#10;b&#10;c");
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<exam><exam_report description=\"肝脏正常\" impression=\"无异常\" exam_para=\"p\"/>"
                           "<sr_report json_data=\"{&quot;a&quot;:1}\"/></exam>"));
  CString json;
  ASSERT_TRUE(ExamToJson(&xml, json));
  Json::Value v = Parse(json);
  EXPECT_EQ(v["Description"].asString(), std::string(CString("肝脏正常")));
  EXPECT_EQ(v["Impression"].asString(), std::string(CString("无异常")));
  EXPECT_EQ(v["ExamPara"].asString(), "p");
  // The exam_report element has no recommendation attribute, and the page still gets the key, with
  // an empty text.
  EXPECT_EQ(v["Recommendation"].asString(), "");
  // The XML parser has already turned &quot; into plain quotes. The structured data stays a string
  // holding JSON and does not become a nested object.
  EXPECT_EQ(v["JsonData"].asString(), "{\"a\":1}");
  // The cursor goes back to the root so that Get_XML yields the text of the whole exam, which is
  // what the "Exam" member is compared with.
  xml.Go_to_Root();
  EXPECT_EQ(v["Exam"].asString(), std::string(PageLineText(xml.Get_XML())));
  EXPECT_EQ(v["Exam"].asString().find('\n'), std::string::npos);
  EXPECT_FALSE(ExamToJson(nullptr, json));
}

TEST(ReportPageJson, ThePageAnswerIsWrittenBackNumbersInDecimal) {
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<exam><exam_report description=\"old\" recommendation=\"r\"/></exam>"));
  // The answer mixes a string, an integer and a fraction on purpose: 12 and 2.5 must arrive in the
  // attributes as the texts "12" and "2.5".
  ASSERT_TRUE(JsonToExam(&xml, "{\"Description\":\"新描述\",\"Impression\":12,\"ExamPara\":2.5,\"JsonData\":\"{}\"}"));
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "description")), "新描述");
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "impression")), "12");
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "exam_para")), "2.5");
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "recommendation")), "");  // missing: empty
  EXPECT_EQ(std::string(GetExamValue(xml, "sr_report", "json_data")), "{}");       // the element added

  // Text that does not parse and JSON whose root is an array are both refused, and refused before
  // anything is written: the description from the successful call is still there.
  EXPECT_FALSE(JsonToExam(&xml, "not json"));
  EXPECT_FALSE(JsonToExam(&xml, "[1,2]"));
  EXPECT_EQ(std::string(GetExamValue(xml, "exam_report", "description")), "新描述");  // unchanged
}

// The opening of the first line, shared by the exact comparisons below. The checkbox's value and
// the span's id are both "p0", which pairs the two. The blank before "=" counts, since whole
// strings are compared.
const char kLine0[] = "<input type=\"checkbox\" name=\"chkPara\" checked value =\"p0\" class=\"LineCheckBox\"><span id=\"p0\">";

TEST(HtmlFormMaker, TwoSingleChoiceLinksNumberedFromTheLast) {
  CHtmlFormMaker maker;
  CString html = maker.BuildForm(
      "<TEXT T=\"A大B\"><I T=\"A\" S=\"0\" E=\"1\"><C>A</C><C>X</C></I><I T=\"B\" S=\"2\" E=\"3\"><C>B</C><C>Y</C></I></TEXT>",
      "pre");
  // S and E count characters with E exclusive: in "A大B" the second link is 2 to 3, so 大 takes one
  // place. The link number goes into ids and group names, followed by the suffix "pre"; the first
  // link in the text gets 1 and the last gets 0. An unchecked choice has two blanks before
  // "value".
  std::string expected = std::string(kLine0) +
                         "<input type=\"radio\" id=\"check1_0pre\" name=\"rdName_1pre\" checked value =\"A\">"
                         "<label id=\"lbName\" for=\"check1_0pre\">A</label>"
                         "<input type=\"radio\" id=\"check1_1pre\" name=\"rdName_1pre\"  value =\"X\">"
                         "<label id=\"lbName\" for=\"check1_1pre\">X</label>"
                         "大"
                         "<input type=\"radio\" id=\"check0_0pre\" name=\"rdName_0pre\" checked value =\"B\">"
                         "<label id=\"lbName\" for=\"check0_0pre\">B</label>"
                         "<input type=\"radio\" id=\"check0_1pre\" name=\"rdName_0pre\"  value =\"Y\">"
                         "<label id=\"lbName\" for=\"check0_1pre\">Y</label>"
                         "</span>";
  EXPECT_EQ(std::string(html), expected);
  ASSERT_EQ(maker.m_arrItems.size(), 2u);
  // The items stay in text order although the numbers run backwards: item 0 is the link on "A",
  // ending at 1, while its inputs are called check1.
  EXPECT_EQ(maker.m_arrItems[0].nEnd, 1);
}

TEST(HtmlFormMaker, InlineInputsBlankLinksLinesAndEscaping) {
  CHtmlFormMaker maker;
  // Kind 2: "[IN3]" becomes a text input of size 3, "[IN]" one of size 5, "[IN0]" stays.
  CString html = maker.BuildForm(
      "<TEXT T=\"大小X\"><I T=\"\" S=\"2\" E=\"3\" TY=\"2\" COL=\"2\"><C>长[IN3]cm</C><C>宽[IN]</C><C>[IN0]</C></I></TEXT>",
      "");
  std::string s(html);
  EXPECT_NE(s.find("title=\"2\"><label id=\"lbName\" for=\"check0_0\">长<input type=\"text\" size=\"3\" "
                   "name=\"txtName\" id=\"txt0_0\"><span id=\"txt0_0span\"></span>cm<br></label>"),
            std::string::npos)
      << s;
  // The input's id is made of the link number and the choice number, so the second choice of link
  // 0 holds txt0_1.
  EXPECT_NE(s.find("宽<input type=\"text\" size=\"5\" name=\"txtName\" id=\"txt0_1\">"), std::string::npos) << s;
  EXPECT_NE(s.find("for=\"check0_2\">[IN0]<br></label>"), std::string::npos) << s;
  // Only the label gets the text input. The value attribute keeps the choice as written, with its
  // "[IN3]" mark.
  EXPECT_NE(s.find("value =\"长[IN3]cm\""), std::string::npos) << s;

  // A link with one blank choice is a text input as long as the choice.
  html = maker.BuildForm("<TEXT T=\"径   mm\"><I T=\"\" S=\"1\" E=\"4\"><C>   </C></I></TEXT>", "_a");
  // With a single blank choice there is no choice number: the id is "txt", the link number and the
  // suffix, giving txt0_a. The three blanks from 1 to 4 are replaced, so "mm" follows the input
  // directly.
  EXPECT_EQ(std::string(html), std::string(kLine0) +
                                   "径<input type=\"text\" size=\"3\" name=\"txtName\" id=\"txt0_a\">"
                                   "<span id=\"txt0_aspan\"></span>mm</span>");
  // An empty choice stands for as many blanks as the link is long: a text input too.
  html = maker.BuildForm("<TEXT T=\"径xx\"><I T=\"\" S=\"1\" E=\"3\"><C></C></I></TEXT>", "");
  // The size comes from the link's range here, 3 - 1 = 2, because the choice itself has no length.
  EXPECT_NE(std::string(html).find("size=\"2\""), std::string::npos);

  // Three lines, the first two ending in a line break; the text's markup characters escaped.
  html = maker.BuildForm("<TEXT T=\"a&lt;b&gt;&#10;&amp;&#10;c\"/>", "");
  std::string lines(html);
  // Each line gets its own span, numbered from p0. The <br> stands for the line break itself, so
  // the last line, which ends without one, has none.
  EXPECT_NE(lines.find("<span id=\"p0\">a&lt;b&gt;<br></span>"), std::string::npos) << lines;
  EXPECT_NE(lines.find("<span id=\"p1\">&amp;<br></span>"), std::string::npos) << lines;
  EXPECT_NE(lines.find("<span id=\"p2\">c</span>"), std::string::npos) << lines;
  // A choice cannot break out of its attribute.
  html = maker.BuildForm("<TEXT T=\"X\"><I T=\"\" S=\"0\" E=\"1\"><C>\"&gt;&lt;script&gt;</C><C>b</C></I></TEXT>", "");
  EXPECT_EQ(std::string(html).find("<script>"), std::string::npos);
  // The quote is escaped as well as the angle brackets; a bare quote would end the value attribute
  // early.
  EXPECT_NE(std::string(html).find("value =\"&quot;&gt;&lt;script&gt;\""), std::string::npos);

  // Text that is not XML comes back unchanged, while a valid template with an empty text gives an
  // empty string, without even the checkbox of a first line.
  EXPECT_EQ(std::string(maker.BuildForm("not <xml", "")), "not <xml");
  EXPECT_EQ(std::string(maker.BuildForm("<TEXT T=\"\"/>", "")), "");
}

}  // namespace
